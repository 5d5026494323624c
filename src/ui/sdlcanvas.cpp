/*
 * Gives each registered canvas an SDL surface to render into: the window surface for the active
 * canvas, an off-screen one otherwise. A canvas is registered by video_arch_canvas_init, gets its
 * surface in video_canvas_create, and is then painted by video_canvas_refresh. Creation takes
 * unscaled sizes, doubles them as the configuration asks, and may hand over to a redraw at the
 * user's size limit. The state shared by these steps is the active canvas with its index, the slot
 * list and sdl_forced_resize, which tells creation that a size did not come from the emulated
 * machine.
 */
#include "ui/sdlcanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "ui/ui.h"
#include "ui/uioverlay.h"
#include "video/palette.h"
#include "video/videoarch.h"

// Borrowed pointer to the canvas that draws in the window. It is null before registration and
// again once that canvas is destroyed, so its users test it first.
video_canvas_t *sdl_active_canvas = nullptr;
// Keeps its value when the active canvas is destroyed, so a canvas registered later in the same
// slot becomes the active one again.
int sdl_active_canvas_num = 0;
// While this is 1, video_canvas_create leaves real_width and real_height alone. Without it a size
// forced by a limit or by the window would replace the requested size, and sdl_video_resize(0, 0)
// could not get back to it.
int sdl_forced_resize = 0;
sdl_lightpen_adjust_t sdl_lightpen_adjust;

