// The serial-bus drive family's glue: the per-unit operations the machine's drive fan-out calls,
// the memory map of each type with the optional RAM expansions, and the family's settings.

#include <cstdint>
#include <vector>

#include "c64/c64fanout.h"
#include "core/chips/ciacore.h"
#include "core/chips/viacore.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/iec/iec.h"
#include "drive/iec/iecrom.h"
#include "drive/iecbus.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

bool is_1541(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
}

bool is_1571(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// Drive RAM: 2 KB mirrored on the 1541 and 1571, 8 KB on the 1581; page $00 has handlers of its own.
BYTE ram_read(drive_context_t *drv, WORD addr)
{
    // The mask folds the mirrors onto the same 2 KB, so $2105 and $0105 both reach offset $105.
    return drv->cpud->drive_ram[addr & 0x07ff];
}

void ram_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpud->drive_ram[addr & 0x07ff] = value;
}

BYTE ram8k_read(drive_context_t *drv, WORD addr)
{
    return drv->cpud->drive_ram[addr & 0x1fff];
}

void ram8k_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpud->drive_ram[addr & 0x1fff] = value;
}

BYTE zero_read(drive_context_t *drv, WORD addr)
{
    return drv->cpud->drive_ram[addr & 0xff];
}

void zero_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpud->drive_ram[addr & 0xff] = value;
}

// A handler receives the drive and the address but no slot, so the slot is fixed at compile time
// and every window gets its own function. The mask turns the address into an offset in the 8 KB
// window: $6123 becomes $0123.
template <int SLOT> BYTE expansion_read(drive_context_t *drv, WORD addr)
{
    return drv->drive->drive_ram_expand[SLOT][addr & 0x1fff];
}

template <int SLOT> void expansion_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->drive->drive_ram_expand[SLOT][addr & 0x1fff] = value;
}

// Gives the slot a fresh zeroed buffer and then points the pages at it. The old buffer is freed
// first, so the contents of an enabled expansion are lost on each pass through memiec_init.
// DRIVE_RAM_SIZE must cover the $2000 bytes the handlers can reach.
void map_expansion(drive_context_t *drv, int slot, unsigned int start, unsigned int stop, drive_read_func_t *read,
                   drive_store_func_t *store)
{
    drive_t *drive = drv->drive;
    lib_free(drive->drive_ram_expand[slot]);
    drive->drive_ram_expand[slot] = (BYTE *)lib_calloc(1, DRIVE_RAM_SIZE);
    drivemem_set_func(drv->cpud, start, stop, read, store);
}

// Set functions of the per-unit settings get the unit index and the slot packed in param.
void *unit_slot(unsigned int dnr, int slot)
{
    // Eight values are reserved for each unit, so a slot must stay below 8. Unit index 2 with slot
    // 3 gives 19, which set_ram_expansion splits into 19 / 8 = 2 and 19 % 8 = 3.
    return (void *)(uintptr_t)(dnr * 8 + (unsigned int)slot);
}

// The value is stored even if no ROM is loaded yet or the type is not a 1541. In that case the ROM
// patch is skipped and has to be applied by setting the method again later.
int set_idle_method(int value, void *param)
{
    unsigned int dnr = (unsigned int)(uintptr_t)param;
    if (value < DRIVE_IDLE_NO_IDLE || value > DRIVE_IDLE_TRAP_IDLE) {
        return -1;
    }
    drive_t *drive = drive_context[dnr]->drive;
    drive->idling_method = value;
    if (rom_loaded && is_1541(drive->type)) {
        // The drive's ROM array starts at $8000, so $EC9B is found at offset $6C9B.
        auto rom = [drive](unsigned int addr) -> BYTE & { return drive->rom[addr - 0x8000]; };
        // Trap idling changes five ROM bytes in place. The other two methods put the saved bytes
        // back, which makes switching in either direction repeatable.
        if (value == DRIVE_IDLE_TRAP_IDLE) {
            rom(0xeae4) = 0xea;
            rom(0xeae5) = 0xea;
            rom(0xeae8) = 0xea;
            rom(0xeae9) = 0xea;
            rom(0xec9b) = 0x02;
        } else {
            // rom_idle_orig must hold the bytes of the unpatched ROM before this branch runs, or
            // the restore would write wrong code into it. Entries 1 to 3 are not used here.
            rom(0xec9b) = drive->rom_idle_orig[0];
            rom(0xeae4) = drive->rom_idle_orig[4];
            rom(0xeae5) = drive->rom_idle_orig[5];
            rom(0xeae8) = drive->rom_idle_orig[6];
            rom(0xeae9) = drive->rom_idle_orig[7];
        }
    }
    return 0;
}

