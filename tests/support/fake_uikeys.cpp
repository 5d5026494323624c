// The host keyboard as built, with the text grid recorded at every key press it is given: what
// the user saw when pressing the key; and the host window side recording its calls.
// replaces src/ui/sdlkbd.cpp in zuvo_ui
// replaces src/ui/sdlcanvas.cpp in zuvo_ui
#include "support/fake_videohost.cpp"
#define sdlkbd_press real_sdlkbd_press
#include "ui/sdlkbd.cpp"
#undef sdlkbd_press

#include "support/uitest.h"

int sdlkbd_press(int key, int mod)
{
    uitest_record();
    return real_sdlkbd_press(key, mod);
}
