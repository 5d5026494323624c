// The interface's frame against scripted keyboard and box answers: how many queued events one
// dispatch takes, the mouse gate, quitting, where errors and questions go, the window caption,
// and the host pointer and grab.
// links fake_uiparts in place of zuvo_ui
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "core/event.h"
#include "core/machine.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "startup/init_hooks.h"
#include "support/fakes.h"
#include "ui/sdlcanvas.h"
#include "ui/ui.h"
#include "ui/uioverlay.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Runs the real event loop and SDL queue, while the keyboard and the message boxes are fakes. A
// test scripts their answers in the fake_ variables, calls into the interface, then reads what the
// fakes recorded. These variables and the interface's flags are globals, so SetUp puts all those
// it uses back to a quiet state.
class Ui : public testing::Test {
protected:
    // Not active until a test puts its address in sdl_active_canvas, so the tests start out as if
    // no window existed.
    video_canvas_t canvas{};
    viewport_t viewport{};
    struct fullscreenconfig_s fs{};

    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 200, 0, 0), nullptr) << SDL_GetError();
        resources_init("C64");
        ASSERT_EQ(ui_resources_init(), 0);
        resources_set_defaults();
        // By default a press has no action and a release belongs to the emulated keyboard. Neither
        // answer ends a dispatch early.
        fake_kbd_press_answer = 0;
        fake_kbd_release_answer = 10;
        fake_kbd_keys.clear();
        fake_kbd_press_hook = nullptr;
        fake_box_answers.clear();
        fake_boxes.clear();
        fake_paused_marks.clear();
        sdl_menu_state = 0;
        sdl_vkbd_state = 0;
        sdl_ui_ready = 0;
        _mouse_enabled = 0;
        lightpen_enabled = 0;
        mouse_x = mouse_y = 0;
    }

    void TearDown() override
    {
        // The canvas is a member of the fixture and dies with it, so the global pointer is cleared
        // before anything else is shut down.
        sdl_active_canvas = nullptr;
        resources_shutdown();
        SDL_Quit();
    }

    // SDL copies the event into its queue, so a local one will do. Fields not set here stay zero,
    // the modifiers included.
    static void push_key(Uint8 type, int sym)
    {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.keysym.sym = (SDLKey)sym;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }

    static void push_motion(int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.xrel = (Sint16)dx;
        e.motion.yrel = (Sint16)dy;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }

    // Pumps first so that waiting input is counted, then peeks, which leaves the events in the
    // queue. The count stops at 16, the size of the array.
    static int queued(void)
    {
        SDL_Event e[16];
        SDL_PumpEvents();
        return SDL_PeepEvents(e, 16, SDL_PEEKEVENT, SDL_ALLEVENTS);
    }
};

