// "Help": the pager's character substitutions and paging, and the pages the entries show, read
// off the screen at the key that closes them.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "startup/init_hooks.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/menu_help.h"
#include "ui/ui.h"
#include "ui/uimenu.h"

namespace {

using menurig::trim;

class Help : public MenuTest {
protected:
    // The screen of help entry n, as it stood when the key closing it came.
    std::vector<std::string> page_of(int n)
    {
        for (int i = 0; i < n; i++) {
            push_keys({ SDLK_DOWN });
        }
        push_keys({ SDLK_RETURN, SDLK_ESCAPE, SDLK_ESCAPE });
        uitest_screens.clear();
        sdl_ui_menu_display(help_menu, "Help", 1);
        EXPECT_EQ(uitest_screens.size(), (size_t)n + 3);
        return uitest_screens.size() >= 2 ? uitest_screens[uitest_screens.size() - 2]
                                          : std::vector<std::string>(25);
    }
};

TEST_F(Help, PagerSubstitutesAndPages)
{
    std::string text = "\tA`b~c\xe4" "d\xd6\xe5\xe8\xe9\xf6\n";
    for (int i = 1; i < 30; i++) {
        char line[16];
        snprintf(line, sizeof line, "line %02d\n", i);
        text += line;
    }
    text += std::string(50, 'w') + "\n";   // line 30: cut at the screen's edge
    push_keys({ SDLK_RIGHT, SDLK_RIGHT, SDLK_UP, SDLK_LEFT, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_RETURN });
    menu_help_show_text(text.c_str());
    ASSERT_EQ(uitest_screens.size(), 8u);
    const std::vector<std::string> &first = uitest_screens[0];
    EXPECT_EQ(first[0], "    A'b-cadOaeeo" + std::string(24, ' ')) << uitest_dump(first);
    EXPECT_EQ(trim(first[24]), "line 24");
    // Right: from the first line not shown.
    EXPECT_EQ(trim(uitest_screens[1][0]), "line 25");
    EXPECT_EQ(uitest_screens[1][5], std::string(40, 'w'));
    EXPECT_EQ(trim(uitest_screens[1][6]), "");
    // Right at the end: an empty screen; up brings the last line back.
    for (const std::string &r : uitest_screens[2]) {
        EXPECT_EQ(trim(r), "") << uitest_dump(uitest_screens[2]);
    }
    EXPECT_EQ(uitest_screens[3][0], std::string(40, 'w'));
    // Left: back 24 lines, not before the first.
    EXPECT_EQ(trim(uitest_screens[4][0]), "line 06");
    EXPECT_EQ(trim(uitest_screens[5][0]), "line 07");
    EXPECT_EQ(trim(uitest_screens[6][1]), "line 01");
    EXPECT_EQ(trim(uitest_screens[7][0]), "line 25");
}

TEST_F(Help, AboutNamesThisBuild)
{
    std::vector<std::string> about = page_of(0);
    std::string all;
    for (const std::string &r : about) {
        all += trim(r) + "|";
    }
    EXPECT_NE(all.find("|Version 2.3|"), std::string::npos) << uitest_dump(about);
#if defined(__x86_64__)
    EXPECT_NE(all.find("SDL x86-64 (little endian) Linux"), std::string::npos) << all;
#endif
    EXPECT_EQ(all.find("MIPS"), std::string::npos);
    // Centred.
    for (const std::string &r : about) {
        std::string t = trim(r);
        if (!t.empty()) {
            EXPECT_LE(std::abs((int)r.find(t) - (int)(40 - r.find(t) - t.size())), 1) << r;
        }
    }
}

TEST_F(Help, OptionsListedWithWrappedDescriptions)
{
    ASSERT_EQ(cmdline_init(), 0);
    const cmdline_option_t rows[] = {
        CMDLINE_ROW_SET_ARG("-long", "MenuKey", "<n>",
                            "A description long enough that it has to be broken at a blank to fit"),
        CMDLINE_LIST_END
    };
    ASSERT_EQ(cmdline_register_options(rows), 0);
    ASSERT_EQ(ui_cmdline_options_init(), 0);
    std::vector<std::string> page = page_of(1);
    std::vector<std::string> want = { "",
                                      "-long <n>",
                                      "    A description long enough that it",
                                      "    has to be broken at a blank to fit",
                                      "",
                                      "-menukey <key>",
                                      "    Keycode of the menu activate key",
                                      "" };
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(page[i].substr(0, page[i].find_last_not_of(' ') + 1), want[i]) << uitest_dump(page);
    }
    cmdline_shutdown();
}

TEST_F(Help, ContributorsReflowedLicenceAndWarrantyIn40Columns)
{
    std::vector<std::string> contributors = page_of(2);
    EXPECT_EQ(trim(contributors[0]), "ZUVO developers") << uitest_dump(contributors);
    EXPECT_EQ(trim(contributors[1]), "");
    // Two indented source lines joined into one paragraph and wrapped.
    EXPECT_EQ(contributors[2], "The program, its tests and these texts  ");
    EXPECT_EQ(trim(contributors[3]), "were written by the ZUVO team.");
    for (const std::string &r : contributors) {
        EXPECT_EQ(r.find('<'), std::string::npos) << r;
    }
    for (int entry : { 3, 4 }) {
        std::vector<std::string> page = page_of(entry);
        EXPECT_EQ(trim(page[0]).substr(0, 7), "ZUVO is") << uitest_dump(page);
        for (const std::string &r : page) {
            EXPECT_EQ(r.find('\x7f'), std::string::npos) << "only characters the font has: " << r;
        }
    }
}

}  // namespace
