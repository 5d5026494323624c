// MMC Replay: flash core variant 0 over the first 512 KiB of roml_banks, 512 KiB of its own RAM,
// the shared SPI card and the serial EEPROM. Every register write derives the whole mapping
// again from one of two tables, BIOS mode and cartridge mode.

#include "cart/mmcreplay.h"

#include <cstring>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/eeprom.h"
#include "cart/flash040.h"
#include "cart/flashimage.h"
#include "cart/mmc.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

constexpr int CARTRIDGE_MMC_REPLAY = 38;
constexpr unsigned int FLASH_SIZE = 0x80000;
constexpr unsigned int BANK_SIZE = 0x2000;
constexpr int NUM_BANKS = 64;
constexpr unsigned int SMALL_SIZE = 0x10000;
constexpr unsigned int SMALL_OFFSET = 0x70000;  // banks 56-63, where the BIOS runs

char *card_image;
int card_rw = 1;
int sd_type;
char *eeprom_image;
int eeprom_rw = 1;
int rescue_mode;
int image_write;

// Register bits, named as the hardware documents them.
struct regs_t {
    // Read by cart_row alone, so a mode stored here has no effect on the mapping while m is 0.
    BYTE de00;  // last $DE00 bits 1-0 (mode) as written
    // All five come from a $DE00 write. r selects the board's RAM in place of flash, and release
    // lasts for one mapping only, as update_mapping clears it.
    BYTE g, exrom, r, release, disable;
    BYTE b;  // bank bits 2-0
    BYTE a, no_freeze, u, mmc_enable, write_once;
    // m picks the table: 0 for bios_row, 1 for cart_row. h supplies the upper three bank bits
    // above b.
    BYTE m, t, e, h, s;
    // These gate the registers, not the memory windows: io1_active covers $DE00-$DE01 and
    // io2_active covers $DF10-$DF13. With a gate shut, those addresses fall through to the window
    // if one is open.
    BYTE io1_active, io2_active;
    // Bit 0 of the $DE00/$DE01 status read: 1 from mmcreplay_config_setup until a freeze clears
    // it.
    BYTE status0;
};
regs_t rg;
// More than a cache of rg: a row may leave lr/hr, the two windows or a000_bank as an earlier row
// set them, so the result can depend on the order of register writes.
mmcreplay_map_t map;

flash040_chip_t *chip;
BYTE *ram;
char *image_name;
int image_kind = FLASHIMAGE_NONE;
// Set once the module is registered. The resource setters test it to decide whether to reopen an
// image now or just keep the name for the next attach.
int attached;

// Bank 0-63 over the whole 512 KiB: h = 7 and b = 2 give 58.
int k_bank(void)
{
    return rg.h * 8 + rg.b;
}

// One row of either table: the values a row leaves unchanged are -1.
struct row_t {
    // Only lr, de and a000 are tested for -1. hr follows lr and df follows de, so each pair must
    // be given or withheld together.
    int mode, roml, romh, lr, hr, raml, ramh, de, df, window, p, a000;
};

void apply_row(const row_t &row, int flags)
{
    map.mode = row.mode;
    map.roml_bank = row.roml;
    map.romh_bank = row.romh;
    if (row.lr >= 0) {
        map.lr = row.lr;
        map.hr = row.hr;
    }
    map.raml_bank = row.raml;
    map.ramh_bank = row.ramh;
    if (row.de >= 0) {
        map.de_window = row.de;
        map.df_window = row.df;
    }
    map.window_bank = row.window;
    map.passthrough = row.p;
    if (row.a000 >= 0) {
        map.a000_bank = row.a000;
    }
    // Bank bits that do not fit in the BYTE are lost here, so the two bank calls below pass the
    // full numbers.
    BYTE mode = (BYTE)(row.mode + (row.roml << CART_BANK_SHIFT));
    cart_config_changed_slotmain(mode, mode, (unsigned int)flags);
    cart_romlbank_set_slotmain(row.roml);
    cart_romhbank_set_slotmain(row.romh);
}

