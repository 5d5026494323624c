/*
 * Holds the state and the entry points through which a video chip's code draws lines and hands
 * them to a canvas. raster_resources_chip_init creates the canvas, raster_init builds the tables
 * on it, raster_set_geometry sizes caches and draw buffer, and raster_realize connects the host.
 * While running, register writes are queued as changes, the mode table's functions draw into the
 * line at line_ptr, and raster_canvas_handle_end_of_frame passes on what changed. Everything meets
 * in raster_s, so a change of geometry or canvas affects the pointers held there.
 */
#ifndef ZUVO_RASTER_RASTER_H
#define ZUVO_RASTER_RASTER_H

#include <cstdint>

#include "video/screenshot.h"
#include "video/video.h"

// The raster engine: the chip-independent frame in which a video chip draws one raster line at a
// time into its canvas's draw buffer of palette indices, with per-line change lists for register
// writes in mid-line, a per-line cache that skips unchanged lines, and the dirty rectangle handed
// to the host at the end of each frame.

struct raster_s;
// Declared ahead of the structure so that raster_cache_setting_s can point to a raster that is not
// yet defined.
typedef struct raster_s raster_t;

// ---- Line cache ---------------------------------------------------------------------------------

typedef struct raster_cache_sprite_s {
    int mc_color_1, mc_color_2;
    int color;
    int data;
    int x_expanded;
    int x;
    int visible;
    int in_background;
    int multicolor;
} raster_cache_sprite_t;

// Sizes the sprites array in each cache record, so its index must stay within 0 to 7, although the
// sprite count in raster_sprite_status_s is set at run time.
#define RASTER_CACHE_MAX_SPRITES 8
// Room for a mode's own data in each line's record. A screen of 312 lines spends 399360 bytes on
// it, so raising the value is costly.
#define RASTER_CACHE_MODE_DATA 1280

// What one screen line looked like when it was last stored. raster_set_geometry keeps one record
// for each line of screen_height.
typedef struct raster_cache_s {
    int key;                 // line - gfx_y - y_scroll - 1 when filled
    int is_dirty;
    uint8_t x_scroll_color;
    uint8_t idle_background_color;
    int x_scroll;
    int video_mode;
    int border_only;
    int display_xstart, display_xstop;
    int sprite_count;
    int sprite_mask;
    raster_cache_sprite_t sprites[RASTER_CACHE_MAX_SPRITES];
    // Held by pointer, unlike mode_data, so assigning one record to another would leave both
    // sharing the same bytes.
    uint8_t *gfx_mask;       // 256 bytes, only with sprites
    uint8_t sprite_sprite_collisions, sprite_background_collisions;
    const uint8_t *mode_ptr; // kept by the modes' fill_cache
    int row_counter;
    int open_right_border, open_left_border;
    int border_color;        // 255 after a border-only line with changes
    uint8_t mode_data[RASTER_CACHE_MODE_DATA];
} raster_cache_t;

// ---- Change lists -------------------------------------------------------------------------------

// A change stores an int, or one of the chip's drawing pointers, which does not fit in an int.
enum raster_change_type_e { RASTER_CHANGE_INT = 0, RASTER_CHANGE_PTR = 1 };

// A delayed write: the address to change, the new value and the position x on the line where it
// takes effect. The type selects the member in both unions, so the two must be filled in alike.
typedef struct raster_change_s {
    int x;
    int type;
    union {
        int *i;
        uint8_t **p;
    } target;
    union {
        int i;
        uint8_t *p;
    } value;
} raster_change_t;

// Writes straight through the stored address, so the target must still exist when the change is
// applied, not just when it was queued. A type other than RASTER_CHANGE_INT is handled as a
// pointer.
inline void raster_change_apply(const raster_change_t *c)
{
    if (c->type == RASTER_CHANGE_INT) {
        *c->target.i = c->value.i;
    } else {
        *c->target.p = c->value.p;
    }
}

// Starting capacity of a list; the first doubling makes it 2048.
#define RASTER_CHANGES_INITIAL 1024

// Grows when full, doubling, so a writer in every cycle never overruns it.
typedef struct raster_change_list_s {
    // Entries from 0 to count - 1 are in use, and count never exceeds capacity.
    unsigned int count;
    unsigned int capacity;
    // Growing can move the array, so a pointer to an entry must not be kept while more are added.
    raster_change_t *actions;
} raster_change_list_t;

// Changes are kept apart by what they affect, since positions differ: foreground changes are
// placed by text column, background, border and sprite changes by x, and changes for the next line
// carry no position.
typedef struct raster_changes_s {
    raster_change_list_t *background;
    raster_change_list_t *foreground;
    raster_change_list_t *border;
    raster_change_list_t *sprites;
    raster_change_list_t *next_line;
    int have_on_this_line;
} raster_changes_t;

// ---- Video-mode drawing operations --------------------------------------------------------------

