// The line engine: one raster line per call, drawn as border only, in segments between the
// changes recorded for it, from the line cache when nothing changed since the last frame, or in
// full; sprites are drawn on every line, shown or not, so their collisions never depend on the
// visible area.

#include <algorithm>
#include <cstring>

#include "raster/raster.h"

namespace {

unsigned int current_row(const raster_t *r)
{
    const geometry_t *g = r->geometry;
    unsigned int row = r->current_line;
    if (row < g->first_displayed_line && g->last_displayed_line >= g->screen_height) {
        row += g->screen_height;
    }
    return row;
}

// Grows the dirty rectangle to take in columns xs to xe of the current row; both ends are
// inclusive. An empty area is replaced rather than merged, as its old bounds mean nothing.
void add_to_area(raster_t *r, unsigned int xs, unsigned int xe)
{
    raster_dirty_area_t *a = r->dirty_area;
    unsigned int y = current_row(r);
    if (a->empty) {
        *a = {xs, y, xe, y, 0};
        return;
    }
    a->xs = std::min(a->xs, xs);
    a->ys = std::min(a->ys, y);
    a->xe = std::max(a->xe, xe);
    a->ye = std::max(a->ye, y);
}

void add_whole_line(raster_t *r)
{
    add_to_area(r, 0, r->geometry->screen_width - 1);
}

// Pixels from .. to (inclusive) of the current line, cut to the screen.
void paint(raster_t *r, int from, int to, int color)
{
    // Both ends are clipped before the length is computed, so callers may pass ranges that are
    // partly or wholly off screen. An empty range such as 0 to -1, which comes from a
    // display_xstart of 0, draws nothing.
    to = std::min(to, (int)r->geometry->screen_width - 1);
    from = std::max(from, 0);
    if (to >= from) {
        memset(r->line_ptr + from, color, (size_t)(to - from + 1));
    }
}

const raster_mode_t &real_mode(raster_t *r)
{
    return r->modes->table[raster_line_get_real_mode(r)];
}

// Runs the sprite drawing into the scratch line, so that its side effects still take place while
// line_ptr stays untouched. The offset by extra_border_left leaves room for pixels at negative
// positions.
void draw_sprites_unseen(raster_t *r)
{
    const raster_sprite_status_t *s = r->sprite_status;
    if (s != nullptr && s->draw != nullptr) {
        s->draw(r->scratch_line + r->geometry->extra_border_left, r->zero_mask);
    }
}

// For lines where the position of a change cannot be seen: the registers must still end up with
// their final values. The flag is cleared because the lists are now empty.
void apply_without_drawing(raster_t *r)
{
    raster_changes_t *c = r->changes;
    raster_changes_apply_all(c->background);
    raster_changes_apply_all(c->foreground);
    raster_changes_apply_all(c->border);
    raster_changes_apply_all(c->sprites);
    c->have_on_this_line = 0;
}

// Draws a line that consists of border alone. If border changes are pending it is painted in
// pieces; otherwise it is repainted only when its cache record no longer matches.
void draw_border_only(raster_t *r)
{
    raster_changes_t *c = r->changes;
    raster_cache_t *rec = &r->cache[r->current_line];
    if (c->have_on_this_line && c->border->count > 0) {
        // Nothing of these three lists shows on a border line, so they are applied up front and
        // only the border list is walked by position.
        raster_changes_apply_all(c->background);
        raster_changes_apply_all(c->foreground);
        raster_changes_apply_all(c->sprites);
        int pos = 0;
        const raster_change_list_t *list = c->border;
        for (unsigned int i = 0; i < list->count; i++) {
            const raster_change_t &e = list->actions[i];
            // Paints up to the change in the old colour, then applies it. For changes at 100 and
            // 200 the pieces are 0 to 99, 100 to 199 and 200 to the right edge. Two changes at one
            // position give a single piece.
            if (e.x > pos) {
                paint(r, pos, e.x - 1, r->border_color);
                pos = e.x;
            }
            raster_change_apply(&e);
        }
        paint(r, pos, (int)r->geometry->screen_width - 1, r->border_color);
        c->border->count = 0;
        // A line of several colours cannot be described by one, so 255 is stored to make the
        // comparison below fail in the next frame, as long as border_color is not itself 255.
        rec->border_color = 255;
        rec->border_only = 1;
        add_whole_line(r);
    } else {
        if (c->have_on_this_line) {
            // Must come before the comparison, so that the record is checked against the state
            // after the changes.
            apply_without_drawing(r);
        }
        if (r->force_repaint || rec->is_dirty || !rec->border_only || rec->border_color != r->border_color) {
            rec->border_color = r->border_color;
            rec->border_only = 1;
            rec->is_dirty = 0;
            paint(r, 0, (int)r->geometry->screen_width - 1, r->border_color);
            add_whole_line(r);
        }
    }
    c->have_on_this_line = 0;
    // Comes after the changes, so the sprites are drawn with the register values the line ends
    // with.
    draw_sprites_unseen(r);
}

// Draws the whole line without using cached graphics. The order is the layering: fill colours,
// graphics, sprites, then the borders over all of them.
void draw_full(raster_t *r)
{
    const geometry_t *g = r->geometry;
    raster_line_fill_xsmooth_region(r);
    int fill = r->idle_state ? r->idle_background_color : r->x_scroll_color;
    // An open border leaves the area beside the graphics uncovered, so it needs a fill. With gfx_x
    // 32, gfx_width 320 and x_scroll 3, the left fill covers 0 to 34 and the right one starts at
    // 355.
    if (r->open_left_border) {
        paint(r, 0, g->gfx_x + r->x_scroll - 1, fill);
    }
    if (r->open_right_border) {
        paint(r, g->gfx_x + (int)g->gfx_width + r->x_scroll, (int)g->screen_width - 1, fill);
    }
    real_mode(r).draw_line();
    const raster_sprite_status_t *s = r->sprite_status;
    if (s != nullptr && s->draw != nullptr) {
        s->draw(r->line_ptr, r->gfx_mask);
    }
    raster_line_draw_borders(r);

    raster_cache_t *rec = &r->cache[r->current_line];
    bool no_sprites = s == nullptr || s->visible_mask == 0;
    // The line has been drawn by now in either case; the record only decides how much of it is
    // reported as dirty.
    if (!r->force_repaint && no_sprites && !rec->is_dirty && !rec->border_only && rec->border_color == r->border_color
        && rec->open_right_border == r->open_right_border && rec->open_left_border == r->open_left_border
        && rec->idle_background_color == (uint8_t)r->idle_background_color
        && rec->x_scroll_color == (uint8_t)r->x_scroll_color) {
        add_to_area(r, (unsigned int)g->gfx_x, (unsigned int)g->gfx_x + g->gfx_width - 1);
        return;
    }
    rec->border_only = 0;
    rec->is_dirty = 0;
    rec->border_color = r->border_color;
    rec->open_right_border = r->open_right_border;
    rec->open_left_border = r->open_left_border;
    rec->idle_background_color = (uint8_t)r->idle_background_color;
    rec->x_scroll_color = (uint8_t)r->x_scroll_color;
    add_whole_line(r);
}

// Compares the record with everything that shapes the line. On a match check_cached_line looks for
// changed contents; otherwise the record is rewritten and the line is drawn in full. Any new
// register that affects the picture has to be added both to the comparison and to the stores below
// it.
void draw_cached(raster_t *r)
{
    const geometry_t *g = r->geometry;
    int m = raster_line_get_real_mode(r);
    raster_cache_t *rec = &r->cache[r->current_line];
    int key = (int)r->current_line - g->gfx_y - r->y_scroll - 1;
    if (!rec->is_dirty && !r->force_repaint && rec->key == key && rec->x_scroll == r->x_scroll
        && rec->video_mode == m && !rec->border_only && rec->row_counter == r->row_counter
        && rec->border_color == r->border_color && rec->display_xstart == r->display_xstart
        && rec->display_xstop == r->display_xstop && !rec->open_right_border && !rec->open_left_border
        && rec->x_scroll_color == (uint8_t)r->x_scroll_color
        && rec->idle_background_color == (uint8_t)r->idle_background_color) {
        int xs, xe;
        // xs and xe are set only when the result is nonzero, so they must not be read otherwise.
        if (r->check_cached_line(r, &xs, &xe)) {
            add_to_area(r, (unsigned int)xs, (unsigned int)xe);
        }
        rec->is_dirty = 0;
        return;
    }
    rec->key = key;
    rec->x_scroll = r->x_scroll;
    rec->video_mode = m;
    rec->border_only = 0;
    rec->row_counter = r->row_counter;
    rec->border_color = r->border_color;
    rec->display_xstart = r->display_xstart;
    rec->display_xstop = r->display_xstop;
    rec->open_right_border = r->open_right_border;
    rec->open_left_border = r->open_left_border;
    rec->x_scroll_color = (uint8_t)r->x_scroll_color;
    rec->idle_background_color = (uint8_t)r->idle_background_color;
    // The record now describes the new state, so from here on everything has to be drawn to match
    // it.
    raster_line_fill_xsmooth_region(r);
    int xs = 0, xe = 0;
    if (r->sprite_status != nullptr) {
        r->update_sprite_cache(r, rec, &xs, &xe);
    }
    const raster_mode_t &mode = r->modes->table[m];
    mode.fill_cache(rec, &xs, &xe, 1);
    mode.draw_line_cached(rec, xs, xe);
    if (r->sprite_status != nullptr) {
        r->draw_sprites(r, rec);
    }
    // Borders come last because they cover graphics and sprites that reach beyond the display
    // window.
    raster_line_draw_borders(r);
    add_whole_line(r);
    rec->is_dirty = 0;
}

// Draws the sprites from pixel from to pixel to, inclusive. use_zero_mask holds for one segment
// only: it is reset even when nothing was drawn, so a change has to set it again for the next
// segment.
void draw_sprite_segment(raster_t *r, int from, int to)
{
    const raster_sprite_status_t *s = r->sprite_status;
    if (s != nullptr && s->draw_partial != nullptr) {
        s->draw_partial(r->line_ptr, r->use_zero_mask > 0 ? r->zero_mask : r->gfx_mask, from, to);
    }
    r->use_zero_mask = 0;
}

// Draws a line with changes in four passes: background, foreground, sprites, border. Each pass
// walks its own list, draws up to the next change with the old values and then applies it. Later
// passes thus see the registers as the earlier ones left them, except where they are restored.
void draw_changed(raster_t *r)
{
    const geometry_t *g = r->geometry;
    raster_changes_t *c = r->changes;
    const int width = (int)g->screen_width;

    // Background: the foreground list carries its own copies of mode changes.
    int idle_state = r->idle_state, video_mode = r->video_mode;
    int xs = 0;
    for (unsigned int i = 0; i < c->background->count; i++) {
        const raster_change_t &e = c->background->actions[i];
        if (xs < e.x) {
            real_mode(r).draw_background(xs, e.x - 1);
            xs = e.x;
        }
        raster_change_apply(&e);
    }
    if (xs < width) {
        real_mode(r).draw_background(xs, width - 1);
    }
    // The background pass may have left these at their end-of-line values. The foreground pass
    // starts again at column 0 and needs the values from the start of the line; its own entries
    // then bring them forward.
    r->idle_state = idle_state;
    r->video_mode = video_mode;

    // Counted in character columns, not pixels. With 40 columns and a change at 10, the segments
    // are columns 0 to 9 and 10 to 39.
    int col = 0;
    for (unsigned int i = 0; i < c->foreground->count; i++) {
        const raster_change_t &e = c->foreground->actions[i];
        if (col < e.x) {
            real_mode(r).draw_foreground(col, e.x - 1);
            col = e.x;
        }
        // Reset before each change, so a shift set by one change lasts only until the next. If
        // several changes share a column, only a shift set by the last of them survives.
        r->fg_mask_shift = 0;
        raster_change_apply(&e);
    }
    if (col < (int)g->text_columns) {
        real_mode(r).draw_foreground(col, (int)g->text_columns - 1);
    }
    r->fg_mask_shift = 0;

    // The sprite pass starts left of the screen and ends right of it, matching the range
    // raster_changes_add_sprites accepts. With extra borders of 8 and a width of 384 it runs from
    // -8 to 391.
    int s = -g->extra_border_left;
    const int sprite_end = width + g->extra_border_right;
    for (unsigned int i = 0; i < c->sprites->count; i++) {
        const raster_change_t &e = c->sprites->actions[i];
        if (s < e.x) {
            draw_sprite_segment(r, s, e.x - 1);
            s = e.x;
        }
        raster_change_apply(&e);
    }
    if (s < sprite_end) {
        draw_sprite_segment(r, s, sprite_end - 1);
    }

    // One index runs through the border list in three stages: left border, display window, right
    // border. Each entry is applied exactly once, which needs the list in ascending order.
    const raster_change_list_t *b = c->border;
    unsigned int i = 0;
    if (!r->open_left_border) {
        int pos = 0;
        for (; i < b->count && b->actions[i].x <= r->display_xstart - 1; i++) {
            if (b->actions[i].x > pos) {
                paint(r, pos, b->actions[i].x - 1, r->border_color);
                pos = b->actions[i].x;
            }
            raster_change_apply(&b->actions[i]);
        }
        paint(r, pos, r->display_xstart - 1, r->border_color);
    } else {
        // An open left border is not painted, but its changes still have to be applied for what
        // follows.
        for (; i < b->count && b->actions[i].x <= r->display_xstart - 1; i++) {
            raster_change_apply(&b->actions[i]);
        }
    }
    // Changes within the display window paint nothing here; their effect is first seen in the
    // right border.
    for (; i < b->count && b->actions[i].x < r->display_xstop; i++) {
        raster_change_apply(&b->actions[i]);
    }
    if (!r->open_right_border) {
        // display_xstop is the first border pixel. For a stop at 352 and changes at 352 and 360,
        // the first is applied before painting, then 352 to 359 and 360 onwards are drawn.
        int pos = r->display_xstop;
        for (; i < b->count; i++) {
            if (b->actions[i].x > pos) {
                paint(r, pos, b->actions[i].x - 1, r->border_color);
                pos = b->actions[i].x;
            }
            raster_change_apply(&b->actions[i]);
        }
        paint(r, pos, width - 1, r->border_color);
    } else {
        for (; i < b->count; i++) {
            raster_change_apply(&b->actions[i]);
        }
    }

    // The passes applied the entries one by one without removing them. Left in place, they would
    // be applied again on the next line.
    c->background->count = 0;
    c->foreground->count = 0;
    c->border->count = 0;
    c->sprites->count = 0;
    c->have_on_this_line = 0;
    // Never taken from the cache in the next frame.
    r->cache[r->current_line].is_dirty = 1;
    add_whole_line(r);
}

// Widens a running pixel range by one sprite. start is its first pixel and end lies one past its
// last. A start left of the screen counts as 0.
void sprite_range(int start, int end, int *min_x, int *max_x)
{
    if (start <= 0) {
        *min_x = 0;
    } else {
        *min_x = std::min(*min_x, start);
    }
    if (end > 0) {
        *max_x = std::max(*max_x, end);
    }
}

int sprite_width(int expanded)
{
    return expanded ? 48 : 24;
}

// Brings the record's sprites up to date and returns 1 if any of them changed, with the range to
// redraw in xs and xe. With no change the range stays reversed, width to 0, so callers should go
// by the result.
int line_sprites_update_cache(raster_t *r, raster_cache_t *rec, int *xs, int *xe)
{
    const raster_sprite_status_t *status = r->sprite_status;
    const int width = (int)r->geometry->screen_width;
    // Keeps the index within the record's sprite array.
    unsigned int count = std::min(status->count, (unsigned int)RASTER_CACHE_MAX_SPRITES);
    rec->sprite_count = (int)count;
    rec->sprite_mask = 0;
    int min_x = width, max_x = 0, changed = 0;
    for (unsigned int i = 0; i < count; i++) {
        const raster_sprite_t *sp = &status->sprites[i];
        raster_cache_sprite_t *cs = &rec->sprites[i];
        const unsigned int bit = 1u << i;
        if (!(status->visible_mask & bit)) {
            // A sprite that has just disappeared must still be erased, so its old place, taken
            // from the record, joins the range.
            if (cs->visible) {
                cs->visible = 0;
                sprite_range(cs->x, cs->x + sprite_width(cs->x_expanded), &min_x, &max_x);
                changed = 1;
            }
            continue;
        }
        rec->sprite_mask |= (int)bit;
        int start = sp->x, end = sp->x + sprite_width(sp->x_expanded);
        bool differs = false;
        // A moved sprite needs both places redrawn. Going from 100 to 110 at width 24 gives start
        // 100 and end 134. The old width is read from the record, so this must run before
        // x_expanded is updated below.
        if (sp->x != cs->x) {
            if (cs->visible) {
                start = std::min(sp->x, cs->x);
                end = std::max(end, cs->x + sprite_width(cs->x_expanded));
            }
            cs->x = sp->x;
            differs = true;
        }
        if (!cs->visible) {
            cs->visible = 1;
            differs = true;
        }
        // Copies a value into the record and notes a difference in one step, so that all fields
        // are updated even after the first mismatch.
        auto same = [&differs](int &cached, int now) {
            if (cached != now) {
                cached = now;
                differs = true;
            }
        };
        same(cs->x_expanded, sp->x_expanded);
        same(cs->multicolor, sp->multicolor);
        same(cs->mc_color_1, status->mc_color_1);
        same(cs->mc_color_2, status->mc_color_2);
        same(cs->color, sp->color);
        same(cs->in_background, sp->in_background);
        same(cs->data, status->data[i]);
        if (differs) {
            sprite_range(start, end, &min_x, &max_x);
            changed = 1;
        }
    }
    *xs = min_x;
    *xe = std::min(max_x, width - 1);
    return changed;
}

// Draws the sprites and keeps the resulting collisions in the record, from where line_check_cached
// takes them when the line is not drawn again.
void line_sprites_draw(raster_t *r, raster_cache_t *rec)
{
    raster_sprite_status_t *s = r->sprite_status;
    if (s != nullptr && s->draw != nullptr) {
        s->draw(r->line_ptr, rec->gfx_mask);
        rec->sprite_sprite_collisions = s->sprite_sprite_collisions;
        rec->sprite_background_collisions = s->sprite_background_collisions;
    }
}

// Handles a line whose registers match the record. Sprites are compared first, then the mode's
// fill_cache, which is told about sprite changes. A result of 0 means nothing was drawn and leaves
// xs and xe unset.
int line_check_cached(raster_t *r, int *xs, int *xe)
{
    const geometry_t *g = r->geometry;
    raster_cache_t *rec = &r->cache[r->current_line];
    const raster_mode_t &mode = real_mode(r);
    // Starts as a reversed range in character columns, while min_x and max_x are in pixels.
    int cs = (int)g->text_columns, ce = 0;
    int min_x = (int)g->screen_width, max_x = 0, changed = 0;
    raster_sprite_status_t *s = r->sprite_status;
    if (s != nullptr) {
        changed = line_sprites_update_cache(r, rec, &min_x, &max_x);
    }
    int res = mode.fill_cache(rec, &cs, &ce, changed);
    if (!res) {
        if (s != nullptr) {
            if (s->cache != nullptr) {
                s->cache(rec);
            }
            // The draw function, which normally sets the collisions, is skipped here, so those
            // found at the last drawing are put back.
            s->sprite_sprite_collisions = rec->sprite_sprite_collisions;
            s->sprite_background_collisions = rec->sprite_background_collisions;
        }
        return 0;
    }
    mode.draw_line_cached(rec, cs, ce);
    raster_line_fill_xsmooth_region(r);
    r->draw_sprites(r, rec);
    raster_line_draw_borders(r);
    *xs = cs * 8 + r->x_scroll + g->gfx_x;
    *xe = ce * 8 + 7 + r->x_scroll + g->gfx_x;
    // The column range covers only the graphics, so changed sprites have to be merged in.
    if (changed) {
        *xs = std::max(std::min(*xs, min_x), r->display_xstart);
        *xe = std::min(std::max(*xe, max_x), r->display_xstop);
    }
    return res;
}

bool line_is_displayed(const raster_t *r)
{
    const geometry_t *g = r->geometry;
    unsigned int line = r->current_line;
    return (line >= g->first_displayed_line && line <= g->last_displayed_line)
           || (g->last_displayed_line >= g->screen_height && line <= g->last_displayed_line - g->screen_height);
}

}  // namespace

