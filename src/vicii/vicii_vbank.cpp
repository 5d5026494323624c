// CPU stores into the VIC bank, which the chip must catch up with first, and the byte the chip
// puts on the bus in the first half of each cycle.

#include <cstring>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "vicii/viciitypes.h"

namespace {

// Every fetch before the write cycle sees the old byte, every fetch after it the new one.
void store_caught_up(WORD addr, BYTE value)
{
    // With maincpu_clk at 0, or at 1 during a read-modify-write, the subtraction below would wrap
    // around, so the byte is stored at once.
    if (!vicii.ready || maincpu_clk < (CLOCK)(1 + maincpu_rmw_flag)) {
        (vicii.ram_phi2 != nullptr ? vicii.ram_phi2 : mem_ram)[addr] = value;
        return;
    }
    for (;;) {
        // The write cycle is read afresh on each pass, so a clock moved by a handler counts. The
        // loop ends once it lies before both fetch_clk and draw_clk.
        CLOCK w = maincpu_clk - 1 - (CLOCK)maincpu_rmw_flag;
        if (w < vicii.fetch_clk) {
            if (w >= vicii.draw_clk) {
                vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
                continue;
            }
            break;
        }
        // A fetch due in the write cycle itself already sees the new byte, so the store precedes
        // the handler.
        if (w == vicii.fetch_clk) {
            vicii.ram_phi2[addr] = value;
        }
        if (vicii.fetch_state == 1) {
            vicii.pending_store_clk = w;
            vicii.pending_store_addr = addr;
            vicii.pending_store_value = value;
        }
        vicii_fetch_alarm_handler(maincpu_clk - vicii.fetch_clk, nullptr);
        // CLOCK_MAX means that no store is pending; left set, the record would still be there for
        // a later fetch.
        vicii.pending_store_clk = CLOCK_MAX;
        if (maincpu_clk - 1 - (CLOCK)maincpu_rmw_flag >= vicii.draw_clk) {
            vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
        }
    }
    vicii.ram_phi2[addr] = value;
}

// Picks the moment by the beam column k. Cycle 15 or earlier changes the byte at once, cycle 20
// queues the change at column 5, and with 40 columns cycle 55 (k = 40) leaves it to the next line.
void change_idle_byte(BYTE value)
{
    if (!vicii.ready) {
        return;
    }
    int k = (int)vicii_raster_cycle() - 15;
    if (k <= 0) {
        vicii.idle_byte = value;
    } else if (k < (int)vicii.raster.geometry->text_columns) {
        raster_changes_add_foreground(&vicii.raster, k, &vicii.idle_byte, value);
    } else {
        raster_changes_add_next_line(&vicii.raster, &vicii.idle_byte, value);
    }
}

// The log keeps the newest entries: a DMA burst can store more often than the CPU can.
void log_store(BYTE value)
{
    if (vicii.store_log == nullptr) {
        return;
    }
    // A full log drops entry 0: 63 entries move down, the count becomes 63 and the new one lands
    // at index 63.
    if (vicii.store_count >= vicii_store_log_entries) {
        memmove(vicii.store_log, vicii.store_log + 1, (vicii_store_log_entries - 1) * sizeof(vicii_store_log_entry_t));
        vicii.store_count = vicii_store_log_entries - 1;
    }
    vicii.store_log[vicii.store_count++] = {maincpu_clk, value};
}

BYTE bank_byte(int offset)
{
    return vicii.ram_phi1[(vicii.vbank_phi1 + offset) & 0xffff];
}

// k must be 0 to 39, the size of vbuf; the caller's range of cycles 15 to 54 ensures it.
BYTE graphics_byte(int k)
{
    int mode = vicii.raster.video_mode;
    int rc = vicii.raster.row_counter;
    switch (mode) {
    case VICII_NORMAL_TEXT_MODE:
    case VICII_MULTICOLOR_TEXT_MODE:
        return vicii.idle_state ? bank_byte(0x3fff) : vicii.chargen_ptr[vicii.vbuf[k] * 8 + rc];
    case VICII_HIRES_BITMAP_MODE:
    case VICII_MULTICOLOR_BITMAP_MODE:
    case VICII_ILLEGAL_BITMAP_MODE_1:
    case VICII_ILLEGAL_BITMAP_MODE_2: {
        bool invalid = mode >= VICII_ILLEGAL_BITMAP_MODE_1;
        if (vicii.idle_state) {
            return bank_byte(invalid ? 0x39ff : 0x3fff);
        }
        // Bit 12 picks the half of the bitmap: vc_base 520, column 0 and row 2 give 0x1042, byte
        // 0x42 of the high half. In the invalid modes the mask 0x9ff also clears address bits 9
        // and 10.
        int a = (vicii.vc_base + k) * 8 + rc;
        int m = invalid ? 0x9ff : 0xfff;
        return (a & 0x1000) ? vicii.bitmap_high_ptr[a & m] : vicii.bitmap_low_ptr[a & m];
    }
    case VICII_EXTENDED_TEXT_MODE:
    case VICII_ILLEGAL_TEXT_MODE:
        return vicii.idle_state ? bank_byte(0x39ff) : vicii.chargen_ptr[(vicii.vbuf[k] & 0x3f) * 8 + rc];
    default:
        return bank_byte(0x3fff);
    }
}

}  // namespace