row_t bios_row(void)
{
    // BIOS mode ignores rg.h for flash and stays in the top 64 KiB: b = 2 gives bank 58.
    int h = 56 + (rg.b & 7);
    int k = k_bank();
    if (rescue_mode) {
        // Rescue mode maps no ROM and turns passthrough off, whatever the registers hold. RAM
        // selection and windows keep their last state.
        return {CART_MODE_OFF, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1};
    }
    // Used by rows with r set, where the window shows RAM: bank 0 unless a is set. Rows with r
    // clear use h for the window.
    int win = rg.a ? h : 0;
    if (rg.t) {
        if (rg.u) {
            return rg.r ? row_t{1, h, h, 1, 0, h, h, 1, 1, win, 0, -1} : row_t{1, h, h, 0, 0, h, h, 1, 0, h, 0, -1};
        }
        return rg.r ? row_t{1, h, h, 1, 0, h, h, 0, 1, win, 0, -1} : row_t{1, h, h, 0, 0, h, h, 0, 1, h, 0, -1};
    }
    if (rg.u) {
        return rg.r ? row_t{3, h, h, 0, 1, h, h, 1, 1, win, 1, -1} : row_t{1, h, h, 0, 0, h, h, 1, 0, h, 1, -1};
    }
    if (rg.r) {
        // Flash and RAM banks part ways here. For b = 6 or 7 the flash falls back to bank 56 while
        // RAM still follows k; with h = 7 and b = 7 that is flash 56 and RAM 63.
        int g = (rg.b & 6) == 6 ? 56 : h;
        return {3, g, g, 0, 1, k, k, 0, 1, rg.a ? k : 0, 1, g};
    }
    return {1, h, h, 0, 0, h, h, 0, 1, h, 1, h};
}

row_t cart_row(void)
{
    int m = rg.de00 & 3;
    int k = k_bank();
    if (rg.s) {
        // With s set, ROML and ROMH form a 16 KiB pair, so the low bank bit is dropped: k = 59
        // gives ROML 58 and ROMH 59. r then puts RAM at ROML, and t puts it at ROMH.
        int k2 = k & 0x3e;
        return {m, k2, k2 + 1, rg.r, rg.t, k2, k2 + 1, 1, 1, k2, 0, k2 + 1};
    }
    if (rg.t) {
        // Without e the I/O windows stay as the previous row left them; with e both open.
        return rg.e ? row_t{m, k, k, 0, 0, k, k, 1, 1, k, 0, k} : row_t{m, k, k, 0, 0, k, k, -1, -1, k, 0, k};
    }
    // True when bits 1-0 of $DE00 were 2 and the release bit was clear. update_mapping clears
    // release only after the row is chosen, so the write that sets it is still seen here.
    bool game_ram = !rg.g && rg.exrom && !rg.release;
    if (rg.e) {
        if (game_ram && rg.r) {
            // The mode written is replaced by 8K: $22 to $DE00 with e set leaves flash at ROML and
            // puts RAM at ROMH.
            return {CART_MODE_8K, k, k, 0, 1, k, k, 0, 1, k, 0, k};
        }
        return {m, k, k, rg.r, 0, k, k, 0, 1, k, 0, k};
    }
    // Without e, bank 0 in this mode shows flash at ROML even though r is set; other banks follow
    // r.
    int lr = (game_ram && rg.b == 0) ? 0 : rg.r;
    // Without e, RAM and the I/O window reach only banks 0-3, while ROML and ROMH flash still use
    // the full k. u moves the window from $DF00 to $DE00.
    int b = rg.b & 3;
    return {m, k, k, lr, 0, b, b, rg.u ? 1 : 0, rg.u ? 0 : 1, b, 0, k};
}

// Must run after a change to the mapping bits in rg, since the access hooks take banks and RAM
// selection from map. Clearing release at the end makes it act for a single write.
void update_mapping(int flags)
{
    map.passthrough = 0;
    apply_row(rg.m ? cart_row() : bios_row(), flags);
    rg.release = 0;
}

// Leaves m, t, mmc_enable and status0 alone, and does not remap: callers follow it with
// update_mapping.
void defaults(void)
{
    rg.h = 7;
    rg.io1_active = 1;
    rg.io2_active = 1;
    rg.u = rg.b = rg.g = rg.r = rg.a = rg.e = rg.s = rg.write_once = rg.no_freeze = 0;
    map.lr = map.hr = 0;
    rg.de00 = CART_MODE_OFF;
}