int raster_line_get_real_mode(raster_t *raster)
{
    return raster->idle_state ? (int)raster->modes->idle_mode : raster->video_mode;
}

// Scrolling moves the graphics right and exposes x_scroll pixels at their left edge. With gfx_x 32
// and x_scroll 3 these are pixels 32 to 34.
void raster_line_fill_xsmooth_region(raster_t *raster)
{
    if (raster->x_scroll != 0) {
        int from = raster->geometry->gfx_x;
        paint(raster, from, from + raster->x_scroll - 1, raster->x_scroll_color);
    }
}

void raster_line_draw_borders(raster_t *raster)
{
    if (!raster->open_left_border) {
        paint(raster, 0, raster->display_xstart - 1, raster->border_color);
    }
    if (!raster->open_right_border) {
        paint(raster, raster->display_xstop, (int)raster->geometry->screen_width - 1, raster->border_color);
    }
}

// Has to run before a line is drawn through the cache, because draw_cached calls check_cached_line
// without testing it.
void raster_line_changes_sprite_init(raster_t *raster)
{
    raster->check_cached_line = line_check_cached;
    raster->draw_sprites = line_sprites_draw;
    raster->update_sprite_cache = line_sprites_update_cache;
}

// Processes one line and moves on to the next: update the vertical border, draw, advance the
// counter, then prepare the state of the following line.
void raster_line_emulate(raster_t *raster)
{
    const geometry_t *g = raster->geometry;
    raster_changes_t *c = raster->changes;
    raster_draw_buffer_ptr_update(raster);

    // vertical_border keeps its value between lines and changes only on an exact match, so a line
    // that never equals display_ystop does not close it. If both positions are equal, the stop
    // test runs last and wins.
    if ((int)raster->current_line == raster->display_ystart && (!raster->blank || raster->display_enable_latched)) {
        raster->vertical_border = 0;
    }
    if ((int)raster->current_line == raster->display_ystop) {
        raster->vertical_border = 1;
    }

    if (!line_is_displayed(raster)) {
        draw_sprites_unseen(raster);
        if (c->have_on_this_line) {
            apply_without_drawing(raster);
        }
    } else {
        // An open left border must show what lies behind it, so such a line is not drawn as border
        // only.
        if ((raster->border_line || raster->vertical_border) && !raster->open_left_border) {
            draw_border_only(raster);
        } else {
            // Changes come first because a cache record describes a line with one set of values.
            // The cache is also skipped for open borders, which it does not handle.
            if (c->have_on_this_line) {
                draw_changed(raster);
            } else if (raster->cache_enabled && !raster->open_left_border && !raster->open_right_border) {
                draw_cached(raster);
            } else {
                draw_full(raster);
            }
            if (raster->idle_state) {
                raster->x_scroll_color = raster->idle_background_color;
            }
        }
        if (++raster->repainted_lines >= (int)(g->last_displayed_line - g->first_displayed_line + 1)) {
            raster->force_repaint = 0;
            raster->repainted_lines = 0;
        }
    }

    raster->current_line++;
    if (raster->current_line == g->screen_height) {
        raster->current_line = 0;
        if (g->last_displayed_line < g->screen_height) {
            raster_canvas_handle_end_of_frame(raster);
        }
    }
    if (g->last_displayed_line >= g->screen_height
        && raster->current_line == g->last_displayed_line + 1 - g->screen_height) {
        raster_canvas_handle_end_of_frame(raster);
    }

    // Runs after drawing, so these writes do not touch the finished line but are in force when the
    // next one starts.
    raster_changes_apply_all(c->next_line);
    // The right border of one line runs on into the left border of the next. The right one must be
    // opened anew on each line.
    raster->open_left_border = raster->open_right_border;
    raster->open_right_border = 0;
    if (raster->sprite_status != nullptr) {
        raster->sprite_status->visible_mask = raster->sprite_status->dma_mask;
    }
    raster->border_line = 0;
}
