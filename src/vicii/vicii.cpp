// The VIC-II's life, memory view, video mode and the end-of-line alarm that drives the raster
// line engine and starts each frame.

#include <cstring>

#include "c64/c64.h"
#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64ramexp.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/vsync.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "vicii/vicii_color.h"
#include "vicii/viciitypes.h"

// The chip state shared by all the code below. fetch_clk and draw_clk say when the next fetch and
// line drawing are due, while ready guards the entry points that can be called without a running
// chip.
vicii_t vicii;

namespace {

// What the drawing side was last handed, so unchanged pointers make no change entries.
BYTE *old_screen_ptr = nullptr;
BYTE *old_chargen_ptr = nullptr;
BYTE *old_bitmap_low_ptr = nullptr;
BYTE *old_bitmap_high_ptr = nullptr;
int old_vbank_phi1 = -1;
// Compared with the current bank to see whether the idle byte must be read again; -1 equals no
// bank address.
int old_vbank_phi2 = -1;

// Called by the clock guard when the CPU clock is set back. Stored clocks must fall by the same
// amount to keep their distance from it: a line start of 1000063 becomes 63 after a rebase by
// 1000000. A new field holding an absolute clock needs to join this list.
void clock_rebase(CLOCK amount, void *data)
{
    (void)data;
    CLOCK *clocks[] = {&vicii.fetch_clk, &vicii.draw_clk, &vicii.irq_clk, &vicii.line_clk, &vicii.sprite_check_clk};
    for (CLOCK *c : clocks) {
        // All ones means disarmed and stays so.
        if (*c != CLOCK_MAX) {
            *c -= amount;
        }
    }
    if (vicii.pending_store_clk != CLOCK_MAX) {
        vicii.pending_store_clk -= amount;
    }
}

void hand_over_ptr(int column, BYTE **field, BYTE **old, BYTE *value)
{
    // The comparison is with the last value handed over, not with the field, which may still wait
    // for a queued change. If A becomes B at column 10 and A again at column 20, the field still
    // reads A, and comparing with it would lose the second change.
    if (value == *old) {
        return;
    }
    if (column <= 0) {
        *field = value;
    } else if (column < (int)vicii.raster.geometry->text_columns) {
        raster_changes_add_foreground_ptr(&vicii.raster, column, field, value);
    } else {
        raster_changes_add_next_line_ptr(&vicii.raster, field, value);
    }
    *old = value;
}

// Puts the fields into their power-on state. It relies on the raster being realised and the draw
// alarm existing, as vicii_reset is called from here.
void init_state(void)
{
    memset(vicii.regs, 0, sizeof vicii.regs);
    vicii.ram_phi1 = vicii.ram_phi2 = mem_ram;
    vicii.ram_block = mem_ram;
    vicii.ram_block_size = sizeof mem_ram;
    vicii.addr_mask_phi1 = vicii.addr_mask_phi2 = 0xffff;
    vicii.addr_or_phi1 = vicii.addr_or_phi2 = 0;
    vicii.irq_flags = 0;
    vicii.irq_line = 0;
    vicii.allow_bad_lines = 0;
    vicii.ss_collisions = vicii.sb_collisions = 0;
    vicii.fetch_state = 0;
    memset(vicii.vbuf, 0, sizeof vicii.vbuf);
    memset(vicii.cbuf, 0, sizeof vicii.cbuf);
    memset(vicii.bg_color_ext, 0, sizeof vicii.bg_color_ext);
    vicii.idle_state = 0;
    vicii.force_display = 0;
    vicii.matrix_fetch_state = 0;
    vicii.vc_base = vicii.vc = 0;
    vicii.vc_inc = 40;
    vicii.bad_line = 0;
    vicii.rc_checked = 0;
    vicii.force_black_bg = 0;
    vicii.last_matrix_byte = 0;
    vicii.lp_state = vicii.lp_triggered = 0;
    vicii.lp_x = vicii.lp_y = vicii.lp_x_extra = 0;
    vicii.vbank_phi1 = vicii.vbank_phi2 = 0;
    vicii.idle_byte = 0;
    vicii.idle_byte_source = 0;
    vicii.line_clk = 0;
    // The reset selects the 25-row window, so the 24-row limits must be set after it. They match
    // register 0x11, which is 0 here: display off, 24 rows, no vertical scroll.
    vicii_reset();
    vicii.raster.blank = 1;
    vicii.raster.display_ystart = vicii.row24_start_line;
    vicii.raster.display_ystop = vicii.row24_stop_line;
    vicii.raster.y_scroll = 0;
}

// In idle state the chip reads the last byte of its 16K bank, or offset 0x39ff in extended colour
// mode, which is source 2. Bank 0xc000 thus gives 0xffff or 0xf9ff.
BYTE idle_byte_at(int source)
{
    return vicii.ram_phi2[(vicii.vbank_phi2 + (source == 2 ? 0x39ff : 0x3fff)) & 0xffff];
}

}  // namespace

