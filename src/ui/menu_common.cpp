// The common entry callbacks: each shows a setting's value at the right and changes it when the
// entry is chosen.
#include "ui/menu_common.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/lib.h"
#include "frame/resources.h"
#include "ui/uidialogs.h"

namespace {

// Callbacks return pointers into these arrays, so they are static. They are separate because
// submenu_radio_callback runs other entries' callbacks before it fills radio_text. 32 bytes hold
// any 32-bit int: "-2147483648" takes 11 characters and the terminator.
char number_text[32];
char radio_text[64];
char custom_text[32];

const char *show_int(const char *setting)
{
    int value;
    if (resources_get_int(setting, &value) < 0) {
        return sdl_menu_text_unknown;
    }
    snprintf(number_text, sizeof number_text, "%i", value);
    return number_text;
}

// Hands on the pointer the lookup gave; unlike show_int it copies nothing into a static buffer.
const char *show_string(const char *setting)
{
    const char *value;
    if (resources_get_string(setting, &value) < 0) {
        return sdl_menu_text_unknown;
    }
    return value;
}

}  // namespace

// Drawing and choosing end in the same read, so a chosen entry returns the tick for its new state
// at once. Any nonzero value counts as on; 0 gives null, no text.
const char *sdl_ui_menu_toggle_helper(int activated, const char *setting)
{
    int value;
    if (activated) {
        // What the setting holds afterwards counts: a set function may keep the old value.
        resources_toggle(setting, &value);
    }
    if (resources_get_int(setting, &value) < 0) {
        return sdl_menu_text_unknown;
    }
    return value ? sdl_menu_text_tick : nullptr;
}

// The setting's registered type decides how value is read, so one callback serves text and integer
// choices. Choosing stores the value and returns null; the tick comes from a later call with
// activated 0.
const char *sdl_ui_menu_radio_helper(int activated, void *value, const char *setting)
{
    bool text = resources_query_type(setting) == RES_STRING;
    if (activated) {
        if (text) {
            resources_set_string(setting, (const char *)value);
        } else {
            resources_set_int(setting, MENU_DATA_INT(value));
        }
        return nullptr;
    }
    if (text) {
        const char *current;
        // strcmp needs two real strings, so a null on either side means no tick.
        if (resources_get_string(setting, &current) == 0 && current != nullptr && value != nullptr
            && strcmp(current, (const char *)value) == 0) {
            return sdl_menu_text_tick;
        }
        return nullptr;
    }
    int current;
    if (resources_get_int(setting, &current) == 0 && current == MENU_DATA_INT(value)) {
        return sdl_menu_text_tick;
    }
    return nullptr;
}

// The setting is read before the dialog because its value is the text offered for editing; an
// unreadable one opens no dialog.
const char *sdl_ui_menu_int_helper(int activated, void *title, const char *setting)
{
    int value;
    if (resources_get_int(setting, &value) < 0) {
        return sdl_menu_text_unknown;
    }
    if (activated) {
        char previous[32];
        snprintf(previous, sizeof previous, "%i", value);
        char *typed = sdl_ui_text_input_dialog((const char *)title, previous);
        if (typed != nullptr) {
            // Base 0 lets the prefix choose: "31" and "0x1F" both give 31, "010" gives 8 and "abc"
            // gives 0.
            resources_set_int(setting, (int)strtol(typed, nullptr, 0));
            lib_free(typed);
        }
        return nullptr;
    }
    return show_int(setting);
}

const char *sdl_ui_menu_string_helper(int activated, void *title, const char *setting)
{
    if (activated) {
        const char *current = nullptr;
        if (resources_get_string(setting, &current) < 0) {
            return sdl_menu_text_unknown;
        }
        char *typed = sdl_ui_text_input_dialog((const char *)title, current);
        // Null means no text was entered, and the setting stays as it is. Otherwise the text
        // belongs to this function and is freed once stored.
        if (typed != nullptr) {
            resources_set_value_string(setting, typed);
            lib_free(typed);
        }
        return nullptr;
    }
    return show_string(setting);
}

const char *sdl_ui_menu_file_string_helper(int activated, void *title, const char *setting)
{
    if (activated) {
        char *path = sdl_ui_file_selection_dialog((const char *)title, FILEREQ_MODE_CHOOSE_FILE);
        if (path != nullptr) {
            resources_set_value_string(setting, path);
            lib_free(path);
        }
        return nullptr;
    }
    return show_string(setting);
}

const char *sdl_ui_menu_slider_helper(int activated, void *title, const char *setting,
                                      int minimum, int maximum)
{
    int value;
    if (resources_get_int(setting, &value) < 0) {
        return sdl_menu_text_unknown;
    }
    if (activated) {
        int chosen = sdl_ui_slider_input_dialog((const char *)title, value, minimum, maximum);
        // Nothing is stored when the dialog hands back the old value, so the setting's set
        // function does not run for it.
        if (chosen != value) {
            resources_set_int(setting, chosen);
        }
        return nullptr;
    }
    return show_int(setting);
}

void sdl_ui_menu_ask_int(const char *title, const char *setting)
{
    int current;
    if (resources_get_int(setting, &current) < 0) {
        return;
    }
    char previous[32];
    snprintf(previous, sizeof previous, "%i", current);
    char *typed = sdl_ui_text_input_dialog(title, previous);
    if (typed == nullptr) {
        return;
    }
    int value = (int)strtol(typed, nullptr, 0);
    // The number is already taken from the text, so the text can go before the comparison.
    lib_free(typed);
    if (value != current) {
        resources_set_int(setting, value);
    }
}

const char *sdl_ui_menu_custom_int_helper(int activated, const menu_custom_int_t *c)
{
    int value;
    if (resources_get_int(c->setting, &value) < 0) {
        return c->unreadable;
    }
    if (activated) {
        sdl_ui_menu_ask_int(c->title, c->setting);
        return nullptr;
    }
    // A preset value has its own radio entry to carry the tick, so this one stays blank.
    if (c->is_preset != nullptr && c->is_preset(value)) {
        return nullptr;
    }
    snprintf(custom_text, sizeof custom_text, c->format, value);
    return custom_text;
}

char *sdl_ui_menu_new_file_dialog(const char *title)
{
    char *path = sdl_ui_file_selection_dialog(title, FILEREQ_MODE_SAVE_FILE);
    if (path == nullptr) {
        return nullptr;
    }
    // Asked whenever the name is taken, readable or not: the new file replaces it.
    struct stat st;
    // The question comes only when stat finds the name. Answer 0 keeps the path; any other answer
    // frees it and counts as no choice.
    if (stat(path, &st) == 0
        && message_box("ZUVO QUESTION", "File exists, do you want to overwrite?", MESSAGE_YESNO) != 0) {
        lib_free(path);
        return nullptr;
    }
    return path;
}

const char *submenu_radio_callback(int, void *submenu)
{
    for (auto *entry = (ui_menu_entry_t *)submenu; entry != nullptr && entry->string != nullptr;
         ++entry) {
        if (entry->callback == nullptr) {
            continue;
        }
        // Activated is 0, so entries are only asked for their text, not chosen. The first that
        // returns any is taken as the current choice: with "D64" ticked the result is "-> D64".
        if (entry->callback(0, entry->data) != nullptr) {
            snprintf(radio_text, sizeof radio_text, "-> %s", entry->string);
            return radio_text;
        }
    }
    return "-> ???";
}

const char *submenu_callback(int, void *)
{
    return "->";
}

// The null return also makes submenu_radio_callback pass over separators and headings inside a
// list of choices.
const char *separator_callback(int, void *)
{
    return nullptr;
}
