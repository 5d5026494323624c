// Canvas, viewport and draw buffer: fitting the chip's screen into the host canvas and handing
// rectangles of the draw buffer to the host. In video-disabled mode nothing reaches the host.

#include <algorithm>

#include "frame/runmode.h"
#include "frame/lib.h"
#include "video/video.h"
#include "video/videoarch.h"

// Ties a canvas's parts together from allocation to release, and works out which part of the
// chip's screen fits the host surface. A new host size enters through video_canvas_redraw_size,
// which stores it in emulated pixels; video_viewport_resize then picks the first column and the
// rows to show, and video_canvas_refresh_all turns these into a rectangle of the draw buffer for
// the host. Two flags gate this: until initialized is set no viewport is computed, and until
// created is set a new palette is stored without asking the host.
video_canvas_t *video_canvas_init(void)
{
    auto *canvas = static_cast<video_canvas_t *>(lib_calloc(1, sizeof(video_canvas_t)));
    canvas->videoconfig = static_cast<video_render_config_t *>(lib_calloc(1, sizeof(video_render_config_t)));
    canvas->draw_buffer = static_cast<video_draw_buffer_t *>(lib_calloc(1, sizeof(video_draw_buffer_t)));
    canvas->viewport = static_cast<viewport_t *>(lib_calloc(1, sizeof(viewport_t)));
    canvas->geometry = static_cast<geometry_t *>(lib_calloc(1, sizeof(geometry_t)));
    canvas->fullscreenconfig = video_arch_canvas_init(canvas);
    return canvas;
}

void video_canvas_create_set(video_canvas_t *canvas)
{
    canvas->created = 1;
}

void video_canvas_shutdown(video_canvas_t *canvas)
{
    if (canvas == nullptr) {
        return;
    }
    lib_free(canvas->videoconfig);
    // Frees the descriptor alone; the pixel memory it points to belongs to the raster engine.
    lib_free(canvas->draw_buffer);
    video_viewport_title_free(canvas->viewport);
    lib_free(canvas->viewport);
    lib_free(canvas->geometry);
    lib_free(canvas);
}

void video_canvas_render(video_canvas_t *canvas, uint8_t *trg, int width, int height, int xs, int ys,
                         int xt, int yt, int pitcht, int depth)
{
    video_render_main(canvas->videoconfig, canvas->draw_buffer->draw_buffer, trg, width, height, xs, ys, xt,
                      yt, (int)canvas->draw_buffer->draw_buffer_width, pitcht, depth, canvas->viewport);
}

void video_canvas_refresh_all(video_canvas_t *canvas)
{
    if (video_disabled_mode) {
        return;
    }
    const viewport_t *vp = canvas->viewport;
    const geometry_t *geo = canvas->geometry;
    const video_draw_buffer_t *db = canvas->draw_buffer;
    // Clips to the columns right of first_x: with screen_width 384 and first_x 32, 352 are left,
    // so a 320-pixel canvas gets its full 320. first_x must not pass screen_width, or the unsigned
    // difference wraps.
    unsigned int w = std::min(db->canvas_width, geo->screen_width - vp->first_x);
    unsigned int h = std::min(db->canvas_height, vp->last_line - vp->first_line + 1);
    // first_x leaves out the extra left border, but the draw buffer's lines begin with it, so it
    // is added back here.
    video_canvas_refresh(canvas, vp->first_x + (unsigned int)geo->extra_border_left, vp->first_line,
                         (unsigned int)vp->x_offset, (unsigned int)vp->y_offset, w, h);
}

void video_canvas_redraw_size(video_canvas_t *canvas, unsigned int width, unsigned int height)
{
    // The host size counts doubled pixels, while the viewport works in emulated ones; 641 becomes
    // 320, the odd pixel being dropped.
    if (canvas->videoconfig->doublesizex) {
        width >>= 1;
    }
    if (canvas->videoconfig->doublesizey) {
        height >>= 1;
    }
    video_draw_buffer_t *db = canvas->draw_buffer;
    if (width != db->canvas_width || height != db->canvas_height) {
        db->canvas_width = width;
        db->canvas_height = height;
        video_viewport_resize(canvas);
    }
    video_canvas_refresh_all(canvas);
}

