#ifndef ZUVO_FRAME_LIB_H
#define ZUVO_FRAME_LIB_H

#include <cstdarg>
#include <cstddef>

// Allocation never returns null for a non-zero request: exhaustion ends the process with exit(-1).
void *lib_malloc(size_t size);
void *lib_calloc(size_t count, size_t size);
void *lib_realloc(void *block, size_t size);
void lib_free(const void *block);
char *lib_stralloc(const char *text);

// printf-style formatting into a new heap string (release with lib_free). Integer conversions,
// "c", "s", "p" and "%" only; there is no floating point.
char *lib_msprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *lib_mvsprintf(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

void lib_debug_check(void);

#endif
