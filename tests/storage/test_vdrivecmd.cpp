// The virtual drive's command channel on images it formats itself: dispatch and its statuses,
// scratch, rename, copy, validate, block and user commands on direct-access channels, memory
// reads, write protection, and the faults a damaged disk can cause.
#include "image_rig.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/cbmdos.h"
#include "storage/serial.h"
#include "storage/vdrive.h"

namespace {

// Fixture for a drive opened on a D64 that SetUp formats in the test's own file. The helpers drive
// it through the channel calls a computer would make, and sector() goes below them to the image
// itself. A command leaves its answer on channel 15, so tests call status() between commands to
// keep one answer from being taken for the next.
class VdriveCommands : public ImageTest {
protected:
    vdrive_t *vdrive = nullptr;
    std::string file;

    void SetUp() override
    {
        ImageTest::SetUp();
        vdrive_init();
        file = path("cmd.d64");
        ASSERT_EQ(vdrive_internal_create_format_disk_image(file.c_str(), "COMMANDS,CM", DISK_IMAGE_TYPE_D64), 0);
        reopen(0);
    }

    void TearDown() override
    {
        EXPECT_EQ(vdrive_internal_close_disk_image(vdrive), 0);
        ImageTest::TearDown();
    }

    // Closes the current drive and opens the same file again, so later checks see what reached the
    // file rather than what the old drive held in memory. A failing ASSERT here leaves only this
    // helper, not the test that called it.
    void reopen(unsigned int read_only)
    {
        if (vdrive != nullptr) {
            ASSERT_EQ(vdrive_internal_close_disk_image(vdrive), 0);
        }
        vdrive = vdrive_internal_open_fsimage(file.c_str(), read_only);
        ASSERT_NE(vdrive, nullptr);
        status();  // the 73 of the set-up
    }

    // The text goes in by pointer and length, so commands with zero bytes inside, such as M-R with
    // its binary address, arrive whole. The return value is the numeric code; the message stays on
    // channel 15.
    int command(const std::string &text)
    {
        return vdrive_command_execute(vdrive, (const BYTE *)text.data(), (unsigned int)text.size());
    }

    // Reads channel 15 up to and including the byte that comes with end of file, which is the
    // closing "\r" of a message. The bound of 300 keeps a channel that never reports the end from
    // hanging the test.
    std::string status()
    {
        std::string out;
        for (int n = 0; n < 300; n++) {
            BYTE b;
            int st = vdrive_iec_read(vdrive, &b, 15);
            out.push_back((char)b);
            if (st == SERIAL_ST_EOF) {
                break;
            }
        }
        // As BASIC's CLOSE does: the next status is stored afresh.
        vdrive_iec_close(vdrive, 15);
        return out;
    }

    int open(const std::string &name, unsigned int sa)
    {
        return vdrive_iec_open(vdrive, (const BYTE *)name.data(), (unsigned int)name.size(), sa, nullptr);
    }

    // The statuses are ORed together, so 0 means that the open, each write and the close all
    // succeeded. The writes and the close are still made after a refused open.
    int save(const std::string &name, const std::string &bytes)
    {
        int st = open(name, 1);
        for (char c : bytes) {
            st |= vdrive_iec_write(vdrive, (BYTE)c, 1);
        }
        return st | vdrive_iec_close(vdrive, 1);
    }

    // Stops at the first non-zero status, be it end of file or an error, and keeps the byte
    // delivered with it. The optional vector gets one status per byte. The limit matters for
    // direct-access channels, where a caller wants a fixed number of bytes, and for chains that
    // may not end.
    std::string read_channel(unsigned int sa, std::vector<int> *statuses = nullptr, int limit = 100000)
    {
        std::string out;
        for (int n = 0; n < limit; n++) {
            BYTE b;
            int st = vdrive_iec_read(vdrive, &b, sa);
            out.push_back((char)b);
            if (statuses != nullptr) {
                statuses->push_back(st);
            }
            if (st != 0) {
                break;
            }
        }
        return out;
    }

