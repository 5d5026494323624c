// Memory access by named bank for the monitor, and the loaders' and snapshots' direct access.

#include <cstring>

#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "c64/c64.h"
#include "core/chips/ciacore.h"

namespace {

// Gives access to the 64K address space through a chosen bank, and direct access to RAM and colour
// RAM past the memory map. A bank name becomes a number in mem_bank_from_name, and the read, peek
// and write functions take that number as their selector. Peek treats the I/O area separately and
// leaves most other addresses to the read path. The BASIC pointer functions and mem_inject work on
// mem_ram itself, so the current banking does not affect them.
enum { BANK_CPU = 0, BANK_RAM = 1, BANK_ROM = 2, BANK_IO = 3, BANK_CART = 4 };

// Runs parallel to bank_numbers: entry i here takes its number from entry i there, so both must
// change together. The closing nullptr ends the search and has no number.
const char *bank_names[] = {"default", "cpu", "ram", "rom", "io", "cart", nullptr};
const int bank_numbers[] = {BANK_RAM, BANK_CPU, BANK_RAM, BANK_ROM, BANK_IO, BANK_CART};

inline bool in_range(WORD addr, WORD first, WORD last)
{
    return addr >= first && addr <= last;
}

inline void store_word(WORD addr, WORD value)
{
    // Low byte first. The WORD cast wraps the second address, so a word at 0xffff continues at
    // 0x0000 instead of running past the array.
    mem_ram[addr] = (BYTE)(value & 0xff);
    mem_ram[(WORD)(addr + 1)] = (BYTE)(value >> 8);
}

inline WORD load_word(WORD addr)
{
    return (WORD)(mem_ram[addr] | (mem_ram[(WORD)(addr + 1)] << 8));
}

}  // namespace

const char **mem_bank_list(void)
{
    return bank_names;
}

int mem_bank_from_name(const char *name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int i = 0; bank_names[i] != nullptr; i++) {
        if (strcmp(name, bank_names[i]) == 0) {
            return bank_numbers[i];
        }
    }
    return -1;
}

BYTE mem_bank_read(int bank, WORD addr, void *context)
{
    (void)context;
    switch (bank) {
    case BANK_CPU:
        return mem_read(addr);
    case BANK_ROM:
        if (in_range(addr, 0xa000, 0xbfff)) {
            // The mask turns the address into a ROM offset: 0xa000 gives 0 and 0xbfff gives
            // 0x1fff.
            return c64memrom_basic64_rom[addr & 0x1fff];
        }
        if (in_range(addr, 0xd000, 0xdfff)) {
            return mem_chargen_rom[addr & 0x0fff];
        }
        if (addr >= 0xe000) {
            return c64memrom_kernal64_rom[addr & 0x1fff];
        }
        return mem_ram[addr];
    case BANK_IO:
        if (in_range(addr, 0xd000, 0xdfff)) {
            return read_bank_io(addr);
        }
        return cartridge_peek_mem(addr);
    case BANK_CART:
        return cartridge_peek_mem(addr);
    default:
        return mem_ram[addr];
    }
}

BYTE mem_bank_peek(int bank, WORD addr, void *context)
{
    (void)context;
    switch (bank) {
    case BANK_CPU:
        // Reading a chip register can change it, as a CIA's interrupt flags are cleared by a read,
        // so a mapped-in I/O area takes the peek path.
        if (c64meminit_io_config[pla_config] && in_range(addr, 0xd000, 0xdfff)) {
            return mem_bank_peek_io(addr);
        }
        return mem_read(addr);
    case BANK_IO:
        if (in_range(addr, 0xd000, 0xdfff)) {
            return mem_bank_peek_io(addr);
        }
        return mem_bank_read(BANK_IO, addr, nullptr);
    case BANK_CART:
        return cartridge_peek_mem(addr);
    default:
        return mem_bank_read(bank, addr, nullptr);
    }
}

void mem_bank_write(int bank, WORD addr, BYTE byte, void *context)
{
    (void)context;
    switch (bank) {
    case BANK_CPU:
        mem_store(addr, byte);
        return;
    case BANK_IO:
        if (in_range(addr, 0xd000, 0xdfff)) {
            store_bank_io(addr, byte);
            return;
        }
        [[fallthrough]];
    case BANK_ROM:
        // Writes to ROM areas are dropped rather than sent to the RAM below: 0xe000 is ignored,
        // while 0xc000 is stored.
        if (in_range(addr, 0xa000, 0xbfff) || addr >= 0xd000) {
            return;
        }
        mem_ram[addr] = byte;
        return;
    default:
        mem_ram[addr] = byte;
        return;
    }
}

struct mem_ioreg_list_s *mem_ioreg_list_get(void *context)
{
    (void)context;
    struct mem_ioreg_list_s *list = nullptr;
    mon_ioreg_add_list(&list, "VIC-II", 0xd000, 0xd02e, mem_io_area_dump);
    mon_ioreg_add_list(&list, "SID", 0xd400, 0xd41f, mem_io_area_dump);
    mon_ioreg_add_list(&list, "CIA1", 0xdc00, 0xdc0f, mem_io_area_dump);
    mon_ioreg_add_list(&list, "CIA2", 0xdd00, 0xdd0f, mem_io_area_dump);
    c64io_ioreg_add_list(&list);
    return list;
}

int mem_io_area_dump(WORD addr)
{
    if (in_range(addr, 0xd000, 0xd03f)) {
        return vicii_dump();
    }
    if (in_range(addr, 0xdc00, 0xdc3f)) {
        return ciacore_dump(machine_context.cia1);
    }
    if (in_range(addr, 0xdd00, 0xdd3f)) {
        return ciacore_dump(machine_context.cia2);
    }
    return -1;
}

// The VIC bank bits in CIA2 are inverted, and the upper nibble of 0xd018 counts 1K steps. With
// bank bits 3 and 0xd018 at 0x14, the base is 0 + (0x10 << 6) = 0x0400.
void mem_get_screen_parameter(WORD *base, BYTE *rows, BYTE *columns, int *bank)
{
    *base = (WORD)((((~cia2_peek(0xdd00)) & 3) << 14) | ((vicii_peek(0xd018) & 0xf0) << 6));
    *rows = 25;
    *columns = 40;
    *bank = 0;
}

void mem_get_basic_text(WORD *start, WORD *end)
{
    if (start != nullptr) {
        *start = load_word(0x2b);
    }
    if (end != nullptr) {
        *end = load_word(0x2d);
    }
}

void mem_set_basic_text(WORD start, WORD end)
{
    store_word(0x2b, start);
    store_word(0xac, start);
    store_word(0x2d, end);
    store_word(0xae, end);
    // Variables, arrays and the end of arrays all start at the program's end, so BASIC sees no
    // variables left over from an earlier program.
    store_word(0x2f, end);
    store_word(0x31, end);
}

void mem_inject(DWORD addr, BYTE value)
{
    // Addresses wrap at 64K: 0x10801 lands at 0x0801.
    mem_ram[addr & 0xffff] = value;
}

void mem_color_ram_to_snapshot(BYTE *color_ram)
{
    memcpy(color_ram, colorram_nibbles, C64_COLORRAM_SIZE);
}

void mem_color_ram_from_snapshot(const BYTE *color_ram)
{
    for (unsigned int i = 0; i < C64_COLORRAM_SIZE; i++) {
        // Colour RAM is four bits wide, so stray upper bits from a snapshot are dropped.
        colorram_nibbles[i] = color_ram[i] & 0x0f;
    }
}
