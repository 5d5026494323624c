// The port's line state and the cartridge memory handlers. Every handler asks slot 0, slot 1 and
// then the main slot; the main slot is one switch on its id over the rows of CART_TYPES_DEF, with
// the generic handlers (or the computer's memory) as the default. Nothing here allocates: the
// handlers run on every access to a cartridge area.

#include "cart/c64cartmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/dqbb.h"
#include "cart/expert.h"
#include "cart/generic.h"
#include "cart/isepic.h"
#include "cart/magicvoice.h"
#include "cart/mmc64.h"
#include "cart/ramcart.h"
#include "cart/tpi.h"
#include "core/maincpu.h"

#ifndef CART_TYPES_DEF
// A build that defines its own table beforehand also skips the include of cart_types.h below.
#define CART_TYPES_DEF "cart/cart_types.def"
#include "cart/cart_types.h"
#endif

// A non-zero member means that line is pulled. export_slot1 and export_slotmain hold what each
// slot asks for, export_passthrough is the two merged, and cart_export is the final state after
// slot 0 has had its say. The memory map and the fetch caches follow cart_export alone.
cart_export_lines_t cart_export;
cart_export_lines_t export_slot1;
cart_export_lines_t export_slotmain;
cart_export_lines_t export_passthrough;

// Shared by the main-slot cartridges: a bank is 8 KiB, so a byte is found at (bank << 13) plus the
// low 13 address bits.
BYTE roml_banks[CART_ROM_BANKS_SIZE];
BYTE romh_banks[CART_ROM_BANKS_SIZE];
BYTE export_ram0[CART_RAM_SIZE];
int roml_bank;
int romh_bank;
int export_ram;

// A programming error of a cartridge module, in every build: no outside input reaches these.
#define CARTMEM_CHECK(cond)                                                                  \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            fprintf(stderr, "c64cartmem: assertion `%s' failed.\n", #cond);                  \
            abort();                                                                         \
        }                                                                                    \
    } while (0)