// A change at pixel x or column of the current line: at once before the line, next line after it.
void vicii_change_background(int x, int *field, int value)
{
    if (x <= 0) {
        *field = value;
    } else if (x < (int)vicii.raster.geometry->screen_width) {
        raster_changes_add_background(&vicii.raster, x, field, value);
    } else {
        raster_changes_add_next_line(&vicii.raster, field, value);
    }
}

void vicii_change_foreground(int column, int *field, int value)
{
    if (column <= 0) {
        *field = value;
    } else if (column < (int)vicii.raster.geometry->text_columns) {
        raster_changes_add_foreground(&vicii.raster, column, field, value);
    } else {
        raster_changes_add_next_line(&vicii.raster, field, value);
    }
}

// Builds the chip from the alarms up: raster, geometry, palette, canvas, then registers, video
// mode and memory pointers. Returns the canvas, or null when the raster, the palette or the
// realising fails.
struct video_canvas_s *vicii_init(unsigned int flag)
{
    (void)flag;
    vicii.log = log_open("VIC-II");
    vicii_irq_init();
    vicii_fetch_init();
    vicii.draw_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterDraw", vicii_raster_draw_alarm_handler, nullptr);

    raster_t *raster = &vicii.raster;
    video_color_set_canvas(raster->canvas);
    // Sprite coordinate 24 lies on the first display pixel, hence the offset: with a border of 32
    // the sprite lands at 8 + 24 = 32, the same place as display_xstart.
    raster_sprite_status_new(raster, 8, vicii.left_border_width - 24);
    raster_line_changes_sprite_init(raster);
    if (raster_init(raster, VICII_NUM_VMODES) < 0) {
        return nullptr;
    }
    raster_modes_set_idle_mode(raster->modes, VICII_IDLE_MODE);

    resources_touch("VICIIVideoCache");
    vicii_set_geometry();
    if (vicii_color_update_palette(raster->canvas) < 0) {
        log_error(vicii.log, "Cannot load palette.");
        return nullptr;
    }
    raster_set_title(raster, machine_name);
    if (raster_realize(raster) < 0) {
        return nullptr;
    }
    // Realising may hand the raster a canvas of the host's.
    video_color_set_canvas(raster->canvas);

    raster->display_ystart = vicii.row25_start_line;
    raster->display_ystop = vicii.row25_stop_line;
    raster->display_xstart = vicii.left_border_width;
    // 40 columns of 8 pixels.
    raster->display_xstop = vicii.left_border_width + 320;

    init_state();

    // No mode has the number -1, so the update below cannot take its early return and sets all
    // colours and modes.
    vicii.video_mode = -1;
    vicii_update_video_mode(0);
    // Cycle 0 lies before the first column, so the pointers are set at once and none are queued.
    vicii_update_memory_ptrs(0);
    vicii_draw_init();
    vicii_sprites_init();

    vicii.store_count = vicii.prev_store_count = 0;
    // Tying the callback to the first allocation keeps a repeated init from registering it twice
    // while the logs exist.
    if (vicii.store_log == nullptr) {
        vicii.store_log = static_cast<vicii_store_log_entry_t *>(
            lib_calloc(vicii_store_log_entries, sizeof(vicii_store_log_entry_t)));
        vicii.prev_store_log = static_cast<vicii_store_log_entry_t *>(
            lib_calloc(vicii_store_log_entries, sizeof(vicii_store_log_entry_t)));
        clk_guard_add_callback(maincpu_clk_guard, clock_rebase, nullptr);
    }
    // Set after everything the outside entry points touch exists; the failure returns above do not
    // reach it.
    vicii.ready = 1;
    vicii.vbuf_shift = 0;
    return raster->canvas;
}

