/*
 * Builds small TAP images with the make_tap.py tool, patches some of them byte by byte, and checks
 * what the tap reader and the contents listing make of them. The fixture's tap writes the programs
 * to files and runs the tool over them; files then opens an image, seeks from file to file and
 * reads each one through, so a test can compare whole programs without their two load-address
 * bytes. The pulse bounds given to tap_init outlast a single open, so the test that changes them
 * has to set them again before it ends.
 */
#include "storage/tape_rig.h"

#include <cstring>
#include <vector>

#include "c64/c64hooks.h"
#include "storage/imagecontents.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"

namespace {

// The arguments are joined into one command string without quotes, so paths and names must hold no
// spaces.
bool make_tap(const std::string &out, const std::string &args)
{
    return run_quiet("python3 " ZUVO_SOURCE_DIR "/tests/tools/make_tap.py " + out + " " + args);
}

class Tap : public ImageTest {
protected:
    std::string tap(const char *file, const std::vector<std::pair<std::string, std::string>> &prgs,
                    const std::string &options = "")
    {
        std::string args = options;
        for (const auto &[name, data] : prgs) {
            const std::string p = path((name + ".prg").c_str());
            write_file(p, data);
            args += " " + p + "=" + name;
        }
        EXPECT_TRUE(make_tap(path(file), args));
        return path(file);
    }

    // Every file of the tape with its data as tap_read gives it.
    std::vector<std::pair<tape_file_record_t, std::string>> files(const std::string &file)
    {
        std::vector<std::pair<tape_file_record_t, std::string>> out;
        int read_only = 1;
        tap_t *t = tap_open(file.c_str(), &read_only);
        EXPECT_NE(t, nullptr);
        if (t == nullptr) {
            return out;
        }
        while (tap_seek_to_next_file(t, 0) == 0) {
            std::string data;
            BYTE buf[100];
            int n;
            // Both the end of a file and a failed read end this loop, so a file that cannot be
            // read is still listed, with the data read so far.
            while ((n = tap_read(t, buf, sizeof buf)) > 0) {
                data.append((char *)buf, (size_t)n);
            }
            out.emplace_back(*tap_get_current_file_record(t), data);
        }
        tap_close(t);
        return out;
    }
};

TEST_F(Tap, CreatedImageOpensAndTinyOnesDoNot)
{
    const std::string p = path("new.tap");
    ASSERT_EQ(tape_image_create(p.c_str()), 0);
    const std::string data = read_file(p);
    // The image is 12 bytes of signature, version 1 and three zero bytes, the data size 4 in four
    // bytes, low byte first, and then the 4 data bytes. The length is given because the literal
    // holds zero bytes.
    EXPECT_EQ(data, std::string("C64-TAPE-RAW\x01\0\0\0\x04\0\0\0\0\0\0\0", 24));
    int read_only = 0;
    tap_t *t = tap_open(p.c_str(), &read_only);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(read_only, 0);
    EXPECT_EQ(t->version, 1);
    EXPECT_EQ(t->size, 4);
    EXPECT_EQ(tap_seek_to_next_file(t, 1), -1);
    tap_close(t);
    // At 20, 21 and 22 bytes the header is whole, but with fewer than three data bytes behind it
    // the image is refused.
    for (size_t data_bytes : { 0, 1, 2 }) {
        write_file(p, data.substr(0, 20 + data_bytes));
        EXPECT_EQ(tap_open(p.c_str(), &read_only), nullptr) << data_bytes;
    }
    std::string other = data;
    other[0] = 'X';
    write_file(p, other);
    EXPECT_EQ(tap_open(p.c_str(), &read_only), nullptr);
}

TEST_F(Tap, KernalFilesDecodeInEveryVersion)
{
    const std::string one = print_prg("ONE");
    const std::string two = std::string("\x00\xc0", 2) + std::string(300, '\x5a');
    for (const char *version : { "0", "1", "2" }) {
        SCOPED_TRACE(version);
        const std::string t = tap("k.tap", { { "ONE", one }, { "TWO", two } }, std::string("--version ") + version);
        auto got = files(t);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(std::string((char *)got[0].first.name), "ONE             ");
        EXPECT_EQ(got[0].first.type, 1);
        EXPECT_EQ(got[0].first.encoding, TAPE_ENCODING_CBM);
        EXPECT_EQ(got[0].first.start_addr, 0x0801);
        // The end address is the first one after the data, and the two load-address bytes do not
        // count. A Turbo Tape record names the last byte instead: 500 bytes from 0x1000 end at
        // 0x11f3.
        EXPECT_EQ(got[0].first.end_addr, 0x0801 + one.size() - 2);
        EXPECT_TRUE(got[0].second == one.substr(2));
        EXPECT_EQ(got[1].first.start_addr, 0xc000);
        EXPECT_TRUE(got[1].second == two.substr(2));
    }
}

TEST_F(Tap, ListingSkipsEndOfTapeAndRepairsFromTheRepeat)
{
    // These are 511 data bytes, two blocks of 254 and 3 bytes over, so the listing shows 3 blocks.
    const std::string prg = "\x01\x08" + std::string(0x0a00 - 0x0801, 'x');
    const std::string t = tap("l.tap", { { "BIG", prg } }, "--end-header --damage 7");
    image_contents_t *contents = tapecontents_read(t.c_str());
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(std::string((char *)contents->name), "C64-TAPE-RAW");
    ASSERT_NE(contents->file_list, nullptr);
    EXPECT_EQ(std::string((char *)contents->file_list->name), "BIG             ");
    EXPECT_EQ(std::string((char *)contents->file_list->type), " PRG ");
    EXPECT_EQ(contents->file_list->size, 3);
    EXPECT_EQ(contents->file_list->next, nullptr);
    image_contents_destroy(contents);
    auto got = files(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].second == prg.substr(2));
}

