// The host keyboard: routing of key events, the hotkey table with its text file, and the key
// names of keymap files.
#include "ui/sdlkbd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c64/inputhooks.h"
#include "c64/keyboard.h"
#include "frame/archdep.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "ui/mapfile.h"
#include "ui/uioverlay.h"

// Null marks an unbound slot. The entries are borrowed from the menu tree, so clearing or
// rebinding a slot frees nothing.
ui_menu_entry_t *sdlkbd_ui_hotkeys[SDLKBD_UI_HOTKEYS_MAX];

namespace {

// One past the highest key symbol a hotkey can use. The table size in the header repeats this
// number, so the two have to change together.
constexpr int KEY_SYMBOLS = 323;

// Stays at LOG_ERR until kbd_arch_init opens the log; sdlkbd_hotkeys_load reads that value as "too
// early to load".
log_t sdlkbd_log = LOG_ERR;
char *hotkey_file = nullptr;
char *hotkey_file_factory = nullptr;

// Left and right keys fold into one bit, so left shift with right control gives 1 + 4 = 5. Other
// modifier bits, such as num lock and caps lock, are dropped and cannot keep a hotkey from
// matching.
int modifier_set(int mod)
{
    int set = 0;
    if (mod & (KMOD_LSHIFT | KMOD_RSHIFT)) set |= 1;
    if (mod & (KMOD_LALT | KMOD_RALT)) set |= 2;
    if (mod & (KMOD_LCTRL | KMOD_RCTRL)) set |= 4;
    if (mod & (KMOD_LMETA | KMOD_RMETA)) set |= 8;
    return set;
}

// Key 27 with control lands in slot 27 + 323 * 4 = 1319. The highest result is 322 + 323 * 15 =
// 5167, the table's last index, so callers need to test just for -1.
int hotkey_slot(int key, int mod)
{
    if (key < 0 || key >= KEY_SYMBOLS) {
        return -1;
    }
    return key + KEY_SYMBOLS * modifier_set(mod);
}

bool in_menu(void)
{
    return sdl_menu_state || (sdl_vkbd_state & SDL_OVERLAY_SHOWN);
}

// A name set before kbd_arch_init is merely stored, as the load then answers 0 without reading;
// kbd_arch_init loads it later.
int set_hotkey_file(const char *name, void *)
{
    // util_string_set answers -1 when the name did not change: nothing to load then.
    if (util_string_set(&hotkey_file, name) < 0) {
        return 0;
    }
    return sdlkbd_hotkeys_load(hotkey_file);
}

void clear_hotkeys(void)
{
    for (ui_menu_entry_t *&slot : sdlkbd_ui_hotkeys) {
        slot = nullptr;
    }
}

// Continues the strtok walk begun by sdl_ui_hotkey_action, taking one path part per menu level.
// The first entry whose text matches decides: its successor part is already consumed, so a later
// entry of the same text is not tried. A path that ends at a submenu answers the submenu's own
// entry.
ui_menu_entry_t *find_path(ui_menu_entry_t *menu, char *text)
{
    for (; menu != nullptr && menu->string != nullptr; menu++) {
        if (strcmp(menu->string, text) != 0) {
            continue;
        }
        char *next = strtok(nullptr, "&");
        if (next == nullptr) {
            return menu;
        }
        if (menu->type != MENU_ENTRY_SUBMENU) {
            return nullptr;
        }
        return find_path(static_cast<ui_menu_entry_t *>(menu->data), next);
    }
    return nullptr;
}

// Searches depth first and compares entries by address, not by text. Each level puts its own title
// in front of the text found below and frees the shorter one, so "Reset" under "Machine" becomes
// "Machine&Reset" and the caller owns a single string.
char *path_in(ui_menu_entry_t *menu, ui_menu_entry_t *action)
{
    for (; menu != nullptr && menu->string != nullptr; menu++) {
        if (menu == action) {
            return lib_stralloc(menu->string);
        }
        if (menu->type == MENU_ENTRY_SUBMENU) {
            char *sub = path_in(static_cast<ui_menu_entry_t *>(menu->data), action);
            if (sub != nullptr) {
                char *path = util_concat(menu->string, "&", sub, nullptr);
                lib_free(sub);
                return path;
            }
        }
    }
    return nullptr;
}

// A slot number that is a whole decimal number, or -1.
long slot_number(const char *word)
{
    char *end;
    errno = 0;
    long v = strtol(word, &end, 10);
    if (end == word || *end != '\0' || errno == ERANGE) {
        return -1;
    }
    return v;
}

// For "1319 Machine&Reset" the first strtok yields the slot and the second the rest of the line.
// Just one separator is removed after the number; further blanks stay in the path and spoil the
// match. Lines without a usable number or path are skipped silently.
void read_binding(char *line)
{
    char *word = strtok(line, " \t:");
    if (word == nullptr) {
        return;
    }
    long slot = slot_number(word);
    if (slot < 0) {
        return;
    }
    if (slot >= SDLKBD_UI_HOTKEYS_MAX) {
        log_error(sdlkbd_log, "Too large hotkey %li!", slot);
        return;
    }
    char *path = strtok(nullptr, "\r\n");
    if (path == nullptr) {
        return;
    }
    // The lookup cuts path apart at each "&", so the warning needs an untouched copy. A failed
    // lookup leaves the slot's earlier binding in place.
    char *copy = lib_stralloc(path);
    ui_menu_entry_t *entry = sdl_ui_hotkey_action(path);
    if (entry != nullptr) {
        sdlkbd_ui_hotkeys[slot] = entry;
    } else {
        log_warning(sdlkbd_log, "Cannot find menu item \"%s\"!", copy);
    }
    lib_free(copy);
}

// Files are read as patches; the closing !CLEAR makes a dumped file replace the current map
// instead of adding to it.
const char *const dump_header[] = {
    "# ZUVO hotkey mapping file",
    "#",
    "# A hotkey map is read in as patch to the current map.",
    "#",
    "# File format:",
    "# - comment lines start with '#'",
    "# - keyword lines start with '!keyword'",
    "# - normal line has 'keynum path&to&menuitem'",
    "#",
    "# Keywords and their lines are:",
    "# '!CLEAR'    clear all mappings",
    "#",
    "",
    "!CLEAR",
    "",
};

}  // namespace