// The flag is stored first, because memiec_init reads it while mapping. Switching an expansion off
// does not free its buffer here; that happens at shutdown or when the slot is mapped again.
int set_ram_expansion(int value, void *param)
{
    uintptr_t p = (uintptr_t)param;
    unsigned int dnr = (unsigned int)(p / 8);
    int slot = (int)(p % 8);
    drive_context_t *drv = drive_context[dnr];
    drv->drive->drive_ram_expand_enabled[slot] = value;
    // A unit without a drive type has no map to rebuild, and the stored flag takes effect once it
    // gets a type.
    if (drv->drive->type != DRIVE_TYPE_NONE) {
        drivemem_init(drv, (unsigned int)drv->drive->type);
    }
    return 0;
}

// Both arrays are indexed by the IEC_ROM numbers, which the setting tables below also use.
char *dos_names[IEC_ROM_COUNT];
int romset_flags[IEC_ROM_COUNT];

int set_dos_name(const char *name, void *param)
{
    int which = (int)(intptr_t)param;
    if (util_string_set(&dos_names[which], name) < 0) {
        return 0;  // unchanged
    }
    // The load follows the name change, and 0 is returned whatever becomes of it, so the new name
    // is kept in either case.
    iecrom_load(which);
    return 0;
}

// Here param is the address of the flag itself, not an index as in set_dos_name.
int set_romset_flag(int value, void *param)
{
    *(int *)param = value;
    return 0;
}

// The order must follow the DRIVE_RAM slot numbers, since the slot indexes these names, the option
// spellings, the texts and the enable flags alike.
const char *const expansion_names[DRIVE_RAM_EXPANSIONS] = { "2000", "4000", "6000", "8000", "A000" };
const char *const expansion_options[DRIVE_RAM_EXPANSIONS] = { "2000", "4000", "6000", "8000", "a000" };
// The registry keeps its own copies of option and setting names, not of descriptions.
const char *const enable_texts[DRIVE_RAM_EXPANSIONS] = {
    "Enable 8KB RAM expansion at $2000-$3FFF", "Enable 8KB RAM expansion at $4000-$5FFF",
    "Enable 8KB RAM expansion at $6000-$7FFF", "Enable 8KB RAM expansion at $8000-$9FFF",
    "Enable 8KB RAM expansion at $A000-$BFFF",
};
const char *const disable_texts[DRIVE_RAM_EXPANSIONS] = {
    "Disable 8KB RAM expansion at $2000-$3FFF", "Disable 8KB RAM expansion at $4000-$5FFF",
    "Disable 8KB RAM expansion at $6000-$7FFF", "Disable 8KB RAM expansion at $8000-$9FFF",
    "Disable 8KB RAM expansion at $A000-$BFFF",
};

}  // namespace

