/*
 * Registers a small set of integer and string resources whose values live in variables of this
 * program, then drives them by name, text, event payload and settings file. The set functions
 * count their calls and can refuse a value, which lets the tests tell a refused assignment from
 * one that never got that far. The fixture registers the rows and applies the factory values
 * before each test, then shuts the library down and frees the strings. Save and load tests work on
 * a settings file in a temporary directory and compare its bytes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/test_files.h"

namespace {

int speed;
int rate;
// Heap strings replaced by set_text and freed in TearDown.
char *label;
char *path_setting;
// Incremented before a value is judged, so refused calls count as well.
int set_calls;

// Refuses negative values, so tests can see a refusal.
int set_nonnegative(int value, void *param)
{
    set_calls++;
    if (value < 0) {
        // Leaving before the store is what keeps the old value after a refusal.
        return -1;
    }
    *static_cast<int *>(param) = value;
    return 0;
}

// param is the address of the char pointer, not the text. A null value is accepted, which the
// tests use to get a resource without text.
int set_text(const char *value, void *param)
{
    set_calls++;
    util_string_set(static_cast<char **>(param), value);
    return 0;
}

// Each row names its variable twice: once as the place the library reads the value from, once as
// the param its set function writes through. Both must point to the same variable. The end marker
// closes the list, as no count is passed.
const resource_int_t int_rows[] = {
    { "Speed", 100, RES_EVENT_NO, 0, &speed, set_nonnegative, &speed },
    { "SoundSampleRate", 44100, RES_EVENT_NO, 0, &rate, set_nonnegative, &rate },
    RESOURCE_INT_LIST_END
};

// An empty factory text is valid, whereas a null one makes registration fail.
const resource_string_t string_rows[] = {
    { "Label", "factory", RES_EVENT_NO, nullptr, &label, set_text, &label },
    { "Path", "", RES_EVENT_NO, nullptr, &path_setting, set_text, &path_setting },
    RESOURCE_STRING_LIST_END
};

class Resources : public ::testing::Test {
protected:
    std::string dir;
    std::string file;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-resources-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/sdl-zuvorc";
        // This name selects the "[C64]" section for loading and saving.
        resources_init("C64");
        ASSERT_EQ(resources_register_int(int_rows), 0);
        ASSERT_EQ(resources_register_string(string_rows), 0);
        // Registration alone does not store factory values; this call does, through the set
        // functions.
        ASSERT_EQ(resources_set_defaults(), 0);
        // Applying the defaults has already run the set functions, so counting starts afresh here.
        set_calls = 0;
    }

    void TearDown() override
    {
        resources_shutdown();
        lib_free(label);
        // The next SetUp passes this pointer to util_string_set again, so it must not keep the
        // address of the freed text.
        label = nullptr;
        lib_free(path_setting);
        path_setting = nullptr;
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(Resources, NamesIgnoreCaseAndTypesAreChecked)
{
    int v = 0;
    EXPECT_EQ(resources_get_int("soundsamplerate", &v), 0);
    EXPECT_EQ(v, 44100);
    EXPECT_EQ(resources_set_int("SOUNDSAMPLERATE", 22050), 0);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(resources_query_type("sPEED"), RES_INTEGER);
    EXPECT_EQ(resources_query_type("label"), RES_STRING);
    EXPECT_EQ(resources_query_type("NoSuchThing"), -1);

    // Mismatched types and unknown names never reach a set function.
    set_calls = 0;
    // Starts with a known text to show that a failed get leaves the output pointer as it was.
    const char *s = "untouched";
    EXPECT_EQ(resources_get_string("Speed", &s), -1);
    EXPECT_STREQ(s, "untouched");
    EXPECT_EQ(resources_get_int("Label", &v), -1);
    EXPECT_EQ(resources_set_int("Label", 1), -1);
    EXPECT_EQ(resources_set_string("Speed", "1"), -1);
    EXPECT_EQ(resources_get_int("Nope", &v), -1);
    EXPECT_EQ(resources_set_int("Nope", 1), -1);
    EXPECT_EQ(resources_toggle("Nope", nullptr), -1);
    EXPECT_EQ(resources_touch("Nope"), -1);
    EXPECT_EQ(set_calls, 0);
}

TEST_F(Resources, RefusalsLeaveTheValue)
{
    EXPECT_EQ(resources_set_int("Speed", -3), -1);
    EXPECT_EQ(speed, 100);
    EXPECT_EQ(resources_set_value("Speed", RESOURCE_INT(7)), 0);
    EXPECT_EQ(speed, 7);
    EXPECT_EQ(resources_set_value("Label", RESOURCE_STRING("by value")), 0);
    EXPECT_STREQ(label, "by value");

    // Toggling turns a nonzero value into 0 and 0 into 1, so 7 becomes 0 and then 1, not 7 again.
    // The -1 shows that the new value is written back.
    int toggled = -1;
    EXPECT_EQ(resources_toggle("Speed", &toggled), 0);
    EXPECT_EQ(toggled, 0);
    EXPECT_EQ(speed, 0);
    EXPECT_EQ(resources_toggle("Speed", &toggled), 0);
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(resources_toggle("Label", &toggled), -1);

    set_calls = 0;
    // Touching runs the set function with the value already held: two calls are counted and the
    // text stays the same.
    EXPECT_EQ(resources_touch("Label"), 0);
    EXPECT_EQ(resources_touch("Speed"), 0);
    EXPECT_EQ(set_calls, 2);
    EXPECT_STREQ(label, "by value");
}

// Registration is not undone on failure. Rows before the broken one stay known and rows after it
// are not added.
TEST_F(Resources, RegistrationStopsAtAnInconsistentRow)
{
    int a = 0;
    int b = 0;
    const resource_int_t rows[] = {
        { "Before", 1, RES_EVENT_NO, 0, &a, set_nonnegative, &a },
        { "Broken", 1, RES_EVENT_NO, 0, &b, nullptr, nullptr },
        { "After", 1, RES_EVENT_NO, 0, &b, set_nonnegative, &b },
        RESOURCE_INT_LIST_END
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(resources_register_int(rows), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Inconsistent resource declaration 'Broken'.\n");
    EXPECT_EQ(resources_query_type("Before"), RES_INTEGER);
    EXPECT_EQ(resources_query_type("After"), -1);

    char *text = nullptr;
    const resource_string_t no_factory[] = {
        { "NoFactory", nullptr, RES_EVENT_NO, nullptr, &text, set_text, &text },
        RESOURCE_STRING_LIST_END
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(resources_register_string(no_factory), -1);
    // The message is captured just to keep it out of the test output; its text is not compared.
    testing::internal::GetCapturedStderr();

    const resource_int_t empty[] = { RESOURCE_INT_LIST_END };
    EXPECT_EQ(resources_register_int(empty), 0);
}

// Names ignore case, so "speed" hides the fixture's "Speed": setting 9 reaches first and leaves
// the older variable at 100.
TEST_F(Resources, LaterRegistrationHidesEarlierAndDefaultsStopAtRefusal)
{
    int first = 0;
    int second = 0;
    const resource_int_t rows[] = {
        { "speed", -1, RES_EVENT_NO, 0, &first, set_nonnegative, &first },
        { "Later", 5, RES_EVENT_NO, 0, &second, set_nonnegative, &second },
        RESOURCE_INT_LIST_END
    };
    ASSERT_EQ(resources_register_int(rows), 0);
    EXPECT_EQ(resources_set_int("Speed", 9), 0);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(speed, 100);

    // The refusing factory value comes before "Later", which therefore keeps its value.
    speed = 1;
    // Hidden rows still get their factory values. The older row puts speed back from 1 to 100
    // before the newer row's -1 is refused.
    EXPECT_EQ(resources_set_defaults(), -1);
    EXPECT_EQ(speed, 100);
    EXPECT_EQ(second, 0);
}

// "0x1F" is read as hexadecimal 31 and "010" as octal 8, while empty text counts as 0. Trailing
// letters, a bare "0x" and a number too big for int are refused as text. "-5" is a proper number,
// but set_nonnegative turns it down.
TEST_F(Resources, AssignFromTextUsesBaseDetection)
{
    struct {
        const char *text;
        int result;
        int value;
    } cases[] = {
        { "0x1F", 0, 31 }, { "0X10", 0, 16 }, { "010", 0, 8 }, { "42", 0, 42 },
        { "", 0, 0 }, { "+3", 0, 3 }, { "12abc", -1, 100 }, { "0x", -1, 100 },
        { "-5", -1, 100 }, { "99999999999", -1, 100 },
    };
    for (const auto &c : cases) {
        // Reset for each case, so a refused text must show 100.
        speed = 100;
        EXPECT_EQ(resources_set_value_string("Speed", c.text), c.result) << c.text;
        EXPECT_EQ(speed, c.value) << c.text;
    }
    // A string resource takes the text as it is, without reading it as a number.
    EXPECT_EQ(resources_set_value_string("Label", "0x10"), 0);
    EXPECT_STREQ(label, "0x10");
    EXPECT_EQ(resources_set_value_string("Nope", "1"), -1);
}

TEST_F(Resources, SprintfNamesAndEvents)
{
    // The value stands between the name format and its arguments: "Sp%s" with "eed" names "Speed",
    // which is set to 12.
    EXPECT_EQ(resources_set_int_sprintf("Sp%s", 12, "eed"), 0);
    int v = 0;
    EXPECT_EQ(resources_get_int_sprintf("%s", &v, "speed"), 0);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(resources_set_string_sprintf("La%cel", "fmt", 'b'), 0);
    const char *s = nullptr;
    EXPECT_EQ(resources_get_string_sprintf("Label%s", &s, ""), 0);
    EXPECT_STREQ(s, "fmt");

    // The payload is the name, a zero byte and four value bytes, lowest first: 0x34, 0x12, 0, 0
    // give 0x1234.
    const char int_event[] = { 'S', 'p', 'e', 'e', 'd', 0, 0x34, 0x12, 0, 0 };
    EXPECT_EQ(resources_set_value_event(int_event, sizeof int_event), 0);
    EXPECT_EQ(speed, 0x1234);
    // sizeof counts the closing zero, so the text value arrives with its terminator.
    const char text_event[] = "Label\0played";
    EXPECT_EQ(resources_set_value_event(text_event, sizeof text_event), 0);
    EXPECT_STREQ(label, "played");
    // Truncated payloads and unknown names are refused without touching anything.
    EXPECT_EQ(resources_set_value_event(int_event, 8), -1);
    // Five bytes hold the name without its zero. The next payload stops before the text's own
    // terminator, and the last is well formed but names no resource.
    EXPECT_EQ(resources_set_value_event("Speed", 5), -1);
    EXPECT_EQ(resources_set_value_event("Label\0abc", 9), -1);
    EXPECT_EQ(resources_set_value_event("Nope\0\1\0\0\0", 9), -1);
    EXPECT_EQ(speed, 0x1234);
    EXPECT_STREQ(label, "played");
}

TEST_F(Resources, ItemLines)
{
    // The line uses the registered spelling "Label", not the spelling asked for. The caller owns
    // the returned string.
    char *line = resources_write_item_to_string("label", "\r\n");
    EXPECT_STREQ(line, "Label=\"factory\"\r\n");
    lib_free(line);
    resources_set_string("Label", nullptr);
    line = resources_write_item_to_string("Label", "");
    // Null text gives nothing after "=", which keeps it apart from an empty text, saved as a pair
    // of quotes.
    EXPECT_STREQ(line, "Label=");
    lib_free(line);
    EXPECT_EQ(resources_write_item_to_string("Nope", ""), nullptr);
}

// Saving replaces just the "[C64]" section, in its old place. "Old=gone" disappears because it
// matches no resource, and a blank line closes the new section. Other sections keep their order
// but lose blanks at the ends of lines.
TEST_F(Resources, SaveKeepsForeignSectionsInOrder)
{
    write_file(file,
               "# comment   \n"
               "[VIC20]\n"
               "  Speed=3\n"
               "\n"
               "[C64]\n"
               "Speed=1\n"
               "Old=gone\n"
               "[PET]\n"
               "Foo=\"bar\"\n"
               "\n"
               "[C128]\n"
               "X=1\n");
    // Written straight to the variable: saving reads it through the row's pointer, so no set call
    // is needed.
    speed = 250;
    ASSERT_EQ(resources_save(file.c_str()), 0);
    EXPECT_EQ(read_file(file),
              "# comment\n"
              "[VIC20]\n"
              "Speed=3\n"
              "\n"
              "[C64]\n"
              "Speed=250\n"
              "SoundSampleRate=44100\n"
              "Label=\"factory\"\n"
              "Path=\"\"\n"
              "\n"
              "[PET]\n"
              "Foo=\"bar\"\n"
              "\n"
              "[C128]\n"
              "X=1\n");

    // A second save keeps only the previous file as the backup, and the file reads back.
    std::string first = read_file(file);
    speed = 7;
    ASSERT_EQ(resources_save(file.c_str()), 0);
    EXPECT_EQ(read_file(file + "~"), first);
    // Cleared so that the 7 can come from nowhere but the file.
    speed = 0;
    EXPECT_EQ(resources_load(file.c_str()), 0);
    EXPECT_EQ(speed, 7);
}

TEST_F(Resources, FileWithoutThisSection)
{
    write_file(file, "[PET]\nFoo=1\n");
    // A readable file without the section has its own error code, distinct from that of a file
    // that cannot be opened.
    EXPECT_EQ(resources_load(file.c_str()), RESERR_READ_FILE_NOT_FOUND);
    ASSERT_EQ(resources_save(file.c_str()), 0);
    std::string text = read_file(file);
    // rfind at position 0 tests for a prefix. The new section is expected after the foreign one.
    EXPECT_EQ(text.rfind("[PET]\nFoo=1\n[C64]\nSpeed=100\n", 0), 0u) << text;
    EXPECT_EQ(resources_load((dir + "/missing").c_str()), RESERR_CANNOT_OPEN_FILE);
}

TEST_F(Resources, FileValuesAreReadAsTheFileMeansThem)
{
    write_file(file,
               "[C64]\n"
               "Speed=0x10\n"
               "SoundSampleRate=  -0\n"
               "Label=plain\n"
               "Path=\n"
               "      \n");
    ASSERT_EQ(resources_load(file.c_str()), 0);
    // "0x10" gives 0 here but would give 16 through resources_set_value_string, which detects the
    // base.
    EXPECT_EQ(speed, 0);          // decimal reading stops at the "x"
    EXPECT_EQ(rate, 0);
    EXPECT_STREQ(label, "plain");
    EXPECT_STREQ(path_setting, "");

    write_file(file, "[C64]\nLabel=\"quoted\"\nPath=\"\n");
    ASSERT_EQ(resources_load(file.c_str()), 0);
    EXPECT_STREQ(label, "quoted");
    // Quotes are stripped as a pair; a lone one stays part of the text.
    EXPECT_STREQ(path_setting, "\"");

    // A null text is saved with nothing after "=" and read back as an empty text.
    resources_set_string("Label", nullptr);
    ASSERT_EQ(resources_save(file.c_str()), 0);
    EXPECT_NE(read_file(file).find("\nLabel=\n"), std::string::npos);
    ASSERT_EQ(resources_load(file.c_str()), 0);
    EXPECT_STREQ(label, "");
}

TEST_F(Resources, BadLinesKeepTheRest)
{
    write_file(file,
               "[C64]\n"
               "Speed=5\n"
               "no equals sign\n"
               "Unknown=1\n"
               "Speed =6\n"
               "SoundSampleRate=-1\n"
               "Label=after\n"
               "[PET]\n"
               "Label=other\n");
    // The load reports an error but still applies the good lines around the bad ones. "Speed =6"
    // does not match because of the blank before "=", so 5 stays. Reading stops at "[PET]", which
    // is why Label is not "other".
    EXPECT_EQ(resources_load(file.c_str()), RESERR_FILE_INVALID);
    EXPECT_EQ(speed, 5);
    EXPECT_EQ(rate, 44100);
    EXPECT_STREQ(label, "after");

    // Unknown names alone do not make the load fail.
    write_file(file, "[C64]\nUnknown=1\nSpeed=8\n");
    EXPECT_EQ(resources_load(file.c_str()), 0);
    EXPECT_EQ(speed, 8);
}

TEST_F(Resources, LongLineIsReadAsTwoLines)
{
    std::string long_value(1100, 'a');
    write_file(file, "[C64]\nLabel=" + long_value + "\nSpeed=9\n");
    EXPECT_EQ(resources_load(file.c_str()), RESERR_FILE_INVALID);
    // The first piece holds 1023 characters: "Label=" and 1017 letters. The remaining 83 letters
    // form a line without "=", which makes the load report an invalid file, yet the Speed line
    // after it is still read.
    EXPECT_EQ(strlen(label), 1023u - strlen("Label="));
    EXPECT_EQ(speed, 9);

    // The writer carries long foreign lines over whole.
    std::string foreign = "[PET]\nLong=" + std::string(3000, 'b') + "\n";
    write_file(file, foreign);
    ASSERT_EQ(resources_save(file.c_str()), 0);
    EXPECT_EQ(read_file(file).rfind(foreign, 0), 0u);
}

TEST_F(Resources, FailedSaveKeepsTheOldFile)
{
    const std::string old = "[C64]\nSpeed=1\n";
    write_file(file, old);
    write_file(file + "~", "previous backup\n");

    // Writes beyond 16 bytes fail (as on a full disk); the old file is bigger than nothing but the
    // new one needs more.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Lowering just the soft limit allows it to be raised again below. The old file has 14 bytes
    // and fits; the new one does not.
    small.rlim_cur = 16;
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that resources_save can report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = resources_save(file.c_str());
    // The limit is lifted before the checks, as it would also hit test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, RESERR_CANNOT_WRITE_FILE);
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(read_file(file + "~"), "previous backup\n");
    // The settings file and its backup make two entries; a leftover temporary file would make
    // three.
    std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq 2";
    EXPECT_EQ(system(cmd.c_str()), 0) << "temporary file left behind";

    EXPECT_EQ(resources_save((dir + "/no/such/dir/rc").c_str()), RESERR_CANNOT_CREATE_FILE);
}

} // namespace