// With a menu or the virtual keyboard up, a dispatch returns after the first event that gives an
// action, leaving two of the three queued. Answers 0 and 10 do not stop it, and with no menu
// nothing does.
TEST_F(Ui, OneMenuActionPerDispatchWhileAMenuIsUp)
{
    struct Case {
        const char *what;
        int menu_state, vkbd_state;
        Uint8 type;
        int answer;
        int handled_first, result_first;
    } cases[] = {
        {"menu, action keys", 1, 0, SDL_KEYDOWN, 1, 1, 1},
        {"virtual keyboard, action keys", 0, 1, SDL_KEYDOWN, 5, 1, 5},
        {"no menu, action keys", 0, 0, SDL_KEYDOWN, 1, 3, 1},
        {"menu, releases to the keyboard", 1, 0, SDL_KEYUP, 10, 3, 10},
        {"menu, other releases", 1, 0, SDL_KEYUP, 20, 1, 20},
        {"menu, keys with no action", 1, 0, SDL_KEYDOWN, 0, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sdl_menu_state = c.menu_state;
        sdl_vkbd_state = c.vkbd_state;
        // Both fakes get the same answer, because the event type of the case decides which of them
        // is asked.
        fake_kbd_press_answer = fake_kbd_release_answer = c.answer;
        fake_kbd_keys.clear();
        for (int sym : {SDLK_UP, SDLK_DOWN, SDLK_RETURN}) {
            push_key(c.type, sym);
        }
        EXPECT_EQ(ui_dispatch_events(), c.result_first);
        EXPECT_EQ((int)fake_kbd_keys.size(), c.handled_first);
        EXPECT_EQ(queued(), 3 - c.handled_first);
        // The fake keyboard records a release as the negative of its key.
        int sign = c.type == SDL_KEYUP ? -1 : 1;
        EXPECT_EQ(fake_kbd_keys.at(0), sign * SDLK_UP);
        // Takes the rest one dispatch at a time. The three keys must arrive once each and in
        // order, so stopping early loses nothing.
        while (queued() > 0) {
            ui_dispatch_events();
        }
        EXPECT_EQ(fake_kbd_keys.back(), sign * SDLK_RETURN);
        EXPECT_EQ(fake_kbd_keys.size(), 3u);
    }
}

// While the emulated mouse is off, a motion is still taken from the queue but moves nothing, so it
// cannot pile up and jump later.
TEST_F(Ui, MouseEventsOnlyWithTheEmulatedMouse)
{
    push_motion(5, 3);
    EXPECT_EQ(ui_dispatch_events(), 0);
    EXPECT_EQ(mouse_x, 0);
    EXPECT_EQ(mouse_y, 0);
    EXPECT_EQ(queued(), 0);
    _mouse_enabled = 1;
    push_motion(5, 3);
    push_motion(-2, -10);
    ui_dispatch_events();
    // The motions add up: 5 - 2 = 3 across, and -3 + 10 = 7 with the vertical direction turned
    // round.
    EXPECT_EQ(mouse_x, 3);
    EXPECT_EQ(mouse_y, 7);   // host down is emulated up
}

TEST_F(Ui, QuitWithAndWithoutConfirmation)
{
    // EXPECT_EXIT runs the call in a child process. The test itself lives on, and what the child
    // does to the queue or the settings does not come back.
    EXPECT_EXIT(ui_sdl_quit(), testing::ExitedWithCode(0), "");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EXIT((SDL_PushEvent(&quit), ui_dispatch_events()), testing::ExitedWithCode(0), "");

    ASSERT_EQ(resources_set_int("ConfirmOnExit", 1), 0);
    // Answers are button numbers counted from 0. NO makes the function return 1 where it would
    // otherwise not return.
    fake_box_answers = {1};   // NO
    EXPECT_EQ(ui_sdl_quit(), 1);
    ASSERT_EQ(fake_boxes.size(), 1u);
    EXPECT_EQ(fake_boxes[0].title, "ZUVO QUESTION");
    EXPECT_EQ(fake_boxes[0].message, "Do you really want to exit?");
    EXPECT_EQ(fake_boxes[0].type, 1);
    fake_box_answers = {0};   // YES
    EXPECT_EXIT(ui_sdl_quit(), testing::ExitedWithCode(0), "");
}

TEST_F(Ui, AFailedSaveOnQuitIsReportedAndStillExitsCleanly)
{
    ASSERT_EQ(resources_set_int("SaveResourcesOnExit", 1), 0);
    // The name is heap text that the program owns, so the old one is freed before it is replaced.
    // It is null at the end, so nothing points at freed memory.
    lib_free(zuvo_config_file);
    zuvo_config_file = lib_stralloc("/nonexistent-zuvo-folder/sub/zuvo.ini");
    EXPECT_EXIT(ui_sdl_quit(), testing::ExitedWithCode(0), "Cannot save current settings.");
    lib_free(zuvo_config_file);
    zuvo_config_file = nullptr;
}

// Goes through three stages in order: no window, a finalize without a canvas, and a finalize with
// one. Only the last sets sdl_ui_ready, and from then on texts go to boxes.
TEST_F(Ui, ErrorsGoToStandardErrorUntilTheWindowIsReady)
{
    CaptureStderr();
    ui_error("disk %d missing", 8);
    ui_message("hello");
    EXPECT_EQ(GetCapturedStderr(), "disk 8 missing\nhello\n");
    EXPECT_TRUE(fake_boxes.empty());
    // Without a window the CPU JAM question cannot be asked: the CPU goes on.
    EXPECT_EQ(ui_jam_dialog("JAM at $1234"), UI_JAM_CONT);
    EXPECT_TRUE(fake_boxes.empty());

    // Console runs have no active canvas: no caption, still not ready.
    EXPECT_EQ(ui_init_finalize(), 0);
    EXPECT_EQ(sdl_ui_ready, 0);

    char title[] = "ZUVO: C64 emulator";
    viewport.title = title;
    canvas.viewport = &viewport;
    sdl_active_canvas = &canvas;
    EXPECT_EQ(ui_init_finalize(), 0);
    EXPECT_EQ(sdl_ui_ready, 1);
    char *caption = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&caption, &icon);
    EXPECT_STREQ(caption, "ZUVO: C64 emulator");
    EXPECT_STREQ(icon, "ZUVO");
    // The title is a local array while the viewport belongs to the fixture, so the pointer is
    // taken out before the array goes away.
    viewport.title = nullptr;

    ui_error("disk %d missing", 8);
    ui_message("hello");
    ASSERT_EQ(fake_boxes.size(), 2u);
    EXPECT_EQ(fake_boxes[0].title, "ZUVO ERROR");
    EXPECT_EQ(fake_boxes[0].message, "disk 8 missing");
    EXPECT_EQ(fake_boxes[0].type, 0);
    EXPECT_EQ(fake_boxes[1].title, "ZUVO MESSAGE");
}

