// Palette files: what loads, every refusal with its message and line, the target left alone on
// failure, the search with the ".zpl" extension, and the writer read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/palette.h"
#include "video_rig.h"

using namespace video_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Entry i has red, green and blue all equal to 17 * i and dither i: entry 10 is "AA AA AA A", and
// entry 15 reaches the top of both ranges with "FF FF FF F". Tests search for that last line by
// its exact text, so a change of format here breaks them.
std::string sixteen_entries(void)
{
    std::string s;
    for (int i = 0; i < 16; i++) {
        char line[32];
        snprintf(line, sizeof line, "%02X %02X %02X %X\n", i * 17, i * 17, i * 17, i);
        s += line;
    }
    return s;
}

class PaletteFile : public testing::Test {
protected:
    // Both the settings and the palette files of a test live in this directory.
    temp_dir dir;
    palette_t *pal = nullptr;

    void SetUp() override
    {
        setup_settings(dir);
        palette_init();
        pal = palette_create(16, nullptr);
        for (unsigned int i = 0; i < 16; i++) {
            // No line of sixteen_entries() has three different colour values, so an entry
            // overwritten by a load can't be mistaken for 1, 2, 3, 4.
            pal->entries[i] = {nullptr, 1, 2, 3, 4};
        }
    }
    void TearDown() override
    {
        palette_free(pal);
        teardown_settings();
    }

    void expect_untouched()
    {
        for (unsigned int i = 0; i < 16; i++) {
            const palette_entry_t &e = pal->entries[i];
            EXPECT_TRUE(e.red == 1 && e.green == 2 && e.blue == 3 && e.dither == 4) << "entry " << i;
        }
    }
};

}  // namespace

TEST_F(PaletteFile, CommentsBlankLinesAndLowerCaseHexLoad)
{
    std::string text = "# a palette\n\n   \n";
    std::string entries = sixteen_entries();
    size_t pos = 0;
    for (int i = 0; i < 16; i++) {
        size_t end = entries.find('\n', pos);
        // Each entry loses its newline and gains two blanks on either side, so leading and
        // trailing blanks are covered along with the comments.
        text += "  " + entries.substr(pos, end - pos) + "  \n";
        if (i == 7) {
            text += "# half way\n\t\n";
        }
        pos = end + 1;
    }
    // The length 10 is that of "FF FF FF F", which occurs only in the last entry. If the text were
    // missing, replace() would throw instead of silently testing nothing.
    text.replace(text.find("FF FF FF F"), 10, "ff ff ff f");
    dir.write("mixed.zpl", text);
    ASSERT_EQ(palette_load("mixed.zpl", pal), 0);
    for (unsigned int i = 0; i < 16; i++) {
        const palette_entry_t &e = pal->entries[i];
        EXPECT_EQ(e.red, i * 17);
        EXPECT_EQ(e.blue, i * 17);
        EXPECT_EQ(e.dither, i);
        // The palette was created without names, and the comment lines in the file must not turn
        // into names.
        EXPECT_EQ(e.name, nullptr);
    }
}

TEST_F(PaletteFile, NameIsSearchedWithTheExtensionOnce)
{
    dir.write("mine.zpl", sixteen_entries());
    CaptureStdout();
    EXPECT_EQ(palette_load("mine", pal), 0);
    std::string log = GetCapturedStdout();
    EXPECT_PRED2(contains, log, "Loading palette `" + dir.file("mine.zpl") + "'.");
    EXPECT_EQ(palette_load("mine.zpl", pal), 0);
    // No "mine.zpl.zpl", no message for a file that is not there.
    dir.write("other.zpl.zpl", sixteen_entries());
    CaptureStdout();
    // Only "other.zpl.zpl" exists, so a loader that appended the extension to a name already
    // carrying it would find that file and return 0.
    EXPECT_EQ(palette_load("other.zpl", pal), -1);
    EXPECT_EQ(GetCapturedStdout(), "");
    // Red 0 comes from "mine.zpl" and replaced the 1 of SetUp; the failed load did not disturb it.
    EXPECT_EQ(pal->entries[0].red, 0);
}

