// Disk images on a true drive: the GCR tracks a sector image becomes (lengths, sector spacing,
// faked errors), which images suit which drive, the write-back of a written track with the
// 40-track extension, detach, and the fast-load hand-over into drive RAM.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "storage/gcr.h"
#include "storage/image_rig.h"

namespace {

// 683 sectors of 256 bytes: 17 tracks of 21, 7 of 19, 6 of 18 and 5 of 17. Error information adds
// 683 bytes, one per sector.
constexpr size_t D64_SIZE = 174848;

// Sector offset of track/sector in a 35-track D64.
size_t d64_offset(unsigned int track, unsigned int sector)
{
    size_t blocks = 0;
    for (unsigned int t = 1; t < track; t++) {
        blocks += disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t);
    }
    return (blocks + sector) * 256;
}

// Wraps at 256. As 13 is odd, no two sectors of a track share a first byte, so a block taken from
// the wrong sector fails the comparison.
BYTE pattern(unsigned int track, unsigned int sector, unsigned int i)
{
    return (BYTE)(track * 7 + sector * 13 + i);
}

std::vector<BYTE> make_d64(size_t extra_error_bytes = 0)
{
    std::vector<BYTE> d(D64_SIZE + extra_error_bytes, 0);
    for (unsigned int t = 1; t <= 35; t++) {
        for (unsigned int s = 0; s < disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
            for (unsigned int i = 0; i < 256; i++) {
                d[d64_offset(t, s) + i] = pattern(t, s, i);
            }
        }
    }
    // Bytes 162 and 163 of 18/0 hold the disk ID, written over the pattern; the drive's disk_id is
    // expected to match them after attaching.
    d[d64_offset(18, 0) + 162] = 'Z';
    d[d64_offset(18, 0) + 163] = 'T';
    for (size_t i = D64_SIZE; i < d.size(); i++) {
        d[i] = 1;  // no error
    }
    return d;
}

std::vector<BYTE> read_all(const std::string &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class DriveImage : public ImageTest {
protected:
    drive_t *drive = nullptr;

    // The drive contexts outlive a test, so the fields that tests change are set anew here. Half
    // tracks count two per track: 36 is track 18.
    void SetUp() override
    {
        ImageTest::SetUp();
        drive_setup_context();
        drive = drive_context[0]->drive;
        if (drive->gcr == nullptr) {
            drive->gcr = gcr_create_image();
        }
        drive->type = DRIVE_TYPE_1541;
        drive->image = nullptr;
        drive->current_half_track = 36;
        drive->gcr_dirty_track = 0;
        drive->extend_image_policy = DRIVE_EXTEND_NEVER;
        drive_image_init_track_size_d64(drive);
    }

    void TearDown() override
    {
        if (drive->image != nullptr) {
            // The test's image_ptr has gone out of scope by now, so the drive's pointer is dropped
            // before the next test could follow it.
            drive->image = nullptr;
        }
        ImageTest::TearDown();
    }

    // The temporary stream closes the file at the end of its statement, before the image is
    // opened. The drive keeps a bare pointer, so the caller holds the returned image until it
    // detaches. A refused image is returned as well, with expect at -1.
    image_ptr attach(const std::vector<BYTE> &bytes, const char *name = "t.d64", int expect = 0)
    {
        std::string p = path(name);
        std::ofstream(p, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        image_ptr image = open_image(p);
        EXPECT_NE(image, nullptr);
        if (image != nullptr) {
            EXPECT_EQ(drive_image_attach(image.get(), 8), expect);
        }
        return image;
    }

    BYTE *track(unsigned int t)
    {
        return drive->gcr->data + (size_t)(t - 1) * NUM_MAX_BYTES_TRACK;
    }

    // The 260 decoded bytes of a sector's data block, or false when it cannot be found.
    bool decode(unsigned int t, unsigned int s, BYTE *out)
    {
        unsigned int size = drive->gcr->track_size[t - 1];
        BYTE *header = gcr_find_sector_header(t, s, track(t), size);
        BYTE *data = header != nullptr ? gcr_find_sector_data(header, track(t), size) : nullptr;
        if (data == nullptr) {
            return false;
        }
        gcr_convert_GCR_to_sector(out, data, track(t), size);
        return true;
    }
};

TEST_F(DriveImage, A35TrackD64BecomesTracksOfTheZoneLengthsThatDecodeBack)
{
    std::vector<BYTE> d64 = make_d64();
    image_ptr image = attach(d64);
    ASSERT_EQ(drive->image, image.get());
    EXPECT_EQ(drive->gcr_image_loaded, 1);
    EXPECT_EQ(drive->disk_id[0], 'Z');
    struct {
        unsigned int track;
        unsigned int size;
        int spacing;
    } const zones[] = { { 1, 7692, 362 }, { 17, 7692, 362 }, { 18, 7142, 371 }, { 25, 6666, 366 },
                        { 31, 6250, 363 }, { 35, 6250, 363 } };
    // Spacing times sector count has to fit the track: 21 * 362 = 7602 of 7692 bytes, 17 * 363 =
    // 6171 of 6250, the rest being the gap behind the last sector. Distances are taken from sector
    // 0, so the sectors must follow in order without wrapping round the buffer's end.
    for (const auto &z : zones) {
        SCOPED_TRACE(z.track);
        EXPECT_EQ(drive->gcr->track_size[z.track - 1], z.size);
        unsigned int n = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, z.track);
        BYTE *first = gcr_find_sector_header(z.track, 0, track(z.track), z.size);
        for (unsigned int s = 0; s < n; s++) {
            BYTE *h = gcr_find_sector_header(z.track, s, track(z.track), z.size);
            ASSERT_NE(h, nullptr) << "sector " << s;
            EXPECT_EQ(h - first, (long)s * z.spacing);
        }
    }
    for (unsigned int t = 1; t <= 35; t++) {
        for (unsigned int s = 0; s < disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t); s++) {
            BYTE block[GCR_DATA_BLOCK_BYTES];
            ASSERT_TRUE(decode(t, s, block)) << t << "/" << s;
            ASSERT_EQ(block[0], 0x07);
            for (unsigned int i = 0; i < 256; i++) {
                ASSERT_EQ(block[1 + i], d64[d64_offset(t, s) + i]) << t << "/" << s << " byte " << i;
            }
        }
    }
}

