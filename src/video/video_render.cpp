// Render dispatch: one choice per refreshed rectangle, by render mode, host depth and the
// PAL-emulation setting.

#include "frame/log.h"
#include "video/render.h"
#include "video/video.h"

namespace {

// Turns the integer geometry of a refresh into one call of the renderer that fits the pixel depth.
// video_render_main reads the mode from the config and either draws plain single size itself or
// goes through one of these pointers, which the init functions at the end fill by way of the
// setters. A null pointer means the rectangle is skipped without a message, so
// video_render_pal_init and video_render_2x2_init have to run before the first refresh in modes 1,
// 2 and 5. The PAL settings are read from the global video_resources on every call, so a change
// shows with the next rectangle.
video_render_func_t *render_pal_func = nullptr;   // modes 1 and 2
video_render_func_t *render_2x2_func = nullptr;   // mode 5
video_render_func_t *render_1x2_func = nullptr;   // mode 4; nothing installs one
video_render_func_t *render_crt_func = nullptr;   // modes 6 to 8; nothing installs one

void log_unsupported(int rendermode)
{
    log_debug("video_render_pal_main unsupported rendermode (%d)\n", rendermode);
}

// Plain double size or Scale2x by depth; false for a depth there is no renderer for.
bool render_plain_double(const video_render_config_t *config, const uint8_t *src, uint8_t *trg, int width,
                         int height, int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth,
                         int doublescan)
{
    const video_render_color_tables_t *t = &config->color_tables;
    // The renderers take unsigned geometry, so a negative coordinate would arrive as a huge
    // number: -1 becomes 4294967295. Callers have to pass offsets and pitches of zero or more.
    auto w = (unsigned int)width, h = (unsigned int)height;
    auto uxs = (unsigned int)xs, uys = (unsigned int)ys, uxt = (unsigned int)xt, uyt = (unsigned int)yt;
    auto ps = (unsigned int)pitchs, pt = (unsigned int)pitcht;
    // Scale2x wins over the plain doublers. Its renderers take no doublescan argument, so that
    // setting has no effect while scale2x is on.
    if (config->scale2x) {
        switch (depth) {
        case 8: render_08_scale2x(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return true;
        case 16: render_16_scale2x(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return true;
        case 24: render_24_scale2x(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return true;
        case 32: render_32_scale2x(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); return true;
        default: return false;
        }
    }
    switch (depth) {
    case 8: render_08_2x2_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan); return true;
    case 16: render_16_2x2_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan); return true;
    case 24: render_24_2x2_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan); return true;
    case 32: render_32_2x2_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, doublescan); return true;
    default: return false;
    }
}

// A depth other than 8, 16, 24 or 32 draws nothing, and the caller is not told, whereas
// render_plain_double reports it through its result.
void render_plain_single(const video_render_config_t *config, const uint8_t *src, uint8_t *trg, int width,
                         int height, int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth)
{
    const video_render_color_tables_t *t = &config->color_tables;
    auto w = (unsigned int)width, h = (unsigned int)height;
    auto uxs = (unsigned int)xs, uys = (unsigned int)ys, uxt = (unsigned int)xt, uyt = (unsigned int)yt;
    auto ps = (unsigned int)pitchs, pt = (unsigned int)pitcht;
    switch (depth) {
    case 8: render_08_1x1_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); break;
    case 16: render_16_1x1_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); break;
    case 24: render_24_1x1_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); break;
    case 32: render_32_1x1_04(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt); break;
    default: break;
    }
}

