// The dialogs on the headless rig with pushed keys: the message box's lines and buttons, the
// slider, the line editor with and without its on-screen keyboard, the file requester on a small
// tree, the status bar's fields and the monitor console.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drive/drive.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/test_files.h"
#include "storage/datasette.h"
#include "support/menurig.h"
#include "ui/sdlcanvas.h"
#include "ui/sdlkbd.h"
#include "ui/ui.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"
#include "ui/uimon.h"
#include "ui/uioverlay.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Takes over a text a dialog returned: copies it, then frees it. Null becomes "(none)", so a
// cancelled dialog can be told from one that gave back an empty text.
std::string take(char *text)
{
    std::string s = text != nullptr ? text : "(none)";
    lib_free(text);
    return s;
}

using menurig::trim;

// A dialog runs until a key closes it, so a test pushes all its keys before the call and the last
// must end the dialog. uitest_screens holds the screen as it stood before each key was taken, so
// entry 0 is the dialog as it opened. row() and reversed() read the current screen.
class Dialogs : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // 1 makes the line editor start with its on-screen keyboard. Tests that type on the host
        // keyboard set it to 0, and TearDown puts it back for the next test.
        fake_require_vkbd = 1;
        fake_video_calls.clear();
    }

    void TearDown() override
    {
        fake_require_vkbd = 1;
        UiTest::TearDown();
    }
};

// ---- Message box ----------------------------------------------------------------------------