namespace {

constexpr int max_canvases = 2;

// Slots are indexed by canvas number. A slot below canvas_count can be null after a destroy, so
// lookups check for that.
video_canvas_t *canvas_list[max_canvases];
int canvas_count = 0;
log_t sdlvideo_log = LOG_ERR;

// An SDL_VIDEODRIVER that is set but empty counts as not named.
bool video_driver_named()
{
    const char *named = getenv("SDL_VIDEODRIVER");
    return named != nullptr && *named != '\0';
}

// The host layer found no driver to open a window with (see archdep_init).
void log_no_video_driver()
{
    // A named driver is reported before DISPLAY is looked at, because the name overrides SDL's own
    // choice. The pointer is printed only in the branch where video_driver_named has ruled out
    // null.
    const char *named = getenv("SDL_VIDEODRIVER");
    const char *display = getenv("DISPLAY");
    if (video_driver_named()) {
        log_error(sdlvideo_log, "SDL could not start the video driver `%s' that SDL_VIDEODRIVER names: name "
                  "another, or run ZUVO with \"-console\" for no window.", named);
    } else if (display == nullptr || *display == '\0') {
        log_error(sdlvideo_log, "No X display to open the window on (DISPLAY is not set): start ZUVO inside an X "
                  "session or with DISPLAY set, or run it with \"-console\" for no window.");
    } else {
        log_error(sdlvideo_log, "Cannot open the X display `%s' (DISPLAY) for the window: check DISPLAY, or run "
                  "ZUVO with \"-console\" for no window.", display);
    }
}

// Starts as the user's setting, where 0 means the current depth, and is overwritten with the real
// depth of each surface that video_canvas_create makes.
int sdl_bitdepth;
int sdl_limit_mode;
int sdl_custom_width;
int sdl_custom_height;

int set_bitdepth(int value, void *)
{
    switch (value) {
    case 0: case 8: case 15: case 16: case 24: case 32:
        sdl_bitdepth = value;
        return 0;
    default:
        return -1;
    }
}

int set_limit_mode(int value, void *)
{
    // The unsigned comparison also rejects negatives: -1 becomes a huge number, well above 2.
    if ((unsigned int)value > 2) {
        return -1;
    }
    sdl_limit_mode = value;
    return 0;
}

// Shared by width and height: param points at the variable to set. Zero is accepted here and
// raised to a usable size later by usable_limit.
int set_custom_size(int value, void *param)
{
    if (value < 0) {
        return -1;
    }
    *static_cast<int *>(param) = value;
    return 0;
}

// The custom size rows pass their own variable as the last field, which is how the shared setter
// knows which one to store. The 800 by 600 default has no effect until a limit mode or fullscreen
// mode 1 asks for it.
const resource_int_t resources_int[] = {
    { "SDLBitdepth", 0, RES_EVENT_NO, 0, &sdl_bitdepth, set_bitdepth, nullptr },
    { "SDLLimitMode", 0, RES_EVENT_NO, 0, &sdl_limit_mode, set_limit_mode, nullptr },
    { "SDLCustomWidth", 800, RES_EVENT_NO, 0, &sdl_custom_width, set_custom_size, &sdl_custom_width },
    { "SDLCustomHeight", 600, RES_EVENT_NO, 0, &sdl_custom_height, set_custom_size, &sdl_custom_height },
    RESOURCE_INT_LIST_END
};

const resource_string_t resources_string[] = {
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ARG("-sdlbitdepth", "SDLBitdepth", "<bpp>", "Set bitdepth (0 = current, 8, 15, 16, 24, 32)"),
    CMDLINE_ROW_SET_ARG("-sdllimitmode", "SDLLimitMode", "<mode>",
                        "Set resolution limiting mode (0 = off, 1 = max, 2 = fixed)"),
    CMDLINE_ROW_SET_ARG("-sdlcustomw", "SDLCustomWidth", "<width>", "Set custom resolution width"),
    CMDLINE_ROW_SET_ARG("-sdlcustomh", "SDLCustomHeight", "<height>", "Set custom resolution height"),
    CMDLINE_LIST_END
};

// A limit the window can meet: halving an odd size on a doubled axis would land back on the
// current size (nothing re-created, nothing said), and a 0 would ask SDL for no window at all.
unsigned int usable_limit(int custom, int doubled)
{
    // On a doubled axis 801 becomes 800 and both 0 and 1 become 2; on a plain axis only 0 changes,
    // to 1. The cast is harmless because set_custom_size refuses negative values.
    unsigned int v = (unsigned int)custom;
    if (doubled) {
        return std::max(v & ~1u, 2u);
    }
    return std::max(v, 1u);
}

// Takes the size in window pixels, after doubling. The flag has to cover the whole redraw, so that
// a creation reached from it keeps the requested size on record.
void resize_to_limit(video_canvas_t *canvas, unsigned int w, unsigned int h)
{
    sdl_forced_resize = 1;
    video_canvas_redraw_size(canvas, w, h);
    sdl_forced_resize = 0;
}

// Does nothing, and reports success, until fs_device has selected the "SDL" device for this
// canvas. The new state takes effect when the viewport resize leads to a new surface.
int fs_enable(video_canvas_t *canvas, int enable)
{
    struct fullscreenconfig_s *fs = canvas->fullscreenconfig;
    if (fs == nullptr || !fs->device_selected) {
        return 0;
    }
    fs->enable = enable;
    ui_check_mouse_cursor();
    if (canvas->initialized) {
        // Leaving fullscreen first returns to the requested size, since the fullscreen surface may
        // have had the custom one.
        if (!enable) {
            sdl_video_resize(0, 0);
        }
        // Set again here because sdl_video_resize clears the flag before it returns.
        sdl_forced_resize = 1;
        video_viewport_resize(canvas);
        sdl_forced_resize = 0;
    }
    return 0;
}

int fs_nothing(video_canvas_t *, int)
{
    return 0;
}

// Any name other than "SDL", null included, deselects the device and fails, after which fs_enable
// ignores requests.
int fs_device(video_canvas_t *canvas, const char *device)
{
    int selected = device != nullptr && strcmp(device, "SDL") == 0;
    if (canvas->fullscreenconfig != nullptr) {
        canvas->fullscreenconfig->device_selected = selected;
    }
    return selected ? 0 : -1;
}

int fs_mode(video_canvas_t *canvas, int mode)
{
    if (canvas->fullscreenconfig != nullptr) {
        canvas->fullscreenconfig->mode = mode;
    }
    return 0;
}

// Re-creates a canvas at its unscaled size, with the host side deciding the size.
void recreate_unscaled(video_canvas_t *canvas)
{
    // The stored width is in surface pixels and creation doubles what it is given, so doubling is
    // undone first: a doubled canvas 768 wide is passed as 384 and comes out at 768 again.
    unsigned int w = canvas->width >> (canvas->videoconfig->doublesizex ? 1 : 0);
    unsigned int h = canvas->height >> (canvas->videoconfig->doublesizey ? 1 : 0);
    sdl_forced_resize = 1;
    video_canvas_create(canvas, &w, &h, 0);
    sdl_forced_resize = 0;
}

}  // namespace