// Builds the map in layers: RAM, page $00, ROM, the chips, then the expansions. Where ranges
// overlap, the later call has to win, so the order of these steps matters. Types outside the
// family leave the map untouched.
void memiec_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_memory_t *cpud = drv->cpud;
    drive_t *drive = drv->drive;
    int t = (int)type;
    if (!is_1541(t) && !is_1571(t) && t != DRIVE_TYPE_1581) {
        return;
    }

    // RAM, with the handlers of page $00 and the stack in RAM at $0100.
    if (is_1541(t)) {
        // The 1541 repeats its RAM every $2000 bytes below $8000, so this covers $0000, $2000,
        // $4000 and $6000, each for 2 KB.
        for (unsigned int block = 0; block < 0x80; block += 0x20) {
            drivemem_set_func(cpud, block, block + 0x08, ram_read, ram_store);
        }
    } else if (is_1571(t)) {
        drivemem_set_func(cpud, 0x00, 0x10, ram_read, ram_store);
    } else {
        drivemem_set_func(cpud, 0x00, 0x20, ram8k_read, ram8k_store);
    }
    // This must follow the RAM calls, which also cover page $00 and would otherwise replace these
    // handlers.
    drivemem_set_func(cpud, 0x00, 0x01, zero_read, zero_store);
    // The stack pointer aims directly into drive_ram, so it bypasses the read and store handlers
    // and sees the same bytes as $0100 to $01FF.
    drv->cpu->stack_page = cpud->drive_ram + 0x100;

    drivemem_set_func(cpud, 0x80, 0x100, drive_read_rom, nullptr);

    if (is_1541(t)) {
        // The VIAs repeat with the same $2000 step: the first at $1800, $3800, $5800 and $7800,
        // the second $0400 above each.
        for (unsigned int block = 0; block < 0x80; block += 0x20) {
            drivemem_set_func(cpud, block + 0x18, block + 0x1c, via1d1541_read, via1d1541_store);
            drivemem_set_func(cpud, block + 0x1c, block + 0x20, via2d_read, via2d_store);
        }
    } else if (is_1571(t)) {
        drivemem_set_func(cpud, 0x18, 0x1c, via1d1541_read, via1d1541_store);
        drivemem_set_func(cpud, 0x1c, 0x20, via2d_read, via2d_store);
        drivemem_set_func(cpud, 0x20, 0x30, wd1770d_read, wd1770d_store);
        // The CIA fills $4000 to $7FFF for now; the expansions below, when enabled, take over part
        // of this range.
        drivemem_set_func(cpud, 0x40, 0x80, cia1571_read, cia1571_store);
    } else {
        drivemem_set_func(cpud, 0x40, 0x60, cia1581_read, cia1581_store);
        drivemem_set_func(cpud, 0x60, 0x80, wd1770d_read, wd1770d_store);
    }

    // Until ROMs are loaded the expansions are left out, so no buffers are allocated and the basic
    // map stands.
    if (!rom_loaded) {
        return;
    }
    const int *on = drive->drive_ram_expand_enabled;
    // This window covers the RAM and VIA mirrors at $2000 to $3FFF; the originals below $2000
    // remain reachable.
    if (is_1541(t) && on[DRIVE_RAM_2000]) {
        map_expansion(drv, DRIVE_RAM_2000, 0x20, 0x40, expansion_read<DRIVE_RAM_2000>,
                      expansion_store<DRIVE_RAM_2000>);
    }
    if (on[DRIVE_RAM_4000]) {
        if (is_1541(t)) {
            map_expansion(drv, DRIVE_RAM_4000, 0x40, 0x60, expansion_read<DRIVE_RAM_4000>,
                          expansion_store<DRIVE_RAM_4000>);
        } else if (is_1571(t)) {
            // On the 1571 the window starts at $4800, so that the CIA stays reachable at $4000 to
            // $47FF. The offset is still taken from $4000, so the first 2 KB of the buffer are not
            // used.
            map_expansion(drv, DRIVE_RAM_4000, 0x48, 0x60, expansion_read<DRIVE_RAM_4000>,
                          expansion_store<DRIVE_RAM_4000>);
        }
    }
    if ((is_1541(t) || is_1571(t)) && on[DRIVE_RAM_6000]) {
        map_expansion(drv, DRIVE_RAM_6000, 0x60, 0x80, expansion_read<DRIVE_RAM_6000>,
                      expansion_store<DRIVE_RAM_6000>);
    }
    // This window and the next lie over the ROM range, so they must be mapped after the ROM. The
    // ROM from $C000 up is never covered.
    if (is_1541(t) && on[DRIVE_RAM_8000]) {
        map_expansion(drv, DRIVE_RAM_8000, 0x80, 0xa0, expansion_read<DRIVE_RAM_8000>,
                      expansion_store<DRIVE_RAM_8000>);
    }
    if (is_1541(t) && on[DRIVE_RAM_A000]) {
        map_expansion(drv, DRIVE_RAM_A000, 0xa0, 0xc0, expansion_read<DRIVE_RAM_A000>,
                      expansion_store<DRIVE_RAM_A000>);
    }
}

