// The host's joysticks through SDL.
#include "ui/hostjoy.h"

#include <SDL.h>

// Completes the type the header only names, so callers hold a hostjoy_t without needing the SDL
// headers.
struct hostjoy_s {
    SDL_Joystick *sdl;
};

int hostjoy_init(void)
{
    // SDL reports failure with a negative number, folded here to the promised -1.
    return SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0 ? -1 : 0;
}

int hostjoy_count(void)
{
    return SDL_NumJoysticks();
}

const char *hostjoy_name(int index)
{
    return SDL_JoystickName(index);
}

hostjoy_t *hostjoy_open(int index)
{
    SDL_Joystick *sdl = SDL_JoystickOpen(index);
    if (sdl == nullptr) {
        return nullptr;
    }
    // The wrapper owns the SDL handle from here on; hostjoy_close gives back both.
    return new hostjoy_t{sdl};
}

void hostjoy_close(hostjoy_t *joy)
{
    if (joy != nullptr) {
        // The handle is read out of the wrapper, so it must be closed before the delete.
        SDL_JoystickClose(joy->sdl);
        delete joy;
    }
}

int hostjoy_num_axes(hostjoy_t *joy)
{
    return SDL_JoystickNumAxes(joy->sdl);
}

int hostjoy_num_buttons(hostjoy_t *joy)
{
    return SDL_JoystickNumButtons(joy->sdl);
}

int hostjoy_num_hats(hostjoy_t *joy)
{
    return SDL_JoystickNumHats(joy->sdl);
}

int hostjoy_num_balls(hostjoy_t *joy)
{
    return SDL_JoystickNumBalls(joy->sdl);
}

void hostjoy_update(void)
{
    SDL_JoystickUpdate();
}

int hostjoy_axis(hostjoy_t *joy, int axis)
{
    return SDL_JoystickGetAxis(joy->sdl, axis);
}

void hostjoy_enable_events(void)
{
    SDL_JoystickEventState(SDL_ENABLE);
}
