// Pause on the running machine: the machine stands still inside the pause while events are still
// handled, and goes on when the pause ends.
// links fake_uiparts in place of zuvo_ui
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/maincpu.h"
#include "support/c64machine.h"
#include "support/fakes.h"
#include "ui/ui.h"

namespace {

const std::string roms = ZUVO_REFDATA "/roms";

int never(void *)
{
    return 0;
}

TEST(Pause, TenDispatchesRunNoCycle)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(320, 200, 0, 0), nullptr);
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    c64machine_run(100000, never, nullptr);

    // With a menu action per key, each dispatch of the pause takes one key.
    sdl_menu_state = 1;
    fake_kbd_press_answer = 1;
    std::vector<CLOCK> clocks;
    fake_kbd_press_hook = [&clocks] {
        clocks.push_back(maincpu_clk);
        if (clocks.size() == 10) {
            ui_pause_emulation(0);
        }
    };
    for (int i = 0; i < 10; i++) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_a;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    ui_pause_emulation(1);
    EXPECT_EQ(ui_emulation_is_paused(), 1);
    uint64_t before = c64machine_cycles();
    c64machine_run(20000, never, nullptr);
    ASSERT_EQ(clocks.size(), 10u);
    for (CLOCK c : clocks) {
        EXPECT_EQ(c, clocks[0]);
    }
    EXPECT_EQ(ui_emulation_is_paused(), 0);
    EXPECT_GE(c64machine_cycles() - before, 20000u) << "runs on after the pause";
    EXPECT_EQ(fake_paused_marks, (std::vector<int>{1, 0}));
    fake_kbd_press_hook = nullptr;
}

}  // namespace
