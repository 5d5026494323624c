#ifndef ZUVO_C64_LIGHTPEN_H
#define ZUVO_C64_LIGHTPEN_H

// A light pen or light gun on control port 1: the host pointer over the emulated screen, sensed
// through the VIC-II's light pen latch; its buttons go to joystick port 1 or the POT lines.

#include "frame/types.h"

// Clock at which the beam reaches a point of the picture (0 = never); latches at a clock.
typedef CLOCK (*lightpen_timing_callback_ptr_t)(int x, int y);
typedef void (*lightpen_trigger_callback_ptr_t)(CLOCK mclk);

// Settings "Lightpen", "LightpenType" (0-4).
extern int lightpen_enabled;
extern int lightpen_type;

int lightpen_resources_init(void);
int lightpen_cmdline_options_init(void);
void lightpen_init(void);

// window 0 or 1; -1 for any other.
int lightpen_register_timing_callback(lightpen_timing_callback_ptr_t timing_callback, int window);
void lightpen_register_trigger_callback(lightpen_trigger_callback_ptr_t trigger_callback);

// The host pointer over a window: x, y in canvas pixels (-1 outside); buttons bit 0 = button 1,
// bit 2 = button 2.
void lightpen_update(int window, int x, int y, int buttons);

// POT X / POT Y: 0 while that button is held, else 255.
BYTE lightpen_read_button_x(void);
BYTE lightpen_read_button_y(void);

#endif