TEST_F(DriveImage, ErrorBytesFakeTheirErrors)
{
    // Error bytes number the errors from 1 (no error): 3 is error 21, 4 error 22, 5 error 23.
    const size_t error_at = D64_SIZE + 4 * 21 + 3;  // track 5 sector 3
    {
        std::vector<BYTE> d = make_d64(683);
        d[error_at] = 3;
        image_ptr image = attach(d, "e21.d64");
        unsigned int size = drive->gcr->track_size[4];
        // The error byte of one sector blanks its whole track, while 6/3 on the next track still
        // decodes.
        EXPECT_TRUE(std::all_of(track(5), track(5) + size, [](BYTE b) { return b == 0; })) << "no SYNC on track 5";
        BYTE block[GCR_DATA_BLOCK_BYTES];
        EXPECT_TRUE(decode(6, 3, block));
        drive_image_detach(image.get(), 8);
    }
    for (BYTE code : { 22, 23 }) {
        SCOPED_TRACE((int)code);
        std::vector<BYTE> d = make_d64(683);
        d[error_at] = (BYTE)(code - 18);
        image_ptr image = attach(d, "e.d64");
        BYTE block[GCR_DATA_BLOCK_BYTES];
        ASSERT_TRUE(decode(5, 3, block));
        BYTE sum = 0;
        for (int i = 1; i <= 256; i++) {
            sum ^= block[i];
        }
        // Error 22 spoils the block mark and leaves the checksum right; error 23 keeps the mark
        // and inverts the checksum. The pattern holds each byte value once, so the XOR is 0 and
        // its inverse $FF. The cast is needed because ~ yields an int.
        EXPECT_EQ(block[0], code == 22 ? 0xff : 0x07);
        EXPECT_EQ(block[257], code == 23 ? (BYTE)~sum : sum);
        drive_image_detach(image.get(), 8);
    }
}

TEST_F(DriveImage, ImagesSuitTheirDrives)
{
    std::vector<BYTE> d71(D64_SIZE * 2, 0);
    d71[d64_offset(18, 0) + 162] = 'A';
    image_ptr image71 = attach(d71, "t.d71", -1);
    EXPECT_EQ(drive->image, nullptr) << "a D71 on a 1541";

    drive->type = DRIVE_TYPE_1571;
    image_ptr image = attach(make_d64());
    EXPECT_EQ(drive->gcr->track_size[0], 7692u);
    // Index 35 is track 36, the first of the second side, and index 69 is track 70: a one-sided
    // D64 still gets lengths for both sides.
    EXPECT_EQ(drive->gcr->track_size[35], 7692u) << "1571 lengths on the second side";
    EXPECT_EQ(drive->gcr->track_size[69], 6250u);
    drive_image_detach(image.get(), 8);

    drive->type = DRIVE_TYPE_1541;
    std::vector<BYTE> bad = make_d64(683);
    // Error byte 357 belongs to 18/0, the sector with the disk ID, so attaching fails although the
    // other sectors are marked good.
    bad[D64_SIZE + d64_offset(18, 0) / 256] = 2;  // error 20
    image_ptr unreadable = attach(bad, "bad.d64", -1);
    EXPECT_EQ(drive->image, nullptr) << "an unreadable 18/0 leaves no image";

    BYTE id[2] = { 'A', 'B' };
    // A marker to show that the 2031 call leaves this byte alone; the same call on a 1541 then
    // puts the ID at $16 and the track at $22.
    drive_context[0]->cpud->drive_ram[0x12] = 0x99;
    drive->type = DRIVE_TYPE_2031;
    drive_set_disk_memory(id, 18, 1, drive_context[0]);
    EXPECT_EQ(drive_context[0]->cpud->drive_ram[0x12], 0x99) << "a 2031 is left alone";
    drive->type = DRIVE_TYPE_1541;
    drive_set_disk_memory(id, 18, 1, drive_context[0]);
    EXPECT_EQ(drive_context[0]->cpud->drive_ram[0x16], 'A');
    EXPECT_EQ(drive_context[0]->cpud->drive_ram[0x22], 18);
}

