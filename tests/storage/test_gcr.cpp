/*
 * Checks the GCR coder first on tracks held in plain vectors, then through G64 files opened with
 * the disk image calls. The memory tests build a track from a known data block, search and read
 * it, and compare the bytes with the block they started from. The file tests share a fixture that
 * creates a fresh image for each test, which the test may patch before opening it. An image opened
 * with a gcr disk attached loads its tracks into that disk, while one without works on the file
 * alone. The last test compares the coder with tracks written by cc1541.
 */
#include "storage/image_rig.h"

#include <cstring>
#include <vector>

#include "storage/gcr.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Builds a decoded data block: mark 0x07 at index 0, 256 data bytes, their XOR at index 257, zeros
// after it. Data starts at fill + 1 and wraps at 256, so fill 0x10 gives 0x11 first and 0x10 last.
// Each byte value occurs exactly once, so the XOR comes to 0 for any fill.
std::vector<BYTE> data_block(BYTE fill)
{
    std::vector<BYTE> block(GCR_DATA_BLOCK_BYTES, 0);
    block[0] = 0x07;
    BYTE sum = 0;
    for (int i = 1; i <= 256; i++) {
        block[i] = (BYTE)(fill + i);
        sum ^= block[i];
    }
    block[257] = sum;
    return block;
}

// A track of `size` gap bytes holding one coded sector at `at`, wrapping past the end.
std::vector<BYTE> track_with_sector(unsigned int size, unsigned int at, unsigned int track, unsigned int sector,
                                    BYTE error, BYTE fill = 0x10)
{
    // The coder leaves the header gap as it finds it, so the buffer starts as 0x55 to give that
    // gap the same bytes as the rest of the track.
    std::vector<BYTE> coded(GCR_SECTOR_BYTES, 0x55);
    gcr_convert_sector_to_GCR(data_block(fill).data(), coded.data(), track, sector, 0x41, 0x42, error);
    std::vector<BYTE> t(size, 0x55);
    for (unsigned int i = 0; i < GCR_SECTOR_BYTES; i++) {
        t[(at + i) % size] = coded[i];
    }
    return t;
}

// The BYTE casts keep bytes of 0x80 and up from being sign-extended where char is signed: f8 1e
// must give 0x1ef8.
unsigned int le16(const std::string &s, size_t at)
{
    return (BYTE)s[at] | ((BYTE)s[at + 1] << 8);
}

unsigned int le32(const std::string &s, size_t at)
{
    return le16(s, at) | (le16(s, at + 2) << 16);
}

TEST(Gcr, FourBytesCodeToFiveAndBack)
{
    const BYTE in[4] = { 0x08, 0x00, 0x01, 0x02 };
    BYTE gcr[5];
    // Eight nibbles become eight 5-bit groups, 40 bits in all. Here 0x08 gives 01010 01001 and
    // 0x00 gives 01010 01010, so the output starts 01010010 01010100, which is 0x52 0x54.
    gcr_convert_4bytes_to_GCR(in, gcr);
    const BYTE want[5] = { 0x52, 0x54, 0xa5, 0x2d, 0x52 };
    EXPECT_EQ(memcmp(gcr, want, 5), 0);
    BYTE out[4];
    gcr_convert_GCR_to_4bytes(gcr, out);
    EXPECT_EQ(memcmp(out, in, 4), 0);

    // Every byte value survives the trip; groups that are no code decode to nibble 0.
    for (int v = 0; v < 256; v++) {
        const BYTE b[4] = { (BYTE)v, (BYTE)~v, (BYTE)(v * 7), 0 };
        gcr_convert_4bytes_to_GCR(b, gcr);
        gcr_convert_GCR_to_4bytes(gcr, out);
        ASSERT_EQ(memcmp(out, b, 4), 0) << v;
    }
    const BYTE junk[5] = { 0x00, 0x00, 0x00, 0x00, 0x00 };
    gcr_convert_GCR_to_4bytes(junk, out);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    // 0x0a (nibble 0) then 0x1f (no code) then 0x09 (nibble 8) ...: 01010 11111 01001 ...
    const BYTE mixed[5] = { 0x57, 0xd2, 0x52, 0x94, 0xa5 };
    gcr_convert_GCR_to_4bytes(mixed, out);
    EXPECT_EQ(out[0], 0x00);
    // The third group, 01001, is nibble 8 and the fourth, 00101, is no code, so the byte is 0x80:
    // one bad group zeroes its own nibble and leaves its neighbour intact.
    EXPECT_EQ(out[1], 0x80);
}

