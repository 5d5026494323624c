/*
 * Exercises disk images through real files: opening recognises a kind by size or header, a track
 * and sector pair is turned into an index, and reads and writes go to that place. Tests that check
 * what a write left on disk let go of the image first and then reread the file. Messages are
 * checked by capturing standard output around the call that prints them. The later tests repeat
 * the work on images made by cc1541 and cbmconvert, and hand our own images back to cbmconvert.
 */
#include "storage/image_rig.h"

#include <csignal>
#include <grp.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>
#include <zlib.h>

#include "storage/realimage.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Every sector starts with its own image index (little-endian) so a read shows where it came from.
std::string indexed_image(size_t sectors, size_t extra = 0, size_t header = 0)
{
    // The layout is header, sectors, then extra bytes, with header and extra left at zero. Sector
    // 357 starts with 0x65 0x01 0xa5, since 357 = 256 + 101.
    std::string s(header + sectors * 256 + extra, '\0');
    for (size_t i = 0; i < sectors; i++) {
        s[header + i * 256] = (char)(i & 0xff);
        s[header + i * 256 + 1] = (char)(i >> 8);
        // Without this mark sector 0 would be all zeros and could not be told from an empty
        // buffer.
        s[header + i * 256 + 2] = (char)0xa5;
    }
    return s;
}

// Builds the 64 bytes that stand before the sectors: seven fixed bytes, the track count in byte 7,
// and zeros for the rest.
std::string zvx_header(int tracks)
{
    std::string h(64, '\0');
    const char magic[] = { 0x43, 0x15, 0x41, 0x64, 1, 2, 1 };
    h.replace(0, sizeof magic, magic, sizeof magic);
    h[7] = (char)tracks;
    return h;
}

// Undoes the numbering of indexed_image, low byte first.
int sector_index(const BYTE *buf)
{
    return buf[0] | (buf[1] << 8);
}

class DiskImage : public ImageTest {};

