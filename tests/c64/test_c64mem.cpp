// The memory map: what each configuration maps where, the fetch limits, and the processor port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "support/fakes.h"

namespace {

// Regions of the map as the configuration table names them.
enum region_t { R_1000, R_8000, R_A000, R_C000, R_D000, R_E000, NUM_REGIONS };
constexpr unsigned int region_page[NUM_REGIONS] = {0x10, 0x80, 0xa0, 0xc0, 0xd0, 0xe0};

std::string classify(read_func_t f)
{
    if (f == ram_read) return "RAM";
    if (f == chargen_read) return "CHARGEN";
    if (f == c64memrom_basic64_read) return "BASIC";
    if (f == c64memrom_kernal64_read) return "KERNAL";
    if (f == vicii_read) return "I/O";
    if (f == roml_read) return "ROML";
    if (f == romh_read || f == ultimax_romh_read_hirom) return "ROMH";
    if (f == ultimax_d000_dfff_read) return "ultimax I/O";
    if (f == ultimax_1000_7fff_read || f == ultimax_a000_bfff_read || f == ultimax_c000_cfff_read) return "ultimax";
    return "?";
}

// One row per configuration: $1000, $8000, $A000, $C000, $D000, $E000.
const char *const expected_map[32][NUM_REGIONS] = {
    {"RAM", "RAM", "RAM", "RAM", "RAM", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "CHARGEN", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "CHARGEN", "KERNAL"},
    {"RAM", "RAM", "BASIC", "RAM", "CHARGEN", "KERNAL"},
    {"RAM", "RAM", "RAM", "RAM", "RAM", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "I/O", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "I/O", "KERNAL"},
    {"RAM", "RAM", "BASIC", "RAM", "I/O", "KERNAL"},
    {"RAM", "RAM", "RAM", "RAM", "RAM", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "CHARGEN", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "CHARGEN", "KERNAL"},
    {"RAM", "ROML", "BASIC", "RAM", "CHARGEN", "KERNAL"},
    {"RAM", "RAM", "RAM", "RAM", "RAM", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "I/O", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "I/O", "KERNAL"},
    {"RAM", "ROML", "BASIC", "RAM", "I/O", "KERNAL"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"ultimax", "ROML", "ultimax", "ultimax", "ultimax I/O", "ROMH"},
    {"RAM", "RAM", "RAM", "RAM", "RAM", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "CHARGEN", "RAM"},
    {"RAM", "RAM", "ROMH", "RAM", "CHARGEN", "KERNAL"},
    {"RAM", "ROML", "ROMH", "RAM", "CHARGEN", "KERNAL"},
    {"RAM", "RAM", "RAM", "RAM", "RAM", "RAM"},
    {"RAM", "RAM", "RAM", "RAM", "I/O", "RAM"},
    {"RAM", "RAM", "ROMH", "RAM", "I/O", "KERNAL"},
    {"RAM", "ROML", "ROMH", "RAM", "I/O", "KERNAL"},
};

// Selects a configuration the way the CPU and the cartridge do: port bits and port lines.
void select_config(int config)
{
    pport.dir = 0x07;
    pport.data = (BYTE)(config & 7);
    cart_export.exrom = (config >> 3) & 1;
    cart_export.game = (config >> 4) & 1;
    mem_pla_config_changed();
}

class C64Mem : public testing::Test {
protected:
    void SetUp() override
    {
        maincpu_clk = 0;
        memset(mem_ram, 0, sizeof(mem_ram));
        mem_initialize_memory();
        mem_set_vbank(0);
    }
    void TearDown() override
    {
        cart_export.exrom = 0;
        cart_export.game = 0;
    }
};

}  // namespace

TEST_F(C64Mem, ConfigurationsMapTheirRegions)
{
    for (int config = 0; config < 32; config++) {
        select_config(config);
        ASSERT_EQ(pla_config, config);
        ASSERT_EQ(_mem_read_tab_ptr, mem_read_tab[config]);
        for (int r = 0; r < NUM_REGIONS; r++) {
            EXPECT_EQ(classify(_mem_read_tab_ptr[region_page[r]]), expected_map[config][r])
                << "config " << config << " page $" << std::hex << region_page[r];
        }
        // Low RAM everywhere; the page-0 handlers; the $FFFF wrap repeats page 0.
        EXPECT_EQ(_mem_read_tab_ptr[0x01], ram_read);
        EXPECT_EQ(_mem_read_tab_ptr[0x00], zero_read);
        EXPECT_EQ(_mem_read_tab_ptr[256], _mem_read_tab_ptr[0]);
        EXPECT_EQ(_mem_read_base_tab_ptr[256], _mem_read_base_tab_ptr[0]);
        EXPECT_EQ(_mem_write_tab_ptr[256], _mem_write_tab_ptr[0]);
    }
}

