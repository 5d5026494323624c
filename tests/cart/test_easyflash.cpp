// EasyFlash on the booted machine: the mode table, the registers and RAM, flash programming in
// ultimax mode, raw and CRT attach and save, the write-back policy and the snapshot modules.
// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "c64/c64hooks.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/fuzz_seeds.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

constexpr int EF = 32;
constexpr size_t BANK = 0x2000;

// ROML bank n holds n, ROMH bank n holds $80 + n, byte 1 of each half its offset's low byte.
std::string raw_image(void)
{
    std::string s;
    for (int n = 0; n < 64; n++) {
        for (int h = 0; h < 2; h++) {
            std::string half(BANK, (char)(h ? 0x80 + n : n));
            half[1] = (char)0x5a;
            s += half;
        }
    }
    return s;
}

std::string be16(unsigned int v)
{
    return std::string{(char)(v >> 8), (char)v};
}

std::string crt_header(int type = EF)
{
    std::string h = "C64 CARTRIDGE   " + std::string("\0\0\0\x40\x01\x00", 6) + be16(type) + std::string("\x01\x00", 2);
    h.resize(64, '\0');
    return h;
}

std::string chip(unsigned int bank, unsigned int load, const std::string &data)
{
    size_t len = 16 + data.size();
    return "CHIP" + be16((unsigned int)(len >> 16)) + be16((unsigned int)len & 0xffff) + be16(2) + be16(bank)
           + be16(load) + be16((unsigned int)data.size()) + data;
}

class EasyFlash : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("easyflash");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        resources_set_int("EasyFlashJumper", 0);
        resources_set_int("EasyFlashWriteCRT", 0);
    }

    void TearDown() override
    {
        cartridge_detach_image(-1);
        resources_set_int("EasyFlashWriteCRT", 0);
    }

    static void attach(int type, const std::string &path)
    {
        ASSERT_EQ(cartridge_attach_image(type, path.c_str()), 0);
        cartridge_reset();
        cartridge_init_config();
    }

    // The flash takes commands only in ultimax mode, through the cartridge's ROML and ROMH.
    static void ultimax_store(WORD addr, BYTE value)
    {
        mem_store(0xde02, 0x05);
        mem_store(addr, value);
    }

    static void program(WORD addr, BYTE value, WORD base)
    {
        for (auto [a, v] : {std::pair<WORD, BYTE>{0x555, 0xaa}, {0x2aa, 0x55}, {0x555, 0xa0}}) {
            mem_store((WORD)(base + a), v);
        }
        mem_store(addr, value);
    }
};

TEST_F(EasyFlash, ModesFollowJumperAndControl)
{
    attach(EF, file("ef.bin", raw_image()));
    // Jumper 0: ultimax at power-up, the reset vector from ROMH bank 0.
    EXPECT_EQ(cart_export.ultimax_phi2, 1);
    EXPECT_EQ(mem_read(0xe000), 0x80);
    EXPECT_EQ(mem_read(0x8000), 0x00);
    mem_store(0xde00, 0x45);
    EXPECT_EQ(roml_bank, 5);
    EXPECT_EQ(mem_read(0x8000), 5);
    EXPECT_EQ(mem_read(0xfffe), 0x85);
    mem_store(0xde01, 0x07);
    EXPECT_EQ(roml_bank, 7);
    struct row_t {
        int jumper;
        BYTE control;
        int exrom, game, ultimax;
    };
    // exrom and game as the port's line bytes (1 = the cartridge pulls it).
    const row_t rows[] = {
        {0, 0x00, 0, 1, 1}, {0, 0x02, 1, 1, 0}, {0, 0x04, 0, 0, 0}, {0, 0x06, 1, 0, 0}, {0, 0x07, 1, 1, 0},
        {0, 0x87, 1, 1, 0}, {1, 0x00, 0, 0, 0}, {1, 0x02, 1, 0, 0}, {1, 0x01, 0, 1, 1}, {1, 0x03, 1, 1, 0},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(testing::Message() << "jumper " << r.jumper << " control " << (int)r.control);
        resources_set_int("EasyFlashJumper", r.jumper);
        mem_store(0xde02, r.control);
        EXPECT_EQ(cart_export.exrom, r.exrom);
        EXPECT_EQ(cart_export.game, r.game);
        EXPECT_EQ(cart_export.ultimax_phi2, r.ultimax);
        EXPECT_EQ(roml_bank, 7);
    }
    // 16K: $A000 is ROMH, a store to $8000 reaches the RAM below.
    resources_set_int("EasyFlashJumper", 0);
    mem_store(0xde02, 0x07);
    EXPECT_EQ(mem_read(0xa000), 0x87);
    mem_store(0x8000, 0x99);
    EXPECT_EQ(ram_read(0x8000), 0x99);
    EXPECT_EQ(mem_read(0x8000), 7);
    // $DE00-$DEFF is not driven; the monitor's peek shows the registers. $DF00 is RAM.
    EXPECT_EQ(c64io1_peek(0xde00), 7);
    EXPECT_EQ(c64io1_peek(0xde02), 0x07);
    mem_store(0xdf42, 0x24);
    EXPECT_EQ(mem_read(0xdf42), 0x24);
    // A reset puts the registers back and keeps the RAM.
    cartridge_reset();
    cartridge_init_config();
    EXPECT_EQ(roml_bank, 0);
    EXPECT_EQ(cart_export.ultimax_phi2, 1);
    EXPECT_EQ(mem_read(0xdf42), 0x24);
    mem_store(0xde02, 0x04);
}