    // Only a refused open gives "<refused>". An error in the middle of the file just shortens the
    // result, so a caller that cares looks at the statuses or at channel 15, which is left unread.
    std::string load(const std::string &name, std::vector<int> *statuses = nullptr)
    {
        if (open(name, 0) != 0) {
            return "<refused>";
        }
        std::string out = read_channel(0, statuses);
        vdrive_iec_close(vdrive, 0);
        return out;
    }

    unsigned int blocks_free()
    {
        return vdrive_bam_free_block_count(vdrive);
    }

    // Reads past the channels and buffers, straight from the image. The explicit length keeps zero
    // bytes in the string. The check is an EXPECT because GoogleTest's ASSERT cannot be used in a
    // function that returns a value.
    std::string sector(unsigned int t, unsigned int s)
    {
        BYTE buf[256];
        EXPECT_EQ(disk_image_read_sector(vdrive->image, buf, t, s), 0);
        return std::string((const char *)buf, 256);
    }
};

// Formats, reopens and counts one image per type. The expected counts leave out the directory
// area: a D64 has 683 sectors, and without the 19 of track 18 there remain 664.
TEST(VdriveFormat, FreshImagesOfEverySizeAndAFailureKeepsTheOldFile)
{
    struct Case {
        unsigned int type;
        unsigned int blocks_free;
    };
    const Case cases[] = {
        {DISK_IMAGE_TYPE_D64, 664}, {DISK_IMAGE_TYPE_D71, 1328}, {DISK_IMAGE_TYPE_D81, 3160},
        {DISK_IMAGE_TYPE_D67, 670}, {DISK_IMAGE_TYPE_D80, 2052}, {DISK_IMAGE_TYPE_D82, 4133},
        {DISK_IMAGE_TYPE_G64, 664},
    };
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a literal.
    char tmpl[] = "/tmp/zuvo-format-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    vdrive_init();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        const std::string file = dir + "/f" + std::to_string(k.type);
        ASSERT_EQ(vdrive_internal_create_format_disk_image(file.c_str(), "TEST,AB", k.type), 0);
        vdrive_t *v = vdrive_internal_open_fsimage(file.c_str(), 1);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(vdrive_bam_free_block_count(v), k.blocks_free);
        // The ID is the part of the format name after the comma, and bam_id is its offset within
        // the BAM buffer.
        EXPECT_EQ(memcmp(v->bam + v->bam_id, "AB", 2), 0);
        EXPECT_EQ(vdrive_internal_close_disk_image(v), 0);
    }
    // An unknown type: nothing is created, and a file of that name keeps its bytes.
    const std::string keep = dir + "/keep.d64";
    write_file(keep, "old bytes");
    EXPECT_EQ(vdrive_internal_create_format_disk_image(keep.c_str(), "X", 1234), -1);
    EXPECT_EQ(read_file(keep), "old bytes");
    // Seven images and the kept file: no temporary file is left behind.
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 8u);
    std::filesystem::remove_all(dir);
}

