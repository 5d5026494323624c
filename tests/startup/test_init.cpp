// The start-up's registration and machine steps per mode, the settings file and the arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "startup/init.h"
#include "startup/initcmdline.h"

namespace {

// Tests the start-up in parts: which options are registered per mode, which machine steps run and
// in what order, how a settings file loads, and how arguments become pending names. The fixture
// installs a callback that appends the name of each reported step to this vector, which tests
// compare with an expected order. Resources and options live in global tables, so resources are
// registered first, then options, and both are shut down before another round. The machine
// start-up runs in forked children, which send their steps back to the parent through a pipe.
std::vector<std::string> steps;

void record(const char *step)
{
    steps.emplace_back(step);
}

class Init : public ::testing::Test {
protected:
    void SetUp() override
    {
        steps.clear();
        init_trace = record;
    }

    // Runs after a failed ASSERT too, so no registration or mode leaks into the next test. The
    // shutdown calls must bear being repeated, because OptionsPerMode has already made them
    // itself.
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

// What a user can give per mode: the player modes register no media, history, RAM or
// keyboard-buffer options, and the console player not even the user interface's; the video
// standard comes with the tune player's options.
TEST_F(Init, OptionsPerMode)
{
    struct option_case {
        const char *option;
        bool normal, zsid, zsid_console;
    };
    const option_case cases[] = {
        { "-logfile <name>", true, true, true },      { "-default", true, false, false },
        { "-directory <path>", true, true, true },    { "-warp", true, true, true },
        { "-8 <name>", true, false, false },          { "-autostart <name>", true, false, false },
        { "-playback", true, false, false },          { "-ntsc", true, true, true },
        { "-tune <number>", false, true, true },
        { "-keybuf <string>", true, false, false },   { "-raminitstartvalue <value>", true, false, false },
    };
    // A member pointer picks the table column for each mode: with zsid 1 and console 0,
    // c.*m.column reads c.zsid, so -tune must be listed and -8 must not.
    const struct {
        int zsid, console;
        bool option_case::*column;
    } modes[] = { { 0, 0, &option_case::normal }, { 1, 0, &option_case::zsid }, { 1, 1, &option_case::zsid_console } };
    for (const auto &m : modes) {
        zsid_mode = m.zsid;
        console_mode = m.console;
        ASSERT_EQ(init_resources(), 0);
        ASSERT_EQ(init_cmdline_options(), 0);
        // Every option describes itself.
        for (int i = 0; i < cmdline_get_num_options(); i++) {
            const char *description = cmdline_options_get_description(i);
            EXPECT_TRUE(description != nullptr && *description != '\0') << "option " << i;
        }
        char *help = cmdline_options_string();
        // The added newline lets the first option match as well, since the search below wants a
        // newline on both sides. Whole lines are compared so that -warp is not found inside a
        // longer option or a description.
        std::string text = "\n";
        text += help;
        lib_free(help);
        for (const auto &c : cases) {
            const std::string line = std::string("\n") + c.option + '\n';
            bool listed = text.find(line) != std::string::npos;
            EXPECT_EQ(listed, c.*m.column) << c.option << " zsid " << m.zsid << " console " << m.console;
        }
        // The tables are emptied after each mode; options left from the normal mode would
        // otherwise show up in the player's help text.
        cmdline_shutdown();
        resources_shutdown();
        log_resources_shutdown();
        initcmdline_shutdown();
    }
}

// The machine's part of the start-up with the reference ROMs, in a child per mode (a machine
// starts once per process): every step runs, in order, and only the mode's steps.
TEST_F(Init, MachineInitialisationOrderPerMode)
{
    const std::string roms = ZUVO_REFDATA "/roms";
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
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
        std::vector<std::string> args;
        const std::vector<std::string> *order;
    } modes[] = { { {}, &full }, { { "-zsid", "-console" }, &player }, { { "-console" }, &no_video } };
    const std::string no_config = ZUVO_BINARY_DIR "/no-such-zuvorc";

    for (const auto &m : modes) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(stdout);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // The argument list is complete before pointers into it are taken, because a growing
            // vector may move its strings.
            std::vector<std::string> args = { "zuvo", "-config", no_config, "-directory", roms, "-logfile", "/dev/null" };
            args.insert(args.end(), m.args.begin(), m.args.end());
            std::vector<char *> argv;
            for (std::string &a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            setenv("SDL_VIDEODRIVER", "dummy", 0);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            steps.clear();
            int result = startup_run((int)args.size(), argv.data(), nullptr);
            // The steps of init_main, which comes right before the attach step.
            std::string text;
            // The order of the three checks leaves out both markers: the flag drops before
            // initcmdline_check_attach could be added and rises only after init_main was passed
            // over. From init_main, signals_init, romset_init, initcmdline_check_attach the text
            // gets signals_init and romset_init.
            bool inside = false;
            for (const std::string &step : steps) {
                if (step == "initcmdline_check_attach") {
                    inside = false;
                }
                if (inside) {
                    text += step + "\n";
                }
                inside = inside || step == "init_main";
            }
            (void)!write(fds[1], text.data(), text.size());
            // _exit skips the exit handlers and the rest of the test program; the status only says
            // whether startup_run returned 0.
            _exit(result == 0 ? 0 : 1);
        }
        // The parent gives up its own write end, or read would never report the end of the data.
        // It drains the pipe before waiting, so the child cannot block on a full one.
        close(fds[1]);
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) {
            text.append(buf, (size_t)n);
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string mode = m.args.empty() ? "window" : m.args.back() + " " + m.args.front();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode << ": " << text;
        std::string expected;
        for (const std::string &step : *m.order) {
            expected += step + "\n";
        }
        EXPECT_EQ(text, expected) << mode;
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
    // Starts from the factory values, where DoCoreDump is 0, so that a 1 can only come from the
    // file.
    ASSERT_EQ(resources_set_defaults(), 0);
    zuvo_config_file = lib_stralloc(file.c_str());

    steps.clear();
    ASSERT_EQ(init_load_settings(), 0);
    // Only the load is reported: a refused line must not lead to the defaults step, which would
    // wipe out the values just read.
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

// A dollar sign and two hex digits become one byte, and other letters change case. So $2a gives an
// asterisk, while $4 lacks a digit and $g1 has a wrong one, and both keep their dollar sign.
TEST_F(Init, ProgramNameEscapes)
{
    // The expected text for $A1 is split into two literals because a C++ hex escape takes in every
    // hex digit that follows, and the 1 would join it.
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
    // The name is null where nothing may be pending. With too many arguments the call fails, yet
    // the first name stays pending and only the surplus is reported: a.d64 b.d64 c.d64 keeps a.d64
    // and lists the other two.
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
        // argv needs writable characters, which the const table cannot give, so each case works on
        // a copy.
        std::vector<std::string> storage = c.args;
        storage.insert(storage.begin(), "zuvo");
        std::vector<char *> argv;
        for (std::string &s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        // Clears what the case before left pending; a.d64 would otherwise still be there when the
        // lone -config expects no name.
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
    // The count takes in the program name and six arguments but not the closing null pointer.
    // Drive 9 got no option, so its name stays null.
    ASSERT_EQ(initcmdline_check_args(7, argv), 0);
    EXPECT_STREQ(initcmdline_pending_disk_name(8), "disk8.d64");
    EXPECT_EQ(initcmdline_pending_disk_name(9), nullptr);
    EXPECT_STREQ(initcmdline_pending_disk_name(11), "disk11.d64");
    EXPECT_STREQ(initcmdline_pending_tape_name(), "tape.t64");
}

} // namespace
