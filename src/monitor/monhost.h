#ifndef ZUVO_MONITOR_MONHOST_H
#define ZUVO_MONITOR_MONHOST_H

// Every host file the monitor touches goes through here, so tests and the fuzzer can keep files
// in memory and no command reaches the host.

#include <cstdio>

// A command file for reading: the name as given, else along the system-file search path.
FILE *monhost_open_command_file(const char *name);
// A file the user named, for reading as bytes.
FILE *monhost_open_read(const char *name);
// A new file for writing, unbuffered, so each line lands at once (recordings).
FILE *monhost_create(const char *name);
// 0, or -1 when a buffered write failed.
int monhost_close(FILE *f);

// A file replaced only when written whole (labels): the old one stays on any failure.
typedef struct monhost_replace_s monhost_replace_t;
monhost_replace_t *monhost_replace_open(const char *name);
FILE *monhost_replace_file(monhost_replace_t *r);
// 0, or -1 with the old file untouched; frees r.
int monhost_replace_commit(monhost_replace_t *r);

#endif