namespace {

// What the VIC-II sees of ultimax ROMH in one half cycle: the 4096 bytes at ROMH $1000-$1FFF
// (CPU $F000-$FFFF) and, per byte, whether the cartridge drives it at all.
struct cartmem_fetch_cache_t {
    BYTE buffer[0x1000];
    // Points at the same index in buffer, or is null where the cartridge drives nothing.
    BYTE *table[0x1000];
    bool valid;
    BYTE ultimax;         // that phase's flag of cart_export when built
    int roml, romh, ram;  // the banks and export_ram it was built from
};

// Index 0 is phi1, index 1 is phi2, as in the phase arguments below.
cartmem_fetch_cache_t cartmem_cache[2];
// The phases' ultimax flags when the memory map was last told.
BYTE cartmem_told_ultimax[2];

inline BYTE phase_ultimax(int phase)
{
    return phase == 0 ? cart_export.ultimax_phi1 : cart_export.ultimax_phi2;
}

void cartmem_drop_stale_caches(void)
{
    for (int phase = 0; phase < 2; phase++) {
        cartmem_fetch_cache_t &c = cartmem_cache[phase];
        // These four values are the cache's key. New contents in an unchanged bank do not show up
        // here; cart_reset_memptr drops the caches regardless of the key.
        if (c.valid && (c.ultimax != phase_ultimax(phase) || c.roml != roml_bank || c.romh != romh_bank
                        || c.ram != export_ram)) {
            c.valid = false;
        }
    }
}

// The memory map follows cart_export; returns whether a phase's ultimax flag is set or changed.
bool cartmem_tell_memory_map(void)
{
    // cart_export and the bank variables must be final by now, because the map and the cache test
    // both work from them.
    mem_pla_config_changed();
    cartmem_drop_stale_caches();
    bool ultimax = false;
    for (int phase = 0; phase < 2; phase++) {
        // Leaving ultimax counts as well: if the last told flag was 1 and it is now 0, the result
        // is true, so the VIC-II gives up its pointers into the cache. With both phases at 0
        // before and after, it is false and the update can be skipped.
        ultimax = ultimax || phase_ultimax(phase) || cartmem_told_ultimax[phase] != phase_ultimax(phase);
        cartmem_told_ultimax[phase] = phase_ultimax(phase);
    }
    return ultimax;
}

void cartmem_lines_from_modes(cart_export_lines_t *lines, BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag)
{
    // Bit 0 of a mode pulls GAME and bit 1 releases EXROM: mode 0 pulls EXROM alone, 1 both, 2
    // neither, 3 GAME alone. The no-ultimax flag clears only this phi2 flag; game and exrom still
    // follow the mode.
    lines->ultimax_phi2 = (BYTE)((mode_phi2 & 3) == CART_MODE_ULTIMAX && !(wflag & CART_WFLAG_PHI2_NO_ULTIMAX));
    lines->ultimax_phi1 = (BYTE)((mode_phi1 & 3) == CART_MODE_ULTIMAX);
    // Both lines come from the phi2 mode. The phi1 mode contributes nothing but its ultimax flag.
    lines->game = (BYTE)(mode_phi2 & 1);
    lines->exrom = (BYTE)((mode_phi2 & 2) == 0);
}

// Everything the VIC-II fetched up to now was fetched with the old lines; a CPU write counts from
// its own cycle, the dummy write of a read-modify-write one cycle before.
void cartmem_pending_alarms(unsigned int wflag)
{
    // The argument is 1 for a plain store, one more when the read-modify-write flag is 1, and 0
    // for a change that no CPU write caused.
    machine_handle_pending_alarms((wflag & CART_WFLAG_WRITE) ? maincpu_rmw_flag + 1 : 0);
}

// Runs after the lines are merged. The map is told first, so the release already works with the
// new mapping, and the NMI-only freeze comes last, once the VIC-II's pointers are renewed too.
void cartmem_after_change(unsigned int wflag)
{
    cartmem_tell_memory_map();
    if (wflag & CART_WFLAG_RELEASE_NMI) {
        cartridge_release_freeze();
    }
    machine_update_memory_ptrs();
    if (wflag & CART_WFLAG_NMI_ONLY) {
        cartridge_trigger_freeze_nmi_only();
    }
}

inline BYTE main_roml_read(WORD addr)
{
    // cart_dispatch.h is included once per hook with just that hook's macro defined, so it expands
    // to the case lines of the types that have it. The undef keeps those lines out of the next
    // switch. A type without a row lands in the default.
    switch (mem_cartridge_type) {
#define CART_ROML_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_ROML_READ
    default:
        return generic_roml_read(addr);
    }
}

inline BYTE main_romh_read(WORD addr)
{
    switch (mem_cartridge_type) {
#define CART_ROMH_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_ROMH_READ
    default:
        return generic_romh_read(addr);
    }
}

// The ROMH table with the types that answer differently with HIRAM set.
inline BYTE main_hirom_read(WORD addr)
{
    switch (mem_cartridge_type) {
#define CART_HIROM_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_HIROM_READ
    default:
        // A type with no row of its own here still goes through the ROMH table, and only then to
        // the generic handler.
        return main_romh_read(addr);
    }
}

// Non-zero when the main type claims a store under ROML, so RAM does not get it.
inline int main_roml_watch_store([[maybe_unused]] WORD addr, [[maybe_unused]] BYTE value)
{
    switch (mem_cartridge_type) {
#define CART_ROML_NO_ULTIMAX_STORE(id, fn) case id: return fn(addr, value);
#include "cart/cart_dispatch.h"
#undef CART_ROML_NO_ULTIMAX_STORE
    default:
        (void)value;
        // Types without a hook claim nothing, so the store goes on to RAM.
        return 0;
    }
}

// One byte of ultimax ROMH as one phase sees it; 0 when nothing drives the bus there.
int cartmem_phase_byte(int phase, WORD addr, BYTE *value)
{
    int answer = 0;
    // addr is an offset into ROMH and the hooks expect a CPU address: $1234 becomes $F234.
    WORD cpu = (WORD)(0xe000 | addr);
    // The hooks answer in three ways: above 0 they have put a byte in *value, below 0 nothing
    // drives the bus, and 0 passes the question on. Magic Voice is asked first and can end the
    // search either way.
    if (magicvoice_on) {
        answer = phase == 0 ? magicvoice_romh_phi1_read(cpu, value) : magicvoice_romh_phi2_read(cpu, value);
        if (answer != 0) {
            return answer > 0 ? 1 : 0;
        }
    }
    // At most one of these two is asked; Expert takes precedence over ISEPIC.
    if (expert_cart_enabled()) {
        answer = phase == 0 ? expert_romh_phi1_read(cpu, value) : expert_romh_phi2_read(cpu, value);
    } else if (isepic_cart_enabled()) {
        answer = phase == 0 ? isepic_romh_phi1_read(cpu, value) : isepic_romh_phi2_read(cpu, value);
    }
    if (answer != 0) {
        return answer > 0 ? 1 : 0;
    }
    // Types with a row for the phase use their own hook. An empty slot gives the open bus, and the
    // rest read just as the CPU would through the ROMH handlers.
    if (phase == 0) {
        switch (mem_cartridge_type) {
#define CART_ROMH_PHI1(id, fn) case id: answer = fn(cpu, value); break;
#include "cart/cart_dispatch.h"
#undef CART_ROMH_PHI1
        case CARTRIDGE_NONE:
            *value = vicii_read_phi1();
            return 1;
        default:
            *value = ultimax_romh_read_hirom(cpu);
            return 1;
        }
    } else {
        switch (mem_cartridge_type) {
#define CART_ROMH_PHI2(id, fn) case id: answer = fn(cpu, value); break;
#include "cart/cart_dispatch.h"
#undef CART_ROMH_PHI2
        case CARTRIDGE_NONE:
            *value = vicii_read_phi1();
            return 1;
        default:
            *value = ultimax_romh_read_hirom(cpu);
            return 1;
        }
    }
    // Reached only after a type's own hook, since the other cases have returned. A 0 here means
    // the bus is left open: the byte the VIC-II last fetched is used and counts as driven, unlike
    // a negative answer, which gives a null pointer.
    if (answer == 0) {
        *value = vicii_read_phi1();
        return 1;
    }
    return answer > 0 ? 1 : 0;
}

BYTE *cartmem_romh_ptr(int phase, WORD vic_addr)
{
    cartmem_fetch_cache_t &c = cartmem_cache[phase];
    // The low 12 bits choose the byte, so $3234 and $F234 share entry $234.
    unsigned int o = vic_addr & 0xfff;
    if (c.valid) {
        // Even a valid cache asks again for the byte wanted, which also refreshes it in the
        // buffer, because a hook's answer may depend on state outside the key. If the byte is
        // driven or undriven as before, the entry stands; otherwise all 4096 are rebuilt.
        BYTE *p = cartmem_phase_byte(phase, (WORD)(0x1000 + o), &c.buffer[o]) ? &c.buffer[o] : nullptr;
        if (c.table[o] == p) {
            return p;
        }
    }
    // The result points into the static buffer, so the caller must not free it, and a later
    // rebuild for the same phase overwrites what it points to.
    for (unsigned int i = 0; i < 0x1000; i++) {
        c.table[i] = cartmem_phase_byte(phase, (WORD)(0x1000 + i), &c.buffer[i]) ? &c.buffer[i] : nullptr;
    }
    c.valid = true;
    c.ultimax = phase_ultimax(phase);
    c.roml = roml_bank;
    c.romh = romh_bank;
    c.ram = export_ram;
    return c.table[o];
}

}  // namespace

