// The SID-player screen: the page the player fills, drawn as the window draws it; the repaint
// and shown bits; and the SID-player root's tune choices, chosen with keys.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/uitest.h"
#include "ui/menu_c64.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

namespace {

// Feeds the SID-player page through its display calls and reads the result back as rows of text,
// and works the player's menu with keys or by calling an entry's callback. The fixture puts
// recording resources in place of the player's settings, so a tune choice ends in these variables
// instead of restarting a tune. The page texts, the current tune and the shown and repaint bits
// are global state, so a later call in a test builds on what the earlier ones left.
int tune_setting, keep_env_setting;
// Keeps the writes in order, so a test can tell no write at all from a write of the value already
// set.
std::vector<int> tune_writes;

int set_tune(int v, void *)
{
    tune_setting = v;
    tune_writes.push_back(v);
    return 0;
}

int set_keep_env(int v, void *)
{
    keep_env_setting = v;
    return 0;
}

// The player's own settings, recorded: the real ones restart a tune on a running machine.
const resource_int_t player_rows[] = {
    { "PSIDTune", 0, RES_EVENT_NO, 0, &tune_setting, set_tune, nullptr },
    { "PSIDKeepEnv", 0, RES_EVENT_NO, 0, &keep_env_setting, set_keep_env, nullptr },
    RESOURCE_INT_LIST_END
};

// Cuts trailing spaces only: column 0 of a menu row holds the cursor mark or a space, so " Tune 2"
// must keep its first character.
std::string trim(const std::string &s)
{
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

class Zsid : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(resources_register_int(player_rows), 0);
        resources_set_defaults();
        fake_require_vkbd = 0;
        // Cleared after the defaults are set, so that a write made by them is not taken for a tune
        // choice.
        tune_writes.clear();
        // Must come before the font is set below, because the init selects the lower-case ROM font
        // itself.
        zsid_ui_init();
        // The page is drawn with the rig's font, whether the machine's ROM is loaded or not.
        sdl_ui_set_menu_font(font.data(), 8, 8);
    }

    // Puts back the globals that SetUp changed; closing also clears the shown and repaint bits
    // before the next test.
    void TearDown() override
    {
        fake_require_vkbd = 1;
        sdl_zsid_close();
        UiTest::TearDown();
    }

    // Draws the whole page anew for each call, so the row shows the values set up to now. Clearing
    // first keeps text of an earlier draw from passing as current.
    std::string line(int y)
    {
        sdl_ui_clear();
        sdl_zsid_draw();
        return trim(row(y));
    }
};

TEST_F(Zsid, InitInstallsThePlayerRootAndShowsThePage)
{
    EXPECT_EQ(sdl_ui_get_main_menu(), sid_player_main_menu);
    EXPECT_EQ(sdl_zsid_state, SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT);
    // SetUp has already replaced the font, so the init runs again to let its own choice be seen.
    zsid_ui_init();
    EXPECT_EQ(sdl_ui_get_menu_font()->font, mem_chargen_rom + 0x800) << "the lower-case set";
    sdl_ui_set_menu_font(font.data(), 8, 8);
    EXPECT_EQ(line(0), "Title:");
    EXPECT_EQ(line(2), "Author:");
    EXPECT_EQ(line(4), "Released:");
}

TEST_F(Zsid, PageLines)
{
    zsid_ui_display_name("Tune");
    zsid_ui_display_author("Someone");
    zsid_ui_display_copyright("1987 Nobody");
    zsid_ui_display_sync(-1);
    zsid_ui_display_sid_model(0);
    zsid_ui_display_irqtype("VBI");
    zsid_ui_display_tune_nr(2);
    zsid_ui_display_nr_of_tunes(3);
    zsid_ui_set_default_tune(1);
    const char *want[] = { "Title:", "Tune", "Author:", "Someone", "Released:", "1987 Nobody",
                           "Using PAL sync", "Using 6581 emulation", "Using VBI interrupt",
                           "Playing tune: 2", "Number of tunes: 3", "Default tune: 1" };
    for (int y = 0; y < 12; y++) {
        EXPECT_EQ(line(y), want[y]) << y;
    }
    // Sync -1 gave PAL above and 0 gives NTSC; a model number without a name, such as 20, is shown
    // as a question mark.
    zsid_ui_display_sync(0);
    EXPECT_EQ(line(6), "Using NTSC sync");
    zsid_ui_display_sid_model(20);
    EXPECT_EQ(line(7), "Using ? emulation");
}

