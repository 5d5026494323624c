// The memory maps of the 2031 and of the job-code drives.
#include "drive/ieee/memieee.h"

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/iec/iec.h"

namespace {

// 2031: 2 KB, repeated through each 8 KB.
BYTE ram2k_read(drive_context_t *drv, WORD addr) { return drv->cpud->drive_ram[addr & 0x07ff]; }
void ram2k_store(drive_context_t *drv, WORD addr, BYTE value) { drv->cpud->drive_ram[addr & 0x07ff] = value; }

// Job-code drives: the RIOT RAM answers at $x000-$x1FF of each 1 KB block.
BYTE riotram_read(drive_context_t *drv, WORD addr) { return drv->cpud->drive_ram[IEEE_RIOT_RAM + (addr & 0xff)]; }
// Only the low eight address bits count, so $0010 and $0110 are the same byte: zero page and stack
// share the 256 bytes.
void riotram_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpud->drive_ram[IEEE_RIOT_RAM + (addr & 0xff)] = value;
}

// Address bit 7 picks the chip: $0200 reaches RIOT1 and $0280 RIOT2.
BYTE riots_read(drive_context_t *drv, WORD addr)
{
    return (addr & 0x80) ? riot2_read(drv, addr) : riot1_read(drv, addr);
}

void riots_store(drive_context_t *drv, WORD addr, BYTE value)
{
    if (addr & 0x80) {
        riot2_store(drv, addr, value);
    } else {
        riot1_store(drv, addr, value);
    }
}

// Shared RAM: block 0 at $1000-$1FFF, blocks 1 to 3 at $2000, $3000, $4000, each 1 KB through its 4 KB.
WORD shared_offset(WORD addr)
{
    // Valid only for $1000 to $4FFF, the range memieee_init maps; below that the subtraction would
    // wrap. $2345 gives block 1 and offset 0x400 + 0x345 = 0x745.
    unsigned int block = (addr >> 12) - 1;
    return static_cast<WORD>(IEEE_SHARED_RAM + block * 0x400 + (addr & 0x3ff));
}

BYTE shared_read(drive_context_t *drv, WORD addr) { return drv->cpud->drive_ram[shared_offset(addr)]; }
void shared_store(drive_context_t *drv, WORD addr, BYTE value) { drv->cpud->drive_ram[shared_offset(addr)] = value; }

bool is_jobcode(unsigned int type)
{
    return type == DRIVE_TYPE_2040 || type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040 || type == DRIVE_TYPE_1001
           || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

// Must agree with the start column of the ROM table in ieee.cpp, since the images are copied into
// the drive's ROM area by that column.
WORD rom_start(unsigned int type)
{
    switch (type) {
        case DRIVE_TYPE_2040:
            return 0xe000;
        case DRIVE_TYPE_3040:
        case DRIVE_TYPE_4040:
            return 0xd000;
        default:
            return 0xc000;
    }
}

}  // namespace

void memieee_init(drive_context_t *drv, unsigned int type)
{
    drivecpu_memory_t *cpud = drv->cpud;
    if (type == DRIVE_TYPE_2031) {
        // Block numbers are 256-byte pages and the end page is exclusive. The RAM appears at
        // $0000, $2000, $4000 and $6000.
        for (unsigned int block = 0; block < 0x80; block += 0x20) {
            drivemem_set_func(cpud, block, block + 0x08, ram2k_read, ram2k_store);
        }
        drivemem_set_func(cpud, 0x18, 0x1c, via1d2031_read, via1d2031_store);
        drivemem_set_func(cpud, 0x1c, 0x20, via2d_read, via2d_store);
        drivemem_set_func(cpud, 0xc0, 0x100, drive_read_rom, nullptr);
        // The stack page is reached by direct pointer and must name the same bytes that ram2k_read
        // returns for $0100.
        drv->cpu->stack_page = cpud->drive_ram + 0x100;
        return;
    }
    if (!is_jobcode(type)) {
        return;
    }
    // Four 1 KB blocks fill $0000 to $0FFF: two pages of RIOT RAM, then two pages of RIOT
    // registers.
    for (unsigned int block = 0; block < 0x10; block += 0x04) {
        drivemem_set_func(cpud, block, block + 0x02, riotram_read, riotram_store);
        drivemem_set_func(cpud, block + 0x02, block + 0x04, riots_read, riots_store);
    }
    drivemem_set_func(cpud, 0x10, 0x50, shared_read, shared_store);
    drivemem_set_func(cpud, rom_start(type) >> 8, 0x100, drive_read_rom, nullptr);
    // No 0x100 is added here, because riotram_read folds $0100 onto the first byte of the RIOT
    // RAM.
    drv->cpu->stack_page = cpud->drive_ram + IEEE_RIOT_RAM;
}