void cartridge_ram_init(void)
{
    memset(export_ram0, 0xff, sizeof export_ram0);
}

void cart_config_changed_slot0(BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag)
{
    // Slot 0 has no bank number, and of the flags only the write flag has a use here: the lines
    // are built with 0, and no release or freeze follows.
    CARTMEM_CHECK(((mode_phi2 >> 2) & 0x3f) == 0);
    CARTMEM_CHECK((wflag & 2) == 0);
    CARTMEM_CHECK((wflag & 16) == 0);
    CARTMEM_CHECK((wflag & 4) == 0);
    CARTMEM_CHECK((wflag & 8) == 0);
    cartmem_pending_alarms(wflag);
    // Written straight into cart_export, past the merge. A later cart_passthrough_changed starts
    // again from the two slots behind and then calls slot 0's hook.
    cartmem_lines_from_modes(&cart_export, mode_phi1, mode_phi2, 0);
    cartmem_tell_memory_map();
    machine_update_memory_ptrs();
}

void cart_config_changed_slot1(BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag)
{
    // A bank number is refused because roml_bank and romh_bank belong to the main slot.
    CARTMEM_CHECK(((mode_phi2 >> 2) & 0x3f) == 0);
    CARTMEM_CHECK(((wflag >> 3) & 1) == 0);
    cartmem_pending_alarms(wflag);
    cartmem_lines_from_modes(&export_slot1, mode_phi1, mode_phi2, wflag);
    cart_passthrough_changed();
    cartmem_after_change(wflag);
}

