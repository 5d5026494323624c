// The +60K expansion: while bit 7 of its register is set, $1000-$FFFF read and store a second RAM
// bank; page 0 to $0FFF always stay main RAM.

#include "c64/plus60k.h"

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

int plus60k_enabled = 0;
// Starts at the same value as the default of "PLUS60Kbase", so setting that default finds nothing
// to change.
int plus60k_base = 0xd100;
int plus60k_bank = 0;
// Set by activate from expansion.ram and null after deactivate.
BYTE *plus60k_ram = nullptr;

namespace {

constexpr size_t PLUS60K_SIZE = 0xf000;
// Offset 0 of the expansion RAM belongs to this address, so $FFFF is the last byte, at 0xEFFF, and
// the size is 0xF000.
constexpr WORD PLUS60K_FIRST = 0x1000;

const ramexp_texts_t texts = {
    "PLUS60K expansion installed.",
    "Reading PLUS60K image %s.",
    "Reading PLUS60K image %s failed.",
    "Creating PLUS60K image %s.",
    "Creating PLUS60K image %s failed.",
    "Writing PLUS60K image %s.",
    "Writing PLUS60K image %s failed.",
    0,
};

ramexp_t expansion = {"PLUS60K", 2, PLUS60K_SIZE, &texts, LOG_DEFAULT, nullptr, nullptr, 0};

int activate(void)
{
    if (ramexp_activate(&expansion) < 0) {
        return -1;
    }
    plus60k_ram = expansion.ram;
    // Each activation starts in main RAM, whatever bank was selected before.
    plus60k_reset();
    return 0;
}

int deactivate(void)
{
    // If this fails, the pointer is kept, since handlers still in the page tables may use it.
    if (ramexp_deactivate(&expansion) < 0) {
        return -1;
    }
    plus60k_ram = nullptr;
    return 0;
}

const ramexp_switch_t expansion_switch = {&expansion, &plus60k_enabled, activate, deactivate, nullptr};

int set_plus60k_enabled(int value, void *param)
{
    (void)param;
    return ramexp_set_enabled(&expansion_switch, value);
}

// Without its RAM the expansion cannot stay on; the next reset rebuilds the map.
int reactivate_or_switch_off(void)
{
    if (activate() < 0) {
        plus60k_enabled = 0;
        // The page tables still hold the expansion's handlers at this point, and the RAM behind
        // them is gone. Bank 0 keeps them on main RAM until the reset.
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
        return -1;
    }
    return 0;
}

int set_plus60k_filename(const char *name, void *param)
{
    (void)param;
    return ramexp_set_image_name(&expansion_switch, name);
}

int set_plus60k_base(int value, void *param)
{
    (void)param;
    // An unchanged base must not cause the switch off and on below, which would also put the bank
    // back to 0.
    if (value == plus60k_base) {
        return 0;
    }
    if (value != 0xd040 && value != 0xd100) {
        log_message(expansion.log, "Unknown PLUS60K base address $%X.", (unsigned int)value);
        return -1;
    }
    // The move is done as a switch off and on again around the change. When switching off fails,
    // the old base stays valid; when switching on fails, the expansion ends up off.
    if (plus60k_enabled) {
        if (deactivate() < 0) {
            return -1;
        }
        plus60k_base = value;
        return reactivate_or_switch_off();
    }
    plus60k_base = value;
    return 0;
}

const resource_string_t resources_string[] = {
    {"PLUS60Kfilename", "", RES_EVENT_NO, nullptr, &expansion.image_name, set_plus60k_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"PLUS60K", 0, RES_EVENT_STRICT, 0, &plus60k_enabled, set_plus60k_enabled, nullptr},
    {"PLUS60Kbase", 0xd100, RES_EVENT_NO, 0, &plus60k_base, set_plus60k_base, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    {"-plus60k", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "PLUS60K", RESOURCE_INT(1), CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ENABLE_PLUS60K_EXPANSION, nullptr, nullptr},
    {"+plus60k", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "PLUS60K", RESOURCE_INT(0), CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_DISABLE_PLUS60K_EXPANSION, nullptr, nullptr},
    {"-plus60kimage", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PLUS60Kfilename", nullptr, CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_P_NAME, IDCLS_SPECIFY_PLUS60K_NAME, nullptr, nullptr},
    {"-plus60kbase", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PLUS60Kbase", nullptr, CMDLINE_USE_ID,
     CMDLINE_USE_ID, IDCLS_P_BASE_ADDRESS, IDCLS_PLUS60K_BASE, nullptr, nullptr},
    CMDLINE_LIST_END,
};

// True when an address belongs to the second bank. The null test also covers the time after a
// failed activation, when the handlers fall back to main RAM.
inline bool in_expansion(WORD addr)
{
    return plus60k_enabled && plus60k_bank == 1 && addr >= PLUS60K_FIRST && plus60k_ram != nullptr;
}

}  // namespace

int plus60k_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int plus60k_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void plus60k_resources_shutdown(void)
{
    lib_free(expansion.image_name);
    expansion.image_name = nullptr;
}

void plus60k_init(void)
{
    expansion.log = log_open("PLUS60");
}

// Selects main RAM again; the contents of the expansion are left alone.
void plus60k_reset(void)
{
    plus60k_bank = 0;
}

void plus60k_shutdown(void)
{
    // When deactivate fails, the flag stays set along with the RAM pointer.
    if (plus60k_enabled && deactivate() == 0) {
        plus60k_enabled = 0;
    }
}

BYTE plus60k_ram_read(WORD addr)
{
    // With bank 1, $1234 reads offset 0x234 of the expansion; with bank 0 it reads
    // mem_ram[0x1234].
    return in_expansion(addr) ? plus60k_ram[addr - PLUS60K_FIRST] : mem_ram[addr];
}

void plus60k_ram_store(WORD addr, BYTE value)
{
    if (in_expansion(addr)) {
        plus60k_ram[addr - PLUS60K_FIRST] = value;
    } else {
        mem_ram[addr] = value;
    }
}

// With bank 0 the store takes the VIC-II's own path, which has to know about changes to main RAM.
// With bank 1 main RAM does not change, so that path is skipped. The index cannot go below 0,
// because mem_patch_plus60k installs this handler from page $10 up only.
void plus60k_vicii_mem_vbank_store(WORD addr, BYTE value)
{
    if (plus60k_bank == 0) {
        vicii_mem_vbank_store(addr, value);
    } else {
        plus60k_ram[addr - PLUS60K_FIRST] = value;
    }
}

// Kept apart from the general version so that bank 0 still reaches the special handler for this
// page; with bank 1, $3900 is offset 0x2900.
void plus60k_vicii_mem_vbank_39xx_store(WORD addr, BYTE value)
{
    if (plus60k_bank == 0) {
        vicii_mem_vbank_39xx_store(addr, value);
    } else {
        plus60k_ram[addr - PLUS60K_FIRST] = value;
    }
}

void plus60k_vicii_mem_vbank_3fxx_store(WORD addr, BYTE value)
{
    if (plus60k_bank == 0) {
        vicii_mem_vbank_3fxx_store(addr, value);
    } else {
        plus60k_ram[addr - PLUS60K_FIRST] = value;
    }
}

// Bank 0 must go through ram_hi_store and not straight to mem_ram, so that whatever that handler
// does besides storing still happens.
void plus60k_ram_hi_store(WORD addr, BYTE value)
{
    if (plus60k_bank == 0) {
        ram_hi_store(addr, value);
    } else {
        plus60k_ram[addr - PLUS60K_FIRST] = value;
    }
}

// The register cannot be read back: each read of its page gives $FF, whichever bank is selected.
BYTE plus60k_vicii_read(WORD addr)
{
    (void)addr;
    return 0xff;
}

BYTE plus60k_vicii_read0(WORD addr)
{
    // Gives the high byte of the address, so $D234 reads as $D2.
    return (BYTE)(addr >> 8);
}

void plus60k_vicii_store(WORD addr, BYTE value)
{
    (void)addr;
    // Only bit 7 counts: $80 and $FF select the expansion, $7F selects main RAM. The page tables
    // stay the same, because the handlers look at the bank on each access.
    plus60k_bank = (value & 0x80) ? 1 : 0;
}

void plus60k_vicii_store0(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

BYTE plus60k_vicii_read_old(WORD addr)
{
    return vicii_read(addr);
}

// With the register at $D040 the page keeps the VIC-II; stores to $D040-$D07F (a mirror of the
// VIC-II's registers) also set the bank.
void plus60k_vicii_store_old(WORD addr, BYTE value)
{
    // The mask drops the low six bits: $D07F gives $D040 and matches, $D080 does not.
    if ((addr & 0xffc0) == 0xd040) {
        plus60k_vicii_store(addr, value);
    }
    vicii_store(addr, value);
}

void mem_patch_plus60k(void)
{
    if (!plus60k_enabled) {
        return;
    }
    mem_limit_plus60k_init(mem_read_limit_tab);
    for (unsigned int config = 0; config < NUM_CONFIGS; config++) {
        // Pages below $10 are never replaced, which keeps them in main RAM and keeps the
        // subtraction of PLUS60K_FIRST valid in the handlers.
        for (unsigned int page = 0x10; page <= 0xff; page++) {
            for (unsigned int bank = 0; bank < NUM_VBANKS; bank++) {
                store_func_t &store = mem_write_tab[bank][config][page];
                // Each VIC-II store handler gets its own counterpart, so that bank 0 behaves as it
                // did without the expansion. Handlers not named in this chain stay in place.
                if (store == vicii_mem_vbank_store) {
                    store = plus60k_vicii_mem_vbank_store;
                } else if (store == vicii_mem_vbank_39xx_store) {
                    store = plus60k_vicii_mem_vbank_39xx_store;
                } else if (store == vicii_mem_vbank_3fxx_store) {
                    store = plus60k_vicii_mem_vbank_3fxx_store;
                } else if (store == ram_hi_store) {
                    store = plus60k_ram_hi_store;
                } else if (store == ram_store || store == raml_no_ultimax_store) {
                    // Both kinds of plain RAM store become one handler, which picks the bank
                    // itself.
                    store = plus60k_ram_store;
                } else if (store == vicii_store) {
                    // With the base at $D100, page $D0 stays with the VIC-II untouched and the
                    // register takes over page $D1.
                    if (plus60k_base == 0xd100) {
                        if (page == 0xd1) {
                            store = plus60k_vicii_store;
                        } else if (page > 0xd1) {
                            store = plus60k_vicii_store0;
                        }
                    } else {
                        // With the base at $D040, page $D0 has to serve both the VIC-II and the
                        // register; the VIC-II's other pages ignore stores.
                        store = page == 0xd0 ? plus60k_vicii_store_old : plus60k_vicii_store0;
                    }
                }
            }
            // Reads are indexed by configuration and page only, so they are replaced once, after
            // the bank loop.
            read_func_t &read = mem_read_tab[config][page];
            if (read == ram_read) {
                read = plus60k_ram_read;
            } else if (read == vicii_read) {
                if (plus60k_base == 0xd100) {
                    if (page == 0xd1) {
                        read = plus60k_vicii_read;
                    } else if (page > 0xd1) {
                        read = plus60k_vicii_read0;
                    }
                } else {
                    // Matches the choice made for stores: page $D0 still reads the VIC-II, and its
                    // mirrors give the high byte of their address.
                    read = page == 0xd0 ? plus60k_vicii_read_old : plus60k_vicii_read0;
                }
            }
        }
    }
}