// Tries the receivers in a fixed order: an open menu or virtual keyboard takes the key, then come
// the menu key, the hotkeys and finally the emulated keyboard. A nonzero action can result just in
// the first case.
int sdlkbd_press(int key, int mod)
{
    if (in_menu()) {
        // SDL reports an unknown key as symbol 0, which would otherwise match a menu key whose
        // resource is set to 0.
        if (key == 0) {
            return MENU_ACTION_NONE;
        }
        if (key == sdl_ui_menukeys[0]) {
            return MENU_ACTION_EXIT;
        }
        // The index in sdl_ui_menukeys is itself the action number, so the array's order must
        // follow the MENU_ACTION values.
        for (int i = MENU_ACTION_UP; i <= MENU_ACTION_MAP; i++) {
            if (sdl_ui_menukeys[i] == key) {
                return i;
            }
        }
        return MENU_ACTION_NONE;
    }
    // This test ignores modifiers and precedes the hotkeys, so a hotkey on the current menu key
    // does not fire, even with shift or control held.
    if (key == sdl_ui_menukeys[0]) {
        sdl_ui_activate();
        return MENU_ACTION_NONE;
    }
    int slot = hotkey_slot(key, mod);
    if (slot >= 0 && sdlkbd_ui_hotkeys[slot] != nullptr) {
        sdl_ui_hotkey(sdlkbd_ui_hotkeys[slot]);
        return MENU_ACTION_NONE;
    }
    keyboard_key_pressed(key);
    return MENU_ACTION_NONE;
}

// Unlike a press, this does not look at sdl_menu_state: a key held while the menu opens still gets
// its release through to the emulated keyboard. With the virtual keyboard up, a menu key's release
// is its action number offset by MENU_ACTION_NONE_RELEASE.
int sdlkbd_release(int key)
{
    if (!(sdl_vkbd_state & SDL_OVERLAY_SHOWN)) {
        keyboard_key_released(key);
        return MENU_ACTION_NONE_RELEASE;
    }
    if (key != 0) {
        for (int i = MENU_ACTION_UP; i <= MENU_ACTION_MAP; i++) {
            if (sdl_ui_menukeys[i] == key) {
                return MENU_ACTION_NONE_RELEASE + i;
            }
        }
    }
    return MENU_ACTION_OTHER_RELEASE;
}

// A null value unbinds the slot; a key outside the symbol range is ignored.
void sdlkbd_set_hotkey(int key, int mod, ui_menu_entry_t *value)
{
    int slot = hotkey_slot(key, mod);
    if (slot >= 0) {
        sdlkbd_ui_hotkeys[slot] = value;
    }
}

int sdl_ui_hotkey_map(ui_menu_entry_t *item)
{
    if (item == nullptr) {
        return -1;
    }
    ui_menu_entry_t *target = item;
    const char *text = item->string;
    // A plain text entry has nothing to run, so choosing it serves to remove the binding of
    // whichever input follows.
    if (item->type == MENU_ENTRY_TEXT) {
        text = "(unmap hotkey)";
        target = nullptr;
    }
    // An event of another type falls to the default case and changes no binding, yet the answer is
    // still 1.
    SDL_Event e = sdl_ui_poll_event("hotkey", text, SDL_POLL_JOYSTICK | SDL_POLL_KEYBOARD, 5);
    switch (e.type) {
    case SDL_KEYDOWN:
        sdlkbd_set_hotkey(e.key.keysym.sym, e.key.keysym.mod, target);
        break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
        sdljoy_set_hotkey(e, target);
        break;
    default:
        break;
    }
    return 1;
}

