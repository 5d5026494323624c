// Stores of the sprite registers. A change in the middle of a line takes effect at the pixel
// where the chip's sprite sequencer sees it; an enable or Y write in the cycle after the sprite
// DMA check makes that check run again, so a sprite can still start on the current line.

#include "vicii/viciitypes.h"

namespace {

// Screen x of the beam, eight pixels to the cycle, with cycle 17 at the left edge of the display
// area. The cast keeps earlier cycles signed: with a 32-pixel border, cycle 10 gives 32 - 56 =
// -24.
int beam_x(unsigned int cycle)
{
    return vicii.left_border_width + 8 * ((int)cycle - 17);
}

void rearm_fetch(CLOCK t)
{
    vicii.fetch_state = 1;
    // Must match the alarm's time, since store_enable compares against it.
    vicii.fetch_clk = t;
    alarm_set(vicii.fetch_alarm, t);
}

int reg_x(int n, BYTE high)
{
    return (((high >> n) & 1) << 8) | vicii.regs[2 * n];
}

void store_enable(BYTE value, unsigned int c)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    const unsigned int fetch_cycle = (unsigned int)vicii.sprite_fetch_cycle;
    // Only bits going from 0 to 1 count: 0x03 followed by 0x05 leaves 0x04. This needs the old
    // register value, so regs[0x15] is written last.
    if (c == fetch_cycle + 1 && (value & ~vicii.regs[0x15]) != 0) {
        rearm_fetch(maincpu_clk);
    }
    // With no sprite enabled or visible the alarm may be due much later, so the next check cycle
    // is worked out here. Outside the DMA window, on a 63-cycle line with the check at 54, a store
    // at cycle 60 gives 63 + 54 = 117 cycles from the line start.
    if (st->enabled == 0 && st->visible_mask == 0 && value != 0) {
        const CLOCK line_start = maincpu_clk - c;
        const unsigned int line = vicii.raster.current_line;
        bool have = true;
        CLOCK t = 0;
        if (vicii.fetch_state == 0 && maincpu_clk < vicii.fetch_clk && c >= 12 && c <= fetch_cycle) {
            t = line_start + fetch_cycle;
        } else if (line >= (unsigned int)vicii.first_dma_line && line < (unsigned int)vicii.last_dma_line) {
            // The fetch alarm visits every line of the DMA window anyway.
            have = false;
        } else if (c <= fetch_cycle) {
            t = line_start + fetch_cycle;
        } else {
            t = line_start + (CLOCK)vicii.cycles_per_line + fetch_cycle;
        }
        // The alarm may only move earlier. This also keeps a check rearmed for the current cycle
        // above, as t is then later than fetch_clk.
        if (have && t < vicii.fetch_clk) {
            rearm_fetch(t);
        }
    }
    st->enabled = value;
    vicii.regs[0x15] = value;
}

void store_y_expand(BYTE value, unsigned int c)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    for (int n = 0; n < 8; n++) {
        raster_sprite_t *sp = &st->sprites[n];
        const int b = 1 << n;
        sp->y_expanded = value & b;
        // A sprite goes on only when both its expansion bit and its flop are clear. From cycle 16
        // up to the check cycle the flop is set but the increment stays as it was.
        if (sp->y_expanded || sp->exp_flop) {
            continue;
        }
        if (c == 15) {
            // The sprite crunch: the counter takes a value the expansion logic never gives.
            sp->memptr_inc = vicii_sprites_crunch_table[sp->memptr & 63];
        } else if (c < 15 || c >= (unsigned int)vicii.sprite_fetch_cycle) {
            sp->memptr_inc = 3;
        }
        sp->exp_flop = 1;
    }
    vicii.regs[0x17] = value;
}

void store_priority(BYTE value, unsigned int c)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    const int x = beam_x(c);
    for (int n = 0; n < 8; n++) {
        raster_sprite_t *sp = &st->sprites[n];
        const int v = value & (1 << n);
        // A sprite that began left of the beam keeps its old priority until the next line.
        if (sp->x < x) {
            raster_changes_add_next_line(&vicii.raster, &sp->in_background, v);
        } else {
            sp->in_background = v;
        }
    }
    vicii.regs[0x1b] = value;
}

