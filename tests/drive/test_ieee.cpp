// The IEEE-488 drive family: the 2031 and job-code maps, the DOS ROMs from synthetic files of the
// right and wrong sizes, the family's bus drivers per unit, and the type check through the
// IEEE-488 interface cartridge.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
// links fake_cart in place of zuvo_cart
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/ieee/ieee.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks the IEEE-488 drives without running any DOS code: memory maps through the drive's page
// tables, ROM loading from small made-up files, and the shared parallel bus through its driver
// functions. The suite prepares resources, drive contexts and chips once; a map test then selects
// a type with map() and reads or stores bytes as the drive CPU would. The teardown maps unit 8
// back to no drive. Bus lines, ROM flags and the fakes' records are globals, so the tests that use
// them reset them themselves.
class Ieee : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64");
        log_set_logfile_name("-", nullptr);
        log_init();
        drive_setup_context();
        ASSERT_EQ(ieee_drive_resources_init(), 0);
        ASSERT_EQ(ieee_drive_cmdline_options_init(), 0);
        drivecpu_early_init_all();  // the chips and the controller, on the drive CPUs' alarms
    }
    // Read when the fixture object for a test is made, which is after SetUpTestSuite has created
    // the contexts.
    drive_context_t *drv = drive_context[0];
    BYTE read(unsigned int addr) { return drv->cpud->read_func[addr >> 8](drv, (WORD)addr); }
    void store(unsigned int addr, BYTE v) { drv->cpud->store_func[addr >> 8](drv, (WORD)addr, v); }
    void map(int type)
    {
        drv->drive->type = type;
        drivemem_init(drv, (unsigned int)type);
    }
    void TearDown() override { map(DRIVE_TYPE_NONE); }
};

TEST_F(Ieee, JobCodeDriveMap)
{
    map(DRIVE_TYPE_4040);
    store(0x0000, 0x11);
    // Zero page and stack share the same 256 bytes on this map, so a push can overwrite a
    // zero-page variable.
    EXPECT_EQ(read(0x0100), 0x11) << "zero page and stack page are the RIOT RAM";
    EXPECT_EQ(read(0x0400), 0x11);
    EXPECT_EQ(drv->cpud->drive_ram[IEEE_RIOT_RAM], 0x11);
    EXPECT_EQ(drv->cpu->stack_page, drv->cpud->drive_ram + IEEE_RIOT_RAM);
    store(0x1000, 0x22);
    EXPECT_EQ(read(0x1400), 0x22);
    EXPECT_EQ(read(0x1c00), 0x22);
    EXPECT_EQ(drv->cpud->drive_ram[IEEE_SHARED_RAM], 0x22);
    // The shared RAM is one buffer in 1 KB blocks, each repeated within its own 4 KB: $1000 is at
    // offset 0 and $4000 at offset 0xc00.
    store(0x4000, 0x33);
    EXPECT_EQ(read(0x4c00), 0x33);
    EXPECT_EQ(drv->cpud->drive_ram[IEEE_SHARED_RAM + 0xc00], 0x33);
    EXPECT_EQ(read(0x5000), 0x50);
    EXPECT_EQ(read(0x8000), 0x80);
    EXPECT_EQ(drv->drive->rom_start, 0xd000);
    // The RIOTs answer in $x200-$x3FF, RIOT2 where address bit 7 is set.
    EXPECT_EQ(drv->cpud->read_func[0x02], drv->cpud->read_func[0x03]);
    EXPECT_NE(drv->cpud->read_func[0x02], drv->cpud->read_func[0x01]);
    map(DRIVE_TYPE_2040);
    EXPECT_EQ(read(0xd000), 0xd0) << "below the 2040's ROM is open";
    EXPECT_EQ(drv->drive->rom_start, 0xe000);
}

TEST_F(Ieee, The2031RepeatsItsRamButNotItsVias)
{
    map(DRIVE_TYPE_2031);
    store(0x0123, 0x5a);
    for (unsigned int at : {0x2123u, 0x4123u, 0x6123u}) {
        EXPECT_EQ(read(at), 0x5a) << std::hex << at;
    }
    EXPECT_EQ(read(0x0923), 0x09) << "$0800-$0FFF open";
    // On this drive the VIA pages have no mirror, unlike its RAM, so $3C00 and $3800 answer with
    // the high byte of the address, as open pages do.
    EXPECT_NE(drv->cpud->read_func[0x1c], drv->cpud->read_func[0x3c]);
    EXPECT_EQ(read(0x3c00), 0x3c);
    EXPECT_EQ(read(0x3800), 0x38);
    EXPECT_EQ(drv->drive->rom_start, 0xc000);
}

// Fills the file with one value, so a byte read back tells which file it came from. Size 0 still
// creates the file, only empty.
std::string write_rom(const char *dir, const char *name, size_t size, BYTE fill)
{
    std::string path = std::string(dir) + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::vector<BYTE> bytes(size, fill);
    if (size > 0x2000) {
        bytes[0x2000] = 0x99;  // past the 2040's 8 KB
    }
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fclose(f);
    return path;
}

