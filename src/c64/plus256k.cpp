// The +256K expansion: every page reads and stores through one of four 64 KB banks, chosen
// separately for pages $00-$0F and $10-$FF by the register in page $D1; the VIC-II sees the bank
// given by register bits 2-3.

#include "c64/plus256k.h"

#include <cstring>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64ramexp.h"
#include "core/machine.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/translate.h"
#include "frame/util.h"

int plus256k_enabled = 0;
int plus256k_low_bank = 0;
int plus256k_high_bank = 0;
int plus256k_protected = 0;
// Holds the last byte the register accepted. Reads of page $D1 go to plus256k_vicii_read and give
// $FF, so a program cannot read this value back.
BYTE plus256k_register = 0;
int plus256k_video_bank = 0;
// Copied from expansion.ram by activate and set to null by deactivate. The bank handlers index it
// without a check, so they may stay in the page tables only while it is set.
BYTE *plus256k_ram = nullptr;

namespace {

// Four times BANK_SIZE: the highest index, bank 3 at $FFFF, is 0x3FFFF.
constexpr size_t PLUS256K_SIZE = 0x40000;
constexpr unsigned int BANK_SIZE = 0x10000;

const ramexp_texts_t texts = {
    "PLUS256K hack installed.",
    "Reading PLUS256K image %s.",
    "Reading PLUS256K image %s failed.",
    "Creating PLUS256K image %s.",
    "Creating PLUS256K image %s failed.",
    "Writing PLUS256K image %s.",
    "Writing PLUS256K image %s failed.",
    0,
};

ramexp_t expansion = {"PLUS256K", 3, PLUS256K_SIZE, &texts, LOG_DEFAULT, nullptr, nullptr, 0};

// Pushes and pulls reach the low bank, as every other access of page 1 does. While off, the
// pointer is left to base RAM or to the other expansion.
void follow_page_one(void)
{
    if (plus256k_enabled && plus256k_ram != nullptr) {
        mem_stack_page = plus256k_ram + BANK_SIZE * (unsigned int)plus256k_low_bank + 0x100;
    }
}

int activate(void)
{
    if (ramexp_activate(&expansion) < 0) {
        return -1;
    }
    // Must be set before the reset, which takes the VIC-II base and the stack page from this
    // pointer.
    plus256k_ram = expansion.ram;
    plus256k_reset();
    return 0;
}

int deactivate(void)
{
    // On failure the steps below are skipped, so the VIC-II, the handlers and the stack page go on
    // using the expansion's RAM.
    if (ramexp_deactivate(&expansion) < 0) {
        return -1;
    }
    vicii_set_ram_base(mem_ram, sizeof mem_ram, 0);
    plus256k_ram = nullptr;
    // follow_page_one does nothing without the expansion's RAM, so the stack page is put back on
    // main RAM here.
    mem_stack_page = mem_ram + 0x100;
    return 0;
}

const ramexp_switch_t expansion_switch = {&expansion, &plus256k_enabled, activate, deactivate, nullptr};

int set_plus256k_enabled(int value, void *param)
{
    (void)param;
    return ramexp_set_enabled(&expansion_switch, value);
}

int set_plus256k_filename(const char *name, void *param)
{
    (void)param;
    return ramexp_set_image_name(&expansion_switch, name);
}

const resource_string_t resources_string[] = {
    {"PLUS256Kfilename", "", RES_EVENT_NO, nullptr, &expansion.image_name, set_plus256k_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"PLUS256K", 0, RES_EVENT_SAME, 0, &plus256k_enabled, set_plus256k_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    {"-plus256k", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "PLUS256K", RESOURCE_INT(1), CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ENABLE_PLUS256K_EXPANSION, nullptr, nullptr},
    {"+plus256k", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "PLUS256K", RESOURCE_INT(0), CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_DISABLE_PLUS256K_EXPANSION, nullptr, nullptr},
    {"-plus256kimage", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PLUS256Kfilename", nullptr, CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_P_NAME, IDCLS_SPECIFY_PLUS256K_NAME, nullptr, nullptr},
    CMDLINE_LIST_END,
};

}  // namespace

int plus256k_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int plus256k_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void plus256k_resources_shutdown(void)
{
    lib_free(expansion.image_name);
    expansion.image_name = nullptr;
}

void plus256k_init(void)
{
    expansion.log = log_open("PLUS256K");
}

// Selects bank 0 for both page ranges and for the VIC-II, and lifts the write protection, which no
// store can do once it is set. The RAM contents are not touched.
void plus256k_reset(void)
{
    plus256k_low_bank = 0;
    plus256k_high_bank = 0;
    plus256k_protected = 0;
    plus256k_register = 0;
    plus256k_video_bank = 0;
    // While the expansion is off, the VIC-II has to keep the RAM base it already has.
    if (plus256k_enabled && plus256k_ram != nullptr) {
        vicii_set_ram_base(plus256k_ram, PLUS256K_SIZE, 0);
    }
    follow_page_one();
}

void plus256k_shutdown(void)
{
    // The flag is cleared only when deactivate succeeds, so it still matches the pointers after a
    // failure.
    if (plus256k_enabled && deactivate() == 0) {
        plus256k_enabled = 0;
    }
}

BYTE plus256k_ram_low_read(WORD addr)
{
    return plus256k_ram[addr + BANK_SIZE * (unsigned int)plus256k_low_bank];
}

void plus256k_ram_low_store(WORD addr, BYTE value)
{
    plus256k_ram[addr + BANK_SIZE * (unsigned int)plus256k_low_bank] = value;
}

BYTE plus256k_ram_high_read(WORD addr)
{
    // The bank supplies the bits above the 16-bit address: bank 2 and $1234 give index 0x21234.
    return plus256k_ram[addr + BANK_SIZE * (unsigned int)plus256k_high_bank];
}

void plus256k_ram_high_store(WORD addr, BYTE value)
{
    plus256k_ram[addr + BANK_SIZE * (unsigned int)plus256k_high_bank] = value;
    // A store to $FF00 can start a waiting REU transfer. The byte is written first, so the
    // transfer finds it in RAM.
    if (addr == 0xff00) {
        reu_dma(-1);
    }
}

BYTE plus256k_vicii_read(WORD addr)
{
    (void)addr;
    return 0xff;
}

BYTE plus256k_vicii_read0(WORD addr)
{
    return (BYTE)(addr >> 8);
}

// Splits the value into two-bit bank numbers and the protect bit. For $9B, bits 6-7 give high bank
// 2, bits 0-1 low bank 3, bits 2-3 video bank 2 (base 0x20000), and bit 4 protects the register
// from the next store on.
void plus256k_vicii_store(WORD addr, BYTE value)
{
    (void)addr;
    if (plus256k_protected) {
        return;
    }
    plus256k_high_bank = value >> 6;
    plus256k_low_bank = value & 3;
    // Must follow the change of the low bank, or pushes and pulls would still go to the old bank's
    // page 1.
    follow_page_one();
    plus256k_protected = (value >> 4) & 1;
    plus256k_register = value;
    int video_bank = (value >> 2) & 3;
    // The VIC-II is given a new base only when its bank really changes.
    if (video_bank != plus256k_video_bank) {
        plus256k_video_bank = video_bank;
        vicii_set_ram_base(plus256k_ram, PLUS256K_SIZE, BANK_SIZE * (unsigned int)video_bank);
    }
}

void plus256k_vicii_store0(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

void mem_patch_plus256k(void)
{
    if (!plus256k_enabled) {
        return;
    }
    mem_limit_256k_init(mem_read_limit_tab);
    for (unsigned int config = 0; config < NUM_CONFIGS; config++) {
        // Starts at page 1, so the table entries of page 0 keep their handlers.
        for (unsigned int page = 1; page <= 0xff; page++) {
            bool low = page < 0x10;
            for (unsigned int bank = 0; bank < NUM_VBANKS; bank++) {
                // A reference into the table: assigning to it replaces the handler in place.
                // Entries that match neither test, such as ROM or other I/O, stay as they are.
                store_func_t &store = mem_write_tab[bank][config][page];
                if (ramexp_is_ram_store(store)) {
                    store = low ? plus256k_ram_low_store : plus256k_ram_high_store;
                } else if (store == vicii_store) {
                    // Page $D0 keeps the VIC-II, page $D1 becomes the register, and the VIC-II
                    // mirrors above it ignore stores.
                    store = page == 0xd1 ? plus256k_vicii_store : page > 0xd1 ? plus256k_vicii_store0 : store;
                }
            }
            // The read table has no video bank index, so this part runs once per page, outside the
            // bank loop.
            read_func_t &read = mem_read_tab[config][page];
            if (read == ram_read) {
                read = low ? plus256k_ram_low_read : plus256k_ram_high_read;
            } else if (read == vicii_read) {
                read = page == 0xd1 ? plus256k_vicii_read : page > 0xd1 ? plus256k_vicii_read0 : read;
            }
        }
    }
}