// The CPU fetches opcodes and operands straight from a page's base pointer up to its limit (plus
// the two operand bytes): everything it can reach that way must be what the read handlers give,
// across every page boundary up to the limit; the port registers at $00/$01 are never fetched
// directly. A limit also covers its own page, so that no page falls back to the slow path.
TEST_F(C64Mem, DirectFetchesReadWhatTheHandlersRead)
{
    for (unsigned int i = 0; i < C64_KERNAL_ROM_SIZE; i++) {
        c64memrom_kernal64_rom[i] = c64memrom_kernal64_trap_rom[i] = (BYTE)(i * 3 + 1);
        c64memrom_basic64_rom[i] = (BYTE)(i * 5 + 2);
    }
    for (unsigned int i = 0; i < C64_CHARGEN_ROM_SIZE; i++) {
        mem_chargen_rom[i] = (BYTE)(i * 7 + 3);
    }
    for (unsigned int i = 0x100; i < 0x10000; i++) {
        mem_ram[i] = (BYTE)(i * 11 + 4);
    }
    int fast_pages = 0;
    for (int config = 0; config < 32; config++) {
        select_config(config);
        for (uint32_t page = 0; page <= 256; page++) {
            int limit = mem_read_limit_tab_ptr[page];
            if (limit < 0) {
                continue;
            }
            fast_pages++;
            ASSERT_NE(_mem_read_base_tab_ptr[page], nullptr) << config << " " << page;
            const BYTE *fetch_base = _mem_read_base_tab_ptr[page] - (page << 8);
            uint32_t first = page << 8;
            uint32_t last = (uint32_t)limit + 2;
            ASSERT_GE(first, 0x100u) << "config " << config << ": page 0 fetched directly";
            ASSERT_GE(limit, (int)(first + 0xfd)) << "config " << config << " page $" << std::hex << page;
            ASSERT_LE(last, 0xffffu) << "config " << config << " page $" << std::hex << page;
            std::vector<uint32_t> probes = {first, first + 0x5a, first + 0xff, last - 2, last - 1, last};
            for (uint32_t next = (first >> 8) + 1; next <= (last >> 8); next++) {
                probes.push_back(next << 8);
                probes.push_back((next << 8) - 1);
            }
            for (uint32_t addr : probes) {
                ASSERT_EQ(fetch_base[addr], _mem_read_tab_ptr[addr >> 8]((WORD)addr))
                    << "config " << config << " page $" << std::hex << page << " address $" << addr;
            }
        }
    }
    EXPECT_GT(fast_pages, 32 * 16);  // at least the low RAM of every configuration
}

TEST_F(C64Mem, StoresUnderRomAndCartridgePages)
{
    select_config(10);
    EXPECT_EQ(_mem_write_tab_ptr[0x80], raml_no_ultimax_store);
    mem_store(0x8000, 0x42);
    EXPECT_EQ(mem_read(0x8000), 0x42);
    select_config(11);
    EXPECT_EQ(_mem_write_tab_ptr[0x80], roml_no_ultimax_store);
    select_config(16);
    EXPECT_EQ(_mem_write_tab_ptr[0x80], roml_store);
    EXPECT_EQ(_mem_write_tab_ptr[0xe0], romh_store);
    EXPECT_EQ(_mem_write_tab_ptr[0x05], mem_write_tab[0][0][0x05]);

    // A store into a ROM page lands in the RAM underneath.
    select_config(7);
    mem_store(0xa000, 0x5a);
    mem_store(0xe000, 0xa5);
    EXPECT_EQ(mem_ram[0xa000], 0x5a);
    EXPECT_EQ(mem_ram[0xe000], 0xa5);
}

TEST_F(C64Mem, VicBankStoresGoThroughTheVicii)
{
    select_config(0);
    for (int bank = 0; bank < 4; bank++) {
        mem_set_vbank(bank);
        unsigned int top = (unsigned int)bank << 6;
        EXPECT_EQ(_mem_write_tab_ptr[top + 0x20], vicii_mem_vbank_store) << bank;
        EXPECT_EQ(_mem_write_tab_ptr[top + 0x39], vicii_mem_vbank_39xx_store) << bank;
        EXPECT_EQ(_mem_write_tab_ptr[(top + 0x60) & 0xff], ram_store) << bank;
    }
    mem_set_vbank(3);
    EXPECT_EQ(_mem_write_tab_ptr[0xff], ram_hi_store);
}

TEST_F(C64Mem, PortAfterResetAndWrites)
{
    EXPECT_EQ(pla_config, 7);
    EXPECT_EQ(mem_read(0x00), 0x00);
    EXPECT_EQ(mem_read(0x01), 0x1f);

    mem_store(0x00, 0x2f);
    mem_store(0x01, 0x37);
    EXPECT_EQ(mem_read(0x01), 0x37);
    EXPECT_EQ(mem_read(0x00), 0x2f);
    EXPECT_EQ(pla_config, 7);

    // Inputs read 1 through the pull-ups (bits 0-2, 4) or keep the level they last drove.
    mem_store(0x01, 0x30);
    EXPECT_EQ(pla_config, 0);
    mem_store(0x00, 0x28);
    EXPECT_EQ(pla_config, 7);
    EXPECT_EQ(mem_read(0x01) & 0x17, 0x17);
}