TEST_F(Ieee, RomFilesAreLoadedAtTheirExactSize)
{
    char dir[] = "/tmp/zuvo-ieee-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    drive_rom_load_ok = 1;
    rom_loaded = 1;
    // Set without building a map, so that a newly loaded 2040 ROM is also copied into this drive's
    // own image, which is checked below.
    drv->drive->type = DRIVE_TYPE_2040;

    CaptureStdout();
    // One byte short of 8 KB is refused, yet setting the name succeeds; the failure shows only in
    // the log and in the loaded check.
    ASSERT_EQ(resources_set_string("DosName2040", write_rom(dir, "short", 0x1fff, 0xaa).c_str()), 0);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("IEEEDriveROM: Error - 2040 ROM image not found.  Hardware-level 2040 emulation is not "
                       "available."),
              std::string::npos)
        << log;
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_2040), -1);

    // One byte too many is accepted and the first 8 KB are used. Had the last 8 KB been taken,
    // $FFFF would read the 0x99 that write_rom puts at offset 0x2000.
    ASSERT_EQ(resources_set_string("DosName2040", write_rom(dir, "long", 0x2001, 0xbb).c_str()), 0);
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_2040), 0);
    BYTE b = 0;
    EXPECT_EQ(ieee_drive_rom_read(DRIVE_TYPE_2040, 0xffff, &b), 0);
    EXPECT_EQ(b, 0xbb);
    EXPECT_EQ(drv->drive->rom[0xe000 - 0x8000], 0xbb);
    EXPECT_EQ(drv->drive->rom[0xffff - 0x8000], 0xbb);

    CaptureStdout();
    // An empty file is treated like a missing one. One image serves the 1001, 8050 and 8250, so
    // the 8250 is unavailable as well.
    ASSERT_EQ(resources_set_string("DosName1001", write_rom(dir, "nothing", 0, 0).c_str()), 0);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("1001 ROM image not found.  Hardware-level 1001/8050/8250 emulation is not available."),
              std::string::npos)
        << log;
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_8250), -1);
    // The 2040 ROM is enough for the check of any type, and no drive needs no ROM. A 1541 is
    // refused because it belongs to the other family.
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_ANY), 0);
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_NONE), 0);
    EXPECT_EQ(ieee_drive_rom_check_loaded(DRIVE_TYPE_1541), -1);
    EXPECT_EQ(ieee_drive_rom_read(DRIVE_TYPE_1541, 0xc000, &b), -1);

    drive_rom_load_ok = 0;
    rom_loaded = 0;
    drv->drive->type = DRIVE_TYPE_NONE;
    // The files go first, since rmdir removes only an empty directory.
    for (const char *n : {"short", "long", "nothing"}) {
        unlink((std::string(dir) + "/" + n).c_str());
    }
    rmdir(dir);
}

TEST_F(Ieee, UnitsNineToElevenShareOneDriverBit)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        ieee_drive_setup_context(drive_context[dnr]);
    }
    for (unsigned int dnr : {2u, 3u}) {
        EXPECT_EQ(drive_context[dnr]->func->set_dav, drive_context[1]->func->set_dav);
        EXPECT_EQ(drive_context[dnr]->func->set_bus, drive_context[1]->func->set_bus);
    }
    EXPECT_NE(drive_context[0]->func->set_dav, drive_context[1]->func->set_dav);
    parallel_reset();
    drive_context[2]->func->set_dav(1);
    EXPECT_EQ(parallel_dav, PARALLEL_DRV1);
    drive_context[1]->func->set_dav(0);
    EXPECT_EQ(parallel_dav, 0) << "unit 9 releases what unit 10 pulled";
    drive_context[0]->func->set_nrfd(1);
    EXPECT_EQ(parallel_nrfd, PARALLEL_DRV0);
    // A data line is high only if no driver pulls it low, so the bytes combine by AND: 0x0f with
    // 0xf3 leaves 0x03.
    drive_context[0]->func->set_bus(0x0f);
    drive_context[3]->func->set_bus(0xf3);
    EXPECT_EQ(parallel_bus, 0x03);
    parallel_reset();
}

TEST_F(Ieee, ComputerAtnTellsEachEnabledDriveOncePerChange)
{
    parallel_reset();
    fake_drive_atn_calls.clear();
    drive_context[1]->drive->enable = 1;
    drive_context[3]->drive->enable = 1;
    parallel_set_ndac(PARALLEL_DRV0);  // another driver's line: no ATN change
    parallel_cpu_set_atn(1);
    parallel_cpu_set_atn(1);
    // The restore calls change the line without telling the drives. That is why the expected list
    // has two ATN-low rounds in a row: the release through parallel_restore_clr_atn in between is
    // not reported.
    parallel_restore_set_atn(PARALLEL_DRV0);
    parallel_cpu_set_atn(0);  // still pulled by drive 0: no change
    // The argument is a mask of the drivers to keep, so the bit of the driver to drop is the one
    // that is clear.
    parallel_restore_clr_atn(static_cast<BYTE>(~PARALLEL_DRV0));
    parallel_cpu_set_atn(1);
    parallel_cpu_set_atn(0);
    EXPECT_EQ(fake_drive_atn_calls,
              (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {1, 1}, {3, 1}, {1, 0}, {3, 0}}));
    drive_context[1]->drive->enable = 0;
    drive_context[3]->drive->enable = 0;
    parallel_reset();
}

TEST_F(Ieee, JobCodeTypesNeedTheInterfaceCartridge)
{
    fake_cart_enabled_type = -1;
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_8050, 0), 0);
    fake_cart_enabled_type = 41;
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_8050, 0), 1);
    // The fake cartridge setting is a global, so it goes back to no cartridge for whatever test
    // follows.
    fake_cart_enabled_type = -1;
}

}  // namespace