typedef struct raster_mode_s {
    // The range is passed by pointer, so the function can hand back the part of the line that
    // needs drawing; draw_line_cached takes such a range by value.
    int (*fill_cache)(raster_cache_t *cache, int *xs, int *xe, int rr);
    void (*draw_line_cached)(raster_cache_t *cache, int xs, int xe);
    // The drawing functions receive no raster, so a chip must find its own raster and line_ptr by
    // other means.
    void (*draw_line)(void);
    void (*draw_background)(int xs, int xe);
    // Works in whole columns, whereas draw_background takes a range in x.
    void (*draw_foreground)(int first_column, int last_column);
} raster_mode_t;

// Modes are numbered by their place in the table, from 0 to count - 1; idle_mode is such a number
// too.
typedef struct raster_mode_table_s {
    unsigned int count;
    raster_mode_t *table;
    unsigned int idle_mode;
} raster_mode_table_t;

// ---- Sprites ------------------------------------------------------------------------------------

// x, x_expanded, multicolor, in_background and color are the raster's; the rest belong to the
// chip (x_shift, x_shift_sum and mc_phase survive a reset: the chip clears them every line).
typedef struct raster_sprite_s {
    int x;
    int y;
    int x_expanded;
    int y_expanded;
    int x_shift;
    int x_shift_sum;
    int multicolor;
    int mc_phase;
    int in_background;
    int color;
    int memptr;
    int memptr_inc;
    int exp_flop;
    int dma_active;
} raster_sprite_t;

typedef struct raster_sprite_status_s {
    unsigned int count;
    raster_sprite_t *sprites;
    // line_ptr can be the visible line or the raster's scratch_line, so the function must not
    // assume that its output is shown.
    void (*draw)(uint8_t *line_ptr, uint8_t *gfx_msk);
    void (*cache)(raster_cache_t *cache);
    void (*draw_partial)(uint8_t *line_ptr, uint8_t *gfx_msk, int xs, int xe);
    // The masks have one bit for each sprite, which limits them to eight, the same as
    // RASTER_CACHE_MAX_SPRITES.
    uint8_t enabled;
    uint8_t visible_mask;
    uint8_t dma_mask;
    int mc_color_1, mc_color_2;
    uint8_t sprite_sprite_collisions;
    uint8_t sprite_background_collisions;
    // Two buffers with two separate pointers beside them, so current and new data can change
    // places without copying.
    int *data_buffer_1, *data_buffer_2;
    int *data, *new_data;
    void (*cache_init)(raster_cache_sprite_t *cs);
} raster_sprite_status_t;

// ---- The raster ---------------------------------------------------------------------------------

typedef struct raster_dirty_area_s {
    unsigned int xs, ys, xe, ye;   // inclusive; screen x without the extra border, draw-buffer rows
    // While this is nonzero the four coordinates have no meaning and must not be merged with a new
    // range.
    int empty;
} raster_dirty_area_t;

// Ties the video-cache resource to its raster: the setter receives this structure and needs both
// the stored value and the raster to apply it to.
struct raster_cache_setting_s {
    raster_t *raster;
    int value;
};

// raster_shutdown releases the modes, changes, caches, scratch line and dirty area. Viewport and
// geometry come from the canvas and are not freed separately. The sprite status has its own
// creation and destruction calls, and raster_shutdown still passes it on while destroying the
// cache records.
struct raster_s {
    viewport_t *viewport;
    geometry_t *geometry;
    raster_mode_table_t *modes;
    raster_sprite_status_t *sprite_status;
    raster_changes_t *changes;
    video_canvas_t *canvas;
    struct raster_cache_setting_s *cache_setting;
    // Must be recomputed by raster_draw_buffer_ptr_update after a change of line or of draw
    // buffer.
    uint8_t *line_ptr;        // screen column 0 of the current line
    uint8_t *scratch_line;    // sprites are drawn here on lines that are not shown
    int x_scroll, y_scroll;
    int sprite_x_scroll;
    int fg_mask_shift;
    int x_scroll_fill;
    int use_zero_mask;
    int skip_frame;
    unsigned int current_line;
    int border_color;
    int background_color;
    int idle_background_color;
    int x_scroll_color;
    int vertical_border;
    int border_line;
    int open_right_border, open_left_border;
    int display_enable_latched;
    int blank;
    int display_ystart, display_ystop;
    int display_xstart, display_xstop;
    int idle_state;
    int row_counter;
    int video_mode;
    int previous_video_mode;
    // An array of geometry->screen_height records, or null before the first raster_set_geometry.
    // The length is not stored here, so height and array must change together.
    raster_cache_t *cache;
    int cache_enabled;
    int force_repaint;
    int repainted_lines;
    raster_dirty_area_t *dirty_area;
    uint8_t gfx_mask[256];
    uint8_t zero_mask[256];
    // raster_init itself assigns none of these three hooks.
    int (*check_cached_line)(raster_t *raster, int *xs, int *xe);
    void (*draw_sprites)(raster_t *raster, raster_cache_t *cache);
    int (*update_sprite_cache)(raster_t *raster, raster_cache_t *cache, int *xs, int *xe);
    int realized;
};