int video_canvas_palette_set(video_canvas_t *canvas, palette_t *palette)
{
    if (palette == nullptr) {
        return 0;
    }
    palette_t *old = canvas->palette;
    // The host is asked before the old palette is freed, so a refusal leaves a usable one in
    // place. Passing the palette already in use is allowed: neither path frees it then.
    if (canvas->created) {
        if (video_canvas_set_palette(canvas, palette) < 0) {
            canvas->palette = old;
            if (palette != old) {
                video_color_palette_free(palette);
            }
            return -1;
        }
    }
    canvas->palette = palette;
    if (old != palette) {
        video_color_palette_free(old);
    }
    if (canvas->created) {
        video_canvas_refresh_all(canvas);
    }
    return 0;
}

void video_viewport_get(video_canvas_t *canvas, viewport_t **viewport, geometry_t **geometry)
{
    *viewport = canvas->viewport;
    *geometry = canvas->geometry;
}

void video_viewport_title_set(video_canvas_t *canvas, const char *title)
{
    lib_free(canvas->viewport->title);
    canvas->viewport->title = lib_stralloc(title);
}

void video_viewport_title_free(viewport_t *viewport)
{
    if (viewport == nullptr) {
        return;
    }
    lib_free(viewport->title);
    viewport->title = nullptr;
}

int video_viewport_resize(video_canvas_t *canvas)
{
    if (!canvas->initialized) {
        return 0;
    }
    const geometry_t *geo = canvas->geometry;
    viewport_t *vp = canvas->viewport;
    unsigned int width = canvas->draw_buffer->canvas_width;
    unsigned int height = canvas->draw_buffer->canvas_height;
    auto gfx_x = (unsigned int)geo->gfx_x;
    auto gfx_y = (unsigned int)geo->gfx_y;

    if (width < geo->screen_width) {
        vp->x_offset = 0;
        if (geo->screen_centered) {
            vp->first_x = (geo->screen_width - width) / 2;
        } else {
            // Starts at the graphics window and moves left by half the spare width: gfx_x 136,
            // gfx_width 320 and a width of 384 give 136 - 32 = 104. A canvas no wider than the
            // graphics window starts at its left edge.
            vp->first_x = gfx_x;
            if (geo->gfx_width < width) {
                vp->first_x -= (width - geo->gfx_width) / 2;
            }
        }
    } else {
        vp->x_offset = (int)((width - geo->screen_width) / 2);
        vp->first_x = 0;
    }

    if (height < geo->screen_height) {
        vp->y_offset = 0;
        if (geo->screen_centered) {
            vp->first_line = (geo->screen_height - height) / 2;
        } else {
            vp->first_line = gfx_y;
            if (geo->gfx_height < height) {
                // When the spare height exceeds the lines above the graphics window, the view
                // starts at the top. For gfx_y 51, gfx_height 200 and height 272 the spare is 72,
                // so first_line is 0; at height 240 it is 40, giving 51 - 20 = 31.
                if (gfx_y < height - geo->gfx_height) {
                    vp->first_line = 0;
                } else {
                    vp->first_line -= (height - geo->gfx_height) / 2;
                }
            }
        }
        vp->last_line = vp->first_line + height - 1;
    } else {
        vp->y_offset = (int)((height - geo->screen_height) / 2);
        vp->first_line = 0;
        vp->last_line = geo->screen_height - 1;
    }

    unsigned int d1 = geo->first_displayed_line;
    unsigned int d2 = geo->last_displayed_line;
    if ((vp->first_line < d1 && vp->last_line < d2) || (vp->first_line > d1 && vp->last_line > d2)) {
        vp->first_line = d1;
        vp->last_line = std::min(d1 + height - 1, d2);
    }

    if (!video_disabled_mode) {
        video_canvas_resize(canvas, width, height);
    }
    video_canvas_refresh_all(canvas);
    return 0;
}