// The files hold only zeros, so nothing but their length can decide the kind.
TEST_F(DiskImage, ProbeTellsKindAndTracksBySize)
{
    struct Case {
        size_t size;
        int type;
        int tracks;
        bool error_info;
        const char *name;
    };
    // Sizes are sectors times 256, plus one byte per sector when error bytes follow: 683 * 256 =
    // 174848, and 174848 + 683 = 175531. Each track past 35 adds 17 sectors, so 40 tracks give 768
    // * 256 = 196608. The D81 of 822400 bytes has 3200 such extra bytes, yet it is expected to
    // carry no error_info.
    const Case cases[] = {
        { 174848, DISK_IMAGE_TYPE_D64, 35, false, "D64" }, { 175531, DISK_IMAGE_TYPE_D64, 35, true, "D64" },
        { 196608, DISK_IMAGE_TYPE_D64, 40, false, "D64" }, { 205312, DISK_IMAGE_TYPE_D64, 42, false, "D64" },
        { 206114, DISK_IMAGE_TYPE_D64, 42, true, "D64" },  { 176640, DISK_IMAGE_TYPE_D67, 35, false, "D67" },
        { 349696, DISK_IMAGE_TYPE_D71, 70, false, "D71" }, { 351062, DISK_IMAGE_TYPE_D71, 70, true, "D71" },
        { 819200, DISK_IMAGE_TYPE_D81, 80, false, "D81" }, { 822400, DISK_IMAGE_TYPE_D81, 80, false, "D81" },
        { 533248, DISK_IMAGE_TYPE_D80, 77, false, "D80" }, { 1066496, DISK_IMAGE_TYPE_D82, 154, false, "D82" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const std::string p = path("image");
        write_file(p, std::string(c.size, '\0'));
        // The recognition line is printed while the image opens, so capturing has to start before
        // that.
        CaptureStdout();
        image_ptr image = open_image(p);
        const std::string log = GetCapturedStdout();
        ASSERT_NE(image, nullptr) << log;
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->tracks, c.tracks);
        EXPECT_EQ(image->read_only, 0);
        auto *media = static_cast<fsimage_media_t *>(image->media);
        EXPECT_EQ(media->error_info != nullptr, c.error_info);
        const std::string line = std::string(c.name) + " disk image recognised: " + p + ", "
                                 + std::to_string(c.tracks) + " tracks.";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

// Each refused file must give the general "Unknown disk image" line, and where a case names a
// message, that one as well.
TEST_F(DiskImage, ProbeRefusesWhatNoKindKnows)
{
    std::string g64 = "GCR-1541";
    // The length is passed because the text starts with a zero byte, which would otherwise end it
    // at once. Byte 9 of the whole then holds 0x45, which is 69.
    g64 += std::string("\0\x45\xf8\x1e", 4) + std::string(100, '\0');
    std::string g64_85 = g64;
    // 35 tracks make 70 half tracks and 42 make 84, so 69 and 85 lie one step outside that span on
    // either side.
    g64_85[9] = 85;
    std::string zvx = zvx_header(43) + std::string(256, '\0');
    struct Case {
        const char *what;
        std::string data;
        const char *message;
    };
    const Case cases[] = {
        { "one byte past a D64", std::string(174849, '\0'), nullptr },
        { "G64 with 69 half tracks", g64, "Import GCR: Invalid number of tracks (69)." },
        { "G64 with 85 half tracks", g64_85, "Import GCR: Invalid number of tracks (85)." },
        { "zvx of 43 tracks", zvx, nullptr },
        { "empty", std::string(), "Cannot read image header." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = path("bad");
        write_file(p, c.data);
        CaptureStdout();
        image_ptr image = open_image(p);
        const std::string log = GetCapturedStdout();
        EXPECT_EQ(image, nullptr);
        EXPECT_NE(log.find("Unknown disk image `" + p + "'."), std::string::npos) << log;
        if (c.message != nullptr) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        }
    }
    CaptureStdout();
    EXPECT_EQ(open_image(path("missing")), nullptr);
    // A file that is not there is reported as one that cannot be opened, not as an unknown kind.
    EXPECT_NE(GetCapturedStdout().find("Cannot open file `" + path("missing") + "'."), std::string::npos);
}

// Checks the index twice: once as disk_image_check_sector computes it, and once as the number
// stored in the sector that the read brings back.
TEST_F(DiskImage, SectorsLieWhereEachKindPutsThem)
{
    struct Case {
        const char *what;
        std::string data;
        unsigned int track, sector;
        int index;
    };
    // Tracks count from 1 and sectors from 0. Tracks 1 to 17 of a D64 hold 21 sectors each, so
    // 18/0 is 17 * 21 = 357. D81 40/3 is 39 * 40 + 3 = 1563. The second side of a D71 starts at
    // 683 and that of a D82 at 2083. The cases 35/16, 70/16 and 154/22 are the last sectors of
    // their images.
    const Case cases[] = {
        { "D64 18/0", indexed_image(683), 18, 0, 357 },
        { "D64 35/16", indexed_image(683), 35, 16, 682 },
        { "zvx 18/0", zvx_header(35) + indexed_image(683), 18, 0, 357 },
        { "D67 18/19", indexed_image(690), 18, 19, 376 },
        { "D71 36/0", indexed_image(1366), 36, 0, 683 },
        { "D71 70/16", indexed_image(1366), 70, 16, 1365 },
        { "D81 40/3", indexed_image(3200), 40, 3, 1563 },
        { "D80 40/0", indexed_image(2083), 40, 0, 39 * 29 },
        { "D82 78/0", indexed_image(4166), 78, 0, 2083 },
        { "D82 154/22", indexed_image(4166), 154, 22, 4165 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = path("image");
        write_file(p, c.data);
        image_ptr image = open_image(p);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(disk_image_check_sector(image.get(), c.track, c.sector), c.index);
        BYTE buf[256];
        ASSERT_EQ(disk_image_read_sector(image.get(), buf, c.track, c.sector), 0);
        EXPECT_EQ(sector_index(buf), c.index);
        EXPECT_EQ(buf[2], 0xa5);
    }
    // The zvx header shifts every sector by 64 bytes: 18/0 is read from 91456.
    std::string zvx = zvx_header(35) + std::string(683 * 256, '\0');
    // 357 * 256 = 91392, and the header's 64 bytes bring it to 91456.
    zvx[91456] = 0x5a;
    write_file(path("image"), zvx);
    image_ptr image = open_image(path("image"));
    ASSERT_NE(image, nullptr);
    BYTE buf[256];
    ASSERT_EQ(disk_image_read_sector(image.get(), buf, 18, 0), 0);
    EXPECT_EQ(buf[0], 0x5a);
}

TEST_F(DiskImage, PairsOutsideTheImageAreRefused)
{
    const std::string p = path("t.d64");
    write_file(p, indexed_image(683));
    image_ptr image = open_image(p);
    ASSERT_NE(image, nullptr);
    // Track 1 ends at sector 20 and track 18 at sector 18, so 1/21 and 18/19 are each one too far.
    // Track 36 is past this image's 35 tracks, and track 43 is past even a 42-track disk.
    const unsigned int pairs[][2] = { { 0, 0 }, { 1, 21 }, { 18, 19 }, { 36, 0 }, { 43, 0 } };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(testing::Message() << pair[0] << "/" << pair[1]);
        BYTE buf[256];
        // The fill shows that a refused read, which answers with DOS code 66, leaves the caller's
        // buffer untouched.
        memset(buf, 0x77, sizeof buf);
        EXPECT_EQ(disk_image_check_sector(image.get(), pair[0], pair[1]), -1);
        EXPECT_EQ(disk_image_read_sector(image.get(), buf, pair[0], pair[1]), 66);
        EXPECT_EQ(std::string((char *)buf, 256), std::string(256, '\x77'));
        EXPECT_EQ(disk_image_write_sector(image.get(), buf, pair[0], pair[1]), -1);
    }
    image.reset();
    // A refused write must not lengthen the file either.
    EXPECT_EQ(read_file(p).size(), 174848u);
}

// The track count in the open image sets how far writes may reach, but error bytes stored behind
// the last sector block any growth.
TEST_F(DiskImage, RaisedTrackCountExtendsAPlainD64ButNotOverItsErrorBytes)
{
    BYTE data[256];
    memset(data, 0x42, sizeof data);

    const std::string plain = path("plain.d64");
    write_file(plain, std::string(174848, '\0'));
    image_ptr image = open_image(plain);
    ASSERT_NE(image, nullptr);
    image->tracks = 40;
    // 40/16 has index 683 + 4 * 17 + 16 = 767, the last of 768 sectors. One write therefore
    // stretches the file to 768 * 256 = 196608 bytes, the size that is recognised as 40 tracks
    // when it is opened again.
    ASSERT_EQ(disk_image_write_sector(image.get(), data, 40, 16), 0);
    image.reset();
    EXPECT_EQ(read_file(plain).size(), 196608u);
    image = open_image(plain);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->tracks, 40);
    image.reset();

    const std::string with_errors = path("errors.d64");
    const std::string before = std::string(174848, '\0') + std::string(683, '\x01');
    write_file(with_errors, before);
    image = open_image(with_errors);
    ASSERT_NE(image, nullptr);
    image->tracks = 40;
    // 36/0 would start at 683 * 256 = 174848, exactly where the error bytes lie, so the write must
    // fail although the raised count allows the track.
    EXPECT_EQ(disk_image_write_sector(image.get(), data, 36, 0), -1);
    // Tracks inside the original 35 stay writable with the raised count.
    EXPECT_EQ(disk_image_write_sector(image.get(), data, 35, 0), 0);
    image.reset();
    const std::string after = read_file(with_errors);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(174848), before.substr(174848));
}

