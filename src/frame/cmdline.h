#ifndef ZUVO_FRAME_CMDLINE_H
#define ZUVO_FRAME_CMDLINE_H

#include <cstdint>

#include "frame/resources.h"
#include "frame/translate.h"

typedef enum cmdline_option_type_s {
    CMDLINE_SET_RESOURCE = 0,   // assign resource_name (resource_value, or the argument)
    CMDLINE_CALL_FUNCTION = 1   // call set_func with the argument (null when none is taken)
} cmdline_option_type_t;

// param_name_is_id / description_is_id
#define CMDLINE_USE_STRING 0
#define CMDLINE_USE_ID 1

// Option handlers return 0 or more to accept, a negative number to refuse.
typedef int cmdline_set_func_t(const char *value, void *param);

// One row of a registration table; a row with a null name ends the table. Texts and functions
// are kept by reference and must stay valid for the life of the process.
typedef struct cmdline_option_s {
    const char *name;
    cmdline_option_type_t type;
    int need_arg;
    cmdline_set_func_t *set_func;
    void *param;
    const char *resource_name;
    resource_value_t resource_value;
    int param_name_is_id;
    int description_is_id;
    translate_id_t param_name_id;
    translate_id_t description_id;
    const char *param_name;
    const char *description;
} cmdline_option_t;

#define CMDLINE_LIST_END \
    { nullptr, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr }

// Rows of the common kinds. The _ID rows take their parameter name and description from text ids,
// the others carry their own texts; a call row's param is an integer handed to func as its param.
#define CMDLINE_ROW_SET_ID(name, resource, value, description_id) \
    { name, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, resource, RESOURCE_INT(value), \
      CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_UNUSED, description_id, nullptr, nullptr }
#define CMDLINE_ROW_SET_ARG_ID(name, resource, param_id, description_id) \
    { name, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, resource, nullptr, \
      CMDLINE_USE_ID, CMDLINE_USE_ID, param_id, description_id, nullptr, nullptr }
#define CMDLINE_ROW_CALL_ID(name, need_arg, func, param, param_id, description_id) \
    { name, CMDLINE_CALL_FUNCTION, need_arg, func, (void *)(intptr_t)(param), nullptr, nullptr, \
      CMDLINE_USE_ID, CMDLINE_USE_ID, param_id, description_id, nullptr, nullptr }
#define CMDLINE_ROW_SET(name, resource, value, description) \
    { name, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, resource, RESOURCE_INT(value), \
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, description }
#define CMDLINE_ROW_SET_ARG(name, resource, param_name, description) \
    { name, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, resource, nullptr, \
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, param_name, description }
#define CMDLINE_ROW_CALL(name, need_arg, func, param, param_name, description) \
    { name, CMDLINE_CALL_FUNCTION, need_arg, func, (void *)(intptr_t)(param), nullptr, nullptr, \
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, param_name, description }

// A registered option: the row, with name and resource_name as copies owned by the registry.
typedef cmdline_option_t cmdline_option_ram_t;

int cmdline_init(void);
void cmdline_shutdown(void);
int cmdline_register_options(const cmdline_option_t *rows);

// On success the program name stays in argv[0], the arguments after the options follow it, and
// *argc becomes their number (the program name not counted). On failure one message goes to the
// standard error stream and the result is -1.
int cmdline_parse(int *argc, char **argv);

int cmdline_get_num_options(void);
const char *cmdline_options_get_param(int index);
const char *cmdline_options_get_description(int index);
// The whole help text as a new heap string.
char *cmdline_options_string(void);
// Prints the listing through the user interface.
void cmdline_show_help(void *userparam);

// Defined by the user interface: prints the help listing on the standard output.
void ui_cmdline_show_help(unsigned int num_options, cmdline_option_ram_t *options, void *userparam);

#endif