TEST_F(C64Mem, PortWritesLeaveThePhi1ByteInRam)
{
    mem_ram[0x3fff] = 0x99;  // the idle fetch of VIC bank 0
    mem_store(0x00, 0x2f);
    mem_store(0x01, 0x37);
    EXPECT_EQ(mem_ram[0x00], 0x99);
    EXPECT_EQ(mem_ram[0x01], 0x99);
    mem_store(0x02, 0x12);
    EXPECT_EQ(mem_ram[0x02], 0x12);
}

TEST_F(C64Mem, Bits6And7FallOffAfterTheirTime)
{
    mem_store(0x00, 0xef);
    mem_store(0x01, 0xf7);  // bits 6 and 7 driven high
    maincpu_clk = 1000;
    mem_store(0x00, 0x2f);  // ... then turned into inputs
    EXPECT_EQ(mem_read(0x01) & 0xc0, 0xc0);
    maincpu_clk = 1000 + 350000;
    EXPECT_EQ(mem_read(0x01) & 0xc0, 0xc0);
    maincpu_clk = 1000 + 350001;
    EXPECT_EQ(mem_read(0x01) & 0xc0, 0x00);

    // Made an output again before the deadline, the bit never falls.
    maincpu_clk = 0;
    mem_store(0x00, 0xef);
    mem_store(0x01, 0xf7);
    mem_store(0x00, 0x2f);
    mem_store(0x00, 0xef);
    maincpu_clk = 400000;
    EXPECT_EQ(mem_read(0x01) & 0xc0, 0xc0);
}

// A fall-off in progress survives one clock rebase and ends at the second, whatever its deadline.
TEST_F(C64Mem, FallOffEndsAtTheSecondRebase)
{
    if (maincpu_clk_guard == nullptr) {
        maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000);
    }
    clk_guard_set_clk_base(maincpu_clk_guard, 19656);
    c64_mem_init();

    mem_store(0x00, 0xef);
    mem_store(0x01, 0xf7);
    maincpu_clk = 0xfff00000 - 1000;
    mem_store(0x00, 0x2f);  // deadline 349000 cycles past the guard's limit
    maincpu_clk = 0xfff00000;
    ASSERT_NE(clk_guard_prevent_overflow(maincpu_clk_guard), 0u);
    EXPECT_EQ(mem_read(0x01) & 0xc0, 0xc0);
    maincpu_clk = 0xfff00000;
    ASSERT_NE(clk_guard_prevent_overflow(maincpu_clk_guard), 0u);
    EXPECT_EQ(mem_read(0x01) & 0xc0, 0x00);
}

TEST_F(C64Mem, TapeSenseReadsLowOnlyAsAnInput)
{
    mem_store(0x00, 0x2f);
    mem_set_tape_sense(1);
    EXPECT_EQ(mem_read(0x01) & 0x10, 0x00);
    mem_store(0x00, 0x3f);  // bit 4 an output: reads its latch
    EXPECT_EQ(mem_read(0x01) & 0x10, 0x10);
    mem_store(0x00, 0x2f);
    mem_set_tape_sense(0);
    EXPECT_EQ(mem_read(0x01) & 0x10, 0x10);
}

TEST_F(C64Mem, ColourRamKeepsNibblesAndReadsTheBusAbove)
{
    mem_ram[0x3fff] = 0xa0;
    mem_store(0xd800, 0xff);
    EXPECT_EQ(colorram_nibbles[0], 0x0f);
    EXPECT_EQ(mem_read(0xd800), 0xaf);
    EXPECT_EQ(mem_read(0xdc00 - 0x400 + 0x3ff), (BYTE)(0xa0 | colorram_nibbles[0x3ff]));
}

TEST_F(C64Mem, StraddlingFffFWrapsToPageZero)
{
    select_config(0);
    EXPECT_EQ(_mem_read_base_tab_ptr[256], mem_ram);
    EXPECT_EQ(mem_read_limit_tab_ptr[256], -1);
}

TEST_F(C64Mem, RomTrapsOnlyWhereTheKernalIsVisible)
{
    for (int config = 0; config < 32; config++) {
        select_config(config);
        bool kernal = expected_map[config][R_E000] == std::string("KERNAL");
        EXPECT_EQ(mem_rom_trap_allowed(0xe000) != 0, kernal) << config;
        EXPECT_EQ(mem_rom_trap_allowed(0xdfff), 0);
    }
}
