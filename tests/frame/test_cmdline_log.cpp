/*
 * Follows the log file name and the verbose switch from their defaults through a parsed command
 * line. The name starts empty and can be set as a resource until "-logfile" fixes it; from then on
 * assignments still report success but change nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"

namespace {

// The pointers lead into args, which must not grow once they are taken. They stay valid only until
// this function returns.
int parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "zuvo");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int argc = (int)args.size();
    return cmdline_parse(&argc, argv.data());
}

std::string log_file_name()
{
    const char *name = nullptr;
    EXPECT_EQ(resources_get_string("LogFileName", &name), 0);
    // A null name becomes readable text, because a std::string must not be built from a null
    // pointer.
    return name != nullptr ? name : "(null)";
}

TEST(LogSettings, LogfileOptionLocksTheSettingAndVerboseEnablesOutput)
{
    resources_init("C64");
    cmdline_init();
    ASSERT_EQ(log_resources_init(), 0);
    ASSERT_EQ(log_cmdline_options_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(log_file_name(), "");

    // Before the option, the settings file may name the log file.
    EXPECT_EQ(resources_set_string("LogFileName", "from-settings.log"), 0);
    EXPECT_EQ(log_file_name(), "from-settings.log");

    // One capture spans both messages, so the exact match also proves that "hidden" was not
    // printed.
    testing::internal::CaptureStdout();
    log_verbose("hidden");
    ASSERT_EQ(parse({ "-logfile", "from-option.log", "-verbose" }), 0);
    log_verbose("shown");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
    EXPECT_EQ(log_file_name(), "from-option.log");

    // Later assignments (a settings file loaded from the menus) are accepted and ignored.
    EXPECT_EQ(resources_set_string("LogFileName", "later.log"), 0);
    EXPECT_EQ(log_file_name(), "from-option.log");

    char *help = cmdline_options_string();
    EXPECT_STREQ(help, "\n-logfile <name>\n\tSpecify log file name\n-verbose\n\tEnable verbose log output.\n");
    lib_free(help);

    cmdline_shutdown();
    resources_shutdown();
    log_resources_shutdown();
}

} // namespace