void cart_config_changed_slotmain(BYTE mode_phi1, BYTE mode_phi2, unsigned int wflag)
{
    // Pending alarms come before any change of bank or line, so that earlier fetches still see the
    // old state.
    cartmem_pending_alarms(wflag);
    // Both banks come from the phi2 mode: $0C selects bank 3 for ROML and ROMH alike. A cartridge
    // that needs them to differ sets them afterwards with the two bank setters.
    romh_bank = roml_bank = mode_phi2 >> CART_BANK_SHIFT;
    // Set from this call's flags alone, so a change without the export flag takes the RAM away
    // again.
    export_ram = (wflag & CART_WFLAG_EXPORT_RAM) ? 1 : 0;
    cartmem_lines_from_modes(&export_slotmain, mode_phi1, mode_phi2, wflag);
    cart_passthrough_changed();
    cartmem_after_change(wflag);
}

void cart_passthrough_changed(void)
{
    // Built up from nothing each time; a line that a slot has let go of would otherwise stay
    // pulled.
    export_passthrough = {0, 0, 0, 0};
    auto merge = [](const cart_export_lines_t &l) {
        export_passthrough.exrom |= l.exrom;
        export_passthrough.game |= l.game;
        export_passthrough.ultimax_phi1 |= l.ultimax_phi1;
        export_passthrough.ultimax_phi2 |= l.ultimax_phi2;
    };
    // An empty slot's structure can still hold lines from earlier, so it is left out of the merge.
    if (cart_getid_slot1() != CARTRIDGE_NONE) {
        merge(export_slot1);
    }
    if (mem_cartridge_type != CARTRIDGE_NONE) {
        merge(export_slotmain);
    }
    // This is the result when slot 0 is empty. It has to precede the switch, because a slot-0 hook
    // may replace cart_export with lines of its own.
    cart_export = export_passthrough;
    switch (cart_getid_slot0()) {
#define CART_PASSTHROUGH_CHANGED(id, fn) case id: fn(&export_passthrough); break;
#include "cart/cart_dispatch.h"
#undef CART_PASSTHROUGH_CHANGED
    default:
        break;
    }
}

void cart_set_port_exrom_slot0(int value)
{
    // Changes the final line only, and the next merge overwrites it. The caller still has to
    // report the change through cart_port_config_changed_slot0.
    cart_export.exrom = (BYTE)(value != 0);
}

void cart_set_port_game_slot0(int value)
{
    cart_export.game = (BYTE)(value != 0);
}

void cart_set_port_exrom_slot1(int value)
{
    // The slot's own line is changed and the merge renewed, so that slot 0 sees it. The memory map
    // is not told here, which lets a caller set several lines and report them once.
    export_slot1.exrom = (BYTE)(value != 0);
    cart_passthrough_changed();
}

