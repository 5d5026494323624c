// Raster core: creation, geometry and draw buffer, realisation, the video-cache setting and the
// end-of-frame hand-over of the dirty rectangle to the host.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/runmode.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "raster/raster.h"
#include "video/videoarch.h"

namespace {

// Realised rasters in realisation order, for a change of the video standard.
std::vector<raster_t *> realized_rasters;

// Gives the buffer back to whoever allocated it: the canvas callback if there is one, lib_free
// otherwise. The pointer is nulled afterwards, so a second call returns early and
// realize_frame_buffer can call this before any buffer exists.
void free_frame_buffer(raster_t *raster)
{
    video_canvas_t *canvas = raster->canvas;
    video_draw_buffer_t *db = canvas->draw_buffer;
    if (db->draw_buffer == nullptr) {
        return;
    }
    if (canvas->video_draw_buffer_callback != nullptr) {
        canvas->video_draw_buffer_callback->draw_buffer_free(canvas, db->draw_buffer);
    } else {
        lib_free(db->draw_buffer);
    }
    db->draw_buffer = nullptr;
}

// Replaces the draw buffer with one that fits the current geometry; the old picture is lost. If
// either dimension is zero, no buffer is made and the call still succeeds. It returns -1 only when
// the callback's allocator fails, and then the scratch line keeps its old size.
int realize_frame_buffer(raster_t *raster)
{
    free_frame_buffer(raster);
    video_canvas_t *canvas = raster->canvas;
    video_draw_buffer_t *db = canvas->draw_buffer;
    const geometry_t *g = raster->geometry;
    unsigned int w = (unsigned int)g->extra_border_left + g->screen_width + (unsigned int)g->extra_border_right;
    // Lines shown past the frame's end need rows of their own. With screen_height 263 and
    // last_displayed_line 290 the buffer gets 291 rows, and raster_draw_buffer_ptr_update places
    // the wrapped lines in rows 263 and up.
    unsigned int h = std::max(g->screen_height, g->last_displayed_line + 1);
    if (w != 0 && h != 0) {
        const video_draw_buffer_callback_t *cb = canvas->video_draw_buffer_callback;
        unsigned int pitch = w;
        if (cb != nullptr) {
            if (cb->draw_buffer_alloc(canvas, &db->draw_buffer, w, h, &pitch) != 0) {
                return -1;
            }
        } else {
            // One row more is allocated than draw_buffer_height records.
            db->draw_buffer = static_cast<uint8_t *>(lib_malloc((size_t)w * (h + 1)));
        }
        db->draw_buffer_width = w;
        db->draw_buffer_height = h;
        db->draw_buffer_pitch = pitch;
        if (cb != nullptr) {
            cb->draw_buffer_clear(canvas, db->draw_buffer, 0, w, h, pitch);
        } else {
            memset(db->draw_buffer, 0, (size_t)w * h);
        }
    }
    // The scratch line is as wide as a whole buffer row, both extra borders included. The minimum
    // of one byte avoids a zero-size reallocation when the geometry is still empty.
    raster->scratch_line = static_cast<uint8_t *>(lib_realloc(raster->scratch_line, w > 0 ? w : 1));
    memset(raster->scratch_line, 0, w > 0 ? w : 1);
    return 0;
}

// The array does not know its own length, so lines must be the count it was built with. Callers
// therefore pass the geometry's screen_height before it is overwritten.
void destroy_caches(raster_t *raster, unsigned int lines)
{
    if (raster->cache == nullptr) {
        return;
    }
    for (unsigned int i = 0; i < lines; i++) {
        raster_cache_destroy(&raster->cache[i], raster->sprite_status);
    }
}

// Initialises each record in place after raster_cache_realloc has sized the array; records that
// were in use must have gone through destroy_caches first.
void new_caches(raster_t *raster, unsigned int lines)
{
    for (unsigned int i = 0; i < lines; i++) {
        raster_cache_new(&raster->cache[i], raster->sprite_status);
    }
}

// Resource setter, with the raster reached through param. The registered default 99 is stored as
// 1, and a negative value keeps the previous setting. In each case the setting is applied again,
// which also forces a repaint.
int set_video_cache(int value, void *param)
{
    auto *setting = static_cast<raster_cache_setting_s *>(param);
    if (value == 99) {
        setting->value = 1;   // automatic: on for the C64
    } else if (value >= 0) {
        setting->value = value;
    }
    raster_enable_cache(setting->raster, setting->value);
    return 0;
}

}  // namespace

