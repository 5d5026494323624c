#ifndef ZUVO_FRAME_LOG_H
#define ZUVO_FRAME_LOG_H

// A log handle: 0 and up names a log opened with log_open; both values below write like the
// default log (no name).
typedef int log_t;
#define LOG_ERR ((log_t)-1)
#define LOG_DEFAULT ((log_t)-2)

log_t log_open(const char *name);
int log_close(log_t log);
void log_close_all(void);

int log_message(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_warning(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_error(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
int log_verbose(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Opens the log stream named by LogFileName; 0, or -1 when it cannot be opened.
int log_init(void);

// The LogFileName setting and the "-logfile" / "-verbose" options (registered in log_settings.cpp).
int log_resources_init(void);
int log_cmdline_options_init(void);
void log_resources_shutdown(void);

// The setting's variable and set function: ignored while locked, reopens an open stream on change;
// always 0.
char **log_logfile_name_ptr(void);
int log_set_logfile_name(const char *name, void *param);
void log_set_logfile_locked(int locked);
void log_set_verbose(int enabled);

#endif