void vicii_reset(void)
{
    // The machine resets without a chip when video could not start, and in chip tests.
    if (vicii.draw_alarm == nullptr) {
        return;
    }
    raster_reset(&vicii.raster);
    vicii.line_clk = 0;
    // Clocks are counted from 0 again here, so the first line is drawn draw_cycle cycles in, and
    // the later alarms follow from line_clk.
    vicii.draw_clk = (CLOCK)vicii.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);

    vicii.fetch_clk = 11;
    alarm_set(vicii.fetch_alarm, vicii.fetch_clk);

    // All ones lies beyond any clock reached, so no sprite check is due, and clock_rebase leaves
    // the value alone.
    vicii.sprite_check_clk = CLOCK_MAX;
    vicii.regs[0x11] = 0;
    vicii.regs[0x12] = 0;
    vicii.sprite_fetch_idx = vicii.sprite_fetch_msk = 0;
    vicii.irq_line = 0;
    vicii.irq_clk = 0;
    vicii.fetch_state = 0;
    alarm_set(vicii.irq_alarm, 1);

    vicii.raster.display_ystart = vicii.row25_start_line;
    vicii.raster.display_ystop = vicii.row25_stop_line;
    vicii.pending_store_clk = CLOCK_MAX;
    vicii.force_display = 0;
    vicii.lp_state = vicii.lp_triggered = vicii.lp_x_extra = vicii.lp_y = vicii.lp_x = 0;
    vicii.regs[0x1a] = 0;

    // Border and background colours survive a reset, cut to the four bits a colour has: 0xf6
    // becomes 6.
    for (int i = 0x20; i <= 0x24; i++) {
        vicii.regs[i] &= 0x0f;
    }
}

// Writes zeros through vicii_store instead of clearing the array, so that whatever depends on a
// register follows its change.
void vicii_reset_registers(void)
{
    if (!vicii.ready) {
        return;
    }
    for (WORD reg = 0; reg < 0x40; reg++) {
        vicii_store(reg, 0);
    }
    raster_sprite_status_reset(vicii.raster.sprite_status, vicii.left_border_width - 24);
}

// Can be called again or after a failed init: freed logs are set to null and the rest depends on
// ready. That flag drops first, turning the outside entry points into no-ops before the raster
// goes away.
void vicii_shutdown(void)
{
    if (vicii.store_log != nullptr) {
        lib_free(vicii.store_log);
        lib_free(vicii.prev_store_log);
        vicii.store_log = vicii.prev_store_log = nullptr;
    }
    if (!vicii.ready) {
        return;
    }
    vicii.ready = 0;
    vicii_sprites_shutdown();
    video_color_set_canvas(nullptr);
    // The line caches keep sprite buffers while the sprite status exists.
    raster_shutdown(&vicii.raster);
    raster_sprite_status_destroy(&vicii.raster);
}

// ---- Memory view ----------------------------------------------------------------------------------

void vicii_handle_pending_alarms(int offset)
{
    // A positive offset is the number of write cycles already counted in the clock. The clock is
    // set back by it, so that work due before the write is done with the old register and memory
    // contents, then put forward again.
    if (offset > 0) {
        // Nothing can be due before clock 0.
        if (maincpu_clk < (CLOCK)offset) {
            return;
        }
        maincpu_clk -= (CLOCK)offset;
        bool ran;
        do {
            ran = false;
            // The fetch test is strict and the draw test is not: with the clock at 1000 and an
            // offset of 1, a draw due at 999 runs now, while a fetch due at 999 stays pending.
            if (vicii.fetch_clk < maincpu_clk) {
                vicii_fetch_alarm_handler(0, nullptr);
                ran = true;
            }
            if (maincpu_clk >= vicii.draw_clk) {
                vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
                ran = true;
            }
        } while (ran);
        maincpu_clk += (CLOCK)offset;
        return;
    }
    bool ran;
    // Repeats until neither is due, because a handler moves its own clock on and may be several
    // lines behind. The fetch goes first, so a line is drawn with its fetched data.
    do {
        ran = false;
        if (maincpu_clk >= vicii.fetch_clk) {
            vicii_fetch_alarm_handler(0, nullptr);
            ran = true;
        }
        if (maincpu_clk >= vicii.draw_clk) {
            vicii_raster_draw_alarm_handler(0, nullptr);
            ran = true;
        }
    } while (ran);
}

void vicii_handle_pending_alarms_external(int num_write_cycles)
{
    if (vicii.ready) {
        vicii_handle_pending_alarms(num_write_cycles);
    }
}