// Starts the strtok state that find_path goes on using, so no other strtok call may come between
// the two.
ui_menu_entry_t *sdl_ui_hotkey_action(char *path)
{
    char *first = strtok(path, "&");
    if (first == nullptr) {
        return nullptr;
    }
    return find_path(sdl_ui_get_main_menu(), first);
}

char *sdl_ui_hotkey_path(ui_menu_entry_t *action)
{
    return path_in(sdl_ui_get_main_menu(), action);
}

int sdlkbd_hotkeys_load(const char *filename)
{
    if (sdlkbd_log == LOG_ERR) {
        return 0;
    }
    if (filename == nullptr) {
        log_warning(sdlkbd_log, "Failed to open NULL.");
        return -1;
    }
    return mapfile_load(sdlkbd_log, filename, "hotkey map", clear_hotkeys, read_binding);
}

// Writes each slot as the same number read_binding expects, so a dump reads back into the same
// slots while the menu texts stay unchanged. The commit's result is the function's answer.
int sdlkbd_hotkeys_dump(const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    filereplace_t *fr = filereplace_open(filename);
    if (fr == nullptr) {
        return -1;
    }
    FILE *fp = filereplace_file(fr);
    for (const char *line : dump_header) {
        fprintf(fp, "%s\n", line);
    }
    for (int slot = 0; slot < SDLKBD_UI_HOTKEYS_MAX; slot++) {
        if (sdlkbd_ui_hotkeys[slot] == nullptr) {
            continue;
        }
        char *path = sdl_ui_hotkey_path(sdlkbd_ui_hotkeys[slot]);
        // A binding whose entry left the tree has no path to write.
        if (path != nullptr) {
            fprintf(fp, "%i %s\n", slot, path);
            lib_free(path);
        }
    }
    return filereplace_commit(fr, nullptr);
}

int sdlkbd_init_resources(void)
{
    lib_free(hotkey_file_factory);
    hotkey_file_factory = archdep_default_hotkey_file_name();
    const resource_string_t resources[] = {
        { "HotkeyFile", hotkey_file_factory, RES_EVENT_NO, nullptr, &hotkey_file, set_hotkey_file, nullptr },
        RESOURCE_STRING_LIST_END
    };
    return resources_register_string(resources);
}

void sdlkbd_resources_shutdown(void)
{
    lib_free(hotkey_file_factory);
    hotkey_file_factory = nullptr;
    lib_free(hotkey_file);
    hotkey_file = nullptr;
}

// The log must be opened before the load, which would otherwise return 0 without reading the file.
// Clearing first gives the file an empty table to patch.
int kbd_arch_init(void)
{
    sdlkbd_log = log_open("SDLKeyboard");
    clear_hotkeys();
    return sdlkbd_hotkeys_load(hotkey_file);
}

// Keypad 5 is left out, so joykeys must have room for nine ints, in the order 0 to 4, then 6 to 9.
void kbd_initialize_numpad_joykeys(int *joykeys)
{
    static const int keypad[9] = { SDLK_KP0, SDLK_KP1, SDLK_KP2, SDLK_KP3, SDLK_KP4,
                                   SDLK_KP6, SDLK_KP7, SDLK_KP8, SDLK_KP9 };
    memcpy(joykeys, keypad, sizeof keypad);
}

// A key's name is its number; anything but a plain number names no key, so the keymap reader
// can report it instead of binding key 0.
int kbd_arch_keyname_to_keynum(const char *name)
{
    // Demanding a leading digit rejects the blanks and signs strtol would accept, such as "+5",
    // and also the empty name.
    if (name == nullptr || *name < '0' || *name > '9') {
        return -1;
    }
    char *end;
    errno = 0;
    long v = strtol(name, &end, 10);
    // The INT_MAX test matters where long is wider than int: the value then fits strtol without an
    // errno but not the result.
    if (*end != '\0' || errno != 0 || v > INT_MAX) {
        return -1;
    }
    return (int)v;
}

// The text lives in one static buffer, so the next call overwrites it; a caller that needs two
// names at once must copy the first.
const char *kbd_arch_keynum_to_keyname(int keynum)
{
    static char name[20];
    memset(name, 0, sizeof name);
    snprintf(name, sizeof name, "%i", keynum);
    return name;
}