int video_init(void)
{
    sdlvideo_log = log_open("SDLVideo");
    return 0;
}

// Drops the active pointer but frees nothing; surfaces and settings records are released by
// video_canvas_destroy.
void video_shutdown(void)
{
    sdl_active_canvas = nullptr;
}

int video_init_cmdline_options(void)
{
    return cmdline_register_options(cmdline_options);
}

int video_arch_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void video_arch_resources_shutdown(void)
{
}

// Returns a zeroed settings record for the caller to attach to the canvas; video_canvas_destroy
// later frees it through canvas->fullscreenconfig. Registering more than max_canvases ends the
// process.
struct fullscreenconfig_s *video_arch_canvas_init(video_canvas_t *canvas)
{
    if (canvas_count >= max_canvases) {
        log_error(sdlvideo_log, "Too many canvases!");
        exit(-1);
    }
    canvas->video_draw_buffer_callback = nullptr;
    auto *fs = static_cast<struct fullscreenconfig_s *>(lib_calloc(1, sizeof(struct fullscreenconfig_s)));
    // Compared before canvas_count is raised, so it tests the slot this canvas is about to take.
    if (sdl_active_canvas_num == canvas_count) {
        sdl_active_canvas = canvas;
    }
    canvas->index = (unsigned int)canvas_count;
    canvas_list[canvas_count++] = canvas;
    canvas->screen = nullptr;
    // Zero marks a canvas without a recorded size; video_canvas_create fills it in even during a
    // forced resize.
    canvas->real_width = 0;
    canvas->real_height = 0;
    return fs;
}