TEST_F(Dialogs, MessageBoxLines)
{
    // The text area is 28 cells wide, from column 6. Five words of four letters with their blanks
    // take 24 cells, and a sixth would need 29, so the line breaks before it.
    struct Case {
        const char *what;
        std::string text;
        std::vector<size_t> lengths;
    } cases[] = {
        {"newline becomes a blank", "A\nB", {3}},
        {"words break at blanks", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk lllll", {24, 24, 10}},
        {"a blank right after 28", std::string(28, 'a') + " " + std::string(5, 'b'), {28, 5}},
        {"no blank: cut hard", std::string(60, 'x'), {28, 28, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded screens pile up across calls, so they are cleared for index 0 to be this
        // box.
        uitest_screens.clear();
        push_keys({SDLK_RETURN});
        EXPECT_EQ(message_box("TITLE", c.text.c_str(), MESSAGE_OK), 0);
        ASSERT_EQ(uitest_screens.size(), 1u);
        const std::vector<std::string> &screen = uitest_screens[0];
        EXPECT_EQ(trim(screen[3].substr(6, 28)), "TITLE") << uitest_dump(screen);
        size_t n = c.lengths.size();
        // The title is on row 3, the text starts on row 5, one blank row follows, and the buttons
        // come two rows below the text. With three lines they are on row 10.
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(trim(screen[5 + i].substr(6, 28)).size(), c.lengths[i]) << i << uitest_dump(screen);
        }
        EXPECT_EQ(trim(screen[5 + n].substr(6, 28)), "");
        EXPECT_EQ(screen[n + 7].substr(19, 2), "OK");
    }
    // Looks at the screens of the last case, the 60 letters without a blank, so that case has to
    // stay last.
    EXPECT_EQ(uitest_screens[0][5].substr(6, 28), std::string(28, 'x')) << "a full line fills the box";
}

TEST_F(Dialogs, MessageBoxButtonsAndAnswers)
{
    // One line of text: the labels on row 8.
    push_keys({SDLK_RIGHT, SDLK_RETURN});
    EXPECT_EQ(message_box("Q", "Sure?", MESSAGE_YESNO), 1);
    // Two keys, two screens: the first shows the box before the selection moved, and row() below
    // shows it afterwards.
    ASSERT_EQ(uitest_screens.size(), 2u);
    EXPECT_EQ(uitest_screens[0][8].substr(13, 3), "YES");
    EXPECT_EQ(uitest_screens[0][8].substr(25, 2), "NO");
    EXPECT_EQ(row(8).substr(25, 2), "NO");
    EXPECT_TRUE(reversed(25, 8));
    EXPECT_FALSE(reversed(13, 8));

    uitest_screens.clear();
    push_keys({SDLK_LEFT, SDLK_RETURN});
    // The 48 characters need two lines, which puts the buttons on row 9.
    EXPECT_EQ(message_box("ZUVO CPU JAM", "a CPU JAM has occured, choose the action to take", MESSAGE_CPUJAM), 2);
    const std::vector<std::string> &jam = uitest_screens.at(0);
    EXPECT_EQ(jam[9].substr(8, 5), "RESET") << uitest_dump(jam);
    EXPECT_EQ(jam[9].substr(17, 7), "MONITOR");
    EXPECT_EQ(jam[9].substr(28, 4), "CONT");
    EXPECT_TRUE(reversed(28, 9)) << "left from the first wraps to the last";

    // What cancel and exit answer depends on the type: NO for a yes/no question, but button 0 for
    // the other two.
    const struct {
        int type, key, answer;
    } leave[] = {
        {MESSAGE_YESNO, SDLK_BACKSPACE, 1}, {MESSAGE_YESNO, SDLK_ESCAPE, 1},
        {MESSAGE_CPUJAM, SDLK_BACKSPACE, 0}, {MESSAGE_OK, SDLK_ESCAPE, 0},
    };
    for (const auto &l : leave) {
        // Down has no meaning in a box. It comes first to show that such a key neither closes the
        // box nor changes the answer.
        push_keys({SDLK_DOWN, l.key});
        EXPECT_EQ(message_box("T", "x", l.type), l.answer) << l.type << " " << l.key;
    }
    // Outside the interface the box opens and closes it.
    EXPECT_EQ(sdl_menu_state, 0);
    push_keys({SDLK_RETURN});
    message_box("T", "x", MESSAGE_OK);
    EXPECT_EQ(sdl_menu_state, 0);
    int delay, interval;
    // A delay of 0 means key repeat is off: the box must not leave it on for the emulated machine.
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 0);
    // Without a window nobody can answer: the leave answer, at once.
    sdl_active_canvas = nullptr;
    CaptureStderr();
    EXPECT_EQ(message_box("T", "x", MESSAGE_YESNO), 1);
    EXPECT_EQ(GetCapturedStderr(), "T: x\n");
}

// ---- Slider ---------------------------------------------------------------------------------

TEST_F(Dialogs, SliderBarAndValue)
{
    // With the interface already marked as open, the dialog runs as it would from a menu.
    sdl_menu_state = 1;
    struct Case {
        int current, minimum, maximum;
        // The bar is 40 cells, and its length is not a plain share of the range: 50 of 0-100 fills
        // 26 cells, and 1 of 0-20 already fills all 40. The minimum leaves it empty.
        std::string bar;
    } cases[] = {
        {50, 0, 100, std::string(26, '*') + std::string(14, '.')},
        {5, 0, 20, std::string(40, '*')},
        {1, 0, 20, std::string(40, '*')},
        {0, 0, 20, std::string(40, '.')},
        {-7, 0, 100, std::string(40, '.')},
    };
    for (const Case &c : cases) {
        uitest_screens.clear();
        push_keys({SDLK_RETURN});
        // A start value below the range is raised to the minimum, so -7 with the range 0-100 is
        // shown and returned as 0.
        int expect = std::max(c.current, c.minimum);
        EXPECT_EQ(sdl_ui_slider_input_dialog("Level", c.current, c.minimum, c.maximum), expect);
        ASSERT_EQ(uitest_screens.size(), 1u);
        EXPECT_EQ(uitest_screens[0][2].substr(0, 16), "Step: 1         ");
        EXPECT_EQ(uitest_screens[0][3], c.bar) << c.current << " of " << c.minimum << "-" << c.maximum;
        EXPECT_EQ(trim(uitest_screens[0][4]), std::to_string(expect));
    }
    // Down multiplies the step while it stays below the maximum, up divides it.
    uitest_screens.clear();
    // The step goes 1, 10, 100, and the third down changes nothing because 1000 is above 500.
    // Right gives 100, up makes the step 10 again, and left ends at 90.
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RIGHT, SDLK_UP, SDLK_LEFT, SDLK_RETURN});
    EXPECT_EQ(sdl_ui_slider_input_dialog("Level", 0, 0, 500), 90);
    // Screen 3 is the one after three downs, before right is taken.
    EXPECT_EQ(uitest_screens.at(3)[2].substr(0, 9), "Step: 100");
    // Cancel gives back the value it started with.
    push_keys({SDLK_RIGHT, SDLK_BACKSPACE});
    EXPECT_EQ(sdl_ui_slider_input_dialog("Level", 3, 0, 10), 3);
}