TEST_F(DiskImage, ErrorBytesGiveDosCodesAndTheDataStillComes)
{
    // Sector i carries error byte i & 0xff, so 683 sectors cover every byte value.
    std::string d64 = indexed_image(683, 683);
    for (int i = 0; i < 683; i++) {
        d64[683 * 256 + i] = (char)(i & 0xff);
    }
    const std::string p = path("e.d64");
    write_file(p, d64);
    image_ptr image = open_image(p);
    ASSERT_NE(image, nullptr);

    // Gives the DOS code for an error byte: sector 1/2 has index 2, so its read must return 20.
    // Bytes without a case, such as 0, 1 and 6, count as no error.
    auto expected = [](int b) {
        switch (b) {
        case 2: return 20;
        case 3: return 21;
        case 4: return 22;
        case 5: return 23;
        case 7: return 25;
        case 8: return 26;
        case 9: return 27;
        case 10: return 28;
        case 11: return 29;
        case 15: return 74;
        case 16: return 24;
        default: return 0;
        }
    };
    int index = 0;
    for (unsigned int track = 1; track <= 35; track++) {
        // The index runs along in file order, so it names both the error byte and the number
        // expected in the data.
        for (unsigned int sector = 0; sector < disk_image_sector_per_track(1541, track); sector++, index++) {
            BYTE buf[256] = {};
            // The buffer is cleared on each pass, so the number checked below must come from this
            // read, even when the read returns an error code.
            ASSERT_EQ(disk_image_read_sector(image.get(), buf, track, sector), expected(index & 0xff))
                << track << "/" << sector;
            ASSERT_EQ(sector_index(buf), index);
        }
    }
    // Writing leaves the error bytes alone.
    BYTE data[256] = {};
    ASSERT_EQ(disk_image_write_sector(image.get(), data, 1, 5), 0);
    image.reset();
    EXPECT_EQ(read_file(p).substr(683 * 256), d64.substr(683 * 256));
}