// A read-modify-write instruction writes twice, so with the flag at 1 the clock is set back by 2
// cycles instead of 1.
void vicii_handle_pending_alarms_external_write(void)
{
    if (vicii.ready) {
        vicii_handle_pending_alarms(maincpu_rmw_flag + 1);
    }
}

// Bank 3 gives address 0xc000. Before the chip is ready the address is just noted; afterwards
// pending work is finished first, so lines already passed keep the old bank.
void vicii_set_vbank(int num_vbank)
{
    if (!vicii.ready) {
        vicii.vbank_phi1 = vicii.vbank_phi2 = (num_vbank & 3) << 14;
        return;
    }
    vicii_handle_pending_alarms(maincpu_rmw_flag + 1);
    // The call above worked with the clock set back, so a line whose drawing falls due during the
    // write itself is caught here, still with the old bank.
    if (maincpu_clk >= vicii.draw_clk) {
        vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
    }
    vicii.vbank_phi1 = vicii.vbank_phi2 = (num_vbank & 3) << 14;
    vicii_update_memory_ptrs(vicii_raster_cycle());
}

// Switches the RAM the chip sees to a place inside a larger block. Pending work runs before the
// pointers change and the derived pointers are rebuilt after, so that no line mixes the two.
void vicii_set_ram_base(BYTE *block, unsigned int block_size, unsigned int offset)
{
    if (vicii.ready) {
        vicii_handle_pending_alarms(maincpu_rmw_flag + 1);
    }
    vicii.ram_block = block;
    vicii.ram_block_size = block_size;
    vicii.ram_phi1 = vicii.ram_phi2 = block + offset;
    if (vicii.ready) {
        vicii_update_memory_ptrs(vicii_raster_cycle());
    }
}

// An address reads the character ROM when its masked bits equal the value. Before the chip is
// ready the options are simply stored, and the pointer update in vicii_init picks them up.
void vicii_set_chargen_addr_options(WORD mask, WORD value)
{
    vicii.chargen_mask_phi1 = vicii.chargen_mask_phi2 = mask;
    vicii.chargen_value_phi1 = vicii.chargen_value_phi2 = value;
    vicii_update_memory_ptrs_external();
}

void vicii_update_memory_ptrs_external(void)
{
    if (vicii.ready) {
        vicii_update_memory_ptrs(vicii_raster_cycle());
    }
}

