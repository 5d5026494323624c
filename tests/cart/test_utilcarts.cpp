// The I/O-switched utility cartridges and the timed ROM cartridges on the booted machine: the
// Stardos level and its thresholds, the Epyx timer across a snapshot and a clock rebase, and
// every type's snapshot module read back, refused in another version or cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "support/c64machine.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

constexpr int EPYX = 10, STARDOS = 31;

// Every byte of 8 KiB piece k is $A0 + k.
std::string image(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++) {
        s[i] = (char)(0xa0 + (i >> 13));
    }
    return s;
}

CLOCK pending_clk(const char *name)
{
    const alarm_context_t *c = maincpu_alarm_context;
    for (unsigned int i = 0; i < c->num_pending_alarms; i++) {
        if (strcmp(c->pending_alarms[i].alarm->name, name) == 0) {
            return c->pending_alarms[i].clk;
        }
    }
    return CLOCK_MAX;
}

DWORD le32(const std::string &s, size_t at)
{
    return (BYTE)s[at] | (BYTE)s[at + 1] << 8 | (BYTE)s[at + 2] << 16 | (DWORD)(BYTE)s[at + 3] << 24;
}

// Where a module's data begin in a snapshot file (after its 22-byte header).
size_t module_data(const std::string &snap, const char *name)
{
    size_t at = snap.find(std::string(name, strlen(name) + 1));
    return at == std::string::npos ? at : at + 22;
}

int count_instructions(void *data)
{
    ++*static_cast<int *>(data);
    return 0;
}

class UtilCarts : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("utilcarts");
    }

    void TearDown() override
    {
        if (!started) {
            return;  // skipped: no machine to put back
        }
        mem_store(1, 0x37);
        cartridge_detach_image(-1);
    }

    static void attach(int type, const std::string &data)
    {
        ASSERT_EQ(cartridge_attach_image(type, file("img" + std::to_string(type), data).c_str()), 0);
        cartridge_reset();
        cartridge_init_config();
    }

    std::string snap(void)
    {
        std::string path = dir + "/s.zsf";
        EXPECT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
        return path;
    }

    // The Stardos level as its snapshot module holds it.
    int stardos_level(void)
    {
        std::string s = read_file(snap());
        size_t at = module_data(s, "CARTSTARDOS");
        EXPECT_NE(at, std::string::npos);
        return at == std::string::npos ? -1 : (int)le32(s, at + 4);
    }

    static void times(int n, WORD addr, int cycles_apart = 0)
    {
        for (int i = 0; i < n; i++) {
            mem_read(addr);
            if (cycles_apart > 0) {
                c64machine_run((uint64_t)cycles_apart, nullptr, nullptr);
            }
        }
    }

    // Stardos with ROML all $AB over RAM that holds $11 at $8010 and $22 at $E010.
    void stardos(void)
    {
        attach(STARDOS, std::string(0x2000, '\xab') + std::string(0x2000, '\xcd'));
        ram_store(0x8010, 0x11);
        ram_store(0xe010, 0x22);
        times(64, 0xdf00);  // down to 0 whatever an earlier test left
    }
};

TEST_F(UtilCarts, StardosThresholds)
{
    stardos();
    EXPECT_EQ(stardos_level(), 0);
    EXPECT_EQ(mem_read(0x8010), 0x11);
    EXPECT_EQ(mem_read(0xe010), 0xcd);  // the Kernal replacement, whatever the level

    // From 0, accesses nine cycles apart: 34 stay below the upper threshold, the 35th crosses it.
    times(34, 0xde00, 9);
    EXPECT_EQ(mem_read(0x8010), 0x11);
    times(1, 0xde00);
    EXPECT_EQ(mem_read(0x8010), 0xab);

    // From the maximum, 46 discharges in a row stay above the lower threshold, the 47th hides ROML.
    times(64, 0xde00);
    EXPECT_EQ(stardos_level(), 5000000);
    times(46, 0xdf00);
    EXPECT_EQ(stardos_level(), 1406250);
    EXPECT_EQ(mem_read(0x8010), 0xab);
    times(1, 0xdf00);
    EXPECT_EQ(mem_read(0x8010), 0x11);
}

