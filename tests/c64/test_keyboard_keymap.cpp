// Keymap files: every keyword, the dump, nested and looping includes, long lines, the keymap
// settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "input_rig.h"

using namespace input_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Feeds keymap files to the parser and judges the result by the text of a dump, not by looking
// into the key table. parse_logged reads a file and returns what was printed; dump_body writes the
// table out and returns the part after the header. The table, the shift positions and the settings
// outlast a test, so the small keymaps begin with !CLEAR where an exact dump is compared. Two
// later tests load through the settings and from the shipped files.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Bytes in the dump before its !CLEAR line. A header of another length needs a new number here, or
// dump_body fails wherever it is used.
constexpr size_t HEADER_SIZE = 1242;

// The number at the end of a row is passed to the setter and must match the row's slot in
// machine_keymap_file_list: it tells the setter whether the new name belongs to the current index.
const resource_string_t keymap_file_settings[] = {
    {"KeymapSymFile", "sdl_sym.zkm", RES_EVENT_NO, nullptr, &machine_keymap_file_list[0],
     keyboard_set_keymap_file, (void *)0},
    {"KeymapPosFile", "sdl_pos.zkm", RES_EVENT_NO, nullptr, &machine_keymap_file_list[1],
     keyboard_set_keymap_file, (void *)1},
    {"KeymapSymDeFile", "sdl_sym.zkm", RES_EVENT_NO, nullptr, &machine_keymap_file_list[2],
     keyboard_set_keymap_file, (void *)2},
    RESOURCE_STRING_LIST_END
};

const resource_int_t keymap_index_setting[] = {
    {"KeymapIndex", 0, RES_EVENT_NO, 0, &machine_keymap_index, keyboard_set_keymap_index, nullptr},
    RESOURCE_INT_LIST_END
};

class Keymap : public testing::Test {
protected:
    // gtest builds a fixture object per test, so the directory is new each time while the keymap
    // state carries over.
    temp_dir dir;

    static void SetUpTestSuite()
    {
        setup_cpu();
        resources_register_string(keymap_file_settings);
        resources_register_int(keymap_index_setting);
        joystick_init_resources();
        // Whatever the defaults and the keyboard start print is captured and dropped, to keep it
        // out of the test output.
        CaptureStdout();
        resources_set_defaults();
        keyboard_init();
        GetCapturedStdout();
    }

    // The dump without its fixed header.
    std::string dump_body(const std::string &name)
    {
        std::string path = dir.file(name);
        EXPECT_EQ(keyboard_keymap_dump(path.c_str()), 0);
        std::string text = read_file(path);
        EXPECT_EQ(text.rfind("# ZUVO keyboard mapping file\n#\n", 0), 0u);
        EXPECT_EQ(text.find("!CLEAR\n"), HEADER_SIZE);
        // substr throws when the start lies past the end, so a dump that is too short is returned
        // whole and shows up in the caller's comparison.
        return text.size() >= HEADER_SIZE ? text.substr(HEADER_SIZE) : text;
    }

    // gtest allows one stdout capture at a time, so this must not be called between a
    // CaptureStdout and its GetCapturedStdout. Bad lines inside a readable file do not change the
    // result: it is still 0.
    std::string parse_logged(const std::string &path, int expected = 0)
    {
        CaptureStdout();
        EXPECT_EQ(keyboard_parse_keymap(path.c_str()), expected);
        return GetCapturedStdout();
    }
};

} // namespace

