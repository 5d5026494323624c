#ifndef ZUVO_UI_SDLKBD_H
#define ZUVO_UI_SDLKBD_H

// The host keyboard: every key goes to the menus, a hotkey or the emulated keyboard; the hotkey
// table and its file.

#include <SDL.h>

#include "ui/uimenu.h"

// Slot = SDL key symbol + 323 x modifier set (shift 1, alt 2, control 4, meta 8).
#define SDLKBD_UI_HOTKEYS_MAX (323 * 16)
extern ui_menu_entry_t *sdlkbd_ui_hotkeys[SDLKBD_UI_HOTKEYS_MAX];

int sdlkbd_press(int key, int mod);
int sdlkbd_release(int key);
void sdlkbd_set_hotkey(int key, int mod, ui_menu_entry_t *value);
int sdlkbd_hotkeys_load(const char *filename);
int sdlkbd_hotkeys_dump(const char *filename);
int sdlkbd_init_resources(void);
void sdlkbd_resources_shutdown(void);

// 1, or -1 for no entry.
int sdl_ui_hotkey_map(ui_menu_entry_t *item);
// Cuts path up in place.
ui_menu_entry_t *sdl_ui_hotkey_action(char *path);
// A new text the caller frees, or null.
char *sdl_ui_hotkey_path(ui_menu_entry_t *action);

// The joystick layer's side of mapping and of closing the overlays.
void sdljoy_set_hotkey(SDL_Event e, ui_menu_entry_t *value);
int sdljoy_check_axis_movement(SDL_Event e);
int sdljoy_check_hat_movement(SDL_Event e);
void sdl_vkbd_close(void);
void sdl_zsid_close(void);
void sdl_zsid_activate(void);

#endif
