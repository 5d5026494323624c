#ifndef ZUVO_STORAGE_FSDEVICE_H
#define ZUVO_STORAGE_FSDEVICE_H

// A host folder as disk unit 8 to 11. Files are raw or P00 host files (storage/fileio.h); "$"
// lists the folder as a BASIC program; a T64 or TAP in the folder reads as its first program;
// channel 15 takes DOS commands on host files and folders. Every name the emulated machine sends
// stays inside the unit's folder: each unit has a current folder below its root (the setting
// FSDevice%dDir, made absolute when set), which CD moves without touching the process's own
// working directory.

#include "frame/types.h"

struct vdrive_s;
struct cbmdos_cmd_parse_s;

int fsdevice_resources_init(void);
void fsdevice_resources_shutdown(void);
int fsdevice_cmdline_options_init(void);
int fsdevice_init(void);
void fsdevice_shutdown(void);

// 0, or 1 when the unit's slot refuses the device.
int fsdevice_attach(unsigned int unit, const char *name);
const char *fsdevice_get_path(unsigned int unit);
void fsdevice_set_directory(const char *directory, unsigned int unit);

// The slot operations; status 0, 0x40 end of file, 2 refused.
int fsdevice_open(struct vdrive_s *vdrive, const BYTE *name, unsigned int length, unsigned int secondary,
                  struct cbmdos_cmd_parse_s *cmd_parse);
int fsdevice_read(struct vdrive_s *vdrive, BYTE *data, unsigned int secondary);
int fsdevice_write(struct vdrive_s *vdrive, BYTE data, unsigned int secondary);
int fsdevice_close(struct vdrive_s *vdrive, unsigned int secondary);
void fsdevice_flush(struct vdrive_s *vdrive, unsigned int secondary);

// Sets the status message of the vdrive's unit (held errors are kept until read).
void fsdevice_error(struct vdrive_s *vdrive, int code);

// The writable test behind "<" in listings (null restores the host's access check).
void fsdevice_set_access_check(int (*check)(const char *path, int mode));

#endif