TEST_F(Dialogs, SliderLeftAtTheMinimumDoesNotRedraw)
{
    sdl_menu_state = 1;
    push_keys({SDLK_LEFT, SDLK_LEFT, SDLK_RETURN});
    EXPECT_EQ(sdl_ui_slider_input_dialog("Level", 0, 0, 10), 0);
    // The single refresh is the opening one: a key that leaves the value unchanged draws nothing.
    EXPECT_EQ(fake_video_count("video_canvas_refresh"), 1);
    fake_video_calls.clear();
    push_keys({SDLK_RIGHT, SDLK_RIGHT, SDLK_RETURN});
    EXPECT_EQ(sdl_ui_slider_input_dialog("Level", 9, 0, 10), 10);
    // From 9 the first right reaches the maximum and redraws. The second stays at 10 and does not,
    // so the count is the opening plus one.
    EXPECT_EQ(fake_video_count("video_canvas_refresh"), 2);
}

TEST_F(Dialogs, SliderTakesTypedValuesInAnyBaseClamped)
{
    sdl_menu_state = 1;
    fake_require_vkbd = 0;
    const struct {
        const char *typed;
        int value;
    } cases[] = {{"0x10", 16}, {"500", 100}, {"-3", 0}, {"010", 8}};
    for (const auto &c : cases) {
        // The map key opens the line editor over the slider. Of the two returns further down, the
        // first ends the editor and the second accepts the slider's value.
        push_keys({SDLK_m});
        push_keys({SDLK_BACKSPACE, SDLK_BACKSPACE});   // the "50" the editor starts with
        type(c.typed);
        push_keys({SDLK_RETURN, SDLK_RETURN});
        // The prefix picks the base, so 0x10 is 16 and 010 is octal 8. Values outside the range go
        // to its nearer end: 500 becomes 100, and -3 becomes 0.
        EXPECT_EQ(sdl_ui_slider_input_dialog("Level", 50, 0, 100), c.value) << c.typed;
    }
}

// ---- Line editor ----------------------------------------------------------------------------

TEST_F(Dialogs, LineEditorOnTheHostKeyboard)
{
    sdl_menu_state = 1;
    // From here the keys edit the text directly, without moving over an on-screen keyboard first.
    fake_require_vkbd = 0;
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_readline("abc", 0, 5)), "(none)") << "unchanged previous text";
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_readline(nullptr, 0, 5)), "") << "nothing given before";
    // The third argument is the character the key stands for. 200 is out of range and 0 is no
    // character, so of the three keys only b arrives.
    push_key(SDLK_a, 0, 200);
    type("b");
    push_key(SDLK_c, 0, 0);
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_readline(nullptr, 0, 5)), "b") << "only Unicode 1-127 is typed";
    // Step by step: Xabc, then end and left put the cursor before c, backspace removes b to give
    // Xac, and right moves to the end for the exclamation mark.
    push_keys({SDLK_HOME});
    type("X");
    push_keys({SDLK_END, SDLK_LEFT, SDLK_BACKSPACE, SDLK_RIGHT});
    type("!");
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_readline("abc", 2, 5)), "Xac!");
    // The line starts at column 2 of row 5. The blank after the text shows that a cell used before
    // the deletion was wiped.
    EXPECT_EQ(row(5).substr(2, 5), "Xac! ");
    push_keys({SDLK_ESCAPE});
    EXPECT_EQ(take(sdl_ui_readline("abc", 0, 5)), "(none)");
    // F10 shows the on-screen keyboard (where exit hides it again, which here only hides it).
    push_keys({SDLK_F10, SDLK_ESCAPE, SDLK_ESCAPE});
    EXPECT_EQ(take(sdl_ui_readline(nullptr, 0, 5)), "(none)");
}