// The three bank bits are split in the register: bit 7 becomes bit 2, and bits 4-3 become bits
// 1-0. $88 gives 5 and $98 gives 7.
BYTE bank_from(BYTE value)
{
    return (BYTE)(((value >> 7) & 1) * 4 + ((value >> 3) & 3));
}

// The window shows the bank's last or next-to-last page. With window bank 2, $DE05 lands at 0x4000
// + 0x1e00 + 5 = 0x5e05, in RAM or flash alike.
unsigned int window_offset(unsigned int page, WORD addr)
{
    return (unsigned int)map.window_bank * BANK_SIZE + page + (addr & 0xff);
}

BYTE window_read(unsigned int page, WORD addr)
{
    unsigned int offset = window_offset(page, addr);
    return rg.r ? ram[offset] : flash040core_read(chip, offset);
}

// With r clear the byte goes to the flash core as a chip write, so it can be part of a flash
// command and need not change the array directly.
void window_store(unsigned int page, WORD addr, BYTE value)
{
    unsigned int offset = window_offset(page, addr);
    if (rg.r) {
        ram[offset] = value;
    } else {
        flash040core_store(chip, offset, value);
    }
}

void io1_store(WORD addr, BYTE value)
{
    if (addr == 0 && rg.io1_active) {
        rg.g = value & 1;
        rg.exrom = (value >> 1) & 1;
        rg.de00 = value & 3;
        rg.b = bank_from(value);
        rg.r = (value >> 5) & 1;
        rg.release = (value >> 6) & 1;
        rg.disable = (value >> 2) & 1;
        if (rg.disable) {
            // The disabling write still applies its own mapping; later accesses to $DE00-$DE01
            // miss the registers. Setting e through $DF12, bit 6 of $DF13, a freeze or a reset
            // opens them again.
            rg.io1_active = 0;
        }
        update_mapping(CART_WFLAG_WRITE | (rg.release ? CART_WFLAG_RELEASE_NMI : 0));
        return;
    }
    if (addr == 1 && rg.io1_active) {
        // The bank bits are taken even when the lock below holds, so a locked program can still
        // switch banks.
        rg.b = bank_from(value);
        // The lock counts only in cartridge mode; the BIOS can rewrite these bits freely.
        if (!(rg.write_once && rg.m)) {
            rg.a = (value >> 1) & 1;
            rg.no_freeze = (value >> 2) & 1;
            rg.u = (value >> 6) & 1;
            if (rg.e || rg.s) {
                // Bit 5 is inverted: 0 enables the card registers. It is looked at only with e or
                // s set.
                rg.mmc_enable = (value & 0x20) ? 0 : 1;
                if (rg.m) {
                    rg.io2_active = (rg.mmc_enable && rg.write_once) ? 1 : 0;
                }
            } else if (rg.m) {
                // With e and s clear, the first $DE01 write in cartridge mode locks a, no_freeze
                // and u. Writing $DF11 with bit 0 clear unlocks them.
                rg.write_once = 1;
            }
        }
        update_mapping(CART_WFLAG_WRITE);
        return;
    }
    // Reached by offsets from 2 up, and by 0 and 1 once io1_active is off.
    if (map.de_window) {
        window_store(0x1e00, addr, value);
    }
}

// Declared ahead because the source tables point at these functions while the read functions set
// answered in those same tables.
BYTE io1_read(WORD addr);
void io2_store(WORD addr, BYTE value);
BYTE io2_read(WORD addr);

io_source_t io1_source = {"MMC Replay", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, io1_store, io1_read,
                          nullptr, nullptr, CARTRIDGE_MMC_REPLAY, 0};
io_source_t io2_source = {"MMC Replay", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, io2_store, io2_read,
                          nullptr, nullptr, CARTRIDGE_MMC_REPLAY, 0};


BYTE io1_read(WORD addr)
{
    // Cleared first so that a read nobody serves is not taken for an answer left from the last
    // one; the 0 returned then carries no data.
    io1_source.answered = 0;
    if (addr < 2 && rg.io1_active) {
        io1_source.answered = 1;
        // Both addresses read the same, with the bank bits spread as bank_from expects them. b =
        // 5, a = 1, u = 0 and status0 = 1 read $8B.
        return (BYTE)(rg.status0 | (rg.a << 1) | ((rg.b & 3) << 3) | (rg.u << 6) | (((rg.b >> 2) & 1) << 7));
    }
    if (map.de_window) {
        io1_source.answered = 1;
        return window_read(0x1e00, addr);
    }
    return 0;
}