void cart_set_port_game_slot1(int value)
{
    export_slot1.game = (BYTE)(value != 0);
    cart_passthrough_changed();
}

void cart_set_port_exrom_slotmain(int value)
{
    export_slotmain.exrom = (BYTE)(value != 0);
    cart_passthrough_changed();
}

void cart_set_port_game_slotmain(int value)
{
    export_slotmain.game = (BYTE)(value != 0);
    cart_passthrough_changed();
}

void cart_set_port_phi1_slotmain(int value)
{
    // Independent of game and exrom: the setters can make the VIC-II's view differ from the CPU's.
    export_slotmain.ultimax_phi1 = (BYTE)(value != 0);
    cart_passthrough_changed();
}

void cart_set_port_phi2_slotmain(int value)
{
    export_slotmain.ultimax_phi2 = (BYTE)(value != 0);
    cart_passthrough_changed();
}

// A bank switch in ultimax mode must reach the VIC-II too, which keeps its pointers into the
// fetch cache until it is asked to update them.
void cart_port_config_changed_slotmain(void)
{
    // The pointer update is needed only when ultimax is or was in force; otherwise no pointer
    // leads into the fetch cache.
    if (cartmem_tell_memory_map()) {
        machine_update_memory_ptrs();
    }
}

void cart_port_config_changed_slot0(void)
{
    // The work is the same for each slot, because cart_export is already merged.
    cart_port_config_changed_slotmain();
}

void cart_port_config_changed_slot1(void)
{
    cart_port_config_changed_slotmain();
}

void cart_romlbank_set_slotmain(int bank)
{
    // Bank 127 ends at offset $FFFFF, the last byte of 1 MiB. Neither setter tells the memory map,
    // so a switch that the VIC-II must notice is followed by cart_port_config_changed_slotmain.
    CARTMEM_CHECK(bank >= 0 && bank < 128);
    roml_bank = bank;
}

void cart_romhbank_set_slotmain(int bank)
{
    CARTMEM_CHECK(bank >= 0 && bank < 128);
    romh_bank = bank;
}

void cart_reset_memptr(void)
{
    // Invalid caches are filled afresh at the next fetch, which also picks up ROM contents changed
    // under the same bank numbers.
    cartmem_cache[0].valid = false;
    cartmem_cache[1].valid = false;
}

// The slot-0 and slot-1 devices add their lines in front of the main slot in each handler, in
// the order the port asks them.

// Slot 0's answer for a read: the byte, or -1 for the computer's memory, or 0 to ask the
// cartridges behind; -1 and 0 leave *value alone.
#define SLOT0_READ(hook, addr, own)                  \
    do {                                             \
        BYTE slot0_value;                            \
        int slot0_answer = hook(addr, &slot0_value); \
        if (slot0_answer > 0) {                      \
            return slot0_value;                      \
        }                                            \
        if (slot0_answer < 0) {                      \
            return own(addr);                        \
        }                                            \
    } while (0)

BYTE roml_read(WORD addr)
{
    if (mmc64_rom_visible != nullptr) {
        return mmc64_rom_visible[addr & 0x1fff];
    }
    if (magicvoice_on) {
        // The macro returns from roml_read itself, so the lines below run only when Magic Voice
        // passes the read on.
        SLOT0_READ(magicvoice_roml_read, addr, ram_read);
    }
    if (tpi_rom_visible != nullptr) {
        // Twelve address bits are used, so this 4 KiB ROM appears twice: $8123 and $9123 read the
        // same byte.
        return tpi_rom_visible[addr & 0xfff];
    }
    if (isepic_cart_active()) {
        return isepic_page_read(addr);
    }
    if (expert_cart_enabled()) {
        return expert_roml_read(addr);
    }
    // One test for the RAM cartridges on the path every ROML fetch takes.
    if ((ramcart_enabled | dqbb_enabled) != 0) [[unlikely]] {
        // With both enabled, RamCart answers and DQBB is not asked.
        return ramcart_enabled ? ramcart_roml_read(addr) : dqbb_roml_read(addr);
    }
    return main_roml_read(addr);
}

