#ifndef ZUVO_UI_VKBD_H
#define ZUVO_UI_VKBD_H

// The virtual keyboard: a picture of the machine's keyboard in the text grid over the running
// machine, typed on with the menu keys or a joystick, and able to bind a host key or joystick
// input to the key under its cursor.

#include "ui/uimenu.h"
#include "ui/uioverlay.h"

// Cell codes: (matrix row << 4) | column; with bit 3 set a special key (row -(code >> 4)).
#define VKBD_CLOSE 0xfe
#define VKBD_NO_KEY 0xff
#define VKBD_SPECIAL 0x08

struct vkbd_s {
    const char **keyb;              // row texts, ending with none; all of one length
    const unsigned char *keytable;  // one code per cell, row by row
    unsigned char shift;            // matrix position of the shift key of shifted presses
};

void sdl_vkbd_activate(void);
void sdl_vkbd_close(void);

#endif