// Pins the coded layout the other tests index into: sync at 0 to 4, header at 5 to 14, gap at 15
// to 23, second sync at 24 to 28, data block from 29. The 0xee fill shows which bytes the coder
// leaves alone.
TEST(Gcr, SectorLayoutAndFakedErrors)
{
    std::vector<BYTE> coded(GCR_SECTOR_BYTES, 0xee);
    const std::vector<BYTE> block = data_block(3);
    gcr_convert_sector_to_GCR(block.data(), coded.data(), 18, 4, 0x41, 0x42, 0);
    for (int i : { 0, 4, 24, 28 }) {
        EXPECT_EQ(coded[i], 0xff) << i;
    }
    for (int i = 15; i < 24; i++) {
        EXPECT_EQ(coded[i], 0xee) << "the header gap stays the caller's";
    }
    BYTE header[8];
    gcr_convert_GCR_to_4bytes(&coded[5], header);
    gcr_convert_GCR_to_4bytes(&coded[10], header + 4);
    // The header holds its mark, checksum, sector, track and the two ID bytes in the reverse of
    // the argument order, then two 0x0f fillers. The checksum is the XOR of the four middle
    // values: 4 ^ 18 ^ 0x41 ^ 0x42 = 0x15.
    const BYTE want[8] = { 0x08, 4 ^ 18 ^ 0x41 ^ 0x42, 4, 18, 0x42, 0x41, 0x0f, 0x0f };
    EXPECT_EQ(memcmp(header, want, 8), 0);
    BYTE back[GCR_DATA_BLOCK_BYTES];
    gcr_convert_GCR_to_sector(back, &coded[29], coded.data(), GCR_SECTOR_BYTES);
    EXPECT_EQ(memcmp(back, block.data(), GCR_DATA_BLOCK_BYTES), 0);

    struct Case {
        BYTE error;
        bool found;
    };
    // Of these codes only 20 must hide the sector from the header search. Sectors coded with 27,
    // 29 or 21 are still found, and their data must read back whole.
    for (const Case c : { Case{ 0, true }, Case{ 20, false }, Case{ 27, true }, Case{ 29, true }, Case{ 21, true } }) {
        SCOPED_TRACE((int)c.error);
        std::vector<BYTE> t = track_with_sector(7000, 100, 18, 4, c.error);
        EXPECT_EQ(gcr_find_sector_header(18, 4, t.data(), 7000) != nullptr, c.found);
        BYTE data[256];
        ASSERT_EQ(gcr_read_sector(t.data(), 7000, data, 18, 4), c.found ? 0 : -1);
        if (c.found) {
            EXPECT_EQ(memcmp(data, data_block(0x10).data() + 1, 256), 0);
        }
    }
}

TEST(Gcr, SearchesWrapAroundTheTrack)
{
    const unsigned int size = 6250;
    // Sync and header straddle the end; the data block lies at the start.
    for (unsigned int at : { size - 3, size - 7, size - 12, size - 200 }) {
        SCOPED_TRACE(at);
        std::vector<BYTE> t = track_with_sector(size, at, 5, 2, 0);
        BYTE *h = gcr_find_sector_header(5, 2, t.data(), size);
        ASSERT_NE(h, nullptr);
        // The returned pointer lies 10 bytes past the start of the sync: 5 sync bytes plus the
        // first coded header group. For at = 6247 that is 6257 % 6250 = 7, so callers must wrap
        // when they step back from it.
        EXPECT_EQ((unsigned int)(h - t.data()), (at + 10) % size);
        BYTE data[256];
        ASSERT_EQ(gcr_read_sector(t.data(), size, data, 5, 2), 0);
        EXPECT_EQ(memcmp(data, data_block(0x10).data() + 1, 256), 0);
        // A written sector wraps the same way and reads back.
        BYTE mine[256];
        memset(mine, 0x3c, sizeof mine);
        ASSERT_EQ(gcr_write_sector(t.data(), size, mine, 5, 2), 0);
        ASSERT_EQ(gcr_read_sector(t.data(), size, data, 5, 2), 0);
        EXPECT_EQ(memcmp(data, mine, 256), 0);
        // Sector 3 was never put on the track, so a match on the track number alone must not
        // count.
        EXPECT_EQ(gcr_find_sector_header(5, 3, t.data(), size), nullptr);
    }
    // Nothing but sync, nothing but gap, and no track at all.
    std::vector<BYTE> ff(size, 0xff), gap(size, 0x55);
    BYTE data[256];
    EXPECT_EQ(gcr_find_sector_header(1, 0, ff.data(), size), nullptr);
    EXPECT_EQ(gcr_find_sector_data(ff.data(), ff.data(), size), nullptr);
    EXPECT_EQ(gcr_find_sector_data(gap.data(), gap.data(), size), nullptr);
    EXPECT_EQ(gcr_read_sector(gap.data(), size, data, 1, 0), -1);
    EXPECT_EQ(gcr_write_sector(ff.data(), size, data, 1, 0), -1);
    EXPECT_EQ(gcr_read_sector(gap.data(), 0, data, 1, 0), -1);
    // A data block farther than 500 bytes from its header is not found.
    std::vector<BYTE> far = track_with_sector(size, 0, 1, 0, 0);
    std::vector<BYTE> moved(far);
    // The data part moves from 24 to 624, and the fill then covers 15 to 623, wiping the old copy
    // up to the moved sync. The header stays valid, so the read can fail only for want of a data
    // block within reach.
    memmove(&moved[24 + 600], &far[24], GCR_SECTOR_BYTES - 24);
    memset(&moved[15], 0x55, 600 + 9);
    EXPECT_EQ(gcr_read_sector(moved.data(), size, data, 1, 0), -1);
}

