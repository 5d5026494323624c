// The Retro Replay on the booted machine: jumpers, both registers and the status byte, RAM and
// the I/O windows, flash mode, images in and out, and the "CARTRR" snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/retroreplay.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

constexpr int RR = 36;
constexpr size_t BANK = 0x2000;

// Bank n of the file's first 64 KiB holds $10 + n, of the second $20 + n; size 32, 64 or 128 KiB.
std::string raw_image(size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; i++) {
        s += (char)((i < 0x10000 ? 0x10 : 0x18) + (i >> 13));
    }
    return s;
}

std::string be16(unsigned int v)
{
    return std::string{(char)(v >> 8), (char)v};
}

std::string crt(int packets, int first_bank = 0)
{
    std::string h = "C64 CARTRIDGE   " + std::string("\0\0\0\x40\x01\x00", 6) + be16(RR) + std::string("\x01\x00", 2);
    h.resize(64, '\0');
    for (int i = 0; i < packets; i++) {
        h += "CHIP" + be16(0) + be16(0x2010) + be16(2) + be16((unsigned int)(first_bank + i)) + be16(0x8000)
             + be16(0x2000) + std::string(BANK, (char)(0x40 + first_bank + i));
    }
    return h;
}

class RetroReplay : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("retroreplay");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        for (const char *s : {"RRFlashJumper", "RRBankJumper", "RRBiosWrite"}) {
            resources_set_int(s, 0);
        }
    }

    void TearDown() override
    {
        cartridge_detach_image(-1);
        for (const char *s : {"RRFlashJumper", "RRBankJumper", "RRBiosWrite"}) {
            resources_set_int(s, 0);
        }
    }

    static void attach(int type, const std::string &path)
    {
        ASSERT_EQ(cartridge_attach_image(type, path.c_str()), 0);
        cartridge_reset();
        cartridge_init_config();
    }

    static void power_cycle(void)
    {
        cartridge_reset();
        cartridge_init_config();
    }
};

TEST_F(RetroReplay, BankJumperPicksTheHalf)
{
    std::string path = file("rr.bin", raw_image(0x20000));
    attach(RR, path);
    EXPECT_EQ(mem_read(0x8000), 0x10);
    EXPECT_EQ(cart_export.exrom, 1);
    EXPECT_EQ(cart_export.game, 0);
    cartridge_detach_image(-1);
    resources_set_int("RRBankJumper", 1);
    attach(RR, path);
    EXPECT_EQ(mem_read(0x8000), 0x20);
    mem_store(0xde00, 0x08);  // bank 1
    EXPECT_EQ(mem_read(0x9fff), 0x21);
}

