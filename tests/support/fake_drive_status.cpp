// The user interface's stand-in, with the drive status bar recording what it is told.
#include "support/fakes.h"

#define ui_enable_drive_status standin_ui_enable_drive_status
#define ui_display_drive_led standin_ui_display_drive_led
#define ui_display_drive_track standin_ui_display_drive_track
#include "stubs/ui_stubs.cpp"
#undef ui_enable_drive_status
#undef ui_display_drive_led
#undef ui_display_drive_track

int fake_status_mask;
int fake_status_enable_calls;
std::vector<fake_led_t> fake_status_leds;
std::vector<fake_track_t> fake_status_tracks;

void ui_enable_drive_status(int enabled_mask, int *)
{
    fake_status_mask = enabled_mask;
    fake_status_enable_calls++;
}

void ui_display_drive_led(int drive_number, unsigned int pwm1, unsigned int led_pwm2)
{
    fake_status_leds.push_back({drive_number, pwm1, led_pwm2});
}

void ui_display_drive_track(unsigned int drive_number, unsigned int drive_base, unsigned int half_track_number)
{
    fake_status_tracks.push_back({drive_number, drive_base, half_track_number});
}
