#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "frame/cmdline.h"
#include "startup/init.h"
#include "startup/initcmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"

namespace {

std::vector<std::string> steps;

void record(const char *step)
{
    steps.emplace_back(step);
}

// Registration lists as the start-up order gives them.
const std::vector<std::string> resource_order = {
    "resources_init", "log_resources_init", "sysfile_resources_init", "autostart_resources_init",
    "romset_resources_init", "ui_resources_init", "fliplist_resources_init", "file_system_resources_init",
    "fsdevice_resources_init", "disk_image_resources_init", "event_resources_init", "debug_resources_init",
    "machine_resources_init", "joystick_init_resources", "ram_resources_init", "gfxoutput_resources_init",
    "network_resources_init",
};

struct option_step {
    const char *name;
    bool normal;
    bool zsid;
    bool zsid_console;
};

const option_step option_order[] = {
    { "log_cmdline_options_init", true, true, true },
    { "initcmdline_init", true, true, true },
    { "sysfile_cmdline_options_init", true, true, true },
    { "ui_cmdline_options_init", true, true, false },
    { "autostart_cmdline_options_init", true, false, false },
    { "fliplist_cmdline_options_init", true, false, false },
    { "file_system_cmdline_options_init", true, false, false },
    { "disk_image_cmdline_options_init", true, false, false },
    { "event_cmdline_options_init", true, false, false },
    { "monitor_cmdline_options_init", true, true, true },
    { "machine_cmdline_options_init", true, true, true },
    { "fsdevice_cmdline_options_init", true, false, false },
    { "joystick_init_cmdline_options", true, true, false },
    { "kbdbuf_cmdline_options_init", true, false, false },
    { "ram_cmdline_options_init", true, false, false },
    { "gfxoutput_cmdline_options_init", true, false, false },
};

class Init : public ::testing::Test {
protected:
    void SetUp() override
    {
        steps.clear();
        init_trace = record;
    }

    void TearDown() override
    {
        init_trace = nullptr;
        cmdline_shutdown();
        resources_shutdown();
        log_resources_shutdown();
        initcmdline_shutdown();
        console_mode = video_disabled_mode = zsid_mode = 0;
    }
};

TEST_F(Init, RegistrationOrdersPerMode)
{
    struct {
        int zsid;
        int console;
        bool option_step::*column;
    } modes[] = {
        { 0, 0, &option_step::normal },
        { 0, 1, &option_step::normal },
        { 1, 0, &option_step::zsid },
        { 1, 1, &option_step::zsid_console },
    };
    for (const auto &m : modes) {
        zsid_mode = m.zsid;
        console_mode = m.console;
        steps.clear();
        ASSERT_EQ(init_resources(), 0);
        EXPECT_EQ(steps, resource_order) << "zsid " << m.zsid << " console " << m.console;

        std::vector<std::string> expected = { "cmdline_init" };
        for (const option_step &o : option_order) {
            if (o.*m.column) {
                expected.emplace_back(o.name);
            }
        }
        steps.clear();
        ASSERT_EQ(init_cmdline_options(), 0);
        EXPECT_EQ(steps, expected) << "zsid " << m.zsid << " console " << m.console;
        cmdline_shutdown();
        resources_shutdown();
        log_resources_shutdown();
    }
}

TEST_F(Init, MachineInitialisationOrderPerMode)
{
    const std::vector<std::string> full = {
        "signals_init", "romset_init", "palette_init", "gfxoutput_init", "screenshot_init",
        "drivecpu_early_init_all", "machine_bus_init", "machine_maincpu_init", "event_init", "machine_init",
        "console_init", "keyboard_init", "joystick_init", "disk_image_init", "vdrive_init", "ui_init_finalize",
    };
    const std::vector<std::string> player = {
        "signals_init", "romset_init", "machine_bus_init", "machine_maincpu_init", "event_init",
        "machine_init", "keyboard_init", "ui_init_finalize",
    };
    const std::vector<std::string> no_video = {
        "signals_init", "romset_init", "gfxoutput_init", "screenshot_init", "drivecpu_early_init_all",
        "machine_bus_init", "machine_maincpu_init", "event_init", "machine_init", "console_init",
        "keyboard_init", "disk_image_init", "vdrive_init", "ui_init_finalize",
    };
    struct {
        int zsid;
        int video_disabled;
        const std::vector<std::string> *order;
    } modes[] = { { 0, 0, &full }, { 1, 1, &player }, { 0, 1, &no_video } };

    for (const auto &m : modes) {
        zsid_mode = m.zsid;
        video_disabled_mode = m.video_disabled;
        resources_init("C64");
        steps.clear();
        int result = init_main();
        // Until the machine can start without its ROMs the list ends at the failing step.
        std::vector<std::string> expected = *m.order;
        if (result != 0) {
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.back(), "machine_init");
            expected.resize(steps.size());
        }
        EXPECT_EQ(steps, expected) << "zsid " << m.zsid;
        resources_shutdown();
    }
}