TEST_F(RetroReplay, RegistersStatusAndDisable)
{
    attach(RR, file("rr.bin", raw_image(0x10000)));
    // Bank 7 (bit 7, bits 4-3): the status byte, not the value written.
    mem_store(0xde00, 0x98);
    EXPECT_EQ(roml_bank, 7);
    EXPECT_EQ(mem_read(0xde00), 0x98);
    mem_store(0xde00, 0x9b);  // 16 ... ultimax with the same bank
    EXPECT_EQ(cart_export.ultimax_phi2, 1);
    EXPECT_EQ(mem_read(0xde01), 0x98);
    EXPECT_EQ(mem_read(0xe000), 0x17);
    // $20: 8K with RAM at ROML, RAM bank 0; $23 ultimax with RAM.
    mem_store(0xde00, 0x20);
    EXPECT_EQ(export_ram, 1);
    EXPECT_EQ(cart_export.ultimax_phi2, 0);
    mem_store(0xde00, 0x23);
    mem_store(0x8010, 0x5a);
    EXPECT_EQ(export_ram0[0x10], 0x5a);
    EXPECT_EQ(mem_read(0x8010), 0x5a);
    // $DF00 shows page $1F00 of the RAM bank, or of the flash bank without RAM.
    mem_store(0xdf01, 0x66);
    EXPECT_EQ(export_ram0[0x1f01], 0x66);
    mem_store(0xde00, 0x00);
    EXPECT_EQ(mem_read(0xdf01), 0x10);

    // $DE01 once outside flash mode: allow-bank and bank 2; the second write is ignored.
    mem_store(0xde01, 0x12);
    EXPECT_EQ(roml_bank, 2);
    mem_store(0xde01, 0x08);
    EXPECT_EQ(roml_bank, 2);
    EXPECT_EQ(mem_read(0xde00) & 0x02, 0x02);
    EXPECT_EQ(retroreplay_freeze_allowed(), 1);

    // $04: 8K game, then the registers are gone until a reset.
    mem_store(0xde00, 0x0c);
    EXPECT_EQ(roml_bank, 1);
    mem_store(0xde00, 0x10);
    EXPECT_EQ(roml_bank, 1);
    EXPECT_EQ(mem_read(0x8000), 0x11);
    power_cycle();
    EXPECT_EQ(roml_bank, 0);
    mem_store(0xde00, 0x08);
    EXPECT_EQ(roml_bank, 1);
    mem_store(0xde01, 0x04);
    EXPECT_EQ(retroreplay_freeze_allowed(), 0);
    power_cycle();
    EXPECT_EQ(retroreplay_freeze_allowed(), 1);
    // A freeze maps ultimax with RAM at ROML.
    retroreplay_freeze();
    EXPECT_EQ(cart_export.ultimax_phi2, 1);
    EXPECT_EQ(export_ram, 1);
    mem_store(0xde00, 0x40);
}

// With the flash jumper: off at reset, no freeze, $DE01 rewritable, 16K and ultimax become 8K,
// and the flash programmed through $5555/$2AAA with the banks switched between the cycles.
TEST_F(RetroReplay, FlashModeProgramsThroughBankedUnlockCycles)
{
    resources_set_int("RRFlashJumper", 1);
    std::string path = file("rr.bin", raw_image(0x20000));
    attach(RR, path);
    EXPECT_EQ(cart_export.exrom, 0);
    EXPECT_EQ(cart_export.game, 0);
    mem_store(0xde00, 0x03);
    EXPECT_EQ(cart_export.ultimax_phi2, 0);
    EXPECT_EQ(cart_export.exrom, 1);
    EXPECT_EQ(cart_export.game, 0);
    retroreplay_freeze();
    EXPECT_EQ(cart_export.ultimax_phi2, 0);
    EXPECT_EQ(mem_read(0xde00) & 1, 1);
    auto bank = [](int b) { mem_store(0xde01, (BYTE)(((b & 4) << 5) | ((b & 3) << 3))); };
    auto at = [&](int b, WORD a, BYTE v) {
        bank(b);
        mem_store(a, v);
    };
    at(2, 0x9555, 0xaa);
    at(1, 0x8aaa, 0x55);
    at(2, 0x9555, 0xa0);
    at(3, 0x8123, 0x03);
    bank(3);
    EXPECT_EQ(mem_read(0x8123), 0x03);
    EXPECT_EQ(ram_read(0x8123), 0x03);  // the computer's RAM below got the byte too
    // Autoselect shows the Am29F010.
    at(2, 0x9555, 0xaa);
    at(1, 0x8aaa, 0x55);
    at(2, 0x9555, 0x90);
    bank(0);
    EXPECT_EQ(mem_read(0x8000), 0x01);
    EXPECT_EQ(mem_read(0x8001), 0x20);
    mem_store(0x8000, 0xf0);
    EXPECT_EQ(mem_read(0x8000), 0x10);
    // Written back at detach with the setting: only bank 3's byte differs.
    resources_set_int("RRBiosWrite", 1);
    cartridge_detach_image(-1);
    std::string want = raw_image(0x20000);
    want[3 * BANK + 0x123] = 0x03;
    EXPECT_TRUE(read_file(path) == want);
}