// Works out where screen, characters and bitmap lie from register 0x18, the bank and the cartridge
// lines, then hands changed pointers to the drawing side at the column that matches the cycle.
void vicii_update_memory_ptrs(unsigned int cycle)
{
    BYTE *rom = mem_chargen_rom_ptr;
    WORD d018 = vicii.regs[0x18];
    // With 0x15 in the register and bank 0, the characters are at 0x1000 (0x04 << 10) and the
    // screen at 0x0400 (0x10 << 6). The mask and the OR value are applied after the bank is added.
    WORD c = (WORD)((((d018 & 0x0e) << 10) + vicii.vbank_phi1) & vicii.addr_mask_phi1) | vicii.addr_or_phi1;
    WORD s = (WORD)((((d018 & 0xf0) << 6) + vicii.vbank_phi2) & vicii.addr_mask_phi2) | vicii.addr_or_phi2;
    // Keeps the bank and the 8K half chosen by bit 3: 0x18 in bank 0 gives 0x2000.
    WORD b = c & 0xe000;

    BYTE *p2 = nullptr;
    // In this cartridge mode the top 4K of the 16K bank, offsets 0x3000 to 0x3fff, come from the
    // cartridge. If it supplies no pointer, the normal ROM and RAM choice below applies.
    if (cart_export.ultimax_phi2) {
        p2 = ultimax_romh_phi2_ptr((WORD)((s & 0xfff) + 0x1000));
    }
    if (p2 != nullptr) {
        vicii.screen_base_phi2 = (s & 0x3fff) < 0x3000 ? vicii.ram_phi2 + s : p2;
    } else if ((s & vicii.chargen_mask_phi2) == vicii.chargen_value_phi2) {
        // Bits 10 and 11 choose one of the four 1K parts of the 4K ROM: a screen at 0x1400 reads
        // from rom + 0x400.
        vicii.screen_base_phi2 = rom + (s & 0xc00);
    } else {
        vicii.screen_base_phi2 = vicii.ram_phi2 + s;
    }

    // The bitmap is kept as two 4K halves because its upper half can fall into ROM while the lower
    // stays in RAM, as for a bitmap at 0 when the ROM window is at 0x1000.
    BYTE *bitmap_low = vicii.ram_phi1 + b;
    BYTE *chargen, *bitmap_high;
    BYTE *p1 = nullptr;
    if (cart_export.ultimax_phi1) {
        p1 = ultimax_romh_phi1_ptr((WORD)((s & 0xfff) + 0x1000));
    }
    if (p1 != nullptr) {
        vicii.screen_base_phi1 = (s & 0x3fff) < 0x3000 ? vicii.ram_phi1 + s : p1;
        chargen = (c & 0x3fff) < 0x3000 ? vicii.ram_phi1 + c : ultimax_romh_phi1_ptr((WORD)((c & 0xfff) + 0x1000));
        bitmap_high = ((b + 0x1000) & 0x3fff) < 0x3000 ? bitmap_low + 0x1000 : ultimax_romh_phi1_ptr(0x1000);
    } else {
        auto in_rom = [](WORD t) { return (t & vicii.chargen_mask_phi1) == vicii.chargen_value_phi1; };
        vicii.screen_base_phi1 = in_rom(s) ? rom + (s & 0xc00) : vicii.ram_phi1 + s;
        chargen = in_rom(c) ? rom + (c & 0x800) : vicii.ram_phi1 + c;
        bitmap_high = in_rom((WORD)(b + 0x1000)) ? rom : bitmap_low + 0x1000;
    }

    // Cycle 15 stands for column 0, so a change in cycle 27 shows from column 12 and an earlier
    // one covers the whole line.
    int p = (int)cycle - 15;
    if (vicii.idle_byte_source != 0 && vicii.vbank_phi2 != old_vbank_phi2) {
        vicii_change_foreground(p, &vicii.idle_byte, idle_byte_at(vicii.idle_byte_source));
    }

    BYTE *screen = vicii.screen_base_phi2;
    // Before the first column, with the drawing not yet due, the fields are written even if the
    // values look unchanged. Otherwise the change is queued by column.
    if (p <= 0 && maincpu_clk < vicii.draw_clk) {
        vicii.screen_ptr = old_screen_ptr = screen;
        vicii.chargen_ptr = old_chargen_ptr = chargen;
        vicii.bitmap_low_ptr = old_bitmap_low_ptr = bitmap_low;
        vicii.bitmap_high_ptr = old_bitmap_high_ptr = bitmap_high;
    } else {
        int column = p < 40 ? p : 40;
        hand_over_ptr(column, &vicii.screen_ptr, &old_screen_ptr, screen);
        hand_over_ptr(column, &vicii.chargen_ptr, &old_chargen_ptr, chargen);
        hand_over_ptr(column, &vicii.bitmap_low_ptr, &old_bitmap_low_ptr, bitmap_low);
        hand_over_ptr(column, &vicii.bitmap_high_ptr, &old_bitmap_high_ptr, bitmap_high);
    }
    old_vbank_phi1 = vicii.vbank_phi1;
    old_vbank_phi2 = vicii.vbank_phi2;
}

// ---- Video mode -----------------------------------------------------------------------------------

