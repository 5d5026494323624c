// The VIC-II's interrupt output: the raster compare, the collision flags and the light pen latch.

#include "c64/c64hooks.h"
#include "core/interrupt.h"
#include "vicii/viciitypes.h"

namespace {

CLOCK frame_cycles(void)
{
    return (CLOCK)vicii.cycles_per_line * (CLOCK)vicii.lines_per_frame;
}

void set_output(int active, CLOCK clk)
{
    interrupt_set_irq(maincpu_int_status, vicii.irq_source, active ? IK_IRQ : 0, clk);
}

// Start of the current line, and of line 0 one cycle later.
CLOCK compare_clk_of_this_line(void)
{
    // Rounding down works because the clock counts whole lines from 0: with 63 cycles a line,
    // clock 1000 gives 945.
    CLOCK start = maincpu_clk - maincpu_clk % (CLOCK)vicii.cycles_per_line;
    return vicii_raster_y() == 0 ? start + 1 : start;
}

}  // namespace

void vicii_irq_init(void)
{
    vicii.irq_source = interrupt_cpu_status_int_new(maincpu_int_status, "VICII");
    vicii.irq_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterIrq", vicii_irq_alarm_handler, nullptr);
}

void vicii_irq_set_line(void)
{
    // Bit 7 sums up the enabled sources: flags 0x04 with enable 0x04 become 0x84, with enable 0x01
    // they stay 0x04 and the line is released.
    if (vicii.regs[0x1a] & vicii.irq_flags & 0x0f) {
        vicii.irq_flags |= 0x80;
        set_output(1, maincpu_clk);
    } else {
        vicii.irq_flags &= 0x7f;
        set_output(0, maincpu_clk);
    }
}

// Tests the flags with bit 0 already added, so the new source counts at once. The clock is a
// parameter because a late alarm must date the interrupt at the compare, not at now.
void vicii_irq_raster_set(CLOCK clk)
{
    if (vicii.regs[0x1a] & (vicii.irq_flags | 1) & 0x0f) {
        vicii.irq_flags |= 0x81;
        set_output(1, clk);
    } else {
        vicii.irq_flags = (vicii.irq_flags & 0x7f) | 1;
        set_output(0, clk);
    }
}

void vicii_irq_lightpen_set(CLOCK clk)
{
    if (vicii.regs[0x1a] & (vicii.irq_flags | 8) & 0x0f) {
        vicii.irq_flags |= 0x88;
        set_output(1, clk);
    } else {
        vicii.irq_flags = (vicii.irq_flags & 0x7f) | 8;
        set_output(0, clk);
    }
}

void vicii_irq_sscoll_set(void)
{
    vicii.irq_flags |= 0x04;
    vicii_irq_set_line();
}

void vicii_irq_sbcoll_set(void)
{
    vicii.irq_flags |= 0x02;
    vicii_irq_set_line();
}

void vicii_irq_sscoll_clear(void)
{
    vicii.irq_flags &= 0xfb;
    vicii_irq_set_line();
}

void vicii_irq_sbcoll_clear(void)
{
    vicii.irq_flags &= 0xfd;
    vicii_irq_set_line();
}

void vicii_irq_set_raster_line(unsigned int line)
{
    // CLOCK_MAX means no alarm is armed, so the same line must still go through; the snapshot load
    // relies on this to rearm.
    if (line == vicii.irq_line && vicii.irq_clk != CLOCK_MAX) {
        return;
    }
    // A 9-bit compare can name a line the frame lacks, such as 400 of 312; it never matches, but
    // is remembered.
    if (line < (unsigned int)vicii.lines_per_frame) {
        CLOCK lines = maincpu_clk / (CLOCK)vicii.cycles_per_line;
        unsigned int r = vicii_raster_y();
        vicii.irq_clk = (lines + line - r) * (CLOCK)vicii.cycles_per_line;
        if (line == 0) {
            vicii.irq_clk += 1 + frame_cycles();
        } else if (r >= line) {
            // The current line counts as past, so a match with it is left to
            // vicii_irq_check_state.
            vicii.irq_clk += frame_cycles();
        }
        alarm_set(vicii.irq_alarm, vicii.irq_clk);
    } else {
        vicii.irq_clk = CLOCK_MAX;
        alarm_unset(vicii.irq_alarm);
    }
    vicii.irq_line = line;
}