// Takes unscaled sizes and returns null when no surface could be made. When a limit applies it
// returns the canvas at once and leaves the surface to the redraw that resize_to_limit starts.
video_canvas_t *video_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height, int)
{
    video_render_config_t *config = canvas->videoconfig;
    if (canvas->real_width == 0) {
        canvas->real_width = *width;
        canvas->real_height = *height;
        canvas->doublesizex = config->doublesizex;
        canvas->doublesizey = config->doublesizey;
    }
    unsigned int w = *width * (config->doublesizex ? 2 : 1);
    unsigned int h = *height * (config->doublesizey ? 2 : 1);
    bool active = canvas == sdl_active_canvas;
    // Only the canvas in the window can be fullscreen; an off-screen one ignores its own enable
    // setting.
    bool fullscreen = active && canvas->fullscreenconfig != nullptr && canvas->fullscreenconfig->enable;
    if (!sdl_forced_resize) {
        canvas->real_width = *width;
        canvas->real_height = *height;
    }
    Uint32 flags = fullscreen ? (SDL_FULLSCREEN | SDL_HWSURFACE) : SDL_RESIZABLE;
    int limit_mode = sdl_limit_mode;
    // Fullscreen mode 1 demands the exact custom size, so it overrides whatever limit mode the
    // user chose.
    if (fullscreen && canvas->fullscreenconfig->mode == 1) {
        limit_mode = 2;
    }
    unsigned int limit_w = usable_limit(sdl_custom_width, config->doublesizex);
    unsigned int limit_h = usable_limit(sdl_custom_height, config->doublesizey);

    SDL_Surface *surface;
    if (active) {
        // Mode 1 cuts each axis separately: 1000x500 against a limit of 800x600 becomes 800x500.
        // The result no longer exceeds the limit, so this test does not fire for it again.
        if (limit_mode == 1 && (w > limit_w || h > limit_h)) {
            log_warning(sdlvideo_log, "Resolution %ux%u doesn't follow limit %ux%u, resizing...", w, h, limit_w,
                        limit_h);
            resize_to_limit(canvas, std::min(w, limit_w), std::min(h, limit_h));
            return canvas;
        }
        // Mode 2 wants equality, so smaller pictures are enlarged to the limit as well.
        if (limit_mode == 2 && (w != limit_w || h != limit_h)) {
            log_warning(sdlvideo_log, "Resolution %ux%u doesn't follow limit %ux%u, resizing...", w, h, limit_w,
                        limit_h);
            resize_to_limit(canvas, w != limit_w ? limit_w : w, limit_h);
            return canvas;
        }
        sdl_forced_resize = 0;
        // With video down SDL starts it on its own: by the driver SDL_VIDEODRIVER names, or else by
        // its own order, which ends in the drivers that take over the terminal.
        surface = SDL_WasInit(SDL_INIT_VIDEO) || video_driver_named()
                      ? SDL_SetVideoMode((int)w, (int)h, sdl_bitdepth, flags)
                      : nullptr;
    } else {
        sdl_forced_resize = 0;
        // An off-screen surface belongs to this code and must be freed before its pointer is
        // replaced. The active branch frees nothing because SDL owns the window surface.
        if (canvas->screen != nullptr) {
            SDL_FreeSurface(static_cast<SDL_Surface *>(canvas->screen));
            canvas->screen = nullptr;
        }
        surface = SDL_CreateRGBSurface(0, (int)w, (int)h, sdl_bitdepth, 0, 0, 0, 0);
    }
    if (surface == nullptr) {
        log_error(sdlvideo_log, "SDL_SetVideoMode failed!");
        if (active && !SDL_WasInit(SDL_INIT_VIDEO)) {
            log_no_video_driver();
        }
        // A null screen makes video_canvas_refresh and video_canvas_set_palette skip their surface
        // work after a failure.
        canvas->screen = nullptr;
        return nullptr;
    }

    // Records the depth SDL really gave, which turns a setting of 0 into a concrete number that
    // later surfaces are created with.
    sdl_bitdepth = surface->format->BitsPerPixel;
    canvas->depth = (unsigned int)sdl_bitdepth;
    canvas->width = canvas->actual_width = w;
    canvas->height = canvas->actual_height = h;
    canvas->doublesizex = config->doublesizex;
    canvas->doublesizey = config->doublesizey;
    canvas->screen = surface;
    log_message(sdlvideo_log, "%ix%i %ibpp %s%s", (int)w, (int)h, sdl_bitdepth, "", fullscreen ? "(fullscreen)" : "");

    if (active) {
        // The picture is taken as centred in the window. A real width of 384, doubled, is 768; in
        // an 800 pixel window the offset is 16, so a pointer at 116 is 100 into the picture and,
        // scaled by 0.5, lands on emulated column 50. In a window smaller than the picture the
        // offset is negative.
        sdl_lightpen_adjust.max_x = (int)canvas->real_width * (config->doublesizex ? 2 : 1);
        sdl_lightpen_adjust.max_y = (int)canvas->real_height * (config->doublesizey ? 2 : 1);
        sdl_lightpen_adjust.offset_x = ((int)w - sdl_lightpen_adjust.max_x) >> 1;
        sdl_lightpen_adjust.offset_y = ((int)h - sdl_lightpen_adjust.max_y) >> 1;
        sdl_lightpen_adjust.scale_x = config->doublesizex ? 0.5 : 1.0;
        sdl_lightpen_adjust.scale_y = config->doublesizey ? 0.5 : 1.0;
        // Colour values depend on the pixel format of the surface, so the palette is mapped again
        // for the new one.
        if (canvas->palette != nullptr) {
            video_canvas_set_palette(canvas, canvas->palette);
        }
    }
    return canvas;
}

