// Machine snapshots of the running machine: a BASIC program continues alike after a round trip;
// files of another version, of another machine or cut short are refused without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "c64/kbdbuf.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/resources.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

std::vector<char> slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_file(const std::string &path, const std::vector<char> &data)
{
    std::ofstream(path, std::ios::binary).write(data.data(), (std::streamsize)data.size());
}

int never(void *)
{
    return 0;
}

int ready_count_above(void *data)
{
    return c64machine_count_text("READY.") > *(int *)data;
}

class C64Snapshot : public testing::Test {
protected:
    static bool started;
    std::string dir;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        ASSERT_EQ(c64machine_start(roms.c_str()), 0);
        int none = 0;
        ASSERT_TRUE(c64machine_run(10000000, ready_count_above, &none));
        // A program that keeps printing: the screen after N cycles depends on every state bit
        // of CPU, RAM, port and CIA timers that the snapshot holds.
        ASSERT_EQ(kbdbuf_feed("10 I=I+1:PRINT I;TI:FOR J=1 TO 20:NEXT:GOTO 10\rRUN\r"), 0);
        c64machine_run(3000000, never, nullptr);
        started = true;
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        char tmpl[] = "/tmp/zuvo-snap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    static bool reset_pending()
    {
        return (maincpu_int_status->global_pending_int & IK_RESET) != 0;
    }
};

bool C64Snapshot::started = false;

}  // namespace

TEST_F(C64Snapshot, RunningProgramContinuesAlike)
{
    const std::string file = dir + "/run.zsf";
    ASSERT_EQ(machine_write_snapshot(file.c_str(), 1, 0, 0), 0);
    c64machine_run(2000000, never, nullptr);
    std::string first = c64machine_screen();
    std::vector<BYTE> ram_first(mem_ram, mem_ram + 0x10000);

    // Scramble what the snapshot must bring back.
    mem_store(0x0400, 0x00);
    c64memrom_kernal64_rom[0x100] ^= 0xff;
    ASSERT_EQ(machine_read_snapshot(file.c_str(), 0), 0);
    EXPECT_FALSE(reset_pending());
    EXPECT_EQ(c64memrom_kernal64_rom[0x100], c64memrom_kernal64_trap_rom[0x100]);
    c64machine_run(2000000, never, nullptr);

    EXPECT_EQ(c64machine_screen(), first);
    EXPECT_EQ(std::vector<BYTE>(mem_ram, mem_ram + 0x10000), ram_first);
}

TEST_F(C64Snapshot, WithoutRomsTheRomsStay)
{
    const std::string file = dir + "/noroms.zsf";
    ASSERT_EQ(machine_write_snapshot(file.c_str(), 0, 0, 0), 0);
    std::vector<char> data = slurp(file);
    EXPECT_EQ(std::string(data.begin(), data.end()).find("C64ROM"), std::string::npos);
    EXPECT_NE(std::string(data.begin(), data.end()).find("C64MEM"), std::string::npos);

    BYTE saved = c64memrom_basic64_rom[0x10];
    c64memrom_basic64_rom[0x10] = (BYTE)(saved ^ 0x55);
    ASSERT_EQ(machine_read_snapshot(file.c_str(), 0), 0);
    EXPECT_EQ(c64memrom_basic64_rom[0x10], (BYTE)(saved ^ 0x55));
    c64memrom_basic64_rom[0x10] = saved;
}

TEST_F(C64Snapshot, BadFilesAreRefused)
{
    const std::string good = dir + "/good.zsf";
    ASSERT_EQ(machine_write_snapshot(good.c_str(), 0, 0, 0), 0);
    std::vector<char> data = slurp(good);
    ASSERT_GT(data.size(), 1000u);

    // Version 1.0: the message and -1; nothing was applied, so nothing needs a reset.
    std::vector<char> old = data;
    old[19] = 1;
    old[20] = 0;
    write_file(dir + "/old.zsf", old);
    resources_set_string("LogFileName", "");  // the log to the standard output
    testing::internal::CaptureStdout();
    EXPECT_EQ(machine_read_snapshot((dir + "/old.zsf").c_str(), 0), -1);
    std::string log = testing::internal::GetCapturedStdout();
    resources_set_string("LogFileName", "/dev/null");
    EXPECT_NE(log.find("Snapshot version (1.0) not valid: expecting 1.1."), std::string::npos) << log;
    EXPECT_FALSE(reset_pending());

    // Cut short in the middle of the memory module: the machine is put back as it was.
    std::vector<char> cut(data.begin(), data.begin() + (long)(data.size() / 2));
    write_file(dir + "/cut.zsf", cut);
    EXPECT_EQ(machine_read_snapshot((dir + "/cut.zsf").c_str(), 0), -1);
    EXPECT_FALSE(reset_pending());

    // Another machine's file.
    std::vector<char> other = data;
    const char name[16] = "VIC20";
    std::copy(name, name + 16, other.begin() + 21);
    write_file(dir + "/other.zsf", other);
    EXPECT_EQ(machine_read_snapshot((dir + "/other.zsf").c_str(), 0), -1);

    // No file at all; a file that cannot be created leaves nothing behind.
    EXPECT_EQ(machine_read_snapshot((dir + "/none.zsf").c_str(), 0), -1);
    EXPECT_EQ(machine_write_snapshot((dir + "/no/such/dir.zsf").c_str(), 0, 0, 0), -1);
    EXPECT_NE(access((dir + "/no/such/dir.zsf").c_str(), F_OK), 0);
}