TEST_F(RetroReplay, RawSavesKeepTheHalvesInPlace)
{
    struct case_t {
        const char *name;
        std::string image;
        size_t saved;
    };
    std::string second = std::string(0x10000, (char)0xff) + raw_image(0x20000).substr(0x10000);
    const case_t cases[] = {
        {"full.bin", raw_image(0x20000), 0x20000},
        {"first.bin", raw_image(0x10000), 0x10000},
        {"second.bin", second, 0x20000},
        {"empty.bin", std::string(0x10000, (char)0xff), 0x10000},
        {"small.bin", raw_image(0x8000), 0x10000},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name, c.image);
        attach(RR, path);
        ASSERT_EQ(cartridge_flush_image(RR), 0);
        std::string got = read_file(path);
        ASSERT_EQ(got.size(), c.saved);
        std::string padded = c.image;
        padded.resize(c.saved, (char)0xff);
        EXPECT_TRUE(got == padded);
        cartridge_detach_image(-1);
        attach(RR, path);
        EXPECT_EQ(mem_cartridge_type, RR);
        cartridge_detach_image(-1);
    }
}

TEST_F(RetroReplay, CrtImagesInAndOut)
{
    attach(0, file("rr16.crt", crt(16)));
    EXPECT_EQ(mem_read(0x8000), 0x40);
    std::string out = dir + "/out.crt";
    ASSERT_EQ(cartridge_save_image(RR, out.c_str()), 0);
    std::string want = crt(16);
    want.replace(0x20, 12, "Retro Replay");
    EXPECT_TRUE(read_file(out) == want);
    cartridge_detach_image(-1);
    attach(0, file("rr8.crt", crt(8)));
    ASSERT_EQ(cartridge_save_image(RR, out.c_str()), 0);
    EXPECT_EQ(read_file(out).size(), 64 + 8 * (16 + BANK));
    cartridge_detach_image(-1);

    const std::string refused[][2] = {
        {"r40000.bin", std::string(40000, 'x')},
        {"nine.crt", crt(9)},
        {"bank16.crt", crt(8, 9)},
    };
    expect_refused(refused, RR);
}

TEST_F(RetroReplay, SnapshotRestoresFlashRegistersAndAPendingErase)
{
    resources_set_int("RRFlashJumper", 1);
    attach(RR, file("rr.bin", raw_image(0x20000)));
    mem_store(0xde00, 0x20);
    mem_store(0x8004, 0x99);
    mem_store(0xde00, 0x00);
    mem_store(0xde01, 0x12);  // bank 2, allow-bank
    // Sector erase of flash $10000 (the file's bank 0), started in the window.
    auto at = [](BYTE reg, WORD a, BYTE v) {
        mem_store(0xde01, reg);
        mem_store(a, v);
    };
    for (auto [r, a, v] : {std::tuple<BYTE, WORD, BYTE>{0x10, 0x9555, 0xaa}, {0x08, 0x8aaa, 0x55}, {0x10, 0x9555, 0x80},
                           {0x10, 0x9555, 0xaa}, {0x08, 0x8aaa, 0x55}, {0x00, 0x8000, 0x30}}) {
        at(r, a, v);
    }
    mem_store(0xde01, 0x12);
    std::string snap = dir + "/rr.zsf";
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    c64machine_run(2000, nullptr, nullptr);
    EXPECT_EQ(roml_banks[0x10000], 0xff);
    roml_banks[0x10000] = 0;
    resources_set_int("RRFlashJumper", 0);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(mem_cartridge_type, RR);
    int jumper = 0;
    resources_get_int("RRFlashJumper", &jumper);
    EXPECT_EQ(jumper, 1);
    EXPECT_EQ(roml_bank, 2);
    EXPECT_EQ(roml_banks[0x10000], 0x10);
    EXPECT_EQ(export_ram0[4], 0x99);
    EXPECT_EQ(mem_read(0xde00), 0x13);
    c64machine_run(2000, nullptr, nullptr);
    EXPECT_EQ(roml_banks[0x10000], 0xff);
    EXPECT_EQ(roml_banks[0x13fff], 0xff);
    EXPECT_EQ(roml_banks[0x14000], 0x12);
}

}  // namespace
