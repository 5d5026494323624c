// Autostart and flip lists in the started machine: the screen test on prepared screen memory,
// programs chosen by number on tapes and disks, a failed autostart that leaves histories possible, the
// resets autostart does and does not cause, and flip lists of cc1541 images on unit 8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/event.h"
#include "core/machine.h"
#include "core/memaccess.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/diskimage.h"
#include "storage/fliplist.h"
#include "storage/vdrive.h"
#include "support/c64machine.h"
#include "support/file_limit.h"
#include "support/test_files.h"

namespace {

// Most tests start a program or change a flip list, then read the outcome from the screen, the
// autostart state or the log. autostart_autodetect only sets things going; the work is done while
// the machine runs, so run_until runs it in slices until a program has printed its text. Programs
// come from prg and are packed into tape and disk images by outside tools, and a test skips the
// parts whose tools it lacks. The screen test instead writes screen memory and the editor's zero
// page by hand and puts them back.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string log_path = std::string(ZUVO_BINARY_DIR) + "/test_autostart_machine.log";
const std::string tools = std::string(ZUVO_SOURCE_DIR) + "/tests/tools";

// True only if the command exits with 0. With "command -v" it also serves to ask whether a tool is
// installed.
bool run_quiet(const std::string &cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// A BASIC line printing the text.
std::string prg(const std::string &text)
{
    // Address of the next BASIC line. Besides the text the line takes 8 bytes: link, line number,
    // PRINT token, two quotes and the end zero. For "FIRST OK" that is 0x0801 + 8 + 8 = 0x0811.
    const unsigned int next = 0x0801 + 8 + (unsigned int)text.size();
    // The load address 0x0801, the link, line number 10, the PRINT token 0x99 and the opening
    // quote.
    std::string p = {'\x01', '\x08', (char)(next & 0xff), (char)(next >> 8), '\x0a', '\0', '\x99', '"'};
    // The length is given because the literal holds zeros: one ends the line and two, as an empty
    // link, end the program.
    return p + text + std::string("\"\0\0\0", 4);
}

int screen_has(void *text)
{
    // Kept between calls so that the screen is searched only every 20000 cycles. If the clock
    // restarts below this value, the unsigned difference wraps to a huge number and the search
    // goes ahead.
    static uint64_t last;
    if (c64machine_cycles() - last < 20000) {
        return 0;
    }
    last = c64machine_cycles();
    return c64machine_screen().find(*static_cast<std::string *>(text)) != std::string::npos;
}

class AutostartMachine : public testing::Test {
protected:
    static bool started;
    std::string dir;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) == 0) {
            unlink(log_path.c_str());
            setenv("ZUVO_TESTRUN_LOG", log_path.c_str(), 1);
            started = c64machine_start(roms.c_str()) == 0;
        }
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        char tmpl[] = "/tmp/zuvo-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        // Images are taken out of the drives before their files are deleted.
        file_system_detach_disk(-1);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string path(const std::string &name) const
    {
        return dir + "/" + name;
    }

    // Runs until the text shows on the screen. In slices: a reset restarts the machine's clock,
    // which ends the slice it falls in.
    bool run_until(std::string text, int slices = 200)
    {
        // With the default this allows 200 million cycles, a little over three minutes of PAL
        // machine time.
        for (int i = 0; i < slices; i++) {
            // Only 1 means that the text was found; a slice that ended for another reason is
            // followed by the next one.
            if (c64machine_run(1000000, screen_has, &text) == 1) {
                return true;
            }
        }
        return false;
    }

    std::string d64(const std::string &name)
    {
        const std::string file = path(name + ".d64");
        // The image is named like its file, and the quotes keep the shell from splitting either
        // name.
        EXPECT_TRUE(run_quiet("cc1541 -n '" + name + "' -i ab '" + file + "'"));
        return file;
    }

