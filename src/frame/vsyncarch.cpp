#include "frame/vsyncarch.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <SDL.h>

// Owned by the user interface and the keyboard buffer.
int ui_dispatch_events(void);
void sdl_lightpen_update(void);
void ui_display_speed(float speed, float frame_rate, int warp_enabled);
void kbdbuf_flush(void);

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
    long ms = delay / 1000;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void vsyncarch_presync(void)
{
    // SDL turns SIGINT and SIGTERM into a quit event; without a user interface reading the queue
    // (console runs) nobody else would see it, and the program could not be stopped.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_PumpEvents();
        if (SDL_QuitRequested()) {
            exit(0);
        }
    }
    ui_dispatch_events();
    sdl_lightpen_update();
    kbdbuf_flush();
}

void vsyncarch_postsync(void)
{
}

void vsyncarch_display_speed(double speed, double frame_rate, int warp_enabled)
{
    ui_display_speed((float)speed, (float)frame_rate, warp_enabled);
}
