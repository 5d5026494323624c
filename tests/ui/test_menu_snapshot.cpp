// "Snapshot" and "Screenshot" on the whole machine with its window (SDL's dummy driver), chosen as
// the menu key would: quicksave and quickload of a BASIC program, which images the snapshot takes,
// and screenshots of the picture as it was before the menus covered it.
// links fake_ui in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "c64/kbdbuf.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "support/test_files.h"
#include "ui/menu_c64.h"
#include "ui/sdlcanvas.h"
#include "ui/uimenu.h"
#include "video/screenshot.h"

namespace {

// Starts one emulated machine for all the tests here and works its snapshot and screenshot menus
// through queued SDL keys, direct callbacks and typed BASIC lines. Outcomes are read from the text
// screen, the files written and the messages gathered in fake_ui_errors. The machine, its settings
// and the temporary folder are shared, so what one test leaves behind is there for the next. File
// names are mostly relative and depend on the current folder staying the temporary one.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

// State that text_appeared keeps between calls. baseline is how many copies of the text may
// already be on the screen; only a higher count ends the wait. A next_check of 0 lets the first
// call look at once.
struct wait_text_t {
    std::string text;
    int baseline;
    uint64_t next_check;
};

// Looks at the screen at most once in 20000 cycles, so the run is not slowed by a search at each
// call. A look at cycle 50000 puts the next one at 70000 or later.
int text_appeared(void *data)
{
    auto *w = static_cast<wait_text_t *>(data);
    if (c64machine_cycles() < w->next_check) {
        return 0;
    }
    w->next_check = c64machine_cycles() + 20000;
    return c64machine_count_text(w->text) > w->baseline;
}

void push_key(int sym, int unicode = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = (SDLKey)sym;
    e.key.keysym.unicode = (Uint16)unicode;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Leaves out the closing Return, which callers push themselves. The cast keeps characters above
// 127 from turning into negative key codes.
void type_name(const std::string &name)
{
    for (char c : name) {
        push_key((unsigned char)c, (unsigned char)c);
    }
}

// A stop condition that is never met, so a run given this lasts for its full cycle count.
int never(void *)
{
    return 0;
}

// Types a line at READY and gives BASIC a second to take it.
void basic(const std::string &line)
{
    // The doubled backslash passes the two characters \r on to the decoder, which turns them into
    // the Return key. A failed ASSERT here leaves only this helper; the calling test goes on.
    std::string keys;
    ASSERT_EQ(c64machine_decode_text((line + "\\r").c_str(), keys), 0);
    ASSERT_EQ(kbdbuf_feed(keys.c_str()), 0);
    c64machine_run(1000000, never, nullptr);
}

using menurig::entry;

// A file that cannot be opened also gives false, but the EXPECT marks the test as failed, so a
// caller expecting no ROM module does not pass by accident.
bool has_rom_module(const char *path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path, &major, &minor, "C64");
    EXPECT_NE(s, nullptr) << path;
    if (s == nullptr) {
        return false;
    }
    snapshot_module_t *m = snapshot_module_open(s, "C64ROM", &major, &minor);
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    snapshot_close(s);
    bool found = m != nullptr;
    return found;
}

// The machine is started once for the suite. started turns true only at the end of the setup,
// after READY. has appeared; until then each test skips itself.
class SnapshotMenus : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A plain return rather than an assertion: without ROM images the tests are skipped, not
        // failed.
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        char folder[] = "/tmp/zuvo-menu-snapshot-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        ASSERT_EQ(chdir(folder), 0);
        fake_require_vkbd = 0;
        ASSERT_EQ(c64machine_start_windowed(roms.c_str()), 0);
        wait_text_t ready = { "READY.", 0, 0 };
        ASSERT_TRUE(c64machine_run(5000000, text_appeared, &ready));
        started = true;
    }

    static void TearDownTestSuite()
    {
        // dir stays empty when the setup returned early, and then there is nothing to remove. The
        // process leaves the folder before it is deleted.
        if (!dir.empty() && chdir("/") == 0) {
            EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
        }
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        fake_ui_errors.clear();
    }

    static std::string dir;
    static bool started;
};

std::string SnapshotMenus::dir;
bool SnapshotMenus::started = false;

