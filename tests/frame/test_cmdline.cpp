/*
 * Runs the command-line parser on a small option table whose rows either set one of two integer
 * resources or call a function that notes its calls. The fixture builds fresh registries for each
 * of its tests; a test then parses an argument list and compares the return value, the messages on
 * stderr, the arguments left over and the effects. The help test needs no resources and registers
 * its own rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/translate.h"

namespace {

int core;
int number;
std::vector<std::string> calls;

// Refuses negative values, so that a well-formed number can still fail: "-number -1" reaches this
// setter and ends in the same "not valid" message as the malformed "12x". The param is the
// variable's address from the last field of the resource row.
int set_int(int value, void *param)
{
    if (value < 0) {
        return -1;
    }
    *static_cast<int *>(param) = value;
    return 0;
}

// Notes a call as tag(value), with nothing between the brackets when the option has no parameter,
// as in "console()". The value "bad" is noted before it is refused, so a failed call still shows
// up in the list.
int record(const char *value, void *param)
{
    calls.push_back(std::string(static_cast<const char *>(param)) + "(" + (value ? value : "") + ")");
    return value != nullptr && std::string(value) == "bad" ? -1 : 0;
}

const resource_int_t int_rows[] = {
    { "DoCoreDump", 0, RES_EVENT_NO, 0, &core, set_int, &core },
    { "Number", 0, RES_EVENT_NO, 0, &number, set_int, &number },
    RESOURCE_INT_LIST_END
};

// The arg value serves twice: it tells the parser whether a parameter follows and decides whether
// the row has a parameter name. The tag must be a string literal, since it is joined to "Call " at
// compile time.
#define CALL(n, arg, tag) \
    { n, CMDLINE_CALL_FUNCTION, arg, record, (void *)tag, nullptr, nullptr, \
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, arg ? "<x>" : nullptr, "Call " tag }

// The generic options' order matters for prefix look-up ("-autostart" before its longer kin).
const cmdline_option_t rows[] = {
    CALL("-config", 1, "config"),
    CALL("-console", 0, "console"),
    { "-core", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", RESOURCE_INT(1),
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, nullptr, "Allow production of core dumps" },
    { "+core", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", RESOURCE_INT(0),
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, nullptr, "Do not produce core dumps" },
    CALL("-autostart", 1, "autostart"),
    CALL("-autostart-warp", 0, "warp"),
    CALL("-autostartprgmode", 1, "prgmode"),
    { "-number", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Number", nullptr,
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, "<n>", "Set the number" },
    CALL("-abc", 0, "abc1"),
    CALL("-abd", 0, "abd"),
    CALL("-ab", 0, "ab"),
    CMDLINE_LIST_END
};

class Cmdline : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources_init("C64");
        resources_register_int(int_rows);
        // Puts core and number back to 0; they are globals and would otherwise keep what an
        // earlier test stored.
        resources_set_defaults();
        cmdline_init();
        cmdline_register_options(rows);
        calls.clear();
    }

    void TearDown() override
    {
        cmdline_shutdown();
        resources_shutdown();
    }
};

// The expected outcome of one parse. The leftover arguments are compared only after success, but
// the calls are compared after a failure too, because options ahead of the faulty one have already
// taken effect.
struct parse_case {
    std::vector<const char *> args;
    int result;
    const char *error;
    std::vector<std::string> left;
    std::vector<std::string> calls;
};

TEST_F(Cmdline, ParseCases)
{
    // A prefix is enough when it fits one option: "-cons" can only be "-console", while "-co" also
    // fits "-config" and "-core". "-autostart" is accepted although longer names begin with it,
    // since its row comes first. Anything starting with two dashes ends the options and is
    // dropped; a plain argument ends them too but is kept. Messages about parameters give the full
    // name, so "-conf" is reported as "-config".
    const parse_case cases[] = {
        { { "-cons" }, 0, "", {}, { "console()" } },
        { { "-co" }, -1, "Option '-co' is ambiguous.\n", {}, {} },
        { { "-autostart", "a.d64", "b.d64" }, 0, "", { "b.d64" }, { "autostart(a.d64)" } },
        { { "-autostart-" }, 0, "", {}, { "warp()" } },
        // Two longer names registered before the exact one make it ambiguous.
        { { "-ab" }, -1, "Option '-ab' is ambiguous.\n", {}, {} },
        { { "-abc" }, 0, "", {}, { "abc1()" } },
        { { "--", "-console", "x" }, 0, "", { "-console", "x" }, {} },
        { { "--anything", "-console" }, 0, "", { "-console" }, {} },
        { { "file", "-console" }, 0, "", { "file", "-console" }, {} },
        { { "-console", "file" }, 0, "", { "file" }, { "console()" } },
        { { "+" }, -1, "Invalid option '+'.\n", {}, {} },
        { { "-" }, -1, "Invalid option '-'.\n", {}, {} },
        { { "-nosuch" }, -1, "Unknown option '-nosuch'.\n", {}, {} },
        { { "-console", "-conf" }, -1, "Option '-config' requires a parameter.\n", {}, { "console()" } },
        { { "-config", "bad" }, -1, "Argument 'bad' not valid for option `-config'.\n", {}, { "config(bad)" } },
        { { "-number", "12x" }, -1, "Argument '12x' not valid for option `-number'.\n", {}, {} },
        { { "-number", "-1" }, -1, "Argument '-1' not valid for option `-number'.\n", {}, {} },
        { {}, 0, "", {}, {} },
    };
    for (const parse_case &c : cases) {
        std::vector<char *> argv;
        std::vector<std::string> storage = { "zuvo" };
        for (const char *a : c.args) {
            storage.emplace_back(a);
        }
        // Pointers are taken in a second loop, after storage has stopped growing; adding a string
        // could move the earlier ones and leave their pointers dangling.
        for (std::string &s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        int argc = (int)storage.size();
        calls.clear();

        testing::internal::CaptureStderr();
        int result = cmdline_parse(&argc, argv.data());
        std::string error = testing::internal::GetCapturedStderr();
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result, c.result) << label;
        EXPECT_EQ(error, c.error) << label;
        EXPECT_EQ(calls, c.calls) << label;
        if (result == 0) {
            EXPECT_STREQ(argv[0], "zuvo");
            // After a successful parse argc counts just the leftovers, without the program name
            // that stays in argv[0]. For "-autostart a.d64 b.d64" it drops from 4 to 1, and
            // argv[1] is "b.d64".
            std::vector<std::string> left(argv.begin() + 1, argv.begin() + 1 + argc);
            EXPECT_EQ(left, c.left) << label;
        }
    }
}

TEST_F(Cmdline, SettingOptionsApplyInOrder)
{
    char a0[] = "zuvo", a1[] = "-core", a2[] = "-number", a3[] = "0x1F", a4[] = "+core";
    char *argv[] = { a0, a1, a2, a3, a4, nullptr };
    int argc = 5;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(argc, 0);
    // The parameter 0x1F is read as hexadecimal, giving 31.
    EXPECT_EQ(number, 31);
    // "-core" set this to 1 earlier on the same line, so the later "+core" wins.
    EXPECT_EQ(core, 0);

    char b1[] = "-core";
    char *argv2[] = { a0, b1, nullptr };
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv2), 0);
    // Parsing again without a reset shows that "-core" does work by itself, which the 0 above
    // could not prove.
    EXPECT_EQ(core, 1);
}

TEST(CmdlineHelp, ListingMatchesTheGoldenText)
{
    const cmdline_option_t help_rows[] = {
        { "-chdir", CMDLINE_CALL_FUNCTION, 1, record, (void *)"chdir", nullptr, nullptr,
          CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, "<directory>", "Change the working directory." },
        { "-console", CMDLINE_CALL_FUNCTION, 0, record, (void *)"console", nullptr, nullptr,
          CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, "<ignored>", "Console mode (for music playback)" },
        // A parameter name id without text leaves the name out.
        { "-noparam", CMDLINE_CALL_FUNCTION, 1, record, (void *)"noparam", nullptr, nullptr,
          CMDLINE_USE_ID, CMDLINE_USE_STRING, IDCLS_UNUSED, 0, nullptr, "No parameter name" },
        CMDLINE_LIST_END
    };
    cmdline_init();
    cmdline_register_options(help_rows);
    EXPECT_EQ(cmdline_get_num_options(), 3);
    EXPECT_STREQ(cmdline_options_get_param(0), "<directory>");
    EXPECT_EQ(cmdline_options_get_param(2), nullptr);
    EXPECT_STREQ(cmdline_options_get_description(1), "Console mode (for music playback)");

    const std::string body =
        "-chdir <directory>\n\tChange the working directory.\n"
        "-console\n\tConsole mode (for music playback)\n"
        "-noparam\n\tNo parameter name\n";
    // The caller owns this string and releases it with lib_free.
    char *text = cmdline_options_string();
    EXPECT_EQ(std::string(text), "\n" + body);
    lib_free(text);

    testing::internal::CaptureStdout();
    cmdline_show_help(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nAvailable command-line options:\n\n" + body + "\n");
    cmdline_shutdown();
}

} // namespace