// Covers the sector counts with their upper track limits, then the speed zones. A track past the
// limit gives 0 sectors and a message.
TEST_F(DiskImage, SectorsPerTrackAndSpeedZones)
{
    struct Case {
        unsigned int format, track, sectors;
        const char *message;
    };
    // Format 0 uses the same counts as 1541, while 2040 has 20 sectors on track 18 instead of 19.
    // On a 1571, track 53 is track 18 of the second side, so it has 19 sectors.
    const Case cases[] = {
        { 1541, 1, 21, nullptr }, { 1541, 18, 19, nullptr }, { 1541, 25, 18, nullptr },
        { 1541, 42, 17, nullptr }, { 0, 31, 17, nullptr }, { 2040, 18, 20, nullptr },
        { 2040, 35, 17, nullptr }, { 1571, 53, 19, nullptr }, { 1571, 70, 17, nullptr },
        { 8050, 39, 29, nullptr }, { 8050, 40, 27, nullptr }, { 8250, 64, 25, nullptr },
        { 8250, 77, 23, nullptr },
        { 1541, 43, 0, "Track 43 exceeds sector map." },
        { 2040, 36, 0, "Track 36 exceeds sector map." },
        { 1571, 71, 0, "Track 71 exceeds sector map." },
        { 8250, 78, 0, "Track 78 exceeds sector map." },
        { 1581, 1, 0, "Unknown disk type 1581.  Cannot calculate sectors per track" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.track);
        CaptureStdout();
        EXPECT_EQ(disk_image_sector_per_track(c.format, c.track), c.sectors);
        const std::string log = GetCapturedStdout();
        if (c.message != nullptr) {
            EXPECT_NE(log.find(std::string("Disk Access: ") + c.message), std::string::npos) << log;
        } else {
            // A track that is found must stay silent, so an empty log is required here.
            EXPECT_EQ(log, "");
        }
    }
    // These track numbers start at 0: 16 is track 17, the last with 21 sectors in zone 3, and 17
    // is track 18, the first of zone 2.
    const unsigned int zones[][2] = { { 0, 3 }, { 16, 3 }, { 17, 2 }, { 23, 2 }, { 24, 1 }, { 29, 1 }, { 30, 0 }, { 41, 0 } };
    for (const auto &z : zones) {
        EXPECT_EQ(disk_image_speed_map_1541(z[0]), z[1]) << z[0];
        // The 1571 has 35 tracks per side, so a number below 35 must give the same zone on both
        // sides. Number 41 exists only in the 1541 table, because for a 1571 it would already lie
        // on the second side.
        if (z[0] < 35) {
            EXPECT_EQ(disk_image_speed_map_1571(z[0]), z[1]) << z[0];
            EXPECT_EQ(disk_image_speed_map_1571(z[0] + 35), z[1]) << z[0];
        }
    }
}

