// The C64 main menu: the submenus and the few actions that stand at the top.
#include "ui/menu_c64.h"

#include "core/maincpu.h"
#include "frame/lib.h"
#include "storage/autostart.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"
#include "ui/uioverlay.h"

namespace {

// Without activation it must do nothing, so the test comes before the file dialog. A null path
// from the dialog means there is nothing to start, and the menu is not asked to close.
const char *autostart_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Choose autostart image", FILEREQ_MODE_CHOOSE_FILE);
    if (path == nullptr) {
        return nullptr;
    }
    // A failed start is reported but still falls through to the exit text, so the path is freed on
    // both outcomes.
    if (autostart_autodetect(path, nullptr, 0, 0) < 0) {
        ui_error("could not start auto-image");
    }
    lib_free(path);
    return sdl_menu_text_exit_ui;
}

}  // namespace

const char *main_menu_pause_callback(int activated, void *)
{
    if (activated) {
        // Passes the opposite of the current state, so the same entry both pauses and resumes.
        ui_pause_emulation(!ui_emulation_is_paused());
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

const char *main_menu_monitor_callback(int activated, void *)
{
    if (activated) {
        // With the menu open the monitor is started directly; a call at any other time goes
        // through the trap instead.
        if (sdl_menu_state) {
            monitor_startup();
        } else {
            monitor_startup_trap();
        }
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

namespace {

const char *vkbd_callback(int activated, void *)
{
    if (activated) {
        sdl_vkbd_activate();
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

}  // namespace

const char *main_menu_statusbar_callback(int activated, void *)
{
    // The flag is passed on even when it is 0, which leaves both cases to the helper.
    return sdl_ui_menu_toggle_helper(activated, "SDLStatusbar");
}

const char *main_menu_quit_callback(int activated, void *)
{
    if (activated) {
        ui_sdl_quit();
    }
    // Should ui_sdl_quit return, the result is null and not the exit text.
    return nullptr;
}

// The array carries no length, so SDL_MENU_LIST_END has to stay last.
ui_menu_entry_t c64_main_menu[] = {
    { "Autostart image", MENU_ENTRY_DIALOG, autostart_callback, nullptr },
    MENU_SUBMENU("Drive", drive_menu),
    MENU_SUBMENU("Tape", tape_menu),
    MENU_SUBMENU("Cartridge", cartridge_menu),
    MENU_SUBMENU("Printer", printer_menu),
    MENU_SUBMENU("Machine settings", machine_menu),
    MENU_SUBMENU("Video settings", video_menu),
    MENU_SUBMENU("Sound settings", sound_menu),
    MENU_SUBMENU("Snapshot", snapshot_menu),
    MENU_SUBMENU("Screenshot", screenshot_menu),
    MENU_SUBMENU("Speed settings", speed_menu),
    MENU_SUBMENU("Reset", reset_menu),
    { "Pause", MENU_ENTRY_OTHER, main_menu_pause_callback, nullptr },
    { "Monitor", MENU_ENTRY_OTHER, main_menu_monitor_callback, nullptr },
    { "Virtual keyboard", MENU_ENTRY_OTHER, vkbd_callback, nullptr },
    { "Statusbar", MENU_ENTRY_OTHER, main_menu_statusbar_callback, nullptr },
    MENU_SUBMENU("Help", help_menu),
    MENU_SUBMENU("Settings management", settings_manager_menu),
    { "Quit emulator", MENU_ENTRY_OTHER, main_menu_quit_callback, nullptr },
    SDL_MENU_LIST_END
};
