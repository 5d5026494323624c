#ifndef ZUVO_FRAME_SYSFILE_H
#define ZUVO_FRAME_SYSFILE_H

#include <cstdio>

#include "frame/log.h"
#include "frame/types.h"

int sysfile_init(const char *emu_id);
void sysfile_shutdown(void);
int sysfile_resources_init(void);
void sysfile_resources_shutdown(void);
int sysfile_cmdline_options_init(void);

// Opens a system file found along the search path; the full path is returned through
// complete_path_return (the caller releases it) when that is not null.
FILE *sysfile_open(const char *name, char **complete_path_return, const char *open_mode);

// Loads a ROM image into dest; a file shorter than max_size is placed at the end of the buffer.
// Returns the number of bytes read, or -1.
int sysfile_load(const char *name, BYTE *dest, int minsize, int maxsize);

// After a failed load: logs where the file was looked for and how to supply it, unless the file
// is there after all (then its own message said what was wrong with it).
void sysfile_log_searched(log_t log, const char *name);

#endif
