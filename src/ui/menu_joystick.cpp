// "Joystick settings", "Mouse emulation" and "Lightpen emulation": what drives each emulated port,
// the key sets, host-joystick mappings and the pointer devices.
#include <cstdio>

#include <SDL.h>

#include "frame/resources.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/sdljoy.h"

namespace {

// A poll gives up after this many seconds and changes nothing.
constexpr int kPollSeconds = 5;

UI_MENU_DEFINE_RADIO(JoyDevice1)
UI_MENU_DEFINE_RADIO(JoyDevice2)
UI_MENU_DEFINE_RADIO(JoyDevice3)
UI_MENU_DEFINE_RADIO(JoyDevice4)
UI_MENU_DEFINE_TOGGLE(JoyOpposite)
UI_MENU_DEFINE_TOGGLE(KeySetEnable)
UI_MENU_DEFINE_TOGGLE(ExtraJoy)
UI_MENU_DEFINE_RADIO(ExtraJoyType)
UI_MENU_DEFINE_SLIDER(JoyThreshold, 0, 32767)
UI_MENU_DEFINE_SLIDER(JoyFuzz, 0, 32767)
UI_MENU_DEFINE_TOGGLE(Mouse)
UI_MENU_DEFINE_RADIO(Mousetype)
UI_MENU_DEFINE_RADIO(Mouseport)
UI_MENU_DEFINE_TOGGLE(Lightpen)
UI_MENU_DEFINE_RADIO(LightpenType)

#define DEVICE_MENU(n)                                                                           \
    ui_menu_entry_t joy_device_##n##_menu[] = {                                                  \
        { "None", MENU_ENTRY_RESOURCE_RADIO, radio_JoyDevice##n##_callback, MENU_INT(0) },       \
        { "Numpad", MENU_ENTRY_RESOURCE_RADIO, radio_JoyDevice##n##_callback, MENU_INT(1) },     \
        { "Keyset 1", MENU_ENTRY_RESOURCE_RADIO, radio_JoyDevice##n##_callback, MENU_INT(2) },   \
        { "Keyset 2", MENU_ENTRY_RESOURCE_RADIO, radio_JoyDevice##n##_callback, MENU_INT(3) },   \
        { "Joystick", MENU_ENTRY_RESOURCE_RADIO, radio_JoyDevice##n##_callback, MENU_INT(4) },   \
        SDL_MENU_LIST_END                                                                        \
    };

DEVICE_MENU(1)
DEVICE_MENU(2)
DEVICE_MENU(3)
DEVICE_MENU(4)

const char *swap_ports_callback(int activated, void *)
{
    if (activated) {
        sdljoy_swap_ports();
    }
    return nullptr;
}

// data: the key set's setting, which holds an SDL key symbol.
const char *keyset_callback(int activated, void *data)
{
    const char *setting = static_cast<const char *>(data);
    int key;
    if (activated) {
        SDL_Event e = sdl_ui_poll_event("key", setting, SDL_POLL_KEYBOARD | SDL_POLL_MODIFIER, kPollSeconds);
        if (e.type == SDL_KEYDOWN) {
            resources_set_int(setting, (int)e.key.keysym.sym);
        }
        return nullptr;
    }
    if (resources_get_int(setting, &key) < 0 || key < 0 || key >= SDLK_LAST) {
        return sdl_menu_text_unknown;
    }
    return SDL_GetKeyName((SDLKey)key);
}

#define KEYSET(text, setting) { text, MENU_ENTRY_DIALOG, keyset_callback, (void *)setting }

ui_menu_entry_t define_keysets_menu[] = {
    KEYSET("Keyset 1 Up", "KeySet1North"),
    KEYSET("Keyset 1 Down", "KeySet1South"),
    KEYSET("Keyset 1 Left", "KeySet1West"),
    KEYSET("Keyset 1 Right", "KeySet1East"),
    KEYSET("Keyset 1 Fire", "KeySet1Fire"),
    MENU_SEPARATOR,
    KEYSET("Keyset 2 Up", "KeySet2North"),
    KEYSET("Keyset 2 Down", "KeySet2South"),
    KEYSET("Keyset 2 Left", "KeySet2West"),
    KEYSET("Keyset 2 Right", "KeySet2East"),
    KEYSET("Keyset 2 Fire", "KeySet2Fire"),
    SDL_MENU_LIST_END
};

bool is_joystick_input(const SDL_Event &e)
{
    return e.type == SDL_JOYAXISMOTION || e.type == SDL_JOYHATMOTION || e.type == SDL_JOYBUTTONDOWN;
}

const char *const direction_names[] = { "Up", "Down", "Left", "Right", "Fire" };

// data: port index * 16 + direction (0 up, 1 down, 2 left, 3 right, 4 fire).
const char *mapping_callback(int activated, void *data)
{
    if (!activated) {
        return nullptr;
    }
    int port = MENU_DATA_INT(data) >> 4;
    int direction = MENU_DATA_INT(data) & 15;
    char label[32];
    snprintf(label, sizeof label, "Port %i %s", port + 1, direction_names[direction]);
    SDL_Event e = sdl_ui_poll_event("joystick", label, SDL_POLL_JOYSTICK, kPollSeconds);
    if (is_joystick_input(e)) {
        sdljoy_set_joystick(e, port, 1 << direction);
    }
    return nullptr;
}

#define MAPPING_MENU(port)                                                                       \
    ui_menu_entry_t mapping_##port##_menu[] = {                                                  \
        { "Up", MENU_ENTRY_DIALOG, mapping_callback, MENU_INT((port) * 16 + 0) },                \
        { "Down", MENU_ENTRY_DIALOG, mapping_callback, MENU_INT((port) * 16 + 1) },              \
        { "Left", MENU_ENTRY_DIALOG, mapping_callback, MENU_INT((port) * 16 + 2) },              \
        { "Right", MENU_ENTRY_DIALOG, mapping_callback, MENU_INT((port) * 16 + 3) },             \
        { "Fire", MENU_ENTRY_DIALOG, mapping_callback, MENU_INT((port) * 16 + 4) },              \
        SDL_MENU_LIST_END                                                                        \
    };

MAPPING_MENU(0)
MAPPING_MENU(1)
MAPPING_MENU(2)
MAPPING_MENU(3)

// data: 0 the input that opens the menus, 1 the menus' map action.
const char *extra_callback(int activated, void *data)
{
    if (!activated) {
        return nullptr;
    }
    int type = MENU_DATA_INT(data);
    SDL_Event e = sdl_ui_poll_event("joystick", type == 0 ? "Menu activate" : "Map", SDL_POLL_JOYSTICK,
                                    kPollSeconds);
    if (is_joystick_input(e)) {
        sdljoy_set_extra(e, type);
    }
    return nullptr;
}

ui_menu_entry_t extra_options_menu[] = {
    { "Menu activate", MENU_ENTRY_DIALOG, extra_callback, MENU_INT(0) },
    { "Map", MENU_ENTRY_DIALOG, extra_callback, MENU_INT(1) },
    MENU_SEPARATOR,
    { "Threshold", MENU_ENTRY_RESOURCE_INT, slider_JoyThreshold_callback, (void *)"Set joystick threshold (0 - 32767)" },
    { "Fuzz", MENU_ENTRY_RESOURCE_INT, slider_JoyFuzz_callback, (void *)"Set joystick fuzz (0 - 32767)" },
    SDL_MENU_LIST_END
};

ui_menu_entry_t extra_joy_type_menu[] = {
    { "CGA/Protovision userport adapter", MENU_ENTRY_RESOURCE_RADIO, radio_ExtraJoyType_callback, MENU_INT(0) },
    { "DXS/HIT userport adapter", MENU_ENTRY_RESOURCE_RADIO, radio_ExtraJoyType_callback, MENU_INT(4) },
    { "PET userport adapter", MENU_ENTRY_RESOURCE_RADIO, radio_ExtraJoyType_callback, MENU_INT(1) },
    { "Hummer userport adapter", MENU_ENTRY_RESOURCE_RADIO, radio_ExtraJoyType_callback, MENU_INT(2) },
    { "OEM userport adapter", MENU_ENTRY_RESOURCE_RADIO, radio_ExtraJoyType_callback, MENU_INT(3) },
    SDL_MENU_LIST_END
};

}  // namespace

ui_menu_entry_t joystick_menu[] = {
    MENU_SUBMENU("Joystick device in port 1", joy_device_1_menu),
    MENU_SUBMENU("Joystick device in port 2", joy_device_2_menu),
    MENU_SUBMENU("Extra joystick device port 1", joy_device_3_menu),
    MENU_SUBMENU("Extra joystick device port 2", joy_device_4_menu),
    { "Swap joystick ports", MENU_ENTRY_OTHER, swap_ports_callback, nullptr },
    MENU_SEPARATOR,
    { "Allow opposite directions", MENU_ENTRY_RESOURCE_TOGGLE, toggle_JoyOpposite_callback, nullptr },
    { "Allow keyset joystick", MENU_ENTRY_RESOURCE_TOGGLE, toggle_KeySetEnable_callback, nullptr },
    MENU_SUBMENU("Define keysets", define_keysets_menu),
    MENU_SEPARATOR,
    { "Extra Joystick Adapter", MENU_ENTRY_RESOURCE_TOGGLE, toggle_ExtraJoy_callback, nullptr },
    MENU_SUBMENU("Extra Joystick Adapter type", extra_joy_type_menu),
    MENU_SEPARATOR,
    MENU_SUBMENU("Joystick 1 mapping", mapping_0_menu),
    MENU_SUBMENU("Joystick 2 mapping", mapping_1_menu),
    MENU_SUBMENU("Extra joystick 1 mapping", mapping_2_menu),
    MENU_SUBMENU("Extra joystick 2 mapping", mapping_3_menu),
    MENU_SUBMENU("Joystick extra options", extra_options_menu),
    SDL_MENU_LIST_END
};

ui_menu_entry_t mouse_menu[] = {
    { "Enable mouse", MENU_ENTRY_RESOURCE_TOGGLE, toggle_Mouse_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Mouse type"),
    { "1351", MENU_ENTRY_RESOURCE_RADIO, radio_Mousetype_callback, MENU_INT(0) },
    { "NEOS", MENU_ENTRY_RESOURCE_RADIO, radio_Mousetype_callback, MENU_INT(1) },
    { "Amiga", MENU_ENTRY_RESOURCE_RADIO, radio_Mousetype_callback, MENU_INT(2) },
    { "Paddles", MENU_ENTRY_RESOURCE_RADIO, radio_Mousetype_callback, MENU_INT(3) },
    MENU_SEPARATOR,
    MENU_HEADING("Mouse port"),
    { "Port 1", MENU_ENTRY_RESOURCE_RADIO, radio_Mouseport_callback, MENU_INT(1) },
    { "Port 2", MENU_ENTRY_RESOURCE_RADIO, radio_Mouseport_callback, MENU_INT(2) },
    SDL_MENU_LIST_END
};

ui_menu_entry_t lightpen_menu[] = {
    { "Enable lightpen", MENU_ENTRY_RESOURCE_TOGGLE, toggle_Lightpen_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Lightpen type"),
    { "Pen with button Up", MENU_ENTRY_RESOURCE_RADIO, radio_LightpenType_callback, MENU_INT(0) },
    { "Pen with button Left", MENU_ENTRY_RESOURCE_RADIO, radio_LightpenType_callback, MENU_INT(1) },
    { "Datel Pen", MENU_ENTRY_RESOURCE_RADIO, radio_LightpenType_callback, MENU_INT(2) },
    { "Magnum Light Phaser", MENU_ENTRY_RESOURCE_RADIO, radio_LightpenType_callback, MENU_INT(3) },
    { "Stack Light Rifle", MENU_ENTRY_RESOURCE_RADIO, radio_LightpenType_callback, MENU_INT(4) },
    SDL_MENU_LIST_END
};
