// Filled in as the menus are built.
#include "ui/menu_c64.h"

ui_menu_entry_t joystick_menu[] = { SDL_MENU_LIST_END };
ui_menu_entry_t mouse_menu[] = { SDL_MENU_LIST_END };
ui_menu_entry_t lightpen_menu[] = { SDL_MENU_LIST_END };
