// The host mouse as the emulated mouse (relative motion) and as the light pen (the pointer's
// place over the window, once per frame).
#include <SDL.h>

#include "c64/c64.h"
#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "ui/sdlcanvas.h"
#include "ui/ui.h"

int mouse_x = 0;
int mouse_y = 0;

namespace {

int reported_x = 0;
int reported_y = 0;

// Follows the host by at most 16 units per read, so a fast move is not lost to the 7-bit wrap.
int follow(int &reported, int host)
{
    int d = reported - host;
    if (d > 16) {
        reported -= 16;
    } else if (d < -16) {
        reported += 16;
    } else {
        reported = host;
    }
    return reported & 0x7e;
}

}  // namespace

void mouse_move(int dx, int dy)
{
    mouse_x += dx;
    mouse_y -= dy;   // host downwards is emulated upwards
}

void mouse_button(int button, int pressed)
{
    if (button == SDL_BUTTON_LEFT) {
        mouse_button_left(pressed);
    } else if (button == SDL_BUTTON_RIGHT) {
        mouse_button_right(pressed);
    }
}

int mousedrv_get_x(void)
{
    return follow(reported_x, mouse_x);
}

int mousedrv_get_y(void)
{
    return follow(reported_y, mouse_y);
}

void mousedrv_mouse_changed(void)
{
    ui_check_mouse_cursor();
}

int mousedrv_resources_init(void)
{
    return 0;
}

int mousedrv_cmdline_options_init(void)
{
    return 0;
}

void mousedrv_init(void)
{
}

void sdl_lightpen_update(void)
{
    if (!lightpen_enabled) {
        return;
    }
    int x = -1;
    int y = -1;
    int buttons = 0;
    if (SDL_GetAppState() & SDL_APPMOUSEFOCUS) {
        int wx, wy;
        buttons = SDL_GetMouseState(&wx, &wy);
        wx -= sdl_lightpen_adjust.offset_x;
        wy -= sdl_lightpen_adjust.offset_y;
        if (wx >= 0 && wy >= 0 && wx < sdl_lightpen_adjust.max_x && wy < sdl_lightpen_adjust.max_y) {
            x = (int)(wx * sdl_lightpen_adjust.scale_x);
            y = (int)(wy * sdl_lightpen_adjust.scale_y);
        }
    }
    int window = sdl_active_canvas_num;
    if (machine_class == 2) {
        window ^= 1;
    }
    lightpen_update(window, x, y, buttons);
}
