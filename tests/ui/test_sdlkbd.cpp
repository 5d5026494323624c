// The host keyboard: where each key goes (menus, hotkeys, the menus' actions), the hotkey table's
// slots, and hotkey files read, written and refused.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "startup/init_hooks.h"
#include "support/file_limit.h"
#include "support/test_files.h"
#include "c64/inputhooks.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Sums the activations the menu entries report. A test that counts them sets it to 0 first,
// because the entries are shared by the whole file.
int fired;
// Adds its argument instead of 1, so a call that passes 0 leaves the count alone and one real
// activation reads as exactly 1.
const char *count_fired(int activated, void *)
{
    fired += activated;
    return nullptr;
}

// The arrays are declared innermost first because a submenu entry needs the address of the array
// below it. Leaf therefore gets the three-part path Drive&Deep&Leaf.
ui_menu_entry_t deep_menu[] = {
    {"Leaf", MENU_ENTRY_OTHER, count_fired, nullptr},
    SDL_MENU_LIST_END
};
ui_menu_entry_t drive_menu[] = {
    {"Unit 8", MENU_ENTRY_RESOURCE_TOGGLE, count_fired, nullptr},
    {"Deep", MENU_ENTRY_SUBMENU, nullptr, deep_menu},
    SDL_MENU_LIST_END
};
// Hangs under a dynamic submenu in root_menu. Lookups in both directions stop there, so Secret has
// neither a path nor an action that can be found by path.
ui_menu_entry_t hidden_menu[] = {
    {"Secret", MENU_ENTRY_OTHER, count_fired, nullptr},
    SDL_MENU_LIST_END
};
// The entry with the empty title is there for the path tests: a lookup of blank names such as "&&"
// must not end up on it.
ui_menu_entry_t root_menu[] = {
    {"Pause", MENU_ENTRY_OTHER, count_fired, nullptr},
    {"Drive", MENU_ENTRY_SUBMENU, nullptr, drive_menu},
    {"Hidden", MENU_ENTRY_DYNAMIC_SUBMENU, nullptr, hidden_menu},
    {"", MENU_ENTRY_TEXT, nullptr, nullptr},
    SDL_MENU_LIST_END
};
// The hotkey table holds entry addresses, so tests compare slots with this pointer and not with a
// title.
ui_menu_entry_t *const pause_entry = &root_menu[0];

// Gives the keyboard code a scratch folder, registered resources and the small menu above. The
// hotkey table and the two state flags are globals, so a test that changes them has to put its own
// starting state in place.
class Kbd : public testing::Test {
protected:
    std::string dir;

    // The order matters: resources are registered before their defaults are set, and the log is
    // open before a hotkey file is named, since a failed load writes to it.
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zuvo-sdlkbd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // TearDown does not free the interrupt status, so it is made once per process and reused
        // by the tests that follow.
        if (maincpu_int_status == nullptr) {
            maincpu_int_status = interrupt_cpu_status_new();
            interrupt_cpu_status_init(maincpu_int_status, nullptr);
        }
        resources_init("C64");
        ASSERT_EQ(ui_resources_init(), 0);
        ASSERT_EQ(sdlkbd_init_resources(), 0);
        resources_set_defaults();
        // The name "-" sends the log to standard output, which is what lets load() and the
        // missing-file test capture its lines.
        log_set_logfile_name("-", nullptr);
        log_init();
        // No user's hotkey file takes part (once the log is open, naming a missing one fails).
        CaptureStdout();
        // The result is not checked: a missing file makes this return -1, although the name is
        // stored all the same.
        resources_set_string("HotkeyFile", (dir + "/none.zkm").c_str());
        kbd_arch_init();
        GetCapturedStdout();
        sdl_ui_set_main_menu(root_menu);
        sdl_menu_state = 0;
        sdl_vkbd_state = 0;
        fired = 0;
    }

    void TearDown() override
    {
        resources_shutdown();
        sdlkbd_resources_shutdown();
        std::filesystem::remove_all(dir);
    }

    // Counts the filled slots in the whole table, so a test also notices a binding that landed in
    // a slot it did not think of.
    int bound(void) const
    {
        int n = 0;
        for (ui_menu_entry_t *slot : sdlkbd_ui_hotkeys) {
            n += slot != nullptr;
        }
        return n;
    }

    // Loads text as a hotkey file; the log lines it wrote after the loading message.
    std::string load(const std::string &text, int *result = nullptr)
    {
        // The same file is overwritten at each call. load() captures standard output itself, and
        // gtest allows one capture at a time, so it must not be called while another capture is
        // open.
        std::string path = dir + "/keys.zkm";
        EXPECT_TRUE(write_file(path, text));
        CaptureStdout();
        int r = sdlkbd_hotkeys_load(path.c_str());
        std::string out = GetCapturedStdout();
        if (result != nullptr) {
            *result = r;
        }
        // The loading message is the first line. Cutting after its line end leaves the warnings
        // and errors, or an empty text when the file was read without complaint.
        size_t nl = out.find('\n');
        EXPECT_NE(out.find("SDLKeyboard: Loading hotkey map `" + path + "'."), std::string::npos) << out;
        return nl == std::string::npos ? "" : out.substr(nl + 1);
    }
};

