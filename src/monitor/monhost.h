#ifndef ZUVO_MONITOR_MONHOST_H
#define ZUVO_MONITOR_MONHOST_H

// Every host file the monitor touches goes through here, so tests and the fuzzer can keep files
// in memory and no command reaches the host.

#include <cstdio>

// A command file for reading: the name as given, else along the system-file search path.
FILE *monhost_open_command_file(const char *name);
// A new file for writing, unbuffered, so each line lands at once (recordings).
FILE *monhost_create(const char *name);
// 0, or -1 when a buffered write failed.
int monhost_close(FILE *f);

#endif
