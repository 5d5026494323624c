#ifndef ZUVO_FRAME_RESOURCES_H
#define ZUVO_FRAME_RESOURCES_H

#include <cstdint>
#include <cstdio>

// Named settings: every module registers its integers and texts from static tables ending in a row
// whose name is null. Every change goes through the owner's set function, which may refuse it.

typedef enum resource_type_s {
    RES_INTEGER = 0,
    RES_STRING = 1
} resource_type_t;

typedef enum resource_event_relevance_s {
    RES_EVENT_NO = 0,      // not relevant to recorded input histories
    RES_EVENT_SAME = 1,    // belongs to a recorded history
    RES_EVENT_STRICT = 2   // takes event_strict_value during history playback
} resource_event_relevance_t;

// A value of either type, as option rows and resources_set_value carry it: an int cast to the
// pointer width, or a text pointer. Build with RESOURCE_INT / RESOURCE_STRING.
typedef void *resource_value_t;
#define RESOURCE_INT(v) ((resource_value_t)(intptr_t)(v))
#define RESOURCE_STRING(s) ((resource_value_t)(s))

// Set functions return 0 to accept, a negative number to refuse.
typedef int resource_set_func_int_t(int value, void *param);
typedef int resource_set_func_string_t(const char *value, void *param);

typedef struct resource_int_s {
    const char *name;
    int factory_value;
    resource_event_relevance_t event_relevance;
    int event_strict_value;
    int *value_ptr;
    resource_set_func_int_t *set_func;
    void *param;
} resource_int_t;

typedef struct resource_string_s {
    const char *name;
    const char *factory_value;
    resource_event_relevance_t event_relevance;
    const char *event_strict_value;
    char **value_ptr;
    resource_set_func_string_t *set_func;
    void *param;
} resource_string_t;

#define RESOURCE_INT_LIST_END { nullptr, 0, RES_EVENT_NO, 0, nullptr, nullptr, nullptr }
#define RESOURCE_STRING_LIST_END { nullptr, nullptr, RES_EVENT_NO, nullptr, nullptr, nullptr, nullptr }

// Results of resources_load / resources_save; every negative value is a failure.
typedef enum resources_file_result_s {
    RESERR_FILE_OK = 0,
    RESERR_CANNOT_OPEN_FILE = -1,       // load: cannot open for reading
    RESERR_FILE_INVALID = -2,           // load: a line was invalid or refused (the rest applied)
    RESERR_READ_FILE_NOT_FOUND = -3,    // load: no section of this machine; save: old file unreadable
    RESERR_CANNOT_CREATE_FILE = -4,     // save: the temporary file cannot be created
    RESERR_CANNOT_REMOVE_BACKUP = -5,   // save: an older backup cannot be removed
    RESERR_WRITE_PROTECTED = -6,        // save: the file or its backup is not writable
    RESERR_CANNOT_RENAME_FILE = -7,     // save: the file cannot be moved to its backup name
    RESERR_CANNOT_WRITE_FILE = -8       // save: writing the new file failed; the old file is kept
} resources_file_result_t;

// The "-config" file name (heap string or null); released by resources_shutdown.
extern char *zuvo_config_file;

int resources_init(const char *machine_name);
// The name given to resources_init: the settings file section and the machine's file names.
const char *resources_machine_name(void);
void resources_shutdown(void);

int resources_register_int(const resource_int_t *rows);
int resources_register_string(const resource_string_t *rows);

int resources_set_defaults(void);
int resources_query_type(const char *name);

int resources_get_int(const char *name, int *value_return);
int resources_get_string(const char *name, const char **value_return);
int resources_set_int(const char *name, int value);
int resources_set_string(const char *name, const char *value);
int resources_set_value(const char *name, resource_value_t value);
int resources_set_value_string(const char *name, const char *value);
int resources_toggle(const char *name, int *new_value_return);
int resources_touch(const char *name);

int resources_get_int_sprintf(const char *name_format, int *value_return, ...)
    __attribute__((format(printf, 1, 3)));
int resources_get_string_sprintf(const char *name_format, const char **value_return, ...)
    __attribute__((format(printf, 1, 3)));
int resources_set_int_sprintf(const char *name_format, int value, ...)
    __attribute__((format(printf, 1, 3)));
int resources_set_string_sprintf(const char *name_format, const char *value, ...)
    __attribute__((format(printf, 1, 3)));

// A recorded history event: the name, a zero byte, then 4 little-endian bytes (integer) or the
// text and its zero byte. size bounds the payload; anything that does not fit is refused (-1).
int resources_set_value_event(const void *data, int size);

// The setting's file line followed by suffix, as a new heap string (null for an unknown name).
char *resources_write_item_to_string(const char *name, const char *suffix);
int resources_write_item_to_file(FILE *file, const char *name);
// 1 applied or blank line, 0 end of file or a "[" line, -1 invalid or refused, -2 unknown name.
int resources_read_item_from_file(FILE *file);

// A null path means zuvo_config_file, else the default settings file.
int resources_load(const char *path);
int resources_save(const char *path);

#endif