TEST_F(Init, RefusedSettingsLineKeepsTheUsersSettings)
{
    char tmpl[] = "/tmp/zuvo-init-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string file = std::string(tmpl) + "/sdl-zuvorc";
    {
        std::ofstream out(file);
        out << "[C64]\nDoCoreDump=1\nLogFileName=\"user.log\"\nnonsense line\n";
    }
    ASSERT_EQ(init_resources(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    zuvo_config_file = lib_stralloc(file.c_str());

    steps.clear();
    ASSERT_EQ(init_load_settings(), 0);
    EXPECT_EQ(steps, std::vector<std::string>{ "resources_load" });
    int core = 0;
    const char *log_name = nullptr;
    EXPECT_EQ(resources_get_int("DoCoreDump", &core), 0);
    EXPECT_EQ(core, 1);
    EXPECT_EQ(resources_get_string("LogFileName", &log_name), 0);
    EXPECT_STREQ(log_name, "user.log");

    // A file that cannot be read brings the factory values back.
    unlink(file.c_str());
    steps.clear();
    ASSERT_EQ(init_load_settings(), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{ "resources_load", "resources_set_defaults" }));
    EXPECT_EQ(resources_get_int("DoCoreDump", &core), 0);
    EXPECT_EQ(core, 0);
    rmdir(tmpl);
}

TEST_F(Init, ProgramNameEscapes)
{
    struct {
        const char *typed;
        const char *passed;
    } cases[] = {
        { "hello$41", "HELLO\x41" },
        { "a$2a", "A*" },
        { "$4", "$4" },
        { "x$g1", "X$G1" },
        { "$", "$" },
        { "$A1", "$\xc1" "1" },   // a typed upper-case letter is no hex digit after the conversion
        { "", "" },
    };
    for (const auto &c : cases) {
        char *name = initcmdline_program_name(c.typed);
        EXPECT_STREQ(name, c.passed) << c.typed;
        lib_free(name);
    }
}

TEST_F(Init, RemainingArgumentBecomesTheAutostartName)
{
    ASSERT_EQ(init_resources(), 0);
    ASSERT_EQ(init_cmdline_options(), 0);
    struct {
        std::vector<std::string> args;
        int result;
        const char *name;
        int mode;
        const char *error;
    } cases[] = {
        { { "game.d64" }, 0, "game.d64", 0, "" },
        { { "-autoload", "game.d64" }, 0, "game.d64", 1, "" },
        { { "-autostart", "a.d64", "b.d64" }, -1, "a.d64", 0, "Extra arguments on command-line:  b.d64\n" },
        { { "a.d64", "b.d64", "c.d64" }, -1, "a.d64", 0, "Extra arguments on command-line:  b.d64 c.d64\n" },
        { { "-config" }, -1, nullptr, 0,
          "Option '-config' requires a parameter.\n"
          "Error parsing command-line options, bailing out. For help use '-help'\n" },
        { {}, 0, nullptr, 0, "" },
    };
    for (const auto &c : cases) {
        std::vector<std::string> storage = c.args;
        storage.insert(storage.begin(), "zuvo");
        std::vector<char *> argv;
        for (std::string &s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        initcmdline_shutdown();
        testing::internal::CaptureStderr();
        EXPECT_EQ(initcmdline_check_args((int)storage.size(), argv.data()), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        if (c.name == nullptr) {
            EXPECT_EQ(initcmdline_pending_autostart_name(), nullptr);
        } else {
            EXPECT_STREQ(initcmdline_pending_autostart_name(), c.name);
            EXPECT_EQ(initcmdline_pending_autostart_mode(), c.mode);
        }
    }

    char a0[] = "zuvo", a1[] = "-8", a2[] = "disk8.d64", a3[] = "-11", a4[] = "disk11.d64", a5[] = "-1",
         a6[] = "tape.t64";
    char *argv[] = { a0, a1, a2, a3, a4, a5, a6, nullptr };
    initcmdline_shutdown();
    ASSERT_EQ(initcmdline_check_args(7, argv), 0);
    EXPECT_STREQ(initcmdline_pending_disk_name(8), "disk8.d64");
    EXPECT_EQ(initcmdline_pending_disk_name(9), nullptr);
    EXPECT_STREQ(initcmdline_pending_disk_name(11), "disk11.d64");
    EXPECT_STREQ(initcmdline_pending_tape_name(), "tape.t64");
}

} // namespace
