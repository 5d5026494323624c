// "Settings management": the settings file, keymaps, hotkeys, the joystick map and the keys
// that drive the menus.
#include <SDL.h>

#include "c64/keyboard.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/sdljoy.h"
#include "ui/sdlkbd.h"
#include "ui/ui.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

// A file written or read by one module: the default one, or one the user chooses.
struct userfile_t {
    const char *title;   // null: the module's default file
    // Used only together with a title; entries for the default file leave it at 0.
    int mode;
    // Gets a null path when title is null and must then pick its own file. A result below 0 means
    // failure.
    int (*operation)(const char *path);
    const char *done;   // null: nothing to say
    const char *failed;
};

const userfile_t save_settings = { nullptr, 0, resources_save, "Settings saved.", "Cannot save current settings." };
const userfile_t load_settings = { nullptr, 0, resources_load, "Settings loaded.", "Cannot load settings." };
const userfile_t save_settings_to = { "Choose settings file", FILEREQ_MODE_SAVE_FILE, resources_save,
                                      "Settings saved.", "Cannot save current settings." };
const userfile_t load_settings_from = { "Choose settings file", FILEREQ_MODE_CHOOSE_FILE, resources_load,
                                        "Settings loaded.", "Cannot load settings." };
// The only entry without a success message: the keymap is written silently, and just a failure is
// reported.
const userfile_t save_keymap = { "Choose file for keymap", FILEREQ_MODE_SAVE_FILE, keyboard_keymap_dump, nullptr,
                                 "Cannot save keymap." };

const char *userfile_callback(int activated, void *param)
{
    if (!activated) {
        return nullptr;
    }
    const userfile_t *f = static_cast<const userfile_t *>(param);
    char *path = nullptr;
    if (f->title != nullptr) {
        path = sdl_ui_file_selection_dialog(f->title, f->mode);
        // Null means that the user left the dialog without choosing, so nothing is done and
        // nothing is said.
        if (path == nullptr) {
            return nullptr;
        }
    }
    if (f->operation(path) < 0) {
        ui_error("%s", f->failed);
    } else if (f->done != nullptr) {
        ui_message("%s", f->done);
    }
    // Reached with a null path too, when the module's default file was used.
    lib_free(path);
    return nullptr;
}

const char *defaults_callback(int activated, void *)
{
    if (activated) {
        // Changes the settings in memory; this callback itself writes no settings file.
        resources_set_defaults();
        ui_message("Default settings restored.");
    }
    return nullptr;
}

UI_MENU_DEFINE_TOGGLE(SaveResourcesOnExit)
UI_MENU_DEFINE_TOGGLE(ConfirmOnExit)

const char *load_keymap_callback(int activated, void *)
{
    // The position in this list is the value of KeymapIndex, so the order matters: with the index
    // at 1 the chosen file goes into KeymapPosFile.
    static const char *const keymap_settings[3] = { "KeymapSymFile", "KeymapPosFile", "KeymapSymDeFile" };
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Choose keymap file", FILEREQ_MODE_CHOOSE_FILE);
    if (path != nullptr) {
        int index = 0;
        // The tests run from left to right, so the index is known to be 0 to 2 before it picks a
        // name from the list. The file is not read here directly: it is stored in the setting of
        // the current keymap kind, and a refusal there is reported.
        if (resources_get_int("KeymapIndex", &index) < 0 || index < 0 || index > 2
            || resources_set_string(keymap_settings[index], path) < 0) {
            ui_error("Cannot load keymap.");
        }
        lib_free(path);
    }
    return nullptr;
}

// A file named by a setting, written or read by one module.
struct mapfile_t {
    // The user is not asked for a file; the path is whatever this setting holds at the moment.
    const char *setting;
    int (*operation)(const char *path);
    const char *done;
    const char *failed;
};

// Saving and loading name the same setting, so a load reads back the file that the last save
// wrote, unless the setting was changed in between.
const mapfile_t save_hotkeys = { "HotkeyFile", sdlkbd_hotkeys_dump, "Hotkeys saved.", "Cannot save hotkeys." };
const mapfile_t load_hotkeys = { "HotkeyFile", sdlkbd_hotkeys_load, "Hotkeys loaded.", "Cannot load hotkeys." };
const mapfile_t save_joymap = { "JoyMapFile", joy_arch_mapping_dump, "Joymap saved.", "Cannot save joymap." };
const mapfile_t load_joymap = { "JoyMapFile", joy_arch_mapping_load, "Joymap loaded.", "Cannot load joymap." };