TEST_F(SnapshotMenus, QuicksaveAndQuickloadBringTheProgramBack)
{
    basic("10 PRINT 1");
    // With any older file gone, the one read below must come from this quicksave.
    unlink("snapshot.zsf");
    sdl_ui_trap(0, entry(snapshot_menu, "Quicksave snapshot.zsf"));
    std::vector<uint8_t> file = read_bytes(dir + "/snapshot.zsf");
    const std::string magic = "ZUVO Snapshot File";
    // The magic has 18 characters, so the byte checked after it is at index 18 and must exist
    // before it is read.
    ASSERT_GT(file.size(), magic.size() + 1);
    EXPECT_EQ(std::string(file.begin(), file.begin() + (long)magic.size()), magic);
    EXPECT_EQ(file[magic.size()], 0x1a);
    EXPECT_FALSE(has_rom_module("snapshot.zsf")) << "ROM images stay out unless asked for";

    basic("NEW");
    // \x93 clears the screen before LIST. Without it the line typed earlier would still be
    // counted, here and again after the quickload, which brings the old screen back too.
    basic("\\x93LIST");
    EXPECT_EQ(c64machine_count_text("10 PRINT 1"), 0) << c64machine_screen();
    sdl_ui_trap(0, entry(snapshot_menu, "Quickload snapshot.zsf"));
    basic("\\x93LIST");
    EXPECT_EQ(c64machine_count_text("10 PRINT 1"), 1) << c64machine_screen();
    EXPECT_TRUE(fake_ui_errors.empty());
}

TEST_F(SnapshotMenus, SaveOptionsChooseWhatTheSnapshotTakes)
{
    ui_menu_entry_t *save = (ui_menu_entry_t *)entry(snapshot_menu, "Save snapshot image")->data;
    ui_menu_entry_t *disks = entry(save, "Save currently attached disk images");
    ui_menu_entry_t *roms_option = entry(save, "Save currently attached ROM images");
    // A callback called with 0 only reports the text at the entry's right; with 1 it carries out
    // the choice and here returns the new text, "*" for on and nullptr for off.
    EXPECT_STREQ(disks->callback(0, disks->data), "*");
    EXPECT_EQ(roms_option->callback(0, roms_option->data), nullptr);
    EXPECT_STREQ(roms_option->callback(1, roms_option->data), "*");

    // A name without the extension gets it.
    push_key(SDLK_RETURN);
    type_name("with-roms");
    push_key(SDLK_RETURN);
    sdl_ui_trap(0, entry(save, "Select filename and save snapshot"));
    EXPECT_TRUE(has_rom_module("with-roms.zsf"));
    sdl_ui_trap(0, entry(snapshot_menu, "Quicksave snapshot.zsf"));
    EXPECT_TRUE(has_rom_module("snapshot.zsf"));
    // Switched off again, because the setting would otherwise carry over into later snapshots.
    EXPECT_EQ(roms_option->callback(1, roms_option->data), nullptr);
    EXPECT_TRUE(fake_ui_errors.empty());

    // What is not a snapshot is refused with a message; the machine runs on as it was.
    FILE *f = fopen("not-a-snapshot.zsf", "w");
    ASSERT_NE(f, nullptr);
    fputs("hello\n", f);
    fclose(f);
    push_key(SDLK_RETURN);
    type_name(dir + "/not-a-snapshot.zsf");
    push_key(SDLK_RETURN);
    // "<enter filename>" with a full path takes it as it is.
    sdl_ui_trap(0, entry(snapshot_menu, "Load snapshot image"));
    ASSERT_EQ(fake_ui_errors.size(), 1u);
    EXPECT_EQ(fake_ui_errors[0], "Cannot read snapshot image.");
    basic("PRINT 2+3");
    // BASIC prints a blank in the sign's place before a positive number, hence " 5". The answer
    // shows that the machine still runs after the refused load.
    EXPECT_EQ(c64machine_count_text(" 5"), 1) << c64machine_screen();
}

