// The drive core: type settings against the buses and the dual drives, head positioning, the
// write-protect sensor and the status-bar report, on drives started with fake family ROMs.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
// links fake_cart in place of zuvo_cart
// links fake_drive_status in place of zuvo_ui
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/maincpu.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "storage/gcr.h"
#include "support/fakes.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Tests put this value in fake_cart_enabled_type to let the IEEE-488 drive types through; -1 there
// means no cartridge.
constexpr int CART_IEEE488 = 41;

// Settings, contexts and a start-up whose families hold 1541, 4040 and 8050 ROMs (not the 1581's).
class DriveEnv : public testing::Environment {
public:
    // The order counts: the log goes to stdout so that CaptureStdout can see it, the settings are
    // registered before their defaults are applied, and the fake ROMs are in place before
    // drive_init looks for them. The result is checked only after the capture has ended, so a
    // failure can print the log.
    void SetUp() override
    {
        resources_init("C64");
        log_set_logfile_name("-", nullptr);
        log_init();
        drive_setup_context();
        ASSERT_EQ(drive_resources_init(), 0);
        resources_set_defaults();
        drivecpu_early_init_all();
        drive_set_machine_parameter(985248);
        for (int type : {DRIVE_TYPE_1541, DRIVE_TYPE_4040, DRIVE_TYPE_8050}) {
            fake_drive_roms[type] = std::vector<BYTE>(0x4000, 0xea);
        }
        CaptureStdout();
        int started = drive_init();
        std::string log = GetCapturedStdout();
        ASSERT_EQ(started, 0) << log;
        EXPECT_NE(log.find("Drive: Finished loading ROM images."), std::string::npos) << log;
    }
};

// The variable exists only so that its initialiser registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so it must not be deleted here.
const testing::Environment *const env = testing::AddGlobalTestEnvironment(new DriveEnv);

// The lookup's own result is ignored; -1 is what comes back if it writes no value, and no test
// uses -1 as a type.
int type_of(int unit)
{
    int value = -1;
    resources_get_int(("Drive" + std::to_string(unit) + "Type").c_str(), &value);
    return value;
}

// A return of 0 does not prove that the unit now has this type: a request can be accepted and
// still leave the old type or 0 behind. Tests therefore read the type back as well.
int set_type(int unit, int type)
{
    return resources_set_int(("Drive" + std::to_string(unit) + "Type").c_str(), type);
}

class DriveTypes : public testing::Test {
protected:
    // The settings outlive each test, so every unit is emptied first. Going through type 0 also
    // makes the 1541 a real change for unit 8, since setting the type a unit already has leaves
    // its head alone.
    void SetUp() override
    {
        fake_cart_enabled_type = -1;
        for (int unit = 11; unit >= 8; unit--) {
            set_type(unit, 0);
        }
        ASSERT_EQ(set_type(8, DRIVE_TYPE_1541), 0);
    }
    // The cartridge type is a global shared with the other suites in this program, so it goes back
    // to no cartridge.
    void TearDown() override { fake_cart_enabled_type = -1; }
};

TEST_F(DriveTypes, ChosenAgainstTheBusesAndTheDualDrive)
{
    // The setter reports success although the bus is absent; only the unchanged type shows that
    // the request had no effect.
    EXPECT_EQ(set_type(8, DRIVE_TYPE_8050), 0);
    EXPECT_EQ(type_of(8), DRIVE_TYPE_1541) << "no IEEE-488 bus without the interface cartridge";

    fake_cart_enabled_type = CART_IEEE488;
    // Unit 9 must hold a drive before unit 8 turns dual, otherwise there would be nothing for the
    // 8050 to push out.
    ASSERT_EQ(set_type(9, DRIVE_TYPE_1541), 0);
    CaptureStdout();
    EXPECT_EQ(set_type(8, DRIVE_TYPE_8050), 0);
    std::string log = GetCapturedStdout();
    EXPECT_EQ(type_of(8), DRIVE_TYPE_8050);
    EXPECT_EQ(type_of(9), 0);
    EXPECT_NE(log.find("Drive 8: Warning - Dual disk drive disables second emulated drive"), std::string::npos) << log;

    CaptureStdout();
    // The rule also works the other way round: with the dual drive already in place, a later
    // request for another unit ends as type 0, and the warning names the unit that was asked for.
    EXPECT_EQ(set_type(10, DRIVE_TYPE_1541), 0);
    log = GetCapturedStdout();
    EXPECT_EQ(type_of(10), 0);
    EXPECT_NE(log.find("Drive 10: Warning - Dual disk drive disables second emulated drive"), std::string::npos)
        << log;

    // An unknown number is a real error with -1, unlike the requests above that return 0, and it
    // must leave the 8050 in place.
    EXPECT_EQ(set_type(8, 1234), -1) << "no such drive type";
    EXPECT_EQ(type_of(8), DRIVE_TYPE_8050);
}

