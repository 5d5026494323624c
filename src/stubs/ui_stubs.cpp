// Stand-ins for the parts of the SDL user interface that do not exist yet: the menu tree and the
// SID-player screen.
#include <cstdio>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "frame/resources.h"
#include "frame/types.h"
#include "ui/sdlkbd.h"
#include "ui/uimenu.h"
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

// The root menu: its entries are there to be seen, none does anything yet.
namespace {

const char *not_available(int, void *)
{
    return "(N/A)";
}

}  // namespace

#define ROOT_ENTRY(text) { text, MENU_ENTRY_OTHER, not_available, nullptr }

ui_menu_entry_t c64_main_menu[] = {
    ROOT_ENTRY("Autostart image"),
    ROOT_ENTRY("Drive"),
    ROOT_ENTRY("Tape"),
    ROOT_ENTRY("Cartridge"),
    ROOT_ENTRY("Printer"),
    ROOT_ENTRY("Machine settings"),
    ROOT_ENTRY("Video settings"),
    ROOT_ENTRY("Sound settings"),
    ROOT_ENTRY("Snapshot"),
    ROOT_ENTRY("Screenshot"),
    ROOT_ENTRY("Speed settings"),
    ROOT_ENTRY("Reset"),
    ROOT_ENTRY("Pause"),
    ROOT_ENTRY("Monitor"),
    ROOT_ENTRY("Virtual keyboard"),
    ROOT_ENTRY("Statusbar"),
    ROOT_ENTRY("Help"),
    ROOT_ENTRY("Settings management"),
    ROOT_ENTRY("Quit emulator"),
    SDL_MENU_LIST_END
};

// The SID-player screen is never shown, so there is nothing to close.
void sdl_zsid_close(void) {}
void sdl_zsid_activate(void) {}
