// Stand-in for the parts of the VIC-II not built yet: there are no sprites, every video mode
// paints the background colour, and no snapshot module is written.

#include <cstring>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "vicii/viciitypes.h"

namespace {

void paint(int from, int to, int color)
{
    raster_t *r = &vicii.raster;
    from = from < 0 ? 0 : from;
    to = to >= (int)r->geometry->screen_width ? (int)r->geometry->screen_width - 1 : to;
    if (to >= from) {
        memset(r->line_ptr + from, color, (size_t)(to - from + 1));
    }
}

void paint_graphics(int color)
{
    const raster_t *r = &vicii.raster;
    int x = r->geometry->gfx_x + r->x_scroll;
    paint(x, x + (int)r->geometry->gfx_width - 1, color);
}

int fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    BYTE color = (BYTE)vicii.raster.background_color;
    if (!rr && cache->mode_data[0] == color) {
        return 0;
    }
    cache->mode_data[0] = color;
    *xs = 0;
    *xe = 39;
    return 1;
}

void draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    (void)xs;
    (void)xe;
    paint_graphics(cache->mode_data[0]);
}

void draw_line(void)
{
    paint_graphics(vicii.raster.background_color);
}

void draw_background(int xs, int xe)
{
    paint(xs, xe, vicii.raster.background_color);
}

void draw_foreground(int first_column, int last_column)
{
    (void)first_column;
    (void)last_column;
}

}  // namespace

void vicii_draw_init(void)
{
    for (unsigned int mode = 0; mode < VICII_NUM_VMODES; mode++) {
        raster_modes_set(vicii.raster.modes, mode, fill_cache, draw_line_cached, draw_line, draw_background,
                         draw_foreground);
    }
}

void vicii_sprites_init(void)
{
}

void vicii_sprites_init_sprline(void)
{
}

void vicii_sprites_reset_xshift(void)
{
}

void vicii_sprites_reset_sprline(void)
{
}

void vicii_sprites_shutdown(void)
{
}

void vicii_sprites_store(unsigned int reg, BYTE value)
{
    vicii.regs[reg] = reg >= 0x25 ? (BYTE)(value & 0x0f) : value;
}

// No chip alarm may fire while the other modules are read.
void vicii_snapshot_prepare(void)
{
    if (!vicii.ready) {
        return;
    }
    vicii.fetch_clk = vicii.draw_clk = vicii.irq_clk = CLOCK_MAX;
    alarm_unset(vicii.fetch_alarm);
    alarm_unset(vicii.draw_alarm);
    alarm_unset(vicii.irq_alarm);
}

// No module is written; after a read the chip's line and alarms follow the restored clock.
int vicii_snapshot_write_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int vicii_snapshot_read_module(struct snapshot_s *s)
{
    (void)s;
    if (!vicii.ready) {
        return 0;
    }
    CLOCK cpl = (CLOCK)vicii.cycles_per_line;
    vicii.line_clk = maincpu_clk - maincpu_clk % cpl;
    vicii.raster.current_line = (unsigned int)((maincpu_clk / cpl) % (CLOCK)vicii.lines_per_frame);
    vicii.draw_clk = vicii.line_clk + (CLOCK)vicii.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);
    vicii.fetch_state = 0;
    vicii.fetch_clk = vicii.line_clk + 11;
    if (vicii.fetch_clk < maincpu_clk) {
        vicii.fetch_clk += cpl;
    }
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
    vicii.irq_clk = CLOCK_MAX;
    vicii_irq_set_raster_line(vicii.irq_line);
    return 0;
}
