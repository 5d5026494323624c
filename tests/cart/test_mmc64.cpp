// The MMC64 on the booted machine: the lines and registers in front of a generic 8K cartridge,
// the clock-port register's two places, switching on and off, flashing the BIOS with the jumper,
// and the BIOS written back in the form it came in (or not at all).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cart_machine.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/mmc64.h"
#include "core/machine.h"
#include "core/memaccess.h"
#include "frame/filereplace.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/test_files.h"

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);

namespace {

constexpr int MMC64 = 37;

std::string image(const char *marker, int fill)
{
    std::string s(8192, (char)fill);
    s.replace(4, std::string(marker).size(), marker);
    return s;
}

std::string bytes_at(WORD addr, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += (char)mem_read((WORD)(addr + i));
    }
    return s;
}

bool registered(int id)
{
    for (export_list_t *n = c64export_query_list(nullptr); n != nullptr; n = c64export_query_list(n)) {
        if (n->device->cartid == id) {
            return true;
        }
    }
    return false;
}

class Mmc64 : public CartMachine {
protected:
    static void SetUpTestSuite()
    {
        start_machine("mmc64");
    }

    void SetUp() override
    {
        CartMachine::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        resources_set_int("MMC64_flashjumper", 0);
        resources_set_int("MMC64_bios_write", 0);
        resources_set_string("MMC64BIOSfilename", "");
        resources_set_string("MMC64imagefilename", "");
    }

    void TearDown() override
    {
        cartridge_detach_image(-1);
    }
};

TEST_F(Mmc64, InFrontOfAGenericCartridge)
{
    ASSERT_EQ(cartridge_attach_image(-3, file("c8.bin", image("BEHIND", 0x11)).c_str()), 0);
    ASSERT_EQ(cartridge_attach_image(MMC64, file("bios.bin", image("MMC64 BIOS", 0x22)).c_str()), 0);
    // The lines of the cartridge behind are set at the reset the attach would give.
    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    ASSERT_EQ(c64machine_run(3000000, nullptr, nullptr), 0);
    EXPECT_EQ(bytes_at(0x8004, 10), "MMC64 BIOS");
    EXPECT_TRUE(mmc64_cart_active());
    // The cartridge behind asserts EXROM (bit 1 low) but not GAME (bit 2 high); no card (bit 3).
    EXPECT_EQ(mem_read(0xdf12) & 0x0e, 0x04);
    EXPECT_EQ(mem_read(0xdf13), 0x64);
    // The $DE10 mirror never drives the bus.
    EXPECT_EQ(mem_read(0xde13), vicii_read_phi1());

    // Switched off: the lines of the cartridge behind, the registers undriven.
    mem_store(0xdf11, 0x80);
    EXPECT_EQ(bytes_at(0x8004, 6), "BEHIND");
    for (WORD a = 0xdf10; a <= 0xdf13; a++) {
        BYTE v = mem_read(a);
        EXPECT_EQ(v, vicii_read_phi1()) << std::hex << a;
    }
    // Bit 1 reads the card's select bit, the inverse of what was written.
    EXPECT_EQ(mmc64_register_peek(1), 0x82);
    // Other values on $DF13, or $1C alone, change nothing.
    for (int v : {0x1c, 0x0a, 0x0b, 0x1c}) {
        mem_store(0xdf13, (BYTE)v);
    }
    EXPECT_EQ(bytes_at(0x8004, 6), "BEHIND");
    mem_store(0xdf13, 0x0a);
    mem_store(0xdf13, 0x1c);
    EXPECT_EQ(mem_read(0xdf13), 0x64);
    EXPECT_EQ(bytes_at(0x8004, 10), "MMC64 BIOS");

    // ROM off: ROML reads go on to the cartridge behind.
    mem_store(0xdf11, 0x01);
    EXPECT_EQ(mem_read(0xdf11) & 0x01, 0x01);
    EXPECT_EQ(bytes_at(0x8004, 6), "BEHIND");
    EXPECT_FALSE(mmc64_cart_active());
    mem_store(0xdf11, 0x00);
    EXPECT_EQ(bytes_at(0x8004, 10), "MMC64 BIOS");

    // The clock-port enable register: $DE01, or $DF21 with bit 3.
    EXPECT_EQ(mmc64_clockport_address(), 0xde01);
    mem_store(0xde01, 0);
    EXPECT_EQ(mmc64_clockport_enabled(), 0);
    mem_store(0xdf11, 0x08);
    EXPECT_EQ(mmc64_clockport_address(), 0xdf21);
    mem_store(0xde01, 1);
    EXPECT_EQ(mmc64_clockport_enabled(), 0);
    mem_store(0xdf21, 1);
    EXPECT_EQ(mmc64_clockport_enabled(), 1);
    mem_store(0xdf11, 0x00);

    // Detached, the cartridge behind shows again after the reset.
    cartridge_detach_image(MMC64);
    EXPECT_FALSE(registered(MMC64));
    EXPECT_TRUE(registered(-3));
    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    ASSERT_EQ(c64machine_run(3000000, nullptr, nullptr), 0);
    EXPECT_EQ(bytes_at(0x8004, 6), "BEHIND");
}