// The monitor's io command: the register page's dump line.
TEST_F(EasyFlash, MonitorDumpShowsModeLedAndJumper)
{
    attach(EF, file("ef.bin", raw_image()));
    mem_store(0xde02, 0x87);
    mon_ioreg_list_t *list = nullptr;
    c64io_ioreg_add_list(&list);
    const mon_ioreg_list_t *area = nullptr;
    for (size_t i = 0; list != nullptr; i++) {
        if (strcmp(list[i].name, "EasyFlash") == 0 && list[i].start == 0xde00) {
            area = &list[i];
        }
        if (!list[i].more) {
            break;
        }
    }
    ASSERT_NE(area, nullptr);
    testing::internal::CaptureStdout();
    int result = area->dump(area->start);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Mode 1, LED on, jumper off\n");
    lib_free(list);
    mem_store(0xde02, 0x04);
}

TEST_F(EasyFlash, ProgramsBothChipsInUltimaxAndReportsIds)
{
    attach(EF, file("ef.bin", raw_image()));
    ultimax_store(0xde00, 8);
    program(0x8100, 0x00, 0x8000);
    EXPECT_EQ(roml_banks[8 * BANK + 0x100], 0x00);
    program(0xe200, 0x08, 0xe000);
    EXPECT_EQ(romh_banks[8 * BANK + 0x200], 0x08);
    for (auto [a, v] : {std::pair<WORD, BYTE>{0x8555, 0xaa}, {0x82aa, 0x55}, {0x8555, 0x90}}) {
        mem_store(a, v);
    }
    EXPECT_EQ(mem_read(0x8000), 0x01);
    EXPECT_EQ(mem_read(0x8001), 0xa4);
    mem_store(0x8000, 0xf0);
    EXPECT_EQ(mem_read(0x8001), 0x5a);
    // In 16K mode the same sequence goes to the RAM below.
    mem_store(0xde02, 0x07);
    program(0x8300, 0x00, 0x8000);
    EXPECT_EQ(roml_banks[8 * BANK + 0x300], 8);
    mem_store(0xde02, 0x04);
}

TEST_F(EasyFlash, CrtAttachPlacesPacketsAndSaveSkipsErasedHalves)
{
    std::string f = crt_header() + chip(0, 0x8000, std::string(BANK, 'a')) + chip(0, 0xe000, std::string(BANK, 'b'))
                    + chip(3, 0x8000, std::string(BANK, 'c') + std::string(BANK, 'd'))
                    + chip(63, 0xa000, std::string(BANK, 'e'));
    attach(0, file("ef.crt", f));
    EXPECT_EQ(roml_banks[0], 'a');
    EXPECT_EQ(romh_banks[0], 'b');
    EXPECT_EQ(roml_banks[3 * BANK], 'c');
    EXPECT_EQ(romh_banks[3 * BANK + 100], 'd');
    EXPECT_EQ(romh_banks[63 * BANK], 'e');
    EXPECT_EQ(roml_banks[1 * BANK], 0xff);
    std::string out = dir + "/saved.crt";
    ASSERT_EQ(cartridge_save_image(EF, out.c_str()), 0);
    std::string want = crt_header().substr(0, 32) + std::string("EasyFlash") + std::string(23, '\0')
                       + chip(0, 0x8000, std::string(BANK, 'a')) + chip(0, 0xa000, std::string(BANK, 'b'))
                       + chip(3, 0x8000, std::string(BANK, 'c')) + chip(3, 0xa000, std::string(BANK, 'd'))
                       + chip(63, 0xa000, std::string(BANK, 'e'));
    EXPECT_TRUE(read_file(out) == want);
    // Raw save: 64 pairs, and attached again the same bytes.
    std::string raw = dir + "/saved.bin";
    ASSERT_EQ(cartridge_save_image(EF, raw.c_str()), 0);
    std::string bytes = read_file(raw);
    ASSERT_EQ(bytes.size(), 0x100000u);
    EXPECT_EQ(bytes[BANK], 'b');
    cartridge_detach_image(-1);
    attach(0, out);
    std::string again = dir + "/again.bin";
    ASSERT_EQ(cartridge_save_image(EF, again.c_str()), 0);
    EXPECT_TRUE(read_file(again) == bytes);
}