TEST_F(Keymap, EveryKeywordAndItsDump)
{
    std::string inc = dir.write("inc.zkm", "120 2 7 0\n");
    std::string main_map = dir.write("main.zkm",
        "# ZUVO keyboard mapping file\n"
        "!CLEAR\n"
        "!LSHIFT 1 7\n"
        "!RSHIFT 6,4\n"
        "!VSHIFT LSHIFT\r\n"
        "!BOGUS 1 2\n"
        "304 1 7 2\n"
        "303:6,4 4   # right shift\n"
        "98 3 4 8\n"
        "97 1 2 0\n"
        "50 7 3 32\n"
        "50 5 6 1\n"
        "61 6 5 16\n"
        "100 2 2 256\n"
        "!UNDEF 98\n"
        "!INCLUDE " + inc + "\n"
        "120 2 7 8\n"        // replaces the included entry
        "121\t3\t1\t0\r\n"
        "13 0 1\n"           // no flags: ignored
        "13 -3 0\n"
        "278 -3 1 0\n"
        "280 -4 0\n"
        "301 -4 1\n"
        "foo 1 1 0\n"
        "55 -1 3\n"
        "56 20 1 0\n"
        "57 1 9 0\n"
        "58 5\n"             // no column: skipped
        "\n"
        "122 1 4 0");        // last line without a newline
    std::string log = parse_logged(main_map);
    EXPECT_PRED2(contains, log, "Could not find key `foo'!\n");
    EXPECT_PRED2(contains, log, "Keyboard: Error - Bad row/column value (-1/3) for keysym `55'.\n");
    EXPECT_PRED2(contains, log, "Keyboard: Error - Bad row/column value (20/1) for keysym `56'.\n");
    EXPECT_PRED2(contains, log, "Keyboard: Error - Bad row/column value (1/9) for keysym `57'.\n");

    // The order shows how !UNDEF works: 98 was the third entry, and 100, the last one at that
    // moment, moved into its place. Keysym 50 keeps both of its entries, while 120 appears once
    // with the later flags. Rows -3 and -4 leave the main list for sections of their own and lose
    // their flags, so "278 -3 1 0" comes out as "278 -3 1".
    EXPECT_EQ(dump_body("dump.zkm"),
              "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT LSHIFT\n\n"
              "304 1 7 2\n303 6 4 4\n100 2 2 256\n97 1 2 0\n50 7 3 32\n50 5 6 1\n61 6 5 16\n"
              "120 2 7 8\n121 3 1 0\n122 1 4 0\n\n"
              "#\n# Restore key mappings\n#\n13 -3 0\n278 -3 1\n\n"
              "#\n# 40/80 column key mapping\n#\n280 -4 0\n\n"
              "#\n# CAPS (ASCII/DIN) key mapping\n#\n301 -4 1\n\n");

    // dump -> parse -> dump
    std::string first = read_file(dir.file("dump.zkm"));
    // Parsing the dump over its own state would prove little. This map has no !CLEAR and changes
    // the virtual shift, the left shift position, an extra key and the role of 13, which the dump
    // must then undo.
    dir.write("other.zkm", "!VSHIFT RSHIFT\n!LSHIFT 2 2\n5 5 5 0\n13 -4 1\n");
    parse_logged(dir.file("other.zkm"));
    parse_logged(dir.file("dump.zkm"));
    EXPECT_EQ(keyboard_keymap_dump(dir.file("again.zkm").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("again.zkm")), first);

    // !CLEAR drops the special keys and the virtual shift; the shift positions stay, and one
    // outside the matrix is refused.
    dir.write("clear.zkm", "!CLEAR\n!LSHIFT 16 0\n!RSHIFT 0 -1\n");
    log = parse_logged(dir.file("clear.zkm"));
    EXPECT_PRED2(contains, log, "Bad row/column value (16/0) for `!LSHIFT'.");
    EXPECT_PRED2(contains, log, "Bad row/column value (0/-1) for `!RSHIFT'.");
    // With no virtual shift and no special keys their lines and section headings are left out; the
    // two blank lines close the shift block and the empty key list.
    EXPECT_EQ(dump_body("cleared.zkm"), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n\n");
}

TEST_F(Keymap, IncludesThatLoopOrNestTooDeepAreStopped)
{
    std::string self = dir.file("self.zkm");
    dir.write("self.zkm", "!CLEAR\n5 1 1 0\n!INCLUDE " + self + "\n6 1 2 0\n");
    std::string log = parse_logged(self);
    EXPECT_PRED2(contains, log, "includes itself");
    // Key 6 comes after the refused include, so parsing went on in the outer file. self.zkm gives
    // no shift positions; those in the dump were in force before and survive !CLEAR.
    EXPECT_EQ(dump_body("self-dump.zkm"), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n5 1 1 0\n6 1 2 0\n\n");

    // A chain of 20 distinct files: the part beyond the limit is not read, the rest is.
    for (int i = 0; i < 20; i++) {
        // File i maps key 10 + i and then includes file i + 1. None of them may contain !CLEAR,
        // which would wipe the keys of the files above it; the table is emptied by clear.zkm
        // beforehand.
        dir.write("chain" + std::to_string(i) + ".zkm",
                  std::to_string(10 + i) + " 0 0 0\n!INCLUDE " + dir.file("chain" + std::to_string(i + 1) + ".zkm") + "\n");
    }
    dir.write("clear.zkm", "!CLEAR\n");
    parse_logged(dir.file("clear.zkm"));
    log = parse_logged(dir.file("chain0.zkm"));
    EXPECT_PRED2(contains, log, "nested deeper than");
    std::string body = dump_body("chain-dump.zkm");
    EXPECT_PRED2(contains, body, "\n10 0 0 0\n");
    // Key 26 belongs to chain16, the sixteenth include below chain0, and is the last one read. Key
    // 27 would come from chain17.
    EXPECT_PRED2(contains, body, "\n26 0 0 0\n");
    EXPECT_EQ(body.find("\n27 0 0 0\n"), std::string::npos);
}

TEST_F(Keymap, OverlongLineIsOneLine)
{
    // Past 998 characters the rest of a comment must not turn into a key line.
    std::string line = "#" + std::string(997, 'x') + "7 1 1 0\n";
    dir.write("long.zkm", "!CLEAR\n" + line + "8 1 2 0\n");
    parse_logged(dir.file("long.zkm"));
    // Key 7 would appear if the tail of the comment were taken as a line. Key 8 shows that the
    // next real line is still read.
    EXPECT_EQ(dump_body("long-dump.zkm"), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n8 1 2 0\n\n");
}

TEST_F(Keymap, MissingOrUnwritableFiles)
{
    EXPECT_EQ(keyboard_parse_keymap(dir.file("none.zkm").c_str()), -1);
    EXPECT_EQ(keyboard_parse_keymap(nullptr), -1);
    EXPECT_EQ(keyboard_keymap_dump(nullptr), -1);
    // The parent directory does not exist, so the dump cannot be opened for writing.
    EXPECT_EQ(keyboard_keymap_dump(dir.file("no/such/folder.zkm").c_str()), -1);
}

TEST_F(Keymap, SettingsSelectAndReload)
{
    std::string sym = dir.write("sym.zkm", "!CLEAR\n1 1 1 0\n");
    std::string pos = dir.write("pos.zkm", "!CLEAR\n2 2 2 0\n");
    ASSERT_EQ(resources_set_string("KeymapSymFile", sym.c_str()), 0);
    EXPECT_EQ(machine_keymap_index, 0);
    EXPECT_PRED2(contains, dump_body("d0.zkm"), "\n1 1 1 0\n") << "a new name of the current index reloads";
    // Index 0 is current, so the name for slot 1 waits until KeymapIndex selects it below.
    ASSERT_EQ(resources_set_string("KeymapPosFile", pos.c_str()), 0);
    EXPECT_PRED2(contains, dump_body("d1.zkm"), "\n1 1 1 0\n") << "another index's name is only stored";

    ASSERT_EQ(resources_set_int("KeymapIndex", 1), 0);
    EXPECT_EQ(machine_keymap_index, 1);
    EXPECT_PRED2(contains, dump_body("d2.zkm"), "\n2 2 2 0\n");

    // The indices in the settings table run from 0 to 2; 3 and -1 lie just outside.
    EXPECT_EQ(resources_set_int("KeymapIndex", 3), -1);
    EXPECT_EQ(resources_set_int("KeymapIndex", -1), -1);
    CaptureStdout();
    // Index 1 is current now, so a missing file for slot 0 is accepted. The failure comes with the
    // switch to index 0, which is refused and leaves index 1 in force.
    EXPECT_EQ(resources_set_string("KeymapSymFile", dir.file("gone.zkm").c_str()), 0);
    EXPECT_EQ(resources_set_int("KeymapIndex", 0), -1);
    EXPECT_PRED2(contains, GetCapturedStdout(), "Keyboard: Error - Cannot load keymap `" + dir.file("gone.zkm") + "'.\n");
    EXPECT_EQ(machine_keymap_index, 1);
}

TEST_F(Keymap, ShippedKeymapsReadCleanlyAndRoundTrip)
{
    for (const char *name : {"sdl_sym.zkm", "sdl_pos.zkm"}) {
        std::string path = std::string(ZUVO_SOURCE_DIR) + "/data/" + name;
        std::string log = parse_logged(path);
        EXPECT_FALSE(contains(log, "Error")) << name << ":\n" << log;
        std::string body = dump_body(std::string("shipped-") + name);
        EXPECT_PRED2(contains, body, "!VSHIFT RSHIFT\n") << name;
        EXPECT_PRED2(contains, body, "\n97 1 2 8\n") << name << ": a";
        EXPECT_PRED2(contains, body, "\n13 0 1 8\n") << name << ": return";
        EXPECT_PRED2(contains, body, "\n280 -3 0\n") << name << ": RESTORE";
        // Beside the program, where the system-file path looks for them.
        EXPECT_EQ(read_file(std::string(ZUVO_BINARY_DIR) + "/C64/" + name), read_file(path)) << name;

        // dump_body has already written this file; reading it back and dumping again must give the
        // same bytes, header included.
        std::string first = read_file(dir.file(std::string("shipped-") + name));
        parse_logged(dir.file(std::string("shipped-") + name));
        dump_body("again.zkm");
        EXPECT_EQ(read_file(dir.file("again.zkm")), first) << name;
    }
}