TEST_F(Dialogs, LineEditorOnTheOnScreenKeyboard)
{
    sdl_menu_state = 1;
    // q: row 1, cell 3. Select types the plain code, cancel the shifted one; then return (row 2,
    // cell 15).
    push_keys({SDLK_DOWN, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RETURN, SDLK_BACKSPACE, SDLK_DOWN});
    // Moving down keeps the cell, so the cursor is in row 2, cell 3. Twelve steps right reach cell
    // 15, the first of the two that make up return.
    for (int i = 0; i < 12; i++) {
        push_key(SDLK_RIGHT);
    }
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_readline(nullptr, 0, 5)), "qQ");
    // Shown at the bottom right for a line in the upper half.
    const std::vector<std::string> &first = uitest_screens.at(0);
    // The keyboard is 17 cells wide and 4 rows high: from column 23 to the right edge, on rows 21
    // to 24.
    EXPECT_EQ(first[21].substr(23), "X'1234567890-= <-") << uitest_dump(first);
    EXPECT_EQ(first[23].substr(23), "   ASDFGHJKL;' rt");
    EXPECT_EQ(first[24].substr(23), "spc ZXCVBNM,./ <>");
    EXPECT_EQ(row(21).substr(23), std::string(17, ' ')) << "blanked when done";

    // The X cell, exit and map all hide the keyboard, which gives up the input.
    for (int key : {SDLK_RETURN, SDLK_ESCAPE, SDLK_m}) {
        uitest_screens.clear();
        push_keys({key});
        EXPECT_EQ(take(sdl_ui_readline("abc", 0, 20)), "(none)") << key;
        EXPECT_EQ(uitest_screens.at(0)[0].substr(23), "X'1234567890-= <-") << "top for a low line";
    }
    // Left from cell 0 wraps to cell 16 of row 0 (backspace); up from row 0 wraps to row 3, and
    // once more reaches return on row 2.
    push_keys({SDLK_LEFT, SDLK_RETURN, SDLK_UP, SDLK_UP, SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_readline("ab", 0, 5)), "a");
}

TEST_F(Dialogs, LineEditorRefusesAPreviousTextItCannotHold)
{
    sdl_menu_state = 1;
    CaptureStderr();
    // The limit counts one more than the text length and shrinks with the start column: 998 + 1
    // reaches 999, and at column 9 the 990 + 1 is over 999 - 9 = 990.
    EXPECT_EQ(sdl_ui_readline(std::string(998, 'a').c_str(), 0, 0), nullptr);
    EXPECT_EQ(sdl_ui_readline(std::string(990, 'a').c_str(), 9, 0), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Readline: previous 999 >= max 999, returning NULL.\n"
                                   "Readline: previous 991 >= max 990, returning NULL.\n");
    // One fewer fits; one more character fills it, the next is refused, deleting still works.
    fake_require_vkbd = 0;
    type("bc");
    push_keys({SDLK_BACKSPACE, SDLK_RETURN});
    std::string text = take(sdl_ui_readline(std::string(997, 'a').c_str(), 0, 0));
    // The result equals the text given, yet it is returned and not null, because it was edited on
    // the way.
    EXPECT_EQ(text, std::string(997, 'a'));
}

