/*
 * Writes log entries for named logs to one shared stream. log_open hands out an index into a table
 * of names, and the message functions pass it with a level to write_entry, which builds the prefix
 * and writes the line. Until log_init has opened the stream, entries go to archdep_default_logger
 * instead. The file name can be set before or after log_init; a later change reopens the stream.
 */
#include "frame/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/util.h"

namespace {

// Indexed by log handle; a null entry is a closed log whose slot can be used again.
char **log_names = nullptr;
int log_count = 0;
FILE *log_stream = nullptr;
char *log_file_name = nullptr;
int log_file_locked = 0;
int log_verbose_enabled = 0;

// Indexed by the level the message functions pass: 0 plain, 1 warning, 2 error.
const char *const level_text[] = { "", "Warning - ", "Error - " };

FILE *open_stream(void)
{
    if (log_file_name == nullptr || *log_file_name == '\0') {
        return archdep_open_default_log_file();
    }
    if (strcmp(log_file_name, "-") == 0) {
        return stdout;
    }
    // Mode "w" empties an existing file, so each opening starts the log afresh.
    return fopen(log_file_name, "w");
}

// The two default handles are tested before the table, so they work with no log open. A named log
// puts its name first, as in "Disk: Warning - ", and a handle that is out of range or closed gives
// -1 with nothing written.
int write_entry(log_t log, int level, const char *format, va_list ap)
{
    char *prefix;
    if (log == LOG_DEFAULT || log == LOG_ERR) {
        prefix = lib_stralloc(level_text[level]);
    } else if (log < 0 || log >= log_count || log_names[log] == nullptr) {
        return -1;
    } else if (*log_names[log] == '\0') {
        prefix = lib_stralloc(level_text[level]);
    } else {
        prefix = lib_msprintf("%s: %s", log_names[log], level_text[level]);
    }

    int rc = 0;
    if (log_stream != nullptr) {
        // Flushed per entry, whatever the stream is (standard output to a pipe or a file is fully
        // buffered): whoever reads the log sees each entry as it is written, and a killed
        // program loses nothing it logged. One write per entry, too.
        if (fputs(prefix, log_stream) == EOF || vfprintf(log_stream, format, ap) < 0
            || fputc('\n', log_stream) == EOF || fflush(log_stream) == EOF) {
            rc = -1;
        }
    } else {
        // Before the stream exists every line of the text gets the prefix of its own.
        char *text = lib_mvsprintf(format, ap);
        char *piece = text;
        for (;;) {
            // The text is cut in place at each newline. For "a\n\nb" the logger gets a, an empty
            // line without prefix, and b.
            char *nl = strchr(piece, '\n');
            if (nl != nullptr) {
                *nl = '\0';
            }
            if (archdep_default_logger(*piece != '\0' ? prefix : "", piece) < 0) {
                rc = -1;
                break;
            }
            if (nl == nullptr) {
                break;
            }
            piece = nl + 1;
        }
        lib_free(text);
    }
    lib_free(prefix);
    return rc;
}

} // namespace

// The first free slot is taken before the table grows, so the number of a closed log can come back
// for a new one. Handles should not be kept after log_close.
log_t log_open(const char *name)
{
    int slot = 0;
    while (slot < log_count && log_names[slot] != nullptr) {
        slot++;
    }
    if (slot == log_count) {
        log_names = static_cast<char **>(lib_realloc(log_names, sizeof(char *) * static_cast<size_t>(log_count + 1)));
        log_count++;
    }
    log_names[slot] = lib_stralloc(name != nullptr ? name : "");
    return slot;
}

int log_close(log_t log)
{
    if (log < 0 || log >= log_count || log_names[log] == nullptr) {
        return -1;
    }
    lib_free(log_names[log]);
    log_names[log] = nullptr;
    return 0;
}

// Ends every handle at once but leaves the stream open, so the default handles still write.
void log_close_all(void)
{
    for (int i = 0; i < log_count; i++) {
        lib_free(log_names[i]);
    }
    lib_free(log_names);
    log_names = nullptr;
    log_count = 0;
}

int log_message(log_t log, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int rc = write_entry(log, 0, format, ap);
    va_end(ap);
    return rc;
}

int log_warning(log_t log, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int rc = write_entry(log, 1, format, ap);
    va_end(ap);
    return rc;
}

int log_error(log_t log, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int rc = write_entry(log, 2, format, ap);
    va_end(ap);
    return rc;
}

int log_debug(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int rc = write_entry(LOG_DEFAULT, 0, format, ap);
    va_end(ap);
    return rc;
}

int log_verbose(const char *format, ...)
{
    // When switched off this counts as success, and the arguments are not formatted.
    if (!log_verbose_enabled) {
        return 0;
    }
    va_list ap;
    va_start(ap, format);
    int rc = write_entry(LOG_DEFAULT, 0, format, ap);
    va_end(ap);
    return rc;
}

int log_init(void)
{
    log_stream = open_stream();
    return log_stream != nullptr ? 0 : -1;
}

// Gives the address of the variable itself, so the caller sees later changes of the name too.
char **log_logfile_name_ptr(void)
{
    return &log_file_name;
}

int log_set_logfile_name(const char *name, void *param)
{
    (void)param;
    // A locked name makes the call report success while changing nothing.
    if (log_file_locked) {
        return 0;
    }
    if (util_string_set(&log_file_name, name) < 0) {
        return 0;
    }
    // Before log_init only the name is stored, and log_init opens it. Afterwards the old stream is
    // closed, except standard output, which the process still needs. If the new file cannot be
    // opened, the stream is null and entries go to the default logger again.
    if (log_stream != nullptr) {
        if (log_stream != stdout) {
            fclose(log_stream);
        }
        log_stream = open_stream();
    }
    return 0;
}

void log_set_logfile_locked(int locked)
{
    log_file_locked = locked;
}

void log_set_verbose(int enabled)
{
    log_verbose_enabled = enabled;
}
