// The menu engine on the headless rig: glyphs of the character map, the text primitives' limits
// and origin, the menu loop's wrap, scroll and right-hand columns, mapping, key polling, and the
// interface opened around a trap.
// links fake_uikeys in place of zuvo_ui
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "core/interrupt.h"
#include "core/maincpu.h"
#include "support/uitest.h"
#include "ui/sdlcanvas.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"

namespace {

// Gives an entry no right-hand text and ignores activation, so the loop can draw or select it
// without side effects.
const char *no_value(int, void *)
{
    return nullptr;
}

// Entries "Entry 1" .. "Entry n" that do nothing.
struct plain_menu_t {
    // Owns the text that rows points into through c_str(). Copying the struct would leave the
    // copy's rows pointing at the original's strings.
    std::vector<std::string> names;
    std::vector<ui_menu_entry_t> rows;
    explicit plain_menu_t(int n)
    {
        for (int i = 1; i <= n; i++) {
            names.push_back("Entry " + std::to_string(i));
        }
        // A second loop is needed: while names still grows, a reallocation can move the strings
        // and leave earlier c_str() pointers dangling. Once names is complete the pointers stay
        // valid.
        for (const std::string &name : names) {
            rows.push_back({name.c_str(), MENU_ENTRY_OTHER, no_value, nullptr});
        }
        // The menu calls receive only a pointer to the first row and no count, so the list must
        // end with this marker.
        rows.push_back(SDL_MENU_LIST_END);
    }
};

class Menu : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The status is global and is created once for the whole test run. Pending flags therefore
        // outlive a test, and one that raises a trap has to clear it again.
        if (maincpu_int_status == nullptr) {
            maincpu_int_status = interrupt_cpu_status_new();
            interrupt_cpu_status_init(maincpu_int_status, nullptr);
        }
        // Most tests call the primitives and the menu loop directly, without sdl_ui_trap, so the
        // menu state is raised here by hand. The trap test puts it back to 0 first.
        sdl_menu_state = 1;
    }

    std::string screen_row(size_t screen, int y)
    {
        // at() throws when fewer screens were captured than expected, which fails the test instead
        // of reading past the end.
        return uitest_screens.at(screen).at((size_t)y);
    }
};

TEST_F(Menu, EachCodeDrawsTheGlyphOfItsIndex)
{
    // The pairs sit mostly at the edges of the ranges: 97 to 126 lose 96 (122 gives 26), 160 to
    // 191 lose 64, and 192 to 254 lose 128 (224 gives 96). The codes 64, 96, 127 and 255 stand
    // apart from their neighbours.
    const struct {
        int code, glyph;
    } cases[] = {
        {0, 0}, {63, 63}, {64, 0}, {65, 65}, {95, 95}, {96, 0}, {97, 1}, {122, 26}, {123, 27},
        {126, 30}, {127, 95}, {128, 128}, {159, 159}, {160, 96}, {191, 127}, {192, 64}, {223, 95},
        {224, 96}, {254, 126}, {255, 94},
    };
    for (const auto &c : cases) {
        sdl_ui_putchar((uint8_t)c.code, 7, 3);
        // Starts as true so that the check below passes only if glyph_at really wrote false.
        bool inverted = true;
        EXPECT_EQ(glyph_at(7, 3, &inverted), c.glyph) << "code " << c.code;
        EXPECT_FALSE(inverted);
    }
}

TEST_F(Menu, PrintsStayInsideTheGrid)
{
    sdl_ui_clear();
    EXPECT_EQ(sdl_ui_print(nullptr, 0, 0), 0);
    EXPECT_EQ(sdl_ui_print("x", 40, 0), -1);
    EXPECT_EQ(sdl_ui_print("x", 0, 25), -1);
    // Columns 37, 38 and 39 are left, so three of the six characters are drawn and the count
    // returned is 3, not 6.
    EXPECT_EQ(sdl_ui_print("ABCDEF", 37, 0), 3);
    EXPECT_EQ(row(0).substr(37), "ABC");
    EXPECT_EQ(sdl_ui_print_center("", 1), 0);
    // (40 - 41) / 2 is 0: one character too many still starts at column 0 and is cut.
    EXPECT_EQ(sdl_ui_print_center(std::string(41, 'A').c_str(), 1), 40);
    // (40 - 42) / 2 is -1, a start left of the grid, so the text is refused instead of cut.
    EXPECT_EQ(sdl_ui_print_center(std::string(42, 'A').c_str(), 1), -1);
    EXPECT_EQ(sdl_ui_print_center("ABCD", 25), -1);
    // (40 - 4) / 2 is 18, the column where the text is read back.
    EXPECT_EQ(sdl_ui_print_center("ABCD", 1), 4);
    EXPECT_EQ(row(1).substr(18, 4), "ABCD");
    // Nothing left the grid: the pixels right of column 39 and below row 24 are untouched.
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    for (int line = 0; line < 200; line++) {
        EXPECT_EQ(pixels[(size_t)(p->offset + line * p->pitch + 320)], 0xee);
    }
    EXPECT_EQ(pixels[(size_t)(p->offset + 200 * p->pitch)], 0xee);
}

