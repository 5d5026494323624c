// The IEEE-488 drives on the started machine, running the project's own test DOS ROMs, with the
// computer's side played by the test host: the 8050 reads track 39 sector 0 of a D80 through its
// controller and sends it, takes 256 bytes and writes them to the image, and gives the same bytes
// again after a snapshot is read back; the 4040 goes through its start-up and the execute job;
// the 2031 echoes what it was sent.
// links fake_cart in place of zuvo_cart
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/event.h"
#include "core/maincpu.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "support/c64machine.h"
#include "support/dualdisk.h"
#include "support/fakes.h"
#include "support/ieee488host.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string asm_dir = std::string(ZUVO_BINARY_DIR) + "/asm/drive";

void step(void)
{
    c64machine_run(64, nullptr, nullptr);
    drivecpu_execute_all(maincpu_clk);
}

BYTE riot_ram(unsigned int addr)
{
    return drive_context[0]->cpud->drive_ram[IEEE_RIOT_RAM + addr];
}

// Runs until the unit 8 DOS's zero-page byte is nonzero; false after max_cycles.
bool run_until_riot_ram(unsigned int addr, uint64_t max_cycles)
{
    for (uint64_t done = 0; done < max_cycles; done += 1000) {
        c64machine_run(1000, nullptr, nullptr);
        drivecpu_execute_all(maincpu_clk);
        if (riot_ram(addr) != 0) {
            return true;
        }
    }
    return false;
}

std::vector<BYTE> talk_sector(bool *eoi)
{
    std::vector<BYTE> got;
    if (ieee488host_talk(8, 0) != 0) {
        return got;
    }
    got = ieee488host_read(300, eoi);
    ieee488host_untalk();
    return got;
}

class IeeeDos : public testing::Test {
protected:
    static std::string dir;
    static std::string d80;
    static bool started;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0 || access((asm_dir + "/t8050.bin").c_str(), R_OK) != 0) {
            return;
        }
        char tmpl[] = "/tmp/zuvo-ieeedos-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        d80 = dir + "/disk.d80";
        ASSERT_TRUE(dualdisk_make(d80, 77, 0));
        fake_cart_enabled_type = 41;  // the IEEE-488 interface
        std::vector<std::string> args = {"+virtualdev",  "-drive8type", "8050",         "-dos1001",
                                         asm_dir + "/t8050.bin", "-dos2031", asm_dir + "/t2031.bin", "-dos4040",
                                         asm_dir + "/t4040.bin", "-8", d80};
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        ASSERT_EQ(c64machine_start(roms.c_str(), (int)argv.size(), argv.data()), 0);
        ieee488host_set_runner(step, 20000);
        ieee488host_release();
        started = true;
    }
    static void TearDownTestSuite()
    {
        ieee488host_set_runner(nullptr, 0);
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "needs the C64 ROMs in " << roms << " and the test DOS ROMs (ca65) in " << asm_dir;
        }
    }
};

std::string IeeeDos::dir;
std::string IeeeDos::d80;
bool IeeeDos::started;

TEST_F(IeeeDos, The8050SendsTheSectorItRead)
{
    ASSERT_TRUE(run_until_riot_ram(0x10, 2000000)) << "the start-up handshake and the first read did not end";
    EXPECT_EQ(riot_ram(0x10), 1) << "read job result";
    uint64_t before = c64machine_cycles();
    bool eoi = false;
    std::vector<BYTE> got = talk_sector(&eoi);
    uint64_t cycles = c64machine_cycles() - before;
    EXPECT_EQ(got, dualdisk_sector(39, 0, 0));
    EXPECT_TRUE(eoi);
    std::printf("8050 TALK, read job and 256 bytes: %llu cycles\n", (unsigned long long)cycles);
}

TEST_F(IeeeDos, BytesSentToThe8050LandInTheImageFile)
{
    std::string bytes;
    for (int i = 0; i < 256; i++) {
        bytes.push_back((char)(255 - i));
    }
    ASSERT_EQ(ieee488host_listen(8, 1), 0);
    ASSERT_EQ(ieee488host_write(bytes), 0);
    ASSERT_EQ(ieee488host_unlisten(), 0);
    ASSERT_TRUE(run_until_riot_ram(0x11, 500000)) << "no write job";
    EXPECT_EQ(riot_ram(0x11), 1) << "write job result";
    EXPECT_EQ(dualdisk_read(d80, 1, 1), std::vector<BYTE>(bytes.begin(), bytes.end()));
    EXPECT_EQ(dualdisk_read(d80, 1, 2), dualdisk_sector(1, 2, 0)) << "its neighbour untouched";
}

TEST_F(IeeeDos, ASnapshotBetweenTwoTransfersGivesTheSameSecondTransfer)
{
    bool eoi = false;
    ASSERT_EQ(talk_sector(&eoi).size(), 256u);
    std::string snap = dir + "/between.zsf";
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);
    std::vector<BYTE> second = talk_sector(&eoi);
    ASSERT_EQ(second, dualdisk_sector(39, 0, 0));
    // Away from where the snapshot was: the drive's RAM and the controller's job bytes change.
    for (int i = 0; i < 3; i++) {
        talk_sector(&eoi);
    }
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_EQ(talk_sector(&eoi), second);
    EXPECT_TRUE(eoi);
}

TEST_F(IeeeDos, The4040StartsAndRunsTheExecuteJob)
{
    // What the 8050's DOS left in the RIOT RAM must not pass for the 4040's answers.
    drive_context[0]->cpud->drive_ram[IEEE_RIOT_RAM + 0x10] = 0xff;
    drive_context[0]->cpud->drive_ram[IEEE_RIOT_RAM + 0x11] = 0;
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_4040), 0);
    ASSERT_TRUE(run_until_riot_ram(0x11, 2000000)) << "the 4040 DOS did not finish its start-up";
    EXPECT_EQ(riot_ram(0x10), 0) << "the execute job's result";
    EXPECT_EQ(drive_context[0]->cpud->drive_ram[IEEE_SHARED_RAM], 0x0f) << "the controller runs again";
}

TEST_F(IeeeDos, The2031EchoesWhatItWasSent)
{
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_2031), 0);
    for (int i = 0; i < 20; i++) {
        step();
    }
    std::string bytes = "ZUVO 2031 ECHO!!";
    ASSERT_EQ(bytes.size(), 16u);
    ASSERT_EQ(ieee488host_listen(8, 2), 0);
    ASSERT_EQ(ieee488host_write(bytes), 0);
    ASSERT_EQ(ieee488host_unlisten(), 0);
    ASSERT_EQ(ieee488host_talk(8, 2), 0);
    bool eoi = false;
    std::vector<BYTE> got = ieee488host_read(64, &eoi);
    EXPECT_EQ(ieee488host_untalk(), 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), bytes);
    EXPECT_TRUE(eoi);
}

}  // namespace