// Returns scrolling, borders, mode and line position to their start values, but keeps geometry,
// colours, caches and the draw buffer. Pending changes are dropped first, so the change lists must
// already exist.
void raster_reset(raster_t *raster)
{
    raster_changes_remove_all(raster->changes);
    // No index into the mode table is negative, so -1 differs from whatever mode comes next.
    raster->previous_video_mode = -1;
    raster->current_line = 0;
    raster->x_scroll = 0;
    raster->y_scroll = 0;
    raster->sprite_x_scroll = 0;
    raster->fg_mask_shift = 0;
    raster->x_scroll_fill = 0;
    raster->use_zero_mask = 0;
    raster->skip_frame = 0;
    raster->display_enable_latched = 0;
    raster->vertical_border = 0;
    raster->border_line = 0;
    raster->open_right_border = 0;
    raster->open_left_border = 0;
    raster->blank = 0;
    raster->idle_state = 0;
    raster->row_counter = 0;
    raster->video_mode = 0;
}

void raster_canvas_init(raster_t *raster)
{
    raster->dirty_area = static_cast<raster_dirty_area_t *>(lib_calloc(1, sizeof(raster_dirty_area_t)));
    // The rectangle's ends are inclusive, so all zeroes would mean one changed pixel at 0,0. Only
    // this flag says that nothing has changed.
    raster->dirty_area->empty = 1;
}

void raster_canvas_shutdown(raster_t *raster)
{
    lib_free(raster->dirty_area);
    raster->dirty_area = nullptr;
}

// Needs raster->canvas, which raster_resources_chip_init creates. The change lists are made before
// raster_reset, because the reset empties them. No line cache or draw buffer exists yet;
// raster_set_geometry makes them.
int raster_init(raster_t *raster, unsigned int num_modes)
{
    raster->realized = 0;
    raster->modes = static_cast<raster_mode_table_t *>(lib_calloc(1, sizeof(raster_mode_table_t)));
    raster_modes_init(raster->modes, num_modes);
    raster_canvas_init(raster);
    raster_changes_init(raster);
    raster_reset(raster);
    // Makes the end-of-frame handler refresh the whole canvas instead of a dirty rectangle, since
    // nothing has been shown yet.
    raster->force_repaint = 1;
    raster->display_xstart = raster->display_xstop = 0;
    raster->display_ystart = raster->display_ystop = 0;
    // The null pointer tells raster_set_geometry to build the cache even if the requested height
    // equals the one already in the geometry.
    raster->cache = nullptr;
    raster->cache_enabled = 0;
    raster->repainted_lines = 0;
    raster->scratch_line = nullptr;
    raster->border_color = 0;
    raster->background_color = 0;
    raster->idle_background_color = 0;
    raster->x_scroll_color = 0;
    memset(raster->gfx_mask, 0, sizeof raster->gfx_mask);
    memset(raster->zero_mask, 0, sizeof raster->zero_mask);
    // Viewport and geometry are reached through the canvas, so both pointers must be fetched
    // before the viewport is written to below.
    video_viewport_get(raster->canvas, &raster->viewport, &raster->geometry);
    raster->canvas->initialized = 1;
    raster->viewport->update_canvas = 1;
    return 0;
}