TEST_F(Tap, TurboTapeFiles)
{
    const std::string prg = std::string("\x00\x10", 2) + std::string(500, '\x33');
    const std::string t = tap("t.tap", { { "FAST", prg } }, "--turbo");
    auto got = files(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first.encoding, TAPE_ENCODING_TURBOTAPE);
    EXPECT_EQ(got[0].first.start_addr, 0x1000);
    EXPECT_EQ(got[0].first.end_addr, 0x1000 + 500 - 1);
    EXPECT_EQ(got[0].second.size(), 500u) << "end - start + 1 bytes";
    EXPECT_TRUE(got[0].second == prg.substr(2));
    image_contents_t *contents = tapecontents_read(t.c_str());
    ASSERT_NE(contents, nullptr);
    ASSERT_NE(contents->file_list, nullptr);
    EXPECT_EQ(std::string((char *)contents->file_list->type), "TPRG ");
    image_contents_destroy(contents);

    // An end below the start is no file, and stays failed until the tape moves.
    const std::string bad = tap("b.tap", { { "BAD", prg } }, "--turbo --end 0x0800");
    int read_only = 1;
    tap_t *tp = tap_open(bad.c_str(), &read_only);
    ASSERT_NE(tp, nullptr);
    // The header is found, so the seek succeeds; the failure comes only with the read, as 0x0800
    // lies below 0x1000.
    ASSERT_EQ(tap_seek_to_next_file(tp, 0), 0);
    BYTE buf[16];
    EXPECT_EQ(tap_read(tp, buf, sizeof buf), -1);
    EXPECT_EQ(tap_read(tp, buf, sizeof buf), -1);
    tap_close(tp);
}

// A pilot that satisfies both tests at the same pulse is a Turbo Tape pilot. With short pulses
// from 11 units the Turbo pilot's $02 bytes are CBM pilot too; one pulse of 10 units (a Turbo 0,
// no CBM short) 1000 pulses before the 1600th makes both runs complete together.
TEST_F(Tap, ACompleteTurboRunBeatsTheCbmRun)
{
    const std::string prg = std::string("\x00\x10", 2) + std::string(40, '\x33');
    std::string image = read_file(tap("t.tap", { { "FAST", prg } }, "--turbo"));
    // The pilot's run begins at its first long "1" pulse.
    const size_t pilot = image.find('\x28', TAP_HDR_SIZE);
    ASSERT_LT(pilot + 1600, image.size());
    tape_init_t bounds = {};
    // The bounds are in clock cycles and one unit of a TAP byte is 8 of them, so a short pulse is
    // 88 to 432 cycles here. The three ranges follow each other without a gap.
    bounds.pulse_short_min = 11 * 8;
    bounds.pulse_short_max = 54 * 8;
    bounds.pulse_middle_min = 55 * 8;
    bounds.pulse_middle_max = 73 * 8;
    bounds.pulse_long_min = 74 * 8;
    bounds.pulse_long_max = 100 * 8;
    tap_init(&bounds);
    // One byte is one pulse. With the cut at index 599, the 1000 pulses 600 to 1599 end on the
    // 1600th, where the Turbo run is complete as well. With the cut at 598, the CBM run is full at
    // index 1598.
    for (const size_t cut : { 599, 598 }) {
        SCOPED_TRACE(cut);
        std::string cut_image = image;
        cut_image[pilot + cut] = 10;
        write_file(path("cut.tap"), cut_image);
        auto got = files(path("cut.tap"));
        // One pulse earlier the CBM run completes first, and no CBM file follows.
        const bool turbo = !got.empty() && got[0].first.encoding == TAPE_ENCODING_TURBOTAPE;
        EXPECT_EQ(turbo, cut == 599);
    }
    // The bounds stay in force after this test, so the short minimum is set to 36 units for the
    // next ones. The loop above uses only EXPECT, so a failed check still reaches this line.
    bounds.pulse_short_min = 36 * 8;
    tap_init(&bounds);
}

// System 2 images follow the C16's conventions: a Turbo Tape header is still found, but its data is
// read as a Kernal file and so does not load; Kernal files decode alike.
TEST_F(Tap, SystemTwoImagesHaveNoTurboFiles)
{
    const std::string prg = std::string("\x00\x10", 2) + std::string(100, '\x44');
    for (const bool turbo : { true, false }) {
        SCOPED_TRACE(turbo);
        std::string image = read_file(tap("s.tap", { { "SYS2", prg } }, turbo ? "--turbo" : ""));
        // Byte 13, right after the version byte, holds the system number.
        image[13] = 2;
        write_file(path("s2.tap"), image);
        auto got = files(path("s2.tap"));
        if (turbo) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].first.start_addr, 0x1000);
            // tap_read gives no bytes here, so files lists the header with empty data.
            EXPECT_TRUE(got[0].second.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].first.encoding, TAPE_ENCODING_CBM);
            EXPECT_TRUE(got[0].second == prg.substr(2));
        }
    }
}

} // namespace
