// The VIC-II's memory side: the matrix fetch of bad lines, the sprite DMA check and the sprite
// data fetches, each a step of one alarm, and the cycles they take from the CPU.

#include <algorithm>
#include <cstring>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/interrupt.h"
#include "vicii/viciitypes.h"

namespace {

// A single alarm works through the video chip's memory accesses as a small state machine: 0 is the
// matrix fetch, 1 the sprite check and 2 a run of sprite fetches. A step does its work, charges
// the CPU where needed and sets fetch_state and fetch_clk for the next one; the handler repeats
// this until it has caught up with the CPU clock. Sprite fetch times come from the table built
// here and count from sprite_check_clk, so the check must set that first.
// vicii_badline_check_state covers a bad-line condition that changes during a line and fills the
// same matrix buffers through vicii_fetch_matrix.
constexpr std::array<std::array<vicii_sprites_fetch_t, 4>, 256> build_fetch_table()
{
    std::array<std::array<vicii_sprites_fetch_t, 4>, 256> t{};
    for (int mask = 0; mask < 256; mask++) {
        int row = 0;
        int n = 0;
        while (n < 8) {
            if (!(mask & (1 << n))) {
                n++;
                continue;
            }
            // A run goes on while the next set bit is at most two sprites further.
            int a = n, b = n;
            while (true) {
                if (b + 1 < 8 && (mask & (1 << (b + 1)))) {
                    b += 1;
                } else if (b + 2 < 8 && (mask & (1 << (b + 2)))) {
                    b += 2;
                } else {
                    break;
                }
            }
            // A run lasts two cycles per sprite plus three of lead-in, and a single idle sprite in
            // between is paid for too. Mask 0x05 gives one run at cycle 0 with 9 cycles; mask 0x09
            // gives two, at cycles 0 and 6, with 5 each.
            t[mask][row++] = {2 * a, 2 * (b - a + 1) + 3, a, b};
            n = b + 1;
        }
        // A negative cycle ends the row. Runs lie at least three sprites apart, so there are at
        // most three, starting at sprites 0, 3 and 6, and the fourth entry is left for this mark.
        t[mask][row] = {-1, -1, 0, 0};
    }
    return t;
}

// The CPU's write cycles cannot be stolen: a fetch due inside them starts after them.
struct write_window_t {
    CLOCK lo, hi;
    bool valid;
};

write_window_t window_of_interrupted(CLOCK offset)
{
    // An alarm served on time did not fall inside an instruction, so there are no writes to
    // respect.
    if (offset == 0) {
        return {0, 0, false};
    }
    CLOCK clk = maincpu_clk;
    unsigned int opcode = last_opcode_info & 0xff;
    // BRK and JSR do not end with their stack writes: BRK still reads its vector and JSR its high
    // address byte, so their windows lie earlier than the last cycles.
    if (opcode == 0x00) {
        return {clk - 5, clk - 3, true};
    }
    if (opcode == 0x20) {
        return {clk - 3, clk - 2, true};
    }
    int w = maincpu_opcode_write_cycles[opcode];
    if (w == 0) {
        return {0, 0, false};
    }
    // Other instructions write in their last w cycles. With w = 2 and the clock at 100 the window
    // is 98 to 99, both included.
    return {clk - (CLOCK)w, clk - 1, true};
}

void take_cycles(write_window_t *win, unsigned int n)
{
    CLOCK d = 0;
    // A fetch inside the window waits for the remaining writes, and those cycles count towards its
    // n. Due at 98 with a window of 98 to 99 and n = 5, it leaves d = 2 and steals 3.
    if (win->valid && win->lo <= vicii.fetch_clk && vicii.fetch_clk <= win->hi) {
        d = win->hi + 1 - vicii.fetch_clk;
    }
    dma_maincpu_steal_cycles(vicii.fetch_clk, n - (unsigned int)d, d);
    // Without an overlap the stolen cycles push the instruction's writes back by n, so the window
    // moves along for the next fetch handled in the same alarm call.
    if (d == 0 && win->valid) {
        win->lo += n;
        win->hi += n;
    }
}

bool is_bad_line(unsigned int line)
{
    return vicii.allow_bad_lines && line >= (unsigned int)vicii.first_dma_line
           && line <= (unsigned int)vicii.last_dma_line && (int)(line & 7) == vicii.raster.y_scroll;
}

CLOCK line_start(CLOCK clk)
{
    return clk - clk % (CLOCK)vicii.cycles_per_line;
}

bool sprites_active(void)
{
    const raster_sprite_status_t *s = vicii.raster.sprite_status;
    return s->enabled != 0 || s->visible_mask != 0;
}

// After the last sprite fetch or a check without DMA: the next check, or the matrix fetch of the
// next line when that can be a bad line.
void after_sprites(void)
{
    int line = (int)vicii.raster.current_line;
    if (line < vicii.first_dma_line - 1 || line > vicii.last_dma_line + 1) {
        vicii.fetch_state = 1;
        vicii.fetch_clk = vicii.sprite_check_clk + (CLOCK)vicii.cycles_per_line;
    } else {
        vicii.fetch_state = 0;
        // Subtracting the check's own cycle leads back to the start of its line, so this is cycle
        // 11 of the next one. With 63 cycles a line and a check at clock 54, the fetch is due at
        // 74.
        vicii.fetch_clk = vicii.sprite_check_clk + (CLOCK)vicii.cycles_per_line + 11
                          - (CLOCK)vicii.sprite_fetch_cycle;
    }
}

void matrix_fetch_step(write_window_t *win)
{
    raster_t *r = &vicii.raster;
    unsigned int line = r->current_line;
    // State 0 means the matrix has not been dealt with yet. vicii_badline_check_state sets 2 after
    // fetching by itself, which keeps this step from fetching and charging a second time.
    if (vicii.matrix_fetch_state == 0) {
        // Must come before the fetch, which addresses the matrix relative to vc.
        vicii.vc = vicii.vc_base;
        vicii.matrix_fetch_state = 1;
        if (is_bad_line(line)) {
            vicii_fetch_matrix(0, 40, 0, 11);
            vicii.matrix_fetch_state = 2;
            r->idle_state = 0;
            r->row_counter = 0;
            vicii.idle_state = 0;
            vicii.idle_byte_source = 0;
            vicii.rc_checked = 1;
            // Forty fetches plus the three cycles before them. The call reads fetch_clk as the
            // start of the fetch, so the clock may be moved on only afterwards.
            take_cycles(win, 43);
            vicii.bad_line = 1;
        }
    }
    if (sprites_active()) {
        vicii.fetch_state = 1;
        vicii.fetch_clk = line_start(maincpu_clk) + (CLOCK)vicii.sprite_fetch_cycle;
        return;
    }
    CLOCK lines = 1;
    if ((int)line < vicii.first_dma_line) {
        lines = (CLOCK)(vicii.first_dma_line - (int)line);
    } else if ((int)line >= vicii.last_dma_line) {
        lines = (CLOCK)(vicii.first_dma_line + vicii.lines_per_frame - (int)line);
    }
    vicii.fetch_clk += lines * (CLOCK)vicii.cycles_per_line;
}

void start_dma(raster_sprite_status_t *s, raster_sprite_t *sp, int b)
{
    s->dma_mask |= (uint8_t)b;
    sp->dma_active = 1;
    sp->memptr = 0;
    // A vertically expanded sprite starts with the flip-flop clear and an increment of 0, so its
    // first three bytes are fetched for two lines; an unexpanded one moves on by 3 at once.
    sp->exp_flop = sp->y_expanded ? 0 : 1;
    sp->memptr_inc = sp->exp_flop ? 3 : 0;
}

// A CPU write recorded while the check was due reaches RAM before the fetches that follow it.
void apply_pending_store(CLOCK offset)
{
    if (vicii.pending_store_clk != CLOCK_MAX) {
        // Compares against the next fetch, so the callers set fetch_clk first. The record is
        // cleared whether or not the byte was written here, which makes it good for one check.
        if (vicii.pending_store_clk - 3 + offset < vicii.fetch_clk) {
            vicii.ram_phi2[vicii.pending_store_addr] = vicii.pending_store_value;
        }
        vicii.pending_store_clk = CLOCK_MAX;
    }
}

// The check run again in the cycle after it (an enable or Y store there): only sprites that
// match now start; those already in DMA neither advance again nor have their buffers swapped, and
// fetches already made are not made or paid for twice.
void sprite_recheck_step(CLOCK offset)
{
    raster_sprite_status_t *s = vicii.raster.sprite_status;
    const CLOCK now = vicii.fetch_clk;
    const int line8 = (int)(vicii.raster.current_line & 0xff);
    uint8_t started = 0;
    for (int n = 0; n < 8; n++) {
        const int b = 1 << n;
        raster_sprite_t *sp = &s->sprites[n];
        if ((s->enabled & b) && sp->y == line8 && !sp->dma_active) {
            // The sprite lines are reset once, for the first sprite to start, and just when no
            // sprite was visible or in DMA before it.
            if (s->visible_mask == 0 && s->dma_mask == 0 && started == 0) {
                vicii_sprites_reset_sprline();
            }
            start_dma(s, sp, b);
            started |= (uint8_t)b;
        }
    }

    // Newly started sprites are joined by those whose run is not yet due. With the check at 1000,
    // mask 0x09 and now at 1001, the run at 1000 is dropped and the one at 1006 keeps sprite 3.
    int pending = started;
    for (const vicii_sprites_fetch_t *row = vicii_sprites_fetch_table[vicii.sprite_fetch_msk].data(); row->cycle >= 0; row++) {
        if (vicii.sprite_check_clk + (CLOCK)row->cycle >= now) {
            for (int n = row->first; n <= row->last; n++) {
                pending |= vicii.sprite_fetch_msk & (1 << n);
            }
        }
    }
    vicii.sprite_fetch_msk = pending;
    const vicii_sprites_fetch_t &first = vicii_sprites_fetch_table[pending][0];
    if (first.cycle < 0) {
        after_sprites();
    } else {
        vicii.fetch_state = 2;
        vicii.sprite_fetch_idx = 0;
        vicii.fetch_clk = vicii.sprite_check_clk + (CLOCK)first.cycle;
    }
    apply_pending_store(offset);
}

void sprite_check_step(CLOCK offset)
{
    raster_sprite_status_t *s = vicii.raster.sprite_status;
    // A sprite_check_clk that already stands at this line's check cycle shows that the check has
    // run, so this is the second pass.
    if (vicii.sprite_check_clk == line_start(vicii.fetch_clk) + (CLOCK)vicii.sprite_fetch_cycle) {
        sprite_recheck_step(offset);
        return;
    }
    // What the last fetches wrote into new_data becomes the current data, and the old buffer is
    // free for the fetches that follow. A second swap in the same line would undo this.
    std::swap(s->data, s->new_data);

    int line8 = (int)(vicii.raster.current_line & 0xff);
    if (s->enabled != 0 || s->visible_mask != 0) {
        s->dma_mask = s->visible_mask;
        for (int n = 0; n < 8; n++) {
            int b = 1 << n;
            raster_sprite_t *sp = &s->sprites[n];
            bool starts = (s->enabled & b) && sp->y == line8;
            if (starts && !sp->dma_active) {
                start_dma(s, sp, b);
            } else if (sp->dma_active) {
                // The increment chosen on the previous line is applied before the flip-flop turns.
                // An expanded sprite therefore goes through 0, 0, 3, 3, 6, while an unexpanded one
                // goes 0, 3, 6.
                sp->memptr = (sp->memptr + sp->memptr_inc) & 63;
                if (sp->y_expanded) {
                    sp->exp_flop = !sp->exp_flop;
                }
                sp->memptr_inc = sp->exp_flop ? 3 : 0;
                // Twenty-one rows of three bytes are done at 63, which ends the DMA. A sprite
                // whose Y matches this very line starts again at once, so copies can follow
                // without a gap.
                if (sp->memptr == 63) {
                    sp->dma_active = 0;
                    s->dma_mask &= (uint8_t)~b;
                    if (starts) {
                        start_dma(s, sp, b);
                    }
                }
            }
        }
    }
    if (s->visible_mask != 0 || s->dma_mask != 0) {
        vicii_sprites_reset_sprline();
    }

    vicii.sprite_check_clk = line_start(maincpu_clk) + (CLOCK)vicii.sprite_fetch_cycle;
    vicii.sprite_fetch_msk = s->dma_mask;
    const vicii_sprites_fetch_t &first = vicii_sprites_fetch_table[vicii.sprite_fetch_msk][0];
    if (first.cycle < 0) {
        after_sprites();
    } else {
        vicii.fetch_state = 2;
        vicii.sprite_fetch_idx = 0;
        vicii.fetch_clk = vicii.sprite_check_clk + (CLOCK)first.cycle;
    }

    apply_pending_store(offset);

    // The store log moves to the previous line's log before it is emptied, so the entries of one
    // line stay readable during the next.
    vicii.prev_store_count = vicii.store_count;
    memcpy(vicii.prev_store_log, vicii.store_log, (size_t)vicii.store_count * sizeof(vicii_store_log_entry_t));
    vicii.store_count = 0;
}

// The 64 bytes of sprite data at pointer p as one clock phase sees them.
const BYTE *sprite_source(BYTE p, bool ultimax, BYTE *(*romh)(WORD), int vbank, WORD mask, WORD value, BYTE *ram)
{
    int offset = p * 64;
    if (ultimax) {
        BYTE *q = romh((WORD)((offset - 0x2000) & 0xffc0));
        if (q != nullptr) {
            // The cartridge ROM supplies blocks from 0xc0 up and RAM the lower ones. When the
            // cartridge returns no pointer, the normal mapping below decides.
            return p >= 0xc0 ? q : ram + vbank + offset;
        }
    }
    if ((((WORD)(offset + vbank)) & mask) == value) {
        // The character ROM is 4K, or 64 blocks of 64 bytes, so the low six bits of the pointer
        // select the block.
        return mem_chargen_rom_ptr + (p & 0x3f) * 64;
    }
    return ram + vbank + offset;
}

void sprite_fetch_step(write_window_t *win)
{
    raster_sprite_status_t *s = vicii.raster.sprite_status;
    const vicii_sprites_fetch_t &row = vicii_sprites_fetch_table[vicii.sprite_fetch_msk][vicii.sprite_fetch_idx];
    for (int n = row.first; n <= row.last; n++) {
        // A run may span a sprite without DMA. Its cycles are part of row.num, but its data stays
        // untouched.
        if (!(vicii.sprite_fetch_msk & (1 << n))) {
            continue;
        }
        // The eight sprite pointers are the last bytes of the 1K screen block.
        BYTE p = vicii.screen_base_phi1[0x3f8 + n];
        const BYTE *src1 = sprite_source(p, cart_export.ultimax_phi1 != 0, ultimax_romh_phi1_ptr, vicii.vbank_phi1,
                                         vicii.chargen_mask_phi1, vicii.chargen_value_phi1, vicii.ram_phi1);
        const BYTE *src2 = sprite_source(p, cart_export.ultimax_phi2 != 0, ultimax_romh_phi2_ptr, vicii.vbank_phi2,
                                         vicii.chargen_mask_phi2, vicii.chargen_value_phi2, vicii.ram_phi2);
        int m = s->sprites[n].memptr;
        // The three bytes lie in memory order in the sprite's int.
        BYTE *d = reinterpret_cast<BYTE *>(&s->new_data[n]);
        // The middle byte is read in the other clock phase than the outer two, so it can come from
        // a different bank or ROM. Offsets wrap within the 64-byte block.
        d[0] = src2[m];
        d[1] = src1[(m + 1) & 63];
        d[2] = src2[(m + 2) & 63];
    }
    take_cycles(win, (unsigned int)row.num);

    vicii.sprite_fetch_idx++;
    const vicii_sprites_fetch_t &next = vicii_sprites_fetch_table[vicii.sprite_fetch_msk][vicii.sprite_fetch_idx];
    if (next.cycle < 0) {
        after_sprites();
    } else {
        vicii.fetch_clk = vicii.sprite_check_clk + (CLOCK)next.cycle;
    }
    // Fetches of the higher sprites fall into the next line.
    if (maincpu_clk >= vicii.draw_clk) {
        vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
    }
}

// The changes of a bad line starting or ending mid-line, at the beam's column and pixel.
void change_at(int column, int pixel, int *field, int value)
{
    vicii_change_foreground(column, field, value);
    vicii_change_background(pixel, field, value);
}

}  // namespace