void vicii_update_video_mode(unsigned int cycle)
{
    // The multicolour, bitmap and extended bits become 1, 2 and 4: 0x18 in register 0x16 and 0x3b
    // in 0x11 leave 0x30, which is mode 3.
    int mode = ((vicii.regs[0x16] & 0x10) | (vicii.regs[0x11] & 0x60)) >> 4;
    if (mode == vicii.video_mode) {
        return;
    }
    raster_t *r = &vicii.raster;
    // One cycle covers 8 pixels and cycle 17 begins the display: with a border of 32, cycle 20
    // gives 3 * 8 + 32 = 56. The scroll colour uses the current raster cycle, which can differ
    // from the one passed in.
    int xg = ((int)cycle - 17) * 8 + vicii.left_border_width;
    int xn = ((int)vicii_raster_cycle() - 17) * 8 + vicii.left_border_width;
    int d021 = vicii.regs[0x21];
    switch (mode) {
    case VICII_HIRES_BITMAP_MODE:
        vicii_change_background(xg, &r->idle_background_color, 0);
        vicii_change_background(xn, &r->x_scroll_color, vicii.last_matrix_byte & 0x0f);
        vicii.xsmooth_color_source = 2;
        vicii.force_black_bg = 1;
        break;
    case VICII_EXTENDED_TEXT_MODE:
        vicii_change_background(xg, &r->idle_background_color, d021);
        // The top two bits of the last matrix byte choose the background register: 0xc5 gives 3,
        // so register 0x24.
        vicii_change_background(xn, &r->x_scroll_color, vicii.regs[0x21 + (vicii.last_matrix_byte >> 6)]);
        vicii.xsmooth_color_source = 4;
        vicii.force_black_bg = 0;
        break;
    // The invalid combinations show black, so colour 0 goes everywhere.
    case VICII_ILLEGAL_TEXT_MODE:
    case VICII_ILLEGAL_BITMAP_MODE_1:
    case VICII_ILLEGAL_BITMAP_MODE_2:
        vicii_change_background(xg, &r->idle_background_color, 0);
        vicii_change_background(xn, &r->x_scroll_color, 0);
        vicii.xsmooth_color_source = 0;
        vicii.force_black_bg = 1;
        break;
    default:
        vicii_change_background(xg, &r->idle_background_color, d021);
        vicii_change_background(xn, &r->x_scroll_color, d021);
        vicii.xsmooth_color_source = 0;
        vicii.force_black_bg = 0;
        break;
    }
    vicii_change_background(xg, &r->video_mode, mode);
    // For two columns the drawing side knows both the old and the new mode. In cycle 26 the change
    // starts at column 10, the idle byte follows at 11, and -1 ends the transition at 12.
    vicii_change_foreground((int)cycle - 16, &r->previous_video_mode, vicii.video_mode);
    vicii_change_foreground((int)cycle - 16, &r->video_mode, mode);
    if (vicii.idle_byte_source != 0) {
        vicii_change_foreground((int)cycle - 15, &vicii.idle_byte, idle_byte_at((vicii.regs[0x11] & 0x40) ? 2 : 1));
    }
    vicii_change_foreground((int)cycle - 14, &r->previous_video_mode, -1);
    // Changed last, because the previous mode is taken from this field above.
    vicii.video_mode = mode;
}

// ---- End of line ----------------------------------------------------------------------------------