// ---- File requester -------------------------------------------------------------------------

class Files : public Dialogs {
protected:
    // The requester works in the process's current folder, so start remembers where the test
    // program was and root is the tree to list.
    std::string start, root;

    void SetUp() override
    {
        Dialogs::SetUp();
        sdl_menu_state = 1;
        fake_require_vkbd = 0;
        start = std::filesystem::current_path();
        char tmpl[] = "/tmp/zuvo-fr-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // Upper and lower case and a blank are mixed in the names to pin the sort order: capitals
        // come first, for folders and for files.
        for (const char *d : {"b", "A", "c d"}) {
            std::filesystem::create_directory(root + "/" + d);
        }
        for (const char *f : {"z.prg", "B.d64", "a.t64"}) {
            write_file(root + "/" + f, "x");
        }
        // With these the list has 40 entries: two commands, five folders counting "." and "..",
        // and 33 files. That is more than one page of 21 but less than two.
        for (int i = 0; i < 30; i++) {
            char name[8];
            snprintf(name, sizeof name, "f%02d", i);
            write_file(root + "/" + name, "x");
        }
        ASSERT_EQ(chdir(root.c_str()), 0);
        // Drops the position that an earlier call remembered, so the list opens at its top.
        // TearDown does the same after the tree is gone.
        sdl_ui_file_selection_dialog_shutdown();
    }

    void TearDown() override
    {
        // The program has to leave the tree before it is removed.
        ASSERT_EQ(chdir(start.c_str()), 0);
        std::filesystem::remove_all(root);
        sdl_ui_file_selection_dialog_shutdown();
        Dialogs::TearDown();
    }
};

TEST_F(Files, ListsEntriesFoldersThenFilesAndPages)
{
    push_keys({SDLK_RIGHT, SDLK_RIGHT, SDLK_LEFT, SDLK_ESCAPE});
    EXPECT_EQ(sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE), nullptr);
    ASSERT_EQ(uitest_screens.size(), 4u);
    const std::vector<std::string> &first = uitest_screens[0];
    // The arrows in the title tell which way there is more: right on the first page, left on the
    // last, both in between.
    EXPECT_EQ(trim(first[0]), "Attach (->)");
    EXPECT_EQ(trim(first[2]), root);
    const char *want[] = {"><enter filename>", " <enter path>", " (D) .", " (D) ..", " (D) A", " (D) b",
                          " (D) c d", " B.d64", " a.t64", " f00"};
    // Entries start on row 4. Both sides are trimmed, so the leading blank is not compared, but
    // the cursor mark on the first entry is.
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(trim(first[(size_t)(4 + i)]), trim(want[i])) << uitest_dump(first);
    }
    EXPECT_EQ(trim(first[24]), "f11");
    // Right pages by 21: entries 21 to 39.
    EXPECT_EQ(trim(uitest_screens[1][0]), "Attach (<-)");
    EXPECT_EQ(trim(uitest_screens[1][4]), ">f12");
    EXPECT_EQ(trim(uitest_screens[1][22]), "z.prg");
    // Right past the end: the last entry first, the cursor on it.
    EXPECT_EQ(trim(uitest_screens[2][4]), ">z.prg");
    EXPECT_EQ(trim(uitest_screens[2][0]), "Attach (<-)");
    EXPECT_EQ(trim(uitest_screens[3][0]), "Attach (<- ->)");
    // Left goes back 21 from the last entry: 39 - 21 = 18, and since f00 is entry 9, entry 18 is
    // f09.
    EXPECT_EQ(trim(uitest_screens[3][4]), ">f09");

    uitest_screens.clear();
    push_keys({SDLK_ESCAPE});
    sdl_ui_file_selection_dialog("Folder", FILEREQ_MODE_CHOOSE_DIR);
    // When a folder is wanted, the first entry takes the current one and no file name is asked
    // for.
    EXPECT_EQ(trim(uitest_screens.at(0)[4]), "><choose current directory>");
}