TEST_F(Mmc64, SwitchedOnAndOffThroughItsSetting)
{
    ASSERT_EQ(resources_set_int("MMC64", 1), 0);
    EXPECT_FALSE(mmc64_cart_enabled()) << "no BIOS name: stays off";
    const std::string bios = file("bios.bin", image("MMC64 BIOS", 0x22));
    ASSERT_EQ(resources_set_string("MMC64BIOSfilename", bios.c_str()), 0);
    EXPECT_FALSE(mmc64_cart_enabled()) << "a name alone switches nothing on";
    ASSERT_EQ(resources_set_int("MMC64", 1), 0);
    EXPECT_TRUE(mmc64_cart_enabled());
    EXPECT_TRUE(registered(MMC64));
    EXPECT_EQ(bytes_at(0x8004, 10), "MMC64 BIOS");
    ASSERT_EQ(resources_set_int("MMC64", 1), 0);
    EXPECT_TRUE(registered(MMC64));
    ASSERT_EQ(resources_set_int("MMC64", 0), 0);
    EXPECT_FALSE(mmc64_cart_enabled());
    EXPECT_EQ(c64export_query_list(nullptr), nullptr);
    // A BIOS that is no image refuses the switch.
    ASSERT_EQ(resources_set_string("MMC64BIOSfilename", file("short.bin", std::string(8000, 'x')).c_str()), 0);
    EXPECT_LT(resources_set_int("MMC64", 1), 0);
    EXPECT_FALSE(mmc64_cart_enabled());
    EXPECT_EQ(c64export_query_list(nullptr), nullptr);
}

TEST_F(Mmc64, FlashJumperChangesTheBiosNotTheRam)
{
    const std::string raw = std::string("\x00\x80", 2) + image("MMC64 BIOS", 0x22);
    const std::string path = file("bios8194.bin", raw);
    ASSERT_EQ(cartridge_attach_image(MMC64, path.c_str()), 0);
    ram_store(0x8000, 0x5a);
    ram_store(0x8001, 0x5b);
    // Without the jumper bit 4 is not taken: the store reaches the RAM below.
    mem_store(0xdf11, 0x10);
    EXPECT_EQ(mem_read(0xdf11) & 0x10, 0);
    mem_store(0x8000, 0x99);
    EXPECT_EQ(ram_read(0x8000), 0x99);
    EXPECT_EQ(mem_read(0x8000), 0x22);
    ram_store(0x8000, 0x5a);

    resources_set_int("MMC64_flashjumper", 1);
    EXPECT_EQ(mem_read(0xdf12) & 0x20, 0x20);
    mem_store(0xdf11, 0x10);
    EXPECT_EQ(mem_read(0xdf11) & 0x10, 0x10);
    mem_store(0x8000, 0x99);
    EXPECT_EQ(mem_read(0x8000), 0x99);
    EXPECT_EQ(ram_read(0x8000), 0x5a);
    EXPECT_EQ(mmc64_bios_changed(), 1);
    mem_store(0x8001, 0x22);
    EXPECT_EQ(ram_read(0x8001), 0x22) << "the BIOS's own value goes to the RAM";
    // The $DE11 mirror takes stores with the jumper: bit 4 off, the next store is RAM's.
    mem_store(0xde11, 0x00);
    mem_store(0x8002, 0x77);
    EXPECT_EQ(ram_read(0x8002), 0x77);
    EXPECT_EQ(mem_read(0x8002), 0x22);

    // Not written without MMC64_bios_write; written, with its load address, with it.
    resources_set_int("MMC64_bios_write", 1);
    cartridge_detach_image(MMC64);
    std::string want = raw;
    want[2] = (char)0x99;
    EXPECT_EQ(read_file(path), want);
}