void vicii_irq_next_frame(void)
{
    // Steps from the compare clock, not from now, so a late alarm causes no drift.
    vicii.irq_clk += frame_cycles();
    alarm_set(vicii.irq_alarm, vicii.irq_clk);
}

void vicii_irq_alarm_handler(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    // Must come before the step to the next frame, which overwrites irq_clk.
    vicii_irq_raster_set(vicii.irq_clk);
    vicii_irq_next_frame();
}

void vicii_irq_check_state(BYTE value, unsigned int is_d011)
{
    // Each register replaces its own part of the 9-bit line: compare 0x37 with 0x80 stored in
    // $D011 becomes 0x137.
    unsigned int line = is_d011 ? (vicii.irq_line & 0xff) | ((value & 0x80u) << 1)
                                : (vicii.irq_line & 0x100) | value;
    if (line == vicii.irq_line) {
        return;
    }
    // Saved first because vicii_irq_set_raster_line replaces both.
    unsigned int old_line = vicii.irq_line;
    CLOCK old_clk = vicii.irq_clk;
    vicii_irq_set_raster_line(line);
    if (!(vicii.regs[0x1a] & 1)) {
        return;
    }

    unsigned int r = vicii_raster_y();
    unsigned int c = vicii_raster_cycle();
    int trigger = 0;
    if (maincpu_rmw_flag) {
        unsigned int rp = r;
        if (is_d011) {
            if (c == 0 && (r & 0xff) == 0) {
                rp = r == 0 ? (unsigned int)vicii.lines_per_frame - 1 : r - 1;
            }
            if (rp != old_line && (rp & 0xff) == (old_line & 0xff)) {
                trigger = 1;
            }
        } else {
            if (c == 0) {
                rp = r == 0 ? (unsigned int)vicii.lines_per_frame - 1 : r - 1;
            }
            if (rp != old_line && (rp & 0x100) == (old_line & 0x100)) {
                trigger = 1;
            }
        }
    }
    // The old compare is due in this line and its alarm has not run, or irq_clk would be a frame
    // on. Rearming dropped it, so it is raised here with its own clock.
    if (trigger == 0 && old_clk == compare_clk_of_this_line()) {
        trigger = 2;
    }

    if ((line == r && old_line != r) || trigger == 1) {
        vicii_irq_raster_set(maincpu_clk);
    } else if (trigger == 2) {
        vicii_irq_raster_set(old_clk);
    }
}

// ---- Light pen ------------------------------------------------------------------------------------

void vicii_set_light_pen(CLOCK mclk, int state)
{
    if (!vicii.ready) {
        return;
    }
    if (state) {
        vicii_trigger_light_pen(mclk);
    }
    vicii.lp_state = state;
}

void vicii_trigger_light_pen(CLOCK mclk)
{
    // The first pulse wins: later ones leave the latched position alone until lp_triggered is
    // reset.
    if (vicii.lp_triggered || !vicii.ready) {
        return;
    }
    vicii.lp_triggered = 1;
    // Eight pixels a cycle, zero at cycle 13. Cycle 20 gives 56, so lp_x is 56 / 2 + 2 = 30 plus
    // the extra; earlier cycles wrap round.
    int x = (int)(mclk % (CLOCK)vicii.cycles_per_line) * 8 - 104;
    if (x < 0) {
        x += vicii.sprite_wrap_x;
    }
    vicii.lp_x = x / 2 + 2 + vicii.lp_x_extra;
    vicii.lp_x_extra = 0;
    vicii.lp_y = (int)((mclk / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.lines_per_frame);
    vicii_irq_lightpen_set(mclk);
}

CLOCK vicii_lightpen_timing(int x, int y)
{
    int a = x - vicii.left_border_width + 128;
    if (a < 104 || !vicii.ready) {
        return 0;
    }
    // The pixel pair inside the cycle, which a clock cannot carry: a = 134 gives cycle 16 and
    // extra 3. vicii_trigger_light_pen adds it once and resets it.
    vicii.lp_x_extra = (a >> 1) & 3;
    return (maincpu_clk - maincpu_clk % (CLOCK)vicii.cycles_per_line)
           + (CLOCK)(y + vicii.first_displayed_line) * (CLOCK)vicii.cycles_per_line + (CLOCK)(a >> 3);
}
