// Drive ROM loading and the idle-trap patches. A patch is written into the unit's own 32 KB ROM
// image (never into a family's loaded ROM), after the bytes it covers were saved, so that the
// idle-method setting can put them back.

#include "drive/driverom.h"

#include <cstddef>

#include "c64/c64fanout.h"
#include "frame/log.h"

int drive_rom_load_ok = 0;

namespace {

log_t driverom_log = LOG_ERR;

constexpr BYTE OPCODE_TRAP = 0x02;
constexpr BYTE OPCODE_NOP = 0xea;

struct patch_t {
    WORD addr;
    int slot;     // saved-byte slot, -1 for a fixed patch
    BYTE value;
};

// Method 2 on the 1541 and 1541-II: the two waits of the job loop become NOPs and the idle loop
// head the trap opcode.
constexpr patch_t patches_1541[] = {
    { 0xeae4, 4, OPCODE_NOP }, { 0xeae5, 5, OPCODE_NOP }, { 0xeae8, 6, OPCODE_NOP },
    { 0xeae9, 7, OPCODE_NOP }, { 0xec9b, 0, OPCODE_TRAP },
};

constexpr patch_t patches_1551[] = {
    { 0xe9f4, 4, OPCODE_NOP }, { 0xe9f5, 5, OPCODE_NOP }, { 0xeabf, 0, OPCODE_NOP },
    { 0xeac0, 1, OPCODE_NOP }, { 0xead0, 2, 0x08 }, { 0xead9, 3, OPCODE_TRAP },
};

// Every 1581: the idle trap, and JMP $AFCA at $AF6F.
constexpr patch_t patches_1581[] = {
    { 0xdaee, -1, OPCODE_TRAP }, { 0xaf6f, -1, 0x4c }, { 0xaf70, -1, 0xca }, { 0xaf71, -1, 0xaf },
};

template <std::size_t N> void apply(drive_t *drive, const patch_t (&table)[N], bool write)
{
    for (const patch_t &p : table) {
        BYTE &cell = drive->rom[p.addr - 0x8000];
        if (p.slot >= 0) {
            drive->rom_idle_orig[p.slot] = cell;
        }
        if (write) {
            cell = p.value;
        }
    }
}

}  // namespace

void driverom_init(void)
{
    driverom_log = log_open("DriveROM");
}

// The families answer "loaded" for every type until the ROMs count as loaded, so the question
// whether any ROM arrived is asked as it will be answered afterwards.
int driverom_load_images(void)
{
    drive_rom_load_ok = 1;
    machine_drive_rom_load();

    int saved = rom_loaded;
    rom_loaded = 1;
    int any = machine_drive_rom_check_loaded(DRIVE_TYPE_ANY);
    rom_loaded = saved;

    if (any < 0) {
        log_error(driverom_log, "No ROM image found at all!  Hardware-level emulation is not available.");
        return -1;
    }
    return 0;
}

void driverom_initialize_traps(drive_t *drive)
{
    bool trap_idle = drive->idling_method == DRIVE_IDLE_TRAP_IDLE;
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
        apply(drive, patches_1541, trap_idle);
        break;
    case DRIVE_TYPE_1551:
        apply(drive, patches_1551, trap_idle);
        break;
    case DRIVE_TYPE_1581:
        apply(drive, patches_1581, true);
        break;
    default:
        break;
    }
}
