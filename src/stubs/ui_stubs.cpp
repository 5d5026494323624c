// Stand-ins for the SDL user interface until it exists.
#include <cstdio>

#include "frame/cmdline.h"

// The listing itself is all the real interface does here, so the stand-in prints it.
void ui_cmdline_show_help(unsigned int num_options, cmdline_option_ram_t *options, void *)
{
    printf("\nAvailable command-line options:\n\n");
    for (unsigned int i = 0; i < num_options; i++) {
        const char *param = cmdline_options_get_param((int)i);
        const char *description = cmdline_options_get_description((int)i);
        printf("%s", options[i].name);
        if (options[i].need_arg && param != nullptr) {
            printf(" %s", param);
        }
        printf("\n\t%s\n", description != nullptr ? description : "");
    }
    printf("\n");
}

#include "startup/init_hooks.h"

int ui_init(int *, char **)
{
    return 0;
}

int ui_init_finish(void)
{
    return 0;
}

int ui_init_finalize(void)
{
    return 0;
}

int ui_resources_init(void)
{
    return 0;
}

int ui_cmdline_options_init(void)
{
    return 0;
}

void ui_shutdown(void)
{
}

void ui_resources_shutdown(void)
{
}

int video_init(void)
{
    return 0;
}

void video_shutdown(void)
{
}

// The host window side of the canvas: no window. A canvas is "created" as it is, so the machine
// still starts and runs without a picture.
#include "video/videoarch.h"

struct fullscreenconfig_s *video_arch_canvas_init(video_canvas_t *)
{
    return nullptr;
}

video_canvas_t *video_canvas_create(video_canvas_t *canvas, unsigned int *, unsigned int *, int)
{
    return canvas;
}

void video_canvas_destroy(video_canvas_t *)
{
}

void video_canvas_refresh(video_canvas_t *, unsigned int, unsigned int, unsigned int, unsigned int,
                          unsigned int, unsigned int)
{
}

void video_canvas_resize(video_canvas_t *, unsigned int, unsigned int)
{
}

int video_canvas_set_palette(video_canvas_t *, palette_t *)
{
    return 0;
}

int video_arch_resources_init(void)
{
    return 0;
}

void video_arch_resources_shutdown(void)
{
}

int video_init_cmdline_options(void)
{
    return 0;
}

void fullscreen_capability(cap_fullscreen_t *)
{
}

int joystick_init_cmdline_options(void)
{
    return 0;
}

void joystick_close(void)
{
}

// Host timing's per-frame calls: no events, no light pen, no status bar.
int ui_dispatch_events(void)
{
    return 0;
}

void sdl_lightpen_update(void)
{
}

void ui_display_speed(float, float, int)
{
}

// User-interface stand-in for the C64 machine: no menus.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

void c64ui_init(void)
{
}

void c64ui_shutdown(void)
{
}

void zsid_ui_init(void)
{
}

void zsid_ui_close(void)
{
}

void zsid_ui_display_time(unsigned int seconds)
{
    (void)seconds;
}

void ui_update_menus(void)
{
}

// No status bar to show the volume on.
void ui_display_volume(int)
{
}

// The CPU JAM box. Without a user interface nobody can answer it: the CPU is told to continue.
// Tests choose another answer here and read the text it was given.

#include "core/machine.h"

int ui_jam_dialog_answer = UI_JAM_CONT;
char ui_jam_dialog_text[128];

int ui_jam_dialog(const char *text)
{
    snprintf(ui_jam_dialog_text, sizeof ui_jam_dialog_text, "%s", text);
    return ui_jam_dialog_answer;
}

// Host keyboard, joysticks and mouse. Keymap files name host keys by their number in decimal, so
// the name conversions are what the host layer itself does; there is no host device behind the
// rest.

#include <cerrno>
#include <cstdlib>

#include "frame/types.h"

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

int joy_arch_init(int (*)[9])
{
    return 0;
}

int joystick_arch_init_resources(void)
{
    return 0;
}

int joystick_port_map[4];

void ui_display_joyport(BYTE *)
{
}

void mousedrv_init(void)
{
}

int mousedrv_get_x(void)
{
    return 0;
}

int mousedrv_get_y(void)
{
    return 0;
}

void mousedrv_mouse_changed(void)
{
}

int mousedrv_resources_init(void)
{
    return 0;
}

int mousedrv_cmdline_options_init(void)
{
    return 0;
}

// The history's indicators (empty in this interface), its error box and file request.
#include <cstdarg>

#include "core/event.h"

void ui_display_recording(int)
{
}

void ui_display_playback(int, const char *)
{
}

void ui_display_event_time(unsigned int, unsigned int)
{
}

char *ui_get_file(const char *, ...)
{
    return nullptr;
}

void ui_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
}

// No status bar to show a unit's image in.
#include "storage/attach.h"

void ui_display_drive_current_image(unsigned int, const char *)
{
}
// No status bar to show the drives on.
void ui_enable_drive_status(int, int *) {}
void ui_display_drive_led(int, unsigned int, unsigned int) {}
void ui_display_drive_track(unsigned int, unsigned int, unsigned int) {}

// The tape field of the status bar.
#include "storage/tapeimage.h"

void ui_display_tape_current_image(const char *)
{
}

#include "storage/datasette.h"

void ui_display_tape_counter(int) {}
void ui_display_tape_motor_status(int) {}
void ui_display_tape_control_status(int) {}
void ui_set_tape_status(int) {}
// No dialog: a disk image is never extended on the user's word.
int ui_extend_image_dialog(void)
{
    return 0;
}
