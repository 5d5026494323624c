// A start-up whose families find no drive ROM at all: the machine goes on with the virtual drive.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
#include <gtest/gtest.h>

#include <string>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// This test sets the whole emulator state up itself and puts no fake ROM in place, so it needs a
// program of its own, apart from tests that have started drives.
TEST(DriveNoRom, StartUpFailsAndTheBusIsToldNoTrueDrive)
{
    resources_init("C64");
    log_set_logfile_name("-", nullptr);
    log_init();
    drive_setup_context();
    ASSERT_EQ(drive_resources_init(), 0);
    resources_set_defaults();
    // The types are set before drive_init because a missing ROM blocks a type only after start-up.
    resources_set_int("Drive9Type", DRIVE_TYPE_1541);
    resources_set_int("Drive10Type", DRIVE_TYPE_1541);
    drivecpu_early_init_all();
    // Unit 10 counts as a true drive at this point, so the later IECBUS_DEVICE_NONE must come from
    // the failed start.
    ASSERT_EQ(iecbus_device_kind(10), IECBUS_DEVICE_TRUEDRIVE);

    CaptureStdout();
    EXPECT_EQ(drive_init(), -1);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("DriveROM: Error - No ROM image found at all!  Hardware-level emulation is not available."),
              std::string::npos)
        << log;
    EXPECT_EQ(rom_loaded, 0);
    int type = -1;
    resources_get_int("Drive8Type", &type);
    EXPECT_EQ(type, 0);
    resources_get_int("Drive9Type", &type);
    EXPECT_EQ(type, 0);
    resources_get_int("Drive10Type", &type);
    EXPECT_EQ(type, DRIVE_TYPE_1541) << "units 10 and 11 keep theirs";
    // Unit 10 still has its type, so the refusal comes from the absent ROM and not from an empty
    // unit.
    EXPECT_EQ(drive_enable(drive_context[2]), -1);

    EXPECT_EQ(iecbus_device_kind(10), IECBUS_DEVICE_NONE) << "the bus is told no true drive runs";
    EXPECT_EQ(iecbus_callback_read, iecbus_read_nodevice);
    // The setting itself is accepted with 0, but it must not bring the true drive back on the bus.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    EXPECT_EQ(iecbus_device_kind(10), IECBUS_DEVICE_NONE) << "still none without a ROM";
}

}  // namespace