TEST_F(UtilCarts, StardosDriftAndRest)
{
    stardos();
    // Below the rest level the alarm adds 2 at every instruction boundary (once more where the
    // VIC-II's stolen cycles pass the next clock inside the boundary's alarms).
    times(10, 0xde00);
    int before = stardos_level(), instructions = 0;
    EXPECT_NE(pending_clk("StardosRomAlarm"), CLOCK_MAX);
    c64machine_run(1000, count_instructions, &instructions);
    int drift = stardos_level() - before;
    EXPECT_EQ(drift % 2, 0);
    EXPECT_GE(drift, 2 * instructions);
    EXPECT_LE(drift, 2 * instructions + 8);

    // Up to the rest level, where nothing is pending and the flag keeps its value: 0 from below,
    // 1 from above.
    c64machine_run(6000000, nullptr, nullptr);
    EXPECT_EQ(stardos_level(), 2000000);
    EXPECT_EQ(pending_clk("StardosRomAlarm"), CLOCK_MAX);
    EXPECT_EQ(mem_read(0x8010), 0x11);
    times(64, 0xde00);
    times(39, 0xdf00);
    c64machine_run(500000, nullptr, nullptr);
    EXPECT_EQ(stardos_level(), 2000000);
    EXPECT_EQ(pending_clk("StardosRomAlarm"), CLOCK_MAX);
    EXPECT_EQ(mem_read(0x8010), 0xab);

    // HIRAM clear: RAM at $E000; LORAM clear: no ROML although the flag is 1.
    mem_store(1, 0x35);
    EXPECT_EQ(mem_read(0xe010), 0x22);
    mem_store(1, 0x36);
    EXPECT_EQ(mem_read(0xe010), 0xcd);
    EXPECT_EQ(mem_read(0x8010), 0x11);
    mem_store(1, 0x37);
    EXPECT_EQ(mem_read(0x8010), 0xab);

    // Level and flag survive a reset and another attach.
    cartridge_detach_image(-1);
    attach(STARDOS, std::string(0x4000, '\xab'));
    EXPECT_EQ(stardos_level(), 2000000);
    EXPECT_EQ(mem_read(0x8010), 0xab);
}

// A snapshot taken 100 cycles after the last recharge switches the ROM off 412 cycles after it is
// read back, also when the clock was rebased between the recharge and the snapshot.
TEST_F(UtilCarts, EpyxTimerAcrossSnapshotAndRebase)
{
    for (bool rebase : {false, true}) {
        SCOPED_TRACE(rebase ? "rebased" : "plain");
        attach(EPYX, image(0x2000));
        mem_read(0xde00);
        CLOCK due = maincpu_clk + 512;
        c64machine_run(100, nullptr, nullptr);
        if (rebase) {
            CLOCK limit = maincpu_clk_guard->clk_max_value;
            maincpu_clk_guard->clk_max_value = maincpu_clk;
            due -= clk_guard_prevent_overflow(maincpu_clk_guard);
            maincpu_clk_guard->clk_max_value = limit;
        }
        CLOCK taken = maincpu_clk;
        std::string path = snap();

        attach(CARTRIDGE_GENERIC_8KB, image(0x2000));
        ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
        ASSERT_EQ(mem_cartridge_type, EPYX);
        EXPECT_EQ(maincpu_clk, taken);
        EXPECT_EQ(cart_export.exrom, 1);
        // The switch-off runs at the first instruction boundary from the due clock on.
        c64machine_run(due - maincpu_clk - 10, nullptr, nullptr);
        EXPECT_EQ(cart_export.exrom, 1);
        c64machine_run(20, nullptr, nullptr);
        EXPECT_EQ(cart_export.exrom, 0);
        EXPECT_EQ(pending_clk("EPYXCartRomAlarm"), CLOCK_MAX);
        // $DF00 shows the last page without recharging; $DE00 brings the ROM back.
        EXPECT_EQ(mem_read(0xdf10), 0xa0);
        EXPECT_EQ(cart_export.exrom, 0);
        mem_read(0xde00);
        EXPECT_EQ(cart_export.exrom, 1);
        EXPECT_EQ(mem_read(0x8000), 0xa0);
    }
}