const char *mapfile_callback(int activated, void *param)
{
    if (!activated) {
        return nullptr;
    }
    const mapfile_t *m = static_cast<const mapfile_t *>(param);
    const char *path = nullptr;
    // The string still belongs to the settings, so it is not freed here, unlike the paths that
    // come from the file dialog.
    if (resources_get_string(m->setting, &path) < 0) {
        ui_error("Cannot find resource.");
        return nullptr;
    }
    if (m->operation(path) < 0) {
        ui_error("%s", m->failed);
    } else {
        ui_message("%s", m->done);
    }
    return nullptr;
}

// data: the setting holding the key.
const char *ui_key_callback(int activated, void *param)
{
    const char *setting = static_cast<const char *>(param);
    if (!activated) {
        int key = 0;
        if (resources_get_int(setting, &key) < 0) {
            return sdl_menu_text_unknown;
        }
        // Read from the setting each time, so a newly chosen key shows as soon as the menu is
        // drawn again.
        return SDL_GetKeyName((SDLKey)key);
    }
    // Modifier keys are accepted as well, so a key such as Shift can be given to a menu action.
    SDL_Event e = sdl_ui_poll_event("key", setting, SDL_POLL_KEYBOARD | SDL_POLL_MODIFIER, 5);
    // Any other event type leaves the old key in place.
    if (e.type == SDL_KEYDOWN) {
        // Stored as the SDL key symbol, the same number that SDL_GetKeyName turns into text above.
        resources_set_int(setting, (int)e.key.keysym.sym);
    }
    return nullptr;
}

// The setting's name travels in the data pointer and is used both to read and to store the key, so
// one callback serves the whole table.
#define UI_KEY(text, setting) { text, MENU_ENTRY_DIALOG, ui_key_callback, (void *)(setting) }

ui_menu_entry_t define_ui_keys_menu[] = {
    UI_KEY("Activate menu", "MenuKey"),
    UI_KEY("Menu up", "MenuKeyUp"),
    UI_KEY("Menu down", "MenuKeyDown"),
    UI_KEY("Menu left", "MenuKeyLeft"),
    UI_KEY("Menu right", "MenuKeyRight"),
    UI_KEY("Menu select", "MenuKeySelect"),
    UI_KEY("Menu cancel", "MenuKeyCancel"),
    UI_KEY("Menu exit", "MenuKeyExit"),
    UI_KEY("Menu map", "MenuKeyMap"),
    SDL_MENU_LIST_END
};

}  // namespace

// The data pointer carries no type, so callback and data must be paired by hand: userfile_callback
// takes a userfile_t and mapfile_callback a mapfile_t. The casts drop const only to fit the field;
// both callbacks put it back before reading.
ui_menu_entry_t settings_manager_menu[] = {
    { "Save current settings", MENU_ENTRY_OTHER, userfile_callback, (void *)&save_settings },
    { "Load settings", MENU_ENTRY_OTHER, userfile_callback, (void *)&load_settings },
    { "Save current settings to", MENU_ENTRY_OTHER, userfile_callback, (void *)&save_settings_to },
    { "Load settings from", MENU_ENTRY_OTHER, userfile_callback, (void *)&load_settings_from },
    { "Restore default settings", MENU_ENTRY_OTHER, defaults_callback, nullptr },
    { "Save settings on exit", MENU_ENTRY_RESOURCE_TOGGLE, toggle_SaveResourcesOnExit_callback, nullptr },
    MENU_SEPARATOR,
    { "Confirm on exit", MENU_ENTRY_RESOURCE_TOGGLE, toggle_ConfirmOnExit_callback, nullptr },
    MENU_SEPARATOR,
    { "Save keymap", MENU_ENTRY_OTHER, userfile_callback, (void *)&save_keymap },
    { "Load keymap", MENU_ENTRY_OTHER, load_keymap_callback, nullptr },
    { "Save hotkeys", MENU_ENTRY_OTHER, mapfile_callback, (void *)&save_hotkeys },
    { "Load hotkeys", MENU_ENTRY_OTHER, mapfile_callback, (void *)&load_hotkeys },
    MENU_SEPARATOR,
    { "Save joystick map", MENU_ENTRY_OTHER, mapfile_callback, (void *)&save_joymap },
    { "Load joystick map", MENU_ENTRY_OTHER, mapfile_callback, (void *)&load_joymap },
    MENU_SEPARATOR,
    MENU_SUBMENU("Define UI keys", define_ui_keys_menu),
    SDL_MENU_LIST_END
};