// Stores the geometry and rebuilds only what depends on it: the line cache follows screen_height,
// the draw buffer follows the screen size and the extra borders. The result is that of
// realize_frame_buffer, or 0 when the buffer was kept; the remaining fields are stored either way.
int raster_set_geometry(raster_t *raster, unsigned int canvas_width, unsigned int canvas_height,
                        unsigned int screen_width, unsigned int screen_height, unsigned int gfx_width,
                        unsigned int gfx_height, unsigned int text_columns, unsigned int text_rows,
                        unsigned int gfx_x, unsigned int gfx_y, int screen_centered,
                        unsigned int first_displayed_line, unsigned int last_displayed_line,
                        unsigned int extra_border_left, unsigned int extra_border_right)
{
    geometry_t *g = raster->geometry;
    int result = 0;
    if (screen_height == g->screen_height) {
        if (raster->cache == nullptr) {
            raster_cache_realloc(&raster->cache, screen_height);
            new_caches(raster, screen_height);
        }
    } else {
        // g->screen_height still holds the old height here, which is the number of records to
        // destroy. Storing the new height earlier would leave records undestroyed or run past the
        // array.
        destroy_caches(raster, g->screen_height);
        raster_cache_realloc(&raster->cache, screen_height);
        new_caches(raster, screen_height);
    }
    // Both must be set before realize_frame_buffer, which derives the buffer height from
    // last_displayed_line.
    g->first_displayed_line = first_displayed_line;
    g->last_displayed_line = last_displayed_line;
    if (g->screen_width != screen_width || g->screen_height != screen_height
        || g->extra_border_left != (int)extra_border_left || g->extra_border_right != (int)extra_border_right) {
        g->screen_width = screen_width;
        g->screen_height = screen_height;
        g->extra_border_left = (int)extra_border_left;
        g->extra_border_right = (int)extra_border_right;
        result = realize_frame_buffer(raster);
    }
    g->screen_centered = screen_centered;
    g->gfx_width = gfx_width;
    g->gfx_height = gfx_height;
    g->text_columns = text_columns;
    g->text_rows = text_rows;
    g->gfx_x = (int)gfx_x;
    g->gfx_y = (int)gfx_y;
    raster->canvas->draw_buffer->canvas_width = canvas_width;
    raster->canvas->draw_buffer->canvas_height = canvas_height;
    return result;
}

// Creates the host canvas unless video is disabled, then the draw buffer, and finally shows the
// result. It expects raster_set_geometry to have stored the canvas size. A failure of either
// creation step returns -1 before the raster is registered for mode changes.
int raster_realize(raster_t *raster)
{
    raster->realized = 1;
    if (!video_disabled_mode) {
        video_draw_buffer_t *db = raster->canvas->draw_buffer;
        unsigned int w = db->canvas_width, h = db->canvas_height;
        video_canvas_t *canvas = video_canvas_create(raster->canvas, &w, &h, 1);
        if (canvas == nullptr) {
            return -1;
        }
        // The returned canvas replaces the one passed in, so code must read raster->canvas again
        // instead of keeping an earlier pointer.
        raster->canvas = canvas;
        canvas->parent_raster = raster;
        video_canvas_create_set(canvas);
    }
    if (realize_frame_buffer(raster) < 0) {
        return -1;
    }
    video_viewport_resize(raster->canvas);
    // Realising the same raster again must not add a second entry, or raster_mode_change would
    // resize its canvas twice.
    if (std::find(realized_rasters.begin(), realized_rasters.end(), raster) == realized_rasters.end()) {
        realized_rasters.push_back(raster);
    }
    video_canvas_refresh_all(raster->canvas);
    return 0;
}

// A null name counts as empty text, which leaves two spaces between the colon and the last word.
void raster_set_title(raster_t *raster, const char *name)
{
    std::string title = std::string("ZUVO: ") + (name != nullptr ? name : "") + " emulator";
    video_viewport_title_set(raster->canvas, title.c_str());
}

// Reapplies palette and size to each realised raster. A raster whose palette cannot be set is
// skipped and keeps its state, while the others are still handled; one without a palette is
// resized all the same.
void raster_mode_change(void)
{
    for (raster_t *raster : realized_rasters) {
        video_canvas_t *canvas = raster->canvas;
        if (!video_disabled_mode && canvas->palette != nullptr
            && video_canvas_set_palette(canvas, canvas->palette) < 0) {
            continue;
        }
        raster->force_repaint = 1;
        raster->repainted_lines = 0;
        video_canvas_resize(canvas, canvas->draw_buffer->canvas_width, canvas->draw_buffer->canvas_height);
        video_viewport_resize(canvas);
    }
}

// Draws nothing itself. The end-of-frame handler reads the flag and refreshes the whole canvas,
// but does not clear it.
void raster_force_repaint(raster_t *raster)
{
    raster->force_repaint = 1;
    raster->repainted_lines = 0;
}

// A skipped frame keeps its dirty rectangle, because the end-of-frame handler returns before
// emptying it.
void raster_skip_frame(raster_t *raster, int skip)
{
    raster->skip_frame = skip;
}

// The repaint is forced even if the value is unchanged, so the picture never depends on lines
// cached under the earlier setting.
void raster_enable_cache(raster_t *raster, int enable)
{
    raster->cache_enabled = enable;
    raster_force_repaint(raster);
}

