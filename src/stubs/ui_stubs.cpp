// Stand-ins for the parts of the SDL user interface that do not exist yet: the menu tree, dialogs,
// status bar, virtual keyboard, SID-player screen and joysticks.
#include <cstdio>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "frame/resources.h"
#include "frame/types.h"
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

// No status bar: no speed, volume, pause mark, joystick or history indicators.
void ui_display_speed(float, float, int)
{
}

void ui_display_volume(int)
{
}

void ui_display_paused(int)
{
}

void ui_display_joyport(BYTE *)
{
}

void ui_display_recording(int)
{
}

void ui_display_playback(int, const char *)
{
}

void ui_display_event_time(unsigned int, unsigned int)
{
}

void ui_enable_drive_status(int, int *) {}
void ui_display_drive_led(int, unsigned int, unsigned int) {}
void ui_display_drive_track(unsigned int, unsigned int, unsigned int) {}

// No status bar to show a unit's image or the tape in.
#include "storage/attach.h"
#include "storage/tapeimage.h"

void ui_display_drive_current_image(unsigned int, const char *)
{
}

void ui_display_tape_current_image(const char *)
{
}

#include "storage/datasette.h"

void ui_display_tape_counter(int) {}
void ui_display_tape_motor_status(int) {}
void ui_display_tape_control_status(int) {}
void ui_set_tape_status(int) {}

namespace {

int statusbar_enabled;

int set_statusbar(int value, void *)
{
    statusbar_enabled = value;
    return 0;
}

const resource_int_t statusbar_resources[] = {
    { "SDLStatusbar", 0, RES_EVENT_NO, 0, &statusbar_enabled, set_statusbar, nullptr },
    RESOURCE_INT_LIST_END
};

}  // namespace

int uistatusbar_init_resources(void)
{
    return resources_register_int(statusbar_resources);
}

// Overlays: none is ever shown.
int sdl_zsid_state = 0;
int sdl_vkbd_state = 0;
int uistatusbar_state = 0;

void sdl_zsid_draw(void) {}
void sdl_vkbd_draw(void) {}
void uistatusbar_draw(void) {}

int sdl_vkbd_process(int)
{
    return 0;
}

// The SID-player screen.
void zsid_ui_init(void)
{
}

void zsid_ui_close(void)
{
}

void zsid_ui_display_time(unsigned int)
{
}

// Menus and dialogs: nothing to open. A box shows its text on standard error and answers with
// its first button, except that a YES/NO question answers NO.
const vkbd_t *const vkbd_c64 = nullptr;

void sdl_vkbd_set_vkbd(const vkbd_t *) {}
void sdl_ui_file_selection_dialog_shutdown(void) {}

int message_box(const char *title, const char *message, int type)
{
    fprintf(stderr, "%s: %s\n", title, message);
    return type == 1 ? 1 : 0;
}

// The root menu: its entries are there to be seen, none does anything yet.
namespace {

const char *not_available(int, void *)
{
    return "(N/A)";
}

}  // namespace

#define ROOT_ENTRY(text) { text, MENU_ENTRY_OTHER, not_available, nullptr }

ui_menu_entry_t c64_main_menu[] = {
    ROOT_ENTRY("Autostart image"),
    ROOT_ENTRY("Drive"),
    ROOT_ENTRY("Tape"),
    ROOT_ENTRY("Cartridge"),
    ROOT_ENTRY("Printer"),
    ROOT_ENTRY("Machine settings"),
    ROOT_ENTRY("Video settings"),
    ROOT_ENTRY("Sound settings"),
    ROOT_ENTRY("Snapshot"),
    ROOT_ENTRY("Screenshot"),
    ROOT_ENTRY("Speed settings"),
    ROOT_ENTRY("Reset"),
    ROOT_ENTRY("Pause"),
    ROOT_ENTRY("Monitor"),
    ROOT_ENTRY("Virtual keyboard"),
    ROOT_ENTRY("Statusbar"),
    ROOT_ENTRY("Help"),
    ROOT_ENTRY("Settings management"),
    ROOT_ENTRY("Quit emulator"),
    SDL_MENU_LIST_END
};

// The virtual keyboard and the SID-player screen are never shown, so there is nothing to close.
void sdl_vkbd_close(void) {}
void sdl_zsid_close(void) {}
void sdl_zsid_activate(void) {}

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

// Host joysticks report no movement and take no hotkey.
void sdljoy_set_hotkey(SDL_Event, ui_menu_entry_t *) {}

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
