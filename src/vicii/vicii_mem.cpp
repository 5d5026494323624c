// The VIC-II's register reads and the control, memory, interrupt and colour stores. A store
// that changes what is drawn becomes a raster change at the beam position of its cycle.

#include "c64/c64hooks.h"
#include "vicii/viciitypes.h"

namespace {

// Screen x of a cycle: cycle 17 is the left edge of the graphics area.
int cycle_x(unsigned int cycle)
{
    // Cycles before 17 give positions left of the graphics: cycle 20 is 24 pixels into them, cycle
    // 16 is 8 pixels before.
    return vicii.left_border_width + 8 * ((int)cycle - 17);
}

// In cycle 0 of line 0 the counter still shows the last line of the frame.
unsigned int raster_y_for_read(void)
{
    unsigned int line = vicii_raster_y();
    if (line == 0 && vicii_raster_cycle() == 0) {
        return (unsigned int)vicii.lines_per_frame - 1;
    }
    return line;
}

BYTE read_d019(void)
{
    unsigned int r = vicii_raster_y();
    // The compare has been reached but its alarm has not run, since running it moves irq_clk a
    // frame on. The read shows the raster flag, and bit 7 if enabled, without changing irq_flags.
    if (r == vicii.irq_line && vicii.irq_clk != CLOCK_MAX && maincpu_clk >= vicii.irq_clk) {
        return (BYTE)(vicii.irq_flags | ((vicii.regs[0x1a] & 1) ? 0xf1 : 0x71));
    }
    return (BYTE)(vicii.irq_flags | 0x70);
}

BYTE read_register(unsigned int reg, bool peek)
{
    switch (reg) {
    case 0x11:
        return (BYTE)((vicii.regs[0x11] & 0x7f) | ((raster_y_for_read() & 0x100) >> 1));
    case 0x12:
        return (BYTE)(raster_y_for_read() & 0xff);
    case 0x13:
        return (BYTE)vicii.lp_x;
    case 0x14:
        return (BYTE)vicii.lp_y;
    case 0x16:
        return vicii.regs[0x16] | 0xc0;
    case 0x18:
        return vicii.regs[0x18] | 0x01;
    case 0x19:
        return read_d019();
    case 0x1a:
        return vicii.regs[0x1a] | 0xf0;
    case 0x1e:
    case 0x1f: {
        BYTE *latch = reg == 0x1e ? &vicii.ss_collisions : &vicii.sb_collisions;
        // A peek leaves before anything is cleared, and shows the latch even when that kind of
        // collision is disabled.
        if (peek) {
            return *latch;
        }
        int enabled = reg == 0x1e ? vicii_resources.sprite_sprite_collisions_enabled
                                  : vicii_resources.sprite_background_collisions_enabled;
        // A real read empties the latch and drops its interrupt flag. The output stays active if
        // another enabled source is still set.
        if (reg == 0x1e) {
            vicii_irq_sscoll_clear();
        } else {
            vicii_irq_sbcoll_clear();
        }
        BYTE value = 0;
        if (enabled) {
            value = *latch;
            vicii.regs[reg] = value;
        }
        *latch = 0;
        return value;
    }
    default:
        break;
    }
    if (reg >= 0x20 && reg <= 0x2e) {
        return vicii.regs[reg] | 0xf0;
    }
    if (reg >= 0x2f) {
        return 0xff;
    }
    return vicii.regs[reg];
}

void store_d011(BYTE value, unsigned int cycle, unsigned int line)
{
    raster_t *r = &vicii.raster;
    // Takes only bit 7 from the value and the rest of the compare from irq_line, so it does not
    // matter that regs[0x11] still holds the old value.
    vicii_irq_check_state(value, 1);

    int old_allow = vicii.allow_bad_lines;
    // In cycle 0 of the first DMA line bit 4 decides alone, so it can also take the permission
    // away.
    if (line == (unsigned int)vicii.first_dma_line && cycle == 0) {
        vicii.allow_bad_lines = (value & 0x10) ? 1 : 0;
    }
    // Looking at the cycle before covers the rest of that line and cycle 0 of the next. Here bit 4
    // can only grant bad lines: setting it for one cycle is enough for the frame.
    CLOCK prev = maincpu_clk - 1;
    if ((prev / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.lines_per_frame == (CLOCK)vicii.first_dma_line
        && (value & 0x10)) {
        vicii.allow_bad_lines = 1;
    }
    // Bad lines depend on the scroll and the permission, so a change of either needs a new check.
    // It comes before y_scroll is replaced, as the comparison needs the old one.
    if (((value & 7) != r->y_scroll || old_allow != vicii.allow_bad_lines)
        && line >= (unsigned int)vicii.first_dma_line && line <= (unsigned int)vicii.last_dma_line) {
        vicii_badline_check_state(value, (int)cycle, line, old_allow);
    }
    r->y_scroll = value & 7;

    // The row count changed. Moving the limits is not enough when the beam is in a limit line:
    // past cycle 0 the border state is set here directly.
    if ((value ^ vicii.regs[0x11]) & 0x08) {
        if (value & 0x08) {
            r->display_ystart = vicii.row25_start_line;
            r->display_ystop = vicii.row25_stop_line;
            if (line == (unsigned int)vicii.row24_stop_line && cycle > 0) {
                r->vertical_border = 1;
            } else {
                if (!r->blank && line == (unsigned int)vicii.row24_start_line && cycle > 0) {
                    r->vertical_border = 0;
                }
                if (line == (unsigned int)vicii.row25_start_line && cycle > 0 && !r->blank) {
                    r->vertical_border = 0;
                }
            }
        } else {
            r->display_ystart = vicii.row24_start_line;
            r->display_ystop = vicii.row24_stop_line;
            if (!r->blank && line == (unsigned int)vicii.row25_start_line && cycle > 0) {
                r->vertical_border = 0;
            }
            if (line == (unsigned int)vicii.row25_stop_line && cycle > 0) {
                r->vertical_border = 1;
            }
        }
    }
    // Uses the limits just chosen, but the blank state from before this store, which is replaced
    // only below.
    if ((int)line == r->display_ystart && cycle > 0 && !r->blank) {
        r->display_enable_latched = 1;
    }

    vicii.regs[0x11] = value;
    r->blank = (value & 0x10) ? 0 : 1;
    vicii_update_video_mode(cycle);
}

// A border edge the beam has already passed can only move from the next line on.
void set_now_or_next_line(bool now, int *field, int value)
{
    if (now) {
        *field = value;
    } else {
        raster_changes_add_next_line(&vicii.raster, field, value);
    }
}

void store_d016(BYTE value, unsigned int cycle)
{
    raster_t *r = &vicii.raster;
    int xo = vicii.regs[0x16] & 7, xn = value & 7;
    int l = vicii.left_border_width;
    int x = cycle_x(cycle);
    int c = (int)cycle;

    // A larger scroll opens a gap: from 2 to 5, three pixels are filled with background. The
    // sprite mask is zeroed between the old and the new graphics position.
    if (xn > xo) {
        raster_changes_add_background(r, x, &r->x_scroll_fill, xn - xo);
        raster_changes_add_sprites(r, l + 8 + xo + 8 * (c - 17), &r->use_zero_mask, 1);
        raster_changes_add_sprites(r, l + 8 + xn + 8 * (c - 17), &r->use_zero_mask, 0);
    }
    if (xn < xo && c < 56) {
        raster_changes_add_foreground(r, c - 17, &r->fg_mask_shift, xo - xn);
    }
    // Foreground changes take a character column, background and sprite changes a pixel position.
    if (xn != xo) {
        raster_changes_add_foreground(r, c - 16, &r->x_scroll, xn);
        raster_changes_add_sprites(r, l + 8 + xn + 8 * (c - 17), &r->sprite_x_scroll, xn);
    }
    if ((value ^ vicii.regs[0x16]) & 0x08) {
        if (value & 0x08) {
            set_now_or_next_line(c < 18, &r->display_xstart, l);
            set_now_or_next_line(c < 57, &r->display_xstop, l + 320);
            if (c == 17) {
                r->border_line = 1;
            }
        } else {
            set_now_or_next_line(c < 18, &r->display_xstart, l + 7);
            set_now_or_next_line(c < 57, &r->display_xstop, l + 311);
            // Cycle 56 is at pixel 312 of the graphics area, past the narrow stop at 311 and
            // before the wide one at 320. The beam meets neither, so the right border stays open.
            if (c == 56
                && (r->open_left_border || (!r->vertical_border && (int)r->current_line != r->display_ystop))) {
                r->open_right_border = 1;
                if (vicii.xsmooth_color_source == 2) {
                    raster_changes_add_background(r, l + 312, &r->x_scroll_color, vicii.last_matrix_byte & 0x0f);
                } else if (vicii.xsmooth_color_source == 4) {
                    // The top two bits of the matrix byte pick one of four background registers:
                    // 0x80 gives 2, so $D023.
                    raster_changes_add_background(r, l + 312, &r->x_scroll_color,
                                                  vicii.regs[0x21 + (vicii.last_matrix_byte >> 6)]);
                }
            }
        }
    }
    vicii.regs[0x16] = value;
    vicii_update_video_mode(cycle);
}

void store_d019(BYTE value)
{
    CLOCK clk = maincpu_clk;
    bool armed = vicii.irq_line < (unsigned int)vicii.lines_per_frame;
    if (maincpu_rmw_flag) {
        // A read-modify-write instruction first writes back the value it read, which acknowledges
        // the flags set in it. vicii_read kept that value for this purpose.
        vicii.irq_flags &= ~((vicii.last_read_byte & 0x0f) | 0x80);
        // That first write came one cycle earlier, hence clk - 1 here and clk below.
        if (armed && vicii.irq_clk < clk - 1) {
            if (vicii.irq_clk == clk - 2) {
                vicii_irq_next_frame();
            } else {
                vicii_irq_alarm_handler(0, nullptr);
            }
        }
    }
    // The compare passed but its alarm has not run. For a store at clock 1000, a compare at 999 is
    // swallowed and moved a frame on; one at 998 is raised first and its flag then cleared below.
    if ((value & 1) && armed && vicii.irq_clk < clk) {
        if (vicii.irq_clk == clk - 1) {
            vicii_irq_next_frame();
        } else {
            vicii_irq_alarm_handler(0, nullptr);
        }
    }
    // A 1 clears its flag: 0x85 with 0x01 stored leaves 0x04, and vicii_irq_set_line sets bit 7
    // again if that source is enabled.
    vicii.irq_flags &= ~((value & 0x0f) | 0x80);
    vicii_irq_set_line();
}

void store_color(unsigned int reg, BYTE value, unsigned int cycle)
{
    raster_t *r = &vicii.raster;
    BYTE image = (BYTE)((value & 0x0f) | (vicii.regs[reg] & 0xf0));
    // Storing the same colour adds no raster change.
    if (image == vicii.regs[reg]) {
        return;
    }
    vicii.regs[reg] = image;
    int x = cycle_x(cycle);
    int color = image & 0x0f;
    switch (reg) {
    case 0x20:
        raster_changes_add_border(r, x, &r->border_color, color);
        break;
    case 0x21:
        // In the illegal modes the idle background stays black, while background_color still
        // follows the register.
        if (!vicii.force_black_bg) {
            raster_changes_add_background(r, x, &r->idle_background_color, color);
            raster_changes_add_background(r, x, &r->x_scroll_color, color);
        }
        raster_changes_add_background(r, x, &r->background_color, color);
        break;
    default:
        // The register is already updated, so the scroll gap gets the new colour if the last
        // matrix byte selects this one.
        if (vicii.video_mode == VICII_EXTENDED_TEXT_MODE) {
            raster_changes_add_background(r, x, &r->x_scroll_color,
                                          vicii.regs[0x21 + (vicii.last_matrix_byte >> 6)] & 0x0f);
        }
        raster_changes_add_foreground(r, (int)cycle - 16, &vicii.bg_color_ext[reg - 0x22], color);
        break;
    }
}

}  // namespace

BYTE vicii_read(WORD addr)
{
    // The 64 registers repeat through the address range: $D051 is $D011.
    unsigned int reg = addr & 0x3f;
    if (!vicii.ready) {
        return vicii_peek(addr);
    }
    // Due alarms run first, so that the flags and latches read are those of this cycle.
    vicii_handle_pending_alarms(0);
    BYTE value = read_register(reg, false);
    if (reg == 0x11 || reg == 0x12 || reg == 0x19) {
        vicii.last_read_byte = value;
    }
    return value;
}

BYTE vicii_peek(WORD addr)
{
    unsigned int reg = addr & 0x3f;
    // Chip tests run the memory map without a VIC-II: the register image answers, without a beam.
    if (!vicii.ready && (reg == 0x11 || reg == 0x12 || reg == 0x19)) {
        return reg == 0x19 ? (BYTE)(vicii.irq_flags | 0x70) : vicii.regs[reg];
    }
    return read_register(reg, true);
}

void vicii_store(WORD addr, BYTE value)
{
    unsigned int reg = addr & 0x3f;
    if (!vicii.ready) {
        vicii.regs[reg] = value;
        return;
    }
    vicii_handle_pending_alarms_external_write();
    // A line that is due must be drawn before the store, or it would show the new value.
    if (maincpu_clk >= vicii.draw_clk) {
        vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
    }
    unsigned int cycle = vicii_raster_cycle();
    unsigned int line = vicii_raster_y();

    switch (reg) {
    case 0x11:
        store_d011(value, cycle, line);
        return;
    case 0x12:
        // The same value again cannot move the compare. $D011 has no such shortcut, because the
        // cycle of a store alone can affect bad lines.
        if (value != vicii.regs[0x12]) {
            vicii.regs[0x12] = value;
            vicii_irq_check_state(value, 0);
        }
        return;
    case 0x16:
        store_d016(value, cycle);
        return;
    case 0x18:
        if (value != vicii.regs[0x18]) {
            vicii.regs[0x18] = value;
            vicii_update_memory_ptrs(cycle);
        }
        return;
    case 0x19:
        store_d019(value);
        return;
    case 0x1a:
        vicii.regs[0x1a] = value & 0x0f;
        // Enabling a source whose flag is already set raises the interrupt at once, and disabling
        // it releases the output.
        vicii_irq_set_line();
        return;
    // The light pen and collision registers ignore stores.
    case 0x13:
    case 0x14:
    case 0x1e:
    case 0x1f:
        return;
    default:
        break;
    }
    if (reg >= 0x20 && reg <= 0x24) {
        store_color(reg, value, cycle);
    } else if (reg < 0x2f) {
        // Gets what the cases above leave below $D02F; stores from there up have no effect.
        vicii_sprites_store(reg, value);
    }
}
