// Disk units in the started machine: the FileSystemDevice and read-only settings, attaching and
// refusing images, switching a unit with an image to a host folder, and the virtual drives'
// snapshot modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/event.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "support/c64machine.h"
#include "support/test_files.h"

namespace {

// The tests attach, detach and reconfigure disk units through the public calls, then check the
// virtual drive, the serial device table, the image file and the log. One machine is started for
// the whole suite, so a setting changed in one test is still there in the next unless it is put
// back. Recording and playback are requested by a call and then waited for by running the machine
// with a predicate. Image files live in a folder made for each test and removed after it.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string log_path = std::string(ZUVO_BINARY_DIR) + "/test_attach_machine.log";

class AttachMachine : public testing::Test {
protected:
    // Stays false both when the ROMs are missing and when the start fails; SetUp looks at the ROMs
    // again to tell a skip from a failure.
    static bool started;
    std::string dir;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) == 0) {
            // The log is deleted before the start, so a message the tests search for cannot come
            // from an earlier run.
            unlink(log_path.c_str());
            setenv("ZUVO_TESTRUN_LOG", log_path.c_str(), 1);
            started = c64machine_start(roms.c_str()) == 0;
        }
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        char tmpl[] = "/tmp/zuvo-attach-XXXXXX";
        // mkdtemp writes the unique suffix into its argument, which is why tmpl is a writable
        // array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        // Units are emptied before the folder goes, because their images lie in it. This also runs
        // after a skipped or failed SetUp, when dir may still be empty.
        file_system_detach_disk(-1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string new_d64(const char *name)
    {
        std::string path = dir + "/" + name;
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_EQ(disk_image_fsimage_create(path.c_str(), DISK_IMAGE_TYPE_D64), 0);
        return path;
    }

    static int setting(const char *name)
    {
        // A lookup that stores nothing leaves -1, which matches no value the tests expect.
        int value = -1;
        resources_get_int(name, &value);
        return value;
    }
};

bool AttachMachine::started = false;

// For runs that should use up their whole cycle budget.
int never(void *)
{
    return 0;
}

int recording_is(void *data)
{
    return event_record_active() == *(int *)data;
}

int playback_is(void *data)
{
    return event_playback_active() == *(int *)data;
}

// The disk events (type 6) of an end snapshot's history, each as its data bytes.
std::vector<std::vector<BYTE>> disk_events(const std::string &path)
{
    std::vector<std::vector<BYTE>> found;
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return found;
    }
    snapshot_module_t *m = snapshot_module_open(s, "EVENT", &major, &minor);
    DWORD type, clk, size;
    // An entry is three dwords, type, clock and data size, followed by the data. The reads must
    // stay in this order; a failed read or the end entry finishes the loop, and a missing module
    // gives an empty list.
    while (m != nullptr && snapshot_module_read_dword(m, &type) == 0 && snapshot_module_read_dword(m, &clk) == 0
           && snapshot_module_read_dword(m, &size) == 0 && type != EVENT_LIST_END) {
        // The data is read for other event types too, since the next entry's header starts right
        // after it.
        std::vector<BYTE> data(size);
        if (size > 0 && snapshot_module_read_byte_array(m, data.data(), size) < 0) {
            ADD_FAILURE() << "damaged history";
            break;
        }
        if (type == EVENT_ATTACHDISK) {
            found.push_back(data);
        }
    }
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    snapshot_close(s);
    return found;
}

TEST_F(AttachMachine, DeviceTypeSettingRefusesUnknownValuesAndFallsBackWithoutLibrary)
{
    EXPECT_EQ(setting("FileSystemDevice8"), 1);
    EXPECT_LT(resources_set_int("FileSystemDevice8", 3), 0);
    EXPECT_EQ(setting("FileSystemDevice8"), 1);
    // Unlike 3, the value 2 is accepted, but without the real device library the setting falls
    // back to 1.
    EXPECT_EQ(resources_set_int("FileSystemDevice8", 2), 0);
    EXPECT_EQ(setting("FileSystemDevice8"), 1);
    EXPECT_EQ(serial_device_type_get(8), SERIAL_DEVICE_FS);
    const std::string log = read_file(log_path);
    EXPECT_NE(log.find("Real device emulation is not available!"), std::string::npos) << log;
    EXPECT_NE(log.find("Falling back to fs device."), std::string::npos) << log;
}

TEST_F(AttachMachine, AttachRefusesAFileOfNoKnownSizeAndKeepsTheImage)
{
    std::string good = new_d64("good.d64");
    ASSERT_EQ(file_system_attach_disk(8, good.c_str()), 0);
    // Kept to compare by address later: a refused attach must leave this very object in the drive.
    disk_image_t *image = file_system_get_vdrive(8)->image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(serial_device_type_get(8), SERIAL_DEVICE_VIRT);

    std::string odd = dir + "/odd.d64";
    // A 35-track D64 has 683 sectors of 256 bytes, 174848 in all; this file is one byte longer.
    write_file(odd, std::string(174849, '\0'));
    EXPECT_EQ(file_system_attach_disk(8, odd.c_str()), -1);
    EXPECT_EQ(file_system_get_vdrive(8)->image, image);
    EXPECT_EQ(file_system_attach_disk(8, nullptr), -1);
    EXPECT_EQ(file_system_attach_disk(12, good.c_str()), -1);
}

