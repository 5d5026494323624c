#ifndef ZUVO_STORAGE_ATTACH_H
#define ZUVO_STORAGE_ATTACH_H

// What serves each disk unit 8 to 11, and disk images attached to them.

struct vdrive_s;

// The unit's virtual drive for 8 to 11, the context of its slot's operations; null otherwise.
struct vdrive_s *file_system_get_vdrive(unsigned int unit);

#endif