// Each case checks the returned code and the text on channel 15. A null message means that only
// the two leading digits are compared. The cases share one drive, and reading the status after
// each keeps them independent.
TEST_F(VdriveCommands, DispatchAnswersEachMalformedCommand)
{
    struct Case {
        std::string command;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {std::string(129, 'I'), 32, "32,SYNTAX ERROR,00,00\r"},
        {"X", 31, "31,SYNTAX ERROR,00,00\r"},
        {":I", 31, nullptr},
        {"B", 31, nullptr},
        {"B-Z", 31, nullptr},
        {"N", 30, "30,SYNTAX ERROR,00,00\r"},
        {"R:A", 30, nullptr},
        {"C:A", 30, nullptr},
        {"M", 31, nullptr},
        {"M-", 30, nullptr},
        {"M-Q\x01\x02\x03", 30, nullptr},
        {"P", 70, "70,NO CHANNEL,00,00\r"},
        {"P\x02\x01", 70, nullptr},
        {"UZ", 74, "74,DRIVE NOT READY,00,00\r"},
        {"U0", 0, "00, OK,00,00\r"},
        {"UI+", 0, nullptr},
        {"UI-\r", 0, nullptr},
        {"UJ", 73, "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"},
        {"U:", 73, nullptr},
        {"I\r", 0, "00, OK,00,00\r"},
        {"S:NOSUCH", 62, "62,FILE NOT FOUND,01,00\r"},
        {"B-R 2 0 18 0", 70, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        EXPECT_EQ(command(k.command), k.code);
        const std::string got = status();
        if (k.message != nullptr) {
            EXPECT_EQ(got, k.message);
        }
        char code[4];
        // Two digits with a leading zero, as the message has them: code 0 is compared as "00".
        snprintf(code, sizeof code, "%02d", k.code);
        EXPECT_EQ(got.substr(0, 2), code);
    }
    EXPECT_EQ(vdrive_command_execute(vdrive, (const BYTE *)"", 0), 0);
}

TEST_F(VdriveCommands, PendingVersionMessageOutlivesTheFirstCommand)
{
    // Setting the device up again makes the 73 pending. The command then returns its own 31, but
    // channel 15 still gives the 73 first, and after that "00", so the 31 is never seen there.
    vdrive_device_setup(vdrive, VDRIVE_UNIT_INTERNAL);
    EXPECT_EQ(command("X"), 31);
    EXPECT_EQ(status(), "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");
    EXPECT_EQ(status(), "00, OK,00,00\r");
}

TEST_F(VdriveCommands, ScratchRenameAndCopy)
{
    ASSERT_EQ(save("A1", "first"), 0);
    ASSERT_EQ(save("A2", std::string(300, 'x')), 0);
    ASSERT_EQ(save("B", "bee"), 0);
    // A1 and B take one sector each. The 300 bytes of A2 need two, as a sector holds 254 data
    // bytes after its two link bytes.
    EXPECT_EQ(blocks_free(), 664u - 4);

    EXPECT_EQ(command("S:A*"), 1);
    // The message begins with the number of files removed, two here, while the return value is the
    // code 1 whatever that number.
    EXPECT_EQ(status(), "02,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(load("A1"), "<refused>");
    EXPECT_EQ(load("B"), "bee");
    EXPECT_EQ(blocks_free(), 663u);

    ASSERT_EQ(save("C", "sea"), 0);
    // The new name stands before the "=" and the old one after it. An existing target is refused
    // with 63, a missing source with 62.
    EXPECT_EQ(command("R:C=B"), 63);
    EXPECT_EQ(command("R:D=NOSUCH"), 62);
    EXPECT_EQ(command("R:NEW=B"), 0);
    EXPECT_EQ(load("NEW"), "bee");
    EXPECT_EQ(load("B"), "<refused>");

    // Several sources are joined in the order given, and a source may carry a drive number such as
    // "0:".
    EXPECT_EQ(command("C:AB=0:NEW,C"), 0);
    EXPECT_EQ(load("AB"), "beesea");
    EXPECT_EQ(command("C:X=NOSUCH"), 62);
    EXPECT_EQ(command("C:AB=C"), 63);
}

TEST_F(VdriveCommands, ValidateRemovesAnUnclosedFileAndFreesItsSectors)
{
    ASSERT_EQ(save("OPEN", std::string(600, 'o')), 0);
    ASSERT_EQ(save("KEEP", "k"), 0);
    // 600 bytes fill two sectors and put 92 bytes in a third; KEEP takes the fourth.
    EXPECT_EQ(blocks_free(), 664u - 4);
    // Clear the closed bit of the first entry, as a crash during SAVE leaves it.
    BYTE dir[256];
    ASSERT_EQ(disk_image_read_sector(vdrive->image, dir, 18, 1), 0);
    // 0x82 is a program file (2) with the closed bit (0x80) set. Checking it first makes sure that
    // the byte changed below is the type of OPEN, the first entry in the directory.
    ASSERT_EQ(dir[SLOT_TYPE_OFFSET], 0x82);
    dir[SLOT_TYPE_OFFSET] = 0x02;
    ASSERT_EQ(disk_image_write_sector(vdrive->image, dir, 18, 1), 0);

    EXPECT_EQ(command("V"), 0);
    EXPECT_EQ(blocks_free(), 663u);
    EXPECT_EQ(load("OPEN"), "<refused>");
    EXPECT_EQ(load("KEEP"), "k");
    // The count must also hold after a fresh open, which shows that the rebuilt BAM was written to
    // the image.
    reopen(0);
    EXPECT_EQ(blocks_free(), 663u);
}

TEST_F(VdriveCommands, BlockAndUserCommandsOnADirectAccessChannel)
{
    // "#" gives channel 2 a sector buffer of its own. The block commands below name that channel
    // first, then drive, track and sector.
    ASSERT_EQ(open("#", 2), 0);
    // U1 delivers all 256 bytes from byte 0.
    EXPECT_EQ(command("U1:2 0 18 0"), 0);
    std::string got = read_channel(2, nullptr, 256);
    EXPECT_EQ(got, sector(18, 0));

    // B-R delivers from byte 1 up to the index byte 0 holds.
    BYTE data[256] = {5, 'a', 'b', 'c', 'd', 'e', 'f'};
    ASSERT_EQ(disk_image_write_sector(vdrive->image, data, 1, 0), 0);
    EXPECT_EQ(command("B-R 2 0 1 0"), 0);
    std::vector<int> st;
    EXPECT_EQ(read_channel(2, &st), "abcde");
    EXPECT_EQ(st.back(), SERIAL_ST_EOF);

    // A sector whose byte 0 is 0 reads inside the buffer.
    BYTE zero[256] = {};
    ASSERT_EQ(disk_image_write_sector(vdrive->image, zero, 1, 1), 0);
    EXPECT_EQ(command("B-R:2,0,1,1"), 0);
    // 600 is more than the buffer's 256 bytes, so a read that did not stop or wrap would run past
    // its end. The content is not compared.
    read_channel(2, nullptr, 600);

    // B-P takes the position within the buffer; writing past its end wraps.
    EXPECT_EQ(command("B-P 2 300"), 0);
    for (int i = 0; i < 300; i++) {
        EXPECT_EQ(vdrive_iec_write(vdrive, (BYTE)i, 2), 0);
    }
    // Loads the all-zero sector over the bytes just written, so the next steps start from a known
    // buffer.
    EXPECT_EQ(command("U1 2 0 1 1"), 0);
    // Starts at 1 to leave byte 0 for the index. After HELLO the position is 6, and B-W stores the
    // index of the last byte written, 5, in byte 0.
    EXPECT_EQ(command("B-P 2 1"), 0);
    for (char c : std::string("HELLO")) {
        vdrive_iec_write(vdrive, (BYTE)c, 2);
    }
    EXPECT_EQ(command("B-W 2 0 1 2"), 0);
    const std::string written = sector(1, 2);
    EXPECT_EQ(written[0], 5);
    EXPECT_EQ(written.substr(1, 5), "HELLO");

    // U2 writes the buffer as it is.
    EXPECT_EQ(command("U2 2 0 1 3"), 0);
    EXPECT_EQ(sector(1, 3), written);

    // Track 99 does not exist on a D64: the read answers 66 and the write 74. Channel 16 lies
    // beyond the last channel, 15, and answers 70.
    EXPECT_EQ(command("B-R 2 0 99 0"), 66);
    status();
    EXPECT_EQ(command("B-W 2 0 99 0"), 74);
    status();
    EXPECT_EQ(command("B-R 16 0 18 0"), 70);
    status();
    EXPECT_EQ(command("B-R"), 0);
    EXPECT_EQ(command("B-E 1 2 3 4"), 0);
    vdrive_iec_close(vdrive, 2);
    // Closing the channel gave up its buffer, so a position can no longer be set.
    EXPECT_EQ(command("B-P 2 1"), 70);
    status();
}

TEST_F(VdriveCommands, BlockAllocateAndFree)
{
    const unsigned int before = blocks_free();
    EXPECT_EQ(command("B-A 2 0 1 0"), 0);
    EXPECT_EQ(blocks_free(), before - 1);
    // Already used: 65 with the next free sector, which stays free.
    EXPECT_EQ(command("B-A 2 0 1 0"), 65);
    EXPECT_EQ(status(), "65,NO BLOCK,01,10\r");
    EXPECT_EQ(blocks_free(), before - 1);
    EXPECT_EQ(command("B-F 2 0 1 0"), 0);
    EXPECT_EQ(blocks_free(), before);
    // Comparing the whole BAM also catches a bit changed for some other sector, which the free
    // count could miss. Track 1 has sectors 0 to 20, so sector 200 is as illegal as track 99.
    BYTE bam[VDRIVE_BAM_SIZE];
    memcpy(bam, vdrive->bam, sizeof bam);
    EXPECT_EQ(command("B-A 2 0 99 0"), 66);
    status();
    EXPECT_EQ(command("B-F 2 0 1 200"), 66);
    status();
    EXPECT_EQ(memcmp(bam, vdrive->bam, sizeof bam), 0);
}

TEST_F(VdriveCommands, MemoryCommands)
{
    // The length is given because the literal holds zero bytes. The address follows low byte
    // first, here $0300, and then the count; a count of 0 delivers 128 bytes.
    EXPECT_EQ(command(std::string("M-R\x00\x03\x00", 6)), 4);
    std::vector<int> st;
    const std::string got = read_channel(15, &st);
    EXPECT_EQ(got, std::string(128, '\0'));
    EXPECT_EQ(st.back(), SERIAL_ST_EOF);
    EXPECT_EQ(status(), "00, OK,00,00\r");
    // Starts at $7FFF, so the second byte lies across the $8000 boundary. Only the number of bytes
    // is checked.
    EXPECT_EQ(command(std::string("M-R\xff\x7f\x02", 6)), 4);
    EXPECT_EQ(read_channel(15).size(), 2u);
    status();
    EXPECT_EQ(command(std::string("M-W\x00\x03\x01\x41", 7)), 0);
    EXPECT_EQ(command(std::string("M-E\x00\x03", 5)), 0);
}

// The result is minus the count of numbers found, or 0 for none. Parsing ends after four numbers,
// so the 9 in the third case is ignored, and at a character that is neither digit nor separator,
// as in "3 x 4". That literal with \x1d is split because a hex escape would otherwise take in the
// digit 1 after it.
TEST(VdriveNumbers, ParseSkipsSeparatorsAndSaturates)
{
    struct Case {
        const char *text;
        int count;
        int n[4];
    };
    const Case cases[] = {
        {"", 0, {-1, -1, -1, -1}},
        {"2 0 18 0", -4, {2, 0, 18, 0}},
        {"#2,0,)18\x1d" "1 9", -4, {2, 0, 18, 1}},
        {" 7", -1, {7, -1, -1, -1}},
        {"99999999999999999999 1", -2, {INT_MAX, 1, -1, -1}},
        {"3 x 4", -1, {3, -1, -1, -1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // Filled with -1 so that outputs the parser did not reach can be told from a parsed 0.
        int n[4] = {-1, -1, -1, -1};
        EXPECT_EQ(vdrive_command_parse_numbers(k.text, &n[0], &n[1], &n[2], &n[3]), k.count);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(n[i], k.n[i]);
        }
    }
}

TEST_F(VdriveCommands, WriteProtectedImageRefusesEveryWriteCommand)
{
    ASSERT_EQ(save("A", "aaa"), 0);
    reopen(1);
    const std::string before = read_file(file);
    // With the channel open, B-W and U2 get as far as the write protection; without it they would
    // answer 70.
    ASSERT_EQ(open("#", 2), 0);
    // V closes the direct-access channel: it comes last.
    for (const char *c : {"B-W 2 0 1 0", "U2 2 0 1 0", "N:TEST,AB", "S:A", "R:B=A", "C:B=A", "V"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(command(c), 26);
        EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00\r");
    }
    vdrive_iec_close(vdrive, 2);
    EXPECT_EQ(read_file(file), before);
}

TEST_F(VdriveCommands, ErrorInfoEndsTheReadWithItsCodeTrackAndSector)
{
    ASSERT_EQ(save("P", std::string(600, 'p')), 0);
    vdrive_iec_close(vdrive, 0);
    ASSERT_EQ(vdrive_internal_close_disk_image(vdrive), 0);
    // Null makes reopen() skip its close, which would otherwise close the same drive a second
    // time.
    vdrive = nullptr;
    // One error byte per sector; the file's second sector (17/10) is marked 5.
    std::string errors(683, '\1');
    unsigned int index = 0;
    for (unsigned int t = 1; t < 17; t++) {
        index += vdrive_get_max_sectors(0, t);
    }
    // Tracks 1 to 16 have 21 sectors each, so index is 336 here and the byte for 17/10 is number
    // 346.
    errors[index + 10] = 5;
    write_file(file, read_file(file) + errors);
    reopen(0);
    std::vector<int> st;
    const std::string got = load("P", &st);
    // The first sector delivers its 254 bytes, and the bad one adds the single byte that comes
    // with end of file.
    EXPECT_EQ(got.size(), 254u + 1);
    EXPECT_EQ(st.back(), SERIAL_ST_EOF);
    EXPECT_EQ(status(), "23,READ ERROR,17,10\r");
}

TEST_F(VdriveCommands, LoopingChainEndsReadAndAppend)
{
    ASSERT_EQ(save("L", std::string(300, 'l')), 0);
    // Link the second sector back to the first.
    BYTE s[256];
    ASSERT_EQ(disk_image_read_sector(vdrive->image, s, 17, 10), 0);
    // The first two bytes of a sector link to the next one. 17/0 is where the file starts, so the
    // chain now never ends by itself.
    s[0] = 17;
    s[1] = 0;
    ASSERT_EQ(disk_image_write_sector(vdrive->image, s, 17, 10), 0);
    std::vector<int> st;
    ASSERT_EQ(open("L", 0), 0);
    const std::string got = read_channel(0, &st, 1000 * 254);
    vdrive_iec_close(vdrive, 0);
    // The bound lies well under the limit passed to read_channel, so it is the drive that ended
    // the loop and not the helper. A D64 has 683 sectors, fewer than 700.
    EXPECT_LT(got.size(), 700u * 254);
    EXPECT_EQ((BYTE)got.back(), 199);
    EXPECT_EQ(st.back(), SERIAL_ST_EOF);

    EXPECT_NE(open("L,P,A", 2), 0);
    EXPECT_EQ(status().substr(0, 2), "66");
}

TEST_F(VdriveCommands, ScratchEndsWhenItsWriteFails)
{
    ASSERT_EQ(save("A1", "1"), 0);
    ASSERT_EQ(save("A2", "2"), 0);
    // Writes fail from now on while the image still counts as writable.
    fsimage_media_t *media = static_cast<fsimage_media_t *>(vdrive->image->media);
    FILE *rw = media->fd;
    media->fd = fopen(file.c_str(), "rb");
    ASSERT_NE(media->fd, nullptr);
    EXPECT_EQ(command("S:A*"), 25);
    fclose(media->fd);
    media->fd = rw;
}

}  // namespace

namespace {

// The open of channel 15 only collects its name: the serial layer's flush at the end of the open
// sequence runs it.
TEST_F(VdriveCommands, CommandInTheNameOfChannel15RunsAtTheFlush)
{
    ASSERT_EQ(save("A1", "first"), 0);
    // Unit 8 is attached only to get at its flush function, which is then called with the
    // fixture's own drive. The detach at the end removes the unit again.
    serial_device_type_set(SERIAL_DEVICE_FS, 8);
    ASSERT_EQ(vdrive_iec_attach(8, "flush test"), 0);
    serial_flushf_t *flush = serial_device_get(8)->flushf;
    ASSERT_NE(flush, nullptr);
    const std::string name = "S:A*";
    ASSERT_EQ(vdrive_iec_open(vdrive, (const BYTE *)name.data(), (unsigned int)name.size(), 15, nullptr), 0);
    // The entry is still there after the open, so the scratch has not run yet. Looking it up in
    // the directory needs no channel.
    vdrive_dir_find_first_slot(vdrive, "A1", 2, 0);
    EXPECT_NE(vdrive_dir_find_next_slot(vdrive), nullptr);
    flush(vdrive, 15);
    EXPECT_EQ(status(), "01,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(load("A1"), "<refused>");
    machine_bus_device_detach(8);
}

}  // namespace
