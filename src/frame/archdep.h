#ifndef ZUVO_FRAME_ARCHDEP_H
#define ZUVO_FRAME_ARCHDEP_H

#include <cstdio>

// Before and outside the log: printf-style to the standard error stream.
void archdep_startup_log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Prefix, text and a line feed to the standard output; 0, or -1 on a failed write.
int archdep_default_logger(const char *prefix, const char *text);
FILE *archdep_open_default_log_file(void);

#endif
