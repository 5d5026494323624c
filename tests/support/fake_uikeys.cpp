// The host keyboard as built, with the text grid recorded at every key press it is given: what
// the user saw when pressing the key.
// replaces src/ui/sdlkbd.cpp in zuvo_ui
#define sdlkbd_press real_sdlkbd_press
#include "ui/sdlkbd.cpp"
#undef sdlkbd_press

#include "support/uitest.h"

int sdlkbd_press(int key, int mod)
{
    uitest_record();
    return real_sdlkbd_press(key, mod);
}
