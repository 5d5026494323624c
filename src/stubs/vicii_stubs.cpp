// Stand-in for the part of the VIC-II not built yet: no snapshot module is written.

#include "vicii/viciitypes.h"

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