// Creates each kind, checks the length, and opens the result to see that it is recognised as the
// kind asked for.
TEST_F(DiskImage, CreatedImagesHaveTheirExactSizes)
{
    const std::pair<unsigned int, size_t> kinds[] = {
        { 1541, 174848 }, { 0, 64 + 174848 }, { 1571, 349696 }, { 1581, 819200 },
        { 2040, 176640 }, { 8050, 533248 },   { 8250, 1066496 }, { 100, 684 + 42 * 7930 },
    };
    for (const auto &[type, size] : kinds) {
        SCOPED_TRACE(type);
        // The kinds share one path, so from the second on an existing file is replaced. The 2040
        // image follows the much larger 1581 one, and a leftover tail would show in its size.
        const std::string p = path("new");
        ASSERT_EQ(cbmimage_create_image(p.c_str(), type), 0);
        const std::string data = read_file(p);
        EXPECT_EQ(data.size(), size);
        image_ptr image = open_image(p);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ((unsigned int)image->type, type);
    }
    const std::string zvx = read_file(path("new")).substr(0, 0);
    ASSERT_EQ(fsimage_create(path("z").c_str(), 0), 0);
    const std::string z = read_file(path("z"));
    // Byte 7 is 0x23, the 35 tracks of a new image. The explicit length keeps the final zero byte
    // in the comparison.
    EXPECT_EQ(z.substr(0, 10), std::string("\x43\x15\x41\x64\x01\x02\x01\x23\x01\x00", 10));
    EXPECT_EQ(z.substr(10), std::string(z.size() - 10, '\0'));

    CaptureStdout();
    EXPECT_EQ(fsimage_create(path("w").c_str(), 1234), -1);
    EXPECT_NE(GetCapturedStdout().find("Wrong image type.  Cannot create disk image."), std::string::npos);
    // An unknown type must be refused before a file appears at the path.
    EXPECT_FALSE(std::filesystem::exists(path("w")));
    CaptureStdout();
    EXPECT_EQ(fsimage_create((dir + "/no/such/folder.d64").c_str(), 1541), -1);
    EXPECT_NE(GetCapturedStdout().find("Cannot create disk image `"), std::string::npos);
}

// Creating an image over an existing file must either succeed completely or leave that file as it
// was.
TEST_F(DiskImage, FailedCreationKeepsTheOldFile)
{
    const std::string p = path("old.d81");
    const std::string old = indexed_image(683);
    write_file(p, old);
    // The size limit holds for the whole process, so it is set in a child and the parent can go on
    // writing files.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A file-size limit below a D81 makes the creation fail part-way.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = { 100000, 100000 };
        setrlimit(RLIMIT_FSIZE, &lim);
        // _exit ends the child without running the exit handlers it inherited from the test
        // program. The exit code carries the result: 0 when the creation reported -1.
        _exit(fsimage_create(p.c_str(), 1581) == -1 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(p), old);
    // Nothing half-written may remain beside the old file.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename(), "old.d81");
    }
}

TEST_F(DiskImage, ReadOnlyImagesRefuseEveryWrite)
{
    const std::string p = path("ro.d64");
    const std::string data = indexed_image(683);
    write_file(p, data);
    // The file itself is writable; the second argument asks for a read-only image, so the refusal
    // comes from the image and not from the file's mode.
    image_ptr image = open_image(p, 1);
    ASSERT_NE(image, nullptr);
    BYTE buf[256] = {};
    for (unsigned int track : { 1u, 18u, 35u }) {
        CaptureStdout();
        EXPECT_EQ(disk_image_write_sector(image.get(), buf, track, 0), -1);
        EXPECT_NE(GetCapturedStdout().find("Attempt to write to read-only disk image."), std::string::npos);
    }
    image.reset();
    EXPECT_EQ(read_file(p), data);
}