// Gives each test its own new G64 in the path g64. Tests may alter the file through patch or
// write_file before they open it.
class G64 : public ImageTest {
protected:
    std::string g64;

    void SetUp() override
    {
        ImageTest::SetUp();
        g64 = path("t.g64");
        ASSERT_EQ(fsimage_create(g64.c_str(), DISK_IMAGE_TYPE_G64), 0);
    }

    // Overwrites bytes in place by rewriting the whole file. As long as at plus the length lies
    // inside the file, its size and all later offsets stay the same.
    void patch(size_t at, const std::string &bytes)
    {
        std::string s = read_file(g64);
        s.replace(at, bytes.size(), bytes);
        write_file(g64, s);
    }
};

TEST_F(G64, TemplateHoldsEveryEmptySector)
{
    const std::string s = read_file(g64);
    // The explicit length 12 is needed because the header has a zero byte after the signature.
    // Byte 9 is 0x54, or 84 half tracks, and the last two bytes give the largest track, 0x1ef8 =
    // 7928.
    EXPECT_EQ(s.substr(0, 12), std::string("GCR-1541\0\x54\xf8\x1e", 12));
    // The track table has 84 four-byte entries from 12 to 347, the speed table the same from 348
    // to 683, and records start at 684. Whole tracks use every second entry, hence the step of 8,
    // and the half tracks between them hold 0. A record is a two-byte length plus 7928 bytes, so
    // 7930 apart.
    for (unsigned int i = 0; i < 42; i++) {
        EXPECT_EQ(le32(s, 12 + 8 * i), 684 + 7930 * i);
        EXPECT_EQ(le32(s, 16 + 8 * i), 0u);
        EXPECT_EQ(le32(s, 348 + 8 * i), disk_image_speed_map_1541(i));
        const unsigned int sizes[4] = { 6250, 6666, 7142, 7692 };
        EXPECT_EQ(le16(s, 684 + 7930 * i), sizes[disk_image_speed_map_1541(i)]);
    }
    image_ptr image = open_image(g64);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, DISK_IMAGE_TYPE_G64);
    EXPECT_EQ(image->tracks, 42);
    for (unsigned int track : { 1u, 18u, 25u, 42u }) {
        const unsigned int n = disk_image_sector_per_track(1541, track);
        // Runs one past the last sector on purpose, since sector n must be refused. The 0x77 fill
        // proves that the zeros came from the image and not from the buffer.
        for (unsigned int sector = 0; sector <= n; sector++) {
            BYTE buf[256];
            memset(buf, 0x77, sizeof buf);
            CaptureStdout();
            const int rc = disk_image_read_sector(image.get(), buf, track, sector);
            GetCapturedStdout();
            if (sector == n) {
                EXPECT_EQ(rc, -1) << track << "/" << sector;
            } else {
                ASSERT_EQ(rc, 0) << track << "/" << sector;
                EXPECT_EQ(std::string((char *)buf, 256), std::string(256, '\0'));
            }
        }
    }
}