TEST_F(Files, ChosenFileComesBackFirstOnReopening)
{
    // Paging right puts the cursor on f12, the top of the second page, so return picks it.
    push_keys({SDLK_RIGHT, SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE)), root + "/f12");
    uitest_screens.clear();
    // The list opens with f12 on top, so one step down is f13, with no paging.
    push_keys({SDLK_DOWN, SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE)), root + "/f13");
    EXPECT_EQ(trim(uitest_screens.at(0)[4]), ">f12");
    // Saving does not remember; another folder does not have it.
    uitest_screens.clear();
    push_keys({SDLK_ESCAPE});
    sdl_ui_file_selection_dialog("Save", FILEREQ_MODE_SAVE_FILE);
    EXPECT_EQ(trim(uitest_screens.at(0)[4]), "><enter filename>");
}

TEST_F(Files, TypedNamesAndPaths)
{
    push_keys({SDLK_RETURN});
    type("x.d64");
    push_keys({SDLK_RETURN});
    // A bare name is joined to the current folder, while a full path, as in the next call, comes
    // back as typed. Neither file has to exist.
    EXPECT_EQ(take(sdl_ui_file_selection_dialog("Save", FILEREQ_MODE_SAVE_FILE)), root + "/x.d64");
    push_keys({SDLK_RETURN});
    type("/srv/x.d64");
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_file_selection_dialog("Save", FILEREQ_MODE_SAVE_FILE)), "/srv/x.d64");
    // One escape is enough: cancelling the name editor also ends the requester.
    push_keys({SDLK_RETURN, SDLK_ESCAPE});
    EXPECT_EQ(take(sdl_ui_file_selection_dialog("Save", FILEREQ_MODE_SAVE_FILE)), "(none)");

    // A path typed at "<enter path>" is entered and listed from the top; a folder chosen too.
    push_keys({SDLK_DOWN, SDLK_RETURN});
    // The first return enters the typed folder. The second picks the top entry there, which takes
    // the current folder.
    type(root + "/c d");
    push_keys({SDLK_RETURN, SDLK_RETURN});
    EXPECT_EQ(take(sdl_ui_file_selection_dialog("Folder", FILEREQ_MODE_CHOOSE_DIR)), root + "/c d");
    EXPECT_EQ(std::filesystem::current_path(), root + "/c d") << "a choice leaves the folder where it is";
    // Cancel goes back to where the requester started.
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    EXPECT_EQ(sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE), nullptr);
    EXPECT_EQ(std::filesystem::current_path(), root + "/c d");
}

TEST_F(Files, DeletedFolderAndLongPaths)
{
    std::string gone = root + "/gone";
    std::filesystem::create_directory(gone);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    std::filesystem::remove(gone);
    // No keys are pushed: with its folder gone the requester must return at once and not wait for
    // input.
    EXPECT_EQ(sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE), nullptr);

    std::string deep = root + "/long-folder-name-1/long-folder-name-2/last";
    std::filesystem::create_directories(deep);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // A precondition, not a result: the path must be too long for the 40 columns, or nothing would
    // be shortened.
    ASSERT_GE(deep.size(), 60u);
    uitest_screens.clear();
    push_keys({SDLK_ESCAPE});
    sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE);
    // Whole folder names are dropped from the middle, and the start and the last name stay.
    EXPECT_EQ(trim(uitest_screens.at(0)[2]), root + "/.../last");
    // One name too long for the line: both of its ends.
    std::string name(50, 'n');
    name[0] = 'A';
    name[49] = 'Z';
    ASSERT_TRUE(std::filesystem::create_directory(root + "/" + name));
    ASSERT_EQ(chdir((root + "/" + name).c_str()), 0);
    uitest_screens.clear();
    push_keys({SDLK_ESCAPE});
    sdl_ui_file_selection_dialog("Attach", FILEREQ_MODE_CHOOSE_FILE);
    std::string full = root + "/" + name;
    // 18 characters, three dots and 19 characters fill the 40 columns exactly.
    EXPECT_EQ(uitest_screens.at(0)[2], full.substr(0, 18) + "..." + full.substr(full.size() - 19));
}