// The three chips are created whatever the unit's type is, so a later change of type needs no new
// contexts. iec_drive_reset then picks the ones in use.
void iec_drive_setup_context(drive_context_t *drv)
{
    via1d1541_setup_context(drv);
    cia1571_setup_context(drv);
    cia1581_setup_context(drv);
}

// The contexts from iec_drive_setup_context must exist, since the CIA init functions hand them
// straight to the core.
void iec_drive_init(drive_context_t *drv)
{
    iecrom_init();
    via1d1541_init(drv);
    cia1571_init(drv);
    cia1581_init(drv);
    wd1770d_init(drv);
}

// Resets the chips the current type has and disables the others, so a change of drive type must be
// followed by a reset. The null tests cover a unit that was already shut down, where the pointers
// have been cleared.
void iec_drive_reset(drive_context_t *drv)
{
    int type = drv->drive->type;
    if (drv->via1d1541 != nullptr) {
        if (is_1541(type) || is_1571(type)) {
            viacore_reset(drv->via1d1541);
        } else {
            viacore_disable(drv->via1d1541);
        }
    }
    if (drv->cia1571 != nullptr) {
        if (is_1571(type)) {
            ciacore_reset(drv->cia1571);
        } else {
            ciacore_disable(drv->cia1571);
        }
    }
    if (drv->cia1581 != nullptr) {
        if (type == DRIVE_TYPE_1581) {
            ciacore_reset(drv->cia1581);
        } else {
            ciacore_disable(drv->cia1581);
        }
    }
    wd1770d_reset(drv);
}

// Each pointer is cleared after its chip is shut down, so a second call skips it and
// iec_drive_reset does not touch a chip that is gone.
void iec_drive_shutdown(drive_context_t *drv)
{
    if (drv->via1d1541 != nullptr) {
        viacore_shutdown(drv->via1d1541);
        drv->via1d1541 = nullptr;
    }
    if (drv->cia1571 != nullptr) {
        ciacore_shutdown(drv->cia1571);
        drv->cia1571 = nullptr;
    }
    if (drv->cia1581 != nullptr) {
        ciacore_shutdown(drv->cia1581);
        drv->cia1581 = nullptr;
    }
    for (BYTE *&buffer : drv->drive->drive_ram_expand) {
        lib_free(buffer);
        // map_expansion frees whatever the slot holds, so a stale pointer left here would be freed
        // twice.
        buffer = nullptr;
    }
}

void iec_drive_mem_init(drive_context_t *drv, unsigned int type)
{
    memiec_init(drv, type);
}

// Writes just the chips the type has: a 1541 its VIA, a 1571 the VIA and then the CIA, a 1581 its
// CIA. The first failure ends the write with -1, leaving the modules written before it in the
// snapshot.
int iec_drive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    int type = drv->drive->type;
    if ((is_1541(type) || is_1571(type)) && viacore_snapshot_write_module(drv->via1d1541, s) < 0) {
        return -1;
    }
    if (is_1571(type) && drv->cia1571 != nullptr && ciacore_snapshot_write_module(drv->cia1571, s) < 0) {
        return -1;
    }
    if (type == DRIVE_TYPE_1581 && drv->cia1581 != nullptr && ciacore_snapshot_write_module(drv->cia1581, s) < 0) {
        return -1;
    }
    return 0;
}

