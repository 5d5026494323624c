// The VIC-II's module of a machine snapshot: the state the registers cannot give back (fetch
// and bad-line state, counters, buffers, latches, colour RAM, the RAM bases), everything else
// rebuilt from the registers. The module is tied to the raster cycle and line it was written at,
// so the CPU's clock must already be restored when it is read.
//
// The two RAM bases are stored as offsets into the RAM they lie in (0 for the C64 RAM), so a
// snapshot means the same in another run. A module is read into a record and checked whole
// before anything of the chip or the colour RAM changes.

#include <cstring>

#include "c64/c64mem.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "vicii/viciitypes.h"

namespace {

constexpr BYTE snap_major = 1;
constexpr BYTE snap_minor = 1;
const char snap_module_name[] = "VIC-II";

struct sprite_dma_t {
    BYTE memptr, memptr_inc, exp_flop;
};

// The module's fields in file order.
struct vicii_snapshot_data_t {
    BYTE allow_bad_lines, bad_line, vertical_border;
    BYTE cbuf[40];
    BYTE color_ram[C64_COLORRAM_SIZE];
    BYTE idle_state, lp_triggered, lp_x, lp_y;
    BYTE vbuf[40];
    BYTE dma_mask;
    DWORD ram_phi1_offset;
    BYTE cycle;
    WORD line;
    BYTE regs[64];
    BYTE sb_collisions, visible_mask, ss_collisions;
    WORD vbank_phi1;
    WORD vc;
    BYTE vc_inc;
    WORD vc_base;
    BYTE irq_flags;
    sprite_dma_t sprites[8];
    DWORD fetch_offset;
    BYTE fetch_state;
    DWORD ram_phi2_offset;  // version 1.1
    WORD vbank_phi2;        // version 1.1
};

// One list of fields for both directions, so writing and reading cannot drift apart.
template <class Io>
int walk(Io &io, vicii_snapshot_data_t &d, BYTE minor)
{
    if (io.b(d.allow_bad_lines) < 0 || io.b(d.bad_line) < 0 || io.b(d.vertical_border) < 0
        || io.a(d.cbuf, sizeof d.cbuf) < 0 || io.a(d.color_ram, sizeof d.color_ram) < 0 || io.b(d.idle_state) < 0
        || io.b(d.lp_triggered) < 0 || io.b(d.lp_x) < 0 || io.b(d.lp_y) < 0 || io.a(d.vbuf, sizeof d.vbuf) < 0
        || io.b(d.dma_mask) < 0 || io.dw(d.ram_phi1_offset) < 0 || io.b(d.cycle) < 0 || io.w(d.line) < 0
        || io.a(d.regs, sizeof d.regs) < 0 || io.b(d.sb_collisions) < 0 || io.b(d.visible_mask) < 0
        || io.b(d.ss_collisions) < 0 || io.w(d.vbank_phi1) < 0 || io.w(d.vc) < 0 || io.b(d.vc_inc) < 0
        || io.w(d.vc_base) < 0 || io.b(d.irq_flags) < 0) {
        return -1;
    }
    for (sprite_dma_t &s : d.sprites) {
        if (io.b(s.memptr) < 0 || io.b(s.memptr_inc) < 0 || io.b(s.exp_flop) < 0) {
            return -1;
        }
    }
    if (io.dw(d.fetch_offset) < 0 || io.b(d.fetch_state) < 0) {
        return -1;
    }
    if (minor > 0 && (io.dw(d.ram_phi2_offset) < 0 || io.w(d.vbank_phi2) < 0)) {
        return -1;
    }
    return 0;
}

struct writer_t {
    snapshot_module_t *m;
    int b(BYTE &v) { return snapshot_module_write_byte(m, v); }
    int w(WORD &v) { return snapshot_module_write_word(m, v); }
    int dw(DWORD &v) { return snapshot_module_write_dword(m, v); }
    int a(BYTE *v, unsigned int n) { return snapshot_module_write_byte_array(m, v, n); }
};

struct reader_t {
    snapshot_module_t *m;
    int b(BYTE &v) { return snapshot_module_read_byte(m, &v); }
    int w(WORD &v) { return snapshot_module_read_word(m, &v); }
    int dw(DWORD &v) { return snapshot_module_read_dword(m, &v); }
    int a(BYTE *v, unsigned int n) { return snapshot_module_read_byte_array(m, v, n); }
};

unsigned int current_line(void)
{
    return vicii_raster_y();
}

bool bank_ok(WORD bank)
{
    return (bank & 0x3fff) == 0;
}

// The chip reads 16 KB from base + bank.
bool ram_offset_ok(DWORD offset, WORD bank)
{
    return (unsigned long long)offset + bank + 0x4000 <= vicii.ram_block_size;
}

// The sprite fetch row the fetch alarm performs next, for a module written in state 2: the row
// due at the fetch clock; -1 when there is none.
int pending_fetch_row(BYTE dma_mask, CLOCK check_clk, CLOCK fetch_clk)
{
    const auto &rows = vicii_sprites_fetch_table[dma_mask];
    for (int i = 0; i < (int)rows.size() && rows[i].cycle >= 0; i++) {
        if (check_clk + (CLOCK)rows[i].cycle == fetch_clk) {
            return i;
        }
    }
    return -1;
}

// The last sprite DMA check before now.
CLOCK last_check_clk(unsigned int cycle)
{
    CLOCK line_start = maincpu_clk - cycle;
    CLOCK check = line_start + (CLOCK)vicii.sprite_fetch_cycle;
    return cycle >= (unsigned int)vicii.sprite_fetch_cycle ? check : check - (CLOCK)vicii.cycles_per_line;
}

// Every field the chip uses as an index or a clock distance, checked before any is applied.
int check(const vicii_snapshot_data_t &d, BYTE minor, unsigned int cycle, unsigned int line)
{
    if (d.cycle != cycle) {
        log_error(vicii.log, "Not matching raster cycle (%d) in snapshot; should be %d.", d.cycle, (int)cycle);
        return -1;
    }
    if (d.line != line) {
        log_error(vicii.log, "VIC-II: Not matching raster line (%d) in snapshot; should be %d.", d.line, (int)line);
        return -1;
    }
    const WORD bank2 = minor > 0 ? d.vbank_phi2 : d.vbank_phi1;
    const DWORD offset2 = minor > 0 ? d.ram_phi2_offset : d.ram_phi1_offset;
    if (!bank_ok(d.vbank_phi1) || !bank_ok(bank2)) {
        log_error(vicii.log, "Snapshot module VIC-II: invalid VIC bank.");
        return -1;
    }
    if (!ram_offset_ok(d.ram_phi1_offset, d.vbank_phi1) || !ram_offset_ok(offset2, bank2)) {
        log_error(vicii.log, "Snapshot module VIC-II: RAM offset outside the video RAM.");
        return -1;
    }
    for (const sprite_dma_t &s : d.sprites) {
        if (s.memptr >= 64) {
            log_error(vicii.log, "Snapshot module VIC-II: invalid sprite data counter.");
            return -1;
        }
    }
    if (d.fetch_state > 2) {
        log_error(vicii.log, "Snapshot module VIC-II: invalid fetch state.");
        return -1;
    }
    if (d.fetch_offset > (DWORD)(vicii.lines_per_frame * vicii.cycles_per_line)) {
        log_error(vicii.log, "Snapshot module VIC-II: fetch more than a frame away.");
        return -1;
    }
    if (d.fetch_state == 2
        && pending_fetch_row(d.dma_mask, last_check_clk(cycle), maincpu_clk + (CLOCK)d.fetch_offset) < 0) {
        log_error(vicii.log, "Snapshot module VIC-II: no sprite fetch pending.");
        return -1;
    }
    return 0;
}

void apply(const vicii_snapshot_data_t &d, BYTE minor, unsigned int cycle, unsigned int line)
{
    raster_t *r = &vicii.raster;
    raster_sprite_status_t *st = r->sprite_status;
    const BYTE *regs = d.regs;

    // Changes recorded for the line before the load belong to the old state.
    raster_changes_remove_all(r->changes);
    vicii.store_count = vicii.prev_store_count = 0;
    vicii.pending_store_clk = CLOCK_MAX;

    vicii.allow_bad_lines = d.allow_bad_lines;
    vicii.bad_line = d.bad_line;
    r->vertical_border = d.vertical_border;
    for (int i = 0; i < 40; i++) {
        vicii.cbuf[i] = d.cbuf[i] & 0x0f;
    }
    mem_color_ram_from_snapshot(d.color_ram);
    vicii.idle_state = d.idle_state;
    r->idle_state = d.idle_state;
    vicii.lp_triggered = d.lp_triggered;
    vicii.lp_x = d.lp_x;
    vicii.lp_y = d.lp_y;
    memcpy(vicii.vbuf, d.vbuf, sizeof vicii.vbuf);
    st->dma_mask = d.dma_mask;

    memcpy(vicii.regs, regs, sizeof d.regs);
    // As the stores keep them: colours are palette indices, four interrupt enables.
    for (int reg = 0x20; reg <= 0x2e; reg++) {
        vicii.regs[reg] &= 0x0f;
    }
    vicii.regs[0x1a] &= 0x0f;
    vicii.sb_collisions = d.sb_collisions;
    st->visible_mask = d.visible_mask;
    vicii.ss_collisions = d.ss_collisions;
    vicii.vc = d.vc;
    vicii.vc_inc = d.vc_inc;
    vicii.vc_base = d.vc_base;
    vicii.irq_flags = d.irq_flags;
    for (int n = 0; n < 8; n++) {
        raster_sprite_t *sp = &st->sprites[n];
        sp->memptr = d.sprites[n].memptr;
        sp->memptr_inc = (signed char)d.sprites[n].memptr_inc;
        sp->exp_flop = d.sprites[n].exp_flop;
    }

    vicii.irq_clk = CLOCK_MAX;
    vicii_irq_set_raster_line((unsigned int)(((regs[0x11] & 0x80) << 1) | regs[0x12]));

    vicii.vbank_phi1 = vicii.vbank_phi2 = d.vbank_phi1;
    vicii.ram_phi1 = vicii.ram_phi2 = vicii.ram_block + d.ram_phi1_offset;
    if (minor > 0) {
        vicii.vbank_phi2 = d.vbank_phi2;
        vicii.ram_phi2 = vicii.ram_block + d.ram_phi2_offset;
    }
    vicii_update_memory_ptrs(cycle);

    for (int n = 0; n < 8; n++) {
        const int b = 1 << n;
        raster_sprite_t *sp = &st->sprites[n];
        // At once: no change list of the old state is left to move it at the latch pixel.
        sp->x = vicii_sprites_screen_x(((regs[0x10] & b) ? 0x100 : 0) | regs[2 * n]);
        sp->y = regs[2 * n + 1];
        sp->x_expanded = regs[0x1d] & b;
        sp->y_expanded = regs[0x17] & b;
        sp->multicolor = regs[0x1c] & b;
        sp->in_background = regs[0x1b] & b;
        sp->color = regs[0x27 + n] & 0x0f;
        sp->dma_active = (d.dma_mask & b) ? 1 : 0;  // as the DMA check sets it
        sp->x_shift = sp->x_shift_sum = sp->mc_phase = 0;
    }

    vicii.sprite_fetch_msk = d.dma_mask;
    vicii.sprite_check_clk = last_check_clk(cycle);
    const CLOCK fetch_clk = maincpu_clk + (CLOCK)d.fetch_offset;
    if (d.fetch_state == 2) {
        vicii.sprite_fetch_idx = pending_fetch_row(d.dma_mask, vicii.sprite_check_clk, fetch_clk);
    } else {
        vicii.sprite_fetch_idx = 0;
    }

    r->sprite_x_scroll = r->x_scroll = regs[0x16] & 7;
    r->y_scroll = regs[0x11] & 7;
    r->current_line = line;
    st->enabled = regs[0x15];
    r->border_color = regs[0x20] & 0x0f;
    r->background_color = regs[0x21] & 0x0f;
    for (int i = 0; i < 3; i++) {
        vicii.bg_color_ext[i] = regs[0x22 + i] & 0x0f;
    }
    st->mc_color_1 = regs[0x25] & 0x0f;
    st->mc_color_2 = regs[0x26] & 0x0f;
    r->blank = (regs[0x11] & 0x10) ? 0 : 1;
    const int mode = ((regs[0x16] & 0x10) | (regs[0x11] & 0x60)) >> 4;
    if (mode >= VICII_ILLEGAL_TEXT_MODE) {
        vicii.force_black_bg = 1;
        r->idle_background_color = 0;
    } else {
        vicii.force_black_bg = 0;
        r->idle_background_color = r->background_color;
    }
    const bool rsel = (regs[0x11] & 0x08) != 0;
    r->display_ystart = rsel ? vicii.row25_start_line : vicii.row24_start_line;
    r->display_ystop = rsel ? vicii.row25_stop_line : vicii.row24_stop_line;
    const bool csel = (regs[0x16] & 0x08) != 0;
    r->display_xstart = vicii.left_border_width + (csel ? 0 : 7);
    r->display_xstop = vicii.left_border_width + (csel ? 320 : 311);

    vicii.matrix_fetch_state = 0;
    // The mode of the registers, whatever the chip showed before the load.
    vicii.video_mode = -1;
    vicii_update_video_mode(cycle);

    vicii.draw_clk = maincpu_clk - cycle + (CLOCK)vicii.draw_cycle;
    vicii.line_clk = vicii.draw_clk - (CLOCK)vicii.cycles_per_line;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);

