#ifndef ZUVO_UI_UI_H
#define ZUVO_UI_UI_H

// The interface's frame: settings, the once-per-frame event dispatch, quit, the host pointer,
// pause and the questions other modules ask the user.

#include <SDL.h>

// Menu action codes, in the order of the menu keys.
enum {
    MENU_ACTION_NONE = 0,
    MENU_ACTION_UP,
    MENU_ACTION_DOWN,
    MENU_ACTION_LEFT,
    MENU_ACTION_RIGHT,
    MENU_ACTION_SELECT,
    MENU_ACTION_CANCEL,
    MENU_ACTION_EXIT,
    MENU_ACTION_MAP,
    MENU_ACTION_NONE_RELEASE = 10,   // a release the emulated keyboard took; 10 + n: of action n
    MENU_ACTION_OTHER_RELEASE = 20
};

// The menus' text area; the placement hook may shift it.
typedef struct menu_draw_s {
    int extra_x, extra_y;
} menu_draw_t;

// SDL key symbols: activate, up, down, left, right, select, cancel, exit, map.
extern int sdl_ui_menukeys[9];
extern int sdl_menu_state;
// Set by ui_init_finalize: from then on errors and messages open boxes.
extern int sdl_ui_ready;
extern void (*sdl_ui_set_menu_params)(int index, menu_draw_t *menu_draw);

int ui_dispatch_events(void);
void ui_handle_misc_sdl_event(SDL_Event e);
// Returns only when the user declines.
int ui_sdl_quit(void);
void ui_check_mouse_cursor(void);
void ui_pause_emulation(int flag);
int ui_emulation_is_paused(void);

void ui_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
int ui_extend_image_dialog(void);
void ui_update_menus(void);

void c64cxui_init(void);

void mouse_move(int dx, int dy);
void mouse_button(int button, int pressed);
void sdl_lightpen_update(void);
extern int mouse_x, mouse_y;

#endif
