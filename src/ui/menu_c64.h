#ifndef ZUVO_UI_MENU_C64_H
#define ZUVO_UI_MENU_C64_H

// The C64 menu tree: the root (in uimenu.h) and the submenus other tables refer to.

#include "ui/uimenu.h"

extern ui_menu_entry_t drive_menu[];
extern ui_menu_entry_t tape_menu[];
extern ui_menu_entry_t cartridge_menu[];
extern ui_menu_entry_t printer_menu[];
extern ui_menu_entry_t machine_menu[];
extern ui_menu_entry_t video_menu[];
extern ui_menu_entry_t sound_menu[];
extern ui_menu_entry_t snapshot_menu[];
extern ui_menu_entry_t screenshot_menu[];
extern ui_menu_entry_t speed_menu[];
extern ui_menu_entry_t reset_menu[];
extern ui_menu_entry_t help_menu[];
extern ui_menu_entry_t settings_manager_menu[];

// "SID settings" serves the machine menu and the SID-player root; the model choice is its first
// entry's submenu, which the machine menu's right-hand text reads.
extern ui_menu_entry_t sid_settings_menu[];
extern ui_menu_entry_t sid_model_menu[];

// Under "Machine settings".
extern ui_menu_entry_t joystick_menu[];
extern ui_menu_entry_t mouse_menu[];
extern ui_menu_entry_t lightpen_menu[];

// The root shown in SID-player mode.
extern ui_menu_entry_t sid_player_main_menu[];

// The root's actions the SID-player root shares.
const char *main_menu_pause_callback(int activated, void *data);
const char *main_menu_monitor_callback(int activated, void *data);
const char *main_menu_statusbar_callback(int activated, void *data);
const char *main_menu_quit_callback(int activated, void *data);

#endif