    vicii.fetch_state = d.fetch_state;
    vicii.fetch_clk = fetch_clk;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);

    // The line is restored either way, so one left active before the load cannot linger.
    interrupt_restore_irq(maincpu_int_status, vicii.irq_source, (d.irq_flags & 0x80) ? 1 : 0);

    raster_force_repaint(r);
}

}  // namespace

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

int vicii_snapshot_write_module(struct snapshot_s *s)
{
    snapshot_module_t *m = snapshot_module_create(s, snap_module_name, snap_major, snap_minor);
    if (m == nullptr) {
        return -1;
    }
    const raster_t *r = &vicii.raster;
    const raster_sprite_status_t *st = vicii.ready ? r->sprite_status : nullptr;
    vicii_snapshot_data_t d{};
    d.allow_bad_lines = (BYTE)vicii.allow_bad_lines;
    d.bad_line = (BYTE)vicii.bad_line;
    d.vertical_border = (BYTE)r->vertical_border;
    memcpy(d.cbuf, vicii.cbuf, sizeof d.cbuf);
    mem_color_ram_to_snapshot(d.color_ram);
    d.idle_state = (BYTE)vicii.idle_state;
    d.lp_triggered = (BYTE)vicii.lp_triggered;
    d.lp_x = (BYTE)vicii.lp_x;
    d.lp_y = (BYTE)vicii.lp_y;
    memcpy(d.vbuf, vicii.vbuf, sizeof d.vbuf);
    d.dma_mask = st != nullptr ? st->dma_mask : 0;
    d.ram_phi1_offset = vicii.ram_block != nullptr ? (DWORD)(vicii.ram_phi1 - vicii.ram_block) : 0;
    d.cycle = (BYTE)vicii_raster_cycle();
    d.line = (WORD)current_line();
    memcpy(d.regs, vicii.regs, sizeof d.regs);
    d.sb_collisions = vicii.sb_collisions;
    d.visible_mask = st != nullptr ? st->visible_mask : 0;
    d.ss_collisions = vicii.ss_collisions;
    d.vbank_phi1 = (WORD)vicii.vbank_phi1;
    d.vc = (WORD)vicii.vc;
    d.vc_inc = (BYTE)vicii.vc_inc;
    d.vc_base = (WORD)vicii.vc_base;
    d.irq_flags = (BYTE)vicii.irq_flags;
    for (int n = 0; n < 8 && st != nullptr; n++) {
        d.sprites[n] = {(BYTE)st->sprites[n].memptr, (BYTE)st->sprites[n].memptr_inc, (BYTE)st->sprites[n].exp_flop};
    }
    // An alarm due now but not yet run is the same as one due now.
    d.fetch_offset = vicii.fetch_clk > maincpu_clk ? (DWORD)(vicii.fetch_clk - maincpu_clk) : 0;
    d.fetch_state = (BYTE)vicii.fetch_state;
    d.ram_phi2_offset = vicii.ram_block != nullptr ? (DWORD)(vicii.ram_phi2 - vicii.ram_block) : 0;
    d.vbank_phi2 = (WORD)vicii.vbank_phi2;

    writer_t w{m};
    if (walk(w, d, snap_minor) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int vicii_snapshot_read_module(struct snapshot_s *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, snap_module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    if (major > snap_major || minor > snap_minor) {
        log_error(vicii.log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, snap_major, snap_minor);
        snapshot_module_close(m);
        return -1;
    }
    vicii_snapshot_data_t d{};
    reader_t rd{m};
    if (walk(rd, d, minor) < 0) {
        log_error(vicii.log, "Snapshot module VIC-II is truncated.");
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    if (!vicii.ready) {
        log_error(vicii.log, "Snapshot module VIC-II: no VIC-II to restore.");
        return -1;
    }
    const unsigned int cycle = vicii_raster_cycle();
    const unsigned int line = current_line();
    if (check(d, minor, cycle, line) < 0) {
        return -1;
    }
    apply(d, minor, cycle, line);
    return 0;
}