// Two settings with the same name decide here: video_resources.pal_mode says whether to emulate at
// all, viewport->pal_mode which standard to emulate. There is no 8-bit emulation renderer, so
// depth 8 takes the plain ones even with emulation on.
void render_pal_main(video_render_config_t *config, const uint8_t *src, uint8_t *trg, int width, int height,
                     int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth, viewport_t *viewport)
{
    int rendermode = config->rendermode;
    int pal = video_resources.pal_mode;
    int standard = viewport->pal_mode;
    int doublescan = config->doublescan;
    // A shade of 0 drops doublescan for this call only; the config keeps its value. With a shade
    // of 667 the setting passes through. It reaches just the plain double-size renderers, as the
    // PAL and NTSC ones of that size get the viewport instead.
    if ((rendermode == VIDEO_RENDER_PAL_1X1 || rendermode == VIDEO_RENDER_PAL_2X2)
        && video_resources.pal_scanlineshade <= 0) {
        doublescan = 0;
    }
    video_render_color_tables_t *t = &config->color_tables;
    auto w = (unsigned int)width, h = (unsigned int)height;
    auto uxs = (unsigned int)xs, uys = (unsigned int)ys, uxt = (unsigned int)xt, uyt = (unsigned int)yt;
    auto ps = (unsigned int)pitchs, pt = (unsigned int)pitcht;

    switch (rendermode) {
    case VIDEO_RENDER_PAL_1X1:
        // Any nonzero standard picks the PAL renderers here, while the double-size branch below
        // accepts exactly 1 or 0.
        if (pal && depth != 8) {
            switch (depth) {
            case 16:
                (standard ? render_16_1x1_pal : render_16_1x1_ntsc)(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                break;
            case 24:
                (standard ? render_24_1x1_pal : render_24_1x1_ntsc)(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                break;
            case 32:
                (standard ? render_32_1x1_pal : render_32_1x1_ntsc)(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt);
                break;
            default:
                break;
            }
        } else {
            render_plain_single(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
        }
        return;
    case VIDEO_RENDER_PAL_2X2:
        if (!pal || depth == 8) {
            if (!render_plain_double(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth,
                                     doublescan)) {
                log_unsupported(rendermode);
            }
            return;
        }
        // A supported depth returns straight from its case. Everything else leaves the inner
        // switch and ends at the log line: standard 1 with depth 15, for example, or a standard of
        // 2 at any depth.
        if (standard == 1) {
            switch (depth) {
            case 16: render_16_2x2_pal(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, viewport); return;
            case 24: render_24_2x2_pal(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, viewport); return;
            case 32: render_32_2x2_pal(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, viewport); return;
            default: break;
            }
        } else if (standard == 0) {
            switch (depth) {
            case 16: render_16_2x2_ntsc(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, viewport); return;
            case 24: render_24_2x2_ntsc(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, viewport); return;
            case 32: render_32_2x2_ntsc(t, src, trg, w, h, uxs, uys, uxt, uyt, ps, pt, viewport); return;
            default: break;
            }
        }
        log_unsupported(rendermode);
        return;
    default:
        log_unsupported(rendermode);
        return;
    }
}

// Mode 5 hands on the doublescan setting as it stands, without the shade test of render_pal_main.
// The result is dropped, so an unknown depth leaves the target untouched and logs nothing.
void render_2x2_main(video_render_config_t *config, const uint8_t *src, uint8_t *trg, int width, int height,
                     int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth, viewport_t *)
{
    render_plain_double(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth,
                        config->doublescan);
}

}  // namespace

void video_render_main(video_render_config_t *config, const uint8_t *src, uint8_t *trg, int width,
                       int height, int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth,
                       viewport_t *viewport)
{
    // This has to come before the casts to unsigned in the helpers, which would turn a width of -1
    // into a huge count.
    if (width <= 0) {
        return;
    }
    // As an unsigned number a negative mode becomes a large one and lands in the default branch
    // too.
    auto mode = (unsigned int)config->rendermode;
    video_render_func_t *func = nullptr;
    switch (mode) {
    case VIDEO_RENDER_PAL_1X1:
    case VIDEO_RENDER_PAL_2X2: func = render_pal_func; break;
    case VIDEO_RENDER_RGB_1X1:
        render_plain_single(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
        return;
    case VIDEO_RENDER_RGB_1X2: func = render_1x2_func; break;
    case VIDEO_RENDER_RGB_2X2: func = render_2x2_func; break;
    case VIDEO_RENDER_CRT_1X1:
    case VIDEO_RENDER_CRT_1X2:
    case VIDEO_RENDER_CRT_2X2: func = render_crt_func; break;
    default: return;   // 0 and anything from 9 on
    }
    if (func != nullptr) {
        func(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth, viewport);
    }
}

// Resets the mode, doublescan and the colours, and leaves the other fields alone. With the null
// mode video_render_main draws nothing until video_resources_chip_init puts a real mode in.
void video_render_initconfig(video_render_config_t *config)
{
    config->rendermode = VIDEO_RENDER_NULL;
    config->doublescan = 0;
    for (uint32_t &c : config->color_tables.physical_colors) {
        c = 0;
    }
}

void video_render_setphysicalcolor(video_render_config_t *config, int index, uint32_t color, int depth)
{
    if (index < 0 || index > 255) {
        return;
    }
    // At depths 8 and 16 the entry holds the pixel twice, side by side: 0x12 becomes 0x1212 and
    // 0xf800 becomes 0xf800f800. Masking first keeps stray upper bits of the colour from being
    // added into the second copy.
    switch (depth) {
    case 8: color = (color & 0xffu) * 0x101u; break;
    case 16: color = (color & 0xffffu) * 0x10001u; break;
    default: break;
    }
    config->color_tables.physical_colors[index] = color;
}

// Reports the program-wide emulation setting, not the standard in the viewport by which
// render_pal_main tells PAL from NTSC.
int video_render_get_fake_pal_state(void)
{
    return video_resources.pal_mode;
}

// Setting null switches modes 1 and 2 off, because video_render_main skips a null function.
void video_render_palfunc_set(video_render_func_t *func)
{
    render_pal_func = func;
}

void video_render_2x2func_set(video_render_func_t *func)
{
    render_2x2_func = func;
}

void video_render_pal_init(void)
{
    video_render_palfunc_set(render_pal_main);
}

void video_render_2x2_init(void)
{
    video_render_2x2func_set(render_2x2_main);
}