void roml_no_ultimax_store(WORD addr, BYTE value)
{
    // Outside ultimax mode the first device found takes the store alone; RAM gets it only if none
    // of them does and the main type's hook returns 0.
    if (mmc64_rom_visible != nullptr) {
        mmc64_roml_store(addr, value);
        return;
    }
    if (expert_cart_enabled()) {
        expert_roml_store(addr, value);
        return;
    }
    if (dqbb_enabled) {
        dqbb_roml_store(addr, value);
        return;
    }
    if (!main_roml_watch_store(addr, value)) {
        ram_store(addr, value);
    }
}

// Unlike the ROML version, no device ends the search: MMC64 and Expert may each take the byte, and
// the store still goes on to the main type and to RAM.
void raml_no_ultimax_store(WORD addr, BYTE value)
{
    if (mmc64_rom_visible != nullptr) {
        mmc64_roml_store(addr, value);
    }
    if (expert_cart_enabled()) {
        expert_roml_store(addr, value);
    }
    if (!main_roml_watch_store(addr, value)) {
        ram_store(addr, value);
    }
}

void roml_store(WORD addr, BYTE value)
{
    // Magic Voice sends the store to the computer's memory as if ultimax were off, and no
    // cartridge behind it sees it.
    if (magicvoice_on) {
        mem_store_without_ultimax(addr, value);
        return;
    }
    if (expert_cart_enabled()) {
        expert_roml_store(addr, value);
        return;
    }
    if (ramcart_enabled) {
        ramcart_roml_store(addr, value);
        return;
    }
    switch (mem_cartridge_type) {
#define CART_ROML_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_ROML_STORE
    default:
        generic_roml_store(addr, value);
        break;
    }
}

// ROMH as the cartridges behind slot 0 give it; the slot-1 cartridges' answer is final.
static BYTE romh_read_behind_slot0(WORD addr)
{
    if (expert_cart_enabled()) {
        return expert_romh_read(addr);
    }
    if (dqbb_enabled) {
        return dqbb_romh_read(addr);
    }
    if (isepic_cart_active()) {
        return isepic_romh_read(addr);
    }
    return main_romh_read(addr);
}

BYTE romh_read(WORD addr)
{
    if (magicvoice_on) {
        // A negative answer here means the map without ultimax, not plain RAM as for ROML, so the
        // computer's own ROM can show.
        SLOT0_READ(magicvoice_romh_read, addr, mem_read_without_ultimax);
    }
    return romh_read_behind_slot0(addr);
}

BYTE ultimax_romh_read_hirom(WORD addr)
{
    if (magicvoice_on) {
        SLOT0_READ(magicvoice_romh_read, addr, mem_read_without_ultimax);
    }
    // DQBB comes before Expert here, the other way round from romh_read_behind_slot0. The main
    // type is asked through the HIRAM table.
    if (dqbb_enabled) {
        return dqbb_romh_read(addr);
    }
    if (expert_cart_enabled()) {
        return expert_romh_read(addr);
    }
    if (isepic_cart_active()) {
        return isepic_romh_read(addr);
    }
    return main_hirom_read(addr);
}

void romh_no_ultimax_store(WORD addr, BYTE value)
{
    if (dqbb_enabled) {
        dqbb_romh_store(addr, value);
        return;
    }
    switch (mem_cartridge_type) {
#define CART_ROMH_NO_ULTIMAX_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_ROMH_NO_ULTIMAX_STORE
    default:
        break;
    }
    // The store also reaches the computer's memory after a main type's hook has run; only DQBB
    // keeps it to itself.
    mem_store_without_romlh(addr, value);
}