void raster_set_canvas_refresh(raster_t *raster, int enable)
{
    raster->viewport->update_canvas = enable;
}

// line_ptr is a raw pointer into the draw buffer, so it goes stale when current_line changes or
// the buffer is replaced. With a row width of 400 and a left extra border of 8, row 2 starts at
// offset 808.
void raster_draw_buffer_ptr_update(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    const video_draw_buffer_t *db = raster->canvas->draw_buffer;
    unsigned int row = raster->current_line;
    if (row < g->first_displayed_line && g->last_displayed_line >= g->screen_height) {
        row += g->screen_height;
    }
    raster->line_ptr = db->draw_buffer + g->extra_border_left + (size_t)row * db->draw_buffer_width;
}

// Turns the dirty rectangle into a source position in the draw buffer and a target position on the
// canvas, clips both together and passes them on. Skipped frames and disabled updates leave the
// rectangle to grow into the next frame.
void raster_canvas_handle_end_of_frame(raster_t *raster)
{
    if (video_disabled_mode || raster->skip_frame || !raster->viewport->update_canvas) {
        return;
    }
    video_canvas_t *canvas = raster->canvas;
    if (raster->force_repaint) {
        video_canvas_refresh_all(canvas);
        return;
    }
    raster_dirty_area_t *area = raster->dirty_area;
    if (area->empty) {
        return;
    }
    const viewport_t *vp = raster->viewport;
    int xs = (int)area->xs, ys = (int)area->ys;
    // Both ends are inclusive: columns 10 to 19 give a width of 10.
    int w = (int)(area->xe + 1 - area->xs), h = (int)(area->ye + 1 - area->ys);
    int x = xs - (int)vp->first_x, y = ys - (int)vp->first_line;
    if (video_render_get_fake_pal_state()) {
        // The PAL filter spreads every pixel into its neighbours.
        xs -= 4;
        // Source and target move by the same amount, and the size grows by twice that. Columns 10
        // to 19 become 6 to 23, a width of 18.
        x -= 4;
        w += 8;
        ys -= 1;
        y -= 1;
        h += 2;
    }
    // Whatever lies left of the viewport is cut from the size and skipped in the source. With x -6
    // and w 20, the source moves 6 to the right and 14 columns remain.
    if (x < 0) {
        w += x;
        xs -= x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        ys -= y;
        y = 0;
    }
    // Emptied before the remaining exits, so a rectangle wholly outside the canvas is dropped, not
    // carried into the next frame.
    area->empty = 1;
    int tx = x + vp->x_offset, ty = y + vp->y_offset;
    auto cw = (int)canvas->draw_buffer->canvas_width, ch = (int)canvas->draw_buffer->canvas_height;
    // A target exactly at the edge passes this test, but is clipped to size 0 below and rejected
    // there.
    if (ty > ch || tx > cw) {
        return;
    }
    w = std::min(w, cw - tx);
    h = std::min(h, ch - ty);
    // A rectangle clipped to nothing would reach the host as a huge unsigned size.
    if (w <= 0 || h <= 0) {
        return;
    }
    // Dirty columns are counted without the extra border, while buffer rows begin with it. It is
    // therefore added to the source column only.
    video_canvas_refresh(canvas, (unsigned int)(xs + raster->geometry->extra_border_left), (unsigned int)ys,
                         (unsigned int)tx, (unsigned int)ty, (unsigned int)w, (unsigned int)h);
}

// Lends the draw buffer and palette by pointer without copying them. The screenshot is valid only
// until the buffer is next freed or rebuilt, as a geometry change can do.
void raster_screenshot(raster_t *raster, screenshot_t *screenshot)
{
    const geometry_t *g = raster->geometry;
    const video_draw_buffer_t *db = raster->canvas->draw_buffer;
    screenshot->palette = raster->canvas->palette;
    screenshot->draw_buffer = db->draw_buffer;
    screenshot->draw_buffer_line_size = db->draw_buffer_width;
    screenshot->max_width = g->screen_width;
    screenshot->max_height = g->screen_height;
    screenshot->first_displayed_line = g->first_displayed_line;
    screenshot->last_displayed_line = g->last_displayed_line;
    screenshot->x_offset = (unsigned int)g->extra_border_left;
    screenshot->size_width = 1;
    screenshot->size_height = 1;
    screenshot->dpi_x = 100;
    screenshot->dpi_y = 100;
    screenshot->first_displayed_col = raster->viewport->first_x + (unsigned int)g->extra_border_left;
}

