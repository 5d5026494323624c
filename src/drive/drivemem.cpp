// Drive page tables. Unmapped pages read as their page number (the open bus of a drive holds the
// address high byte) and ignore stores.

#include "drive/drivemem.h"

#include "c64/c64fanout.h"
#include "c64/c64hooks.h"
#include "drive/drivecpu.h"
#include "frame/log.h"

namespace {

// Each drive has three pairs of page tables: the active pair that accesses go through, the plain
// handlers (nowatch) and the watch handlers. drivemem_init fills the plain pair with defaults,
// lets the machine's map replace them and copies the result to the active pair. Turning
// watchpoints on or off copies one of the other two pairs over the active one. A handler set later
// through drivemem_set_func reaches only the plain pair, so without watchpoints it takes effect at
// the next such copy.
BYTE default_read(drive_context_t *drv, WORD addr)
{
    (void)drv;
    return (BYTE)(addr >> 8);
}

void default_store(drive_context_t *drv, WORD addr, BYTE value)
{
    (void)drv;
    (void)addr;
    (void)value;
}

// The address is reported before the chip is read, so a watchpoint sees the access that a read
// with side effects is about to make.
BYTE watch_read(drive_context_t *drv, WORD addr)
{
    monitor_watch_push_load_addr(addr, drv->cpu->monspace);
    // Must go through the plain table: with watchpoints on, the active one holds this very
    // function and the call would never end. addr has 16 bits, so the index is at most 255 even
    // when the access came through entry 256.
    return drv->cpud->read_func_nowatch[addr >> 8](drv, addr);
}

void watch_store(drive_context_t *drv, WORD addr, BYTE value)
{
    monitor_watch_push_store_addr(addr, drv->cpu->monspace);
    drv->cpud->store_func_nowatch[addr >> 8](drv, addr, value);
}

// An unknown type is reported through known, and the 0 returned with it is not an address to use.
WORD rom_start_of(unsigned int type, bool *known)
{
    *known = true;
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_1581:
        return 0x8000;
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0xc000;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        return 0xd000;
    case DRIVE_TYPE_2040:
        return 0xe000;
    default:
        *known = false;
        return 0;
    }
}

// Messages from here go to the default log.
log_t drivemem_log = LOG_DEFAULT;

void log_unknown_type(unsigned int type)
{
    log_error(drivemem_log, "DRIVEMEM: Unknown drive type `%i'.", (int)type);
}

}  // namespace

// Covers pages start up to but not including stop: 0x80 and 0x100 set pages $80 to $FF. A null
// handler leaves that direction as it is, so a map can set reads and keep ignoring stores.
void drivemem_set_func(drivecpu_memory_t *cpud, unsigned int start, unsigned int stop, drive_read_func_t *read_func,
                       drive_store_func_t *store_func)
{
    // Keeps the loop inside the tables, whose last entry is 0x100.
    if (stop > DRIVE_PAGE_ENTRIES) {
        stop = DRIVE_PAGE_ENTRIES;
    }
    for (unsigned int i = start; i < stop; i++) {
        if (read_func != nullptr) {
            cpud->read_func_nowatch[i] = read_func;
        }
        if (store_func != nullptr) {
            cpud->store_func_nowatch[i] = store_func;
        }
    }
}

void drivemem_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_memory_t *cpud = drv->cpud;
    for (unsigned int i = 0; i < DRIVE_PAGE_ENTRIES; i++) {
        // The defaults must be in place before the machine's map, which may leave pages or single
        // directions unset.
        cpud->read_func_watch[i] = watch_read;
        cpud->store_func_watch[i] = watch_store;
        cpud->read_func_nowatch[i] = default_read;
        cpud->store_func_nowatch[i] = default_store;
    }

    // Every family keeps the stack in its RAM at $0100; a map that says nothing still has one.
    drv->cpu->stack_page = cpud->drive_ram + 0x100;
    machine_drive_mem_init(drv, type);

    // Done after the map, so that an access past $FFFF gets page 0's final handlers: 0x10000 >> 8
    // is 256.
    cpud->read_func_nowatch[0x100] = cpud->read_func_nowatch[0];
    cpud->store_func_nowatch[0x100] = cpud->store_func_nowatch[0];
    for (unsigned int i = 0; i < DRIVE_PAGE_ENTRIES; i++) {
        // The active pair starts with the plain handlers, so watchpoints are off after an init.
        cpud->read_func[i] = cpud->read_func_nowatch[i];
        cpud->store_func[i] = cpud->store_func_nowatch[i];
    }

    // A unit without a drive keeps its tables but has no ROM start, and this is not reported as an
    // unknown type.
    if (type == DRIVE_TYPE_NONE) {
        return;
    }
    bool known;
    WORD start = rom_start_of(type, &known);
    // For an unknown type rom_start keeps its former value.
    if (known) {
        drv->drive->rom_start = start;
    } else {
        log_unknown_type(type);
    }
}

// context is the drive_context_t of the drive. Calling it again with the same flag is harmless and
// also brings the active pair up to date with changed handlers.
void drivemem_toggle_watchpoints(int flag, void *context)
{
    drive_context_t *drv = (drive_context_t *)context;
    drivecpu_memory_t *cpud = drv->cpud;
    for (unsigned int i = 0; i < DRIVE_PAGE_ENTRIES; i++) {
        cpud->read_func[i] = flag ? cpud->read_func_watch[i] : cpud->read_func_nowatch[i];
        cpud->store_func[i] = flag ? cpud->store_func_watch[i] : cpud->store_func_nowatch[i];
    }
}

BYTE drive_read_rom(drive_context_t *drv, WORD addr)
{
    // The mask makes the ROM buffer a 32K image of $8000 to $FFFF: $8000 reads offset 0 and $C000
    // offset 0x4000, whatever rom_start says.
    return drv->drive->rom[addr & 0x7fff];
}

struct mem_ioreg_list_s *drivemem_ioreg_list_get(void *context)
{
    drive_context_t *drv = (drive_context_t *)context;
    // Stays null for an unknown type, so the caller must accept an empty list.
    struct mem_ioreg_list_s *list = nullptr;
    switch (drv->drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
        // Start and end are both part of the range: $1800 to $180F are the chip's 16 registers.
        mon_ioreg_add_list(&list, "VIA1", 0x1800, 0x180f, nullptr);
        mon_ioreg_add_list(&list, "VIA2", 0x1c00, 0x1c0f, nullptr);
        break;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        mon_ioreg_add_list(&list, "VIA1", 0x1800, 0x180f, nullptr);
        mon_ioreg_add_list(&list, "VIA2", 0x1c00, 0x1c0f, nullptr);
        mon_ioreg_add_list(&list, "WD1770", 0x2000, 0x2003, nullptr);
        mon_ioreg_add_list(&list, "CIA", 0x4000, 0x400f, nullptr);
        break;
    case DRIVE_TYPE_1581:
        mon_ioreg_add_list(&list, "CIA", 0x4000, 0x400f, nullptr);
        mon_ioreg_add_list(&list, "WD1770", 0x6000, 0x6003, nullptr);
        break;
    case DRIVE_TYPE_1551:
        mon_ioreg_add_list(&list, "TPI", 0x4000, 0x4007, nullptr);
        break;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        mon_ioreg_add_list(&list, "RIOT1", 0x0200, 0x021f, nullptr);
        mon_ioreg_add_list(&list, "RIOT2", 0x0280, 0x029f, nullptr);
        break;
    default:
        log_unknown_type((unsigned int)drv->drive->type);
        break;
    }
    return list;
}
