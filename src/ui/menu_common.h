#ifndef ZUVO_UI_MENU_COMMON_H
#define ZUVO_UI_MENU_COMMON_H

// The callbacks almost every menu entry forwards to: a setting shown and changed through a
// toggle, a radio choice, a number, a text, a file name or a slider. Right-hand texts live in
// static buffers, valid until the next callback of the same kind runs.

#include <cstdint>

#include "ui/uimenu.h"

const char *sdl_ui_menu_toggle_helper(int activated, const char *setting);
// value: the text for a text setting, else an integer carried in the pointer.
const char *sdl_ui_menu_radio_helper(int activated, void *value, const char *setting);
const char *sdl_ui_menu_int_helper(int activated, void *title, const char *setting);
const char *sdl_ui_menu_string_helper(int activated, void *title, const char *setting);
const char *sdl_ui_menu_file_string_helper(int activated, void *title, const char *setting);
const char *sdl_ui_menu_slider_helper(int activated, void *title, const char *setting,
                                      int minimum, int maximum);

// A number typed in for setting, the current value filled in; a different one is stored (strtol:
// any base, anything else 0). Nothing is asked when the setting cannot be read.
void sdl_ui_menu_ask_int(const char *title, const char *setting);

// An entry for a value of setting that none of the radio entries beside it offers: typed in when
// chosen, shown through format (one %i) unless is_preset(value), and as unreadable when the
// setting cannot be read.
typedef struct menu_custom_int_s {
    const char *setting;
    const char *title;
    const char *format;
    int (*is_preset)(int value);   // null: every value is shown
    const char *unreadable;
} menu_custom_int_t;
const char *sdl_ui_menu_custom_int_helper(int activated, const menu_custom_int_t *custom);

// The name of a file to create; a name that is taken is used only when the user agrees to
// overwrite it. Null when there is none; the caller frees it.
char *sdl_ui_menu_new_file_dialog(const char *title);

// The right-hand text of a submenu of choices: "-> " and the chosen entry's text.
const char *submenu_radio_callback(int activated, void *submenu);
const char *submenu_callback(int activated, void *data);   // "->"
const char *separator_callback(int activated, void *data);   // no text; also headings

// A menu table's data word: an integer or a pointer.
#define MENU_INT(v) ((void *)(intptr_t)(v))
#define MENU_DATA_INT(p) ((int)(intptr_t)(p))

// One forwarding callback per setting, named after it.
#define UI_MENU_DEFINE_TOGGLE(setting)                                          \
    static const char *toggle_##setting##_callback(int activated, void *)     \
    {                                                                           \
        return sdl_ui_menu_toggle_helper(activated, #setting);                 \
    }

#define UI_MENU_DEFINE_RADIO(setting)                                           \
    static const char *radio_##setting##_callback(int activated, void *param) \
    {                                                                           \
        return sdl_ui_menu_radio_helper(activated, param, #setting);           \
    }

#define UI_MENU_DEFINE_INT(setting)                                             \
    static const char *int_##setting##_callback(int activated, void *param)   \
    {                                                                           \
        return sdl_ui_menu_int_helper(activated, param, #setting);             \
    }

#define UI_MENU_DEFINE_STRING(setting)                                          \
    static const char *string_##setting##_callback(int activated, void *param) \
    {                                                                           \
        return sdl_ui_menu_string_helper(activated, param, #setting);          \
    }

#define UI_MENU_DEFINE_FILE_STRING(setting)                                     \
    static const char *file_string_##setting##_callback(int activated, void *param) \
    {                                                                           \
        return sdl_ui_menu_file_string_helper(activated, param, #setting);     \
    }

#define UI_MENU_DEFINE_SLIDER(setting, minimum, maximum)                        \
    static const char *slider_##setting##_callback(int activated, void *param) \
    {                                                                           \
        return sdl_ui_menu_slider_helper(activated, param, #setting, minimum, maximum); \
    }

// Table rows. The setting rows name the callbacks defined above.
#define MENU_TOGGLE(text, setting) \
    { text, MENU_ENTRY_RESOURCE_TOGGLE, toggle_##setting##_callback, nullptr }
#define MENU_RADIO(text, setting, value) \
    { text, MENU_ENTRY_RESOURCE_RADIO, radio_##setting##_callback, MENU_INT(value) }
#define MENU_NUMBER(text, setting, title) \
    { text, MENU_ENTRY_RESOURCE_INT, int_##setting##_callback, (void *)(title) }
#define MENU_FILE(text, setting, title) \
    { text, MENU_ENTRY_DIALOG, file_string_##setting##_callback, (void *)(title) }
#define MENU_SEPARATOR { "", MENU_ENTRY_TEXT, separator_callback, nullptr }
#define MENU_HEADING(text) { text, MENU_ENTRY_TEXT, separator_callback, MENU_INT(1) }
#define MENU_SUBMENU(text, table) { text, MENU_ENTRY_SUBMENU, submenu_callback, (void *)(table) }
#define MENU_RADIO_SUBMENU(text, table) \
    { text, MENU_ENTRY_SUBMENU, submenu_radio_callback, (void *)(table) }

#endif