// Tests the same conditions in the same order as the write. The drive type selects the modules, so
// it must already be restored when this is called.
int iec_drive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    int type = drv->drive->type;
    if ((is_1541(type) || is_1571(type)) && viacore_snapshot_read_module(drv->via1d1541, s) < 0) {
        return -1;
    }
    if (is_1571(type) && drv->cia1571 != nullptr && ciacore_snapshot_read_module(drv->cia1571, s) < 0) {
        return -1;
    }
    if (type == DRIVE_TYPE_1581 && drv->cia1581 != nullptr && ciacore_snapshot_read_module(drv->cia1581, s) < 0) {
        return -1;
    }
    return 0;
}

int iec_drive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    return wd1770_attach_image(image, unit);
}

int iec_drive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    return wd1770_detach_image(image, unit);
}

void iec_drive_vsync_hook(void)
{
    wd1770_vsync_hook();
}

// Sets both of the unit's bus bytes to $FF, at indexes 8 to 11, the same entries the 1581's port B
// store fills. Without a bus there is nothing to do.
void iec_drive_port_default(drive_context_t *drv)
{
    iecbus_t *bus = iecbus_drive_port();
    if (bus != nullptr) {
        bus->drv_bus[8 + drv->mynumber] = 0xff;
        bus->drv_data[8 + drv->mynumber] = 0xff;
    }
}

// Goes through the setting by name, so the stored method is kept and its ROM patch can be applied
// to the ROM now in place.
void iec_drive_idling_method(unsigned int dnr)
{
    char *name = lib_msprintf("Drive%iIdleMethod", dnr + 8);
    resources_touch(name);
    lib_free(name);
}

// Registers the settings of each unit first, then the ROM names and flags shared by the units. The
// first failure returns -1 at once.
int iec_drive_resources_init(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_t *drive = drive_context[dnr]->drive;
        char *names[1 + DRIVE_RAM_EXPANSIONS];
        names[0] = lib_msprintf("Drive%iIdleMethod", dnr + 8);
        for (int slot = 0; slot < DRIVE_RAM_EXPANSIONS; slot++) {
            names[1 + slot] = lib_msprintf("Drive%iRAM%s", dnr + 8, expansion_names[slot]);
        }
        // The array has room for the idle method, one row for each expansion and the end mark. The
        // rows not given here start zeroed and are filled below.
        resource_int_t rows[2 + DRIVE_RAM_EXPANSIONS] = {
            { names[0], DRIVE_IDLE_TRAP_IDLE, RES_EVENT_SAME, 0, &drive->idling_method, set_idle_method,
              (void *)(uintptr_t)dnr },
        };
        for (int slot = 0; slot < DRIVE_RAM_EXPANSIONS; slot++) {
            rows[1 + slot] = { names[1 + slot], 0, RES_EVENT_SAME, 0, &drive->drive_ram_expand_enabled[slot],
                               set_ram_expansion, unit_slot(dnr, slot) };
        }
        // The end mark must be in place before registration, because no row count is passed.
        rows[1 + DRIVE_RAM_EXPANSIONS] = RESOURCE_INT_LIST_END;
        int result = resources_register_int(rows);
        // The formatted names are freed before the result is looked at, so both outcomes release
        // them.
        for (char *n : names) {
            lib_free(n);
        }
        if (result < 0) {
            return -1;
        }
    }

    // These rows pass the ROM number itself in param, disguised as a pointer, and set_dos_name
    // casts it back to an index.
    static const resource_string_t name_rows[] = {
        { "DosName1541", "dos1541", RES_EVENT_NO, nullptr, &dos_names[IEC_ROM_1541], set_dos_name,
          (void *)IEC_ROM_1541 },
        { "DosName1541ii", "d1541II", RES_EVENT_NO, nullptr, &dos_names[IEC_ROM_1541II], set_dos_name,
          (void *)IEC_ROM_1541II },
        { "DosName1570", "dos1570", RES_EVENT_NO, nullptr, &dos_names[IEC_ROM_1570], set_dos_name,
          (void *)IEC_ROM_1570 },
        { "DosName1571", "dos1571", RES_EVENT_NO, nullptr, &dos_names[IEC_ROM_1571], set_dos_name,
          (void *)IEC_ROM_1571 },
        { "DosName1581", "dos1581", RES_EVENT_NO, nullptr, &dos_names[IEC_ROM_1581], set_dos_name,
          (void *)IEC_ROM_1581 },
        RESOURCE_STRING_LIST_END,
    };
    static const resource_int_t romset_rows[] = {
        { "RomsetDosName1541", 0, RES_EVENT_NO, 0, &romset_flags[IEC_ROM_1541], set_romset_flag,
          &romset_flags[IEC_ROM_1541] },
        { "RomsetDosName1541ii", 0, RES_EVENT_NO, 0, &romset_flags[IEC_ROM_1541II], set_romset_flag,
          &romset_flags[IEC_ROM_1541II] },
        { "RomsetDosName1570", 0, RES_EVENT_NO, 0, &romset_flags[IEC_ROM_1570], set_romset_flag,
          &romset_flags[IEC_ROM_1570] },
        { "RomsetDosName1571", 0, RES_EVENT_NO, 0, &romset_flags[IEC_ROM_1571], set_romset_flag,
          &romset_flags[IEC_ROM_1571] },
        { "RomsetDosName1581", 0, RES_EVENT_NO, 0, &romset_flags[IEC_ROM_1581], set_romset_flag,
          &romset_flags[IEC_ROM_1581] },
        RESOURCE_INT_LIST_END,
    };
    if (resources_register_string(name_rows) < 0) {
        return -1;
    }
    return resources_register_int(romset_rows);
}

