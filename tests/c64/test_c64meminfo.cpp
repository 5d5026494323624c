// Memory by named bank for the monitor, and the loaders' access to RAM and the BASIC pointers.
#include <gtest/gtest.h>

#include <cstring>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"

namespace {

// Gives RAM, BASIC, both Kernal copies and the character ROM each their own fill byte before each
// test, so that the value read back tells which memory answered. The tests then go through the
// numbered banks, checking where a read, peek or write of the same address ends up in each. The
// last ones use the same setup for the BASIC pointers, injection into RAM and the colour RAM
// copies. The page tables are initialised after the fills.
class C64MemInfo : public testing::Test {
protected:
    void SetUp() override
    {
        memset(mem_ram, 0x11, sizeof(mem_ram));
        memset(c64memrom_basic64_rom, 0xba, sizeof(c64memrom_basic64_rom));
        memset(c64memrom_kernal64_rom, 0xee, sizeof(c64memrom_kernal64_rom));
        memset(c64memrom_kernal64_trap_rom, 0x02, sizeof(c64memrom_kernal64_trap_rom));
        memset(mem_chargen_rom, 0xcc, sizeof(mem_chargen_rom));
        mem_initialize_memory();
    }
};

}  // namespace

TEST_F(C64MemInfo, BankNames)
{
    EXPECT_EQ(mem_bank_from_name("default"), 1);
    EXPECT_EQ(mem_bank_from_name("ram"), 1);
    EXPECT_EQ(mem_bank_from_name("cpu"), 0);
    EXPECT_EQ(mem_bank_from_name("rom"), 2);
    EXPECT_EQ(mem_bank_from_name("io"), 3);
    EXPECT_EQ(mem_bank_from_name("cart"), 4);
    // Names match by exact case, and an unknown name gives -1 rather than a default bank.
    EXPECT_EQ(mem_bank_from_name("RAM"), -1);
    EXPECT_EQ(mem_bank_from_name("vdc"), -1);
    const char **names = mem_bank_list();
    int n = 0;
    while (names[n] != nullptr) {
        n++;
    }
    // Six names but five banks, because "default" and "ram" both give 1.
    EXPECT_EQ(n, 6);
}

TEST_F(C64MemInfo, ReadsByBank)
{
    // "rom" shows the Kernal as loaded, never the trap copy.
    EXPECT_EQ(mem_bank_read(2, 0xe000, nullptr), 0xee);
    EXPECT_EQ(mem_bank_read(2, 0xa000, nullptr), 0xba);
    EXPECT_EQ(mem_bank_read(2, 0xd000, nullptr), 0xcc);
    EXPECT_EQ(mem_bank_read(2, 0x0400, nullptr), 0x11);
    EXPECT_EQ(mem_bank_read(1, 0xe000, nullptr), 0x11);
    EXPECT_EQ(mem_bank_read(0, 0xa000, nullptr), 0xba);

    // "io" reaches the chips in $D000-$DFFF, the cartridge view elsewhere.
    mem_bank_write(3, 0xd020, 0x05, nullptr);
    // The border colour has only four bits; the upper four read as ones, so 0x05 comes back as
    // 0xf5.
    EXPECT_EQ(mem_bank_read(3, 0xd020, nullptr), 0xf5);
    EXPECT_EQ(mem_bank_peek(3, 0xd020, nullptr), 0xf5);
    EXPECT_EQ(mem_bank_read(3, 0x8000, nullptr), cartridge_peek_mem(0x8000));
    EXPECT_EQ(mem_bank_peek(0, 0xd020, nullptr), 0xf5);
}

TEST_F(C64MemInfo, WritesByBank)
{
    mem_bank_write(2, 0xa000, 0x42, nullptr);
    mem_bank_write(2, 0xe000, 0x42, nullptr);
    mem_bank_write(2, 0xd000, 0x42, nullptr);
    // Writes to ROM addresses through "rom" are dropped: they neither change the ROM array nor
    // fall through to the RAM beneath. $0400 has no ROM, so the write below does reach RAM.
    EXPECT_EQ(mem_ram[0xa000], 0x11);
    EXPECT_EQ(mem_ram[0xe000], 0x11);
    EXPECT_EQ(mem_ram[0xd000], 0x11);
    EXPECT_EQ(c64memrom_basic64_rom[0], 0xba);
    mem_bank_write(2, 0x0400, 0x42, nullptr);
    EXPECT_EQ(mem_ram[0x0400], 0x42);
    mem_bank_write(1, 0xe000, 0x43, nullptr);
    EXPECT_EQ(mem_ram[0xe000], 0x43);
    mem_bank_write(3, 0x0401, 0x44, nullptr);
    EXPECT_EQ(mem_ram[0x0401], 0x44);
}

// The RAM under the port holds what the VIC-II left there; only the "ram" bank shows it.
TEST_F(C64MemInfo, RamBankShowsTheByteUnderThePort)
{
    mem_ram[0x3fff] = 0x5e;
    mem_bank_write(0, 0x0000, 0x2f, nullptr);
    mem_bank_write(0, 0x0001, 0x37, nullptr);
    EXPECT_EQ(mem_bank_read(1, 0x0001, nullptr), 0x5e);
    // The mask keeps the six port lines and leaves out bits 6 and 7.
    EXPECT_EQ(mem_bank_read(0, 0x0001, nullptr) & 0x3f, 0x37);
}

TEST_F(C64MemInfo, BasicTextPointers)
{
    mem_set_basic_text(0x0801, 0x0900);
    EXPECT_EQ(mem_ram[0x2b], 0x01);
    EXPECT_EQ(mem_ram[0x2c], 0x08);
    // Low byte first, three times $0900: variables, arrays and the end of arrays all start where
    // the program ends.
    const BYTE end[] = {0x00, 0x09, 0x00, 0x09, 0x00, 0x09};
    EXPECT_EQ(memcmp(mem_ram + 0x2d, end, sizeof(end)), 0);
    EXPECT_EQ(mem_ram[0xac], 0x01);
    EXPECT_EQ(mem_ram[0xad], 0x08);
    EXPECT_EQ(mem_ram[0xae], 0x00);
    EXPECT_EQ(mem_ram[0xaf], 0x09);

    WORD start = 0, stop = 0;
    mem_get_basic_text(&start, &stop);
    EXPECT_EQ(start, 0x0801);
    EXPECT_EQ(stop, 0x0900);
    // Either result may be declined with a null pointer.
    mem_get_basic_text(nullptr, nullptr);

    mem_inject(0xa000, 0x99);
    EXPECT_EQ(mem_ram[0xa000], 0x99);
    // The injected byte lies under BASIC, so the CPU still reads the ROM.
    EXPECT_EQ(mem_read(0xa000), 0xba);
}

TEST_F(C64MemInfo, ColourRamSnapshotCopies)
{
    BYTE buffer[1024];
    for (int i = 0; i < 1024; i++) {
        buffer[i] = (BYTE)i;
    }
    mem_color_ram_from_snapshot(buffer);
    BYTE back[1024];
    mem_color_ram_to_snapshot(back);
    for (int i = 0; i < 1024; i++) {
        // Colour RAM keeps only the low four bits: 0x1f goes in and 0x0f comes back.
        ASSERT_EQ(back[i], i & 0x0f);
    }
}