void vicii_raster_draw_alarm_handler(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    raster_t *r = &vicii.raster;
    // Taken before the line is drawn, so that the collision interrupts below can tell a first
    // collision from one already recorded.
    BYTE ss_before = vicii.ss_collisions, sb_before = vicii.sb_collisions;
    int line = (int)r->current_line;
    bool displayed = (line >= vicii.first_displayed_line && line <= vicii.last_displayed_line)
                     || (vicii.last_displayed_line >= vicii.lines_per_frame
                         && line <= vicii.last_displayed_line - vicii.lines_per_frame);

    r->fg_mask_shift = 0;
    vicii_sprites_reset_xshift();
    raster_line_emulate(r);

    int next = (int)r->current_line;
    if (next == 0) {
        // The picture is handed over here when it ends within the frame. Otherwise that waits
        // until the wrapped lines are drawn, in the similar test below, which for 320 of 312 is
        // true when the next line is 9.
        if (vicii.last_displayed_line < vicii.lines_per_frame) {
            raster_skip_frame(r, vsync_do_vsync(r->canvas, r->skip_frame));
        }
        vicii.vc_base = vicii.vc = 0;
        vicii.lp_triggered = 0;
        // A new frame allows a new trigger, and a light pen line still active fires it straight
        // away.
        if (vicii.lp_state) {
            vicii_trigger_light_pen(maincpu_clk);
        }
        r->display_enable_latched = 0;
    }
    if (vicii.last_displayed_line >= vicii.lines_per_frame
        && next == vicii.last_displayed_line - vicii.lines_per_frame + 1) {
        raster_skip_frame(r, vsync_do_vsync(r->canvas, r->skip_frame));
    }

    if (displayed) {
        if (!vicii.idle_state) {
            // The counter has ten bits, so 1000 + 40 wraps to 16.
            vicii.vc = (vicii.vc + vicii.vc_inc) & 0x3ff;
        }
        vicii.vc_inc = 40;
        // After the eighth line of a text row the base moves on to the next row and the chip goes
        // idle. A bad line undoes this just below: 7 + 1 wraps to 0 and display continues. Without
        // one, the counter stays at 7.
        if (r->row_counter == 7) {
            vicii.vc_base = vicii.vc;
            vicii.idle_state = 1;
        }
        if (!vicii.idle_state || vicii.bad_line) {
            r->row_counter = (r->row_counter + 1) & 7;
            vicii.idle_state = 0;
        }
        if (vicii.force_display) {
            vicii.force_display = 0;
            vicii.idle_state = 0;
        }
        vicii.bad_line = 0;
        r->idle_state = vicii.idle_state;
    }
    vicii.rc_checked = 0;
    vicii.matrix_fetch_state = 0;
    vicii.vbuf_shift = 0;

    // Whether this frame may have bad lines is settled once, from the blanking state as the first
    // possible one comes up.
    if (next == vicii.first_dma_line) {
        vicii.allow_bad_lines = !r->blank;
    }

    raster_sprite_status_t *s = r->sprite_status;
    // The interrupt is raised when the record goes from empty to set; further collisions stay
    // silent until it is zero again.
    if (vicii_resources.sprite_sprite_collisions_enabled && s->sprite_sprite_collisions != 0 && ss_before == 0) {
        vicii_irq_sscoll_set();
    }
    if (vicii_resources.sprite_background_collisions_enabled && s->sprite_background_collisions != 0
        && sb_before == 0) {
        vicii_irq_sbcoll_set();
    }

    // Prepares the next line. A source of 0 marks display state, in which mode and bank changes
    // need not refresh the idle byte.
    if (vicii.idle_state) {
        if (vicii.regs[0x11] & 0x40) {
            vicii.idle_byte_source = 2;
        } else {
            vicii.idle_byte_source = 1;
        }
        vicii.idle_byte = idle_byte_at(vicii.idle_byte_source);
    } else {
        vicii.idle_byte_source = 0;
    }

    // Counted from the line start and not from the current clock, so a late call does not shift
    // later lines. If the new time has passed too, the loops in vicii_handle_pending_alarms draw
    // again.
    vicii.line_clk += (CLOCK)vicii.cycles_per_line;
    vicii.draw_clk = vicii.line_clk + (CLOCK)vicii.draw_cycle;
    alarm_set(vicii.draw_alarm, vicii.draw_clk);
}

// ---- Output side ----------------------------------------------------------------------------------

int vicii_color_update_palette(video_canvas_t *canvas)
{
    video_color_palette_internal(canvas, vicii_resources.new_luminances ? &vicii_color_def_new : &vicii_color_def_old);
    return video_color_update_palette(canvas);
}

struct video_canvas_s *vicii_get_canvas(void)
{
    return vicii.ready ? vicii.raster.canvas : nullptr;
}

void vicii_async_refresh(canvas_refresh_t *refresh)
{
    raster_async_refresh(&vicii.raster, refresh);
}

// Fills in pointers to the live registers and memory, not copies, so they show later changes. The
// single bitmap pointer stays null because the two halves may lie apart.
int vicii_screenshot(struct screenshot_s *screenshot)
{
    if (!vicii.ready) {
        return -1;
    }
    raster_screenshot(&vicii.raster, screenshot);
    screenshot->chipid = "VICII";
    screenshot->video_regs = vicii.regs;
    screenshot->screen_ptr = vicii.screen_base_phi2;
    screenshot->chargen_ptr = vicii.chargen_ptr;
    screenshot->bitmap_ptr = nullptr;
    screenshot->bitmap_low_ptr = vicii.bitmap_low_ptr;
    screenshot->bitmap_high_ptr = vicii.bitmap_high_ptr;
    screenshot->color_ram_ptr = mem_color_ram_vicii;
    return 0;
}

void vicii_delay_clk(void)
{
}

// ---- Monitor --------------------------------------------------------------------------------------

