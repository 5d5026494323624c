// EasyFlash: the flash chips are variant-1 29F040 cores over roml_banks and romh_banks. Their
// command states and the RAM live through machine resets; only the registers go back to bank 0
// and control 0 there.

#include "cart/easyflash.h"

#include <cstring>
#include <initializer_list>

#include "c64/c64.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/flash040.h"
#include "cart/flashimage.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"

namespace {

// Turns accesses to the cartridge's two ROM windows into offsets inside two banked flash chips,
// with I/O writes choosing the bank and the memory mode. An attach fills a raw buffer of 1 MiB,
// low chip first and high chip second; easyflash_config_setup then creates the chips and copies
// the halves behind them, and easyflash_config_init zeroes both registers. Saving reads the same
// bank arrays that the chips work on, so it must come before anything reuses them. Detaching
// writes the image back only when the resource allows it and a chip is dirty.
constexpr int CARTRIDGE_EASYFLASH = 32;
constexpr unsigned int CHIP_SIZE = 0x80000;
constexpr unsigned int BANK_SIZE = 0x2000;
constexpr int NUM_BANKS = 64;
constexpr const char *FLASH_MODULE = "FLASH040EF";

int ef_jumper;
int ef_write_crt;
BYTE ef_bank;
// Bits 0-2 pick the mode and bit 7 is the LED; register_store drops the other bits.
BYTE ef_control;
BYTE ef_ram[256];
// Owned here. Both are null until easyflash_config_setup or a snapshot load creates them, and
// again after a detach.
flash040_chip_t *ef_low;
flash040_chip_t *ef_high;
char *ef_filename;
int ef_kind = FLASHIMAGE_NONE;

// [jumper][control & 7]
constexpr BYTE ef_modes[2][8] = {
    {CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_MODE_16K, CART_MODE_16K, CART_MODE_OFF, CART_MODE_ULTIMAX,
     CART_MODE_8K, CART_MODE_16K},
    {CART_MODE_OFF, CART_MODE_ULTIMAX, CART_MODE_8K, CART_MODE_16K, CART_MODE_OFF, CART_MODE_ULTIMAX,
     CART_MODE_8K, CART_MODE_16K},
};

// With the jumper clear, control $87 gives index 7, which is 16K; control 0 is ultimax with the
// jumper clear but off with it set.
BYTE current_mode(void)
{
    return ef_modes[ef_jumper ? 1 : 0][ef_control & 7];
}

// Address bit 1 alone picks the register, so $DE00 and $DE01 set the bank, $DE02 and $DE03 the
// control.
void register_store(WORD addr, BYTE value)
{
    if (addr & 2) {
        ef_control = value & 0x87;
        BYTE mode = current_mode();
        cart_config_changed_slotmain(mode, mode, 0);
    } else {
        ef_bank = value & 0x3f;
    }
    // Both paths apply ef_bank after any mode change, so a control write keeps the selected bank
    // whatever the mode call did to the bank lines.
    cart_romhbank_set_slotmain(ef_bank);
    cart_romlbank_set_slotmain(ef_bank);
    cart_port_config_changed_slotmain();
}

BYTE register_peek(WORD addr)
{
    return (addr & 2) ? ef_control : ef_bank;
}

int register_dump(WORD)
{
    mon_out("Mode %i, LED %s, jumper %s\n", current_mode(), (ef_control & 0x80) ? "on" : "off",
            ef_jumper ? "on" : "off");
    return 0;
}

io_source_t ef_io1 = {"EasyFlash", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0x03, 0, register_store, nullptr,
                      register_peek, register_dump, CARTRIDGE_EASYFLASH, 0};

void ef_ram_store(WORD addr, BYTE value)
{
    ef_ram[addr & 0xff] = value;
}

// Declared ahead because ef_io2 needs the function's address while the function sets a flag in
// ef_io2.
BYTE ef_ram_read(WORD addr);

io_source_t ef_io2 = {"EasyFlash", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, ef_ram_store, ef_ram_read, nullptr,
                      nullptr, CARTRIDGE_EASYFLASH, 0};

BYTE ef_ram_read(WORD addr)
{
    ef_io2.answered = 1;
    return ef_ram[addr & 0xff];
}

cartmodule_t ef_module = {{"EasyFlash", 1, 1, &ef_io1, &ef_io2, CARTRIDGE_EASYFLASH}, {&ef_io1, &ef_io2}, {}, 0};

// The bank supplies the address bits above the 8 KiB window: $8123 in bank 3 becomes $0123 + $6000
// = $6123. The final mask keeps the result inside the chip.
unsigned int chip_address(WORD addr)
{
    return ((addr & 0x1fff) + (unsigned int)roml_bank * BANK_SIZE) & (CHIP_SIZE - 1);
}

// Masking to 13 bits makes $A000 and $E000 the same offset, so the 16K and ultimax positions of
// ROMH reach the same flash bytes.
unsigned int chip_address_h(WORD addr)
{
    return ((addr & 0x1fff) + (unsigned int)romh_bank * BANK_SIZE) & (CHIP_SIZE - 1);
}

// The VIC-II keeps pointers into its copy of ultimax ROMH: a change behind ROMH drops them.
void high_changed(void *)
{
    cart_reset_memptr();
    machine_update_memory_ptrs();
}

void chips_free(void)
{
    for (flash040_chip_t **chip : {&ef_low, &ef_high}) {
        if (*chip != nullptr) {
            flash040core_shutdown(*chip);
            lib_free(*chip);
            *chip = nullptr;
        }
    }
}

// Starts both chips from zeroed state, dropping command progress and dirty flags. The setup path
// fills the bank arrays after this call but the snapshot path fills them before it, so creating a
// chip must leave the array contents alone.
void chips_new(void)
{
    chips_free();
    ef_low = (flash040_chip_t *)lib_calloc(1, sizeof(flash040_chip_t));
    ef_high = (flash040_chip_t *)lib_calloc(1, sizeof(flash040_chip_t));
    flash040core_init(ef_low, maincpu_alarm_context, FLASH040_TYPE_B, roml_banks);
    flash040core_init(ef_high, maincpu_alarm_context, FLASH040_TYPE_B, romh_banks);
    ef_high->changed = high_changed;
}

// The name and kind are recorded only once registration succeeds; they decide where and in which
// form a later flush writes.
int attach_register(const char *filename, int kind)
{
    if (cartmodule_register(&ef_module) < 0) {
        return -1;
    }
    lib_free(ef_filename);
    ef_filename = lib_stralloc(filename);
    ef_kind = kind;
    return 0;
}

// Each bank is stored as its low half followed by its high half: bank 1 starts at $4000 in the
// file, with its high half at $6000. easyflash_bin_attach reads the same order.
int write_raw(FILE *f)
{
    for (int n = 0; n < NUM_BANKS; n++) {
        if (flashimage_write(f, roml_banks + n * BANK_SIZE, BANK_SIZE) < 0
            || flashimage_write(f, romh_banks + n * BANK_SIZE, BANK_SIZE) < 0) {
            return -1;
        }
    }
    return 0;
}

int write_crt(FILE *f)
{
    if (crt_write_header(f, CARTRIDGE_EASYFLASH, 1, 0, "EasyFlash") < 0) {
        return -1;
    }
    for (int n = 0; n < NUM_BANKS; n++) {
        const BYTE *halves[2] = {roml_banks + n * BANK_SIZE, romh_banks + n * BANK_SIZE};
        for (int h = 0; h < 2; h++) {
            // Erased halves are left out of the file. This works because easyflash_crt_attach
            // fills the buffer with $FF before reading chips.
            if (!flashimage_erased(halves[h], BANK_SIZE)
                && crt_write_chip(f, (WORD)n, h ? 0xa000 : 0x8000, halves[h], BANK_SIZE) < 0) {
                return -1;
            }
        }
    }
    return 0;
}

// Only stores the setting; the memory mode follows at the next control register write.
int set_jumper(int value, void *)
{
    ef_jumper = value ? 1 : 0;
    return 0;
}

int set_write_crt(int value, void *)
{
    ef_write_crt = value ? 1 : 0;
    return 0;
}

const resource_int_t resources_int[] = {
    {"EasyFlashJumper", 0, RES_EVENT_NO, 0, &ef_jumper, set_jumper, nullptr},
    {"EasyFlashWriteCRT", 0, RES_EVENT_NO, 0, &ef_write_crt, set_write_crt, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-easyflashjumper", "EasyFlashJumper", 1, "Enable EasyFlash jumper"),
    CMDLINE_ROW_SET("+easyflashjumper", "EasyFlashJumper", 0, "Disable EasyFlash jumper"),
    CMDLINE_ROW_SET("-easyflashcrtwrite", "EasyFlashWriteCRT", 1, "Enable writing to EasyFlash .crt image"),
    CMDLINE_ROW_SET("+easyflashcrtwrite", "EasyFlashWriteCRT", 0, "Disable writing to EasyFlash .crt image"),
    CMDLINE_LIST_END,
};

// A one-byte copy of the int ef_jumper, because snapshot fields are raw bytes. The write fills it
// first and the read copies it back.
BYTE snap_jumper;
const cartmodule_field_t ef_fields[] = {
    {&snap_jumper, 1}, {&ef_bank, 1}, {&ef_control, 1}, {ef_ram, sizeof ef_ram},
    {roml_banks, CHIP_SIZE}, {romh_banks, CHIP_SIZE},
};
const cartmodule_snapshot_t ef_snapshot = {"CARTEF", 0, 0, ef_fields, 6, nullptr};

}  // namespace

int easyflash_resources_init(void)
{
    return resources_register_int(resources_int);
}

void easyflash_resources_shutdown(void)
{
}

int easyflash_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int easyflash_bin_attach(const char *filename, BYTE *rawcart)
{
    // The caller's buffer must hold both chips, 1 MiB.
    memset(rawcart, 0xff, 2 * CHIP_SIZE);
    ef_kind = FLASHIMAGE_NONE;
    if (filename == nullptr) {
        return -1;
    }
    FILE *f = fopen(filename, "rb");
    if (f == nullptr) {
        return -1;
    }
    bool whole = true;
    // Stops at the first short read, so a file under 1 MiB is refused; bytes beyond that are not
    // looked at.
    for (int n = 0; whole && n < NUM_BANKS; n++) {
        whole = fread(rawcart + n * BANK_SIZE, 1, BANK_SIZE, f) == BANK_SIZE
                && fread(rawcart + CHIP_SIZE + n * BANK_SIZE, 1, BANK_SIZE, f) == BANK_SIZE;
    }
    fclose(f);
    return whole ? attach_register(filename, FLASHIMAGE_RAW) : -1;
}

int easyflash_crt_attach(FILE *fd, BYTE *rawcart, const BYTE *, const char *filename)
{
    memset(rawcart, 0xff, 2 * CHIP_SIZE);
    ef_kind = FLASHIMAGE_NONE;
    crt_chip_header_t chip;
    while (crt_read_chip_header(fd, &chip) == 0) {
        unsigned int low = chip.bank * BANK_SIZE;
        // The bank is checked before its offset is used, which keeps the read inside the buffer.
        if (chip.size == BANK_SIZE && chip.bank < NUM_BANKS && chip.start == 0x8000) {
            if (crt_read_chip(fd, rawcart + low, BANK_SIZE) < 0) {
                return -1;
            }
        } else if (chip.size == BANK_SIZE && chip.bank < NUM_BANKS && (chip.start == 0xa000 || chip.start == 0xe000)) {
            if (crt_read_chip(fd, rawcart + CHIP_SIZE + low, BANK_SIZE) < 0) {
                return -1;
            }
        } else if (chip.size == 2 * BANK_SIZE && chip.bank < NUM_BANKS && chip.start == 0x8000) {
            if (crt_read_chip(fd, rawcart + low, BANK_SIZE) < 0
                || crt_read_chip(fd, rawcart + CHIP_SIZE + low, BANK_SIZE) < 0) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    return attach_register(filename, FLASHIMAGE_CRT);
}

void easyflash_config_setup(BYTE *rawcart)
{
    chips_new();
    memcpy(roml_banks, rawcart, CHIP_SIZE);
    memcpy(romh_banks, rawcart + CHIP_SIZE, CHIP_SIZE);
}

void easyflash_config_init(void)
{
    register_store(0, 0);
    register_store(2, 0);
}

int easyflash_bin_save(const char *filename)
{
    return flashimage_save(filename, write_raw);
}

int easyflash_crt_save(const char *filename)
{
    return flashimage_save(filename, write_crt);
}

int easyflash_flush_image(void)
{
    return flashimage_flush(ef_filename, ef_kind, easyflash_bin_save, easyflash_crt_save);
}

// Only a changed flash goes back: a run that wrote nothing leaves the user's file alone.
void easyflash_detach(void)
{
    // Read before chips_free, since the flags live in the chips. The flush likewise needs
    // ef_filename and ef_kind, which are cleared below.
    bool dirty = (ef_low != nullptr && ef_low->dirty) || (ef_high != nullptr && ef_high->dirty);
    if (ef_write_crt && dirty) {
        easyflash_flush_image();
    }
    chips_free();
    lib_free(ef_filename);
    ef_filename = nullptr;
    ef_kind = FLASHIMAGE_NONE;
    cartmodule_unregister(&ef_module);
}

int easyflash_snapshot_write_module(snapshot_t *s, int)
{
    if (ef_low == nullptr || ef_high == nullptr) {
        return -1;
    }
    snap_jumper = (BYTE)ef_jumper;
    // Both chips use the same module name, so their order is what tells them apart: low first,
    // high second, matching indexes 0 and 1 on reading.
    if (cartmodule_snapshot_write(s, &ef_snapshot) < 0
        || flash040core_snapshot_write_module(s, ef_low, FLASH_MODULE) < 0
        || flash040core_snapshot_write_module(s, ef_high, FLASH_MODULE) < 0) {
        return -1;
    }
    return 0;
}

int easyflash_snapshot_read_module(snapshot_t *s, int, int apply)
{
    // A trial pass: all three modules must read properly, with null in place of a chip, before a
    // caller applies them.
    if (!apply) {
        return cartmodule_snapshot_read(s, &ef_snapshot, 0) < 0
                       || flash040core_snapshot_read_module_nth(s, nullptr, FLASH_MODULE, 0) < 0
                       || flash040core_snapshot_read_module_nth(s, nullptr, FLASH_MODULE, 1) < 0
                   ? -1
                   : 0;
    }
    if (cartmodule_snapshot_read(s, &ef_snapshot, 1) < 0) {
        return -1;
    }
    ef_jumper = snap_jumper ? 1 : 0;
    // New chips must exist before their saved states can be loaded into them.
    chips_new();
    if (flash040core_snapshot_read_module_nth(s, ef_low, FLASH_MODULE, 0) < 0
        || flash040core_snapshot_read_module_nth(s, ef_high, FLASH_MODULE, 1) < 0) {
        chips_free();
        return -1;
    }
    if (cartmodule_register(&ef_module) < 0) {
        chips_free();
        return -1;
    }
    lib_free(ef_filename);
    // The restored flash belongs to no image file, so the earlier name and kind are forgotten.
    ef_filename = nullptr;
    ef_kind = FLASHIMAGE_NONE;
    return 0;
}

// Reads go through the chip, not straight to roml_banks, because a flash chip in a command state
// can answer with something other than its stored data.
BYTE easyflash_roml_read(WORD addr)
{
    return flash040core_read(ef_low, chip_address(addr));
}

// A store is a bus write to the chip, which may be one step of a command sequence and not a data
// byte.
void easyflash_roml_store(WORD addr, BYTE value)
{
    flash040core_store(ef_low, chip_address(addr), value);
}

BYTE easyflash_romh_read(WORD addr)
{
    return flash040core_read(ef_high, chip_address_h(addr));
}

void easyflash_romh_store(WORD addr, BYTE value)
{
    flash040core_store(ef_high, chip_address_h(addr), value);
}