bool card_register(WORD addr)
{
    // $DF13 exists only while e is set; otherwise it belongs to the window like its neighbours.
    return rg.io2_active && addr >= 0x10 && addr <= 0x13 && (addr != 0x13 || rg.e);
}

void io2_store(WORD addr, BYTE value)
{
    if (!card_register(addr)) {
        if (map.df_window) {
            window_store(0x1f00, addr, value);
        }
        return;
    }
    switch (addr) {
    case 0x10:
        spi_mmc_data_write(value);
        // Card data cannot alter the mapping, so this skips update_mapping and each byte stays
        // cheap.
        return;
    case 0x11:
        rg.t = (value >> 5) & 1;
        rg.m = value & 1;
        // Select is active low: a 1 in bit 1 deselects the card.
        spi_mmc_card_selected_write((value & 2) ? 0 : 1);
        spi_mmc_enable_8mhz_write((value >> 2) & 1);
        spi_mmc_trigger_mode_write((value >> 6) & 1);
        if (rg.m) {
            // Entering cartridge mode can shut the register being written. After setup mmc_enable
            // is 0, so $01 to $DF11 closes $DF10-$DF13. To keep them, first set e or s, then write
            // $DE01 with bit 5 clear.
            rg.io2_active = rg.mmc_enable;
        } else {
            rg.write_once = 0;
        }
        break;
    case 0x12:
        rg.e = (value >> 6) & 1;
        // Clearing e does not close the $DE00 registers again; setting it only opens them.
        if (rg.e) {
            rg.io1_active = 1;
        }
        // The EEPROM lines move only in BIOS mode, and io2_read offers its data bit under the same
        // condition. Cartridge software cannot disturb it through this register.
        if (!rg.m) {
            eeprom_port_write((value >> 7) & 1, (value >> 5) & 1);
        }
        break;
    default:
        rg.h = value & 7;
        rg.s = (value >> 5) & 1;
        if (value & 0x40) {
            rg.io1_active = 1;
        }
        break;
    }
    update_mapping(CART_WFLAG_WRITE);
}

BYTE io2_read(WORD addr)
{
    io2_source.answered = 0;
    if (!card_register(addr)) {
        if (map.df_window) {
            io2_source.answered = 1;
            return window_read(0x1f00, addr);
        }
        return 0;
    }
    io2_source.answered = 1;
    switch (addr) {
    case 0x10:
        return spi_mmc_data_read();
    case 0x11:
        return (BYTE)(rg.m | (spi_mmc_card_selected_read() << 1) | (rg.t << 5) | (spi_mmc_trigger_mode_read() << 6));
    case 0x12: {
        // Bits 3 and 4 report the negative, card missing and card not writable. exrom = 1 with a
        // write-protected card inserted reads $14, plus $20 in BIOS mode when the EEPROM data bit
        // is 1.
        BYTE v = (BYTE)((rg.g << 1) | (rg.exrom << 2) | ((spi_mmc_card_inserted() ? 0 : 1) << 3)
                        | ((spi_mmc_card_write_enabled() ? 0 : 1) << 4));
        if (!rg.m) {
            v |= (BYTE)((eeprom_data_read() & 1) << 5);
        }
        return v;
    }
    default:
        // Bit 6 is an action and not kept: $67 written reads back as $27.
        return (BYTE)(rg.h + rg.s * 32);
    }
}

cartmodule_t module_record = {{"MMC Replay", 1, 1, &io1_source, &io2_source, CARTRIDGE_MMC_REPLAY},
                              {&io1_source, &io2_source}, {}, 0};

// Hooked up as chip->changed in mmcreplay_config_setup. Memory pointers taken before the flash
// core changed state may no longer fit, so they are derived again.
void flash_changed(void *)
{
    cart_reset_memptr();
    machine_update_memory_ptrs();
}

void chip_free(void)
{
    if (chip != nullptr) {
        // The core was given the alarm context at init, so it must be shut down before its memory
        // goes.
        flash040core_shutdown(chip);
        lib_free(chip);
        chip = nullptr;
    }
    lib_free(ram);
    ram = nullptr;
}