// Describes the same draw buffer for a refresh outside the frame hand-over, again by pointer.
void raster_async_refresh(raster_t *raster, canvas_refresh_t *refresh)
{
    const video_render_config_t *config = raster->canvas->videoconfig;
    const video_draw_buffer_t *db = raster->canvas->draw_buffer;
    refresh->draw_buffer = db->draw_buffer;
    refresh->draw_buffer_line_size = (int)db->draw_buffer_width;
    refresh->x = (int)raster->viewport->first_x + raster->geometry->extra_border_left;
    refresh->y = (int)raster->geometry->first_displayed_line;
    // The origin is scaled along with the picture: first_x 16 plus a border of 8 gives 24, or 48
    // when the width is doubled.
    if (config->doublesizex) {
        refresh->x *= 2;
    }
    if (config->doublesizey) {
        refresh->y *= 2;
    }
}

// The setting is allocated on the heap because the registered resource keeps using it after this
// call, both as value store and as the setter's parameter. On failure the setting and the canvas
// stay attached to the raster, where raster_resources_chip_shutdown can release them.
int raster_resources_chip_init(const char *chip_name, raster_t *raster, video_capability_t *cap)
{
    auto *setting = static_cast<raster_cache_setting_s *>(lib_calloc(1, sizeof(raster_cache_setting_s)));
    setting->raster = raster;
    raster->cache_setting = setting;
    std::string name = std::string(chip_name) + "VideoCache";
    const resource_int_t rows[] = {
        {name.c_str(), 99, RES_EVENT_NO, 0, &setting->value, set_video_cache, setting},
        RESOURCE_INT_LIST_END,
    };
    raster->canvas = video_canvas_init();
    if (resources_register_int(rows) < 0) {
        return -1;
    }
    return video_resources_chip_init(chip_name, &raster->canvas, cap) < 0 ? -1 : 0;
}

// The canvas goes last, since the video resources are shut down through it.
void raster_resources_chip_shutdown(raster_t *raster)
{
    video_resources_chip_shutdown(raster->canvas);
    lib_free(raster->cache_setting);
    raster->cache_setting = nullptr;
    video_canvas_shutdown(raster->canvas);
    raster->canvas = nullptr;
}

// For a chip named Chip the options are -Chipvcache and +Chipvcache, both setting ChipVideoCache.
// That name must match the one built in raster_resources_chip_init.
int raster_cmdline_options_chip_init(const char *chip_name, video_capability_t *cap)
{
    std::string x(chip_name);
    std::string on = "-" + x + "vcache", off = "+" + x + "vcache", setting = x + "VideoCache";
    const cmdline_option_t rows[] = {
        {on.c_str(), CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting.c_str(), RESOURCE_INT(1),
         CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, "Enable the video cache"},
        {off.c_str(), CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting.c_str(), RESOURCE_INT(0),
         CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, "Disable the video cache"},
        CMDLINE_LIST_END,
    };
    if (cmdline_register_options(rows) < 0) {
        return -1;
    }
    return video_cmdline_options_chip_init(chip_name, cap) < 0 ? -1 : 0;
}

// Takes down buffer and caches while canvas and geometry can still be reached, because both steps
// read them. The canvas is destroyed only after its palette has been freed and cleared.
void raster_shutdown(raster_t *raster)
{
    free_frame_buffer(raster);
    if (raster->cache != nullptr) {
        destroy_caches(raster, raster->geometry->screen_height);
        lib_free(raster->cache);
        raster->cache = nullptr;
    }
    if (raster->modes != nullptr) {
        raster_modes_shutdown(raster->modes);
        lib_free(raster->modes);
        raster->modes = nullptr;
    }
    raster_changes_shutdown(raster);
    lib_free(raster->scratch_line);
    raster->scratch_line = nullptr;
    raster_canvas_shutdown(raster);
    video_color_palette_free(raster->canvas->palette);
    raster->canvas->palette = nullptr;
    video_canvas_destroy(raster->canvas);
    raster_resources_chip_shutdown(raster);
    // Without this, the next raster_mode_change would follow a pointer to a raster that has been
    // shut down.
    realized_rasters.erase(std::remove(realized_rasters.begin(), realized_rasters.end(), raster),
                           realized_rasters.end());
}
