// The virtual keyboard: its picture and cursor, the keys it presses on the matrix, moving it, and
// binding host keys and joystick inputs to the key under the cursor.
// links fake_hostjoy in place of zuvo_ui
// links fake_c64input in place of zuvo_c64
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "c64/keyboard.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/test_files.h"
#include "support/uitest.h"
#include "ui/sdljoy.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"
#include "ui/vkbd.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using calls_t = std::vector<fake_input_call_t>;

fake_input_call_t key(const char *name, int row, int column, int pressed)
{
    return {name, row, column, pressed, 0};
}

const fake_input_call_t key_clear = {"key_clear", 0, 0, 0, 0};

class Vkbd : public UiTest {
protected:
    std::string dir;

    void SetUp() override
    {
        UiTest::SetUp();
        char tmpl[] = "/tmp/zuvo-vkbd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        if (maincpu_int_status == nullptr) {
            maincpu_int_status = interrupt_cpu_status_new();
            interrupt_cpu_status_init(maincpu_int_status, nullptr);
        }
        ASSERT_EQ(joystick_arch_init_resources(), 0);
        log_set_logfile_name("-", nullptr);
        log_init();
        CaptureStdout();
        resources_set_string("JoyMapFile", (dir + "/none.zjm").c_str());
        fake_joysticks = {{"Pad", 2, 4, 1, 0, {}, true}};
        joy_arch_init(nullptr);
        GetCapturedStdout();

        sdl_vkbd_set_vkbd(vkbd_c64);
        // The cursor and the position survive between showings: start each test at the corner.
        move_to(0, 0);
        fake_input_calls.clear();
    }

    void TearDown() override
    {
        joystick_close();
        joystick_arch_resources_shutdown();
        sdlkbd_resources_shutdown();
        std::filesystem::remove_all(dir);
        UiTest::TearDown();
    }

    // Shows the keyboard at (x, y) with the cursor on the close cell.
    void move_to(int x, int y)
    {
        sdl_vkbd_activate();
        // Select held on the blank cell (1, 0) moves the keyboard.
        cursor_to(1, 0);
        sdl_vkbd_process(MENU_ACTION_SELECT);
        for (int i = 0; i < 60; i++) {
            int ox = -1, oy = -1;
            origin(&ox, &oy);
            if (oy != y) {
                sdl_vkbd_process(MENU_ACTION_UP);
            } else if (ox != x) {
                sdl_vkbd_process(MENU_ACTION_LEFT);
            } else {
                break;
            }
        }
        sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT);
        cursor_to(0, 0);
        int ox = -1, oy = -1;
        origin(&ox, &oy);
        ASSERT_EQ(ox, x);
        ASSERT_EQ(oy, y);
    }

    // The cursor is where the one inverted cell is.
    bool cursor_at(int *x, int *y)
    {
        redraw();
        for (int r = 0; r < 25; r++) {
            for (int c = 0; c < 40; c++) {
                if (reversed(c, r)) {
                    *x = c;
                    *y = r;
                    return true;
                }
            }
        }
        return false;
    }

    void redraw(void)
    {
        sdl_ui_clear();
        sdl_vkbd_draw();
    }

    // Moves the cursor by its own wrapping steps to layout cell (x, y).
    void cursor_to(int x, int y)
    {
        int cx = 0, cy = 0;
        for (int i = 0; i < 60 && cursor_at(&cx, &cy); i++) {
            int ox = 0, oy = 0;
            origin(&ox, &oy);
            if (cy - oy != y) {
                sdl_vkbd_process(MENU_ACTION_DOWN);
            } else if (cx - ox != x) {
                sdl_vkbd_process(MENU_ACTION_RIGHT);
            } else {
                return;
            }
        }
    }

    // Where "X " (the close cell) is drawn.
    void origin(int *x, int *y)
    {
        redraw();
        for (int r = 0; r < 25; r++) {
            size_t at = row(r).find("X \x7f 1234567890");
            if (at != std::string::npos) {
                *x = (int)at;
                *y = r;
                return;
            }
        }
        *x = *y = -1;
    }

    static calls_t take_calls(void)
    {
        calls_t c = fake_input_calls;
        fake_input_calls.clear();
        return c;
    }
};