// Runs at the start of each attach, so a failed one leaves no name or kind from the previous image
// to flush to.
void attach_clear(void)
{
    image_kind = FLASHIMAGE_NONE;
    lib_free(image_name);
    image_name = nullptr;
}

// Registration comes first, so a refusal leaves no card or EEPROM image opened. image_name is
// overwritten without being freed, so attach_clear must have run.
int attach_register(const char *filename, int kind)
{
    if (cartmodule_register(&module_record) < 0) {
        return -1;
    }
    attached = 1;
    mmc_open_card_image(card_image, card_rw);
    eeprom_open_image(eeprom_image, eeprom_rw);
    image_name = lib_stralloc(filename);
    image_kind = kind;
    return 0;
}

// The 64 KiB form: nothing but the BIOS banks hold data.
bool small_image(void)
{
    // The second test keeps a wholly erased flash in the 512 KiB form.
    return flashimage_erased(roml_banks, SMALL_OFFSET) && !flashimage_erased(roml_banks + SMALL_OFFSET, SMALL_SIZE);
}

int write_raw(FILE *f)
{
    return small_image() ? flashimage_write(f, roml_banks + SMALL_OFFSET, SMALL_SIZE)
                         : flashimage_write(f, roml_banks, FLASH_SIZE);
}

int write_crt(FILE *f)
{
    if (crt_write_header(f, CARTRIDGE_MMC_REPLAY, 1, 0, "MMC Replay") < 0) {
        return -1;
    }
    // Yields 8 chips or 64, the two counts mmcreplay_crt_attach accepts. The small form keeps bank
    // numbers 56-63, so loading it needs no move.
    int first = small_image() ? 56 : 0;
    for (int n = first; n < NUM_BANKS; n++) {
        if (crt_write_chip(f, (WORD)n, 0x8000, roml_banks + n * BANK_SIZE, BANK_SIZE) < 0) {
            return -1;
        }
    }
    return 0;
}