// ---- Status bar -----------------------------------------------------------------------------

class Statusbar : public Dialogs {
protected:
    // The bar as drawn over the lowest 8 visible lines, from the visible area's left edge.
    std::string bar(std::string *marks = nullptr)
    {
        uistatusbar_draw();
        return text_at_pixel((size_t)(280 * kWidth + 104), 39, marks);
    }
};

TEST_F(Statusbar, Fields)
{
    ASSERT_EQ(resources_set_int("SDLStatusbar", 1), 0);
    // 3 is shown (1) plus repaint wanted (2). The later checks read the same two bits.
    EXPECT_EQ(uistatusbar_state, 3);
    std::string marks;
    // Values are rounded and then held within their digits: 99.6 is 100, 1234 is cut to 999, and
    // negative ones become 0. W or P takes the place of the slash in reverse, and P wins when both
    // apply.
    const struct {
        float speed, fps;
        int warp, paused;
        const char *field;
        bool reversed_mark;
    } speeds[] = {
        {99.6f, 49.5f, 0, 0, "100%/50fps", false}, {7.2f, 3.0f, 0, 0, "  7%/ 3fps", false},
        {1234.0f, 120.0f, 0, 0, "999%/99fps", false}, {-5.0f, -1.0f, 0, 0, "  0%/ 0fps", false},
        {100.0f, 50.0f, 1, 0, "100%W50fps", true}, {100.0f, 50.0f, 1, 1, "100%P50fps", true},
    };
    for (const auto &s : speeds) {
        ui_display_paused(s.paused);
        ui_display_speed(s.speed, s.fps, s.warp);
        EXPECT_EQ(bar(&marks).substr(0, 10), s.field);
        EXPECT_EQ(marks[4] == 'r', s.reversed_mark) << s.field;
    }
    ui_display_paused(0);

    ui_enable_drive_status(1, nullptr);
    // Tracks are given in half steps, so 36 is track 18 and 84 is track 42.
    ui_display_drive_track(0, 0, 36);
    ui_display_drive_led(0, 500, 0);
    EXPECT_EQ(bar(&marks).substr(12, 4), "8T18");
    EXPECT_EQ(marks[12], ' ');
    // The drive's light counts as on above 500. It is shown by the unit digit in reverse.
    ui_display_drive_led(0, 501, 0);
    ui_display_drive_track(0, 0, 84);
    EXPECT_EQ(bar(&marks).substr(12, 4), "8T42");
    EXPECT_EQ(marks[12], 'r');
    // One bit for each unit, starting with 8. A field shows the last digit of its unit, so 10 and
    // 11 appear as 0 and 1.
    ui_enable_drive_status(0xf, nullptr);
    ui_display_drive_track(3, 0, 2);
    EXPECT_EQ(bar().substr(11, 21), " 8T42 9T   0T   1T01 ");
    // Enabling only unit 8 again takes the other digits away and leaves unit 8's T and track.
    ui_enable_drive_status(1, nullptr);
    EXPECT_EQ(bar(&marks).substr(11, 21), " 8T42  T    T    T01 ");

    // No tape: blank whatever the motor and counter say.
    ui_display_tape_motor_status(1);
    ui_display_tape_counter(5);
    EXPECT_EQ(bar().substr(33, 6), "      ");
    ui_set_tape_status(1);
    ui_display_tape_control_status(1);
    // The star is the running motor, then come three counter digits and the sign of the control
    // state.
    EXPECT_EQ(bar().substr(33, 6), "*005> ");
    for (int state = 0; state <= 4; state++) {
        ui_display_tape_control_status(state);
        // The state is the index into this string, so state 0 shows a blank and 4 shows R.
        EXPECT_EQ(bar()[37], " >f<R"[state]);
    }
    ui_display_tape_motor_status(0);
    for (int counter : {6, 7}) {
        ui_display_tape_counter(counter);
        EXPECT_EQ(bar().substr(33, 4), " 00" + std::to_string(counter));
    }
    // A repeated counter rewrites nothing and asks for no repaint.
    uistatusbar_state &= ~SDL_OVERLAY_REPAINT;
    ui_display_tape_counter(7);
    // The repaint bit was just cleared, so 1 means that the repeated value did not set it again.
    EXPECT_EQ(uistatusbar_state, 1);
    ui_display_tape_counter(8);
    EXPECT_EQ(uistatusbar_state, 3);

    ASSERT_EQ(resources_set_int("SDLStatusbar", 0), 0);
    // Hiding the bar asks for one more repaint, so that the picture below it is drawn over the old
    // text.
    EXPECT_EQ(uistatusbar_state, 2);
    // Hidden, changes ask for no repaint; the text is kept for when it shows again.
    uistatusbar_state = 0;
    ui_display_tape_counter(9);
    EXPECT_EQ(uistatusbar_state, 0);
    ui_set_tape_status(0);
    resources_set_int("SDLStatusbar", 1);
    ui_enable_drive_status(0, nullptr);
}

