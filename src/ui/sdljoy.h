#ifndef ZUVO_UI_SDLJOY_H
#define ZUVO_UI_SDLJOY_H

// Host joysticks: the mapping of each input to an action, the map file, and the single-mapping
// operations the menus use. Each operation takes an axis, hat or button-down event and changes
// the entry it selects; an event that selects none changes nothing.

#include <SDL.h>

int joy_arch_mapping_load(const char *path);
int joy_arch_mapping_dump(const char *path);

// A direction or fire (pin bit) on emulated port index 0-3.
void sdljoy_set_joystick(SDL_Event e, int port, int pin);
void sdljoy_set_keypress(SDL_Event e, int row, int column);
// type 0 opens the menus, 1 is the menus' map action.
void sdljoy_set_extra(SDL_Event e, int type);
void sdljoy_unset(SDL_Event e);
// Exchanges ports 1 and 2 (and 3 and 4) in the devices and in every joystick mapping.
void sdljoy_swap_ports(void);

#endif