TEST_F(DiskImage, WriteProtectedFileFallsBackToReadOnly)
{
    const std::string p = path("wp.d64");
    const std::string data = indexed_image(683);
    write_file(p, data);
    chmod(p.c_str(), 0444);
    // Another user must be able to enter the directory to reach the file at all.
    chmod(dir.c_str(), 0755);
    // Root may write a file despite mode 0444, so the check runs inside as_nobody. The body
    // reports by number: 3 when the image did not open, 4 when it was not marked read-only, 5 when
    // the write was not refused with its message, and 0 for success.
    EXPECT_EQ(as_nobody([&] {
                  image_ptr image = open_image(p);
                  if (image == nullptr) {
                      return 3;
                  }
                  if (image->read_only != 1) {
                      return 4;
                  }
                  BYTE buf[256] = {};
                  CaptureStdout();
                  int rc = disk_image_write_sector(image.get(), buf, 1, 0);
                  std::string log = GetCapturedStdout();
                  return rc == -1 && log.find("Attempt to write to read-only disk image.") != std::string::npos ? 0 : 5;
              }),
              0);
    EXPECT_EQ(read_file(p), data);
}

// Opens a compressed image, changes one sector, and opens it again to see that the change went
// back into the file.
TEST_F(DiskImage, GzippedImageKeepsAWrittenSector)
{
    const std::string p = path("g.d64.gz");
    const std::string data = indexed_image(683);
    gzFile gz = gzopen(p.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, data.data(), (unsigned)data.size()), (int)data.size());
    gzclose(gz);

    image_ptr image = open_image(p);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, DISK_IMAGE_TYPE_D64);
    BYTE buf[256];
    memset(buf, 0x99, sizeof buf);
    ASSERT_EQ(disk_image_write_sector(image.get(), buf, 18, 1), 0);
    // Closed explicitly so that its result can be checked, since the change has to be in the file
    // before the second open.
    ASSERT_EQ(disk_image_close(image.get()), 0);
    image.reset();

    image = open_image(p);
    ASSERT_NE(image, nullptr);
    BYTE back[256] = {};
    ASSERT_EQ(disk_image_read_sector(image.get(), back, 18, 1), 0);
    EXPECT_EQ(memcmp(buf, back, 256), 0);
    // The neighbouring sector must still carry its own number, so the rewrite kept the rest of the
    // image.
    ASSERT_EQ(disk_image_read_sector(image.get(), back, 18, 0), 0);
    EXPECT_EQ(sector_index(back), 357);
}