// A slot number is the key plus 323 times a modifier set: shift is set 1, alt 2, meta 8, and shift
// with ctrl 5, as 5 * 323 = 1615. Shift+A is thus 97 + 323 = 420.
TEST_F(Kbd, EachKeyGoesToExactlyOnePlace)
{
    struct Case {
        const char *what;
        int menu, vkbd;
        int bind_slot;   // -1: none
        int key, mod;
        // The action returned, how often the bound entry was activated, and whether the press
        // opened the menu. Outside the menus the returned action is 0 even when a hotkey fired.
        int result, fired, opened;
    } cases[] = {
        {"unbound key to the emulated keyboard", 0, 0, -1, SDLK_a, 0, 0, 0, 0},
        {"shift+A and A differ", 0, 0, SDLK_a + 323, SDLK_a, 0, 0, 0, 0},
        {"left shift", 0, 0, SDLK_a + 323, SDLK_a, KMOD_LSHIFT, 0, 1, 0},
        {"right shift, same slot", 0, 0, SDLK_a + 323, SDLK_a, KMOD_RSHIFT, 0, 1, 0},
        {"alt", 0, 0, SDLK_a + 323 * 2, SDLK_a, KMOD_RALT, 0, 1, 0},
        {"meta", 0, 0, SDLK_a + 323 * 8, SDLK_a, KMOD_LMETA, 0, 1, 0},
        {"shift+ctrl is set 5", 0, 0, SDLK_a + 1615, SDLK_a, KMOD_LSHIFT | KMOD_RCTRL, 0, 1, 0},
        {"caps and num lock are no modifiers", 0, 0, SDLK_a, SDLK_a, KMOD_CAPS | KMOD_NUM | KMOD_MODE, 0, 1, 0},
        {"menu key with modifiers", 0, 0, -1, SDLK_F12, KMOD_LCTRL | KMOD_LSHIFT, 0, 0, 1},
        {"a hotkey on the menu key never fires", 0, 0, SDLK_F12, SDLK_F12, 0, 0, 0, 1},
        {"menu: menu key is exit", 1, 0, -1, SDLK_F12, 0, MENU_ACTION_EXIT, 0, 0},
        {"menu: up", 1, 0, -1, SDLK_UP, KMOD_LSHIFT, MENU_ACTION_UP, 0, 0},
        {"menu: select", 1, 0, -1, SDLK_RETURN, 0, MENU_ACTION_SELECT, 0, 0},
        {"menu: map", 1, 0, -1, SDLK_m, 0, MENU_ACTION_MAP, 0, 0},
        {"menu: other key", 1, 0, -1, SDLK_q, 0, MENU_ACTION_NONE, 0, 0},
        {"menu: key 0", 1, 0, -1, 0, 0, MENU_ACTION_NONE, 0, 0},
        {"menu: bound key is no hotkey", 1, 0, SDLK_a, SDLK_a, 0, MENU_ACTION_NONE, 0, 0},
        {"virtual keyboard: cancel", 0, 1, -1, SDLK_BACKSPACE, 0, MENU_ACTION_CANCEL, 0, 0},
        {"virtual keyboard: menu key", 0, 1, SDLK_F12, SDLK_F12, 0, MENU_ACTION_EXIT, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The loop variable is a reference to the pointer, so this empties the global table
        // itself. Without it the binding of the previous case could fire here.
        for (ui_menu_entry_t *&slot : sdlkbd_ui_hotkeys) {
            slot = nullptr;
        }
        if (c.bind_slot >= 0) {
            sdlkbd_ui_hotkeys[c.bind_slot] = pause_entry;
        }
        sdl_menu_state = c.menu;
        sdl_vkbd_state = c.vkbd;
        fired = 0;
        // The pause serves as a marker: a press that opens the menu ends it, while the other
        // presses leave it standing. It is taken off again after the checks.
        ui_pause_emulation(1);
        EXPECT_EQ(sdlkbd_press(c.key, c.mod), c.result);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(!ui_emulation_is_paused(), c.opened);
        ui_pause_emulation(0);
    }
    sdl_menu_state = 0;
    sdl_vkbd_state = 0;
    // The menu key is exit even when it is also configured as another menu key.
    sdl_menu_state = 1;
    ASSERT_EQ(resources_set_int("MenuKeyUp", SDLK_F12), 0);
    EXPECT_EQ(sdlkbd_press(SDLK_F12, 0), MENU_ACTION_EXIT);
    sdl_menu_state = 0;
}

// With the virtual keyboard down the answer is 10, even in a menu. With it up, keys with an action
// give their own release value, and the rest give 20, among them key 0 and the menu key F12.
TEST_F(Kbd, ReleasesHaveActionFormsOnlyOnTheVirtualKeyboard)
{
    struct Case {
        int menu, vkbd, key, result;
    } cases[] = {
        {0, 0, SDLK_a, 10}, {1, 0, SDLK_UP, 10}, {0, 1, 0, 20}, {0, 1, SDLK_UP, 11},
        {0, 1, SDLK_RETURN, 15}, {0, 1, SDLK_m, 18}, {0, 1, SDLK_F12, 20}, {0, 1, SDLK_a, 20},
    };
    for (const Case &c : cases) {
        sdl_menu_state = c.menu;
        sdl_vkbd_state = c.vkbd;
        EXPECT_EQ(sdlkbd_release(c.key), c.result) << c.menu << c.vkbd << " key " << c.key;
    }
    sdl_menu_state = sdl_vkbd_state = 0;
}

TEST_F(Kbd, PathsFollowPlainSubmenusOnly)
{
    char *path = sdl_ui_hotkey_path(&deep_menu[0]);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "Drive&Deep&Leaf");
    // The path is allocated for the caller, who releases it with free.
    free(path);
    EXPECT_EQ(sdl_ui_hotkey_path(&hidden_menu[0]), nullptr);
    char text[] = "Drive&Deep&Leaf";
    EXPECT_EQ(sdl_ui_hotkey_action(text), &deep_menu[0]);
    char hidden[] = "Hidden&Secret";
    EXPECT_EQ(sdl_ui_hotkey_action(hidden), nullptr);
    // Pause has no submenu, so a path that goes on after it leads nowhere.
    char through_leaf[] = "Pause&More";
    EXPECT_EQ(sdl_ui_hotkey_action(through_leaf), nullptr);
    char nothing[] = "&&";
    EXPECT_EQ(sdl_ui_hotkey_action(nothing), nullptr);
    // Titles are compared with their case: "pause" is not "Pause".
    char lower[] = "pause";
    EXPECT_EQ(sdl_ui_hotkey_action(lower), nullptr);
}