TEST_F(EasyFlash, RefusedImages)
{
    std::string raw = raw_image();
    const std::string cases[][2] = {
        {"short.bin", raw.substr(0, raw.size() - 1)},
        {"bank64.crt", crt_header() + chip(64, 0x8000, std::string(BANK, 'a'))},
        {"load9000.crt", crt_header() + chip(0, 0x9000, std::string(BANK, 'a'))},
        {"size1000.crt", crt_header() + chip(0, 0x8000, std::string(0x1000, 'a'))},
        {"cut.crt", (crt_header() + chip(0, 0x8000, std::string(BANK, 'a'))).substr(0, 64 + 16 + 100)},
    };
    expect_refused(cases, EF);
}

// Detach writes a changed flash only; "Save image now" always; a failure keeps the old file.
TEST_F(EasyFlash, WriteBackOnlyWhenChanged)
{
    std::string f = crt_header() + chip(0, 0x8000, std::string(BANK, 'a')) + chip(0, 0xa000, std::string(BANK, 'b'));
    f.replace(0x20, 7, "MY GAME");
    std::string path = file("mine.crt", f);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    resources_set_int("EasyFlashWriteCRT", 1);
    attach(0, path);
    cartridge_detach_image(-1);
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(read_file(path) == f);

    attach(0, path);
    ultimax_store(0xde00, 1);
    program(0x8000, 0x42, 0x8000);
    mem_store(0xde02, 0x04);
    cartridge_detach_image(-1);
    std::string written = read_file(path);
    EXPECT_EQ(written.substr(0x20, 9), "EasyFlash");
    EXPECT_NE(written.find(chip(1, 0x8000, std::string(1, 0x42) + std::string(BANK - 1, (char)0xff))), std::string::npos);

    // Save now writes even an unchanged flash.
    resources_set_int("EasyFlashWriteCRT", 0);
    std::string raw = file("plain.bin", raw_image());
    attach(EF, raw);
    ASSERT_EQ(stat(raw.c_str(), &before), 0);
    EXPECT_EQ(cartridge_flush_image(EF), 0);
    ASSERT_EQ(stat(raw.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_TRUE(read_file(raw) == raw_image());
}

// An erase still running at detach dies with the chips; attaching again and again leaks nothing.
TEST_F(EasyFlash, DetachMidEraseAndRepeatedAttach)
{
    std::string path = file("ef.bin", raw_image());
    for (int i = 0; i < 100; i++) {
        attach(EF, path);
        ultimax_store(0xde00, 0);
        for (auto [a, v] : {std::pair<WORD, BYTE>{0xe555, 0xaa}, {0xe2aa, 0x55}, {0xe555, 0x80}, {0xe555, 0xaa},
                            {0xe2aa, 0x55}, {0xe555, 0x10}}) {
            mem_store(a, v);
        }
        mem_store(0xde02, 0x04);
        cartridge_detach_image(-1);
    }
    c64machine_run(20000, nullptr, nullptr);
    EXPECT_EQ(mem_cartridge_type, CARTRIDGE_NONE);
}

TEST_F(EasyFlash, SnapshotRestoresFlashRegistersAndAPendingErase)
{
    attach(EF, file("ef.bin", raw_image()));
    mem_store(0xdf00, 0x77);
    ultimax_store(0xde00, 2);
    // Erase sector 0 of the low chip; the snapshot is taken in the window.
    for (auto [a, v] : {std::pair<WORD, BYTE>{0x8555, 0xaa}, {0x82aa, 0x55}, {0x8555, 0x80}, {0x8555, 0xaa},
                        {0x82aa, 0x55}, {0x8000, 0x30}}) {
        mem_store(a, v);
    }
    // Off, so the machine runs its own ROMs meanwhile; the chips run on.
    mem_store(0xde02, 0x04);
    std::string snap = dir + "/ef.zsf";
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    c64machine_run(2000, nullptr, nullptr);
    EXPECT_EQ(roml_banks[0], 0xff);
    roml_banks[0] = 0x11;
    mem_store(0xdf00, 0);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(mem_cartridge_type, EF);
    EXPECT_EQ(roml_banks[0], 0x00);
    EXPECT_EQ(roml_bank, 2);
    EXPECT_EQ(mem_read(0xdf00), 0x77);
    EXPECT_EQ(c64io1_peek(0xde02), 0x04);
    c64machine_run(2000, nullptr, nullptr);
    EXPECT_EQ(roml_banks[0], 0xff);
    EXPECT_EQ(roml_banks[0xffff], 0xff);
    EXPECT_EQ(roml_banks[0x10000], 8);

    // Without the second chip's module the snapshot is refused and the machine stays as it was.
    std::string bytes = read_file(snap);
    size_t second = bytes.rfind("FLASH040EF");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(second, bytes.find("FLASH040EF"));
    std::string cut = bytes.substr(0, second) + bytes.substr(second + 22 + 12);
    std::string cutpath = file("cut.zsf", cut);
    EXPECT_NE(machine_read_snapshot(cutpath.c_str(), 0), 0);
}

}  // namespace