TEST_F(Zsid, TitlesAreCutAtForty)
{
    // The first text fits and must stay whole. The second fills the 40 columns with A, so a B at
    // the start of row 2 would betray a missing cut.
    const std::string t31(31, 'T'), t45 = std::string(40, 'A') + "BBBBB";
    zsid_ui_display_name(t31.c_str());
    EXPECT_EQ(line(1), t31);
    zsid_ui_display_name(t45.c_str());
    EXPECT_EQ(line(1), std::string(40, 'A'));
    EXPECT_EQ(line(2), "Author:") << "nothing spills into the next line";
    zsid_ui_display_author("Short");
    zsid_ui_display_author("X");
    EXPECT_EQ(line(3), "X") << "a shorter text leaves nothing of the longer one";
}

TEST_F(Zsid, PlayingTime)
{
    // Hours are shown modulo 100. 4294967295 seconds are 1193046 hours, 28 minutes and 15 seconds,
    // which leaves 46:28:15.
    const struct {
        unsigned int seconds;
        const char *shown;
    } cases[] = {
        { 0, "00:00:00" },
        { 3 * 3600 + 25 * 60 + 7, "03:25:07" },
        { 99 * 3600 + 59 * 60 + 59, "99:59:59" },
        { 100 * 3600, "00:00:00" },
        { 4294967295u, "46:28:15" },
    };
    for (const auto &c : cases) {
        zsid_ui_display_time(c.seconds);
        EXPECT_EQ(line(12), c.shown) << c.seconds;
    }
}

TEST_F(Zsid, DriverLineSplitsIntoItsThreeParts)
{
    // From the heap, so a copy past the text's end shows under ASan.
    char *text = lib_stralloc("Driver=$1000, Image=$0801-$1FFF, Init=$1000, Play=$1003");
    zsid_ui_setdrv(text);
    // Freed before the page is drawn, so the page has to hold its own copy of the parts.
    lib_free(text);
    EXPECT_EQ(line(13), "Driver=$1000");
    EXPECT_EQ(line(14), "Image=$0801-$1FFF");
    // Only the first two commas split the text; the third part keeps its own.
    EXPECT_EQ(line(15), "Init=$1000, Play=$1003");
    // A text without commas must also empty the two rows filled by the longer one.
    text = lib_stralloc("Driver=$1000");
    zsid_ui_setdrv(text);
    lib_free(text);
    EXPECT_EQ(line(13), "Driver=$1000");
    EXPECT_EQ(line(14), "");
    EXPECT_EQ(line(15), "");
}

TEST_F(Zsid, RepaintOnlyWhileShown)
{
    // Drops the repaint bit by hand, so that the next display call can be seen to set it.
    sdl_zsid_state = SDL_OVERLAY_SHOWN;
    zsid_ui_display_time(1);
    EXPECT_EQ(sdl_zsid_state, SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT);
    sdl_zsid_state = SDL_OVERLAY_SHOWN;
    zsid_ui_display_tune_nr(1);
    EXPECT_EQ(sdl_zsid_state, SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT);
    sdl_zsid_close();
    zsid_ui_display_time(2);
    zsid_ui_display_tune_nr(2);
    EXPECT_EQ(sdl_zsid_state, 0);
    sdl_zsid_activate();
    EXPECT_EQ(sdl_zsid_state, SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT);
}