// The expected lines follow from the slots: 323 + 97 = 420 and 1615 + 100 = 1715, written in
// rising order.
TEST_F(Kbd, ADumpReadBackRestoresExactlyWhatWasBound)
{
    sdlkbd_ui_hotkeys[5] = pause_entry;
    sdlkbd_ui_hotkeys[323 + SDLK_a] = &drive_menu[0];
    sdlkbd_ui_hotkeys[1615 + SDLK_d] = &deep_menu[0];
    std::string first = dir + "/first.zkm", second = dir + "/second.zkm";
    ASSERT_EQ(sdlkbd_hotkeys_dump(first.c_str()), 0);
    std::string text = read_file(first);
    // rfind from position 0 can match only at the start, so this checks that the text begins with
    // the header.
    EXPECT_EQ(text.rfind("# ZUVO hotkey mapping file\n#\n", 0), 0u);
    EXPECT_NE(text.find("\n\n!CLEAR\n\n5 Pause\n420 Drive&Unit 8\n1715 Drive&Deep&Leaf\n"), std::string::npos) << text;

    for (ui_menu_entry_t *&slot : sdlkbd_ui_hotkeys) {
        slot = nullptr;
    }
    // Slot 7 is not in the dump. It must be gone after loading, which shows that the dump's own
    // !CLEAR line took effect before the three bindings were made.
    sdlkbd_ui_hotkeys[7] = pause_entry;
    EXPECT_EQ(load(text), "");
    EXPECT_EQ(bound(), 3);
    EXPECT_EQ(sdlkbd_ui_hotkeys[7], nullptr);
    EXPECT_EQ(sdlkbd_ui_hotkeys[1715], &deep_menu[0]);
    ASSERT_EQ(sdlkbd_hotkeys_dump(second.c_str()), 0);
    EXPECT_EQ(read_file(second), text);
}