TEST_F(Vkbd, DrawsTheLayoutWithTheCursorInverted)
{
    EXPECT_EQ(sdl_vkbd_state, SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT);
    redraw();
    const char *rows[] = {
        "X \x7f 1234567890+-\x7fh del  F1",
        "ctrl QWERTYUIOP@*\x7f rstr F3",
        "r/s   ASDFGHJKL:;= rtrn F5",
        "c= sh  ZXCVBNM,./v> sh  F7",
        "        space             ",
    };
    for (int y = 0; y < 5; y++) {
        EXPECT_EQ(row(y), std::string(rows[y]) + std::string(14, ' ')) << y;
    }
    // The left arrow, pound and up arrow keys show the machine's own glyphs.
    EXPECT_EQ(glyph_at(2, 0), 31);
    EXPECT_EQ(glyph_at(16, 0), 28);
    EXPECT_EQ(glyph_at(17, 1), 30);
    int x = -1, y = -1;
    ASSERT_TRUE(cursor_at(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(row(5), std::string(40, ' '));

    // Left from column 0 wraps to column 25, up from row 0 to row 4.
    EXPECT_EQ(sdl_vkbd_process(MENU_ACTION_LEFT), 1);
    EXPECT_TRUE(cursor_at(&x, &y));
    EXPECT_EQ(x, 25);
    sdl_vkbd_process(MENU_ACTION_RIGHT);
    sdl_vkbd_process(MENU_ACTION_UP);
    EXPECT_TRUE(cursor_at(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 4);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Vkbd, AStoredPositionBeyondTheLimitIsShownAtTheLimit)
{
    // A taller text area lets the keyboard go to row 24; back in 25 rows it shows at row 20.
    menu_draw_params_t *grid = sdl_ui_get_menu_param();
    grid->max_text_y = 29;
    sdl_vkbd_activate();
    cursor_to(1, 0);
    sdl_vkbd_process(MENU_ACTION_SELECT);
    sdl_vkbd_process(MENU_ACTION_UP);
    sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT);
    grid->max_text_y = 25;
    sdl_vkbd_activate();
    int x = -1, y = -1;
    origin(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 20);
    // Right at the last column the keyboard wraps to column 0.
    cursor_to(1, 0);
    sdl_vkbd_process(MENU_ACTION_SELECT);
    for (int i = 0; i < 14; i++) {
        sdl_vkbd_process(MENU_ACTION_RIGHT);
    }
    origin(&x, &y);
    EXPECT_EQ(x, 14);
    sdl_vkbd_process(MENU_ACTION_RIGHT);
    sdl_vkbd_process(MENU_ACTION_DOWN);
    origin(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT);
}

TEST_F(Vkbd, SelectOnABlankCellMovesTheKeyboardAndTheCursorKeepsItsCell)
{
    cursor_to(1, 0);
    EXPECT_EQ(sdl_vkbd_process(MENU_ACTION_SELECT), 1);
    sdl_vkbd_process(MENU_ACTION_RIGHT);
    sdl_vkbd_process(MENU_ACTION_DOWN);
    int ox = -1, oy = -1, cx = -1, cy = -1;
    origin(&ox, &oy);
    ASSERT_TRUE(cursor_at(&cx, &cy));
    EXPECT_EQ(ox, 1);
    EXPECT_EQ(oy, 1);
    EXPECT_EQ(cx - ox, 1);
    EXPECT_EQ(cy - oy, 0);
    // Released, the directions move the cursor again.
    sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT);
    sdl_vkbd_process(MENU_ACTION_RIGHT);
    origin(&ox, &oy);
    ASSERT_TRUE(cursor_at(&cx, &cy));
    EXPECT_EQ(ox, 1);
    EXPECT_EQ(cx - ox, 2);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Vkbd, KeysGoToTheMatrix)
{
    struct Case {
        const char *what;
        int x, y, press;
        calls_t pressed, released;
    } cases[] = {
        {"A", 6, 2, MENU_ACTION_SELECT, {key("keyarr_any", 1, 2, 1)}, {key("keyarr_any", 1, 2, 0)}},
        {"cancel on A presses left shift and A", 6, 2, MENU_ACTION_CANCEL,
         {key("keyarr", 1, 7, 1), key("keyarr_any", 1, 2, 1)}, {key("keyarr", 1, 7, 0), key("keyarr_any", 1, 2, 0)}},
        {"rstr is a special key", 19, 1, MENU_ACTION_SELECT, {key("keyarr_any", -3, 0, 1)}, {key("keyarr_any", -3, 0, 0)}},
        {"shifted rstr is not shifted", 22, 1, MENU_ACTION_CANCEL, {key("keyarr_any", -3, 0, 1)}, {key("keyarr_any", -3, 0, 0)}},
        {"the last cell of rtrn", 22, 2, MENU_ACTION_SELECT, {key("keyarr_any", 0, 1, 1)}, {key("keyarr_any", 0, 1, 0)}},
        {"space", 10, 4, MENU_ACTION_SELECT, {key("keyarr_any", 7, 4, 1)}, {key("keyarr_any", 7, 4, 0)}},
        {"F7", 25, 3, MENU_ACTION_SELECT, {key("keyarr_any", 0, 3, 1)}, {key("keyarr_any", 0, 3, 0)}},
        {"left arrow", 2, 0, MENU_ACTION_SELECT, {key("keyarr_any", 7, 1, 1)}, {key("keyarr_any", 7, 1, 0)}},
        {"right shift", 21, 3, MENU_ACTION_SELECT, {key("keyarr_any", 6, 4, 1)}, {key("keyarr_any", 6, 4, 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cursor_to(c.x, c.y);
        take_calls();
        EXPECT_EQ(sdl_vkbd_process(c.press), 1);
        EXPECT_EQ(take_calls(), c.pressed);
        EXPECT_EQ(sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + c.press), 1);
        EXPECT_EQ(take_calls(), c.released);
    }
}

TEST_F(Vkbd, AReleaseLetsGoOfTheKeyPressedEvenWhenTheCursorMoved)
{
    cursor_to(6, 2);
    sdl_vkbd_process(MENU_ACTION_CANCEL);
    sdl_vkbd_process(MENU_ACTION_RIGHT);
    sdl_vkbd_process(MENU_ACTION_SELECT);
    sdl_vkbd_process(MENU_ACTION_RIGHT);
    sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_CANCEL);
    sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT);
    EXPECT_EQ(take_calls(), (calls_t{key("keyarr", 1, 7, 1), key("keyarr_any", 1, 2, 1), key("keyarr_any", 1, 5, 1),
                                     key("keyarr", 1, 7, 0), key("keyarr_any", 1, 2, 0), key("keyarr_any", 1, 5, 0)}));
    // A release without its press is for the cell under the cursor.
    sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT);
    EXPECT_EQ(take_calls(), calls_t{key("keyarr_any", 2, 2, 0)});
}

