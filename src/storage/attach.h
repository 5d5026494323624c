#ifndef ZUVO_STORAGE_ATTACH_H
#define ZUVO_STORAGE_ATTACH_H

// What serves each disk unit 8 to 11 (nothing, a host folder, a real drive, a virtual drive),
// and disk images attached to them.

#include "frame/types.h"

struct vdrive_s;

int file_system_resources_init(void);
int file_system_cmdline_options_init(void);
int file_system_init(void);
void file_system_shutdown(void);

// The unit's virtual drive for 8 to 11, the context of its slot's operations; null otherwise.
struct vdrive_s *file_system_get_vdrive(unsigned int unit);

// -1 while a history is played back, or when the image does not attach.
int file_system_attach_disk(unsigned int unit, const char *filename);
// Unit -1: units 8 to 11. Nothing during history playback.
void file_system_detach_disk(int unit);
int file_system_event_playback(unsigned int unit, const char *filename);
void file_system_detach_disk_shutdown(void);
int file_system_bam_set_disk_id(unsigned int unit, const BYTE *id);
int file_system_bam_get_disk_id(unsigned int unit, BYTE *id);

// What attaching calls in the layers that are not built yet (they define these).
int fsdevice_attach(unsigned int unit, const char *name);
void fliplist_set_current(unsigned int unit, const char *filename);
void ui_display_drive_current_image(unsigned int drive_number, const char *image);
int drive_image_attach(struct disk_image_s *image, unsigned int unit);
int drive_image_detach(struct disk_image_s *image, unsigned int unit);

#endif