const std::array<std::array<vicii_sprites_fetch_t, 4>, 256> vicii_sprites_fetch_table = build_fetch_table();

const int vicii_sprites_crunch_table[64] = {
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8,   7,   8,  //
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -8,  -9,  -8, //
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8,   7,   8,  //
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -40, -41, 0,
};

void vicii_fetch_init(void)
{
    vicii.fetch_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterFetch", vicii_fetch_alarm_handler, nullptr);
}

void vicii_fetch_alarm_handler(CLOCK offset, void *data)
{
    (void)data;
    write_window_t win = window_of_interrupted(offset);
    for (;;) {
        int state = vicii.fetch_state;
        if (state == 0) {
            matrix_fetch_step(&win);
            // Still in state 0, the next matrix fetch is at least a line away, so there is nothing
            // more to catch up on.
            if (vicii.fetch_state == 0) {
                break;
            }
        } else if (state == 1) {
            sprite_check_step(offset);
        } else {
            sprite_fetch_step(&win);
        }
        // An alarm on time does one step. A late one goes on while the next step is already due,
        // with maincpu_clk read afresh on each pass.
        if (offset == 0 || vicii.fetch_clk > maincpu_clk) {
            break;
        }
        // An overdue raster interrupt is handled between the sprite runs instead of waiting for
        // the whole catch-up.
        if (state == 2 && maincpu_clk >= vicii.irq_clk) {
            vicii_irq_alarm_handler(maincpu_clk - vicii.irq_clk, nullptr);
        }
    }
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);
}

