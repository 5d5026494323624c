// The "Tape" menu on the headless rig, chosen with pushed keys: a new TAP image with the overwrite
// question, attach and create failures, buttons without a tape, and the tuning entries.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/resources.h"
#include "storage/datasette.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "support/test_files.h"
#include "ui/menu_c64.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

using menurig::trim;

class MenuTape : public MenuRig {
protected:
    void SetUp() override
    {
        MenuRig::SetUp();
        ASSERT_EQ(datasette_resources_init(), 0);
        resources_set_defaults();
    }

    // Down n times from the menu's first entry, then Return.
    static void choose(int n)
    {
        for (int i = 0; i < n; i++) {
            push_keys({SDLK_DOWN});
        }
        push_keys({SDLK_RETURN});
    }
};

TEST_F(MenuTape, CreateAsksBeforeReplacingAFile)
{
    const std::string path = root + "/t.tap";
    // "Create new tape image", "<enter filename>", t.tap.
    choose(2);
    push_keys({SDLK_RETURN});
    type("t.tap");
    push_keys({SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    EXPECT_EQ(read_file(path).substr(0, 12), "C64-TAPE-RAW");

    // Taken: NO and Escape keep what is there; YES makes a new image.
    write_file(path, "keep me");
    for (bool escape : {false, true}) {
        uitest_screens.clear();
        choose(2);
        push_keys({SDLK_RETURN});
        type("t.tap");
        push_keys({SDLK_RETURN});
        if (escape) {
            push_keys({SDLK_ESCAPE});
        } else {
            push_keys({SDLK_RIGHT, SDLK_RETURN});
        }
        push_keys({SDLK_ESCAPE});
        sdl_ui_menu_display(tape_menu, "Tape", 0);
        EXPECT_TRUE(any_screen_has("ZUVO QUESTION"));
        EXPECT_TRUE(any_screen_has("File exists, do you want to"));
        EXPECT_EQ(read_file(path), "keep me") << (escape ? "Escape" : "NO");
    }
    choose(2);
    push_keys({SDLK_RETURN});
    type("t.tap");
    push_keys({SDLK_RETURN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    EXPECT_EQ(read_file(path).substr(0, 12), "C64-TAPE-RAW");

    // Attaching and playing need the whole machine: the window checks cover them.
}

TEST_F(MenuTape, FailuresAreShownAndTheMenuComesBack)
{
    write_file(root + "/notes.txt", "not a tape");
    uitest_screens.clear();
    push_keys({SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    EXPECT_TRUE(any_screen_has("Cannot attach tape image."));
    EXPECT_EQ(trim(uitest_screens.back()[2]), ">Attach tape image");

    uitest_screens.clear();
    choose(2);
    push_keys({SDLK_RETURN});
    type("nowhere/t.tap");
    push_keys({SDLK_RETURN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    EXPECT_TRUE(any_screen_has("Cannot create tape image"));
    EXPECT_FALSE(std::filesystem::exists(root + "/nowhere"));

    // Buttons without a tape do nothing.
    uitest_screens.clear();
    choose(6);
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    EXPECT_EQ(trim(uitest_screens.at(6)[8]), ">Play");
    EXPECT_EQ(uitest_screens.at(7), uitest_screens.at(6));
}

TEST_F(MenuTape, TuningEntries)
{
    uitest_screens.clear();
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    const std::vector<std::string> &rows = uitest_screens.at(0);
    EXPECT_EQ(trim(rows[14]), "Datasette speed tuning    1");
    EXPECT_EQ(trim(rows[15]), "Datasette zero gap delay  20000");
    EXPECT_EQ(trim(rows[16]), "Reset Datasette on CPU Reset  *");

    // "Datasette speed tuning": the old value is edited away and 3 typed.
    uitest_screens.clear();
    choose(12);
    push_keys({SDLK_BACKSPACE});
    type("3");
    push_keys({SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(tape_menu, "Tape", 0);
    int value = 0;
    resources_get_int("DatasetteSpeedTuning", &value);
    EXPECT_EQ(value, 3);
    resources_get_int("DatasetteResetWithCPU", &value);
    EXPECT_EQ(value, 0);
}

}  // namespace
