// The host mouse as the emulated mouse (slowed 7-bit steps) and as the light pen (the pointer's
// window position mapped onto the emulated screen).
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "ui/sdlcanvas.h"
#include "ui/ui.h"

int mousedrv_get_x(void);
int mousedrv_get_y(void);

namespace {

TEST(MouseDriver, ReadsFollowTheHostAtMostSixteenUnitsAtATime)
{
    struct Case {
        const char *what;
        int dx, dy;                 // host motion before the reads (SDL y grows downwards)
        std::vector<int> x, y;      // values of the following reads
    } cases[] = {
        {"a jump of 100 takes seven reads", 100, 0, {16, 32, 48, 64, 80, 96, 100, 100}, {0, 0}},
        {"exactly 16 at once", 16, -16, {116, 116}, {16, 16}},
        {"back below zero, wrapped and even", -121, 21, {100, 84, 68, 52, 36, 20, 4, 122, 122},
         {0, 122, 122}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mouse_move(c.dx, c.dy);
        for (size_t i = 0; i < c.x.size(); i++) {
            EXPECT_EQ(mousedrv_get_x(), c.x[i]) << "read " << i;
        }
        for (size_t i = 0; i < c.y.size(); i++) {
            EXPECT_EQ(mousedrv_get_y(), c.y[i]) << "read " << i;
        }
    }
}

std::vector<std::pair<int, int>> sensed;

CLOCK timing(int x, int y)
{
    sensed.push_back({x, y});
    return 0;
}

void trigger(CLOCK)
{
}

TEST(MouseDriver, LightPenMapsThePointerOntoTheScreen)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(800, 600, 0, 0), nullptr);
    lightpen_register_timing_callback(timing, 0);
    lightpen_register_trigger_callback(trigger);
    lightpen_type = 4;   // sensed without a button; 20 pixels to the right
    // A doubled 384 x 272 picture centred in an 800 x 600 window.
    sdl_lightpen_adjust = {16, 28, 768, 544, 0.5, 0.5};
    sdl_active_canvas_num = 0;

    lightpen_enabled = 0;
    SDL_WarpMouse(16 + 101, 28 + 31);
    SDL_PumpEvents();
    sdl_lightpen_update();
    EXPECT_TRUE(sensed.empty()) << "no pen";

    lightpen_enabled = 1;
    if (!(SDL_GetAppState() & SDL_APPMOUSEFOCUS)) {
        GTEST_SKIP() << "the video driver gives the window no mouse focus";
    }
    struct Case {
        int wx, wy;
        bool on_screen;
        int x, y;
    } cases[] = {
        {16 + 101, 28 + 31, true, 50, 15},
        {16, 28, true, 0, 0},
        {16 + 767, 28 + 543, true, 383, 271},
        {15, 100, false, 0, 0},          // border left of the picture
        {16 + 768, 100, false, 0, 0},    // right of it
        {100, 28 + 544, false, 0, 0},    // below it
    };
    for (const Case &c : cases) {
        sensed.clear();
        SDL_WarpMouse((Uint16)c.wx, (Uint16)c.wy);
        SDL_PumpEvents();
        sdl_lightpen_update();
        if (c.on_screen) {
            ASSERT_EQ(sensed.size(), 1u) << c.wx << "," << c.wy;
            EXPECT_EQ(sensed[0].first, c.x + 20) << c.wx;
            EXPECT_EQ(sensed[0].second, c.y) << c.wy;
        } else {
            EXPECT_TRUE(sensed.empty()) << c.wx << "," << c.wy;
        }
    }
    lightpen_enabled = 0;
    SDL_Quit();
}

}  // namespace
