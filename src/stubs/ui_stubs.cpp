// Stand-ins for the parts of the SDL user interface that do not exist yet: menus, dialogs, status
// bar, virtual keyboard, SID-player screen, host keyboard and joysticks.
#include <cstdio>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "frame/resources.h"
#include "frame/types.h"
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

void zsid_ui_setdrv(const char *) {}
void zsid_ui_display_name(const char *) {}
void zsid_ui_display_author(const char *) {}
void zsid_ui_display_copyright(const char *) {}
void zsid_ui_display_sync(int) {}
void zsid_ui_display_sid_model(int) {}
void zsid_ui_display_irqtype(const char *) {}
void zsid_ui_display_tune_nr(int) {}
void zsid_ui_set_default_tune(int) {}
void zsid_ui_display_nr_of_tunes(int) {}

// Menus and dialogs: nothing to open. A box shows its text on standard error and answers with
// its first button, except that a YES/NO question answers NO.
const ui_menu_entry_t *const c64_main_menu = nullptr;
const vkbd_t *const vkbd_c64 = nullptr;

void sdl_ui_set_main_menu(const ui_menu_entry_t *) {}
void sdl_ui_set_menu_font(const unsigned char *, int, int) {}
void sdl_vkbd_set_vkbd(const vkbd_t *) {}
void sdl_ui_activate(void) {}
void sdl_ui_file_selection_dialog_shutdown(void) {}

int message_box(const char *title, const char *message, int type)
{
    fprintf(stderr, "%s: %s\n", title, message);
    return type == 1 ? 1 : 0;
}

// Host keyboard. Keymap files name host keys by their number in decimal, so the name conversions
// are what the host layer itself does.

#include <cerrno>
#include <cstdlib>

int sdlkbd_press(int, int)
{
    return 0;
}

int sdlkbd_release(int)
{
    return 10;
}

void sdlkbd_resources_shutdown(void)
{
}

int kbd_arch_init(void)
{
    return 0;
}

int kbd_arch_keyname_to_keynum(const char *name)
{
    if (name == nullptr || *name < '0' || *name > '9') {
        return -1;
    }
    char *end;
    errno = 0;
    long v = strtol(name, &end, 10);
    if (*end != '\0' || errno != 0 || v > 0x7fffffffL) {
        return -1;
    }
    return (int)v;
}

const char *kbd_arch_keynum_to_keyname(int keynum)
{
    static char name[16];
    snprintf(name, sizeof name, "%d", keynum);
    return name;
}

void kbd_initialize_numpad_joykeys(int *)
{
}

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

int joystick_arch_init_resources(void)
{
    return 0;
}

void joystick_arch_resources_shutdown(void)
{
}

int joystick_port_map[4];