    static std::string attached(unsigned int unit)
    {
        vdrive_t *v = file_system_get_vdrive(unit);
        // No drive, no image and no name all end up as an empty string, since a std::string must
        // not be built from null.
        const char *n = v != nullptr && v->image != nullptr ? disk_image_fsimage_name_get(v->image) : nullptr;
        return n != nullptr ? n : "";
    }

    static std::string ring(unsigned int unit)
    {
        std::string s;
        // Walks from the head. The position is kept by the flip list code, as the step call gets
        // only the unit.
        for (fliplist_t e = fliplist_init_iterate(unit); e != nullptr; e = fliplist_next_iterate(unit)) {
            // Only file names, because the folder differs from run to run; each is followed by a
            // space, so the expected texts end in one.
            s += std::filesystem::path(fliplist_get_image(e)).filename().string() + " ";
        }
        return s;
    }
};

bool AutostartMachine::started = false;

TEST_F(AutostartMachine, ScreenTest)
{
    // The editor's cursor on the second line, READY. above it.
    const BYTE saved[] = {mem_read(0xd1), mem_read(0xd2), mem_read(0xd3), mem_read(0xcc), mem_read(0xd5),
                          mem_read(0xc6)};
    std::string old_screen;
    // The first two screen lines of 40 characters, the part overwritten below.
    for (int i = 0; i < 80; i++) {
        old_screen += (char)mem_read((WORD)(0x0400 + i));
    }
    auto put = [](WORD at, const char *text) {
        for (int i = 0; text[i]; i++) {
            // Turns ASCII capitals into screen codes: 'R' is 82 and becomes 18, while the space
            // and the full stop keep their values.
            mem_store((WORD)(at + i), (BYTE)(text[i] % 64));
        }
    };
    const struct {
        const char *shown;
        BYTE column, blink, pending;
        int answer;
    } rows[] = {
        {"READY.", 0, 0, 0, AUTOSTART_YES},
        {"READY.", 1, 0, 0, AUTOSTART_NOT_YET},
        {"READY.", 0, 1, 0, AUTOSTART_NOT_YET},
        {"READY.", 0, 0, 1, AUTOSTART_NOT_YET},
        {"READ  ", 0, 0, 0, AUTOSTART_NOT_YET},
        {"READX ", 0, 0, 0, AUTOSTART_NO},
    };
    // The machine does not run between the stores and the check, so the editor cannot change these
    // cells. Blanks where the text should be mean it may still come; a wrong letter, as in READX,
    // is a definite no.
    for (const auto &r : rows) {
        put(0x0400, r.shown);
        // Start of the cursor's line, low byte first: 0x0428 is 0x0400 plus one line of 40.
        mem_store(0xd1, 0x28);
        mem_store(0xd2, 0x04);
        mem_store(0xd3, r.column);
        // Zero lets the cursor blink, a sign that the editor is waiting for input.
        mem_store(0xcc, r.blink);
        mem_store(0xd5, 39);
        // Number of keys waiting in the keyboard buffer.
        mem_store(0xc6, r.pending);
        EXPECT_EQ(autostart_screen_check("READY.", 1), r.answer) << r.shown << " " << (int)r.column << (int)r.blink;
    }
    // On the cursor line itself, whatever the editor does.
    mem_store(0xc6, 0);
    // The cursor stands behind the seven letters of LOADING. With 0 as second argument that column
    // does not matter.
    mem_store(0xd3, 7);
    put(0x0428, "LOADING");
    EXPECT_EQ(autostart_screen_check("LOADING", 0), AUTOSTART_YES);
    EXPECT_EQ(autostart_screen_check("SEARCHING FOR", 0), AUTOSTART_NO);

    // Same order as in saved, which is copied back by index.
    const WORD at[] = {0xd1, 0xd2, 0xd3, 0xcc, 0xd5, 0xc6};
    for (int i = 0; i < 6; i++) {
        mem_store(at[i], saved[i]);
    }
    for (int i = 0; i < 80; i++) {
        mem_store((WORD)(0x0400 + i), (BYTE)old_screen[(size_t)i]);
    }
}

