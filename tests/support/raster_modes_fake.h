#ifndef ZUVO_TESTS_SUPPORT_RASTER_MODES_FAKE_H
#define ZUVO_TESTS_SUPPORT_RASTER_MODES_FAKE_H

// A two-mode table for driving the raster engine without a video chip. Mode 0 draws each of the
// 40 character columns of the graphics window as 8 pixels of one colour, taken from a per-line
// array of colours (the "chip data"); mode 1 is the idle mode, the graphics window in the idle
// background colour. The line cache keeps the 40 colours of a line in the record's mode data.

#include <cstring>

#include "raster/raster.h"

namespace raster_modes_fake {

constexpr unsigned int columns = 40;
constexpr unsigned int max_lines = 320;

inline raster_t *raster = nullptr;
inline uint8_t chip_data[max_lines][columns];
inline int calls_draw_line = 0, calls_draw_cached = 0, calls_background = 0, calls_foreground = 0;

inline uint8_t *column_ptr(int column)
{
    return raster->line_ptr + raster->geometry->gfx_x + raster->x_scroll + column * 8;
}

inline const uint8_t *line_data(void)
{
    return chip_data[raster->current_line % max_lines];
}

inline int text_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    const uint8_t *data = line_data();
    int first = -1, last = -1;
    for (int c = 0; c < (int)columns; c++) {
        if (rr || cache->mode_data[c] != data[c]) {
            cache->mode_data[c] = data[c];
            if (first < 0) {
                first = c;
            }
            last = c;
        }
    }
    if (first < 0) {
        return 0;
    }
    *xs = first;
    *xe = last;
    return 1;
}

inline void text_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    calls_draw_cached++;
    for (int c = xs; c <= xe; c++) {
        memset(column_ptr(c), cache->mode_data[c], 8);
    }
}

inline void text_draw_line(void)
{
    calls_draw_line++;
    const uint8_t *data = line_data();
    for (int c = 0; c < (int)columns; c++) {
        memset(column_ptr(c), data[c], 8);
    }
}

inline void text_draw_background(int xs, int xe)
{
    calls_background++;
    memset(raster->line_ptr + xs, raster->background_color, (size_t)(xe - xs + 1));
}

inline void text_draw_foreground(int first, int last)
{
    calls_foreground++;
    const uint8_t *data = line_data();
    for (int c = first; c <= last; c++) {
        memset(column_ptr(c), data[c], 8);
    }
}

inline int idle_fill_cache(raster_cache_t *, int *xs, int *xe, int rr)
{
    *xs = 0;
    *xe = (int)columns - 1;
    return rr;
}

inline void idle_draw_line_cached(raster_cache_t *, int xs, int xe)
{
    for (int c = xs; c <= xe; c++) {
        memset(column_ptr(c), raster->idle_background_color, 8);
    }
}

inline void idle_draw_line(void)
{
    idle_draw_line_cached(nullptr, 0, (int)columns - 1);
}

inline void idle_draw_foreground(int first, int last)
{
    idle_draw_line_cached(nullptr, first, last);
}

// Fills the two rows of r's table, idle mode 1.
inline void install(raster_t *r)
{
    raster = r;
    raster_modes_set(r->modes, 0, text_fill_cache, text_draw_line_cached, text_draw_line, text_draw_background,
                     text_draw_foreground);
    raster_modes_set(r->modes, 1, idle_fill_cache, idle_draw_line_cached, idle_draw_line, text_draw_background,
                     idle_draw_foreground);
    raster_modes_set_idle_mode(r->modes, 1);
}

}  // namespace raster_modes_fake

#endif