void store_multicolor(BYTE value, unsigned int c)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    const int xc = beam_x(c);
    const BYTE changed = value ^ vicii.regs[0x1c];
    for (int n = 0; n < 8; n++) {
        const int b = 1 << n;
        if (!(changed & b)) {
            continue;
        }
        raster_sprite_t *sp = &st->sprites[n];
        // Lies 8 pixels left of what vicii_sprites_screen_x gives before its wrap. X = 100 with a
        // 32-pixel border gives sx = 100, so an unexpanded sprite counts as being drawn for xc
        // from 101 to 124.
        const int sx = vicii.left_border_width - 32 + reg_x(n, vicii.regs[0x10]);
        const bool xexp = (vicii.regs[0x1d] & b) != 0;
        const int w = xexp ? 48 : 24;
        const int bit = value & b;
        if (sx < xc && xc <= sx + w) {
            // The switch falls inside the sprite: the pattern's pixel pairs change phase.
            int p, f = 0;
            if (bit) {
                if (!xexp) {
                    p = xc + 6;
                    f = (sx & 1) << 1;
                } else {
                    p = xc + 6 - (sx & 1);
                    // The low two bits of sx choose the phase: 0 gives 2, 1 gives 1, 2 gives 0 and
                    // 3 gives 3. In draw_one, 2 delays the pattern by one bit and 1 drops a single
                    // pattern bit.
                    f = ((((sx >> 1) ^ sx ^ 1) & 1) << 1) | (sx & 1);
                }
            } else {
                if (!xexp) {
                    p = xc + 6 + (sx & 1);
                } else {
                    p = (sx & 1) ? xc + 7 : xc + 8 - (sx & 2);
                }
            }
            raster_changes_add_sprites(&vicii.raster, p, &sp->mc_phase, f);
            raster_changes_add_sprites(&vicii.raster, p, &sp->multicolor, bit);
        } else {
            raster_changes_add_sprites(&vicii.raster, xc + 6, &sp->multicolor, bit);
        }
    }
    vicii.regs[0x1c] = value;
}

void store_x_expand(BYTE value, unsigned int c)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    const int x6 = beam_x(c) + 6;
    const BYTE changed = value ^ vicii.regs[0x1d];
    for (int n = 0; n < 8; n++) {
        const int b = 1 << n;
        if (!(changed & b)) {
            continue;
        }
        raster_sprite_t *sp = &st->sprites[n];
        raster_changes_add_sprites(&vicii.raster, x6, &sp->x_expanded, value & b);
        if (sp->x < x6) {
            // Started already: the rest of the sprite moves by what the change does to its width.
            int delta = (value & b) ? sp->x - x6 : (x6 - sp->x) / 2;
            // The sum changes at once while x_shift waits for its pixel, so a second change on the
            // same line adds to the first.
            sp->x_shift_sum += delta;
            raster_changes_add_sprites(&vicii.raster, x6, &sp->x_shift, sp->x_shift_sum);
        }
    }
    vicii.regs[0x1d] = value;
}

}  // namespace

void vicii_sprites_store(unsigned int reg, BYTE value)
{
    raster_sprite_status_t *st = vicii.raster.sprite_status;
    const unsigned int c = vicii_raster_cycle();
    if (reg == 0x15) {
        store_enable(value, c);
        return;
    }
    if (reg >= 0x25) {
        // Masked before the comparison, so 0xf1 over a stored 0x01 counts as no change.
        value &= 0x0f;
    }
    if (vicii.regs[reg] == value) {
        return;
    }
    raster_t *r = &vicii.raster;
    if (reg < 0x10) {
        const int n = (int)reg >> 1;
        if (reg & 1) {
            if (c == (unsigned int)vicii.sprite_fetch_cycle + 1 && value == (r->current_line & 0xff)) {
                rearm_fetch(maincpu_clk);
            }
            st->sprites[n].y = value;
            vicii.regs[reg] = value;
        } else {
            vicii.regs[reg] = value;
            vicii_sprites_set_x_position(n, reg_x(n, vicii.regs[0x10]), beam_x(c));
        }
        return;
    }
    switch (reg) {
    case 0x10:
        vicii.regs[0x10] = value;
        for (int n = 0; n < 8; n++) {
            vicii_sprites_set_x_position(n, reg_x(n, value), beam_x(c));
        }
        return;
    case 0x17:
        store_y_expand(value, c);
        return;
    case 0x1b:
        store_priority(value, c);
        return;
    case 0x1c:
        store_multicolor(value, c);
        return;
    case 0x1d:
        store_x_expand(value, c);
        return;
    case 0x25:
        raster_changes_add_sprites(r, beam_x(c) + 1, &st->mc_color_1, value);
        break;
    case 0x26:
        raster_changes_add_sprites(r, beam_x(c) + 1, &st->mc_color_2, value);
        break;
    default:
        if (reg >= 0x27 && reg <= 0x2e) {
            raster_changes_add_sprites(r, beam_x(c) + 1, &st->sprites[reg - 0x27].color, value);
        }
        break;
    }
    vicii.regs[reg] = value;
}