TEST_F(Menu, NothingIsDrawnPastTheDrawBuffer)
{
    // A draw buffer that ends inside the text area's second row.
    draw_buffer.draw_buffer_height = 51 + 12;
    sdl_ui_clear();
    sdl_ui_print("AB", 0, 0);
    sdl_ui_print("CD", 0, 1);
    // Column 41 runs over into column 1 of row 1, so the inversion also has to deal with the row
    // that is cut off.
    sdl_ui_invert_char(41, 0);
    sdl_ui_scroll_screen_up();
    // Row 0 still reads AB after the scroll: with the second row only partly inside the buffer,
    // its text is not moved up.
    EXPECT_EQ(row(0).substr(0, 2), "AB");
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    // Pitch times height is the first index past the shortened buffer. The vector itself is
    // larger, so a stray write would land in it and be seen here.
    for (size_t i = (size_t)p->pitch * draw_buffer.draw_buffer_height; i < pixels.size(); i++) {
        ASSERT_EQ(pixels[i], 0xee) << "pixel " << i;
    }
}

TEST_F(Menu, WrapScrollsAndCountsTheScrolls)
{
    sdl_ui_clear();
    sdl_ui_print("TOP", 0, 0);
    sdl_ui_print("SECOND", 0, 1);
    std::string text;
    for (int i = 0; i < 5; i++) {
        text += "ABCDEFGHIJ";
    }
    int y = 24;
    // Row 24 takes 40 of the 50 characters and the other 10 need a new row, so the screen scrolls
    // once. y drops from 24 to 23 and still names the row where the text begins.
    EXPECT_EQ(sdl_ui_print_wrap(text.c_str(), 0, &y), 50);
    EXPECT_EQ(y, 23);
    EXPECT_EQ(row(0).substr(0, 6), "SECOND");
    EXPECT_EQ(row(23), text.substr(0, 40));
    EXPECT_EQ(row(24), text.substr(40) + std::string(30, ' '));

    // A column past the edge starts further down.
    y = 0;
    // Column 45 is 40 + 5, so the text starts at column 5 one row down, and y is advanced to that
    // row.
    EXPECT_EQ(sdl_ui_print_wrap("Q", 45, &y), 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(row(1)[5], 'Q');
    sdl_ui_invert_char(41, 0);
    EXPECT_TRUE(reversed(1, 1));
}

void shifted_text(int, menu_draw_t *draw)
{
    draw->extra_x = 16;
    draw->extra_y = 3;
}

TEST_F(Menu, TextOriginIsTheTextAreaPlusTheHooksOffsets)
{
    sdl_ui_init_draw_params();
    EXPECT_EQ(sdl_ui_get_menu_param()->offset, 104 + 32 + 520 * 51);
    EXPECT_EQ(sdl_ui_get_menu_param()->pitch, 520);
    // The offset is worked out by sdl_ui_init_draw_params, so the hook must be in place before the
    // next call. It then adds 16 pixels and 3 lines of 520.
    sdl_ui_set_menu_params = shifted_text;
    sdl_ui_init_draw_params();
    EXPECT_EQ(sdl_ui_get_menu_param()->offset, 104 + 32 + 16 + 520 * (51 + 3));
    // The hook is a global pointer and would keep shifting the text origin if it stayed set.
    sdl_ui_set_menu_params = nullptr;
}

TEST_F(Menu, UpAndDownWrapAroundLongAndShortMenus)
{
    plain_menu_t thirty(30);
    // One screen is captured for each key, before that key takes effect. Screen 0 is the opening
    // page, screen 1 the result of Up and screen 2 the result of Down.
    push_keys({SDLK_UP, SDLK_DOWN, SDLK_ESCAPE});
    // Escape leaves the menu with 1, whereas Backspace further down returns 0.
    EXPECT_EQ(sdl_ui_menu_display(thirty.rows.data(), "Thirty", 1), 1);
    ASSERT_EQ(uitest_screens.size(), 3u);
    EXPECT_EQ(screen_row(0, 0).substr(0, 6), "Thirty");
    EXPECT_EQ(screen_row(0, 2).substr(0, 8), ">Entry 1");
    // Up on the first entry: entries 8 to 30, the cursor on 30 at the bottom.
    EXPECT_EQ(screen_row(1, 2).substr(0, 8), " Entry 8") << uitest_dump(uitest_screens[1]);
    EXPECT_EQ(screen_row(1, 24).substr(0, 9), ">Entry 30");
    // Down on the last: back to the top.
    EXPECT_EQ(screen_row(2, 2).substr(0, 8), ">Entry 1") << uitest_dump(uitest_screens[2]);
    EXPECT_EQ(screen_row(2, 24).substr(0, 9), " Entry 23");

    // Captures pile up across menu calls, so the list is emptied to make the indexes start at 0
    // again.
    uitest_screens.clear();
    plain_menu_t five(5);
    push_keys({SDLK_UP, SDLK_ESCAPE});
    EXPECT_EQ(sdl_ui_menu_display(five.rows.data(), "Five", 1), 1);
    ASSERT_EQ(uitest_screens.size(), 2u);
    EXPECT_EQ(screen_row(1, 2).substr(0, 8), " Entry 1");
    EXPECT_EQ(screen_row(1, 6).substr(0, 8), ">Entry 5");

    // Scrolling down a page one entry at a time, then cancel goes back.
    uitest_screens.clear();
    // Rows 2 to 24 show 23 entries. Twenty-three steps from entry 1 reach entry 24, one more than
    // fits, so the page scrolls by one and begins with entry 2.
    for (int i = 0; i < 23; i++) {
        push_key(SDLK_DOWN);
    }
    push_key(SDLK_BACKSPACE);
    EXPECT_EQ(sdl_ui_menu_display(thirty.rows.data(), "Thirty", 1), 0);
    EXPECT_EQ(screen_row(23, 2).substr(0, 8), " Entry 2");
    EXPECT_EQ(screen_row(23, 24).substr(0, 9), ">Entry 24");
    EXPECT_EQ(sdl_ui_menu_display(nullptr, "none", 1), 0);
}

int toggled;
// A call with activated set flips the state first and then reports the new value; a call with 0
// only reports. Drawing can therefore ask for the text as often as it likes.
const char *toggle_value(int activated, void *)
{
    if (activated) {
        toggled = !toggled;
    }
    return toggled ? sdl_menu_text_tick : nullptr;
}

const char *fixed_value(int, void *data)
{
    return static_cast<const char *>(data);
}

TEST_F(Menu, RightHandColumnsFollowRunsOfOneType)
{
    toggled = 0;
    ui_menu_entry_t sub[] = { {"Inside", MENU_ENTRY_OTHER, no_value, nullptr}, SDL_MENU_LIST_END };
    ui_menu_entry_t menu[] = {
        {"Head", MENU_ENTRY_TEXT, fixed_value, (void *)1},
        {"Ab", MENU_ENTRY_RESOURCE_TOGGLE, toggle_value, nullptr},
        {"Longer", MENU_ENTRY_RESOURCE_TOGGLE, fixed_value, (void *)"v"},
        {"X", MENU_ENTRY_RESOURCE_RADIO, fixed_value, (void *)"r"},
        {"Sub", MENU_ENTRY_SUBMENU, [](int, void *) -> const char * { return "->"; }, nullptr},
        SDL_MENU_LIST_END
    };
    menu[4].data = sub;
    // The data of a text entry is a flag here, not a string. fixed_value would return the 1 as a
    // text pointer, so the callback is replaced before the menu is shown.
    menu[0].callback = [](int, void *) -> const char * { return "R"; };
    push_keys({SDLK_DOWN, SDLK_RIGHT, SDLK_RETURN, SDLK_ESCAPE});
    EXPECT_EQ(sdl_ui_menu_display(menu, "Cols", 1), 1);
    ASSERT_EQ(uitest_screens.size(), 4u);
    const std::vector<std::string> &start = uitest_screens[0];
    EXPECT_EQ(start[2].substr(0, 7), ">Head R");
    // The two toggles form one run and share a column: cursor 1, longest name 6, two blanks, so
    // the value is at column 9. The radio entry starts a new run and has its value at column 4.
    EXPECT_EQ(start[4].substr(0, 10), " Longer  v");
    EXPECT_EQ(start[5].substr(0, 5), " X  r");
    // The submenu's own text is drawn at its right-hand column, one blank after the text.
    EXPECT_EQ(start[6].substr(0, 7), " Sub ->");
    // Right on a toggle does nothing; select toggles and the page shows the new value.
    EXPECT_EQ(uitest_screens[2], uitest_screens[1]);
    EXPECT_EQ(uitest_screens[3][3].substr(0, 10), ">Ab      *") << uitest_dump(uitest_screens[3]);
    EXPECT_EQ(toggled, 1);
}

TEST_F(Menu, HeadingIsInvertedButNotItsValue)
{
    ui_menu_entry_t menu[] = {
        {"Head", MENU_ENTRY_TEXT, [](int, void *) -> const char * { return "R"; }, (void *)1},
        {"Plain", MENU_ENTRY_TEXT, [](int, void *) -> const char * { return "R"; }, nullptr},
        SDL_MENU_LIST_END
    };
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(menu, "H", 1);
    // Columns 1 to 4 hold the name, column 6 the value. Data of 1 inverts the name in row 2; null
    // data leaves row 3 plain.
    for (int x = 1; x <= 4; x++) {
        EXPECT_TRUE(reversed(x, 2)) << x;
        EXPECT_FALSE(reversed(x, 3)) << x;
    }
    EXPECT_FALSE(reversed(6, 2));
    EXPECT_EQ(row(2).substr(1, 6), "Head R");
}

TEST_F(Menu, MapWorksInPlainSubmenusOnly)
{
    ui_menu_entry_t inner[] = { {"Pause", MENU_ENTRY_OTHER, no_value, nullptr}, SDL_MENU_LIST_END };
    ui_menu_entry_t locked[] = { {"Other", MENU_ENTRY_OTHER, no_value, nullptr}, SDL_MENU_LIST_END };
    ui_menu_entry_t root[] = {
        {"Open", MENU_ENTRY_SUBMENU, nullptr, inner},
        {"Shut", MENU_ENTRY_DYNAMIC_SUBMENU, nullptr, locked},
        SDL_MENU_LIST_END
    };
    // In the type-6 submenu "m" then "x" do nothing: x reaches no slot.
    push_keys({SDLK_DOWN, SDLK_RIGHT, SDLK_m});
    push_key(SDLK_x, KMOD_LALT);
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(root, "Root", 1);
    // This must be checked before the second round, which does fill a slot.
    for (ui_menu_entry_t *slot : sdlkbd_ui_hotkeys) {
        EXPECT_EQ(slot, nullptr);
    }
    // In the type-5 one they bind Alt+X to the entry.
    push_keys({SDLK_RIGHT, SDLK_m});
    push_key(SDLK_x, KMOD_LALT);
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(root, "Root", 1);
    // The index is the key symbol plus 323 for each modifier step, with Alt at step 2: 120 + 646 =
    // 766. The slot holds the address of the entry itself.
    EXPECT_EQ(sdlkbd_ui_hotkeys[SDLK_x + 323 * 2], &inner[0]);
    // The page came back after mapping.
    EXPECT_EQ(row(2).substr(0, 6), ">Pause");
}

TEST_F(Menu, PollingCountsDownAndTimesOut)
{
    // Written by the test thread while the watcher reads it, hence atomic. The set needs no lock
    // because it is examined only after the join.
    std::atomic<bool> done{false};
    std::set<std::string> seen;
    std::thread watcher([&] {
        while (!done) {
            // Thirteen characters cover the whole text with a one-digit number. Sampling every 100
            // ms catches each number several times while it stands for about a second.
            seen.insert(row(2).substr(0, 13));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto start = std::chrono::steady_clock::now();
    SDL_Event e = sdl_ui_poll_event("hotkey", "Pause", SDL_POLL_JOYSTICK | SDL_POLL_KEYBOARD, 5);
    auto took = std::chrono::steady_clock::now() - start;
    // Must come before the join, or the watcher would never leave its loop.
    done = true;
    watcher.join();
    EXPECT_EQ(e.type, SDL_POLL_TIMEOUT_EVENT);
    EXPECT_GE(took, std::chrono::seconds(5));
    EXPECT_EQ(row(0).substr(0, 19), "Polling hotkey for:");
    EXPECT_EQ(row(1).substr(0, 5), "Pause");
    for (int s = 1; s <= 5; s++) {
        EXPECT_EQ(seen.count("Timeout in " + std::to_string(s) + "."), 1u) << s;
    }
    EXPECT_EQ(seen.count("Timeout in 0."), 0u);
}

TEST_F(Menu, PollingDropsWhatWasNotAskedFor)
{
    SDL_Event button{};
    button.type = SDL_JOYBUTTONDOWN;
    struct Case {
        const char *what;
        int flags;
        int expect_sym;   // 0: the joystick button
    } cases[] = {
        {"keys only: button and lone shift dropped", SDL_POLL_KEYBOARD, SDLK_a},
        {"modifiers alone accepted", SDL_POLL_KEYBOARD | SDL_POLL_MODIFIER, SDLK_LSHIFT},
        {"joystick accepted", SDL_POLL_JOYSTICK | SDL_POLL_KEYBOARD, 0},
    };
    // Each case queues the same button, Shift and A in that order, and the flags decide which is
    // the first one accepted: A, Shift or the button.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SDL_PushEvent(&button);
        push_key(SDLK_LSHIFT);
        push_key(SDLK_a);
        SDL_Event e = sdl_ui_poll_event("key", "x", c.flags, 0);
        if (c.expect_sym == 0) {
            EXPECT_EQ(e.type, SDL_JOYBUTTONDOWN);
        } else {
            EXPECT_EQ(e.type, SDL_KEYDOWN);
            EXPECT_EQ(e.key.keysym.sym, c.expect_sym);
        }
        SDL_Event rest;
        // Empties the queue, since events behind the accepted one would otherwise be the first
        // ones the next case sees.
        while (SDL_PollEvent(&rest)) {
        }
    }
}

struct seen_t {
    // The -1 values match none of the expected results, so a callback that never ran is noticed.
    int delay = -1, interval = -1, menu_state = -1;
};
seen_t seen_inside;

// Records the key repeat and menu state from inside the interface, where the trap's temporary
// settings are in force, then overwrites the picture so that a later restore can be told apart.
const char *note_state(int, void *)
{
    SDL_GetKeyRepeat(&seen_inside.delay, &seen_inside.interval);
    seen_inside.menu_state = sdl_menu_state;
    sdl_ui_clear();
    sdl_ui_print("DIALOG", 0, 0);
    return nullptr;
}

TEST_F(Menu, TrapBracketsTheInterfaceAndRestoresThePausedPicture)
{
    sdl_menu_state = 0;
    ui_menu_entry_t dialog = {"Dialog", MENU_ENTRY_DIALOG, note_state, nullptr};
    // A varying pattern makes a missing or shifted restore visible, which a uniform fill would
    // hide.
    for (size_t i = 0; i < pixels.size(); i++) {
        pixels[i] = (uint8_t)(i % 16);
    }
    std::vector<uint8_t> picture = pixels;

    // Running: the dialog's text stays until the machine redraws.
    sdl_ui_trap(0, &dialog);
    EXPECT_EQ(seen_inside.delay, 500);
    EXPECT_EQ(seen_inside.interval, 30);
    EXPECT_EQ(seen_inside.menu_state, 1);
    int delay, interval;
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(sdl_menu_state, 0);
    EXPECT_EQ(row(0).substr(0, 6), "DIALOG");
    EXPECT_EQ(sdl_ui_get_draw_buffer(), nullptr);

    // Paused: the picture of before comes back.
    pixels = picture;
    // Assigning the vector may move its storage, so the canvas pointer is taken afresh.
    draw_buffer.draw_buffer = pixels.data();
    ui_pause_emulation(1);
    sdl_ui_trap(0, &dialog);
    EXPECT_EQ(pixels, picture);

    // Paused, but the draw buffer changed size meanwhile: nothing is copied back.
    dialog.callback = [](int activated, void *data) -> const char * {
        note_state(activated, data);
        // Makes the buffer 8 lines shorter between the saving of the picture and the moment it
        // would be restored.
        sdl_active_canvas->draw_buffer->draw_buffer_height -= 8;
        return nullptr;
    };
    sdl_ui_trap(0, &dialog);
    EXPECT_NE(pixels, picture);
    EXPECT_EQ(row(0).substr(0, 6), "DIALOG");
    draw_buffer.draw_buffer_height += 8;

    // The menu key while paused ends the pause before the menus open.
    sdl_ui_menukeys[0] = SDLK_F12;
    // The key press only requests the trap, so the pending flag is what can be checked here; no
    // menu opens during the call.
    EXPECT_EQ(sdlkbd_press(SDLK_F12, 0), 0);
    EXPECT_EQ(ui_emulation_is_paused(), 0);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & IK_TRAP);
    // Withdraws the request from the shared status so that it does not carry over.
    maincpu_int_status->global_pending_int &= ~IK_TRAP;
}

}  // namespace