// Core.
int raster_init(raster_t *raster, unsigned int num_modes);
void raster_reset(raster_t *raster);
int raster_set_geometry(raster_t *raster, unsigned int canvas_width, unsigned int canvas_height,
                        unsigned int screen_width, unsigned int screen_height, unsigned int gfx_width,
                        unsigned int gfx_height, unsigned int text_columns, unsigned int text_rows,
                        unsigned int gfx_x, unsigned int gfx_y, int screen_centered,
                        unsigned int first_displayed_line, unsigned int last_displayed_line,
                        unsigned int extra_border_left, unsigned int extra_border_right);
// Call after raster_set_geometry, whose canvas size it uses. It returns -1 on failure.
int raster_realize(raster_t *raster);
void raster_set_title(raster_t *raster, const char *name);
void raster_mode_change(void);
void raster_shutdown(raster_t *raster);
void raster_force_repaint(raster_t *raster);
void raster_skip_frame(raster_t *raster, int skip);
void raster_enable_cache(raster_t *raster, int enable);
void raster_set_canvas_refresh(raster_t *raster, int enable);
void raster_screenshot(raster_t *raster, screenshot_t *screenshot);
void raster_async_refresh(raster_t *raster, canvas_refresh_t *refresh);
void raster_draw_buffer_ptr_update(raster_t *raster);
void raster_canvas_init(raster_t *raster);
void raster_canvas_shutdown(raster_t *raster);
void raster_canvas_handle_end_of_frame(raster_t *raster);
// Must come before raster_init, which needs the canvas created here.
int raster_resources_chip_init(const char *chip_name, raster_t *raster, video_capability_t *cap);
void raster_resources_chip_shutdown(raster_t *raster);
int raster_cmdline_options_chip_init(const char *chip_name, video_capability_t *cap);

// Mode table.
void raster_modes_init(raster_mode_table_t *modes, unsigned int num_modes);
void raster_modes_set(raster_mode_table_t *modes, unsigned int num_mode,
                      int (*fill_cache)(raster_cache_t *, int *, int *, int),
                      void (*draw_line_cached)(raster_cache_t *, int, int), void (*draw_line)(void),
                      void (*draw_background)(int, int), void (*draw_foreground)(int, int));
int raster_modes_set_idle_mode(raster_mode_table_t *modes, unsigned int num_mode);
void raster_modes_shutdown(raster_mode_table_t *modes);

// Sprite status.
void raster_sprite_status_new(raster_t *raster, unsigned int num_sprites, int sprite_offset);
void raster_sprite_status_reset(raster_sprite_status_t *status, int sprite_offset);
void raster_sprite_status_destroy(raster_t *raster);
void raster_sprite_status_set_draw_function(raster_sprite_status_t *status,
                                            void (*func)(uint8_t *, uint8_t *));
void raster_sprite_status_set_cache_function(raster_sprite_status_t *status, void (*func)(raster_cache_t *));
void raster_sprite_status_set_draw_partial_function(raster_sprite_status_t *status,
                                                    void (*func)(uint8_t *, uint8_t *, int, int));
void raster_sprite_reset(raster_sprite_t *sprite, int sprite_offset);
void raster_sprite_cache_init(raster_cache_sprite_t *cs);

// Line cache records.
void raster_cache_new(raster_cache_t *cache, raster_sprite_status_t *status);
void raster_cache_destroy(raster_cache_t *cache, raster_sprite_status_t *status);
// Takes the address of the pointer because resizing can move the array.
void raster_cache_realloc(raster_cache_t **cache, unsigned int screen_height);

// Change lists.
void raster_changes_init(raster_t *raster);
void raster_changes_remove_all(raster_changes_t *changes);
void raster_changes_shutdown(raster_t *raster);
// ptr is written when the change is applied, so it must point to storage that lives until then.
void raster_changes_add_background(raster_t *raster, int x, int *ptr, int value);
void raster_changes_add_foreground(raster_t *raster, int column, int *ptr, int value);
void raster_changes_add_border(raster_t *raster, int x, int *ptr, int value);
void raster_changes_add_sprites(raster_t *raster, int x, int *ptr, int value);
void raster_changes_add_next_line(raster_t *raster, int *ptr, int value);
// The same for the chip's drawing pointers.
void raster_changes_add_foreground_ptr(raster_t *raster, int column, uint8_t **ptr, uint8_t *value);
// Only the pointer is queued, not the bytes behind it.
void raster_changes_add_next_line_ptr(raster_t *raster, uint8_t **ptr, uint8_t *value);
void raster_changes_apply_all(raster_change_list_t *list);

// Line engine.
void raster_line_emulate(raster_t *raster);
void raster_line_changes_sprite_init(raster_t *raster);
int raster_line_get_real_mode(raster_t *raster);
void raster_line_fill_xsmooth_region(raster_t *raster);
void raster_line_draw_borders(raster_t *raster);

#endif
