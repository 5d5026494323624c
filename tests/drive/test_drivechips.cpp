// The WD1770 controller of the 1571/1581 on a D81 whose every sector holds its own track and
// sector number, the 1581's CIA (switches, disk change, LED, bus port) and the 1571's side switch.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/chips/ciacore.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iec/iec.h"
#include "drive/iec/wd1770.h"
#include "drive/iecbus.h"
#include "storage/gcr.h"
#include "storage/image_rig.h"

namespace {

// 80 tracks of 40 sectors with 256 bytes each.
constexpr size_t D81_SIZE = 819200;
// Two sides of 683 sectors with 256 bytes each.
constexpr size_t D71_SIZE = 349696;

// Tracks count from 1 and sectors from 0. Track 5, sector 18 is (4 * 40 + 18) * 256 = 45568.
size_t d81_offset(unsigned int track, unsigned int sector)
{
    return ((size_t)(track - 1) * 40 + sector) * 256;
}

// Bytes 0 and 1 name the sector; the rest tells the halves apart beyond that.
BYTE d81_byte(unsigned int track, unsigned int sector, unsigned int i)
{
    if (i == 0) {
        return (BYTE)track;
    }
    if (i == 1) {
        return (BYTE)sector;
    }
    // Neighbouring sectors differ by 5 in every such byte: byte 2 of track 40 is 242 in sector 24
    // and 247 in sector 25, so swapped halves are noticed.
    return (BYTE)(track * 3 + sector * 5 + i);
}

std::vector<BYTE> make_d81()
{
    std::vector<BYTE> d(D81_SIZE);
    for (unsigned int t = 1; t <= 80; t++) {
        for (unsigned int s = 0; s < 40; s++) {
            for (unsigned int i = 0; i < 256; i++) {
                d[d81_offset(t, s) + i] = d81_byte(t, s, i);
            }
        }
    }
    return d;
}

// Reads the image back from the file itself, so the tests judge what was really stored and not
// what the emulator holds in memory.
std::vector<BYTE> read_all(const std::string &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Tests drive the chips through their registers on the global contexts. These are built once and
// kept, so SetUp has to bring each controller, type and clock back to a known state.
class DriveChips : public ImageTest {
protected:
    drive_context_t *drv = nullptr;
    wd1770_t *w = nullptr;
    std::string d81_path;

    // This hides the base class's function of the same name, which must therefore be called by
    // hand. The flag keeps the contexts from being built twice when the suite is entered again, as
    // in a repeated run.
    static void SetUpTestSuite()
    {
        ImageTest::SetUpTestSuite();
        static bool once = false;
        if (!once) {
            once = true;
            iecbus_init();
            drive_setup_context();
            drivecpu_early_init_all();
            drive_image_init();
        }
    }

    void SetUp() override
    {
        ImageTest::SetUp();
        for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
            drive_context[dnr]->drive->type = DRIVE_TYPE_NONE;
            wd1770[dnr].image = nullptr;
            wd1770[dnr].side = 0;
            drive_clk[dnr] = 1000;
        }
        drv = drive_context[0];
        drv->drive->type = DRIVE_TYPE_1581;
        wd1770d_reset(drv);
        w = &wd1770[0];
        d81_path = path("t.d81");
    }

    // The controllers hold plain pointers to images owned by the test bodies, and those owners are
    // gone by now. The pointers are cleared before the base class cleans up.
    void TearDown() override
    {
        for (auto &chip : wd1770) {
            chip.image = nullptr;
        }
        ImageTest::TearDown();
    }

    // The temporary stream closes at the end of its statement, so the file is complete before it
    // is opened as an image. The caller has to keep the returned pointer as long as the controller
    // uses the image.
    image_ptr attach_d81(const std::vector<BYTE> &bytes, int read_only = 0)
    {
        std::ofstream(d81_path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        image_ptr image = open_image(d81_path, read_only);
        EXPECT_NE(image, nullptr);
        if (image != nullptr) {
            EXPECT_EQ(image->type, DISK_IMAGE_TYPE_D81);
            EXPECT_EQ(wd1770_attach_image(image.get(), 8), 0);
        }
        return image;
    }

    BYTE status()
    {
        return wd1770d_read(drv, 0x6000);
    }

    // Track and sector go in first because the store to 0x6000 starts the command with the values
    // then in the registers. A negative argument leaves its register as it was.
    void command(BYTE cmd, int track = -1, int sector = -1)
    {
        if (track >= 0) {
            wd1770d_store(drv, 0x6001, (BYTE)track);
        }
        if (sector >= 0) {
            wd1770d_store(drv, 0x6002, (BYTE)sector);
        }
        wd1770d_store(drv, 0x6000, cmd);
    }

    // Drains the data register while the status shows a transfer (bits 1..0 = 3).
    std::vector<BYTE> drain()
    {
        std::vector<BYTE> bytes;
        // The size check ends the loop if the transfer never stops. It lets one byte more than the
        // buffer through, so an overlong transfer still shows up as a difference.
        while ((status() & 0x03) == 0x03 && bytes.size() <= WD1770_BUFFER_SIZE) {
            bytes.push_back(wd1770d_read(drv, 0x6003));
        }
        return bytes;
    }

    // The image sectors the controller should have handed over, in order.
    static std::vector<BYTE> expected(unsigned int track, std::initializer_list<unsigned int> sectors)
    {
        std::vector<BYTE> bytes;
        for (unsigned int s : sectors) {
            for (unsigned int i = 0; i < 256; i++) {
                bytes.push_back(d81_byte(track, s, i));
            }
        }
        return bytes;
    }
};

TEST_F(DriveChips, ReadSectorHandsOverBothHalvesOfEachControllerSector)
{
    image_ptr image = attach_d81(make_d81());
    struct Case {
        int side, track_reg, sector_reg;
        BYTE cmd;
        unsigned int image_track;
        std::initializer_list<unsigned int> sectors;
    };
    // One controller sector of 512 bytes is two image sectors. The image track is the register
    // plus 1, and the first image sector is side * 20 + (sector - 1) * 2: side 1, sector 3 gives
    // 20 + 4 = 24. With the multiple bit, 0x10, the transfer runs on to sector 10, the last on
    // that side.
    const Case cases[] = {
        { 1, 39, 3, 0x80, 40, { 24, 25 } },
        { 0, 39, 3, 0x80, 40, { 4, 5 } },
        { 0, 0, 1, 0x88, 1, { 0, 1 } },
        { 1, 39, 9, 0x90, 40, { 36, 37, 38, 39 } },  // multiple: 9 and 10
        { 0, 79, 7, 0x90, 80, { 12, 13, 14, 15, 16, 17, 18, 19 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " track " << c.track_reg << " sector " << c.sector_reg);
        // The side is no controller register, so the test sets the field directly.
        w->side = c.side;
        command(c.cmd, c.track_reg, c.sector_reg);
        EXPECT_EQ(w->record_not_found, 0);
        EXPECT_EQ(drain(), expected(c.image_track, c.sectors));
        EXPECT_EQ(status() & 0x10, 0);
    }
}

TEST_F(DriveChips, WriteSectorAndWriteTrackStoreWholeSectors)
{
    image_ptr image = attach_d81(make_d81());
    std::vector<BYTE> before = read_all(d81_path);

    // Multiple bit from sector 10: exactly one sector's 512 bytes are asked for.
    command(0xb0, 4, 10);
    // Track register 4 and sector 10 on side 0 mean image track 5, sectors 18 and 19. As 10 is the
    // last sector of the side, the multiple bit has nothing further to ask for.
    EXPECT_EQ(status() & 0x03, 0x03);
    for (int i = 0; i < 512; i++) {
        EXPECT_EQ(status() & 0x03, 0x03) << i;
        wd1770d_store(drv, 0x6003, (BYTE)(0xc0 ^ i));
    }
    EXPECT_NE(status() & 0x03, 0x03) << "no further byte expected";
    // A byte nobody asked for must be dropped; the comparison of the whole file below would show
    // it.
    wd1770d_store(drv, 0x6003, 0xee);
    std::vector<BYTE> after = read_all(d81_path);
    for (int i = 0; i < 512; i++) {
        ASSERT_EQ(after[d81_offset(5, 18) + i], (BYTE)(0xc0 ^ i)) << i;
    }
    // The expected change is copied into the old contents, so that one comparison covers every
    // other byte of the disk.
    std::memcpy(&before[d81_offset(5, 18)], &after[d81_offset(5, 18)], 512);
    EXPECT_EQ(after, before) << "nothing else changed";

    // Write track: the 512 bytes after each data mark before 6288 become sectors 1, 2, 3.
    std::vector<BYTE> track(WD1770_BUFFER_SIZE, 0x4e);
    const size_t marks[] = { 100, 2000, 6287 };
    for (size_t n = 0; n < 3; n++) {
        track[marks[n]] = 0xfb;
        for (size_t i = 0; i < 512; i++) {
            // The data itself runs through 0xfb, at i = 251 and 507 for the first sector. The
            // search must therefore jump over the 512 bytes behind a mark, or it would find
            // sectors inside the data.
            track[marks[n] + 1 + i] = (BYTE)(n * 0x40 + i);
        }
    }
    // This is 0x04, a stray byte in the gap that must not be taken for a data mark.
    track[1000] = 0xfb ^ 0xff;
    w->side = 1;
    command(0xf0, 9);
    // The controller collects the entire track before it looks for marks, so the full buffer has
    // to be sent.
    for (BYTE b : track) {
        wd1770d_store(drv, 0x6003, b);
    }
    after = read_all(d81_path);
    for (size_t n = 0; n < 3; n++) {
        for (size_t i = 0; i < 512; i++) {
            // Track register 9 on side 1 is image track 10, and the three sectors start at image
            // sectors 20, 22 and 24.
            ASSERT_EQ(after[d81_offset(10, 20 + 2 * (unsigned int)n) + i], (BYTE)(n * 0x40 + i)) << n << " " << i;
        }
    }
    EXPECT_EQ(after[d81_offset(10, 26)], 10) << "no fourth sector";
    EXPECT_EQ(w->pending_write, 0);

    // A mark at 6288 leaves too little room after it: not a sector.
    track.assign(WD1770_BUFFER_SIZE, 0x4e);
    track[6288] = 0xfb;
    command(0xf0, 10);
    for (BYTE b : track) {
        wd1770d_store(drv, 0x6003, b);
    }
    // Byte 5 of this sector was made as 33 + 100 + 5 = 138; a stored sector would have replaced it
    // with the filler 0x4e.
    EXPECT_EQ(read_all(d81_path)[d81_offset(11, 20) + 5], d81_byte(11, 20, 5));
}

TEST_F(DriveChips, ForceInterruptStepsAndTypeOneStatus)
{
    image_ptr image = attach_d81(make_d81());
    command(0x90, 0, 1);
    EXPECT_EQ(wd1770d_read(drv, 0x6003), 1);  // the track byte of image track 1
    // Force interrupt ends the multiple read while most of the sector is still in the buffer.
    command(0xd0);
    BYTE data = wd1770d_read(drv, 0x6003);
    // The next two bytes of the sector would be 0 and 5, so two equal reads show that the register
    // no longer takes bytes from the buffer.
    EXPECT_EQ(wd1770d_read(drv, 0x6003), data) << "the buffer is no longer drained";

    struct Step {
        BYTE seek_to;
        BYTE cmd;
        int track;
    } steps[] = {
        { 79, 0x50, 79 },  // step in at 79
        { 0, 0x70, 0 },    // step out at 0
        { 40, 0x50, 41 },
        { 40, 0x70, 39 },
        { 40, 0x30, 40 },  // step: no change
        { 200, 0x30, 79 },  // the head stops at the last track
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "from " << (int)s.seek_to << " command " << std::hex << (int)s.cmd);
        // Seek takes its target from the data register, so the start track is stored there before
        // command 0x10.
        wd1770d_store(drv, 0x6003, s.seek_to);
        command(0x10);
        command(s.cmd);
        EXPECT_EQ(w->current_track, s.track);
        EXPECT_EQ(wd1770d_read(drv, 0x6001), s.track) << "update bit";
        // The controller counts tracks from 0 and the drive counts half tracks from 2, so track 79
        // is half track 160.
        EXPECT_EQ(drv->drive->current_half_track, 2 * (s.track + 1));
    }

    // Busy for 100 drive cycles, spun up after 50 with the motor bit.
    drive_clk[0] = 5000;
    command(0x08);
    // Of the bits in this mask, 0x80 is the motor, 0x20 the finished spin-up and 0x01 busy.
    EXPECT_EQ(status() & 0xa1, 0x81);
    drive_clk[0] = 5050;
    EXPECT_EQ(status() & 0x21, 0x01) << "not spun up at 50";
    drive_clk[0] = 5051;
    EXPECT_EQ(status() & 0x21, 0x21);
    drive_clk[0] = 5099;
    EXPECT_EQ(status() & 0x01, 0x01);
    drive_clk[0] = 5100;
    EXPECT_EQ(status() & 0xa1, 0xa0);
    EXPECT_EQ(status() & 0x04, 0) << "track 0";
    command(0x00);
    EXPECT_EQ(status() & 0xa0, 0) << "motor bit clear: off";

    // Read address on the 1581: track, side 0, sector 1, size 2 and two bytes left over.
    wd1770d_store(drv, 0x6003, 33);
    command(0x10);
    command(0xc0);
    std::vector<BYTE> id = drain();
    ASSERT_EQ(id.size(), 6u);
    // The two bytes after the address fields are only counted, not compared.
    EXPECT_EQ(std::vector<BYTE>(id.begin(), id.begin() + 4), (std::vector<BYTE>{ 33, 0, 1, 2 }));
    drv->drive->type = DRIVE_TYPE_1571;
    command(0xc0);
    EXPECT_EQ(status() & 0x12, 0x10) << "the 1571's controller finds no MFM record";
    drv->drive->type = DRIVE_TYPE_1581;
    // A restore brings back the status layout in which bit 1 is the index pulse; after a read
    // command the same bit asks for data.
    command(0x00);

    // The index bit shows in one frame of eleven.
    int index_frames = 0;
    // 33 frames are three full rounds of eleven, so the count is 3 wherever in the round the loop
    // begins.
    for (int frame = 0; frame < 33; frame++) {
        wd1770_vsync_hook();
        index_frames += (status() & 0x02) ? 1 : 0;
    }
    EXPECT_EQ(index_frames, 3);
}

TEST_F(DriveChips, SectorsOffTheDiskAndFailedHalvesSetRecordNotFound)
{
    image_ptr image = attach_d81(make_d81());
    std::vector<BYTE> before = read_all(d81_path);
    struct Case {
        int side;
        BYTE cmd;
        int track_reg, sector_reg;
    } cases[] = {
        { 1, 0x80, 10, 0 },   // sector 0 on side 1 would be side 0's 18 and 19
        { 0, 0x80, 10, 0 },
        { 0, 0x80, 10, 11 },  // sector 11 on side 0 would reach side 1
        { 0, 0x90, 10, 11 },
        { 1, 0xa0, 10, 0 },
        { 0, 0xa0, 10, 11 },
        { 0, 0xb0, 10, 12 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.cmd << " sector " << c.sector_reg);
        w->side = c.side;
        command(c.cmd, c.track_reg, c.sector_reg);
        // Only busy and record not found may be set; bit 1 clear means that no data is asked for.
        EXPECT_EQ(status() & 0x13, 0x11) << "record not found, no transfer";
        // For the write commands this byte must not be taken as the start of a sector; the file
        // comparison after the loop proves it.
        wd1770d_store(drv, 0x6003, 0x99);
    }
    EXPECT_EQ(read_all(d81_path), before);

    w->side = 0;
    testing::internal::CaptureStdout();
    // Track register 80 passes the controller's own sector check, as sector 1 is valid, so here it
    // is the image that refuses the access.
    command(0x80, 80, 1);  // image track 81
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Cannot read T:81 S:0 from disk image."), std::string::npos) << log;
    EXPECT_EQ(status() & 0x10, 0x10);

    testing::internal::CaptureStdout();
    command(0xa0, 80, 1);
    // The write is tried only when the sector is full, so the error appears after the last of the
    // 512 bytes and the capture has to cover the loop.
    for (int i = 0; i < 512; i++) {
        wd1770d_store(drv, 0x6003, 0x11);
    }
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Cannot write T:81 S:1 to disk image."), std::string::npos) << log;
    EXPECT_EQ(status() & 0x12, 0x10) << "the lost write shows";
    EXPECT_EQ(read_all(d81_path), before);
}

TEST_F(DriveChips, AProtectedDiskRefusesWritesAndOnlyD81sAttach)
{
    image_ptr image = attach_d81(make_d81(), 1);
    std::vector<BYTE> before = read_all(d81_path);
    // Bit 0x40 reports the protection and bit 0x02 would ask for data, so the command is refused
    // before any byte is taken.
    command(0xa0, 3, 2);
    EXPECT_EQ(status() & 0x42, 0x40) << "write protect, no data asked for";
    command(0xf0, 3);
    EXPECT_EQ(status() & 0x42, 0x40);
    // A full track of data marks would yield sectors on a writable disk, which makes an unchanged
    // file a strong check.
    for (int i = 0; i < WD1770_BUFFER_SIZE; i++) {
        wd1770d_store(drv, 0x6003, 0xfb);
    }
    EXPECT_EQ(read_all(d81_path), before);
    command(0x80, 3, 2);
    EXPECT_EQ(status() & 0x43, 0x03) << "reading is fine";
    ASSERT_EQ(wd1770_detach_image(image.get(), 8), 0);

    command(0x80, 3, 2);
    EXPECT_EQ(status() & 0x13, 0x01) << "no image: no transfer";

    // 174848 bytes are 683 sectors of 256, a plain 35-track D64, which opens as an image but is
    // refused by this controller.
    std::vector<BYTE> d64(174848, 0);
    std::ofstream(path("t.d64"), std::ios::binary).write((const char *)d64.data(), (std::streamsize)d64.size());
    image_ptr other = open_image(path("t.d64"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(wd1770_attach_image(other.get(), 8), -1);
    // The D81 is of the right kind, so unit 12 alone is the reason for the refusal; units run from
    // 8 to 11.
    EXPECT_EQ(wd1770_attach_image(image.get(), 12), -1);
    EXPECT_EQ(w->image, nullptr);
}

TEST_F(DriveChips, The1581CiaReadsSwitchesDiskChangeAndFeedsTheLed)
{
    // Unit 11 is index 3, so both switch bits read 1, while unit 8 has both at 0. Together the two
    // units show that the number is taken from the context.
    drive_context_t *d11 = drive_context[3];
    d11->drive->type = DRIVE_TYPE_1581;
    ciacore_reset(d11->cia1581);
    ciacore_reset(drv->cia1581);
    EXPECT_EQ(d11->drive->led_status, 1) << "reset lights the LED";
    EXPECT_EQ(cia1581_read(d11, 0x4000) & 0x18, 0x18) << "unit 11";
    EXPECT_EQ(cia1581_read(drv, 0x4000) & 0x18, 0x00) << "unit 8";

    std::ofstream(d81_path, std::ios::binary).write(std::string(D81_SIZE, '\0').data(), D81_SIZE);
    image_ptr image = open_image(d81_path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cia1581_read(d11, 0x4000) & 0x80, 0) << "no disk";
    // The attach time is read from this unit's own clock, so it is set before the image goes in.
    // The disk change then shows for 1800000 cycles, up to but not including 1802000.
    drive_clk[3] = 2000;
    ASSERT_EQ(wd1770_attach_image(image.get(), 11), 0);
    drive_clk[3] = 2000 + 1799999;
    EXPECT_EQ(cia1581_read(d11, 0x4000) & 0x80, 0) << "still changed";
    const CLOCK t = 2000 + 1800000;
    drive_clk[3] = t;
    EXPECT_EQ(cia1581_read(d11, 0x4000) & 0x80, 0x80);

    // LED on port A bit 6, side on bit 0.
    cia1581_store(d11, 0x4002, 0x41);
    // Bit 6 is now an output and carries the port's stored value, which is 0 after the reset, so
    // the LED goes dark.
    EXPECT_EQ(d11->drive->led_status, 0);
    d11->drive->led_active_ticks = 0;
    drive_clk[3] = t + 1000;
    cia1581_store(d11, 0x4000, 0x41);
    EXPECT_EQ(d11->drive->led_active_ticks, 0u) << "off time does not count";
    EXPECT_EQ(wd1770[3].side, 1);
    drive_clk[3] = t + 4000;
    cia1581_store(d11, 0x4000, 0x01);
    // The LED was lit from t + 1000 to t + 4000, and the time is added when it goes out. The 1000
    // dark cycles before that are left out.
    EXPECT_EQ(d11->drive->led_active_ticks, 3000u);
    EXPECT_EQ(d11->drive->led_status, 0);

    // Port B: DATA out pulls the bus; bit 6 is the write-protect sensor.
    cia1581_store(d11, 0x4003, 0x1a);
    // Bit 1 was made an output by the store before, and setting it pulls DATA low, which the bus
    // holds as a 0 in bit 7 of this unit's entry.
    cia1581_store(d11, 0x4001, 0x02);
    EXPECT_EQ(iecbus.drv_bus[11] & 0x80, 0) << "DATA pulled";
    cia1581_store(d11, 0x4001, 0x00);
    EXPECT_EQ(iecbus.drv_bus[11] & 0x80, 0x80);
    d11->drive->read_only = 0;
    EXPECT_EQ(cia1581_read(d11, 0x4001) & 0x40, 0x40);
    d11->drive->read_only = 1;
    EXPECT_EQ(cia1581_read(d11, 0x4001) & 0x40, 0);
    d11->drive->read_only = 0;
    // The controller's pointer is dropped while the image still exists, as the image is freed when
    // the test returns.
    wd1770[3].image = nullptr;
}

TEST_F(DriveChips, The1571SideSwitchWritesBackAndMovesBetweenTheHalves)
{
    drive_t *drive = drv->drive;
    drive->type = DRIVE_TYPE_1571;
    // The context is kept between tests, so the GCR buffer is created only if it does not exist
    // yet.
    if (drive->gcr == nullptr) {
        drive->gcr = gcr_create_image();
    }
    std::vector<BYTE> d71(D71_SIZE, 0);
    std::string p = path("t.d71");
    std::ofstream(p, std::ios::binary).write((const char *)d71.data(), (std::streamsize)d71.size());
    image_ptr image = open_image(p);
    ASSERT_NE(image, nullptr);
    // The head stands on track 18 before the attach, so that the track pointer and size used below
    // belong to that track.
    drive->current_half_track = 36;
    drive->side = 0;
    ASSERT_EQ(drive_image_attach(image.get(), 8), 0);

    BYTE sector[256];
    std::memset(sector, 0xa7, sizeof sector);
    ASSERT_EQ(gcr_write_sector(drive->gcr_track_start_ptr, (unsigned int)drive->gcr_current_track_size, sector, 18, 2),
              0);
    // The sector was written straight into the GCR buffer, past the drive's own write path, so the
    // track has to be marked as changed by hand.
    drive->gcr_dirty_track = 1;
    glue1571_side_set(1, drive);
    // The second side starts 35 tracks later, which is 70 half tracks: 36 + 70 = 106.
    EXPECT_EQ(drive->current_half_track, 106);
    EXPECT_EQ(drive->side, 1);
    EXPECT_EQ(drive->gcr_dirty_track, 0);
    std::vector<BYTE> file = read_all(p);
    // Tracks 1 to 17 hold 21 sectors each, so track 18, sector 2 is number 359 and starts at byte
    // 91904.
    size_t t18s2 = (size_t)(17 * 21 + 2) * 256;
    EXPECT_EQ(file[t18s2], 0xa7) << "the dirty track reached the image";
    EXPECT_EQ(file[t18s2 + 255], 0xa7);

    glue1571_side_set(0, drive);
    EXPECT_EQ(drive->current_half_track, 36);
    // The move depends on a change of side; taking off 70 again would put the head below track 1.
    glue1571_side_set(0, drive);
    EXPECT_EQ(drive->current_half_track, 36) << "same side, same track";
    drive_image_detach(image.get(), 8);
    drive->type = DRIVE_TYPE_NONE;
}

}  // namespace