void video_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    // The canvas holds the doubling its surface was made with, and the configuration the doubling
    // now wanted. If they differ, the passed size is dropped in favour of the requested one.
    if (canvas->doublesizex != canvas->videoconfig->doublesizex
        || canvas->doublesizey != canvas->videoconfig->doublesizey) {
        sdl_video_resize(0, 0);
        width = canvas->real_width;
        height = canvas->real_height;
    }
    video_canvas_create(canvas, &width, &height, 0);
}

// Releases the surface and the fullscreen record but not the canvas itself, which stays with the
// caller.
void video_canvas_destroy(video_canvas_t *canvas)
{
    for (int i = 0; i < canvas_count; i++) {
        if (canvas_list[i] != canvas) {
            continue;
        }
        // The window surface belongs to SDL.
        if (canvas != sdl_active_canvas && canvas->screen != nullptr) {
            SDL_FreeSurface(static_cast<SDL_Surface *>(canvas->screen));
        }
        canvas->screen = nullptr;
        canvas_list[i] = nullptr;
    }
    // A machine set up again in the same process gets its slot back, and nothing keeps a
    // pointer to the freed record.
    while (canvas_count > 0 && canvas_list[canvas_count - 1] == nullptr) {
        canvas_count--;
    }
    if (canvas == sdl_active_canvas) {
        sdl_active_canvas = nullptr;
    }
    lib_free(canvas->fullscreenconfig);
    canvas->fullscreenconfig = nullptr;
}

int video_canvas_set_palette(video_canvas_t *canvas, palette_t *palette)
{
    // Stored even when there is no surface yet; video_canvas_create applies it once the active
    // canvas has one.
    canvas->palette = palette;
    auto *surface = static_cast<SDL_Surface *>(canvas->screen);
    if (palette == nullptr || surface == nullptr) {
        return 0;
    }
    int depth = (int)canvas->depth;
    SDL_Color colors[256];
    unsigned int n = std::min(palette->num_entries, 256u);
    for (unsigned int i = 0; i < n; i++) {
        const palette_entry_t &e = palette->entries[i];
        uint32_t value;
        // At 8 bits a pixel is an index into the surface's colour table, so the physical colour is
        // simply i and the table is loaded after the loop. At other depths it is the packed RGB
        // value.
        if (depth == 8) {
            colors[i].r = e.red;
            colors[i].g = e.green;
            colors[i].b = e.blue;
            colors[i].unused = 0;
            value = i;
        } else {
            value = SDL_MapRGB(surface->format, e.red, e.green, e.blue);
        }
        video_render_setphysicalcolor(canvas->videoconfig, (int)i, value, depth);
    }
    if (depth == 8) {
        SDL_SetColors(surface, colors, 0, (int)n);
    } else {
        // Maps each channel level on its own with the other two at zero, giving the renderer
        // separate red, green and blue values for this pixel format.
        for (unsigned int i = 0; i < 256; i++) {
            video_render_setrawrgb(i, SDL_MapRGB(surface->format, (Uint8)i, 0, 0),
                                   SDL_MapRGB(surface->format, 0, (Uint8)i, 0),
                                   SDL_MapRGB(surface->format, 0, 0, (Uint8)i));
        }
        video_render_initraw();
    }
    return 0;
}