void romh_store(WORD addr, BYTE value)
{
    // No step here returns early, so one store can reach the computer's memory, ISEPIC and the
    // main cartridge in turn.
    if (magicvoice_on) {
        mem_store_without_ultimax(addr, value);
    }
    if (isepic_cart_active()) {
        isepic_romh_store(addr, value);
    }
    switch (mem_cartridge_type) {
#define CART_ROMH_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_ROMH_STORE
    default:
        (void)addr;
        (void)value;
        break;
    }
}

// In ultimax mode the RAM at $1000-$7FFF, $A000-$BFFF and $C000-$CFFF is not there: the open bus
// unless a cartridge answers.

// Magic Voice and the slot-1 cartridges pass ultimax stores there on to the computer's memory,
// each on its own.
static void slot_ultimax_store(WORD addr, BYTE value)
{
    if (magicvoice_on) {
        mem_store_without_ultimax(addr, value);
    }
    if (expert_cart_enabled()) {
        mem_store_without_ultimax(addr, value);
    }
    if (isepic_cart_active()) {
        mem_store_without_ultimax(addr, value);
    }
}
BYTE ultimax_1000_7fff_read([[maybe_unused]] WORD addr)
{
    if (magicvoice_on) {
        SLOT0_READ(magicvoice_ultimax_read, addr, mem_read_without_ultimax);
    }
    if (expert_cart_enabled()) {
        return mem_read_without_ultimax(addr);
    }
    if (isepic_cart_active()) {
        return isepic_page_read(addr);
    }
    switch (mem_cartridge_type) {
#define CART_U1000_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_U1000_READ
    // Nothing drives the bus, so the CPU reads the byte the VIC-II left there in phi1.
    default:
        return vicii_read_phi1();
    }
}

void ultimax_1000_7fff_store(WORD addr, BYTE value)
{
    // Passing the store on to the computer's memory does not hide it from the main cartridge,
    // which is asked next.
    slot_ultimax_store(addr, value);
    switch (mem_cartridge_type) {
#define CART_U1000_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_U1000_STORE
    default:
        (void)addr;
        (void)value;
        break;
    }
}

BYTE ultimax_a000_bfff_read([[maybe_unused]] WORD addr)
{
    if (magicvoice_on) {
        BYTE value;
        int answer = magicvoice_a000_bfff_read(addr, &value);
        // Magic Voice's fourth answer, given only here: the area acts as ROMH of the cartridges
        // behind it. It must be tested before the negative case, which would also match -2.
        if (answer == -2) {
            return romh_read_behind_slot0(addr);
        }
        if (answer > 0) {
            return value;
        }
        if (answer < 0) {
            return mem_read_without_ultimax(addr);
        }
    }
    if (expert_cart_enabled()) {
        return mem_read_without_ultimax(addr);
    }
    if (isepic_cart_active()) {
        return isepic_page_read(addr);
    }
    switch (mem_cartridge_type) {
#define CART_UA000_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_UA000_READ
    default:
        return vicii_read_phi1();
    }
}

void ultimax_a000_bfff_store(WORD addr, BYTE value)
{
    // As at $1000-$7FFF, the slot devices go first and the main type still gets the store.
    slot_ultimax_store(addr, value);
    switch (mem_cartridge_type) {
#define CART_UA000_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_UA000_STORE
    default:
        (void)addr;
        (void)value;
        break;
    }
}

BYTE ultimax_c000_cfff_read([[maybe_unused]] WORD addr)
{
    if (magicvoice_on) {
        SLOT0_READ(magicvoice_ultimax_read, addr, mem_read_without_ultimax);
    }
    if (expert_cart_enabled()) {
        return mem_read_without_ultimax(addr);
    }
    if (isepic_cart_active()) {
        return isepic_page_read(addr);
    }
    switch (mem_cartridge_type) {
#define CART_UC000_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_UC000_READ
    // Types without a row leave the area to the open bus, even if they map ROM elsewhere.
    default:
        return vicii_read_phi1();
    }
}

void ultimax_c000_cfff_store(WORD addr, BYTE value)
{
    slot_ultimax_store(addr, value);
    switch (mem_cartridge_type) {
#define CART_UC000_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_UC000_STORE
    default:
        (void)addr;
        (void)value;
        break;
    }
}