TEST_F(DriveTypes, AfterStartUpATypeWithoutItsRomIsRefused)
{
    // The 1581 is a known type, but the environment supplied no ROM for it. Both the setting and
    // the running drive must keep the 1541, so the two are checked separately.
    EXPECT_EQ(set_type(8, DRIVE_TYPE_1581), -1);
    EXPECT_EQ(type_of(8), DRIVE_TYPE_1541);
    EXPECT_EQ(drive_context[0]->drive->type, DRIVE_TYPE_1541);
}

TEST_F(DriveTypes, TheHeadParksOnTheNewTypesDirectoryTrack)
{
    // Without the cartridge the 8050 requests below would return 0 and change nothing, and the
    // head checks would test the wrong drive.
    fake_cart_enabled_type = CART_IEEE488;
    drive_t *drive = drive_context[0]->drive;
    // Half track 50 is track 25, away from both parking places: 76 is track 38 for the 8050 and 36
    // is track 18 for the 1541.
    drive_set_half_track(50, drive);
    ASSERT_EQ(set_type(8, DRIVE_TYPE_8050), 0);
    EXPECT_EQ(drive->current_half_track, 76);
    drive_set_half_track(50, drive);
    ASSERT_EQ(set_type(8, DRIVE_TYPE_8050), 0);
    EXPECT_EQ(drive->current_half_track, 50) << "the same type leaves the head";
    ASSERT_EQ(set_type(8, DRIVE_TYPE_1541), 0);
    EXPECT_EQ(drive->current_half_track, 36);
}

TEST_F(DriveTypes, CheckTypeHonoursTheDualDriveOnEitherUnit)
{
    fake_cart_enabled_type = CART_IEEE488;
    ASSERT_EQ(set_type(8, DRIVE_TYPE_4040), 0);
    // The second argument is the drive index, not the unit number, so 1 asks about unit 9 while
    // unit 8 is dual.
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1571, 1), 0);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_4040, 0), 1);

    // The second half turns the conflict round: two single drives are present, and a dual type is
    // asked for on unit 8.
    ASSERT_EQ(set_type(8, DRIVE_TYPE_1541), 0);
    ASSERT_EQ(set_type(9, DRIVE_TYPE_1541), 0);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_2040, 0), 0) << "unit 9 holds a drive";
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1541, 1), 1);
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1581, 0), 0) << "no 1581 ROM";
    EXPECT_EQ(drive_check_type(DRIVE_TYPE_1571CR, 0), 0);
}

// A drive record of its own with GCR data whose tracks have the given sizes.
struct head_rig {
    // The records are plain C structs from lib_calloc, so they start zeroed and have to go back
    // through lib_free rather than delete.
    std::unique_ptr<drive_t, decltype(&lib_free)> drive{(drive_t *)lib_calloc(1, sizeof(drive_t)), lib_free};
    std::unique_ptr<gcr_t, decltype(&lib_free)> gcr{(gcr_t *)lib_calloc(1, sizeof(gcr_t)), lib_free};
    // The drive keeps a pointer to this member, so a test moves time by writing clk, and the rig
    // must stay where it was built.
    CLOCK clk = 0;

    explicit head_rig(int type)
    {
        drive->type = type;
        drive->clk = &clk;
        drive->gcr = gcr.get();
        for (unsigned int t = 0; t < MAX_GCR_TRACKS; t++) {
            // The index is the track less one: tracks 1 to 17 get 7692 bytes and track 18 onwards
            // 6250. The step between them lets a test see which track was picked and how the head
            // offset is rescaled.
            gcr->track_size[t] = t < 17 ? 7692 : 6250;
        }
    }
};

