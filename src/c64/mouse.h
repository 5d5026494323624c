#ifndef ZUVO_C64_MOUSE_H
#define ZUVO_C64_MOUSE_H

// The host mouse as a 1351, NEOS or Amiga mouse or a pair of paddles on a control port: POT
// values for the SID, the NEOS nibble protocol and the Amiga quadrature lines for CIA1, buttons
// through the joystick port.

#include "frame/types.h"

// "Mousetype" values.
#define MOUSE_TYPE_1351 0
#define MOUSE_TYPE_NEOS 1
#define MOUSE_TYPE_AMIGA 2
#define MOUSE_TYPE_PADDLE 3

// Settings "Mouse", "Mousetype", "Mouseport".
extern int _mouse_enabled;
extern int mouse_type;
extern int mouse_port;

int mouse_resources_init(void);
int mouse_cmdline_options_init(void);
void mouse_init(void);

// Which control port's POT lines the SID sees: 1 port 1, 2 port 2, 3 both (CIA1 PA6-7).
void mouse_set_input(int input);
BYTE mouse_get_x(void);
BYTE mouse_get_y(void);

void mouse_button_left(int pressed);
void mouse_button_right(int pressed);

void neos_mouse_store(BYTE value);
BYTE neos_mouse_read(void);
BYTE amiga_mouse_read(void);

// Where the host coordinates come from (the host mouse driver by default); null restores it.
void mouse_set_host_position_source(int (*get_x)(void), int (*get_y)(void));

#endif
