#ifndef ZUVO_FRAME_ARCHDEP_H
#define ZUVO_FRAME_ARCHDEP_H

#include <cstdio>
#include <sys/types.h>

// Start and stop.
int archdep_init(int *argc, char **argv);
void archdep_shutdown(void);
char *archdep_program_name(void);
int archdep_require_vkbd(void);

// Before and outside the log: printf-style to the standard error stream.
void archdep_startup_log_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Prefix, text and a line feed to the standard output; 0, or -1 on a failed write.
int archdep_default_logger(const char *prefix, const char *text);
FILE *archdep_open_default_log_file(void);

// Default file names (new heap strings; the caller releases them).
char *archdep_default_resource_file_name(void);
char *archdep_default_save_resource_file_name(void);
char *archdep_default_joymap_file_name(void);
char *archdep_default_hotkey_file_name(void);
char *archdep_default_autostart_disk_image_file_name(void);
char *archdep_default_fliplist_file_name(void);
// Cached; belongs to the host layer.
const char *archdep_default_sysfile_pathlist(const char *emu_id);

// Paths.
int archdep_path_is_relative(const char *path);
int archdep_expand_path(char **return_path, const char *filename);
char *archdep_make_backup_filename(const char *fname);
int archdep_file_is_gzip(const char *name);
int archdep_file_set_gzip(const char *name);
char *archdep_quote_parameter(const char *name);
char *archdep_filename_parameter(const char *name);
int archdep_stat(const char *file_name, off_t *len, unsigned int *isdir);
int archdep_mkdir(const char *pathname, int mode);
int archdep_fix_permissions(const char *file_name);

// Temporary files and external programs.
FILE *archdep_mkstemp_fd(char **filename, const char *mode);
char *archdep_tmpnam(void);
int archdep_spawn(const char *name, char **argv, char **pstdout_redir, const char *stderr_redir);

// Shared libraries; an absent library is a normal null answer.
void *zuvo_dynlib_open(const char *path);
void *zuvo_dynlib_symbol(void *handle, const char *name);
int zuvo_dynlib_close(void *handle);

#endif