TEST_F(SnapshotMenus, HistoryRecordingAndPlaybackShowWhileTheyRun)
{
    ui_menu_entry_t *recording = entry(snapshot_menu, "Start/stop recording history");
    ui_menu_entry_t *playback = entry(snapshot_menu, "Start/stop playback history");
    ui_menu_entry_t *start_mode = entry(snapshot_menu, "Save new snapshot");
    EXPECT_STREQ(start_mode->callback(0, start_mode->data), "*");
    ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
    EXPECT_EQ(recording->callback(0, nullptr), nullptr);
    // Each closes the interface so that the machine runs into the trap that does the work.
    EXPECT_EQ(recording->callback(1, nullptr), sdl_menu_text_exit_ui);
    c64machine_run(100000, never, nullptr);
    EXPECT_STREQ(recording->callback(0, nullptr), "(recording)");
    EXPECT_EQ(playback->callback(0, nullptr), nullptr);
    // Gives the history some keyboard input between its start and end snapshots.
    basic("PRINT 7");
    EXPECT_EQ(recording->callback(1, nullptr), sdl_menu_text_exit_ui);
    c64machine_run(100000, never, nullptr);
    EXPECT_EQ(recording->callback(0, nullptr), nullptr);
    EXPECT_EQ(access((dir + "/start.zsf").c_str(), R_OK), 0);
    EXPECT_EQ(access((dir + "/end.zsf").c_str(), R_OK), 0);

    EXPECT_EQ(playback->callback(1, nullptr), sdl_menu_text_exit_ui);
    c64machine_run(100000, never, nullptr);
    EXPECT_STREQ(playback->callback(0, nullptr), "(playing)");
    EXPECT_EQ(playback->callback(1, nullptr), sdl_menu_text_exit_ui);
    c64machine_run(100000, never, nullptr);
    EXPECT_EQ(playback->callback(0, nullptr), nullptr);
    EXPECT_TRUE(fake_ui_errors.empty()) << fake_ui_errors.front();

    // "Select history files/directory" takes the folder the requester is in.
    ASSERT_EQ(mkdir("history", 0700), 0);
    push_key(SDLK_DOWN);
    push_key(SDLK_RETURN);   // <enter path>
    type_name("history");
    push_key(SDLK_RETURN);
    push_key(SDLK_RETURN);   // <choose current directory>
    sdl_ui_trap(0, entry(snapshot_menu, "Select history files/directory"));
    const char *chosen = nullptr;
    resources_get_string("EventSnapshotDir", &chosen);
    EXPECT_STREQ(chosen, (dir + "/history/").c_str());
    // Later tests use names relative to dir, whatever folder the requester ended in.
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

TEST_F(SnapshotMenus, ScreenshotsLeaveTheMenusOut)
{
    const struct {
        const char *entry, *writer, *extension;
    } cases[] = {
        {"Save PNG screenshot", "PNG", ".png"},
        {"Save BMP screenshot", "BMP", ".bmp"},
        {"Save PPM screenshot", "PPM", ".ppm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writer);
        // The picture as the machine left it, before any menu.
        const std::string plain = std::string("plain") + c.extension;
        // No cycles run between this picture and the one taken through the menu, so both show the
        // same frame and can be compared byte by byte.
        ASSERT_EQ(screenshot_save(c.writer, plain.c_str(), sdl_active_canvas), 0);
        push_key(SDLK_RETURN);
        // The same name serves all three cases, since each format adds its own extension and no
        // file is there to be replaced.
        type_name("shot");
        push_key(SDLK_RETURN);
        sdl_ui_trap(0, entry(screenshot_menu, c.entry));
        EXPECT_TRUE(fake_ui_errors.empty());
        std::vector<uint8_t> shot = read_bytes(dir + "/shot" + c.extension);
        ASSERT_FALSE(shot.empty());
        // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two
        // whole image files.
        EXPECT_TRUE(shot == read_bytes(dir + "/" + plain)) << "the menu is in the picture";
    }
    push_key(SDLK_RETURN);
    type_name("/no/such/folder/shot");
    push_key(SDLK_RETURN);
    sdl_ui_trap(0, entry(screenshot_menu, "Save GIF screenshot"));
    // SetUp emptied the list and the loop expects no message, so the single entry belongs to the
    // missing folder. The ASSERT guards the index below.
    ASSERT_EQ(fake_ui_errors.size(), 1u);
    EXPECT_EQ(fake_ui_errors[0], "Cannot save screenshot.");
}

}  // namespace
