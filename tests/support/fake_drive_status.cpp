// The status bar as built, with what the drives and the datasette tell it recorded.
// replaces src/ui/uistatusbar.cpp in zuvo_ui
#include "support/fakes.h"

// While these macros stand, the included source defines its functions under the real_ names, which
// frees the plain names for the recorders below. Calls inside that source are renamed as well, so
// they reach the real functions directly and are not recorded.
#define ui_enable_drive_status real_ui_enable_drive_status
#define ui_display_drive_led real_ui_display_drive_led
#define ui_display_drive_track real_ui_display_drive_track
#define ui_set_tape_status real_ui_set_tape_status
#define ui_display_tape_motor_status real_ui_display_tape_motor_status
#define ui_display_tape_control_status real_ui_display_tape_control_status
#define ui_display_tape_counter real_ui_display_tape_counter
#include "ui/uistatusbar.cpp"
#undef ui_enable_drive_status
#undef ui_display_drive_led
#undef ui_display_drive_track
#undef ui_set_tape_status
#undef ui_display_tape_motor_status
#undef ui_display_tape_control_status
#undef ui_display_tape_counter

// Holds only the latest mask; the counter beside it shows whether the same mask was sent again.
int fake_status_mask;
int fake_status_enable_calls;
std::vector<fake_led_t> fake_status_leds;
std::vector<fake_track_t> fake_status_tracks;
// One list for all four tape calls, each entry tagged with its kind, so their order among one
// another is kept.
std::vector<fake_tape_status_t> fake_status_tape;

// The colours are passed on but not recorded.
void ui_enable_drive_status(int enabled_mask, int *colours)
{
    fake_status_mask = enabled_mask;
    fake_status_enable_calls++;
    real_ui_enable_drive_status(enabled_mask, colours);
}

void ui_display_drive_led(int drive_number, unsigned int pwm1, unsigned int led_pwm2)
{
    fake_status_leds.push_back({drive_number, pwm1, led_pwm2});
    real_ui_display_drive_led(drive_number, pwm1, led_pwm2);
}

// The half-track number and the drive base are stored as they arrive, before the status bar turns
// them into a display.
void ui_display_drive_track(unsigned int drive_number, unsigned int drive_base, unsigned int half_track_number)
{
    fake_status_tracks.push_back({drive_number, drive_base, half_track_number});
    real_ui_display_drive_track(drive_number, drive_base, half_track_number);
}

void ui_set_tape_status(int tape_status)
{
    fake_status_tape.push_back({"attached", tape_status});
    real_ui_set_tape_status(tape_status);
}

void ui_display_tape_motor_status(int motor)
{
    fake_status_tape.push_back({"motor", motor});
    real_ui_display_tape_motor_status(motor);
}

void ui_display_tape_control_status(int control)
{
    fake_status_tape.push_back({"control", control});
    real_ui_display_tape_control_status(control);
}

void ui_display_tape_counter(int counter)
{
    fake_status_tape.push_back({"counter", counter});
    real_ui_display_tape_counter(counter);
}
