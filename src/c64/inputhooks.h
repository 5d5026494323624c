#ifndef ZUVO_C64_INPUTHOOKS_H
#define ZUVO_C64_INPUTHOOKS_H

// What the keyboard, joystick, mouse and light-pen modules call in the machine and the host
// input layer, besides the main CPU and the history (core/maincpu.h, core/event.h).

#include "core/event.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "frame/types.h"

// Machine
long machine_get_cycles_per_frame(void);
void machine_set_restore_key(int pressed);
extern int machine_keymap_index;
extern char *machine_keymap_file_list[3];
// CIA1 glue: the light-pen line follows every key and joystick change.
void cia1_check_lightpen(void);

// Host keyboard, joysticks and mouse. Host key numbers are the SDL key symbols; in keymap files
// they are written in decimal.
int kbd_arch_init(void);
int kbd_arch_keyname_to_keynum(const char *name);
const char *kbd_arch_keynum_to_keyname(int keynum);
void kbd_initialize_numpad_joykeys(int *joykeys);
int joy_arch_init(int (*key_sets)[9]);
int joystick_arch_init_resources(void);
// Device of each of the four ports: 0 none, 1-3 key sets 0-2, 4 and up host joysticks.
extern int joystick_port_map[4];
void ui_display_joyport(BYTE *joyport);
void mousedrv_init(void);
int mousedrv_get_x(void);
int mousedrv_get_y(void);
void mousedrv_mouse_changed(void);
int mousedrv_resources_init(void);
int mousedrv_cmdline_options_init(void);

#endif