TEST_F(Vkbd, TheCloseCellExitAndShiftedBlankCloseAndReleaseEverything)
{
    struct Case {
        const char *what;
        int x, y, action, result;
    } cases[] = {
        {"close cell", 0, 0, MENU_ACTION_SELECT, 1},
        {"close cell shifted", 0, 0, MENU_ACTION_CANCEL, 1},
        {"cancel on a blank cell", 4, 1, MENU_ACTION_CANCEL, 1},
        {"exit", 6, 2, MENU_ACTION_EXIT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sdl_vkbd_activate();
        cursor_to(c.x, c.y);
        take_calls();
        EXPECT_EQ(sdl_vkbd_process(c.action), c.result);
        EXPECT_EQ(sdl_vkbd_state, SDL_OVERLAY_REPAINT);
        EXPECT_EQ(take_calls(), calls_t{key_clear});
    }
    // A release on the close cell does nothing; nor do codes that are no action here.
    sdl_vkbd_activate();
    cursor_to(0, 0);
    take_calls();
    EXPECT_EQ(sdl_vkbd_process(MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT), 1);
    for (int action : {0, 10, 20, 11, 99}) {
        EXPECT_EQ(sdl_vkbd_process(action), 0) << action;
    }
    EXPECT_EQ(sdl_vkbd_state & SDL_OVERLAY_SHOWN, SDL_OVERLAY_SHOWN);
    EXPECT_TRUE(take_calls().empty());
}

// Runs a binding: once the polling screen shows, its text row is kept and the events are pushed.
struct binding_t {
    std::string title, label;
};

binding_t bind(UiTest *ui, const std::vector<SDL_Event> &events)
{
    binding_t seen;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            std::string top = ui->row(0);
            if (top.rfind("Polling ", 0) == 0) {
                seen.title = top;
                seen.label = ui->row(1);
                for (SDL_Event e : events) {
                    SDL_PushEvent(&e);
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int result = sdl_vkbd_process(MENU_ACTION_MAP);
    done = true;
    watcher.join();
    EXPECT_EQ(result, 0);
    SDL_Event rest;
    while (SDL_PollEvent(&rest)) {
    }
    return seen;
}

SDL_Event key_event(int sym, bool down = true)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.keysym.sym = (SDLKey)sym;
    return e;
}

SDL_Event button_event(int button)
{
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.type = e.type;
    e.jbutton.button = (Uint8)button;
    return e;
}

std::string trimmed(const std::string &s)
{
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(Vkbd, MapOnF1BindsAHostKeyWithTheChosenShiftOptions)
{
    cursor_to(24, 0);
    take_calls();
    // F9, then in "Define shift options": down to "Left shift", toggle it, and back out.
    binding_t seen = bind(this, {key_event(SDLK_F9), key_event(SDLK_F9, false), key_event(SDLK_DOWN),
                                 key_event(SDLK_RETURN), key_event(SDLK_LEFT)});
    EXPECT_EQ(trimmed(seen.title), "Polling key or joystick event for:");
    EXPECT_EQ(trimmed(seen.label), "F1");
    calls_t calls = take_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), key_clear) << "the hide releases every key";
    EXPECT_EQ(calls.back(), (fake_input_call_t{"map", SDLK_F9, 0, 4, KBD_SHIFT_ALLOW | KBD_SHIFT_LEFT}));
    EXPECT_EQ(sdl_vkbd_state, SDL_OVERLAY_SHOWN);
    EXPECT_EQ(sdl_menu_state, 0);

    // Labels are the whole key; a blank cell unmaps; a modifier alone is taken.
    struct Case {
        int x, y;
        const char *label;
        SDL_Event event;
        fake_input_call_t call;
    } cases[] = {
        {21, 2, "rtrn", key_event(SDLK_a), {"map", SDLK_a, 0, 1, KBD_SHIFT_ALLOW}},
        {9, 4, "space", key_event(SDLK_RSHIFT), {"map", SDLK_RSHIFT, 7, 4, KBD_SHIFT_ALLOW}},
        {20, 1, "rstr", key_event(SDLK_b), {"map", SDLK_b, -3, 0, KBD_SHIFT_ALLOW}},
        {4, 1, "(unmap)", key_event(SDLK_c), {"unmap", SDLK_c, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        cursor_to(c.x, c.y);
        take_calls();
        seen = bind(this, {c.event, key_event(SDLK_LEFT)});
        EXPECT_EQ(trimmed(seen.label), c.label);
        calls = take_calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.call);
    }
}

TEST_F(Vkbd, MapBindsAJoystickInputAndNothingBindsNothing)
{
    // Select holds A when map comes: the key is let go.
    cursor_to(6, 2);
    sdl_vkbd_process(MENU_ACTION_SELECT);
    take_calls();
    bind(this, {button_event(0)});
    EXPECT_EQ(take_calls(), calls_t{key_clear});
    std::string path = dir + "/map.zjm";
    ASSERT_EQ(joy_arch_mapping_dump(path.c_str()), 0);
    EXPECT_NE(read_file(path).find("\n0 1 0 2 1 2\n"), std::string::npos);
    // Button 0 now types A, in the machine.
    sdl_vkbd_state = 0;
    sdljoy_button_event(0, 0, 1);
    EXPECT_EQ(take_calls(), calls_t{key("keyarr_any", 1, 2, 1)});
    sdljoy_button_event(0, 0, 0);
    take_calls();

    // On a blank cell the input is unmapped.
    cursor_to(4, 1);
    bind(this, {button_event(0)});
    ASSERT_EQ(joy_arch_mapping_dump(path.c_str()), 0);
    EXPECT_NE(read_file(path).find("\n0 1 0 0\n"), std::string::npos);
    take_calls();

    // The close cell binds nothing and asks nothing.
    cursor_to(0, 0);
    EXPECT_EQ(sdl_vkbd_process(MENU_ACTION_MAP), 0);
    EXPECT_TRUE(take_calls().empty());
    EXPECT_EQ(sdl_vkbd_state & SDL_OVERLAY_SHOWN, SDL_OVERLAY_SHOWN);

    // No input within 5 seconds binds nothing.
    cursor_to(24, 0);
    take_calls();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sdl_vkbd_process(MENU_ACTION_MAP), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(take_calls(), calls_t{key_clear});
    EXPECT_EQ(sdl_vkbd_state, SDL_OVERLAY_SHOWN);
}

}  // namespace