TEST_F(PaletteFile, EveryRefusalNamesItsCauseAndLeavesThePaletteAlone)
{
    const std::string good = sixteen_entries();
    // Cutting at the start of the last line leaves fifteen complete lines.
    const std::string fifteen = good.substr(0, good.rfind("FF FF FF F"));
    struct Case {
        const char *what;
        std::string text;
        std::string message;
    };
    // Values are hexadecimal, so dither "10" is 16 and colour "100" is 256, each one past its
    // limit. Line numbers count comments and blank lines, hence 3 and 2, while errors about the
    // whole file carry none. The 17th-entry case fails after sixteen valid lines, which exposes a
    // loader that writes to the target while parsing.
    const std::vector<Case> cases = {
        {"dither above 15", "# one\n# two\nff 80 40 10\n" + good, "bad.zpl, 3: invalid value 10."},
        {"colour above 255", "100 00 00 0\n", "bad.zpl, 1: invalid value 100."},
        {"negative", "-1 00 00 0\n", "bad.zpl, 1: invalid value ffffffffffffffff."},
        {"fifth word", "\n00 00 00 0 00\n", "bad.zpl, 2: garbage at end of line."},
        {"three numbers", "00 00 00\n", "bad.zpl, 1: number expected."},
        {"not a number", "00 zz 00 0\n", "bad.zpl, 1: number expected."},
        {"17th entry", good + "00 00 00 0\n", "bad.zpl: too many entries, 16 expected."},
        {"15 entries", fifteen, "bad.zpl: too few entries, 15 found, 16 expected."},
        {"empty file", "", "Could not read from palette file."},
        {"comments only", "# nothing\n#\n", "bad.zpl: too few entries, 0 found, 16 expected."},
        {"a long line", std::string(3000, '0') + "\n", "bad.zpl, 1: number expected."},
    };
    for (const Case &c : cases) {
        dir.write("bad.zpl", c.text);
        CaptureStdout();
        EXPECT_EQ(palette_load("bad.zpl", pal), -1) << c.what;
        std::string log = GetCapturedStdout();
        EXPECT_PRED2(contains, log, "Palette: Error - " + c.message) << c.what;
        // The palette is shared by the cases, so one stray write also makes the later cases fail.
        expect_untouched();
    }
}

TEST_F(PaletteFile, WriterOutputReadsBackAndKeepsTheLayout)
{
    const char *names[] = {"Black", "White"};
    palette_t *two = palette_create(2, names);
    // The assignment replaces the whole entry, so the name is passed back in; the writer needs it
    // for the "# Black" line. Small values such as 0x0a show the padding to two digits, against
    // one digit for dither.
    two->entries[0] = {two->entries[0].name, 0x0a, 0x0b, 0x0c, 0x0d};
    two->entries[1] = {two->entries[1].name, 0xff, 0x80, 0x01, 0x0f};
    ASSERT_EQ(palette_file_write(dir.file("two.zpl").c_str(), two), 0);
    std::ifstream in(dir.file("two.zpl"));
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators keep whitespace, which the exact comparison needs.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "#\n# ZUVO Palette file\n#\n# Syntax:\n# Red Green Blue Dither\n#\n\n"
                    "# Black\n0A 0B 0C D\n\n# White\nFF 80 01 F\n\n");

    palette_t *back = palette_create(2, nullptr);
    ASSERT_EQ(palette_load("two", back), 0);
    EXPECT_EQ(back->entries[1].red, 0xff);
    EXPECT_EQ(back->entries[1].dither, 0x0f);
    // Three ways to fail: a missing directory, a path that is itself a directory, and a device
    // that opens but refuses the data as if full, so checking the open alone is not enough.
    EXPECT_EQ(palette_file_write((dir.file("no/such/dir.zpl")).c_str(), two), -1);
    EXPECT_EQ(palette_file_write(dir.path.c_str(), two), -1);
    EXPECT_EQ(palette_file_write("/dev/full", two), -1);
    palette_free(two);
    palette_free(back);
}
