/*
 * Keeps a registry of command line options and applies the arguments of a command line to it.
 * Tables of rows are copied into one shared vector, which parsing searches by name or unique
 * prefix; a match then either sets a resource or calls a handler. The help functions read the same
 * vector in registration order. Options must be registered before the parse that uses them, and
 * starting the registry again discards what it held.
 */
#include "frame/cmdline.h"

#include <cstring>
#include <string>
#include <vector>

#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/translate.h"

namespace {

// Null before the first use and after shutdown; opts() creates the registry on demand.
std::vector<cmdline_option_ram_t> *options = nullptr;

std::vector<cmdline_option_ram_t> &opts()
{
    if (options == nullptr) {
        cmdline_init();
    }
    return *options;
}

// Frees just the two strings copied at registration; the other pointers in a row are borrowed from
// the caller's table.
void release_all()
{
    if (options == nullptr) {
        return;
    }
    for (cmdline_option_ram_t &o : *options) {
        lib_free(o.name);
        lib_free(o.resource_name);
    }
    delete options;
    options = nullptr;
}

// Finds the option named by arg or by a prefix of exactly one name registered before the exact
// match; ambiguous is set when a second candidate turns up first.
const cmdline_option_ram_t *find_option(const char *arg, bool *ambiguous)
{
    size_t len = strlen(arg);
    const cmdline_option_ram_t *candidate = nullptr;
    *ambiguous = false;
    for (const cmdline_option_ram_t &o : opts()) {
        if (strncmp(o.name, arg, len) != 0) {
            continue;
        }
        // Reading name[len] stays within the string, because the first len characters matched and
        // none of them was the terminator. With "-abc" then "-ab" registered, "-ab" finds the
        // second, although "-abc" was already the candidate.
        if (o.name[len] == '\0') {
            return &o;
        }
        if (candidate != nullptr) {
            *ambiguous = true;
            return nullptr;
        }
        candidate = &o;
    }
    return candidate;
}

const char *option_text(int is_id, translate_id_t id, const char *text)
{
    return is_id == CMDLINE_USE_ID ? translate_text(id) : text;
}

} // namespace

int cmdline_init(void)
{
    release_all();
    options = new std::vector<cmdline_option_ram_t>;
    options->reserve(100);
    return 0;
}

void cmdline_shutdown(void)
{
    release_all();
}

int cmdline_register_options(const cmdline_option_t *rows)
{
    std::vector<cmdline_option_ram_t> &o = opts();
    for (const cmdline_option_t *row = rows; row != nullptr && row->name != nullptr; row++) {
        // Growth moves the rows, so pointers and references to them from before a registration
        // become stale.
        if (o.size() == o.capacity()) {
            o.reserve(o.capacity() * 2);
        }
        cmdline_option_ram_t copy = *row;
        // The struct copy shares its strings with the caller's row, so these two are replaced by
        // copies that release_all can free.
        copy.name = lib_stralloc(row->name);
        copy.resource_name = row->resource_name != nullptr ? lib_stralloc(row->resource_name) : nullptr;
        o.push_back(copy);
    }
    return 0;
}

// Applies options from left to right as they are found. A failure stops at once: settings made by
// earlier options stay in force, and argv and *argc are left as they were.
int cmdline_parse(int *argc, char **argv)
{
    int i = 1;
    while (i < *argc) {
        const char *arg = argv[i];
        if (arg[0] != '-' && arg[0] != '+') {
            break;
        }
        if (arg[1] == '\0') {
            archdep_startup_log_error("Invalid option '%s'.\n", arg);
            return -1;
        }
        // The marker itself is skipped, so the arguments after it are kept even when they begin
        // with '-' or '+'.
        if (arg[1] == '-') {
            i++;
            break;
        }

        bool ambiguous;
        const cmdline_option_ram_t *found = find_option(arg, &ambiguous);
        if (ambiguous) {
            archdep_startup_log_error("Option '%s' is ambiguous.\n", arg);
            return -1;
        }
        if (found == nullptr) {
            archdep_startup_log_error("Unknown option '%s'.\n", arg);
            return -1;
        }
        // Handlers may register further options; keep what the error messages need.
        const cmdline_option_ram_t option = *found;
        std::string name = option.name;
        if (option.need_arg && i + 1 >= *argc) {
            archdep_startup_log_error("Option '%s' requires a parameter.\n", name.c_str());
            return -1;
        }
        const char *value = option.need_arg ? argv[i + 1] : nullptr;

        int result;
        switch (option.type) {
            case CMDLINE_SET_RESOURCE:
                // An argument is passed on as a string; without one, the value stored in the row
                // is assigned.
                result = option.need_arg ? resources_set_value_string(option.resource_name, value)
                                         : resources_set_value(option.resource_name, option.resource_value);
                break;
            case CMDLINE_CALL_FUNCTION:
                // A call row without a handler counts as refused.
                result = option.set_func != nullptr ? option.set_func(value, option.param) : -1;
                break;
            default:
                archdep_startup_log_error("Invalid type for option '%s'.\n", name.c_str());
                return -1;
        }
        if (result < 0) {
            if (option.need_arg) {
                archdep_startup_log_error("Argument '%s' not valid for option `%s'.\n", value, name.c_str());
            } else {
                archdep_startup_log_error("Option '%s' not valid.\n", name.c_str());
            }
            return -1;
        }
        i += option.need_arg ? 2 : 1;
    }

    int left = *argc - i;
    if (left < 0) {
        left = 0;
    }
    // Copying upwards is correct although the ranges can overlap, since i is at least 1 and the
    // target never lies after the source. For "prog -x 5 file", where -x takes an argument, i ends
    // at 3 and left is 1: "file" moves to argv[1], argv[2] becomes null and *argc becomes 1.
    for (int k = 0; k < left; k++) {
        argv[1 + k] = argv[i + k];
    }
    argv[1 + left] = nullptr;
    *argc = left;
    return 0;
}

int cmdline_get_num_options(void)
{
    return (int)opts().size();
}

const char *cmdline_options_get_param(int index)
{
    std::vector<cmdline_option_ram_t> &o = opts();
    // The sign is tested first, because a negative index cast to size_t would turn into a huge
    // number.
    if (index < 0 || (size_t)index >= o.size()) {
        return nullptr;
    }
    return option_text(o[index].param_name_is_id, o[index].param_name_id, o[index].param_name);
}

const char *cmdline_options_get_description(int index)
{
    std::vector<cmdline_option_ram_t> &o = opts();
    if (index < 0 || (size_t)index >= o.size()) {
        return nullptr;
    }
    return option_text(o[index].description_is_id, o[index].description_id, o[index].description);
}

char *cmdline_options_string(void)
{
    std::string text = "\n";
    std::vector<cmdline_option_ram_t> &o = opts();
    for (size_t i = 0; i < o.size(); i++) {
        text += o[i].name;
        const char *param = cmdline_options_get_param((int)i);
        // The parameter name is listed just for options that take an argument, even if a row names
        // one without needing it.
        if (o[i].need_arg && param != nullptr) {
            text += ' ';
            text += param;
        }
        const char *description = cmdline_options_get_description((int)i);
        text += "\n\t";
        text += description != nullptr ? description : "";
        text += "\n";
    }
    return lib_stralloc(text.c_str());
}

void cmdline_show_help(void *userparam)
{
    std::vector<cmdline_option_ram_t> &o = opts();
    // Hands over the registry's own storage, not a copy, so the listing must not register options
    // while it walks the rows.
    ui_cmdline_show_help((unsigned int)o.size(), o.data(), userparam);
}