TEST_F(G64, SectorWritesReachTheFileWithAndWithoutALoadedDisk)
{
    BYTE mine[256];
    for (int i = 0; i < 256; i++) {
        mine[i] = (BYTE)(i * 3);
    }
    {
        image_ptr image = open_image(g64);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(disk_image_write_sector(image.get(), mine, 18, 7), 0);
    }
    gcr_t *gcr = gcr_create_image();
    image_ptr image = new_image(g64);
    // The disk must be attached before the open, because it is the open that fills it. Its arrays
    // count from 0, with NUM_MAX_BYTES_TRACK bytes for each track: index 17 is track 18.
    image->gcr = gcr;
    ASSERT_EQ(disk_image_open(image.get()), 0);
    EXPECT_EQ(gcr->track_size[0], 7692u);
    EXPECT_EQ(gcr->track_size[41], 6250u);
    EXPECT_EQ(gcr->speed_zone[17 * NUM_MAX_BYTES_TRACK + 100], 2);
    BYTE buf[256];
    ASSERT_EQ(disk_image_read_sector(image.get(), buf, 18, 7), 0);
    EXPECT_EQ(memcmp(buf, mine, 256), 0);
    // Through the loaded disk: both the disk in memory and the file change.
    memset(mine, 0xa9, sizeof mine);
    ASSERT_EQ(disk_image_write_sector(image.get(), mine, 30, 17), 0);
    ASSERT_EQ(gcr_read_sector(gcr->data + 29 * NUM_MAX_BYTES_TRACK, gcr->track_size[29], buf, 30, 17), 0);
    EXPECT_EQ(memcmp(buf, mine, 256), 0);
    // Detaching the disk makes the next read go to the file, which shows that the write above
    // reached both places. The test still owns gcr and destroys it after the image.
    image->gcr = nullptr;
    ASSERT_EQ(disk_image_read_sector(image.get(), buf, 30, 17), 0);
    EXPECT_EQ(memcmp(buf, mine, 256), 0);
    image.reset();
    gcr_destroy_image(gcr);
    // Rewriting sectors happens inside the existing records, so the file keeps its created size of
    // 684 + 42 * 7930 = 333744 bytes.
    EXPECT_EQ(read_file(g64).size(), 684u + 42 * 7930);
}

TEST_F(G64, TrackWithoutARecord)
{
    // A zero offset in track 36's table entry means the track has no record. Reading it still
    // succeeds and gives 6250 bytes of 0xff, all sync, so a sector write finds no header and
    // fails.
    patch(12 + 8 * 35, std::string(4, '\0'));
    image_ptr image = open_image(g64);
    ASSERT_NE(image, nullptr);
    std::vector<BYTE> buf(NUM_MAX_BYTES_TRACK, 0);
    int size = 0;
    ASSERT_EQ(disk_image_read_track(image.get(), 36, buf.data(), &size), 0);
    EXPECT_EQ(size, 6250);
    EXPECT_EQ(std::string((char *)buf.data(), buf.size()), std::string(NUM_MAX_BYTES_TRACK, '\xff'));
    BYTE data[256] = {};
    CaptureStdout();
    EXPECT_EQ(disk_image_write_sector(image.get(), data, 36, 0), -1);
    EXPECT_NE(GetCapturedStdout().find("Could not find track 36 sector 0 in disk image"), std::string::npos);

    // Writing the whole track appends a record and points the table at it.
    const size_t before = read_file(g64).size();
    std::vector<BYTE> track = track_with_sector(6250, 0, 36, 0, 0);
    // The 0x99 tail lies beyond the 6250 bytes of the track, so the check below can tell that the
    // writer cleared it before storing the full-length record.
    track.resize(NUM_MAX_BYTES_TRACK, 0x99);
    ASSERT_EQ(disk_image_write_track(image.get(), 36, 6250, nullptr, track.data()), 0);
    EXPECT_EQ(track[6250], 0) << "the caller's bytes past the size are cleared";
    const std::string s = read_file(g64);
    // The new record is a two-byte length and a full-size track area, whatever the track's own
    // size. It starts at the old end of the file, which is the offset the table must now hold.
    EXPECT_EQ(s.size(), before + 2 + NUM_MAX_BYTES_TRACK);
    EXPECT_EQ(le32(s, 12 + 8 * 35), before);
    ASSERT_EQ(disk_image_read_sector(image.get(), data, 36, 0), 0);
}

