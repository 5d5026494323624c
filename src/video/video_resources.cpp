// Video settings: the ten colour and PAL-emulation settings of the whole program, and the settings
// and options each video chip gets under its own prefix, as far as its capabilities allow.

#include <deque>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "video/video.h"
#include "video/videoarch.h"

// Connects named settings to the fields that the renderers and the host side read. Registration
// hands the registry a variable, a setter and a parameter; the setter later stores the new value
// and then rebuilds the palette, redraws, resizes or calls a fullscreen hook, whichever the
// setting needs. The colour setters work on this global and the current canvas, while the per-chip
// setters receive their own canvas as the parameter. Those canvases, their configs and the
// parameter records therefore have to stay in place as long as the settings can be changed. The
// command line options only name settings, so their values take the same way through the setters.
video_resources_t video_resources;

namespace {

int hwscale_possible = 0;

// ---- Colour settings ----------------------------------------------------------------------------

struct color_range_t {
    // A member pointer rather than an address, so one setter can serve all these fields of
    // video_resources.
    int video_resources_t::*field;
    int low, high;
};

// The colour setters clamp instead of refusing.
int set_color(int value, void *param)
{
    const auto *range = static_cast<const color_range_t *>(param);
    if (value < range->low) {
        value = range->low;
    } else if (value > range->high) {
        value = range->high;
    }
    video_resources.*(range->field) = value;
    return video_color_update_palette(video_current_canvas);
}

// The new value is stored first because the rebuild takes only the canvas and no setting. If the
// rebuild fails, the old value comes back, so the setting and the palette in use still agree.
int set_pal_mode(int value, void *)
{
    int old = video_resources.pal_mode;
    video_resources.pal_mode = value;
    if (video_color_update_palette(video_current_canvas) < 0) {
        video_resources.pal_mode = old;
        return -1;
    }
    return 0;
}

const color_range_t saturation_range = {&video_resources_t::color_saturation, 0, 2000};
const color_range_t contrast_range = {&video_resources_t::color_contrast, 0, 2000};
const color_range_t brightness_range = {&video_resources_t::color_brightness, 0, 2000};
const color_range_t gamma_range = {&video_resources_t::color_gamma, 0, 4000};
const color_range_t tint_range = {&video_resources_t::color_tint, 0, 2000};
// The lower end matters to the renderer: at 0, render_pal_main ignores doublescan in modes 1 and
// 2.
const color_range_t shade_range = {&video_resources_t::pal_scanlineshade, 0, 1000};
const color_range_t blur_range = {&video_resources_t::pal_blur, 0, 1000};
const color_range_t phase_range = {&video_resources_t::pal_oddlines_phase, 0, 2000};
const color_range_t offset_range = {&video_resources_t::pal_oddlines_offset, 0, 2000};

// The registry wants a plain void pointer, hence the cast. The ranges are constants and must not
// be written through it; set_color turns the pointer back into a const one.
void *range_param(const color_range_t &r)
{
    return const_cast<color_range_t *>(&r);
}

// ---- Per-chip settings --------------------------------------------------------------------------

video_render_config_t *config_of(void *param)
{
    return static_cast<video_canvas_t *>(param)->videoconfig;
}

// Works out the render mode and the doubling of each axis from the capability record and the
// present canvas size. The draw buffer must exist already, as its size is read even before the
// canvas is initialized.
int set_double_size(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    video_render_config_t *config = canvas->videoconfig;
    const video_capability_t *cap = config->cap;
    const cap_render_t &mode = value ? cap->double_mode : cap->single_mode;
    int old_x = config->doublesizex;
    int old_y = config->doublesizey;
    unsigned int cw = canvas->draw_buffer->canvas_width;
    unsigned int ch = canvas->draw_buffer->canvas_height;

    config->rendermode = (video_render_mode_t)mode.rmode;
    // A limit of 0 means no limit. Otherwise the canvas must have a known size within it: with a
    // limit of 400, a width of 384 is doubled, while 500 or a width still at 0 is not. The height
    // follows the same rule on its own.
    config->doublesizex = mode.sizex > 1
                          && (cap->dsize_limit_width == 0 || (cw != 0 && cw <= cap->dsize_limit_width));
    config->doublesizey = mode.sizey > 1
                          && (cap->dsize_limit_height == 0 || (ch != 0 && ch <= cap->dsize_limit_height));
    // When the limit has refused the width, a 2x2 renderer would write twice the columns the
    // canvas has room for. The mode drops to 1x2 if the height is still doubled, else to 1x1.
    if (config->rendermode == VIDEO_RENDER_RGB_2X2 && !config->doublesizex) {
        config->rendermode = config->doublesizey ? VIDEO_RENDER_RGB_1X2 : VIDEO_RENDER_RGB_1X1;
    }
    // The old doubling flags are compared as well as the value, since setting the same value again
    // after a change of canvas size can give another result. double_size_enabled is stored only
    // afterwards, because this test needs its old value.
    if ((value != config->double_size_enabled || old_x != config->doublesizex || old_y != config->doublesizey)
        && canvas->initialized && canvas->viewport->update_canvas > 0) {
        video_viewport_resize(canvas);
    }
    config->double_size_enabled = value;
    return 0;
}

// Doublescan changes how lines are drawn but not the size of the output, so a redraw is enough and
// no resize is needed.
int set_double_scan(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    canvas->videoconfig->doublescan = value;
    if (canvas->initialized) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

// Turning scaling on needs HwScalePossible to be set, unless scaling is on already. A refused
// request keeps the old value and still returns 0, so it does not count as an error. The resize
// and the palette rebuild follow in either case.
int set_hwscale(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    video_render_config_t *config = canvas->videoconfig;
    if (value && !config->hwscale && !hwscale_possible) {
        log_message(LOG_DEFAULT, "HW scale not available, forcing to disabled");
    } else {
        config->hwscale = value;
    }
    if (canvas->initialized) {
        video_viewport_resize(canvas);
        video_color_update_palette(canvas);
    }
    return 0;
}

// One flag for all chips. Clearing it does not switch off scaling that is already on; it only
// stops set_hwscale from turning it on later.
int set_hwscale_possible(int value, void *)
{
    hwscale_possible = value;
    return 0;
}

// The renderer reads the flag on each call, so the redraw alone brings the change to the screen.
int set_scale2x(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    canvas->videoconfig->scale2x = value;
    if (canvas->initialized) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

// The name is a string owned by the config and is released in video_resources_chip_shutdown.
int set_palette_file(const char *value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    // The same name again still rebuilds: the file may have changed.
    util_string_set(&canvas->videoconfig->external_palette_name, value);
    return video_color_update_palette(canvas);
}

// Registered only for chips that can calculate a palette; for the others video_resources_chip_init
// fixes the flag at 1. The new value stays even if the rebuild reports an error.
int set_external_palette(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    canvas->videoconfig->external_palette = value;
    return video_color_update_palette(canvas);
}

int set_double_buffer(int value, void *param)
{
    config_of(param)->double_buffer = value;
    return 0;
}

// On the way out the status bar is switched on before fullscreen ends, whatever the user chose;
// the choice itself stays in fullscreen_statusbar_enabled. On the way in fullscreen comes first,
// and then that choice is applied. A missing enable hook counts as success, and the result of the
// status bar hook is not passed on.
int set_fullscreen(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    video_render_config_t *config = canvas->videoconfig;
    const cap_fullscreen_t &fs = config->cap->fullscreen;
    config->fullscreen_enabled = value;
    if (!value) {
        if (fs.statusbar != nullptr) {
            fs.statusbar(canvas, 1);
        }
        return fs.enable != nullptr ? fs.enable(canvas, 0) : 0;
    }
    int result = fs.enable != nullptr ? fs.enable(canvas, value) : 0;
    if (fs.statusbar != nullptr) {
        fs.statusbar(canvas, config->fullscreen_statusbar_enabled);
    }
    return result;
}

int set_fullscreen_statusbar(int value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    video_render_config_t *config = canvas->videoconfig;
    config->fullscreen_statusbar_enabled = value;
    const cap_fullscreen_t &fs = config->cap->fullscreen;
    return fs.statusbar != nullptr ? fs.statusbar(canvas, value) : 0;
}

// The device cannot change while fullscreen is on. The request is then logged and dropped with a
// result of 0, and the old name stays.
int set_fullscreen_device(const char *value, void *param)
{
    auto *canvas = static_cast<video_canvas_t *>(param);
    video_render_config_t *config = canvas->videoconfig;
    if (config->fullscreen_enabled) {
        log_message(LOG_DEFAULT, "Fullscreen (%s) already active - disable first.",
                    config->fullscreen_device != nullptr ? config->fullscreen_device : "");
        return 0;
    }
    // A negative result ends the call quietly, and the host is not asked to switch device.
    if (util_string_set(&config->fullscreen_device, value) < 0) {
        return 0;
    }
    const cap_fullscreen_t &fs = config->cap->fullscreen;
    return fs.device != nullptr ? fs.device(canvas, value) : 0;
}

// A setter gets a single pointer, but a fullscreen mode belongs to a canvas and a device number,
// so the two travel together.
struct fullscreen_mode_param_t {
    video_canvas_t *canvas;
    unsigned int device;
};

// The registry keeps these parameters for the life of the process.
std::deque<fullscreen_mode_param_t> fullscreen_mode_params;

// The device number indexes two arrays without a check here. It stays in range because
// video_resources_chip_init creates these records only for numbers below FULLSCREEN_MAXDEV.
int set_fullscreen_mode(int value, void *param)
{
    const auto *p = static_cast<const fullscreen_mode_param_t *>(param);
    video_render_config_t *config = p->canvas->videoconfig;
    config->fullscreen_mode[p->device] = value;
    int (*op)(video_canvas_t *, int) = config->cap->fullscreen.mode[p->device];
    return op != nullptr ? op(p->canvas, value) : 0;
}

// Registers a list of one row and its end mark. The rows and, for most callers, the name are gone
// once the call is over, so this relies on the registry copying them. The variable and param are
// kept as pointers and must live on.
int register_one_int(const std::string &name, int factory, int *variable, resource_set_func_int_t *set,
                     void *param)
{
    const resource_int_t rows[] = {
        {name.c_str(), factory, RES_EVENT_NO, 0, variable, set, param},
        RESOURCE_INT_LIST_END,
    };
    return resources_register_int(rows) < 0 ? -1 : 0;
}

int register_one_string(const std::string &name, const char *factory, char **variable,
                        resource_set_func_string_t *set, void *param)
{
    const resource_string_t rows[] = {
        {name.c_str(), factory, RES_EVENT_NO, nullptr, variable, set, param},
        RESOURCE_STRING_LIST_END,
    };
    return resources_register_string(rows) < 0 ? -1 : 0;
}

}  // namespace

// PALEmulation alone has no range and its own setter, because it is put back when the palette
// cannot be rebuilt. Each of the other factory values lies inside its range, so clamping leaves it
// as it is: 2200 for gamma, for instance, within 0 to 4000.
int video_resources_pal_init(void)
{
    const resource_int_t rows[] = {
        {"ColorSaturation", 1000, RES_EVENT_NO, 0, &video_resources.color_saturation, set_color,
         range_param(saturation_range)},
        {"ColorContrast", 1000, RES_EVENT_NO, 0, &video_resources.color_contrast, set_color,
         range_param(contrast_range)},
        {"ColorBrightness", 1000, RES_EVENT_NO, 0, &video_resources.color_brightness, set_color,
         range_param(brightness_range)},
        {"ColorGamma", 2200, RES_EVENT_NO, 0, &video_resources.color_gamma, set_color, range_param(gamma_range)},
        {"ColorTint", 1000, RES_EVENT_NO, 0, &video_resources.color_tint, set_color, range_param(tint_range)},
        {"PALEmulation", 0, RES_EVENT_NO, 0, &video_resources.pal_mode, set_pal_mode, nullptr},
        {"PALScanLineShade", 667, RES_EVENT_NO, 0, &video_resources.pal_scanlineshade, set_color,
         range_param(shade_range)},
        {"PALBlur", 500, RES_EVENT_NO, 0, &video_resources.pal_blur, set_color, range_param(blur_range)},
        {"PALOddLinePhase", 1250, RES_EVENT_NO, 0, &video_resources.pal_oddlines_phase, set_color,
         range_param(phase_range)},
        {"PALOddLineOffset", 750, RES_EVENT_NO, 0, &video_resources.pal_oddlines_offset, set_color,
         range_param(offset_range)},
        RESOURCE_INT_LIST_END,
    };
    return resources_register_int(rows);
}

int video_resources_init(void)
{
    return video_arch_resources_init();
}

void video_resources_shutdown(void)
{
    video_arch_resources_shutdown();
}

// Registers just the settings the capabilities allow and stops with -1 at the first one that
// fails. The canvas is read from canvas_ptr once, so the settings stay tied to that canvas even if
// the pointer is changed later.
int video_resources_chip_init(const char *prefix, video_canvas_t **canvas_ptr, video_capability_t *cap)
{
    video_canvas_t *canvas = *canvas_ptr;
    video_render_config_t *config = canvas->videoconfig;
    std::string x(prefix);

    // The reset comes first, as it would wipe the mode set below. cap has to be in place before
    // any registration, because several setters read it through the config without a null test.
    video_render_initconfig(config);
    config->cap = cap;
    config->rendermode = (video_render_mode_t)cap->single_mode.rmode;
    config->doublesizex = cap->single_mode.sizex > 1;
    config->doublesizey = cap->single_mode.sizey > 1;

    if (cap->dscan_allowed
        && register_one_int(x + "DoubleScan", 1, &config->doublescan, set_double_scan, canvas) < 0) {
        return -1;
    }
    if (cap->hwscale_allowed && register_one_int(x + "HwScale", 0, &config->hwscale, set_hwscale, canvas) < 0) {
        return -1;
    }
    // The name has no chip prefix because the flag behind it is shared.
    if (register_one_int("HwScalePossible", 0, &hwscale_possible, set_hwscale_possible, nullptr) < 0) {
        return -1;
    }
    if (cap->scale2x_allowed && register_one_int(x + "Scale2x", 0, &config->scale2x, set_scale2x, canvas) < 0) {
        return -1;
    }
    if (cap->dsize_allowed
        && register_one_int(x + "DoubleSize", (int)cap->dsize_default, &config->double_size_enabled,
                            set_double_size, canvas) < 0) {
        return -1;
    }
    const cap_fullscreen_t &fs = cap->fullscreen;
    // fullscreen_mode and the capability arrays are indexed by device, so a larger device count is
    // cut to the size they are used with.
    unsigned int devices = fs.device_num > FULLSCREEN_MAXDEV ? FULLSCREEN_MAXDEV : fs.device_num;
    if (devices > 0) {
        if (register_one_string(x + "FullscreenDevice", fs.device_name[0] != nullptr ? fs.device_name[0] : "", &config->fullscreen_device,
                                set_fullscreen_device, canvas) < 0
            || register_one_int(x + "Fullscreen", 0, &config->fullscreen_enabled, set_fullscreen, canvas) < 0
            || register_one_int(x + "FullscreenStatusbar", 0, &config->fullscreen_statusbar_enabled,
                                set_fullscreen_statusbar, canvas) < 0) {
            return -1;
        }
        for (unsigned int i = 0; i < devices; i++) {
            // The address of the new record goes to the registry. A deque leaves its elements in
            // place when it grows at the end; a vector could move them and leave earlier settings
            // with dangling parameters.
            fullscreen_mode_params.push_back({canvas, i});
            // With prefix "A" and a device called "B" the setting is "ABFullscreenMode"; a device
            // without a name gives "AFullscreenMode". video_cmdline_options_chip_init has to build
            // the same name.
            std::string name = x + (fs.device_name[i] != nullptr ? fs.device_name[i] : "") + "FullscreenMode";
            if (register_one_int(name, 0, &config->fullscreen_mode[i], set_fullscreen_mode,
                                 &fullscreen_mode_params.back()) < 0) {
                return -1;
            }
        }
    }
    if (register_one_string(x + "PaletteFile", cap->palette_name, &config->external_palette_name,
                            set_palette_file, canvas) < 0) {
        return -1;
    }
    if (cap->internal_palette_allowed) {
        if (register_one_int(x + "ExternalPalette", 0, &config->external_palette, set_external_palette, canvas)
            < 0) {
            return -1;
        }
    } else {
        // Without a calculated palette the file is the sole source, so the flag is fixed and no
        // setting is offered to change it.
        config->external_palette = 1;
    }
    if (cap->double_buffering_allowed
        && register_one_int(x + "DoubleBuffer", 0, &config->double_buffer, set_double_buffer, canvas) < 0) {
        return -1;
    }
    return 0;
}

// Frees the strings the setters stored and clears the pointers, so a second call or a late reader
// finds null and not freed memory. The null test on cap covers a config that never went through
// video_resources_chip_init.
void video_resources_chip_shutdown(video_canvas_t *canvas)
{
    video_render_config_t *config = canvas->videoconfig;
    lib_free(config->external_palette_name);
    config->external_palette_name = nullptr;
    if (config->cap != nullptr && config->cap->fullscreen.device_num > 0) {
        lib_free(config->fullscreen_device);
        config->fullscreen_device = nullptr;
    }
}

namespace {

// The row keeps pointers into name and resource, so both strings must outlive it. An option with
// an argument carries no value of its own, since the value comes from the command line; any other
// option carries the fixed value it sets.
cmdline_option_t option_row(const std::string &name, const std::string &resource, int need_arg, int value,
                            const char *param_name, const char *description)
{
    return {name.c_str(), CMDLINE_SET_RESOURCE, need_arg, nullptr, nullptr, resource.c_str(),
            need_arg ? nullptr : RESOURCE_INT(value), CMDLINE_USE_STRING, CMDLINE_USE_STRING,
            IDCLS_UNUSED, IDCLS_UNUSED, param_name, description};
}

}  // namespace

// Tests the same capabilities as video_resources_chip_init, so no option names a setting that was
// not registered for the chip. DoubleBuffer and HwScalePossible get no option.
int video_cmdline_options_chip_init(const char *prefix, video_capability_t *cap)
{
    std::string x(prefix);
    // Names and setting names are copied by the registry; the strings live until we return.
    std::deque<std::string> names;
    std::vector<cmdline_option_t> rows;
    auto add = [&](const std::string &name, const std::string &resource, int need_arg, int value,
                   const char *param_name, const char *description) {
        // The first reference stays valid through the second push_back because a deque does not
        // move its elements. In a vector, growth could move the strings and leave the rows
        // pointing at freed text.
        names.push_back(name);
        const std::string &n = names.back();
        names.push_back(resource);
        rows.push_back(option_row(n, names.back(), need_arg, value, param_name, description));
    };
    if (cap->dsize_allowed) {
        add("-" + x + "dsize", x + "DoubleSize", 0, 1, nullptr, "Enable double size");
        add("+" + x + "dsize", x + "DoubleSize", 0, 0, nullptr, "Disable double size");
    }
    if (cap->dscan_allowed) {
        add("-" + x + "dscan", x + "DoubleScan", 0, 1, nullptr, "Enable double scan");
        add("+" + x + "dscan", x + "DoubleScan", 0, 0, nullptr, "Disable double scan");
    }
    if (cap->hwscale_allowed) {
        add("-" + x + "hwscale", x + "HwScale", 0, 1, nullptr, "Enable hardware scaling");
        add("+" + x + "hwscale", x + "HwScale", 0, 0, nullptr, "Disable hardware scaling");
    }
    if (cap->scale2x_allowed) {
        add("-" + x + "scale2x", x + "Scale2x", 0, 1, nullptr, "Enable Scale2x");
        add("+" + x + "scale2x", x + "Scale2x", 0, 0, nullptr, "Disable Scale2x");
    }
    // Both options of this pair start with a minus, as they choose between two sources, whereas
    // the switches use minus for on and plus for off.
    if (cap->internal_palette_allowed) {
        add("-" + x + "intpal", x + "ExternalPalette", 0, 0, nullptr, "Use an internal calculated palette");
        add("-" + x + "extpal", x + "ExternalPalette", 0, 1, nullptr, "Use an external palette (file)");
    }
    add("-" + x + "palette", x + "PaletteFile", 1, 0, "<name>", "Specify name of file of external palette");
    const cap_fullscreen_t &fs = cap->fullscreen;
    unsigned int devices = fs.device_num > FULLSCREEN_MAXDEV ? FULLSCREEN_MAXDEV : fs.device_num;
    if (devices > 0) {
        add("-" + x + "full", x + "Fullscreen", 0, 1, nullptr, "Enable fullscreen");
        add("+" + x + "full", x + "Fullscreen", 0, 0, nullptr, "Disable fullscreen");
        add("-" + x + "fulldevice", x + "FullscreenDevice", 1, 0, "<device>", "Select fullscreen device");
        for (unsigned int i = 0; i < devices; i++) {
            std::string dev = fs.device_name[i] != nullptr ? fs.device_name[i] : "";
            add("-" + x + dev + "fullmode", x + dev + "FullscreenMode", 1, 0, "<mode>", "Select fullscreen mode");
        }
    }
    // The end mark has to be in before data() is taken, since adding a row can move the whole
    // array.
    rows.push_back(CMDLINE_LIST_END);
    return cmdline_register_options(rows.data()) < 0 ? -1 : 0;
}