void iec_drive_resources_shutdown(void)
{
    // The loop runs by reference, so the array entries themselves become null and a later
    // registration does not find freed names.
    for (char *&name : dos_names) {
        lib_free(name);
        name = nullptr;
    }
    iecrom_forget();
}

int iec_drive_cmdline_options_init(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        std::vector<char *> texts;
        // Each formatted string is recorded here, so that one loop can free them after
        // registration on success and failure alike.
        auto keep = [&texts](char *s) {
            texts.push_back(s);
            return s;
        };
        std::vector<cmdline_option_t> rows;
        rows.push_back(CMDLINE_ROW_SET_ARG(keep(lib_msprintf("-drive%iidle", dnr + 8)),
                                           keep(lib_msprintf("Drive%iIdleMethod", dnr + 8)), "<method>",
                                           "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)"));
        // Each expansion gets a pair of options, minus to store 1 and plus to store 0, which share
        // one setting name. For unit 8 and the first slot these are -drive8ram2000 and
        // +drive8ram2000, both acting on Drive8RAM2000.
        for (int slot = 0; slot < DRIVE_RAM_EXPANSIONS; slot++) {
            char *setting = keep(lib_msprintf("Drive%iRAM%s", dnr + 8, expansion_names[slot]));
            char *on = keep(lib_msprintf("-drive%iram%s", dnr + 8, expansion_options[slot]));
            char *off = keep(lib_msprintf("+drive%iram%s", dnr + 8, expansion_options[slot]));
            rows.push_back({ on, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting, RESOURCE_INT(1),
                             CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, enable_texts[slot] });
            rows.push_back({ off, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, setting, RESOURCE_INT(0),
                             CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, disable_texts[slot] });
        }
        rows.push_back(CMDLINE_LIST_END);
        // The vector's data is passed after the last push_back, since growing it could move the
        // rows.
        int result = cmdline_register_options(rows.data());
        for (char *s : texts) {
            lib_free(s);
        }
        if (result < 0) {
            return -1;
        }
    }
    static const cmdline_option_t rows[] = {
        CMDLINE_ROW_SET_ARG("-dos1541", "DosName1541", "<name>", "Specify name of 1541 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos1541II", "DosName1541II", "<name>", "Specify name of 1541-II DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos1570", "DosName1570", "<name>", "Specify name of 1570 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos1571", "DosName1571", "<name>", "Specify name of 1571 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos1581", "DosName1581", "<name>", "Specify name of 1581 DOS ROM image"),
        CMDLINE_LIST_END,
    };
    return cmdline_register_options(rows);
}
