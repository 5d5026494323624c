#include <gtest/gtest.h>

#include <SDL.h>

#include "frame/vsyncarch.h"

namespace {

// Sleeping 20 ms must show as at least 20 ms of host time, measured across any wrap of the tick.
void expect_sleep_measured()
{
    vsyncarch_ticks_t before = vsyncarch_gettime();
    vsyncarch_sleep(20000);
    vsyncarch_ticks_t elapsed = vsyncarch_gettime() - before;
    EXPECT_GE(elapsed, 20000u);
    EXPECT_LT(elapsed, 5000000u);
}

TEST(Vsyncarch, MonotonicClockWithoutSdl)
{
    EXPECT_EQ(vsyncarch_frequency(), 1000000ul);
    vsyncarch_init();
    expect_sleep_measured();
}

TEST(Vsyncarch, SdlTimerWhenSdlRuns)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    vsyncarch_init();
    expect_sleep_measured();
    // Whole milliseconds of the SDL tick, in microseconds.
    EXPECT_EQ(vsyncarch_gettime() % 1000u, 0u);
    SDL_Quit();
}

}  // namespace
