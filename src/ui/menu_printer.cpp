// Filled in as the menus are built.
#include "ui/menu_c64.h"

ui_menu_entry_t printer_menu[] = { SDL_MENU_LIST_END };
