// Waiting for the one key or joystick movement a mapping dialog asks for.
#include <cstdio>

#include "ui/sdlkbd.h"
#include "ui/uimenu.h"

namespace {

// Shows what is being mapped, then takes events from the SDL queue until one matches the kinds in
// options or the timeout runs out. Events of kinds it does not handle go on to the general
// handler, so the window keeps responding.
void draw_timeout(int seconds)
{
    char text[32];
    snprintf(text, sizeof text, "Timeout in %i...", seconds);
    sdl_ui_print(text, 0, 2);
    sdl_ui_refresh();
}

bool is_modifier(int sym)
{
    // Relies on the keysyms from right shift to left meta being consecutive numbers.
    return sym >= SDLK_RSHIFT && sym <= SDLK_LMETA;
}

// True when the event is the one asked for; anything else not asked for is dropped.
bool accepted(const SDL_Event &e, int options, bool &consumed)
{
    // Tells whether the kind of event belongs here, not whether it was accepted: a shift press
    // without SDL_POLL_MODIFIER is dropped, while a key release is passed on.
    consumed = true;
    switch (e.type) {
    case SDL_KEYDOWN:
        return (options & SDL_POLL_KEYBOARD)
               && ((options & SDL_POLL_MODIFIER) || !is_modifier(e.key.keysym.sym));
    case SDL_JOYAXISMOTION:
        return (options & SDL_POLL_JOYSTICK) && sdljoy_check_axis_movement(e) != 0;
    case SDL_JOYHATMOTION:
        return (options & SDL_POLL_JOYSTICK) && sdljoy_check_hat_movement(e) != 0;
    case SDL_JOYBUTTONDOWN:
        return (options & SDL_POLL_JOYSTICK) != 0;
    default:
        consumed = false;
        return false;
    }
}

}  // namespace

SDL_Event sdl_ui_poll_event(const char *what, const char *target, int options, int timeout)
{
    sdl_ui_clear();
    int count = sdl_ui_print("Polling ", 0, 0);
    count += sdl_ui_print(what, count, 0);
    sdl_ui_print(" for:", count, 0);
    sdl_ui_print(target, 0, 1);
    if (timeout > 0) {
        draw_timeout(timeout);
    }

    SDL_Event e{};
    int waits = 0;
    for (;;) {
        bool done = false;
        while (!done && SDL_PollEvent(&e)) {
            bool consumed;
            done = accepted(e, options, consumed);
            if (!consumed) {
                ui_handle_misc_sdl_event(e);
            }
        }
        SDL_Delay(20);
        if (done) {
            return e;
        }
        // Fifty waits of 20 ms make about one second. A timeout of 3 shows 3, 2, 1 and then
        // returns; 0 or less waits without limit.
        if (timeout > 0 && ++waits % 50 == 0) {
            if (--timeout == 0) {
                SDL_Event none{};
                none.type = SDL_POLL_TIMEOUT_EVENT;
                return none;
            }
            draw_timeout(timeout);
        }
    }
}