TEST_F(Zsid, RootEntriesInOrder)
{
    const char *want[] = { "Load PSID file", "Select tune", "Next tune", "Previous tune",
                           "Override PSID settings", "SID settings", "Sound settings", "Video settings",
                           "Reset", "Speed settings", "Pause", "Monitor", "Statusbar", "Help",
                           "Settings management", "Quit emulator" };
    size_t n = 0;
    for (; sid_player_main_menu[n].string != nullptr; n++) {
        // Stops before an extra menu entry would index past the expected names; the count after
        // the loop catches a menu that is too short.
        ASSERT_LT(n, std::size(want));
        EXPECT_STREQ(sid_player_main_menu[n].string, want[n]);
    }
    EXPECT_EQ(n, std::size(want));
    EXPECT_EQ(sid_player_main_menu[5].data, (void *)sid_settings_menu);
}

TEST_F(Zsid, TuneChoices)
{
    zsid_ui_display_nr_of_tunes(3);
    zsid_ui_display_tune_nr(1);
    sdl_menu_state = 1;
    // Into "Select tune": tune 1 ticked, 4 and 5 not in the file; "Tune 5" chosen does nothing.
    push_keys({ SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE });
    // Screen 0 is the root, screen 1 the root after the first key down, and screen 2 the tune
    // list. Its entries begin at row 2, so tune n stands in row n + 1.
    sdl_ui_menu_display(sid_player_main_menu, "ZSID", 0);
    ASSERT_GE(uitest_screens.size(), 3u);
    const std::vector<std::string> &tunes = uitest_screens[2];
    EXPECT_EQ(trim(tunes[2]), ">Tune 1   *") << uitest_dump(tunes);
    EXPECT_EQ(trim(tunes[3]), " Tune 2");
    EXPECT_EQ(trim(tunes[6]), " Tune 5   (N/A)");
    EXPECT_EQ(trim(tunes[24]), " Tune 23  (N/A)");
    EXPECT_TRUE(tune_writes.empty());

    // Next at the last of the three tunes and previous at the first write nothing: the choice does
    // not wrap. In between, the neighbouring tune is written, so next from 1 and previous from 3
    // both give 2.
    const struct {
        int current;
        int entry;   // 2 next, 3 previous
        int written;   // 0: nothing
    } cases[] = { { 3, 2, 0 }, { 1, 3, 0 }, { 1, 2, 2 }, { 3, 3, 2 } };
    for (const auto &c : cases) {
        zsid_ui_display_tune_nr(c.current);
        tune_writes.clear();
        sid_player_main_menu[c.entry].callback(1, sid_player_main_menu[c.entry].data);
        if (c.written == 0) {
            EXPECT_TRUE(tune_writes.empty()) << c.current << " " << c.entry;
        } else {
            EXPECT_EQ(tune_writes, std::vector<int>{ c.written }) << c.current << " " << c.entry;
        }
    }
    // The choice is the current tune at once, before the player reports it.
    zsid_ui_display_tune_nr(1);
    // Two steps from tune 1 with no report between them must reach 3; if the current tune waited
    // for the player, the second would write 2 again.
    sid_player_main_menu[2].callback(1, sid_player_main_menu[2].data);
    sid_player_main_menu[2].callback(1, sid_player_main_menu[2].data);
    EXPECT_EQ(tune_setting, 3);
}

TEST_F(Zsid, LoadCancelledStaysInTheMenu)
{
    sdl_menu_state = 1;
    // Return opens the file chooser on the first entry, the first escape cancels it, and the
    // second leaves the root. The third screen is therefore the root drawn again, with the cursor
    // still on the same entry.
    push_keys({ SDLK_RETURN, SDLK_ESCAPE, SDLK_ESCAPE });
    EXPECT_EQ(sdl_ui_menu_display(sid_player_main_menu, "ZSID", 0), 1);
    ASSERT_EQ(uitest_screens.size(), 3u);
    EXPECT_EQ(trim(uitest_screens[1][0]).substr(0, 16), "Choose PSID file") << uitest_dump(uitest_screens[1]);
    EXPECT_EQ(trim(uitest_screens[2][2]), ">Load PSID file") << uitest_dump(uitest_screens[2]);
}

}  // namespace
