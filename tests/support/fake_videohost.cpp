// The host window side with every canvas call and every full-screen operation recorded with its
// arguments; the call named in fake_video_refuse fails.
// replaces src/ui/sdlcanvas.cpp in zuvo_ui
#include "support/fakes.h"
#include "ui/sdlcanvas.h"
#include "video/videoarch.h"

// Stands in for the host window by noting calls in fake_video_calls and opening nothing. Most
// functions go through record, which also tells them whether fake_video_refuse names the call, and
// those with a result turn that into their own kind of failure. The full-screen functions are
// reached through the pointers that fullscreen_capability hands out, and their calls land in the
// same list under names starting with "fullscreen.".
video_canvas_t *sdl_active_canvas = nullptr;
int sdl_active_canvas_num = 0;
int sdl_forced_resize = 0;
sdl_lightpen_adjust_t sdl_lightpen_adjust;

std::vector<fake_video_call_t> fake_video_calls;
std::string fake_video_refuse;

namespace {

// The call is listed before the refusal is checked, so a refused call is still seen and counted.
// The name must match in full, including the "fullscreen." prefix.
bool record(const char *name, video_canvas_t *canvas, std::vector<long> args = {})
{
    fake_video_calls.push_back({name, canvas, std::move(args), ""});
    return fake_video_refuse == name;
}

int fs_enable(video_canvas_t *canvas, int on)
{
    return record("fullscreen.enable", canvas, {on}) ? -1 : 0;
}

int fs_statusbar(video_canvas_t *canvas, int on)
{
    return record("fullscreen.statusbar", canvas, {on}) ? -1 : 0;
}

int fs_double_size(video_canvas_t *canvas, int on)
{
    return record("fullscreen.double_size", canvas, {on}) ? -1 : 0;
}

int fs_double_scan(video_canvas_t *canvas, int on)
{
    return record("fullscreen.double_scan", canvas, {on}) ? -1 : 0;
}

int fs_device(video_canvas_t *canvas, const char *name)
{
    // Written out because record leaves the text field empty, and the device name belongs there. A
    // null name is stored as an empty text.
    fake_video_calls.push_back({"fullscreen.device", canvas, {}, name != nullptr ? name : ""});
    return fake_video_refuse == "fullscreen.device" ? -1 : 0;
}

int fs_mode(video_canvas_t *canvas, int mode)
{
    return record("fullscreen.mode", canvas, {mode}) ? -1 : 0;
}

}  // namespace

int fake_video_count(const std::string &name)
{
    int n = 0;
    for (const fake_video_call_t &c : fake_video_calls) {
        // The comparison adds 1 for a match and 0 otherwise.
        n += c.name == name;
    }
    return n;
}

struct fullscreenconfig_s *video_arch_canvas_init(video_canvas_t *canvas)
{
    // The refusal result is dropped: the answer is null either way.
    record("video_arch_canvas_init", canvas);
    return nullptr;
}

video_canvas_t *video_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height, int mapped)
{
    // The sizes are copied at the time of the call and never written back, so the caller's width
    // and height stay as they were.
    if (record("video_canvas_create", canvas, {(long)*width, (long)*height, mapped})) {
        return nullptr;
    }
    return canvas;
}

void video_canvas_destroy(video_canvas_t *canvas)
{
    record("video_canvas_destroy", canvas);
}

void video_canvas_refresh(video_canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                          unsigned int yi, unsigned int w, unsigned int h)
{
    record("video_canvas_refresh", canvas, {(long)xs, (long)ys, (long)xi, (long)yi, (long)w, (long)h});
}

void video_canvas_resize(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    record("video_canvas_resize", canvas, {(long)width, (long)height});
}

int video_canvas_set_palette(video_canvas_t *canvas, palette_t *palette)
{
    if (record("video_canvas_set_palette", canvas, {(long)(palette != nullptr ? palette->num_entries : 0)})) {
        return -1;
    }
    // Reached only if the call is not refused, so a failure leaves the canvas with its former
    // palette. That palette is not freed here.
    canvas->palette = palette;
    return 0;
}

int video_arch_resources_init(void)
{
    return record("video_arch_resources_init", nullptr) ? -1 : 0;
}

void video_arch_resources_shutdown(void)
{
    record("video_arch_resources_shutdown", nullptr);
}

int video_init_cmdline_options(void)
{
    return record("video_init_cmdline_options", nullptr) ? -1 : 0;
}

void fullscreen_capability(cap_fullscreen_t *cap)
{
    record("fullscreen_capability", nullptr);
    // One device with one mode is offered, so only index 0 of the name and mode arrays is filled;
    // the other entries keep what the caller had in them.
    cap->device_num = 1;
    cap->device_name[0] = "SDL";
    cap->enable = fs_enable;
    cap->statusbar = fs_statusbar;
    cap->double_size = fs_double_size;
    cap->double_scan = fs_double_scan;
    cap->device = fs_device;
    cap->mode[0] = fs_mode;
}

int video_init(void)
{
    return 0;
}

void video_shutdown(void)
{
}

void sdl_video_resize(int width, int height)
{
    record("sdl_video_resize", nullptr, {width, height});
}

int sdl_video_canvas_switch(int)
{
    return 0;
}

void fullscreen_resume(void)
{
}
