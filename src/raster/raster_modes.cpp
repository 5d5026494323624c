// The table of drawing operations per video mode, and the idle mode that replaces the current
// mode while the chip is in idle state.

#include "frame/lib.h"
#include "raster/raster.h"

void raster_modes_init(raster_mode_table_t *modes, unsigned int num_modes)
{
    modes->count = num_modes;
    modes->table = static_cast<raster_mode_t *>(lib_calloc(num_modes > 0 ? num_modes : 1, sizeof(raster_mode_t)));
    modes->idle_mode = 0;
}

void raster_modes_set(raster_mode_table_t *modes, unsigned int num_mode,
                      int (*fill_cache)(raster_cache_t *, int *, int *, int),
                      void (*draw_line_cached)(raster_cache_t *, int, int), void (*draw_line)(void),
                      void (*draw_background)(int, int), void (*draw_foreground)(int, int))
{
    raster_mode_t *m = &modes->table[num_mode];
    m->fill_cache = fill_cache;
    m->draw_line_cached = draw_line_cached;
    m->draw_line = draw_line;
    m->draw_background = draw_background;
    m->draw_foreground = draw_foreground;
}

int raster_modes_set_idle_mode(raster_mode_table_t *modes, unsigned int num_mode)
{
    if (num_mode >= modes->count) {
        return -1;
    }
    modes->idle_mode = num_mode;
    return 0;
}

void raster_modes_shutdown(raster_mode_table_t *modes)
{
    lib_free(modes->table);
    modes->table = nullptr;
}