void vicii_fetch_matrix(int offset, int count, int lost, int cycle)
{
    (void)cycle;
    if (lost > 0) {
        int n = std::min(lost, count);
        // The bus holds what the CPU reads; the program counter can run past $FFFF.
        BYTE color = (BYTE)(vicii.ram_phi2[reg_pc & 0xffff] & 0x0f);
        // The first columns come before the chip has the bus and read as 0xff. With offset 10,
        // count 30 and lost 3, columns 10 to 12 are filled here and 13 to 39 are fetched below.
        memset(vicii.vbuf + offset, 0xff, (size_t)n);
        memset(vicii.cbuf + offset, color, (size_t)n);
        if (lost >= count) {
            vicii.last_matrix_byte = 0xff;
        }
    }
    if (lost < count) {
        int first = offset + std::max(lost, 0);
        int last = offset + count;
        for (int c = first; c < last; c++) {
            // The matrix counter wraps within 1K for the screen and colour memory alike.
            int a = (vicii.vc + c) & 0x3ff;
            vicii.vbuf[c] = vicii.screen_base_phi2[a];
            vicii.cbuf[c] = (BYTE)(mem_color_ram_vicii[a] & 0x0f);
        }
        vicii.last_matrix_byte = vicii.vbuf[39];
    }
    // Once the last column is reached, the last matrix byte sets the colour of the scroll strip
    // from the next line on. Source 4 uses its top two bits: 0x80 selects register 0x23.
    if (offset + count > 39) {
        raster_t *r = &vicii.raster;
        if (vicii.xsmooth_color_source == 2) {
            raster_changes_add_next_line(r, &r->x_scroll_color, vicii.last_matrix_byte & 0x0f);
        } else if (vicii.xsmooth_color_source == 4) {
            raster_changes_add_next_line(r, &r->x_scroll_color, vicii.regs[0x21 + (vicii.last_matrix_byte >> 6)]);
        }
    }
}

