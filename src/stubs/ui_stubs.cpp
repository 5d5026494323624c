// Stand-ins for the part of the SDL user interface that does not exist yet: the SID-player screen.
#include <cstdio>

#include "frame/types.h"
#include "ui/sdlkbd.h"
#include "ui/uioverlay.h"

// The SID-player screen is never shown.
int sdl_zsid_state = 0;

void sdl_zsid_draw(void) {}

// The SID-player screen.
void zsid_ui_init(void)
{
}

void zsid_ui_close(void)
{
}

void zsid_ui_display_time(unsigned int)
{
}

void zsid_ui_setdrv(const char *) {}
void zsid_ui_display_name(const char *) {}
void zsid_ui_display_author(const char *) {}
void zsid_ui_display_copyright(const char *) {}
void zsid_ui_display_sync(int) {}
void zsid_ui_display_sid_model(int) {}
void zsid_ui_display_irqtype(const char *) {}
void zsid_ui_display_tune_nr(int) {}
void zsid_ui_set_default_tune(int) {}
void zsid_ui_display_nr_of_tunes(int) {}

// The SID-player screen is never shown, so there is nothing to close.
void sdl_zsid_close(void) {}
void sdl_zsid_activate(void) {}
