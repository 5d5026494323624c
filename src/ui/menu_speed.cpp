// "Speed settings" (warp, refresh rate, maximum speed) and "Reset" (the machine and each drive).
#include <cstdio>
#include <cstdlib>

#include "core/machine.h"
#include "core/vsync.h"
#include "drive/drivecpu.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

// Asks for a number with the setting's value filled in and stores what was typed when it differs;
// strtol reads any base and makes anything else 0.
void ask_number(const char *title, const char *setting)
{
    int current;
    if (resources_get_int(setting, &current) < 0) {
        return;
    }
    char previous[32];
    snprintf(previous, sizeof previous, "%i", current);
    char *typed = sdl_ui_text_input_dialog(title, previous);
    if (typed == nullptr) {
        return;
    }
    int value = (int)strtol(typed, nullptr, 0);
    lib_free(typed);
    if (value != current) {
        resources_set_int(setting, value);
    }
}

UI_MENU_DEFINE_TOGGLE(WarpMode)
UI_MENU_DEFINE_RADIO(RefreshRate)
UI_MENU_DEFINE_RADIO(Speed)

char custom_text[32];

const char *custom_rate_callback(int activated, void *)
{
    if (activated) {
        ask_number("Enter custom refresh rate", "RefreshRate");
        return nullptr;
    }
    int rate;
    if (resources_get_int("RefreshRate", &rate) < 0 || rate <= 5) {
        return nullptr;
    }
    snprintf(custom_text, sizeof custom_text, "1/%i", rate);
    return custom_text;
}

const char *custom_speed_callback(int activated, void *)
{
    if (activated) {
        ask_number("Enter custom maximum speed", "Speed");
        return nullptr;
    }
    int speed;
    if (resources_get_int("Speed", &speed) < 0) {
        return nullptr;
    }
    switch (speed) {
    case 0:
    case 10:
    case 25:
    case 50:
    case 100:
    case 200:
        return nullptr;
    default:
        snprintf(custom_text, sizeof custom_text, "%i%%", speed);
        return custom_text;
    }
}

// The time the reset takes stays out of the speed measurement.
const char *reset_callback(int activated, void *param)
{
    if (activated) {
        vsync_suspend_speed_eval();
        machine_trigger_reset(MENU_DATA_INT(param));
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

const char *drive_reset_callback(int activated, void *param)
{
    if (activated) {
        vsync_suspend_speed_eval();
        drivecpu_trigger_reset((unsigned int)MENU_DATA_INT(param));
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

}  // namespace

ui_menu_entry_t speed_menu[] = {
    { "Warp mode", MENU_ENTRY_RESOURCE_TOGGLE, toggle_WarpMode_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Refresh rate"),
    { "Automatic", MENU_ENTRY_RESOURCE_RADIO, radio_RefreshRate_callback, MENU_INT(0) },
    { "1/1", MENU_ENTRY_RESOURCE_RADIO, radio_RefreshRate_callback, MENU_INT(1) },
    { "1/2", MENU_ENTRY_RESOURCE_RADIO, radio_RefreshRate_callback, MENU_INT(2) },
    { "1/3", MENU_ENTRY_RESOURCE_RADIO, radio_RefreshRate_callback, MENU_INT(3) },
    { "1/4", MENU_ENTRY_RESOURCE_RADIO, radio_RefreshRate_callback, MENU_INT(4) },
    { "1/5", MENU_ENTRY_RESOURCE_RADIO, radio_RefreshRate_callback, MENU_INT(5) },
    { "Custom rate", MENU_ENTRY_DIALOG, custom_rate_callback, nullptr },
    MENU_SEPARATOR,
    MENU_HEADING("Maximum speed"),
    { "10%", MENU_ENTRY_RESOURCE_RADIO, radio_Speed_callback, MENU_INT(10) },
    { "25%", MENU_ENTRY_RESOURCE_RADIO, radio_Speed_callback, MENU_INT(25) },
    { "50%", MENU_ENTRY_RESOURCE_RADIO, radio_Speed_callback, MENU_INT(50) },
    { "100%", MENU_ENTRY_RESOURCE_RADIO, radio_Speed_callback, MENU_INT(100) },
    { "200%", MENU_ENTRY_RESOURCE_RADIO, radio_Speed_callback, MENU_INT(200) },
    { "No limit", MENU_ENTRY_RESOURCE_RADIO, radio_Speed_callback, MENU_INT(0) },
    { "Custom speed", MENU_ENTRY_DIALOG, custom_speed_callback, nullptr },
    SDL_MENU_LIST_END
};

ui_menu_entry_t reset_menu[] = {
    { "Soft", MENU_ENTRY_OTHER, reset_callback, MENU_INT(0) },
    { "Hard", MENU_ENTRY_OTHER, reset_callback, MENU_INT(1) },
    MENU_SEPARATOR,
    { "Drive 8", MENU_ENTRY_OTHER, drive_reset_callback, MENU_INT(0) },
    { "Drive 9", MENU_ENTRY_OTHER, drive_reset_callback, MENU_INT(1) },
    { "Drive 10", MENU_ENTRY_OTHER, drive_reset_callback, MENU_INT(2) },
    { "Drive 11", MENU_ENTRY_OTHER, drive_reset_callback, MENU_INT(3) },
    SDL_MENU_LIST_END
};