// Null counts as an empty name, which skips the access check. An unchanged name succeeds without a
// check, and a refused one leaves the old value in place.
int set_string(char **variable, const char *name)
{
    if (name == nullptr) {
        name = "";
    }
    if (*variable != nullptr && strcmp(name, *variable) == 0) {
        return 0;
    }
    if (*name != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    util_string_set(variable, name);
    return 0;
}

int set_card_image(const char *name, void *)
{
    if (set_string(&card_image, name) < 0) {
        return -1;
    }
    // Runs even if the name is unchanged, so setting it again reopens the image.
    if (attached) {
        mmc_open_card_image(card_image, card_rw);
    }
    return 0;
}

int set_eeprom_image(const char *name, void *)
{
    if (set_string(&eeprom_image, name) < 0) {
        return -1;
    }
    if (attached) {
        eeprom_open_image(eeprom_image, eeprom_rw);
    }
    return 0;
}

int set_card_rw(int value, void *)
{
    card_rw = value;
    // The write permission is passed when the image is opened, so a change needs a reopen.
    if (attached) {
        mmc_open_card_image(card_image, card_rw);
    }
    return 0;
}

int set_sd_type(int value, void *)
{
    sd_type = value;
    mmc_set_card_type(value);
    return 0;
}

// param is the address of the variable itself. Nothing is remapped or reopened: eeprom_rw waits
// for the next open or close, and rescue_mode reaches the mapping at the next update_mapping.
int set_int(int value, void *param)
{
    *(int *)param = value;
    return 0;
}

int set_image_write(int value, void *)
{
    image_write = value ? 1 : 0;
    return 0;
}

const resource_string_t resources_string[] = {
    {"MMCRCardImage", "", RES_EVENT_NO, nullptr, &card_image, set_card_image, nullptr},
    {"MMCREEPROMImage", "", RES_EVENT_NO, nullptr, &eeprom_image, set_eeprom_image, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"MMCRCardRW", 1, RES_EVENT_NO, 0, &card_rw, set_card_rw, nullptr},
    {"MMCRSDType", 0, RES_EVENT_NO, 0, &sd_type, set_sd_type, nullptr},
    {"MMCREEPROMRW", 1, RES_EVENT_NO, 0, &eeprom_rw, set_int, &eeprom_rw},
    {"MMCRRescueMode", 0, RES_EVENT_NO, 0, &rescue_mode, set_int, &rescue_mode},
    {"MMCRImageWrite", 0, RES_EVENT_NO, 0, &image_write, set_image_write, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ARG("-mmcrcardimage", "MMCRCardImage", "<filename>", "Specify MMC Replay card image filename"),
    CMDLINE_ROW_SET("-mmcrcardrw", "MMCRCardRW", 1, "Enable writes to MMC Replay card image"),
    CMDLINE_ROW_SET("+mmcrcardrw", "MMCRCardRW", 0, "Disable writes to MMC Replay card image"),
    CMDLINE_ROW_SET_ARG("-mmcreepromimage", "MMCREEPROMImage", "<filename>",
                        "Specify MMC Replay EEPROM image filename"),
    CMDLINE_ROW_SET("-mmcreepromrw", "MMCREEPROMRW", 1, "Enable writes to MMC Replay EEPROM image"),
    CMDLINE_ROW_SET("+mmcreepromrw", "MMCREEPROMRW", 0, "Disable writes to MMC Replay EEPROM image"),
    CMDLINE_ROW_SET("-mmcrrescue", "MMCRRescueMode", 1, "Enable MMC Replay rescue mode"),
    CMDLINE_ROW_SET("+mmcrrescue", "MMCRRescueMode", 0, "Disable MMC Replay rescue mode"),
    CMDLINE_ROW_SET("-mmcrimagerw", "MMCRImageWrite", 1, "Allow writing to MMC Replay image"),
    CMDLINE_ROW_SET("+mmcrimagerw", "MMCRImageWrite", 0, "Do not write to MMC Replay image"),
    CMDLINE_LIST_END,
};

// The reference points into ram and dies with chip_free. With RAM bank 2, $9234 gives offset
// 0x4000 + 0x1234 = 0x5234.
BYTE *raml(WORD addr)
{
    return &ram[(unsigned int)map.raml_bank * BANK_SIZE + (addr & 0x1fff)];
}

BYTE *ramh(WORD addr)
{
    return &ram[(unsigned int)map.ramh_bank * BANK_SIZE + (addr & 0x1fff)];
}

unsigned int flash_at(int bank, WORD addr)
{
    return (unsigned int)bank * BANK_SIZE + (addr & 0x1fff);
}

// CPU port bits 0 and 1, LORAM and HIRAM. The C64 needs both high to show cartridge ROM at $8000,
// so passthrough honours the same rule.
bool port_both(void)
{
    return (pport.data & 3) == 3;
}

}  // namespace

void mmcreplay_get_map(mmcreplay_map_t *out)
{
    *out = map;
}

int mmcreplay_resources_init(void)
{
    return resources_register_string(resources_string) < 0 || resources_register_int(resources_int) < 0 ? -1 : 0;
}

void mmcreplay_resources_shutdown(void)
{
    lib_free(card_image);
    card_image = nullptr;
    lib_free(eeprom_image);
    eeprom_image = nullptr;
}

int mmcreplay_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int mmcreplay_bin_attach(const char *filename, BYTE *rawcart)
{
    attach_clear();
    if (filename == nullptr
        || util_file_load(filename, rawcart, FLASH_SIZE, UTIL_FILE_LOAD_SKIP_ADDRESS | UTIL_FILE_LOAD_FILL) < 0) {
        return -1;
    }
    FILE *f = fopen(filename, "rb");
    if (f == nullptr) {
        return -1;
    }
    off_t len = util_file_length(f);
    fclose(f);
    // A file of exactly 64 KiB is loaded again at bank 56, because BIOS mode takes its flash from
    // banks 56-63.
    if (len == (off_t)SMALL_SIZE
        && util_file_load(filename, rawcart + SMALL_OFFSET, SMALL_SIZE, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    return attach_register(filename, FLASHIMAGE_RAW);
}

int mmcreplay_crt_attach(FILE *fd, BYTE *rawcart, const char *filename)
{
    // Starts from erased flash, so banks the file does not bring read $FF.
    memset(rawcart, 0xff, FLASH_SIZE);
    attach_clear();
    int count = 0;
    bool bios_banks = true;
    crt_chip_header_t header;
    // Ends at the first header that cannot be read, normally the end of the file, or after 64
    // chips. Chips are counted, not distinct banks, so a repeated bank counts twice and its last
    // copy stays.
    while (count < NUM_BANKS && crt_read_chip_header(fd, &header) == 0) {
        unsigned int bank = header.bank & 0xff;
        if (bank >= (unsigned int)NUM_BANKS || crt_read_chip(fd, rawcart + bank * BANK_SIZE, BANK_SIZE) < 0) {
            return -1;
        }
        bios_banks = bios_banks && bank >= 56;
        count++;
    }
    if (count == 8) {
        // Eight chips not all in 56-63 are taken as banks 0-7 and moved up to 56-63; the low 64
        // KiB is then erased again. The two ranges do not overlap.
        if (!bios_banks) {
            memmove(rawcart + SMALL_OFFSET, rawcart, SMALL_SIZE);
            memset(rawcart, 0xff, SMALL_SIZE);
        }
    } else if (count != NUM_BANKS) {
        return -1;
    }
    return attach_register(filename, FLASHIMAGE_CRT);
}

void mmcreplay_config_setup(BYTE *rawcart)
{
    // The flash core works directly on roml_banks, so the image must be there before it is
    // initialised.
    memcpy(roml_banks, rawcart, FLASH_SIZE);
    chip_free();
    chip = (flash040_chip_t *)lib_calloc(1, sizeof(flash040_chip_t));
    flash040core_init(chip, maincpu_alarm_context, FLASH040_TYPE_NORMAL, roml_banks);
    chip->changed = flash_changed;
    ram = (BYTE *)lib_calloc(1, FLASH_SIZE);
    // Zeroing everything sets m to 0, so the board starts in BIOS mode. defaults and
    // update_mapping then build on that.
    rg = regs_t{};
    rg.status0 = 1;
    map = mmcreplay_map_t{};
    defaults();
    update_mapping(0);
}

// Unlike mmcreplay_reset this keeps m, so the board stays in whichever mode it was in. The chip
// may not exist yet, hence the null test.
void mmcreplay_config_init(void)
{
    defaults();
    update_mapping(0);
    if (chip != nullptr) {
        flash040core_reset(chip);
    }
}

void mmcreplay_reset(void)
{
    rg.io1_active = 1;
    rg.h = 7;
    rg.de00 = CART_MODE_OFF;
    // Clearing m here returns the board to BIOS mode, which defaults does not do. With t clear and
    // rescue mode off, flash bank 56 then appears at both ROML and ROMH. RAM contents survive.
    rg.r = rg.u = rg.a = rg.m = rg.s = rg.e = rg.b = 0;
    map.lr = map.hr = 0;
    defaults();
    if (rescue_mode) {
        log_debug("MMCREPLAY: Rescue Mode enabled");
    }
    update_mapping(0);
    if (chip != nullptr) {
        flash040core_reset(chip);
    }
}

// Keeps m and h: in cartridge mode the ultimax mode set here takes effect with b = 0 in the
// current group of eight banks. Registers at $DE00 reopen even after a disable, while the card
// registers close.
void mmcreplay_freeze(void)
{
    rg.de00 = CART_MODE_ULTIMAX;
    rg.status0 = 0;
    rg.io1_active = 1;
    rg.r = rg.release = rg.b = 0;
    rg.a = 1;
    rg.no_freeze = 0;
    rg.io2_active = 0;
    rg.mmc_enable = 0;
    rg.u = 0;
    update_mapping(0);
    if (chip != nullptr) {
        flash040core_reset(chip);
    }
}

int mmcreplay_freeze_allowed(void)
{
    return rg.no_freeze ? 0 : 1;
}

int mmcreplay_bin_save(const char *filename)
{
    return flashimage_save(filename, write_raw);
}

int mmcreplay_crt_save(const char *filename)
{
    return flashimage_save(filename, write_crt);
}

// image_name and image_kind tell which file to rewrite and in which form, so this must run before
// attach_clear.
int mmcreplay_flush_image(void)
{
    return flashimage_flush(image_name, image_kind, mmcreplay_bin_save, mmcreplay_crt_save);
}

void mmcreplay_detach(void)
{
    // Saving comes first, since the steps below free the chip with its dirty flag and forget the
    // file name. An unchanged flash is not written.
    if (image_write && chip != nullptr && chip->dirty) {
        mmcreplay_flush_image();
    }
    chip_free();
    attach_clear();
    if (attached) {
        mmc_close_card_image();
        eeprom_close_image(eeprom_rw);
    }
    cartmodule_unregister(&module_record);
    attached = 0;
}

// Saving is refused outright, and so is loading below: both return -1 without touching any state.
int mmcreplay_snapshot_write_module(snapshot_s *, int)
{
    return -1;
}

int mmcreplay_snapshot_read_module(snapshot_s *, int, int)
{
    return -1;
}

BYTE mmcreplay_roml_read(WORD addr)
{
    // The port bits count only in passthrough; otherwise the cartridge answers whatever the port
    // says.
    if (map.passthrough && !port_both()) {
        // A mapping derived in rescue mode has passthrough off, so the flash case arises only when
        // rescue_mode was switched on after the last update_mapping.
        return rescue_mode ? flash040core_read(chip, flash_at(roml_bank, addr)) : mem_read_without_ultimax(addr);
    }
    return map.lr ? *raml(addr) : flash040core_read(chip, flash_at(roml_bank, addr));
}

void mmcreplay_roml_store(WORD addr, BYTE value)
{
    if (map.passthrough && !port_both()) {
        if (rescue_mode) {
            flash040core_store(chip, flash_at(roml_bank, addr), value);
        }
        // The byte goes to the computer's memory in rescue mode too, after the flash core has seen
        // it.
        mem_store_without_ultimax(addr, value);
    } else if (map.lr) {
        *raml(addr) = value;
    } else {
        flash040core_store(chip, flash_at(roml_bank, addr), value);
    }
}

BYTE mmcreplay_romh_read(WORD addr)
{
    // Only HIRAM matters here, as it alone decides between KERNAL ROM and RAM at $E000 on the C64.
    if (map.passthrough && !(pport.data & 2)) {
        return mem_read_without_ultimax(addr);
    }
    return map.hr ? *ramh(addr) : flash040core_read(chip, flash_at(romh_bank, addr));
}

// Flash is never written through ROMH: the byte reaches the computer's memory, the board's RAM, or
// nothing.
void mmcreplay_romh_store(WORD addr, BYTE value)
{
    if (!map.passthrough) {
        return;
    }
    if (!(pport.data & 2)) {
        mem_store_without_ultimax(addr, value);
    } else if (map.hr) {
        *ramh(addr) = value;
    }
}

BYTE mmcreplay_a000_bfff_read(WORD addr)
{
    // Without passthrough nothing drives the bus here, so the CPU sees what the VIC-II last
    // fetched.
    if (!map.passthrough) {
        return vicii_read_phi1();
    }
    if (!port_both() || rg.m) {
        return mem_read_without_ultimax(addr);
    }
    // Rows with u set leave a000_bank alone, so this may be a bank chosen by an earlier mapping.
    return flash040core_read(chip, flash_at(map.a000_bank, addr));
}

void mmcreplay_a000_bfff_store(WORD addr, BYTE value)
{
    // Stores reach the computer even where reads show flash, just as C64 writes go to the RAM
    // under a ROM.
    if (map.passthrough && !(port_both() && rg.m)) {
        mem_store_without_ultimax(addr, value);
    }
}

// Passthrough makes this range look as if no cartridge were there. Without it, reads give the
// VIC-II's bus value and stores are lost.
BYTE mmcreplay_1000_7fff_read(WORD addr)
{
    return map.passthrough ? mem_read_without_ultimax(addr) : vicii_read_phi1();
}

void mmcreplay_1000_7fff_store(WORD addr, BYTE value)
{
    if (map.passthrough) {
        mem_store_without_ultimax(addr, value);
    }
}

BYTE mmcreplay_c000_cfff_read(WORD addr)
{
    return mmcreplay_1000_7fff_read(addr);
}

void mmcreplay_c000_cfff_store(WORD addr, BYTE value)
{
    mmcreplay_1000_7fff_store(addr, value);
}

// The value pointer is left untouched here and in the phi2 version, so a caller must not use it
// after the -1.
int mmcreplay_romh_phi1_read(WORD, BYTE *)
{
    return -1;
}

int mmcreplay_romh_phi2_read(WORD, BYTE *)
{
    return -1;
}