TEST_F(AttachMachine, HostFolderSettingDetachesTheImage)
{
    ASSERT_EQ(file_system_attach_disk(9, new_d64("nine.d64").c_str()), 0);
    ASSERT_NE(file_system_get_vdrive(9)->image, nullptr);
    // Choosing the host folder while an image is attached must drop the image and hand the unit to
    // the file system device.
    ASSERT_EQ(resources_set_int("FileSystemDevice9", 1), 0);
    EXPECT_EQ(file_system_get_vdrive(9)->image, nullptr);
    EXPECT_EQ(serial_device_type_get(9), SERIAL_DEVICE_FS);
    EXPECT_TRUE(serial_device_get(9)->inuse);
    // The image does not come back with the old setting, so the unit is left with nothing behind
    // it.
    ASSERT_EQ(resources_set_int("FileSystemDevice9", 0), 0);
    EXPECT_FALSE(serial_device_get(9)->inuse);
}

TEST_F(AttachMachine, ReadOnlySettingReattachesAndWritesFail)
{
    std::string path = new_d64("ro.d64");
    ASSERT_EQ(file_system_attach_disk(8, path.c_str()), 0);
    const std::string before = read_file(path);
    // The setting is changed with the image in the drive, so it has to act on that image and not
    // just on the next attach.
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 1), 0);
    vdrive_t *vdrive = file_system_get_vdrive(8);
    ASSERT_NE(vdrive->image, nullptr);
    EXPECT_EQ(vdrive->image->read_only, 1);
    BYTE sector[256] = {1, 2, 3};
    EXPECT_NE(disk_image_write_sector(vdrive->image, sector, 1, 0), 0);
    EXPECT_NE(vdrive_bam_write_bam(vdrive), 0);
    // Detached before the comparison, so that a change held back until then would show in the file
    // as well.
    file_system_detach_disk(8);
    EXPECT_EQ(read_file(path), before);
    // The machine is shared, so later tests need unit 8 writable again.
    ASSERT_EQ(resources_set_int("AttachDevice8Readonly", 0), 0);
}

TEST_F(AttachMachine, SnapshotModulesForAttachedUnits)
{
    ASSERT_EQ(file_system_attach_disk(8, new_d64("s8.d64").c_str()), 0);
    ASSERT_EQ(file_system_attach_disk(9, new_d64("s9.d64").c_str()), 0);
    std::string path = dir + "/v.zsf";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    // One call covers both drives: the file is searched below for the modules of units 8 and 9.
    ASSERT_EQ(vdrive_snapshot_module_write(s, 8), 0);
    // A newer module version than the reader knows.
    snapshot_module_t *m = snapshot_module_create(s, "VDRIVEIMAGE10", 1, 1);
    ASSERT_NE(m, nullptr);
    // Closed without contents, as the version alone has to make the reader pass it over.
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    const std::string bytes = read_file(path);
    EXPECT_NE(bytes.find("VDRIVEIMAGE8"), std::string::npos);
    EXPECT_NE(bytes.find("VDRIVEIMAGE9"), std::string::npos);

    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    // The module that is too new is logged and skipped; it does not make the whole read fail.
    EXPECT_EQ(vdrive_snapshot_module_read(s, 8), 0);
    snapshot_close(s);
    EXPECT_NE(read_file(log_path).find("Snapshot module version (1.1) newer than 1.0."), std::string::npos);
}

// Detaching every unit is one event (unit byte 0xFF); while that history plays back, the user
// cannot attach over it.
TEST_F(AttachMachine, DetachAllIsOneEventAndPlaybackRefusesUserAttach)
{
    std::string path = new_d64("ev.d64");
    ASSERT_EQ(file_system_attach_disk(8, path.c_str()), 0);
    ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE), 0);
    int on = 1, off = 0;
    ASSERT_EQ(event_record_start(), 0);
    // The start is only a request; the machine has to run before recording is active, and the
    // detach must fall inside the history.
    ASSERT_TRUE(c64machine_run(100000, recording_is, &on));
    file_system_detach_disk(-1);
    // Long enough a history that the playback below is still running when the user attaches.
    c64machine_run(500000, never, nullptr);
    ASSERT_EQ(event_record_stop(), 0);
    ASSERT_TRUE(c64machine_run(100000, recording_is, &off));
    // Exactly one entry may be there; a detach recorded unit by unit would give several.
    EXPECT_EQ(disk_events(dir + "/end.zsf"), (std::vector<std::vector<BYTE>>{{0xFF, 0x00}}));

    ASSERT_EQ(event_playback_start(), 0);
    ASSERT_TRUE(c64machine_run(100000, playback_is, &on));
    EXPECT_EQ(file_system_attach_disk(8, path.c_str()), -1);
    ASSERT_EQ(event_playback_stop(), 0);
    ASSERT_TRUE(c64machine_run(100000, playback_is, &off));
    // The same call with the same file works once playback has ended, so the refusal above was due
    // to playback.
    EXPECT_EQ(file_system_attach_disk(8, path.c_str()), 0);
}

}  // namespace