TEST(DriveHead, ClampedPerType)
{
    // Half tracks start at 2, which is track 1, so 0 and 1 are raised to 2. The upper limits are
    // 84 for the 1541 and 140 for the 1571; the last row shows that the limit itself is still
    // allowed.
    struct {
        int type, to, expect;
    } cases[] = {
        {DRIVE_TYPE_1541, 85, 84}, {DRIVE_TYPE_1571, 141, 140}, {DRIVE_TYPE_1541, 0, 2},
        {DRIVE_TYPE_1571, 0, 2},   {DRIVE_TYPE_8050, 1, 2},     {DRIVE_TYPE_1571, 140, 140},
    };
    for (const auto &c : cases) {
        // A new rig for each case keeps the position from one row out of the next.
        head_rig rig(c.type);
        drive_set_half_track(c.to, rig.drive.get());
        EXPECT_EQ(rig.drive->current_half_track, c.expect) << c.type << " to " << c.to;
    }
}

TEST(DriveHead, TracksStartSizeAndAngularPosition)
{
    head_rig rig(DRIVE_TYPE_1571);
    drive_t *drive = rig.drive.get();
    // Half track 70 is track 35, the last one on the 1571's first side. Stepping stops there
    // although drive_set_half_track accepts values up to 140, because the second side is reached
    // by the side switch and not by the head.
    drive_set_half_track(70, drive);
    drive_move_head(1, drive);
    EXPECT_EQ(drive->current_half_track, 70) << "a 1571 does not step onto half track 71";
    drive_move_head(-1, drive);
    EXPECT_EQ(drive->current_half_track, 69);

    drive_set_half_track(2, drive);
    EXPECT_EQ(drive->gcr_track_start_ptr, rig.gcr->data);
    EXPECT_EQ(drive->gcr_current_track_size, 7692);
    // The head offset counts bits, so a full turn of this track is 7692 * 8 and half a turn 7692 *
    // 4.
    drive->gcr_head_offset = 7692 * 4;  // half way round
    drive_set_half_track(37, drive);      // odd half tracks read track 18
    // Tracks lie at a fixed distance of NUM_MAX_BYTES_TRACK whatever their real size. Half track
    // 37 halves to 18, which is index 17.
    EXPECT_EQ(drive->gcr_track_start_ptr, rig.gcr->data + 17 * NUM_MAX_BYTES_TRACK);
    EXPECT_EQ(drive->gcr_current_track_size, 6250);
    // The offset is scaled by the ratio of the track sizes, 30768 * 6250 / 7692 = 25000, so the
    // head stays half way round on the shorter track.
    EXPECT_EQ(drive->gcr_head_offset, 6250 * 4);
}

TEST(DriveHead, BeyondTheGcrDataHoldsNoTrack)
{
    head_rig rig(DRIVE_TYPE_8050);
    drive_t *drive = rig.drive.get();
    drive_set_half_track(36, drive);
    // A nonzero offset is needed here, or the reset to 0 checked below would prove nothing.
    drive->gcr_head_offset = 100;
    // These are tracks 77 and 154. The head may stand there, but with no GCR data behind it the
    // pointer, size and offset must all be cleared, so that nothing indexes past the arrays.
    for (int half_track : {154, 308}) {
        drive_set_half_track(half_track, drive);
        EXPECT_EQ(drive->current_half_track, half_track);
        EXPECT_EQ(drive->gcr_current_track_size, 0);
        EXPECT_EQ(drive->gcr_track_start_ptr, nullptr);
        EXPECT_EQ(drive->gcr_head_offset, 0);
        // Working the size out again must also give 0 and not read track_size beyond its end.
        drive_current_track_size_set(drive);
        EXPECT_EQ(drive->gcr_current_track_size, 0);
    }
    // Going back to track 18 must bring a usable track back, so the empty state does not stick.
    drive_set_half_track(36, drive);
    EXPECT_EQ(drive->gcr_current_track_size, 6250);
}