// Follows the calls through states without an open file: an image never opened, null, a real
// drive, and a device number that cannot be opened.
TEST_F(DiskImage, ClosedImageAndOtherDevices)
{
    image_ptr image = new_image(path("never"));
    BYTE buf[256] = {};
    CaptureStdout();
    // A read without an open image gives DOS code 74, drive not ready, while a write and a close
    // give -1.
    EXPECT_EQ(disk_image_read_sector(image.get(), buf, 1, 0), 74);
    EXPECT_EQ(disk_image_write_sector(image.get(), buf, 1, 0), -1);
    EXPECT_EQ(disk_image_close(image.get()), -1);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Attempt to read without disk image."), std::string::npos) << log;
    EXPECT_NE(log.find("Attempt to write without disk image."), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot close file `" + path("never") + "'."), std::string::npos) << log;
    // Null counts as nothing to do and succeeds.
    EXPECT_EQ(disk_image_close(nullptr), 0);
    EXPECT_EQ(disk_image_media_destroy(nullptr), 0);

    disk_image_t real = {};
    real.device = DISK_IMAGE_DEVICE_REAL;
    disk_image_media_create(&real);
    disk_image_name_set(&real, lib_stralloc("ignored"));
    // A real drive has no file, so the name set above is not kept.
    EXPECT_EQ(disk_image_name_get(&real), nullptr);
    EXPECT_EQ(disk_image_open(&real), 0);
    memset(buf, 0x33, sizeof buf);
    // For a real drive this write reports success, and the sector check accepts even 99/99, since
    // no image size limits it.
    EXPECT_EQ(disk_image_write_sector(&real, buf, 1, 0), 0);
    EXPECT_EQ(disk_image_check_sector(&real, 99, 99), 0);
    // No bus library here: the read is refused.
    EXPECT_LT(disk_image_read_sector(&real, buf, 18, 0), 0);
    EXPECT_EQ(disk_image_close(&real), 0);

    disk_image_t raw = {};
    raw.device = DISK_IMAGE_DEVICE_RAW;
    CaptureStdout();
    EXPECT_EQ(disk_image_open(&raw), -1);
    EXPECT_EQ(disk_image_read_sector(&raw, buf, 1, 0), -1);
    EXPECT_EQ(disk_image_write_sector(&raw, buf, 1, 0), -1);
    // The sector check gives 0 for this device too, although opening, reading and writing fail.
    EXPECT_EQ(disk_image_check_sector(&raw, 1, 0), 0);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Disk Access: Error - Unknown image device 2."), std::string::npos) << log;
    EXPECT_NE(log.find("Unknow image device 2."), std::string::npos) << log;
}

TEST_F(DiskImage, AttachAndDetachLines)
{
    const std::string p = path("a.d71");
    ASSERT_EQ(fsimage_create(p.c_str(), 1571), 0);
    image_ptr image = open_image(p);
    ASSERT_NE(image, nullptr);
    CaptureStdout();
    disk_image_attach_log(image.get(), LOG_DEFAULT, 9);
    disk_image_detach_log(image.get(), LOG_DEFAULT, 9);
    // With a type that has no name the third call prints nothing. The exact comparison of the log
    // below proves it, as an extra line would make it differ.
    image->type = 12;
    disk_image_attach_log(image.get(), LOG_DEFAULT, 9);
    const std::string log = GetCapturedStdout();
    EXPECT_EQ(log, "Unit 9: D71 disk image attached: " + p + ".\nUnit 9: D71 disk image detached: " + p + ".\n");
}

// Images other tools write open with the right kind, sector for sector; and sectors we copy into
// our own empty images give files those tools read back unchanged.
class ToolImages : public DiskImage {
protected:
    void SetUp() override
    {
        // The base setup comes first because path() is needed below. A skip raised in SetUp also
        // keeps the test body from running.
        DiskImage::SetUp();
        if (!tool_on_path("cc1541") || !tool_on_path("cbmconvert")) {
            GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
        }
        std::string prg(7000, '\0');
        // A fixed seed gives the same bytes on each run, and the varied content makes a misplaced
        // sector show. Unsigned arithmetic wraps by definition, and the shift takes higher bits
        // because the low ones repeat after short periods.
        unsigned x = 99;
        for (char &c : prg) {
            x = x * 1103515245u + 12345u;
            c = (char)(x >> 16);
        }
        // The first two bytes of a program file are its load address, low byte first: 0x0801.
        prg[0] = 0x01;
        prg[1] = 0x08;
        write_file(path("p.prg"), prg);
    }

    // Compares an image with its raw file by placing each sector at index * 256. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void check_same_sectors(const std::string &p, int type, int tracks)
    {
        CaptureStdout();
        image_ptr image = open_image(p);
        const std::string log = GetCapturedStdout();
        ASSERT_NE(image, nullptr) << log;
        EXPECT_EQ(image->type, type);
        EXPECT_EQ(image->tracks, tracks);
        const std::string data = read_file(p);
        int sectors = 0;
        for (int track = 1; track <= tracks; track++) {
            for (unsigned int sector = 0;; sector++) {
                // A negative index marks the end of the track, so no table of sector counts is
                // needed here.
                int index = disk_image_check_sector(image.get(), track, sector);
                if (index < 0) {
                    break;
                }
                BYTE buf[256];
                ASSERT_EQ(disk_image_read_sector(image.get(), buf, track, sector), 0);
                // Comparing inside ASSERT_TRUE keeps 256 raw bytes out of the failure message.
                ASSERT_TRUE(std::string((char *)buf, 256) == data.substr((size_t)index * 256, 256))
                    << track << "/" << sector;
                sectors++;
            }
        }
        // Shows that the walk reached the whole file: 683 sectors give 174848 bytes for a D64. A
        // tail shorter than one sector is left out of the sum.
        EXPECT_EQ((size_t)sectors * 256, data.size() - (data.size() % 256 == 0 ? 0 : data.size() % 256));
    }

    // Copies every sector of `from` into a new image of the same kind made by fsimage_create.
    void copy_into_new(const std::string &from, const std::string &to, unsigned int type)
    {
        // The new image has to exist before it can be opened, and it must be of the source's kind
        // so that each pair is valid in both.
        ASSERT_EQ(fsimage_create(to.c_str(), type), 0);
        image_ptr src = open_image(from);
        image_ptr dst = open_image(to);
        ASSERT_NE(src, nullptr);
        ASSERT_NE(dst, nullptr);
        for (int track = 1; track <= src->tracks; track++) {
            for (unsigned int sector = 0; disk_image_check_sector(src.get(), track, sector) >= 0; sector++) {
                BYTE buf[256];
                ASSERT_EQ(disk_image_read_sector(src.get(), buf, track, sector), 0);
                ASSERT_EQ(disk_image_write_sector(dst.get(), buf, track, sector), 0);
            }
        }
    }
};

TEST_F(ToolImages, Cc1541Images)
{
    struct Case {
        const char *file;
        const char *options;
        int type, tracks;
        const char *line;
    };
    const Case cases[] = {
        { "t.d64", "", DISK_IMAGE_TYPE_D64, 35, "D64 disk image recognised: " },
        { "t40.d64", "-4", DISK_IMAGE_TYPE_D64, 40, "D64 disk image recognised: " },
        { "t.d71", "", DISK_IMAGE_TYPE_D71, 70, "D71 disk image recognised: " },
        { "t.d81", "", DISK_IMAGE_TYPE_D81, 80, "D81 disk image recognised: " },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string p = path(c.file);
        // The command changes into the directory first, so the short names p.prg and c.file refer
        // to the test's own files.
        ASSERT_TRUE(run_quiet("cd " + dir + " && cc1541 -q -n test -i 'ab 2a' " + c.options + " -w p.prg " + c.file));
        CaptureStdout();
        image_ptr image = open_image(p);
        const std::string log = GetCapturedStdout();
        ASSERT_NE(image, nullptr);
        EXPECT_NE(log.find(c.line + p + ", " + std::to_string(c.tracks) + " tracks."), std::string::npos) << log;
        // Let go here because check_same_sectors opens the same file again.
        image.reset();
        check_same_sectors(p, c.type, c.tracks);
    }
}

// Reads what cbmconvert wrote, copies it sector by sector into an image of our own, and lets
// cbmconvert extract the program from that copy.
TEST_F(ToolImages, CbmconvertImagesBothWays)
{
    struct Case {
        const char *option;
        const char *file;
        unsigned int type;
        int tracks;
    };
    const Case cases[] = {
        { "-D4", "c.d64", DISK_IMAGE_TYPE_D64, 35 },
        { "-D7", "c.d71", DISK_IMAGE_TYPE_D71, 70 },
        { "-D8", "c.d81", DISK_IMAGE_TYPE_D81, 80 },
    };
    const std::string prg = read_file(path("p.prg"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(run_quiet("cd " + dir + " && cbmconvert " + c.option + " " + c.file + " -n p.prg"));
        check_same_sectors(path(c.file), (int)c.type, c.tracks);

        // Our own empty image, filled sector by sector, gives the file back to cbmconvert.
        const std::string copy = std::string("copy") + c.file;
        // The copy includes the directory and the free-block map, so the new image needs no
        // formatting of its own.
        copy_into_new(path(c.file), path(copy.c_str()), c.type);
        const std::string out = dir + "/out" + c.file;
        // A separate empty directory per kind means that the files found in it afterwards came
        // from this extraction.
        std::filesystem::create_directory(out);
        ASSERT_TRUE(run_quiet("cd " + out + " && cbmconvert -N -d ../" + copy));
        // An empty directory would pass the loop without a single comparison, so at least one file
        // has to be seen.
        bool found = false;
        for (const auto &entry : std::filesystem::directory_iterator(out)) {
            found = true;
            EXPECT_TRUE(read_file(entry.path()) == prg) << entry.path();
        }
        EXPECT_TRUE(found);
    }
}

} // namespace