void vicii_mem_vbank_store(WORD addr, BYTE value)
{
    store_caught_up(addr, value);
}

void vicii_mem_vbank_3fxx_store(WORD addr, BYTE value)
{
    store_caught_up(addr, value);
    if ((addr & 0x3fff) != 0x3fff) {
        return;
    }
    // Source 1 means the idle byte comes from 0x3fff, source 2 from 0x39ff.
    if (vicii.idle_byte_source == 1) {
        change_idle_byte(value);
    }
    const raster_sprite_status_t *s = vicii.raster.sprite_status;
    if (s != nullptr && (s->enabled != 0 || s->visible_mask != 0)) {
        log_store(value);
    }
}

void vicii_mem_vbank_39xx_store(WORD addr, BYTE value)
{
    store_caught_up(addr, value);
    if (vicii.idle_byte_source == 2 && (addr & 0x3fff) == 0x39ff) {
        change_idle_byte(value);
    }
}

BYTE vicii_read_phi1(void)
{
    // Due alarms run first because the low-level read takes the chip's state as it stands.
    if (vicii.ready) {
        vicii_handle_pending_alarms(0);
    }
    return vicii_read_phi1_lowlevel();
}

BYTE vicii_read_phi1_lowlevel(void)
{
    if (!vicii.ready) {
        const BYTE *ram = vicii.ram_phi1 != nullptr ? vicii.ram_phi1 : mem_ram;
        return ram[(vicii.vbank_phi1 + 0x3fff) & 0xffff];
    }
    int c = (int)vicii_raster_cycle();
    if (c >= 15 && c <= 54) {
        return graphics_byte(c - 15);
    }
    if (c >= 10 && c <= 14) {
        int line = (int)vicii_raster_y();
        return bank_byte(0x3f00 + ((255 - 5 * line - (c - 10)) & 0xff));
    }
    if (c >= 63) {
        return 0x40;
    }
    int sprite = -1;
    switch (c) {
    case 57: sprite = 0; break;
    case 59: sprite = 1; break;
    case 61: sprite = 2; break;
    case 0: sprite = 3; break;
    case 2: sprite = 4; break;
    case 4: sprite = 5; break;
    case 6: sprite = 6; break;
    case 8: sprite = 7; break;
    default: break;
    }
    if (sprite < 0) {
        return bank_byte(0x3fff);
    }
    // The pointers are the last 8 bytes of the 1 KB screen block: 0x10 in register 0x18 gives
    // 0x400, so sprite 0 reads 0x7f8.
    return bank_byte((vicii.regs[0x18] & 0xf0) * 64 + 0x3f8 + sprite);
}