TEST(DriveWriteProtect, DiskChangeDelays)
{
    head_rig rig(DRIVE_TYPE_1541);
    drive_t *drive = rig.drive.get();
    // The disk goes out at 5000 and the next one comes in at 105000, so the waiting times overlap
    // and the sensor has to take them in order.
    const CLOCK D = 5000, A = D + 100000;
    drive->detach_clk = D;
    drive->attach_detach_clk = A;
    drive->attach_clk = A;
    drive->gcr_image_loaded = 1;
    drive->read_only = 1;
    // The sensor reads 0 for 600000 cycles after the detach, then 0x10 until 1200000 after the
    // attach, that is from 605000 to 1304999, then 0 up to 1904999 while the new disk slides in.
    // After that the image's own protection decides.
    struct {
        CLOCK at;
        BYTE expect;
    } steps[] = {
        {D + 1, 0},       {D + 599999, 0},  {D + 600000, 0x10}, {A + 1199999, 0x10},
        {A + 1200000, 0}, {A + 1799999, 0}, {A + 1800000, 0},  // protected image
    };
    // The times must rise, because the sensor clears a time stamp once its phase is over; the
    // attach_clk check after the loop shows this.
    for (const auto &s : steps) {
        rig.clk = s.at;
        EXPECT_EQ(drive_writeprotect_sense(drive), s.expect) << "at " << s.at;
    }
    EXPECT_EQ(drive->attach_clk, 0u);
    // The last row gives 0 both during the insertion and for a protected image. Only this change
    // to 0x10 proves that the waiting phases are really over.
    drive->read_only = 0;
    EXPECT_EQ(drive_writeprotect_sense(drive), 0x10);
}

class DriveStatus : public testing::Test {
protected:
    // The recordings are emptied last, so that anything reported while the types are being set
    // does not count in a test.
    void SetUp() override
    {
        fake_cart_enabled_type = -1;
        for (int unit = 11; unit >= 8; unit--) {
            set_type(unit, 0);
        }
        set_type(8, DRIVE_TYPE_1541);
        fake_status_leds.clear();
        fake_status_tracks.clear();
    }
    void TearDown() override
    {
        // The drive contexts live as long as the program, so a changed idling method would carry
        // over into later tests.
        drive_context[0]->drive->idling_method = 0;
        fake_cart_enabled_type = -1;
    }
};

TEST_F(DriveStatus, LedDutyOverTheFrame)
{
    drive_t *drive = drive_context[0]->drive;
    ASSERT_TRUE(drive->enable);
    // The first update settles whatever start-up left to report and begins a new measuring
    // interval; its records are then thrown away.
    drive_update_ui_status();
    fake_status_leds.clear();
    fake_status_tracks.clear();

    drive->led_status = 1;
    drive_clk[0] += 20000;
    drive_update_ui_status();
    ASSERT_EQ(fake_status_leds.size(), 1u);
    EXPECT_EQ(fake_status_leds[0].unit, 0);
    // Duty is in thousandths of the interval: lit for 20000 of 20000 cycles gives 1000.
    EXPECT_EQ(fake_status_leds[0].duty, 1000u);

    drive_clk[0] += 20000;
    drive_update_ui_status();
    EXPECT_EQ(fake_status_leds.size(), 1u) << "nothing changed, nothing reported";

    drive->led_status = 0;
    drive_clk[0] += 20000;
    drive_update_ui_status();
    ASSERT_EQ(fake_status_leds.size(), 2u);
    EXPECT_EQ(fake_status_leds[1].duty, 0u);
    EXPECT_TRUE(fake_status_tracks.empty()) << "the head did not move";

    drive_set_half_track(40, drive);
    drive_update_ui_status();
    ASSERT_EQ(fake_status_tracks.size(), 1u);
    EXPECT_EQ(fake_status_tracks[0].half_track, 40u);
    // A single drive counts its units from 8; a dual drive uses base 0, as the last test of this
    // suite shows.
    EXPECT_EQ(fake_status_tracks[0].base, 8u);
}

TEST_F(DriveStatus, SkipCyclesShowsNothingAndIsNotRunPerFrame)
{
    drive_context_t *drv = drive_context[0];
    drv->drive->idling_method = DRIVE_IDLE_SKIP_CYCLES;
    drv->drive->led_status = 0;
    drive_update_ui_status();
    fake_status_leds.clear();
    // Both LED bits are set, yet the report must show the second one off, because a drive that
    // skips cycles is displayed with status 0.
    drv->drive->led_status = 3;
    drive_clk[0] += 1000;
    drive_update_ui_status();
    ASSERT_EQ(fake_status_leds.size(), 1u);
    EXPECT_EQ(fake_status_leds[0].duty2, 0u) << "shown status 0: second LED off";

    CLOCK last = drv->cpu->last_clk;
    // The main clock moves ahead so that a drive run by the hook would show in last_clk. In skip
    // mode last_clk stays put; with method 0 the same hook brings the drive up to maincpu_clk.
    maincpu_clk += 1000;
    drive_vsync_hook();
    EXPECT_EQ(drv->cpu->last_clk, last);
    drv->drive->idling_method = 0;
    drive_vsync_hook();
    EXPECT_EQ(drv->cpu->last_clk, maincpu_clk);
    drv->drive->led_status = 0;
}