TEST_F(Ui, QuestionAnswers)
{
    // Set by hand: the boxes are fakes, so no window is needed to answer them.
    sdl_ui_ready = 1;
    struct Case {
        int box;
        int jam;
    } jam[] = {{0, UI_JAM_RESET}, {1, UI_JAM_MONITOR}, {2, UI_JAM_CONT}, {-1, UI_JAM_CONT}};
    // A box that was left without a choice, -1, counts as continue. The text passed in is not
    // shown; the box has its own fixed message.
    for (const Case &c : jam) {
        fake_boxes.clear();
        fake_box_answers = {c.box};
        EXPECT_EQ(ui_jam_dialog("ignored"), c.jam) << c.box;
        ASSERT_EQ(fake_boxes.size(), 1u);
        EXPECT_EQ(fake_boxes[0].title, "ZUVO CPU JAM");
        EXPECT_EQ(fake_boxes[0].message, "a CPU JAM has occured, choose the action to take");
        EXPECT_EQ(fake_boxes[0].type, 2);
    }
    // Answers are used up in order. Button 0 is yes and gives 1, button 1 gives 0.
    fake_box_answers = {0, 1};
    EXPECT_EQ(ui_extend_image_dialog(), 1);
    EXPECT_EQ(ui_extend_image_dialog(), 0);
    EXPECT_EQ(fake_boxes.back().message, "Extend image to 40-track format?");
}

// The menu key settings write straight into this table: after MenuKeyMap is set to 999, entry 8
// holds it at once. The number is not checked against real keys.
TEST_F(Ui, MenuKeysFillTheKeyTable)
{
    EXPECT_EQ(sdl_ui_menukeys[0], SDLK_F12);
    EXPECT_EQ(sdl_ui_menukeys[6], SDLK_BACKSPACE);
    EXPECT_EQ(sdl_ui_menukeys[8], SDLK_m);
    ASSERT_EQ(resources_set_int("MenuKeyMap", 999), 0);
    EXPECT_EQ(sdl_ui_menukeys[8], 999);
    int v = 0;
    ASSERT_EQ(resources_get_int("SDLStatusbar", &v), 0);
}

// Grabbing needs a window system: under the dummy driver only the pointer's visibility is read
// back; the ui_xrun test runs this program again under Xvfb, where the grab is read too.
TEST_F(Ui, PointerAndGrab)
{
    // The variable is tested first because a std::string cannot be built from a null pointer. When
    // it is unset, the grab is checked as well.
    bool has_grab = std::string(getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "") != "dummy";
    canvas.fullscreenconfig = &fs;
    sdl_active_canvas = &canvas;
    for (int mouse = 0; mouse < 2; mouse++) {
        for (int pen = 0; pen < 2; pen++) {
            for (int menu = 0; menu < 2; menu++) {
                for (int full = 0; full < 2; full++) {
                    SCOPED_TRACE(testing::Message() << "mouse " << mouse << " pen " << pen << " menu " << menu
                                                    << " full " << full);
                    _mouse_enabled = mouse;
                    lightpen_enabled = pen;
                    sdl_menu_state = menu;
                    fs.enable = full;
                    ui_check_mouse_cursor();
                    // The grab needs the emulated mouse with neither light pen nor menu.
                    bool grab = mouse && !pen && !menu;
                    // A grabbed pointer is hidden. Otherwise it shows in a window, and in full
                    // screen only for the light pen: mouse 0, pen 0, full 1 hides it, and pen 1
                    // brings it back.
                    bool shown = !grab && (!full || pen);
                    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), shown ? SDL_ENABLE : SDL_DISABLE);
                    if (has_grab) {
                        EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), grab ? SDL_GRAB_ON : SDL_GRAB_OFF);
                    }
                }
            }
        }
    }
}

}  // namespace