BYTE ultimax_d000_dfff_read(WORD addr)
{
    if (magicvoice_on) {
        SLOT0_READ(magicvoice_ultimax_read, addr, mem_read_without_ultimax);
    }
    if (expert_cart_enabled()) {
        return mem_read_without_ultimax(addr);
    }
    // ISEPIC is not asked in this range. The default is the I/O area, which stays mapped in
    // ultimax mode, and not the open bus.
    switch (mem_cartridge_type) {
#define CART_UD000_READ(id, fn) case id: return fn(addr);
#include "cart/cart_dispatch.h"
#undef CART_UD000_READ
    default:
        return read_bank_io(addr);
    }
}

void ultimax_d000_dfff_store(WORD addr, BYTE value)
{
    // One test for both devices, so the store happens once, and the return keeps it from the main
    // type, unlike the other ultimax stores.
    if (magicvoice_on || expert_cart_enabled()) {
        mem_store_without_ultimax(addr, value);
        return;
    }
    switch (mem_cartridge_type) {
#define CART_UD000_STORE(id, fn) case id: fn(addr, value); break;
#include "cart/cart_dispatch.h"
#undef CART_UD000_STORE
    default:
        store_bank_io(addr, value);
        break;
    }
}

BYTE *ultimax_romh_phi1_ptr(WORD addr)
{
    // Null means the cartridge does not drive this address in this phase.
    return cartmem_romh_ptr(0, addr);
}

BYTE *ultimax_romh_phi2_ptr(WORD addr)
{
    return cartmem_romh_ptr(1, addr);
}

// The monitor's view: ROM also while the lines are off, and nothing switched by looking.
BYTE cartridge_peek_mem(WORD addr)
{
    BYTE value = 0;
    if (magicvoice_on) {
        // Above 0 the byte is in value, below 0 the computer's RAM is shown, and 0 asks the next
        // device. MMC64 and TPI only say yes or no.
        int answer = magicvoice_peek_mem(addr, &value);
        if (answer != 0) {
            return answer > 0 ? value : ram_read(addr);
        }
    }
    if (mmc64_cart_enabled() && mmc64_peek_mem(addr, &value)) {
        return value;
    }
    if (tpi_cart_enabled() && tpi_peek_mem(addr, &value)) {
        return value;
    }
    // The first enabled device in this order is the only slot-1 device asked; 0 lets the main slot
    // answer.
    int slot1 = dqbb_enabled            ? dqbb_peek_mem(addr, &value)
                : expert_cart_enabled()  ? expert_peek_mem(addr, &value)
                : isepic_cart_enabled()  ? isepic_peek_mem(addr, &value)
                : ramcart_enabled        ? ramcart_peek_mem(addr, &value)
                                         : 0;
    if (slot1 != 0) {
        return slot1 > 0 ? value : ram_read(addr);
    }
    switch (mem_cartridge_type) {
#define CART_PEEK(id, fn) case id: return fn(&export_slotmain, addr, &value) ? value : ram_read(addr);
#include "cart/cart_dispatch.h"
#undef CART_PEEK
    case CARTRIDGE_NONE:
        return ram_read(addr);
    default:
        break;
    }
    const cart_export_lines_t &l = export_slotmain;
    // No line is tested, so ROML shows here even when the cartridge has switched itself off.
    if (addr >= 0x8000 && addr <= 0x9fff) {
        return main_roml_read(addr);
    }
    // Equal lines are 16 KiB mode, both pulled, or off, neither pulled. In 8 KiB mode and in
    // ultimax they differ, and $A000 shows RAM.
    if (addr >= 0xa000 && addr <= 0xbfff && l.exrom == l.game) {
        return main_romh_read(addr);
    }
    // GAME without EXROM is ultimax, where ROMH lies at $E000. In the other modes the read falls
    // through to RAM.
    if (addr >= 0xe000 && l.game && !l.exrom) {
        return main_hirom_read(addr);
    }
    return ram_read(addr);
}