TEST_F(DriveImage, WrittenTrack36FollowsTheExtendPolicy)
{
    struct {
        int policy;
        // 196608 is D64_SIZE plus five tracks of 17 sectors, 21760 bytes: the image grows to 40
        // tracks at once, not by the one track written.
        size_t size_after;
    } const cases[] = { { DRIVE_EXTEND_NEVER, D64_SIZE }, { DRIVE_EXTEND_ASK, D64_SIZE }, { DRIVE_EXTEND_ACCESS, 196608 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policy);
        image_ptr image = attach(make_d64(), "x.d64");
        drive->extend_image_policy = c.policy;
        drive_set_half_track(72, drive);
        unsigned int size = drive->gcr->track_size[35];
        // Alternating bits contain no SYNC, so the filler cannot be taken for the start of a
        // sector.
        std::memset(track(36), 0x55, NUM_MAX_BYTES_TRACK);
        for (unsigned int s = 0; s < 17; s++) {
            BYTE buffer[GCR_DATA_BLOCK_BYTES] = { 0x07 };
            BYTE sum = 0;
            for (unsigned int i = 0; i < 256; i++) {
                buffer[1 + i] = pattern(36, s, i);
                sum ^= buffer[1 + i];
            }
            buffer[257] = sum;
            gcr_convert_sector_to_GCR(buffer, track(36) + s * 363, 36, s, 'Z', 'T', 0);
        }
        ASSERT_LE(17u * 363u, size);
        drive->gcr_dirty_track = 1;
        drive_gcr_data_writeback(drive);
        std::vector<BYTE> file = read_all(path("x.d64"));
        EXPECT_EQ(file.size(), c.size_after);
        if (c.policy == DRIVE_EXTEND_ACCESS) {
            // pattern(36, 0, 5) is 257, which wraps to 1, and so differs from the zeros of a track
            // that was added but not written.
            EXPECT_EQ(file[D64_SIZE + 5], pattern(36, 0, 5)) << "track 36 written";
            EXPECT_EQ(file[D64_SIZE + 17 * 256 + 5], 0) << "track 37 zero";
            EXPECT_EQ(drive->gcr_dirty_track, 0);
        } else {
            EXPECT_EQ(drive->gcr_dirty_track, 1) << "nothing written, the track stays dirty";
        }
        if (c.policy == DRIVE_EXTEND_ASK) {
            EXPECT_EQ(drive->ask_extend_disk_image, 0) << "after a no, not asked again";
        }
        // Detaching writes a dirty track back, so the flag is cleared first to keep the refused
        // cases from trying again.
        drive->gcr_dirty_track = 0;
        drive_image_detach(image.get(), 8);
    }
}

// Its error bytes lie where track 36 would go: no policy grows such an image.
TEST_F(DriveImage, AD64WithErrorInfoIsNeverExtended)
{
    std::vector<BYTE> d = make_d64(683);
    image_ptr image = attach(d, "err.d64");
    drive->extend_image_policy = DRIVE_EXTEND_ACCESS;
    drive_set_half_track(72, drive);
    drive->gcr_dirty_track = 1;
    testing::internal::CaptureStdout();
    drive_gcr_data_writeback(drive);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("error information"), std::string::npos) << log;
    EXPECT_EQ(read_all(path("err.d64")), d) << "the file is as it was";
    EXPECT_EQ(image->tracks, 35);
    drive->gcr_dirty_track = 0;
    drive_image_detach(image.get(), 8);
}

