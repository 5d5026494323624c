// Stand-in for the parts of the VIC-II not built yet: nothing is fetched and no cycle is stolen,
// no sprite data reaches the sprites, the VIC bank stores go straight to RAM, every video mode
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

// Without the chip's fetches the bus carries the idle fetch from the top of the VIC bank.
BYTE vicii_read_phi1(void)
{
    return mem_ram[(vicii.vbank_phi1 + 0x3fff) & 0xffff];
}

BYTE vicii_read_phi1_lowlevel(void)
{
    return vicii_read_phi1();
}

void vicii_mem_vbank_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void vicii_mem_vbank_39xx_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void vicii_mem_vbank_3fxx_store(WORD addr, BYTE value)
{
    mem_ram[addr] = value;
}

void vicii_fetch_init(void)
{
    vicii.fetch_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterFetch", vicii_fetch_alarm_handler, nullptr);
}

// Nothing is fetched: the first fetch point disarms the alarm.
void vicii_fetch_alarm_handler(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    vicii.fetch_clk = CLOCK_MAX;
    alarm_unset(vicii.fetch_alarm);
}

void vicii_badline_check_state(BYTE value, int cycle, unsigned int line, int old_allow_bad_lines)
{
    (void)value;
    (void)cycle;
    (void)line;
    (void)old_allow_bad_lines;
}

void vicii_draw_init(void)
{
    for (unsigned int mode = 0; mode < VICII_NUM_VMODES; mode++) {
        raster_modes_set(vicii.raster.modes, mode, fill_cache, draw_line_cached, draw_line, draw_background,
                         draw_foreground);
    }
}

// memptr_inc after a Y-expansion crunch, by memptr.
const int vicii_sprites_crunch_table[64] = {
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8,   7,   8, 1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -8,  -9,  -8,
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8,   7,   8, 1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -40, -41, 0,
};

void vicii_snapshot_prepare(void)
{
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
    vicii.fetch_clk = CLOCK_MAX;
    alarm_unset(vicii.fetch_alarm);
    vicii.irq_clk = CLOCK_MAX;
    vicii_irq_set_raster_line(vicii.irq_line);
    return 0;
}