TEST_F(Kbd, HotkeyFileLines)
{
    struct Case {
        const char *what;
        // A std::string, because one case holds a NUL: 9 + 1 + 9 = 19 characters. Its literal is
        // split after \0, since "\013" would be read as one octal escape.
        std::string text;
        int slot;            // bound to Pause afterwards, -1: nothing new bound
        const char *log;     // what the log says after the loading message
    } cases[] = {
        {"plain", "12 Pause\n", 12, ""},
        {"colon after the number", "12:Pause\n", 12, ""},
        {"tab after the number", "12\tPause\n", 12, ""},
        {"carriage return", "12 Pause\r\n", 12, ""},
        {"last line without line end", "13 Pause", 13, ""},
        {"comment", "# 12 Pause\n12 Pause#note\n", 12, ""},
        {"a second blank joins the path", "12  Pause\n", -1, "SDLKeyboard: Warning - Cannot find menu item \" Pause\"!\n"},
        {"too large", "5168 Pause\n", -1, "SDLKeyboard: Error - Too large hotkey 5168!\n"},
        {"largest slot", "5167 Pause\n", 5167, ""},
        {"number alone", "12\n", -1, ""},
        {"unknown item", "12 No&Such\n", -1, "SDLKeyboard: Warning - Cannot find menu item \"No&Such\"!\n"},
        {"through a no-hotkey submenu", "12 Hidden&Secret\n", -1,
         "SDLKeyboard: Warning - Cannot find menu item \"Hidden&Secret\"!\n"},
        {"first word no number", "abc Pause\nx12 Pause\n12x Pause\n", -1, ""},
        {"negative", "-5 Pause\n", -1, ""},
        {"blank lines", "\n   \n\t\n", -1, ""},
        {"unknown keyword", "!NOSUCH\n!clear\n", -1, ""},
        {"NUL at a line start ends the reading", std::string("12 Pause\n\0" "13 Pause\n", 19), 12, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (ui_menu_entry_t *&slot : sdlkbd_ui_hotkeys) {
            slot = nullptr;
        }
        // One binding that no case names. It has to survive, because a file without !CLEAR adds to
        // the table and does not replace it.
        sdlkbd_ui_hotkeys[3] = &drive_menu[0];
        // Starts at -1 so that the 0 has to come from the loader. Lines that are refused do not
        // make the load fail.
        int result = -1;
        EXPECT_EQ(load(c.text, &result), c.log);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(sdlkbd_ui_hotkeys[3], &drive_menu[0]) << "a patch keeps what it does not name";
        // Slot 3 always counts as one, and a line that was accepted adds the second.
        EXPECT_EQ(bound(), c.slot >= 0 ? 2 : 1);
        if (c.slot >= 0) {
            EXPECT_EQ(sdlkbd_ui_hotkeys[c.slot], pause_entry);
        }
    }
    // Only the keyword in capitals empties the table.
    EXPECT_EQ(load("!CLEAR\n"), "");
    EXPECT_EQ(bound(), 0);
    sdlkbd_ui_hotkeys[3] = pause_entry;
    // The keyword ends at the colon and the rest of its line is ignored, so slot 3 is emptied
    // before slot 14 is bound.
    EXPECT_EQ(load("!CLEAR:x\n14 Pause\n"), "");
    EXPECT_EQ(bound(), 1);
    EXPECT_EQ(sdlkbd_ui_hotkeys[14], pause_entry);
}

TEST_F(Kbd, MissingFilesAndTheSetting)
{
    CaptureStdout();
    EXPECT_EQ(sdlkbd_hotkeys_load(nullptr), -1);
    EXPECT_EQ(sdlkbd_hotkeys_load((dir + "/missing.zkm").c_str()), -1);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("SDLKeyboard: Warning - Failed to open NULL.\n"), std::string::npos);
    EXPECT_NE(out.find("SDLKeyboard: Warning - Failed to open `" + dir + "/missing.zkm'.\n"), std::string::npos);

    // A change of the setting loads the file; a missing one is refused after the name is stored.
    std::string keys = dir + "/set.zkm";
    ASSERT_TRUE(write_file(keys, "12 Pause\n"));
    CaptureStdout();
    EXPECT_EQ(resources_set_string("HotkeyFile", keys.c_str()), 0);
    EXPECT_EQ(sdlkbd_ui_hotkeys[12], pause_entry);
    // Emptied by hand so that a second load would show: it would fill the slot again.
    sdlkbd_ui_hotkeys[12] = nullptr;
    EXPECT_EQ(resources_set_string("HotkeyFile", keys.c_str()), 0);
    EXPECT_EQ(sdlkbd_ui_hotkeys[12], nullptr) << "the same name loads nothing";
    EXPECT_EQ(resources_set_string("HotkeyFile", (dir + "/gone.zkm").c_str()), -1);
    GetCapturedStdout();
    const char *value = nullptr;
    ASSERT_EQ(resources_get_string("HotkeyFile", &value), 0);
    EXPECT_EQ(std::string(value), dir + "/gone.zkm");
}

