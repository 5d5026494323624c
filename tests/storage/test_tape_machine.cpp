// T64 files loaded by the Kernal's own LOAD through the tape traps, on the whole machine.

#include "storage/tape_rig.h"

#include <cstdlib>

#include "c64/kbdbuf.h"
#include "c64/keyboard.h"
#include "core/memaccess.h"
#include "storage/tapeimage.h"
#include "support/c64machine.h"

namespace {

// One second of a PAL C64 in CPU cycles, the unit in which c64machine_run takes its limits.
constexpr uint64_t second = 985248;

struct wait_t {
    std::string text;
};

// Polled by c64machine_run, which stops and returns 1 once this is nonzero. The data pointer must
// stay valid for the whole run.
int text_shown(void *data)
{
    return c64machine_count_text(static_cast<wait_t *>(data)->text) > 0;
}

// Clears the screen, types `keys` and runs until `until` shows.
bool type_until(const std::string &keys, const std::string &until, uint64_t limit = 30 * second)
{
    // Escapes such as \x93 and \r reach this point as text and are decoded into PETSCII here,
    // which is why callers double the backslash.
    std::string typed;
    if (c64machine_decode_text(("\\x93" + keys).c_str(), typed) < 0 || kbdbuf_feed(typed.c_str()) < 0) {
        return false;
    }
    wait_t w{ until };
    // The clear-screen key goes first; wait for it before looking for the text. The Commodore
    // key is held meanwhile: after "FOUND" the Kernal loads at once instead of waiting seconds.
    keyboard_set_keyarr(7, 5, 1);
    c64machine_run(second / 10, nullptr, nullptr);
    const bool shown = c64machine_run(limit, text_shown, &w) == 1;
    keyboard_set_keyarr(7, 5, 0);
    // Gives the machine a tenth of a second to notice the released key before the next input.
    c64machine_run(second / 10, nullptr, nullptr);
    return shown;
}

class TapeMachine : public ImageTest {
protected:
    static void SetUpTestSuite()
    {
        // The machine opens the logs itself.
        started = false;
        const std::string roms = ZUVO_REFDATA "/roms";
        if (!std::filesystem::exists(roms + "/kernal")) {
            return;
        }
        setenv("ZUVO_TESTRUN_LOG", log_path().c_str(), 1);
        started = c64machine_start(roms.c_str()) == 0;
        wait_t w{ "READY." };
        // The short circuit keeps a machine that failed to start from being run. Without READY the
        // whole suite is skipped.
        started = started && c64machine_run(10 * second, text_shown, &w) == 1;
    }

    static std::string log_path()
    {
        // The process id keeps test processes running side by side from sharing a log.
        return "/tmp/zuvo-tape-machine-" + std::to_string(getpid()) + ".log";
    }

    static void TearDownTestSuite()
    {
        std::remove(log_path().c_str());
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no C64 ROMs in " ZUVO_REFDATA "/roms";
        }
        // A writable array, since mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zuvo-disk-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    std::string t64(const char *file, const std::vector<std::pair<std::string, std::string>> &prgs,
                    const std::string &options = "")
    {
        std::string args = options;
        for (const auto &[name, data] : prgs) {
            const std::string p = path((name + ".prg").c_str());
            write_file(p, data);
            args += " " + p + "=" + name;
        }
        EXPECT_TRUE(make_t64(path(file), args));
        return path(file);
    }

    // One machine serves the whole suite and keeps its state between tests, so each test attaches
    // its own image and type_until clears the screen first.
    static bool started;
};

bool TapeMachine::started = false;

TEST_F(TapeMachine, LoadAndRun)
{
    const std::string hello = t64("hello.t64", { { "HELLO", print_prg("HELLO T64") } });
    ASSERT_EQ(tape_image_attach(1, hello.c_str()), 0);
    ASSERT_TRUE(type_until("LOAD\\rRUN\\r", "HELLO T64")) << c64machine_screen();
    const std::string screen = c64machine_screen();
    for (const char *text : { "SEARCHING", "FOUND HELLO", "LOADING", "READY." }) {
        EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    }
    // Attaching sets the tape sense line, so the Kernal takes the play key as already pressed.
    EXPECT_EQ(screen.find("PRESS PLAY ON TAPE"), std::string::npos) << screen;
    // Where the tool is installed, an independent reader confirms that the image itself is valid.
    if (tool_on_path("cbmconvert")) {
        std::filesystem::create_directory(path("out"));
        ASSERT_TRUE(run_quiet("cd " + path("out") + " && cbmconvert -v2 -N -t ../hello.t64"));
        EXPECT_EQ(read_file(path("out/hello.prg")), print_prg("HELLO T64"));
    }
}

TEST_F(TapeMachine, LoadByNameSkipsTheOthers)
{
    const std::string two = t64("two.t64", { { "FIRST", print_prg("FIRST PROGRAM") }, { "SECOND", print_prg("SECOND PROGRAM") } });
    ASSERT_EQ(tape_image_attach(1, two.c_str()), 0);
    ASSERT_TRUE(type_until("LOAD\\x22SECOND\\x22\\rRUN\\r", "SECOND PROGRAM")) << c64machine_screen();
    const std::string screen = c64machine_screen();
    // The trap delivers the headers in tape order; the Kernal compares the names and searches on,
    // so the first file is found but not loaded.
    EXPECT_NE(screen.find("FOUND FIRST"), std::string::npos) << screen;
    EXPECT_NE(screen.find("FOUND SECOND"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("FIRST PROGRAM"), std::string::npos) << screen;
}

TEST_F(TapeMachine, TruncatedEntryIsALoadError)
{
    const std::string cut = t64("cut.t64", { { "CUT", print_prg("CUT") } }, "--end-extra 300");
    ASSERT_EQ(tape_image_attach(1, cut.c_str()), 0);
    ASSERT_TRUE(type_until("LOAD\\r", "?LOAD  ERROR")) << c64machine_screen();
    // The warning goes to the machine's log file here and not to standard output.
    EXPECT_NE(read_file(log_path()).find("Unexpected end of tape: file may be truncated."), std::string::npos);
}

TEST_F(TapeMachine, RunStopInTheBufferBreaks)
{
    const std::string one = t64("one.t64", { { "ONE", print_prg("ONE") } });
    ASSERT_EQ(tape_image_attach(1, one.c_str()), 0);
    // 631 is $0277 and 198 is $C6: the line puts a RUN/STOP code into the keyboard buffer and
    // counts it. LOAD has to stand on the same line, because the screen editor would otherwise
    // fetch the key first.
    ASSERT_TRUE(type_until("POKE631,3:POKE198,1:LOAD\\r", "BREAK")) << c64machine_screen();
    EXPECT_EQ(c64machine_count_text("LOADING"), 0);
}

} // namespace
