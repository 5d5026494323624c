// The whole start-up, run in a child process per case: the program ends through exit().
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/version.h"
#include "startup/init.h"
#include "support/test_files.h"

namespace {

// Runs the whole program in a forked child and judges it from outside, by its exit status, its
// output and a trace of the start-up and shutdown steps. The fixture makes a scratch folder per
// test; run() sends the child's streams and trace to files there and reads them back into one
// result. A timer ends a child that reaches the main loop by asking for a CPU trap that calls
// exit, while option errors end it earlier. The trace path is global because the trace callback
// has no argument to carry it.
std::string trace_path;

// The file is opened and closed for each step, so the lines survive however the child ends.
void trace_to_file(const char *step)
{
    FILE *f = fopen(trace_path.c_str(), "a");
    if (f != nullptr) {
        fprintf(f, "%s\n", step);
        fclose(f);
    }
}

// The main CPU loop never returns: a user quits through a CPU trap, and so does the child here.
void quit_trap(WORD, void *)
{
    // exit runs the handlers registered with atexit, which the shutdown part of the trace depends
    // on.
    exit(0);
}

// Signal handler of the quit timer. It only asks for a trap, so exit is called from the CPU loop
// and not inside the handler. Ticks that come while the pointer is still null are dropped; the
// timer repeats, so a later one does the work.
void request_quit(int)
{
    if (maincpu_int_status != nullptr) {
        interrupt_maincpu_trigger_trap(quit_trap, nullptr);
    }
}

struct run_t {
    int status;
    std::string out;
    std::string err;
    std::string trace;
};

class MainProgram : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-main-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        trace_path = dir + "/trace";
    }

    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    run_t run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "zuvo");
        std::string out = dir + "/out";
        std::string err = dir + "/err";
        // The trace is opened for appending, so a second run in the same test would add to the
        // first one's steps. The output files are truncated by freopen.
        unlink(trace_path.c_str());
        // Buffered text would be inherited by the child and written a second time when freopen
        // flushes the stream.
        fflush(stdout);
        fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            if (freopen(out.c_str(), "w", stdout) == nullptr || freopen(err.c_str(), "w", stderr) == nullptr) {
                _exit(99);
            }
            std::vector<char *> argv;
            for (std::string &a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            setenv("SDL_VIDEODRIVER", "dummy", 0);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            init_trace = trace_to_file;
            alarm(30);   // a start-up that never ends fails the case instead of hanging it
            signal(SIGPROF, request_quit);
            // The interval comes first, then the first delay: one tick after 0.2 seconds, then one
            // every 0.1. ITIMER_PROF counts the CPU time used, while the alarm counts real time
            // and so also catches a child that sleeps.
            struct itimerval quit = { { 0, 100000 }, { 0, 200000 } };
            setitimer(ITIMER_PROF, &quit, nullptr);
            // exit and not _exit, so that an early return from main_program also passes through
            // the exit handler.
            exit(main_program((int)args.size(), argv.data()));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A signal is returned as 1000 plus its number, out of the range of exit codes: a child
        // stopped by the alarm, signal 14 on Linux, gives 1014.
        return { WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status), read_file(out), read_file(err),
                 read_file(trace_path) };
    }
};

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(MainProgram, HelpListsTheOptionsAndExitsNormally)
{
    run_t r = run({ "-help" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("\nAvailable command-line options:\n\n-logfile <name>\n\tSpecify log file name\n", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("-chdir <directory>\n\tChange the working directory.\n"), std::string::npos);
    EXPECT_NE(r.out.find("-11 <name>\n\tAttach <name> as a disk image in drive #11\n"), std::string::npos);
    EXPECT_EQ(count(r.out, "Exiting..."), 1u);
    EXPECT_EQ(r.err, "");
}

TEST_F(MainProgram, OptionErrorsEndTheStartUp)
{
    // -co is ambiguous because both -console and -config begin with it.
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        { { "-console", "-nosuchoption" },
          "Unknown option '-nosuchoption'.\nError parsing command-line options, bailing out. For help use '-help'\n" },
        { { "-console", "-autostart", "a.d64", "b.d64" }, "Extra arguments on command-line:  b.d64\n" },
        { { "-console", "-co" },
          "Option '-co' is ambiguous.\nError parsing command-line options, bailing out. For help use '-help'\n" },
    };
    for (const auto &c : cases) {
        run_t r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        // The exit handler meets a half-started system once and cleanly.
        EXPECT_EQ(count(r.out, "Exiting..."), 1u) << r.out;
        EXPECT_EQ(r.out.find("*** ZUVO Version"), std::string::npos);
    }
}

// The settings are loaded before the arguments are parsed, so the path after -config has to be
// picked up earlier; the message appears although the run then fails.
TEST_F(MainProgram, ConfigFileFromThePreScan)
{
    std::string config = dir + "/my.rc";
    {
        std::ofstream out(config);
        out << "[C64]\nDoCoreDump=1\n";
    }
    // The option error stops the start-up right after the settings file was read.
    run_t r = run({ "-config", config, "-console", "-nosuchoption" });
    EXPECT_NE(r.out.find("Reading configuration file `" + config + "'."), std::string::npos) << r.out;

    // An abbreviation reaches only the parser: the default file is used.
    r = run({ "-conf", config, "-console", "-nosuchoption" });
    EXPECT_EQ(r.out.find("my.rc"), std::string::npos) << r.out;
}

TEST_F(MainProgram, StartUpOrderAndShutdown)
{
    const std::string roms = ZUVO_REFDATA "/roms";
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    run_t r = run({ "-default", "-console", "-directory", roms });
    // The loop runs until the quit trap ends the process with exit(0).
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("C64MEM: Kernal rev #3.\n"), std::string::npos) << r.out;
    const std::string banner = "*** ZUVO Version " ZUVO_VERSION " ***\n";
    size_t at_banner = r.out.find(banner);
    size_t at_start = r.out.find("Main CPU: starting at ($FFFC).\n");
    ASSERT_NE(at_banner, std::string::npos) << r.out;
    ASSERT_NE(at_start, std::string::npos) << r.out;
    EXPECT_LT(at_banner, at_start);
    EXPECT_NE(r.out.find("Welcome to "), std::string::npos);
    EXPECT_EQ(count(r.out, "Exiting..."), 1u);

    // Console mode skips the user interface steps; the loop is entered last.
    const std::string startup =
        "archdep_init\natexit\nmaincpu_early_init\nmachine_setup_context\ndrive_setup_context\n"
        "machine_early_init\nsysfile_init\ngfxoutput_early_init\ninit_resources\n";
    EXPECT_EQ(r.trace.rfind(startup, 0), 0u) << r.trace;
    std::vector<std::string> later = { "init_cmdline_options", "resources_set_defaults", "init_load_settings",
                                       "log_init", "initcmdline_check_args", "init_banner",
                                       "initcmdline_check_psid", "init_main", "initcmdline_check_attach",
                                       "maincpu_mainloop" };
    // The search goes on from the newline before the last hit, not behind it, since neighbours
    // share one: the newline that ends init_main also starts initcmdline_check_attach. A missing
    // step leaves the position alone, so the steps after it are still checked.
    size_t pos = 0;
    for (const std::string &step : later) {
        size_t found = r.trace.find("\n" + step + "\n", pos);
        EXPECT_NE(found, std::string::npos) << step << " missing or out of order";
        pos = found == std::string::npos ? pos : found;
    }
    // The newlines on both sides keep ui_init_finalize from matching.
    EXPECT_EQ(r.trace.find("\nui_init\n"), std::string::npos);
    EXPECT_EQ(r.trace.find("\nvideo_init\n"), std::string::npos);

    // The shutdown order, where the machine's shutdown reports its steps.
    const std::string shutdown =
        "file_system_detach_disk_shutdown\nmachine_specific_shutdown\nautostart_shutdown\njoystick_close\n"
        "sound_close\nprinter_shutdown\ngfxoutput_shutdown\nfliplist_shutdown\nfile_system_shutdown\n"
        "fsdevice_shutdown\ntape_shutdown\ntraps_shutdown\nkbdbuf_shutdown\nkeyboard_shutdown\n"
        "monitor_shutdown\nconsole_close_all\ncmdline_shutdown\nresources_shutdown\ndrive_shutdown\n"
        "maincpu_shutdown\nvideo_shutdown\nui_shutdown\nsysfile_shutdown\nlog_close_all\nevent_shutdown\n"
        "network_shutdown\nautostart_resources_shutdown\nfsdevice_resources_shutdown\n"
        "disk_image_resources_shutdown\nmachine_resources_shutdown\nsysfile_resources_shutdown\nzfile_shutdown\n"
        "ui_resources_shutdown\nlog_resources_shutdown\nfliplist_resources_shutdown\nromset_resources_shutdown\n"
        "archdep_shutdown\nlib_debug_check\n";
    size_t at_shutdown = r.trace.find("file_system_detach_disk_shutdown\n");
    ASSERT_NE(at_shutdown, std::string::npos) << r.trace;
    // The comparison runs to the end of the trace, so nothing may be reported after
    // lib_debug_check.
    EXPECT_EQ(r.trace.substr(at_shutdown), shutdown);
    // find returns the largest value when the loop was never entered, so that fails here as well.
    EXPECT_GT(at_shutdown, r.trace.find("maincpu_mainloop\n"));
    // Only sound closing its device may still log after the farewell.
    size_t at_exit = r.out.rfind("\nExiting...\n");
    ASSERT_NE(at_exit, std::string::npos) << r.out;
    std::string after = r.out.substr(at_exit + strlen("\nExiting...\n"));
    const std::string closing = "Sound: Closing device `sdl'\n";
    if (after.rfind(closing, 0) == 0) {
        after = after.substr(closing.size());
    }
    EXPECT_EQ(after, "\n");
}

} // namespace
