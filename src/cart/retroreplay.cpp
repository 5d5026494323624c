// Retro Replay: an Am29F010 (flash core variant 2) over the first 128 KiB of roml_banks, with the
// file's first 64 KiB at flash $10000, so the cartridge runs them with the bank jumper open.
// The cartridge RAM is export_ram0 in four 8 KiB banks.

#include "cart/retroreplay.h"

#include <cstring>

#include "c64/c64.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/flash040.h"
#include "cart/flashimage.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"

// Emulates a freezer cartridge with banked flash, banked RAM and two registers at the start of I/O
// 1. Attaching fills a raw buffer in file order; config setup creates the flash chip and swaps the
// buffer's halves into roml_banks, and the save functions swap them back. Register stores set the
// bank, the mode and a group of flags, and the read and store handlers combine those with
// export_ram to choose RAM or flash. The two jumper settings change what the registers accept and
// where the flash banks begin. Detach saves changed flash first, then frees the chip.
int rr_clockport_enabled;

namespace {

constexpr int CARTRIDGE_RETRO_REPLAY = 36;
constexpr unsigned int FLASH_SIZE = 0x20000;
constexpr unsigned int HALF = 0x10000;
constexpr unsigned int BANK_SIZE = 0x2000;
constexpr int NUM_BANKS = 16;
constexpr const char *FLASH_MODULE = "FLASH040RR";

int rr_flash_jumper;
int rr_bank_jumper;
int rr_bios_write;
// Depends on the bank jumper: 0 when it is set, HALF when it is open.
unsigned int rr_flash_offset = HALF;

BYTE rr_active;
BYTE rr_bank;
// Set by the first extended store while the flash jumper is off; later ones are then ignored until
// retroreplay_config_init clears it.
BYTE rr_write_once;
BYTE rr_allow_bank;
BYTE rr_no_freeze;
BYTE rr_reu_mapping;
flash040_chip_t *rr_flash;
char *rr_filename;
int rr_kind = FLASHIMAGE_NONE;

// The sum wraps at 128 KiB. With the offset at 0x10000, bank 9 and offset 0x10 give 0x22010, which
// wraps to 0x2010, so banks 8-15 reach the lower half of the array.
unsigned int flash_address(unsigned int offset)
{
    return (rr_flash_offset + (unsigned int)roml_bank * BANK_SIZE + offset) & (FLASH_SIZE - 1);
}

BYTE flash_read(unsigned int offset)
{
    return flash040core_read(rr_flash, flash_address(offset));
}

// Without rr_allow_bank the I/O windows stay in RAM bank 0, whatever the ROML bank is; roml_ram
// does not ask this flag and follows the bank in either case.
unsigned int io_ram_bank(void)
{
    return rr_allow_bank ? (unsigned int)(roml_bank & 3) : 0;
}

BYTE *roml_ram(WORD addr)
{
    return &export_ram0[(unsigned int)(roml_bank & 3) * BANK_SIZE + (addr & 0x1fff)];
}

// Bit 7 becomes bank bit 2 and bits 4-3 become bank bits 1-0: 0x98 gives 4 + 3 = 7. The result
// never exceeds 7; the upper eight banks are added in extended_store.
BYTE bank_from(BYTE value)
{
    return (BYTE)(((value >> 7) & 1) * 4 + ((value >> 3) & 3));
}

void banks_set(BYTE bank)
{
    rr_bank = bank;
    cart_romlbank_set_slotmain(bank);
    cart_romhbank_set_slotmain(bank);
    cart_port_config_changed_slotmain();
}

void control_store(BYTE value)
{
    BYTE bank = bank_from(value);
    unsigned int flags = CART_WFLAG_WRITE;
    if (value & 0x40) {
        flags |= CART_WFLAG_RELEASE_NMI;
    }
    if (value & 0x20) {
        flags |= CART_WFLAG_EXPORT_RAM;
    }
    rr_bank = bank;
    // The flash jumper holds the cartridge out of ultimax and 16K mode.
    if (rr_flash_jumper && (value & 1)) {
        // Passes mode bits 0 in place of the requested ones but still takes the bank and flags.
        // The return also skips the test of bit 2, so such a store does not switch the cartridge
        // off.
        cart_config_changed_slotmain(0, (BYTE)(bank << CART_BANK_SHIFT), flags);
        return;
    }
    cart_config_changed_slotmain(0, (BYTE)((bank << CART_BANK_SHIFT) | (value & 3)), flags);
    if (value & 4) {
        // Once cleared, both I/O ranges ignore stores and answer no reads until a reset or a
        // permitted freeze sets it again.
        rr_active = 0;
    }
}

void extended_store(BYTE value)
{
    BYTE bank = bank_from(value);
    if (rr_flash_jumper) {
        // Bit 5 is inverted here: with both jumpers set, 0x98 selects 7 + 8 = 15, while 0xB8
        // selects 7.
        if (rr_bank_jumper && !(value & 0x20)) {
            bank += 8;
        }
        banks_set(bank);
        rr_allow_bank = (value >> 1) & 1;
        rr_no_freeze = (value >> 2) & 1;
        // With the flash jumper set the memory window is always in I/O 2, and I/O 1 answers only
        // at its two registers.
        rr_reu_mapping = 0;
    } else if (!rr_write_once) {
        banks_set(bank);
        rr_allow_bank = (value >> 1) & 1;
        rr_no_freeze = (value >> 2) & 1;
        rr_reu_mapping = (value >> 6) & 1;
        rr_clockport_enabled = value & 1;
        // Locks the flags, the clock port switch and this way of choosing a bank after one store.
        rr_write_once = 1;
    }
}

void io1_store(WORD addr, BYTE value)
{
    if (!rr_active) {
        return;
    }
    switch (addr) {
    case 0:
        control_store(value);
        break;
    case 1:
        extended_store(value);
        break;
    default:
        if (rr_reu_mapping && export_ram) {
            // The I/O 1 window shows the last but one page of the 8 KiB bank: offset 2 in RAM bank
            // 1 is 0x2000 + 0x1e02 = 0x3e02. Offsets 0 and 1 never get here, as they are the
            // registers.
            export_ram0[io_ram_bank() * BANK_SIZE + 0x1e00 + addr] = value;
        }
        break;
    }
}

BYTE status(void)
{
    // The bank bits return where the stores take them, with bank bit 3 added at bit 5: bank 13
    // with all flags clear reads as 0x80 + 0x20 + 0x08 = 0xA8.
    return (BYTE)(rr_flash_jumper | (rr_allow_bank << 1) | ((roml_bank & 3) << 3) | (((roml_bank >> 3) & 1) << 5)
                  | (rr_reu_mapping << 6) | (((roml_bank >> 2) & 1) << 7));
}

BYTE io1_read(WORD addr);
BYTE io2_read(WORD addr);

void io2_store(WORD addr, BYTE value)
{
    if (rr_active && !rr_reu_mapping && export_ram) {
        export_ram0[io_ram_bank() * BANK_SIZE + 0x1f00 + addr] = value;
    }
}

io_source_t rr_io1 = {"Retro Replay", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, io1_store, io1_read,
                      nullptr, nullptr, CARTRIDGE_RETRO_REPLAY, 0};
io_source_t rr_io2 = {"Retro Replay", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, io2_store, io2_read,
                      nullptr, nullptr, CARTRIDGE_RETRO_REPLAY, 0};

BYTE io1_read(WORD addr)
{
    // Cleared on entry and set again only on the paths where the cartridge supplies the byte, so a
    // returned 0 can be told from a real one.
    rr_io1.answered = 0;
    if (!rr_active) {
        return 0;
    }
    if (addr < 2) {
        rr_io1.answered = 1;
        return status();
    }
    if (!rr_reu_mapping) {
        return 0;
    }
    rr_io1.answered = 1;
    return export_ram ? export_ram0[io_ram_bank() * BANK_SIZE + 0x1e00 + addr] : flash_read(0x1e00 + addr);
}

BYTE io2_read(WORD addr)
{
    rr_io2.answered = 0;
    // The counterpart of the test in io1_read: rr_reu_mapping puts the window in one I/O range or
    // the other, never in both.
    if (!rr_active || rr_reu_mapping) {
        return 0;
    }
    rr_io2.answered = 1;
    return export_ram ? export_ram0[io_ram_bank() * BANK_SIZE + 0x1f00 + addr] : flash_read(0x1f00 + addr);
}

cartmodule_t rr_module = {{"Retro Replay", 1, 1, &rr_io1, &rr_io2, CARTRIDGE_RETRO_REPLAY},
                          {&rr_io1, &rr_io2}, {}, 0};

// The flash chip's change hook; it has the memory pointers set up again after the chip reports a
// change.
void flash_changed(void *)
{
    cart_reset_memptr();
    machine_update_memory_ptrs();
}

void chip_free(void)
{
    if (rr_flash != nullptr) {
        flash040core_shutdown(rr_flash);
        lib_free(rr_flash);
        rr_flash = nullptr;
    }
}

void chip_new(void)
{
    chip_free();
    rr_flash = (flash040_chip_t *)lib_calloc(1, sizeof(flash040_chip_t));
    // The chip is given roml_banks itself and not a copy, so the array that the save functions and
    // peeks read is the one the chip works on.
    flash040core_init(rr_flash, maincpu_alarm_context, FLASH040_TYPE_010, roml_banks);
    rr_flash->changed = flash_changed;
}

BYTE reset_mode(void)
{
    return rr_flash_jumper ? CART_MODE_OFF : CART_MODE_8K;
}

// The name and kind are taken only after registration succeeds. Both attach functions call
// attach_clear first, so a failure leaves no name behind for a later flush.
int attach_register(const char *filename, int kind)
{
    if (cartmodule_register(&rr_module) < 0) {
        return -1;
    }
    lib_free(rr_filename);
    rr_filename = lib_stralloc(filename);
    rr_kind = kind;
    return 0;
}

void attach_clear(void)
{
    rr_kind = FLASHIMAGE_NONE;
    lib_free(rr_filename);
    rr_filename = nullptr;
}

// The file's first 64 KiB always go out, so data only in the second half stays in its place
// when the image is read back; the second half follows when it holds anything.
int write_raw(FILE *f)
{
    if (flashimage_write(f, roml_banks + HALF, HALF) < 0) {
        return -1;
    }
    return flashimage_erased(roml_banks, HALF) ? 0 : flashimage_write(f, roml_banks, HALF);
}

int write_crt(FILE *f)
{
    if (crt_write_header(f, CARTRIDGE_RETRO_REPLAY, 1, 0, "Retro Replay") < 0) {
        return -1;
    }
    // Eight packets are enough when the lower half of the array is erased; otherwise all sixteen
    // are written.
    int banks = flashimage_erased(roml_banks, HALF) ? NUM_BANKS / 2 : NUM_BANKS;
    for (int n = 0; n < banks; n++) {
        // Undoes the swap made at setup: packet 0 comes from 0x10000, and packet 8 wraps round to
        // 0.
        const BYTE *data = roml_banks + ((n * BANK_SIZE + HALF) & (FLASH_SIZE - 1));
        if (crt_write_chip(f, (WORD)n, 0x8000, data, BANK_SIZE) < 0) {
            return -1;
        }
    }
    return 0;
}

int set_flash_jumper(int value, void *)
{
    rr_flash_jumper = value ? 1 : 0;
    return 0;
}

int set_bank_jumper(int value, void *)
{
    rr_bank_jumper = value ? 1 : 0;
    // The offset must be kept in step with the jumper, since flash_address reads only the offset.
    rr_flash_offset = rr_bank_jumper ? 0 : HALF;
    return 0;
}

int set_bios_write(int value, void *)
{
    rr_bios_write = value ? 1 : 0;
    return 0;
}

const resource_int_t resources_int[] = {
    {"RRFlashJumper", 0, RES_EVENT_NO, 0, &rr_flash_jumper, set_flash_jumper, nullptr},
    {"RRBankJumper", 0, RES_EVENT_NO, 0, &rr_bank_jumper, set_bank_jumper, nullptr},
    {"RRBiosWrite", 0, RES_EVENT_NO, 0, &rr_bios_write, set_bios_write, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-rrflashjumper", "RRFlashJumper", 1, "Set RR Flash Jumper"),
    CMDLINE_ROW_SET("+rrflashjumper", "RRFlashJumper", 0, "Unset RR Flash Jumper"),
    CMDLINE_ROW_SET("-rrbankjumper", "RRBankJumper", 1, "Set RR Bank Jumper"),
    CMDLINE_ROW_SET("+rrbankjumper", "RRBankJumper", 0, "Unset RR Bank Jumper"),
    CMDLINE_ROW_SET("-rrbioswrite", "RRBiosWrite", 1, "Enable saving of the RR ROM at exit"),
    CMDLINE_ROW_SET("+rrbioswrite", "RRBiosWrite", 0, "Disable saving of the RR ROM at exit"),
    CMDLINE_LIST_END,
};

// The snapshot's scratch of the settings' and the offset's values.
BYTE snap_clockport, snap_flash_jumper, snap_bank_jumper;
BYTE snap_offset[4];

// check_fields finds its values by position, the bank at index 2 and the offset at index 9, so a
// change of order here must be made there too.
const cartmodule_field_t rr_fields[] = {
    {&rr_active, 1}, {&snap_clockport, 1}, {&rr_bank, 1}, {&rr_write_once, 1}, {&rr_allow_bank, 1},
    {&rr_no_freeze, 1}, {&rr_reu_mapping, 1}, {&snap_flash_jumper, 1}, {&snap_bank_jumper, 1},
    {snap_offset, 4}, {roml_banks, FLASH_SIZE}, {export_ram0, CART_RAM_SIZE},
};

int check_fields(const BYTE *const *fields)
{
    // The offset is stored low byte first, as the snapshot writer splits it: HALF is 00 00 01 00.
    DWORD offset = (DWORD)fields[9][0] | (DWORD)fields[9][1] << 8 | (DWORD)fields[9][2] << 16
                   | (DWORD)fields[9][3] << 24;
    return (offset == 0 || offset == HALF) && fields[2][0] < NUM_BANKS ? 0 : -1;
}

const cartmodule_snapshot_t rr_snapshot = {"CARTRR", 0, 0, rr_fields, 12, check_fields};

}  // namespace

int retroreplay_resources_init(void)
{
    return resources_register_int(resources_int);
}

void retroreplay_resources_shutdown(void)
{
}

int retroreplay_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int retroreplay_bin_attach(const char *filename, BYTE *rawcart)
{
    attach_clear();
    if (filename == nullptr) {
        return -1;
    }
    FILE *f = fopen(filename, "rb");
    if (f == nullptr) {
        return -1;
    }
    off_t len = util_file_length(f);
    fclose(f);
    // Whatever the file does not cover stays 0xff, as in erased flash: a 32 KiB file fills banks
    // 0-3 and leaves the other twelve blank.
    memset(rawcart, 0xff, FLASH_SIZE);
    if (len != 0x8000 && len != 0x10000 && len != 0x20000) {
        return -1;
    }
    if (util_file_load(filename, rawcart, (size_t)len, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    return attach_register(filename, FLASHIMAGE_RAW);
}

int retroreplay_crt_attach(FILE *fd, BYTE *rawcart, const char *filename)
{
    memset(rawcart, 0xff, FLASH_SIZE);
    attach_clear();
    int count = 0;
    crt_chip_header_t chip;
    // Stops after sixteen packets or at the first header that cannot be read; the count decides
    // afterwards whether the file is accepted.
    while (count < NUM_BANKS && crt_read_chip_header(fd, &chip) == 0) {
        unsigned int bank = chip.bank & 0xff;
        if (bank >= NUM_BANKS || crt_read_chip(fd, rawcart + bank * BANK_SIZE, BANK_SIZE) < 0) {
            return -1;
        }
        count++;
    }
    // Only a half or a full flash is accepted; a file with nine packets, for example, is refused.
    if (count != NUM_BANKS / 2 && count != NUM_BANKS) {
        return -1;
    }
    return attach_register(filename, FLASHIMAGE_CRT);
}

void retroreplay_config_setup(BYTE *rawcart)
{
    BYTE m = reset_mode();
    cart_config_changed_slotmain(m, m, 0);
    chip_new();
    // Bank 2 of the file, at 0x4000, lands at 0x14000, which is where flash_address looks for bank
    // 2 while the offset is HALF.
    memcpy(roml_banks, rawcart + HALF, HALF);
    memcpy(roml_banks + HALF, rawcart, HALF);
}

// Makes the registers answer again but leaves the write-once latch and the other flags alone;
// those are cleared in retroreplay_config_init. The chip may not exist yet, hence the null test.
void retroreplay_reset(void)
{
    rr_active = 1;
    BYTE m = reset_mode();
    cart_config_changed_slotmain(m, m, 0);
    if (rr_flash != nullptr) {
        flash040core_reset(rr_flash);
    }
}

void retroreplay_config_init(void)
{
    rr_clockport_enabled = 0;
    rr_write_once = 0;
    rr_no_freeze = 0;
    rr_reu_mapping = 0;
    rr_allow_bank = 0;
    retroreplay_reset();
}

void retroreplay_freeze(void)
{
    // With the flash jumper set, a freeze changes neither the mode nor rr_active.
    if (rr_flash_jumper) {
        return;
    }
    rr_active = 1;
    // Ultimax mode with the RAM exported: ROML then reads the cartridge RAM while ROMH still reads
    // flash.
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_EXPORT_RAM);
}

int retroreplay_freeze_allowed(void)
{
    return rr_no_freeze ? 0 : 1;
}

int retroreplay_bin_save(const char *filename)
{
    return flashimage_save(filename, write_raw);
}

int retroreplay_crt_save(const char *filename)
{
    return flashimage_save(filename, write_crt);
}

int retroreplay_flush_image(void)
{
    return flashimage_flush(rr_filename, rr_kind, retroreplay_bin_save, retroreplay_crt_save);
}

void retroreplay_detach(void)
{
    // The flush has to come first: it needs the chip's dirty flag and the file name, and both are
    // gone after the next two calls.
    if (rr_bios_write && rr_flash != nullptr && rr_flash->dirty) {
        retroreplay_flush_image();
    }
    chip_free();
    attach_clear();
    cartmodule_unregister(&rr_module);
}

int retroreplay_snapshot_write_module(snapshot_t *s, int)
{
    if (rr_flash == nullptr) {
        return -1;
    }
    // The settings are ints and the snapshot fields are bytes, so their values pass through these
    // scratch variables.
    snap_clockport = (BYTE)rr_clockport_enabled;
    snap_flash_jumper = (BYTE)rr_flash_jumper;
    snap_bank_jumper = (BYTE)rr_bank_jumper;
    for (int i = 0; i < 4; i++) {
        snap_offset[i] = (BYTE)(rr_flash_offset >> (8 * i));
    }
    if (cartmodule_snapshot_write(s, &rr_snapshot) < 0
        || flash040core_snapshot_write_module(s, rr_flash, FLASH_MODULE) < 0) {
        return -1;
    }
    return 0;
}

int retroreplay_snapshot_read_module(snapshot_t *s, int, int apply)
{
    // Without apply both modules are only checked; the flash core gets no chip, and the live
    // settings stay as they are.
    if (!apply) {
        return cartmodule_snapshot_read(s, &rr_snapshot, 0) < 0
                       || flash040core_snapshot_read_module(s, nullptr, FLASH_MODULE) < 0
                   ? -1
                   : 0;
    }
    if (cartmodule_snapshot_read(s, &rr_snapshot, 1) < 0) {
        return -1;
    }
    rr_clockport_enabled = snap_clockport ? 1 : 0;
    rr_flash_jumper = snap_flash_jumper ? 1 : 0;
    rr_bank_jumper = snap_bank_jumper ? 1 : 0;
    // check_fields let only 0 and 0x10000 through, so the third byte alone tells them apart.
    rr_flash_offset = snap_offset[2] ? HALF : 0;
    // A new chip is made over the restored roml_banks, and only then can its own saved state be
    // read into it.
    chip_new();
    if (flash040core_snapshot_read_module(s, rr_flash, FLASH_MODULE) < 0 || cartmodule_register(&rr_module) < 0) {
        chip_free();
        return -1;
    }
    // The restored cartridge belongs to no file, so the old name is dropped and cannot be
    // overwritten by a later flush.
    attach_clear();
    return 0;
}

BYTE retroreplay_roml_read(WORD addr)
{
    if (export_ram) {
        return *roml_ram(addr);
    }
    return flash_read(addr & 0x1fff);
}

// Unlike ROML, this window reads flash even while export_ram is set.
BYTE retroreplay_romh_read(WORD addr)
{
    return flash_read(addr & 0x1fff);
}

void retroreplay_roml_store(WORD addr, BYTE value)
{
    // RAM comes first when it is exported. Otherwise the byte goes to the flash chip, and only
    // with the flash jumper set; without it the store is dropped.
    if (export_ram) {
        *roml_ram(addr) = value;
    } else if (rr_flash_jumper) {
        flash040core_store(rr_flash, flash_address(addr & 0x1fff), value);
    }
}

// Returns 1 only when the cartridge RAM took the byte; a store passed to the flash chip still
// returns 0, as does one made with the jumper off.
int retroreplay_roml_no_ultimax_store(WORD addr, BYTE value)
{
    if (!rr_flash_jumper) {
        return 0;
    }
    if (export_ram) {
        *roml_ram(addr) = value;
        return 1;
    }
    flash040core_store(rr_flash, flash_address(addr & 0x1fff), value);
    return 0;
}

// The monitor looks at the array itself, so a peek never steps the chip's status toggle.
int retroreplay_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value)
{
    bool ultimax = lines->game && !lines->exrom;
    if (addr >= 0x8000 && addr <= 0x9fff) {
        *value = export_ram ? *roml_ram(addr) : roml_banks[flash_address(addr & 0x1fff)];
        return 1;
    }
    // ROMH lies at $E000-$FFFF in ultimax mode and at $A000-$BFFF otherwise; both use the low 13
    // address bits, so $E010 and $A010 give the same flash byte.
    if ((ultimax && addr >= 0xe000) || (!ultimax && addr >= 0xa000 && addr <= 0xbfff)) {
        *value = roml_banks[flash_address(addr & 0x1fff)];
        return 1;
    }
    return 0;
}