TEST_F(AutostartMachine, ProgramNumberTwo)
{
    write_file(path("first.prg"), prg("FIRST OK"));
    write_file(path("second.prg"), prg("SECOND OK"));
    const std::string t64 = path("two.t64");
    const std::string tap = path("two.tap");
    if (!run_quiet("python3 " + tools + "/make_t64.py " + t64 + " " + path("first.prg") + "=FIRST " + path("second.prg")
                   + "=SECOND")
        || !run_quiet("python3 " + tools + "/make_tap.py " + tap + " " + path("first.prg") + " " + path("second.prg"))) {
        GTEST_SKIP() << "needs python3";
    }
    // Programs are numbered from 1, so 2 asks for SECOND.
    ASSERT_EQ(autostart_autodetect(t64.c_str(), nullptr, 2, 0), 0);
    // Autostart's own reset leaves it running.
    c64machine_run(200000, nullptr, nullptr);
    // A second run, because the reset restarts the clock and so cuts the first one short.
    c64machine_run(200000, nullptr, nullptr);
    EXPECT_EQ(autostart_state(), AUTOSTART_HASTAPE);
    ASSERT_TRUE(run_until("SECOND OK")) << c64machine_screen();
    // The name taken from the T64 is typed padded to 16 characters: SECOND and ten spaces.
    EXPECT_NE(c64machine_screen().find("LOAD\"SECOND          \":"), std::string::npos) << c64machine_screen();
    EXPECT_EQ(autostart_state(), AUTOSTART_DONE);

    // The TAP is wound to its second file, and LOAD takes the first it finds.
    ASSERT_EQ(autostart_autodetect(tap.c_str(), nullptr, 2, 0), 0);
    ASSERT_TRUE(run_until("SECOND OK")) << c64machine_screen();
    const std::string screen = c64machine_screen();
    // No name is typed for a TAP, so only the tape position decides what is loaded.
    EXPECT_NE(screen.find("LOAD:"), std::string::npos);
    EXPECT_EQ(screen.find("FOUND FIRST"), std::string::npos) << screen;

    // A disk's second directory entry, its name cut at the first shifted space.
    if (run_quiet("command -v cc1541")) {
        const std::string d64 = path("two.d64");
        ASSERT_TRUE(run_quiet("cc1541 -n two -i ab -f first -w " + path("first.prg") + " -f second -w "
                              + path("second.prg") + " " + d64));
        ASSERT_EQ(autostart_autodetect(d64.c_str(), nullptr, 2, 0), 0);
        ASSERT_TRUE(run_until("SECOND OK")) << c64machine_screen();
        EXPECT_NE(c64machine_screen().find("LOAD\"SECOND\",8,1:"), std::string::npos) << c64machine_screen();
    }
    file_system_detach_disk(-1);
}

TEST_F(AutostartMachine, AFailedAutostartLeavesHistoriesPossibleAndAnOutsideResetTurnsItOff)
{
    // Plain text, and longer than the 65536 bytes the machine can address, so there is nothing in
    // it to start.
    write_file(path("notes.txt"), std::string(70000, 'T'));
    EXPECT_EQ(autostart_autodetect(path("notes.txt").c_str(), nullptr, 0, 0), -1);
    EXPECT_EQ(autostart_in_progress(), 0);
    ASSERT_EQ(resources_set_string("EventSnapshotDir", (dir + "/").c_str()), 0);
    // Would be refused if the failed autostart still counted as in progress.
    ASSERT_EQ(event_record_start(), 0);
    event_record_stop();

    write_file(path("hello.prg"), prg("HELLO AUTO"));
    ASSERT_EQ(autostart_autodetect(path("hello.prg").c_str(), nullptr, 0, 0), 0);
    // Already set when the call returns, before the machine has run a cycle.
    EXPECT_EQ(autostart_in_progress(), 1);
    ASSERT_TRUE(run_until("HELLO AUTO"));
    EXPECT_EQ(autostart_state(), AUTOSTART_DONE);
    // Autostart has finished here, so this reset is not its own and must take the state from done
    // to none.
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    c64machine_run(2000000, nullptr, nullptr);
    EXPECT_EQ(autostart_state(), AUTOSTART_NONE);
    EXPECT_NE(read_file(log_path).find("AUTOSTART: Turned off."), std::string::npos);
}

