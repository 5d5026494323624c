#ifndef ZUVO_UI_SDLJOY_H
#define ZUVO_UI_SDLJOY_H

// Host joysticks: the mapping of each input (axis direction, button, hat direction, ball) to an
// action on an emulated joystick port, a key of the keyboard matrix, the menus or a menu entry;
// the map file, and the single-mapping operations the menus use. Each operation takes an axis,
// hat or button-down event and changes the entry it selects; an event that selects none changes
// nothing.

#include <SDL.h>

#include "ui/uimenu.h"

typedef enum sdljoy_action_e {
    SDLJOY_NONE = 0,
    SDLJOY_JOYSTICK,
    SDLJOY_KEYBOARD,
    SDLJOY_MAP,
    SDLJOY_UI_ACTIVATE,
    SDLJOY_UI_FUNCTION
} sdljoy_action_t;

// Input types of a map file line.
enum {
    SDLJOY_AXIS = 0,
    SDLJOY_BUTTON,
    SDLJOY_HAT,
    SDLJOY_BALL,
    SDLJOY_INPUT_TYPES
};

int joystick_arch_init_resources(void);
void joystick_arch_resources_shutdown(void);
int joystick_init_cmdline_options(void);
int joy_arch_init(int (*key_sets)[9]);
void joystick_close(void);

// Each answers the menu action the event gives while a menu or the virtual keyboard is up, else 0.
int sdljoy_axis_event(int joynum, int axis, int value);
int sdljoy_hat_event(int joynum, int hat, int value);
int sdljoy_button_event(int joynum, int button, int pressed);
// Once per menu poll: the held direction again after a pause.
int sdljoy_autorepeat(void);

// 0 or -1.
int joy_arch_mapping_load(const char *path);
int joy_arch_mapping_dump(const char *path);

// A direction or fire (pin bit) on emulated port index 0-3.
void sdljoy_set_joystick(SDL_Event e, int port, int pin);
void sdljoy_set_keypress(SDL_Event e, int row, int column);
void sdljoy_set_hotkey(SDL_Event e, ui_menu_entry_t *value);
// type 0 opens the menus, 1 is the menus' map action.
void sdljoy_set_extra(SDL_Event e, int type);
void sdljoy_unset(SDL_Event e);
// Exchanges ports 1 and 2 (and 3 and 4) in the devices and in every joystick mapping.
void sdljoy_swap_ports(void);

// For the polling dialog: the direction a movement newly reached, 0 for none.
int sdljoy_check_axis_movement(SDL_Event e);
int sdljoy_check_hat_movement(SDL_Event e);

#endif