int vicii_dump(void)
{
    // Uses the stored registers directly, since reading the collision registers the normal way
    // clears them on this chip.
    const BYTE *regs = vicii.regs;
    mon_out("Rasterline:   current: %d IRQ: %d\n", (int)vicii.raster.current_line, (int)vicii.irq_line);
    mon_out("Display Mode:");
    mon_out("%s", (regs[0x11] & 0x40) ? " Extended" : " Standard");
    mon_out("%s", (regs[0x16] & 0x10) ? " Multi Color" : " Hires");
    mon_out("%s", (regs[0x11] & 0x20) ? " Bitmap" : " Text");
    mon_out("\nColors:       Border: %2d Background: %2d\n", regs[0x20], regs[0x21]);
    if (regs[0x11] & 0x40) {
        mon_out("              BGCol1: %2d BGCol2: %2d BGCol3: %2d\n", regs[0x22], regs[0x23], regs[0x24]);
    } else if ((regs[0x16] & 0x10) && !(regs[0x11] & 0x20)) {
        mon_out("              MuCol1: %2d MuCol2: %2d\n", regs[0x22], regs[0x23]);
    }
    mon_out("Scroll X/Y:   %d/%d\n", regs[0x16] & 7, regs[0x11] & 7);
    // The width and height bits add one to the smaller size, giving 40 x 25 when both are set.
    mon_out("Screen Size:  %d x %d\n", 39 + ((regs[0x16] >> 3) & 1), 24 + ((regs[0x11] >> 3) & 1));
    int bank = vicii.vbank_phi2;
    mon_out("\nVIC Memory Bank:   $%04x - $%04x\n", (unsigned int)bank, (unsigned int)(bank + 0x3fff));
    mon_out("\nVideo Memory:      $%04x\n", (unsigned int)(bank + (regs[0x18] >> 4) * 0x400));
    if (regs[0x11] & 0x20) {
        mon_out("Bitmap Memory:     $%04x\n", (unsigned int)(bank + ((regs[0x18] << 10) & 0x2000)));
    } else {
        unsigned int a = (unsigned int)(bank + ((regs[0x18] << 10) & 0x3800));
        // In banks 0 and 2 the chip sees the character ROM here, so the ROM's CPU address is
        // printed: 0x1800 becomes 0xd800.
        if ((a >> 12) == 1 || (a >> 12) == 9) {
            a = 0xd000 + (a & 0xf00);
        }
        mon_out("Character Set:     $%04x\n", a);
    }
    mon_out("\nSprites:");
    mon_out("\n           Spr.0  Spr.1  Spr.2  Spr.3  Spr.4  Spr.5  Spr.6  Spr.7");
    auto yes_no = [&](const char *title, BYTE bits) {
        mon_out("%s", title);
        for (int n = 0; n < 8; n++) {
            mon_out("  %5s", (bits & (1 << n)) ? "yes" : "no");
        }
    };
    yes_no("\nEnabled: ", regs[0x15]);
    const BYTE *screen = vicii.screen_ptr;
    mon_out("\nPointer: ");
    for (int n = 0; n < 8; n++) {
        // Sprite pointers occupy the last 8 bytes of the 1K screen block, 0x3f8 to 0x3ff. Without
        // a screen pointer 0 is shown.
        mon_out("    $%02x", screen != nullptr ? screen[0x3f8 + n] : 0);
    }
    mon_out("\nAddress: ");
    for (int n = 0; n < 8; n++) {
        // Sprite data comes in blocks of 64 bytes: pointer 0x0d in bank 0 is address 0x0340.
        mon_out("  $%04x", (unsigned int)(bank + (screen != nullptr ? screen[0x3f8 + n] : 0) * 64));
    }
    mon_out("\nX-Pos:   ");
    for (int n = 0; n < 8; n++) {
        // Register 0x10 holds the ninth bit of all eight X positions: 44 with its bit set is 300.
        mon_out("  %5d", regs[2 * n] + ((regs[0x10] & (1 << n)) ? 256 : 0));
    }
    mon_out("\nY-Pos:   ");
    for (int n = 0; n < 8; n++) {
        mon_out("  %5d", regs[2 * n + 1]);
    }
    yes_no("\nX-Expand:", regs[0x1d]);
    yes_no("\nY-Expand:", regs[0x17]);
    mon_out("\nPriority:");
    for (int n = 0; n < 8; n++) {
        mon_out("  %5s", (regs[0x1b] & (1 << n)) ? "bg" : "spr");
    }
    mon_out("\nMode:    ");
    for (int n = 0; n < 8; n++) {
        mon_out("  %5s", (regs[0x1c] & (1 << n)) ? "muco" : "std");
    }
    mon_out("\nColor:   ");
    for (int n = 0; n < 8; n++) {
        mon_out("  %5d", regs[0x27 + n]);
    }
    if (regs[0x1c] != 0) {
        mon_out("\nMulti Color 1: %d  Multi Color 2: %d", regs[0x25], regs[0x26]);
    }
    mon_out("\n");
    return 0;
}
