// Stand-ins for the parts of the SDL user interface that do not exist yet: the menu tree, the
// virtual keyboard and joysticks.
#include <cstdio>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "frame/resources.h"
#include "frame/types.h"
#include "ui/sdljoy.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

int joystick_init_cmdline_options(void)
{
    return 0;
}

void joystick_close(void)
{
}

// The virtual keyboard is never shown.
int sdl_vkbd_state = 0;

void sdl_vkbd_draw(void) {}

int sdl_vkbd_process(int)
{
    return 0;
}

// No virtual keyboard layout.
const vkbd_t *const vkbd_c64 = nullptr;

void sdl_vkbd_set_vkbd(const vkbd_t *) {}
void sdl_vkbd_activate(void) {}

// The virtual keyboard is never shown, so there is nothing to close.
void sdl_vkbd_close(void) {}

// Host joysticks: none.
int sdljoy_axis_event(int, int, int)
{
    return 0;
}

int sdljoy_hat_event(int, int, int)
{
    return 0;
}

int sdljoy_button_event(int, int, int)
{
    return 0;
}

int sdljoy_autorepeat(void)
{
    return 0;
}

int joy_arch_init(int (*)[9])
{
    return 0;
}

// Host joysticks report no movement and take no mapping.
void sdljoy_set_hotkey(SDL_Event, ui_menu_entry_t *) {}
void sdljoy_set_joystick(SDL_Event, int, int) {}
void sdljoy_set_keypress(SDL_Event, int, int) {}
void sdljoy_set_extra(SDL_Event, int) {}
void sdljoy_unset(SDL_Event) {}
void sdljoy_swap_ports(void) {}

int joy_arch_mapping_load(const char *)
{
    return -1;
}

int joy_arch_mapping_dump(const char *)
{
    return -1;
}

int sdljoy_check_axis_movement(SDL_Event)
{
    return 0;
}

int sdljoy_check_hat_movement(SDL_Event)
{
    return 0;
}

// The joystick settings come with the joysticks; the hotkey file setting is registered with them.
int joystick_arch_init_resources(void)
{
    return sdlkbd_init_resources();
}

void joystick_arch_resources_shutdown(void)
{
}

int joystick_port_map[4];