TEST_F(G64, LoaderAndTrackWriterRefusals)
{
    struct Case {
        const char *what;
        size_t at;
        std::string bytes;
        // True when a plain open, without a disk to load into, accepts the file. Such a file must
        // then fail in the full load.
        bool probe;
        const char *message;
    };
    // Values are little-endian: 87 13 is 4999, f9 1e is 7929, one above the header's 7928, and 0c
    // 1e is 7692. Offset 684 is the length field of track 1's record.
    const Case cases[] = {
        { "82 half tracks", 9, "\x52", true,
          "Unexpected GCR image file constants found, ZUVO is unable to work with." },
        { "short track record", 684, std::string("\x87\x13", 2), true, "Track field length 4999 is not supported." },
        { "long track record", 684, std::string("\xf9\x1e", 2), true, "Track field length 7929 is not supported." },
        { "version 1", 8, "\x01", false, "Import GCR: Unknown GCR image version 1." },
        { "largest track 7692", 10, "\x0c\x1e", false, "Import GCR: Invalid track field number 7692." },
    };
    const std::string pristine = read_file(g64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(g64, pristine);
        patch(c.at, c.bytes);
        CaptureStdout();
        image_ptr plain = open_image(g64);
        std::string log = GetCapturedStdout();
        EXPECT_EQ(plain != nullptr, c.probe) << log;
        if (!c.probe) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            continue;
        }
        gcr_t *gcr = gcr_create_image();
        plain->gcr = gcr;
        CaptureStdout();
        EXPECT_EQ(disk_image_read_gcr_image(plain.get()), -1);
        log = GetCapturedStdout();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // The image goes before the next one takes over the same gcr, so the two never share it.
        plain.reset();
        // With a disk to load into, the probe itself refuses the file.
        image_ptr loaded = new_image(g64);
        loaded->gcr = gcr;
        CaptureStdout();
        EXPECT_EQ(disk_image_open(loaded.get()), -1);
        GetCapturedStdout();
        loaded.reset();
        gcr_destroy_image(gcr);
    }

    write_file(g64, pristine);
    image_ptr image = open_image(g64);
    ASSERT_NE(image, nullptr);
    std::vector<BYTE> track(NUM_MAX_BYTES_TRACK, 0x55), zones(NUM_MAX_BYTES_TRACK, 3);
    // One byte of a different zone is enough to make the track mixed and have it refused. It is
    // set back to 3 below so that the read-only flag alone causes the next refusal.
    zones[500] = 2;
    CaptureStdout();
    EXPECT_EQ(disk_image_write_track(image.get(), 1, 7692, zones.data(), track.data()), -1);
    zones[500] = 3;
    image->read_only = 1;
    EXPECT_EQ(disk_image_write_track(image.get(), 1, 7692, zones.data(), track.data()), -1);
    image->read_only = 0;
    EXPECT_EQ(disk_image_write_track(image.get(), 43, 7692, zones.data(), track.data()), -1);
    EXPECT_EQ(disk_image_write_track(image.get(), 0, 7692, zones.data(), track.data()), -1);
    BYTE data[256] = {};
    EXPECT_EQ(disk_image_read_sector(image.get(), data, 0, 0), -1);
    EXPECT_EQ(disk_image_read_sector(image.get(), data, 43, 0), -1);
    const std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Saving different speed zones is not supported yet."), std::string::npos) << log;
    EXPECT_NE(log.find("Attempt to write to read-only disk image."), std::string::npos) << log;
    image.reset();
    // Every refusal must leave the file byte for byte as it was. The image is closed first, and
    // the plain == keeps a failure from printing two whole images.
    EXPECT_TRUE(read_file(g64) == pristine);
}

TEST_F(G64, SpeedZoneMapsLoadTwoBitsAByte)
{
    // Point track 1's speed entry at a map appended to the file: zones 0,1,2,3 repeating.
    std::string s = read_file(g64);
    const size_t map_at = s.size();
    // A map packs four zones into a byte, highest bits first: 0x1b is 00 01 10 11, giving 0, 1, 2,
    // 3. The + 3 rounds up, so 7692 track bytes need 1923 map bytes.
    s += std::string((7692 + 3) / 4, '\x1b');
    write_file(g64, s);
    // The entry is the map's offset, low byte first: 333744 is 0x0517b0, stored as b0 17 05 00.
    // Values 0 to 3 in this table are plain zones, so an offset is told apart by its size.
    const std::string entry = { (char)(map_at & 0xff), (char)((map_at >> 8) & 0xff), (char)(map_at >> 16), 0 };
    patch(348, entry);
    gcr_t *gcr = gcr_create_image();
    image_ptr image = new_image(g64);
    image->gcr = gcr;
    ASSERT_EQ(disk_image_open(image.get()), 0);
    for (unsigned int i = 0; i < 8; i++) {
        EXPECT_EQ(gcr->speed_zone[i], i % 4) << i;
    }
    // New zones for a track with a map are refused, before anything is written.
    std::vector<BYTE> zones(NUM_MAX_BYTES_TRACK, 1);
    CaptureStdout();
    EXPECT_EQ(disk_image_write_track(image.get(), 1, 7692, zones.data(), gcr->data), -1);
    EXPECT_NE(GetCapturedStdout().find("Adding new speed zones is not supported yet."), std::string::npos);
    image.reset();
    gcr_destroy_image(gcr);
}

