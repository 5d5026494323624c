// "Speed settings" (warp, refresh rate, maximum speed) and "Reset" (the machine and each drive).
#include "core/machine.h"
#include "core/vsync.h"
#include "drive/drivecpu.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/uidialogs.h"

namespace {

// RefreshRate and Speed can each be set in two ways, by the fixed radio entries and by a custom
// entry that writes the same resource.
UI_MENU_DEFINE_TOGGLE(WarpMode)
UI_MENU_DEFINE_RADIO(RefreshRate)
UI_MENU_DEFINE_RADIO(Speed)

// Automatic and 1/1 to 1/5 have entries of their own.
int is_listed_rate(int rate)
{
    // A range test is enough since the listed rates are the unbroken run 0 to 5: 5 counts as
    // listed, 6 as custom. A new entry for 1/6 would mean raising the limit.
    return rate <= 5;
}

int is_listed_speed(int speed)
{
    // The listed speeds have gaps, so they are named one by one and must match the Maximum speed
    // entries. 0 is the No limit entry; 150 falls to the default and counts as custom.
    switch (speed) {
    case 0:
    case 10:
    case 25:
    case 50:
    case 100:
    case 200:
        return 1;
    default:
        return 0;
    }
}

const char *custom_rate_callback(int activated, void *)
{
    // Only the divisor is stored and typed in; the format adds the rest, so 8 appears as 1/8.
    static const menu_custom_int_t rate = { "RefreshRate", "Enter custom refresh rate", "1/%i", is_listed_rate, nullptr };
    return sdl_ui_menu_custom_int_helper(activated, &rate);
}

const char *custom_speed_callback(int activated, void *)
{
    // The doubled percent sign prints one, so 150 is shown as 150%.
    static const menu_custom_int_t speed = { "Speed", "Enter custom maximum speed", "%i%%", is_listed_speed, nullptr };
    return sdl_ui_menu_custom_int_helper(activated, &speed);
}

// The time the reset takes stays out of the speed measurement.
const char *reset_callback(int activated, void *param)
{
    if (activated) {
        vsync_suspend_speed_eval();
        // param is the reset kind from reset_menu, 0 for soft and 1 for hard. The exit text then
        // closes the menu so that the machine can run into the reset.
        machine_trigger_reset(MENU_DATA_INT(param));
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

const char *drive_reset_callback(int activated, void *param)
{
    if (activated) {
        vsync_suspend_speed_eval();
        // Drives are counted from 0 here, not by device number: drive 8 is 0 and drive 11 is 3.
        // The cast is needed because the menu datum comes back as a signed int.
        drivecpu_trigger_reset((unsigned int)MENU_DATA_INT(param));
        return sdl_menu_text_exit_ui;
    }
    return nullptr;
}

}  // namespace

// 0 is a real choice in both groups, Automatic for the refresh rate and No limit for the speed,
// and not a sign of a missing value. The labels are plain text, so each must be kept in step with
// its number.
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

// Both groups use small numbers from 0, but they go to different callbacks: 1 is a hard reset in
// the first and drive 9 in the second.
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