TEST_F(Mmc64, WriteBackKeepsTheFormAndSkipsAnUnchangedBios)
{
    const std::string bios = image("MMC64 BIOS", 0x22);
    const std::string crt = dir + "/bios.crt";
    {
        filereplace_t *fr = filereplace_open(crt.c_str());
        ASSERT_NE(fr, nullptr);
        ASSERT_EQ(crt_write_header(filereplace_file(fr), MMC64, 1, 0, "MMC64"), 0);
        ASSERT_EQ(crt_write_chip(filereplace_file(fr), 0, 0x8000, (const BYTE *)bios.data(), 0x2000), 0);
        ASSERT_EQ(filereplace_commit(fr, nullptr), 0);
    }
    const std::string before = read_file(crt);
    resources_set_int("MMC64_flashjumper", 1);
    resources_set_int("MMC64_bios_write", 1);

    // Unchanged: the file is not even replaced.
    struct stat st0, st1;
    ASSERT_EQ(stat(crt.c_str(), &st0), 0);
    ASSERT_EQ(cartridge_attach_image(0, crt.c_str()), 0);
    EXPECT_TRUE(mmc64_cart_enabled());
    cartridge_detach_image(-1);
    ASSERT_EQ(stat(crt.c_str(), &st1), 0);
    EXPECT_EQ(st0.st_ino, st1.st_ino);

    ASSERT_EQ(cartridge_attach_image(0, crt.c_str()), 0);
    mem_store(0xdf11, 0x10);
    mem_store(0x9fff, 0x01);
    EXPECT_EQ(mem_read(0x9fff), 0x01);
    cartridge_detach_image(-1);
    std::string want = before;
    want[64 + 16 + 0x1fff] = 0x01;
    EXPECT_EQ(read_file(crt), want);

    // Saved raw, a CRT BIOS has no load address; saved as CRT, a raw one loses its own.
    ASSERT_EQ(cartridge_attach_image(MMC64, file("b.bin", std::string("\x00\x80", 2) + bios).c_str()), 0);
    ASSERT_EQ(cartridge_save_image(MMC64, (dir + "/out.crt").c_str()), 0);
    EXPECT_EQ(read_file(dir + "/out.crt"), before);
    ASSERT_EQ(cartridge_save_image(MMC64, (dir + "/out.bin").c_str()), 0);
    EXPECT_EQ(read_file(dir + "/out.bin"), std::string("\x00\x80", 2) + bios);
}

TEST_F(Mmc64, AFailedWriteBackKeepsTheOldFile)
{
    const std::string path = file("bios.bin", image("MMC64 BIOS", 0x22));
    resources_set_int("MMC64_flashjumper", 1);
    ASSERT_EQ(cartridge_attach_image(MMC64, path.c_str()), 0);
    mem_store(0xdf11, 0x10);
    mem_store(0x8000, 0x99);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file-size limit below the BIOS makes every write of it fail.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(cartridge_flush_image(MMC64) == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(path), image("MMC64 BIOS", 0x22));
    EXPECT_EQ(cartridge_flush_image(MMC64), 0);
    EXPECT_EQ((BYTE)read_file(path)[0], 0x99);
}

TEST_F(Mmc64, SnapshotsAreRefused)
{
    ASSERT_EQ(cartridge_attach_image(MMC64, file("bios.bin", image("MMC64 BIOS", 0x22)).c_str()), 0);
    const std::string snap = file("old.zsf", "an old snapshot");
    EXPECT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), -1);
    EXPECT_EQ(read_file(snap), "an old snapshot");
}

}  // namespace