int read_modules(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -2;
    }
    int r = cartridge_snapshot_read_modules(s);
    snapshot_close(s);
    return r;
}

// Each type's module read back over another cartridge, then refused in the other minor version
// (Stardos's 0.0, the others' 0.1) and one byte short; a refused one leaves the cartridge before.
TEST_F(UtilCarts, SnapshotModules)
{
    struct case_t {
        int type;
        size_t size;
        const char *module;
        WORD probe;  // a ROM byte the restored cartridge shows
    };
    const case_t cases[] = {
        {44, 0x2000, "CARTEXOS", 0xe000},    {51, 0x2000, "CARTMACH5", 0xdf00},  {16, 0x4000, "CARTWARP", 0xa000},
        {12, 0x2000, "CARTREXUTIL", 0x8000}, {23, 0x8000, "CARTROSS", 0xa000},   {28, 0x2000, "CARTMIKROASS", 0xde00},
        {EPYX, 0x2000, "CARTEPYX", 0xdf00},  {STARDOS, 0x4000, "CARTSTARDOS", 0xe000},
    };
    std::string path = dir + "/m.zsf";
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.module);
        attach(c.type, image(c.size));
        BYTE want = mem_read(c.probe);
        ASSERT_EQ(machine_write_snapshot(path.c_str(), 0, 0, 0), 0);
        std::string good = read_file(path);
        size_t at = good.find(std::string(c.module, strlen(c.module) + 1));
        ASSERT_NE(at, std::string::npos);

        attach(CARTRIDGE_GENERIC_8KB, std::string(0x2000, '\x55'));
        memset(roml_banks, 0, 0x10000);
        memset(romh_banks, 0, 0x10000);
        ASSERT_EQ(read_modules(path), 0);
        EXPECT_EQ(mem_cartridge_type, c.type);
        EXPECT_EQ(mem_read(c.probe), want);

        std::string other = good, cut = good;
        other[at + 17] ^= 1;
        DWORD size = (BYTE)good[at + 18] | (BYTE)good[at + 19] << 8 | (BYTE)good[at + 20] << 16;
        cut.erase(at + size - 1, 1);
        size--;
        for (int i = 0; i < 3; i++) {
            cut[at + 18 + i] = (char)(size >> (8 * i));
        }
        for (const std::string &bad : {other, cut}) {
            ASSERT_TRUE(write_file(path, bad));
            attach(CARTRIDGE_GENERIC_8KB, std::string(0x2000, '\x55'));
            EXPECT_EQ(read_modules(path), -1);
            EXPECT_EQ(mem_cartridge_type, CARTRIDGE_GENERIC_8KB);
            EXPECT_EQ(mem_read(0x8000), 0x55);
        }
    }
}

// A Stardos level from the file outside what accesses can reach is refused.
TEST_F(UtilCarts, StardosLevelOutOfRangeRefused)
{
    attach(STARDOS, image(0x4000));
    std::string path = snap();
    std::string s = read_file(path);
    size_t at = module_data(s, "CARTSTARDOS");
    ASSERT_NE(at, std::string::npos);
    for (DWORD level : {5000001u, 0x7fffffffu, 0xffffffffu}) {
        for (int i = 0; i < 4; i++) {
            s[at + 4 + i] = (char)(level >> (8 * i));
        }
        ASSERT_TRUE(write_file(path, s));
        attach(CARTRIDGE_GENERIC_8KB, std::string(0x2000, '\x55'));
        EXPECT_EQ(read_modules(path), -1);
        EXPECT_EQ(mem_cartridge_type, CARTRIDGE_GENERIC_8KB);
    }
}

}  // namespace