TEST_F(DriveStatus, DualDriveReportsBothMechanismsOnBaseZero)
{
    fake_cart_enabled_type = CART_IEEE488;
    ASSERT_EQ(set_type(8, DRIVE_TYPE_8050), 0);
    // Only bit 0 is set, since unit 8 is the one enabled unit, although two mechanisms report
    // below.
    EXPECT_EQ(fake_status_mask, 1);
    fake_status_tracks.clear();
    // Unit 9 has no type while the dual drive is active, but its drive record serves as the second
    // mechanism. Its head is moved directly to give that half something new to report.
    drive_context[1]->drive->current_half_track = 40;
    drive_update_ui_status();
    ASSERT_EQ(fake_status_tracks.size(), 2u);
    EXPECT_EQ(fake_status_tracks[0].unit, 0u);
    EXPECT_EQ(fake_status_tracks[1].unit, 1u);
    EXPECT_EQ(fake_status_tracks[0].base, 0u);
    EXPECT_EQ(fake_status_tracks[1].base, 0u);
}

TEST(DriveSettings, ExtendPolicyAndTrueDriveSwitch)
{
    // The valid range is 0 to 2, so 3 and -1 test both edges, and a refused value must leave the 2
    // in place.
    EXPECT_EQ(resources_set_int("Drive9ExtendImagePolicy", 2), 0);
    EXPECT_EQ(drive_context[1]->drive->extend_image_policy, 2);
    EXPECT_EQ(resources_set_int("Drive9ExtendImagePolicy", 3), -1);
    EXPECT_EQ(resources_set_int("Drive9ExtendImagePolicy", -1), -1);
    EXPECT_EQ(drive_context[1]->drive->extend_image_policy, 2);

    set_type(8, DRIVE_TYPE_1541);
    EXPECT_EQ(iecbus_device_kind(8), IECBUS_DEVICE_TRUEDRIVE);
    // The bus picks its write routine from the set of true drives; with unit 8 as the only one it
    // takes the routine for that unit alone.
    EXPECT_EQ(iecbus_callback_write, iecbus_write_unit8);
    // Switching the emulation off disables the drive but keeps its type. That is why switching it
    // on again below brings unit 8 back without another type setting, while unit 9 stays off.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    EXPECT_EQ(drive_context[0]->drive->enable, 0);
    EXPECT_EQ(iecbus_device_kind(8), IECBUS_DEVICE_NONE);
    EXPECT_EQ(iecbus_callback_write, iecbus_write_nodevice);
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    EXPECT_EQ(drive_context[0]->drive->enable, 1);
    EXPECT_EQ(drive_context[1]->drive->enable, 0) << "no type";
    EXPECT_EQ(iecbus_callback_write, iecbus_write_unit8);
}

}  // namespace

namespace {

TEST(DriveOptions, TypeExtendAndTrueDrive)
{
    // The option table has to exist before the drive options are added, and both steps come before
    // any parsing.
    cmdline_init();
    ASSERT_EQ(drive_cmdline_options_init(), 0);
    char *text = cmdline_options_string();
    std::string help = text;
    // The caller owns the help text, so it is copied into a std::string and released with
    // lib_free.
    lib_free(text);
    for (const char *want : {"-drive8type", "-drive11type", "-drive9extend", "-truedrive", "+truedrive",
                             "Set drive type (0: no drive)",
                             "Set drive 40 track extension policy (0: never, 1: ask, 2: on access)",
                             "Disable hardware-level emulation of disk drives"}) {
        EXPECT_NE(help.find(want), std::string::npos) << want;
    }

    // The parser takes char pointers that are not const, hence the writable arrays. The closing
    // null is not counted in argc.
    char arg0[] = "zuvo", opt[] = "-drive10extend", value[] = "1", off[] = "+truedrive";
    char *argv[] = {arg0, opt, value, off, nullptr};
    int argc = 4;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(drive_context[2]->drive->extend_image_policy, 1);
    EXPECT_EQ(drive_true_emulation, 0);
    // The switch is global and the parsed option turned it off, so it is turned on again for
    // whatever runs next.
    resources_set_int("DriveTrueEmulation", 1);
}

}  // namespace