// ---- Monitor console ------------------------------------------------------------------------

TEST_F(Dialogs, MonitorConsole)
{
    // Set by hand because without it a read gives up at once, as the next test shows.
    sdl_ui_ready = 1;
    monitor_console_t *console = uimon_window_open();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->console_xres, 40);
    EXPECT_EQ(console->console_yres, 25);
    EXPECT_EQ(console->console_can_stay_open, 0);
    EXPECT_EQ(sdl_menu_state, 1);

    uimon_out("A\nB");
    // Output goes in at the bottom row, and a line end moves everything up by one, so A is on row
    // 23 and B on 24.
    EXPECT_EQ(row(23).substr(0, 2), "A ");
    EXPECT_EQ(row(24).substr(0, 2), "B ");
    uimon_out("C");
    EXPECT_EQ(row(24).substr(0, 3), "BC ") << "the output column was 1";
    uimon_out("\n");
    uimon_out(std::string(45, 'L').c_str());
    // A line holds 40 characters, and the five beyond it do not run on to another row.
    EXPECT_EQ(row(24), std::string(40, 'L'));
    uimon_out("");
    uimon_out("\n");

    // Escape leaves with "x"; an empty line is the empty text.
    push_keys({SDLK_ESCAPE});
    // This read still starts with the on-screen keyboard. Escape hides it, which gives up the
    // input, and that is answered with "x".
    EXPECT_EQ(take(uimon_get_in(nullptr, "(C:$e5cf) ")), "x");
    // The prompt has moved up from the bottom row: a finished read ends its line.
    EXPECT_EQ(row(23).substr(0, 10), "(C:$e5cf) ");
    fake_require_vkbd = 0;
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(uimon_get_in(nullptr, "> ")), "");
    type("m 1000");
    push_keys({SDLK_RETURN});
    EXPECT_EQ(take(uimon_get_in(nullptr, "> ")), "m 1000");
    EXPECT_EQ(row(23).substr(0, 9), "> m 1000 ");
    uimon_window_close();
    EXPECT_EQ(sdl_menu_state, 0);
    // The flag is global, and the next test requires it to be 0.
    sdl_ui_ready = 0;
}

// Without a window nobody can type: a read must not wait for keys that never come.
TEST_F(Dialogs, MonitorConsoleWithoutWindow)
{
    // With the flag at 0 the read must answer "x" by itself, since no key is pushed here.
    ASSERT_EQ(sdl_ui_ready, 0);
    EXPECT_EQ(take(uimon_get_in(nullptr, "(C:$e5cf) ")), "x");
}

}  // namespace
