// The user interface's stand-in with a recording host window side: every canvas call and every
// full-screen operation is recorded with its arguments, and the call named in fake_video_refuse
// fails.
#include "support/fakes.h"

#define video_arch_canvas_init standin_video_arch_canvas_init
#define video_canvas_create standin_video_canvas_create
#define video_canvas_destroy standin_video_canvas_destroy
#define video_canvas_refresh standin_video_canvas_refresh
#define video_canvas_resize standin_video_canvas_resize
#define video_canvas_set_palette standin_video_canvas_set_palette
#define video_arch_resources_init standin_video_arch_resources_init
#define video_arch_resources_shutdown standin_video_arch_resources_shutdown
#define video_init_cmdline_options standin_video_init_cmdline_options
#define fullscreen_capability standin_fullscreen_capability
#include "stubs/ui_stubs.cpp"
#undef video_arch_canvas_init
#undef video_canvas_create
#undef video_canvas_destroy
#undef video_canvas_refresh
#undef video_canvas_resize
#undef video_canvas_set_palette
#undef video_arch_resources_init
#undef video_arch_resources_shutdown
#undef video_init_cmdline_options
#undef fullscreen_capability

std::vector<fake_video_call_t> fake_video_calls;
std::string fake_video_refuse;

namespace {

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
        n += c.name == name;
    }
    return n;
}

struct fullscreenconfig_s *video_arch_canvas_init(video_canvas_t *canvas)
{
    record("video_arch_canvas_init", canvas);
    return nullptr;
}

video_canvas_t *video_canvas_create(video_canvas_t *canvas, unsigned int *width, unsigned int *height, int mapped)
{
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
    cap->device_num = 1;
    cap->device_name[0] = "SDL";
    cap->enable = fs_enable;
    cap->statusbar = fs_statusbar;
    cap->double_size = fs_double_size;
    cap->double_scan = fs_double_scan;
    cap->device = fs_device;
    cap->mode[0] = fs_mode;
}