TEST_F(AutostartMachine, FlipLists)
{
    if (!run_quiet("command -v cc1541")) {
        GTEST_SKIP() << "needs cc1541";
    }
    const std::string a = d64("a"), b = d64("b"), c = d64("c");
    for (const std::string &image : {a, b, c}) {
        ASSERT_EQ(file_system_attach_disk(8, image.c_str()), 0);
        // Adds whatever image is in the drive, hence the attach before it. Each new image becomes
        // the head, so the ring lists the last one first.
        fliplist_add_image(8);
    }
    EXPECT_EQ(ring(8), "c.d64 b.d64 a.d64 ");
    const std::string list = path("list.zfl");
    ASSERT_EQ(fliplist_save_list(-1, list.c_str()), 0);
    // Full paths, head first, below a line naming the unit.
    EXPECT_EQ(read_file(list), "# Zuvo fliplist file\n\nUNIT 8\n" + c + "\n" + b + "\n" + a + "\n");

    // From C: next attaches B; back to C, then previous attaches A.
    EXPECT_EQ(fliplist_attach_head(8, 1), 0);
    EXPECT_EQ(attached(8), b);
    fliplist_attach_head(8, 0);
    EXPECT_EQ(attached(8), c);
    // Going back from the head wraps round to the last image.
    fliplist_attach_head(8, 0);
    EXPECT_EQ(attached(8), a);

    ASSERT_EQ(fliplist_load_list(-1, list.c_str(), 0), 0);
    // Names are added at the head as they are read, so loading turns the saved order round.
    EXPECT_EQ(ring(8), "a.d64 b.d64 c.d64 ");

    fliplist_remove(8, "/nowhere.d64");
    EXPECT_NE(read_file(log_path).find("Cannot remove `/nowhere.d64'; not found in fliplist[8]"), std::string::npos);
    EXPECT_EQ(ring(8), "a.d64 b.d64 c.d64 ");

    // Not a flip list: refused, rings as they were.
    write_file(path("bad.zfl"), "UNIT 8\n" + a + "\n");
    EXPECT_EQ(fliplist_load_list(-1, path("bad.zfl").c_str(), 0), -1);
    EXPECT_NE(read_file(log_path).find("File " + path("bad.zfl") + " is not a fliplist file"), std::string::npos);
    EXPECT_EQ(ring(8), "a.d64 b.d64 c.d64 ");

    // A save that cannot be written whole keeps the old file.
    const std::string before = read_file(list);
    {
        // Writes beyond 10 bytes fail while this object lives, and even the list's first line is
        // longer. The block ends before other files are written.
        file_size_limit_t limit(10);
        EXPECT_EQ(fliplist_save_list(-1, list.c_str()), -1);
    }
    EXPECT_EQ(read_file(list), before);

    // Names under a unit without a ring are skipped up to the next good "UNIT" line.
    write_file(path("twelve.zfl"), "# Zuvo fliplist file\n\nUNIT 12\n" + a + "\nUNIT\n" + b + "\nUNIT 9\n" + c + "\n");
    ASSERT_EQ(fliplist_load_list(-1, path("twelve.zfl").c_str(), 0), 0);
    // Unit 8 is not named in the file, yet its ring is gone: loading for every unit replaces the
    // old rings.
    EXPECT_EQ(ring(8), "");
    EXPECT_EQ(ring(9), "c.d64 ");

    // Every ring empty: nothing written.
    fliplist_remove(9, nullptr);
    // Having nothing to save counts as success.
    EXPECT_EQ(fliplist_save_list(-1, path("none.zfl").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path("none.zfl")));
}

}  // namespace