void vicii_badline_check_state(BYTE value, int cycle, unsigned int line, int old_allow_bad_lines)
{
    raster_t *r = &vicii.raster;
    int c = cycle;
    // The old state is judged by the scroll still held in the raster and the new one by value, so
    // this has to be called before y_scroll is updated. allow_bad_lines, by contrast, must already
    // be the new setting.
    bool was = old_allow_bad_lines && (int)(line & 7) == r->y_scroll;
    bool now = vicii.allow_bad_lines && (line & 7) == (unsigned int)(value & 7);
    int lbw = vicii.left_border_width;

    if (was && !now) {
        // Up to cycle 10 the matrix fetch has not begun, so the line stops being a bad line; from
        // cycle 1 on, the display state it switched on remains all the same.
        if (c <= 10) {
            vicii.bad_line = 0;
            if (c <= 0) {
                return;
            }
        }
        change_at(c - 15, (c - 17) * 8 + lbw, &r->idle_state, 0);
        vicii.idle_byte_source = 0;
        vicii.idle_state = 0;
        if (c > 13 && !vicii.rc_checked) {
            vicii.rc_checked = 1;
            r->row_counter = 0;
        }
        return;
    }
    if (was || !now) {
        return;
    }
    if (c >= 11 && c <= 53) {
        vicii.bad_line = 1;
        if (c < 14) {
            r->row_counter = 0;
        }
        // The column the beam has reached and the number of columns left: cycle 20 gives p = 6 and
        // n = 34. Before cycle 14 p is negative, so n also includes the lead-in, 42 at cycle 12.
        int p = c - 14;
        int n = 40 - p;
        dma_maincpu_steal_cycles(maincpu_clk, (unsigned int)n, 0);
        int offset, count, lost, vc_inc;
        // Taken before idle_state is cleared below, since the choice of columns and the shift
        // depend on what it was.
        bool idle = vicii.idle_state != 0;
        if (c < 14) {
            offset = 0;
            count = 40;
            lost = c - 11;
            vc_inc = 40;
        } else if (!idle) {
            offset = p;
            count = n;
            lost = 3;
            vc_inc = 40;
        } else {
            // From idle, the fetch starts with the first matrix byte at the current column. At
            // cycle 20 indices 0 to 33 are filled, shown from column 6, and the counter advances
            // by 34 instead of 40, which displaces the rows that follow.
            offset = 0;
            count = n;
            lost = 3;
            vc_inc = n;
        }
        vicii.vc = vicii.vc_base;
        if (idle && p > 0) {
            vicii.vbuf_shift = p;
        }
        change_at(c - 14, (c - 16) * 8 + lbw, &r->idle_state, 0);
        vicii.idle_state = 0;
        vicii.idle_byte_source = 0;
        if (count > 0) {
            vicii_fetch_matrix(offset, count, lost, c);
        }
        vicii.vc_inc = vc_inc;
        vicii.matrix_fetch_state = 2;
        vicii.rc_checked = 1;
    } else if (c <= 10 || (c >= 54 && c <= 57)) {
        vicii.bad_line = 1;
        if (vicii.idle_state) {
            vicii.vc_inc = 0;
        }
        change_at(c - 14, (c - 16) * 8 + lbw, &r->idle_state, 0);
        vicii.idle_state = 0;
        vicii.idle_byte_source = 0;
        vicii.rc_checked = 1;
    } else {
        // Too late to alter this line's state, so just a flag is left and idle_state stays as it
        // is.
        vicii.force_display = 1;
        vicii.rc_checked = 1;
    }
}