// The zone of tracks 18-24 holds 19 sectors; the twentieth of a D67 is neither coded nor written.
TEST_F(DriveImage, AD67TrackIsWrittenBackWithoutItsTwentiethSector)
{
    std::vector<BYTE> d(176640, 0);
    size_t t18 = 0;
    for (unsigned int t = 1; t < 18; t++) {
        // A D67 has 20 sectors instead of 19 on tracks 18 to 24, seven more in all, hence 690 *
        // 256 = 176640 bytes. Track 18 still starts at 91392.
        t18 += disk_image_sector_per_track(DISK_IMAGE_TYPE_D67, t) * 256;
    }
    // Marks the sector that never enters the GCR track. Writing back a full 20 sectors would
    // replace these bytes with something the track does not contain.
    std::memset(&d[t18 + 19 * 256], 0x3c, 256);
    image_ptr image = attach(d, "t.d67");
    ASSERT_EQ(image->type, DISK_IMAGE_TYPE_D67);
    drive_set_half_track(36, drive);
    BYTE sector[256];
    std::memset(sector, 0xa7, sizeof sector);
    ASSERT_EQ(gcr_write_sector(track(18), drive->gcr->track_size[17], sector, 18, 2), 0);
    drive->gcr_dirty_track = 1;
    testing::internal::CaptureStdout();
    drive_gcr_data_writeback(drive);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
    std::vector<BYTE> file = read_all(path("t.d67"));
    EXPECT_EQ(file[t18 + 2 * 256 + 7], 0xa7) << "the written sector reached the image";
    EXPECT_EQ(file[t18 + 19 * 256 + 7], 0x3c) << "sector 19 spared";
    drive_image_detach(image.get(), 8);
}

TEST_F(DriveImage, DetachWritesTheDirtyTrackBackFirst)
{
    image_ptr image = attach(make_d64());
    drive_set_half_track(2, drive);
    BYTE sector[256];
    std::memset(sector, 0xa7, sizeof sector);
    ASSERT_EQ(gcr_write_sector(track(1), drive->gcr->track_size[0], sector, 1, 4), 0);
    drive->gcr_dirty_track = 1;
    drive_clk[0] = 100000;
    EXPECT_EQ(drive_image_detach(image.get(), 8), 0);
    EXPECT_EQ(drive->image, nullptr);
    EXPECT_EQ(drive->detach_clk, 100000u);
    // The GCR data is gone after the detach, yet the file read below has the new sector, so the
    // write-back must have come before the clearing.
    EXPECT_TRUE(std::all_of(track(1), track(1) + 7928, [](BYTE b) { return b == 0; })) << "GCR data cleared";
    std::vector<BYTE> file = read_all(path("t.d64"));
    EXPECT_EQ(file[d64_offset(1, 4) + 10], 0xa7);
    EXPECT_EQ(file[d64_offset(1, 5) + 10], pattern(1, 5, 10));
}

// A formatting drive writes a whole track from wherever the head is, so the sectors sit at some bit
// of the buffer rather than on a byte; a sector's data block rewritten later may sit at another.
TEST_F(DriveImage, TracksWrittenAtAnyBitPhaseReachTheImage)
{
    for (unsigned int shift = 0; shift < 8; shift++) {
        SCOPED_TRACE(shift);
        image_ptr image = attach(make_d64());
        drive_set_half_track(10, drive);
        const unsigned int size = drive->gcr->track_size[4];
        BYTE sector[256];
        std::memset(sector, 0x5e, sizeof sector);
        ASSERT_EQ(gcr_write_sector(track(5), size, sector, 5, 7), 0);
        // The whole track moved on by `shift` bits, round the end of the buffer.
        std::vector<BYTE> old(track(5), track(5) + size);
        for (unsigned int i = 0; i < size; i++) {
            const unsigned int prev = old[(i + size - 1) % size];
            // With shift 3, a byte $F0 after $05 becomes $1E from its own upper bits plus $A0 from
            // the three bits moved in, $BE. Byte 0 takes its bits from the last byte, so the track
            // stays a closed ring.
            track(5)[i] = (BYTE)((old[i] >> shift) | (shift ? prev << (8 - shift) : 0));
        }
        drive->gcr_dirty_track = 1;
        testing::internal::CaptureStdout();
        drive_gcr_data_writeback(drive);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("Could not"), std::string::npos) << log;
        std::vector<BYTE> file = read_all(path("t.d64"));
        EXPECT_EQ(file[d64_offset(5, 7) + 99], 0x5e);
        // The neighbour must keep its pattern value, 238, which a swapped or misread sector would
        // not give.
        EXPECT_EQ(file[d64_offset(5, 8) + 99], pattern(5, 8, 99));
        drive_image_detach(image.get(), 8);
    }
}

}  // namespace