TEST_F(Kbd, AFailedDumpKeepsTheOldFile)
{
    std::string path = dir + "/keys.zkm";
    ASSERT_TRUE(write_file(path, "12 Pause\n"));
    // 323 lines of about 20 characters make more than 6000 bytes, well over the 2048 allowed
    // below, so the dump fails partway through.
    for (int slot = 0; slot < 323; slot++) {
        sdlkbd_ui_hotkeys[slot] = &deep_menu[0];
    }
    {
        file_size_limit_t limit(2048);
        EXPECT_EQ(sdlkbd_hotkeys_dump(path.c_str()), -1);
    }
    EXPECT_EQ(read_file(path), "12 Pause\n");
    EXPECT_EQ(sdlkbd_hotkeys_dump((dir + "/no/such/folder.zkm").c_str()), -1);
    EXPECT_EQ(sdlkbd_hotkeys_dump(nullptr), -1);
    // The folder must hold the old file alone: a failed dump leaves no half-written or temporary
    // file behind.
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        left.push_back(e.path().filename());
    }
    EXPECT_EQ(left, std::vector<std::string>{"keys.zkm"});
}

TEST_F(Kbd, KeyNamesAndTheKeypadSet)
{
    // A key name is its number in decimal digits and nothing else. 0 is a valid key, so failure is
    // told apart by -1.
    EXPECT_EQ(kbd_arch_keyname_to_keynum("97"), 97);
    EXPECT_EQ(kbd_arch_keyname_to_keynum("0"), 0);
    for (const char *bad : {"", "x", "9x", "-1", " 1"}) {
        EXPECT_EQ(kbd_arch_keyname_to_keynum(bad), -1) << bad;
    }
    EXPECT_STREQ(kbd_arch_keynum_to_keyname(304), "304");
    int keys[9];
    kbd_initialize_numpad_joykeys(keys);
    // Nine directions without the middle: 261, the keypad's 5, is left out.
    const int want[9] = {256, 257, 258, 259, 260, 262, 263, 264, 265};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(keys[i], want[i]) << i;
    }
}

}  // namespace
