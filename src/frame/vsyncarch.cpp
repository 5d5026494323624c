/*
 * Reads time and sleeps through either SDL or the host clock, as chosen by vsyncarch_init; until
 * that runs, the host clock is used.
 */
#include "frame/vsyncarch.h"

#include <cerrno>
#include <ctime>

#include <SDL.h>

namespace {

bool use_sdl_timer = false;

}  // namespace

void vsyncarch_init(void)
{
    use_sdl_timer = SDL_WasInit(SDL_INIT_TIMER) != 0;
}

unsigned long vsyncarch_frequency(void)
{
    return 1000000;
}

vsyncarch_ticks_t vsyncarch_gettime(void)
{
    if (use_sdl_timer) {
        return (vsyncarch_ticks_t)((vsyncarch_ticks_t)SDL_GetTicks() * 1000u);
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Wraps like the SDL value; only differences matter.
    return (vsyncarch_ticks_t)((uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u);
}

void vsyncarch_sleep(long delay)
{
    if (delay < 1000) {
        return;
    }
    if (use_sdl_timer) {
        SDL_Delay((Uint32)(delay / 1000));
        return;
    }
    struct timespec ts;
    // 2500000 microseconds become 2500 ms, split into 2 s and 500000000 ns.
    long ms = delay / 1000;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (ms % 1000) * 1000000L;
    // An interrupted sleep stores the time left in ts, so the retry waits only for the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void vsyncarch_postsync(void)
{
}