void video_canvas_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                          unsigned int yi, unsigned int w, unsigned int h)
{
    if (canvas == nullptr || canvas->screen == nullptr) {
        return;
    }
    auto *surface = static_cast<SDL_Surface *>(canvas->screen);
    if (sdl_zsid_state & SDL_OVERLAY_SHOWN) {
        sdl_zsid_draw();
    }
    if (sdl_vkbd_state & SDL_OVERLAY_SHOWN) {
        sdl_vkbd_draw();
    }
    if (uistatusbar_state & SDL_OVERLAY_SHOWN) {
        uistatusbar_draw();
    }
    // Only the target rectangle is doubled; xs and ys stay in unscaled source coordinates.
    if (canvas->videoconfig->doublesizex) {
        xi *= 2;
        w *= 2;
    }
    if (canvas->videoconfig->doublesizey) {
        yi *= 2;
        h *= 2;
    }
    // Sizes are clipped before the position is tested. On a canvas 768 wide, a width of 800 at xi
    // 0 is cut to 768 and drawn, while the same width at xi 200 gives 968 and is dropped.
    w = std::min(w, canvas->width);
    h = std::min(h, canvas->height);
    // No partial copy: the caller's rectangle is wrong, not short.
    if (xi + w > canvas->width || yi + h > canvas->height) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0) {
        return;
    }
    video_canvas_render(canvas, static_cast<uint8_t *>(surface->pixels), (int)w, (int)h, (int)xs, (int)ys,
                        (int)xi, (int)yi, surface->pitch, surface->format->BitsPerPixel);
    // SDL wants the surface unlocked before SDL_UpdateRect shows the changed area.
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    SDL_UpdateRect(surface, (Sint32)xi, (Sint32)yi, w, h);
}

void sdl_video_resize(int width, int height)
{
    vsync_suspend_speed_eval();
    video_canvas_t *canvas = sdl_active_canvas;
    if (canvas == nullptr) {
        return;
    }
    // The redraw takes window pixels, while the recorded size is unscaled, so the doubling is
    // applied here.
    if (width == 0 && height == 0) {
        width = (int)canvas->real_width * (canvas->videoconfig->doublesizex ? 2 : 1);
        height = (int)canvas->real_height * (canvas->videoconfig->doublesizey ? 2 : 1);
    }
    sdl_forced_resize = 1;
    video_canvas_redraw_size(canvas, (unsigned int)width, (unsigned int)height);
    sdl_forced_resize = 0;
}

// Makes another canvas the one in the window and returns the index that was active before, so a
// caller can switch back. An unknown, empty or already active index changes nothing and returns
// the same value.
int sdl_video_canvas_switch(int index)
{
    int previous = sdl_active_canvas_num;
    if (index == previous || index < 0 || index >= canvas_count || canvas_list[index] == nullptr) {
        return previous;
    }
    video_canvas_t *old = sdl_active_canvas;
    video_canvas_t *target = canvas_list[index];
    // The target is about to draw in the window, so its off-screen surface has to go first;
    // creation for an active canvas would overwrite the pointer without freeing it.
    if (target->screen != nullptr) {
        SDL_FreeSurface(static_cast<SDL_Surface *>(target->screen));
        target->screen = nullptr;
    }
    // Both must change before anything is re-created, because video_canvas_create compares with
    // the active pointer to choose between window and off-screen surface.
    sdl_active_canvas = target;
    sdl_active_canvas_num = index;
    recreate_unscaled(target);
    if (old != nullptr && old->initialized) {
        // The old canvas is no longer active, so video_canvas_create would free its screen as an
        // off-screen surface, and that is still SDL's window surface.
        old->screen = nullptr;   // was the window, SDL's
        recreate_unscaled(old);
    }
    video_canvas_refresh_all(target);
    return previous;
}

// Offers one device, under the same name that fs_device compares against. The handlers that have
// nothing to do still report success.
void fullscreen_capability(cap_fullscreen_t *cap)
{
    cap->device_num = 1;
    cap->device_name[0] = "SDL";
    cap->enable = fs_enable;
    cap->statusbar = fs_nothing;
    cap->double_size = fs_nothing;
    cap->double_scan = fs_nothing;
    cap->device = fs_device;
    cap->mode[0] = fs_mode;
}

void fullscreen_resume(void)
{
}