// cc1541 writes a G64 beside its D64: every sector decodes from its tracks, and our coder rebuilds
// each sector's bytes from the same IDs.
TEST_F(G64, Cc1541TracksHoldTheD64Sectors)
{
    if (!tool_on_path("cc1541")) {
        GTEST_SKIP() << "cc1541 is not installed";
    }
    std::string prg(20000, '\0');
    // A fixed seed gives the same varied bytes on each run. The byte is taken from bit 16 up
    // because the low bits of such a generator repeat quickly.
    unsigned x = 7;
    for (char &c : prg) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 16);
    }
    write_file(path("p.prg"), prg);
    ASSERT_TRUE(run_quiet("cd " + dir + " && cc1541 -q -n test -i 'ab 2a' -w p.prg -g c.g64 c.d64"));
    const std::string d64 = read_file(path("c.d64"));
    const std::string cg = read_file(path("c.g64"));
    ASSERT_EQ(d64.size(), 174848u);
    ASSERT_EQ((BYTE)cg[9], 70);
    EXPECT_EQ(le16(cg, 10), 7692u);

    CaptureStdout();
    // cc1541 states 7692 as the largest track, which the open refuses. The loop below therefore
    // takes the tracks out of the raw file by its own offsets.
    EXPECT_EQ(open_image(path("c.g64")), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Import GCR: Invalid track field number 7692."), std::string::npos);

    int index = 0;
    for (unsigned int track = 1; track <= 35; track++) {
        const unsigned int offset = le32(cg, 12 + 8 * (track - 1));
        const unsigned int size = le16(cg, offset);
        std::vector<BYTE> t(cg.begin() + offset + 2, cg.begin() + offset + 2 + size);
        // A D64 stores its sectors in track and sector order without gaps, so the running index
        // times 256 is the sector's place in the file. It ends at 683, and 683 * 256 = 174848.
        for (unsigned int sector = 0; sector < disk_image_sector_per_track(1541, track); sector++, index++) {
            BYTE data[256];
            ASSERT_EQ(gcr_read_sector(t.data(), size, data, track, sector), 0) << track << "/" << sector;
            ASSERT_TRUE(std::string((char *)data, 256) == d64.substr((size_t)index * 256, 256))
                << track << "/" << sector;

            BYTE *h = gcr_find_sector_header(track, sector, t.data(), size);
            ASSERT_NE(h, nullptr);
            // Steps back 10 bytes to the start of the sync. Adding size first keeps the unsigned
            // value from going below zero when the header lies just past the wrap, and the later %
            // size removes it again.
            const unsigned int start = (unsigned int)(h - t.data()) + size - 10;
            BYTE header[4];
            BYTE hgcr[5];
            for (int i = 0; i < 5; i++) {
                hgcr[i] = t[(start + 10 + i) % size];
            }
            gcr_convert_GCR_to_4bytes(hgcr, header);
            BYTE block[GCR_DATA_BLOCK_BYTES] = { 0x07 };
            BYTE sum = 0;
            for (int i = 0; i < 256; i++) {
                block[i + 1] = data[i];
                sum ^= data[i];
            }
            block[257] = sum;
            std::vector<BYTE> mine(GCR_SECTOR_BYTES, 0);
            // The group at h decodes to the second ID byte and then the first, so they are passed
            // swapped to restore the argument order.
            gcr_convert_sector_to_GCR(block, mine.data(), track, sector, header[1], header[0], 0);
            for (unsigned int i = 0; i < GCR_SECTOR_BYTES; i++) {
                // Bytes 15 to 23 are the header gap, which the coder does not write, so they have
                // nothing to match.
                if (i >= 15 && i < 24) {
                    continue;
                }
                ASSERT_EQ(mine[i], t[(start + i) % size]) << track << "/" << sector << " byte " << i;
            }
        }
    }
    EXPECT_EQ(index, 683);
}

} // namespace
