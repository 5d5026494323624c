#ifndef ZUVO_UI_UIMENU_H
#define ZUVO_UI_UIMENU_H

// The text interface: menu tables, the 40x25 text drawn with the machine's own font straight into
// the draw buffer, the menu loop, and opening the interface around a CPU trap so the machine
// stands still while it is up.

#include <cstdint>

#include "frame/types.h"
#include "ui/ui.h"

typedef enum ui_menu_entry_type_s {
    MENU_ENTRY_TEXT = 0,
    MENU_ENTRY_RESOURCE_TOGGLE,
    MENU_ENTRY_RESOURCE_RADIO,
    MENU_ENTRY_RESOURCE_INT,
    MENU_ENTRY_RESOURCE_STRING,
    MENU_ENTRY_SUBMENU,
    MENU_ENTRY_DYNAMIC_SUBMENU,   // hotkeys cannot be bound in here
    MENU_ENTRY_DIALOG,
    MENU_ENTRY_OTHER
} ui_menu_entry_type_t;

typedef int ui_menu_action_t;

typedef const char *(*ui_callback_t)(int activated, void *data);

// One row of a menu table; a table ends with a row whose string is null.
struct ui_menu_entry_s {
    const char *string;
    int type;
    ui_callback_t callback;
    void *data;   // types 5 and 6: the submenu table; type 0: 1 draws a heading
};
typedef struct ui_menu_entry_s ui_menu_entry_t;

#define SDL_MENU_LIST_END { nullptr, MENU_ENTRY_TEXT, nullptr, nullptr }

// The machine's root menu.
extern ui_menu_entry_t c64_main_menu[];

extern const char *sdl_menu_text_tick;      // "*"
extern const char *sdl_menu_text_unknown;   // "?"
extern const char *sdl_menu_text_exit_ui;   // returned by an activated callback: close everything

typedef struct menu_draw_params_s {
    int pitch;
    int offset;   // draw-buffer position of cell (0, 0)
    int max_text_x, max_text_y;
    int extra_x, extra_y;
    uint8_t color_front, color_back;
} menu_draw_params_t;

typedef struct menu_font_s {
    const uint8_t *font;
    uint16_t translate[256];   // character code to glyph offset in font
    int w, h;
} menu_font_t;

// Text primitives; x is the column, y the row.
void sdl_ui_putchar(uint8_t c, int x, int y);
int sdl_ui_print(const char *text, int x, int y);
int sdl_ui_print_center(const char *text, int y);
int sdl_ui_print_wrap(const char *text, int x, int *y);
int sdl_ui_display_title(const char *title);
void sdl_ui_invert_char(int x, int y);
void sdl_ui_clear(void);
void sdl_ui_scroll_screen_up(void);
void sdl_ui_reverse_colors(void);
void sdl_ui_display_cursor(int pos, int old_pos);
void sdl_ui_refresh(void);
void sdl_ui_init_draw_params(void);

void sdl_ui_set_menu_font(const uint8_t *font, int w, int h);
menu_draw_params_t *sdl_ui_get_menu_param(void);
menu_font_t *sdl_ui_get_menu_font(void);
// The picture as the interface opened (null outside it) and the draw-buffer size it was taken at.
uint8_t *sdl_ui_get_draw_buffer(void);
void sdl_ui_get_draw_buffer_size(unsigned int *width, unsigned int *height);
void sdl_ui_set_main_menu(ui_menu_entry_t *menu);
ui_menu_entry_t *sdl_ui_get_main_menu(void);

// 0 back to the parent, 1 close the interface.
int sdl_ui_menu_display(ui_menu_entry_t *menu, const char *title, int allow_mapping);
int sdl_ui_menu_item_activate(ui_menu_entry_t *item);
ui_menu_action_t sdl_ui_menu_poll_input(void);
void sdl_ui_activate(void);
void sdl_ui_hotkey(ui_menu_entry_t *item);
int sdl_ui_external_menu_activate(ui_menu_entry_t *item);
void sdl_ui_activate_pre_action(void);
void sdl_ui_activate_post_action(void);

// The interface's trap handler: the main menu (no entry) or one entry.
void sdl_ui_trap(WORD addr, void *data);

// Mapping a key or a joystick input: flags and the timeout event type.
enum {
    SDL_POLL_JOYSTICK = 1,
    SDL_POLL_KEYBOARD = 2,
    SDL_POLL_MODIFIER = 4
};
#define SDL_POLL_TIMEOUT_EVENT 24
SDL_Event sdl_ui_poll_event(const char *what, const char *target, int options, int timeout);

#endif
