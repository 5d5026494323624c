#ifndef ZUVO_FRAME_UTIL_H
#define ZUVO_FRAME_UTIL_H

#include <cstddef>
#include <cstdio>
#include <sys/types.h>

#include "frame/types.h"

// Flags of util_file_load.
#define UTIL_FILE_LOAD_RAW 0
#define UTIL_FILE_LOAD_SKIP_ADDRESS 1
#define UTIL_FILE_LOAD_FILL 2

// Every returned string is a new heap string (release with lib_free) unless stated otherwise.
char *util_concat(const char *text, ...) __attribute__((sentinel));
void util_addline_free(char **text, char *line);
int util_string_set(char **variable, const char *text);
char *util_subst(const char *text, const char *pattern, const char *replacement);
int util_check_null_string(const char *text);

// Points into name after its last ".", or null; not a copy.
const char *util_get_extension(const char *name);
void util_add_extension(char **name, const char *extension);
char *util_add_extension_const(const char *name, const char *extension);
void util_fname_split(const char *path, char **directory, char **file);

int util_get_line(char *buffer, int size, FILE *file);
int util_string_to_long(const char *text, const char **end, int base, long *value);
BYTE *util_bufcat(BYTE *buffer, size_t *used, size_t *capacity, const BYTE *bytes, size_t n);

int util_file_exists(const char *path);
int util_check_filename_access(const char *path);
off_t util_file_length(FILE *file);
int util_file_load(const char *path, BYTE *buffer, size_t size, unsigned int flags);
int util_file_save(const char *path, const BYTE *data, size_t size);
// Replaces the write call of util_file_save (null restores fwrite); lets tests inject a failure.
void util_set_save_writer(size_t (*writer)(const void *, size_t, size_t, FILE *));

int util_dword_write(FILE *file, const DWORD *values, size_t count);
int util_dword_read(FILE *file, DWORD *values, size_t count);
void util_dword_to_be_buf(BYTE *buffer, DWORD value);
void util_dword_to_le_buf(BYTE *buffer, DWORD value);
void util_word_to_be_buf(BYTE *buffer, WORD value);
void util_word_to_le_buf(BYTE *buffer, WORD value);

#endif
