#ifndef ZUVO_UI_HOSTJOY_H
#define ZUVO_UI_HOSTJOY_H

// The host's joysticks as the joystick layer sees them: how many there are, their names, and per
// opened joystick its input counts and the current position of an axis. Movements arrive later
// as SDL events; this layer only starts them.

typedef struct hostjoy_s hostjoy_t;

// 0, or -1 when the host cannot offer joysticks at all.
int hostjoy_init(void);
int hostjoy_count(void);
// Null when the index names no joystick.
const char *hostjoy_name(int index);
// Null when the joystick cannot be opened.
hostjoy_t *hostjoy_open(int index);
void hostjoy_close(hostjoy_t *joy);
int hostjoy_num_axes(hostjoy_t *joy);
int hostjoy_num_buttons(hostjoy_t *joy);
int hostjoy_num_hats(hostjoy_t *joy);
int hostjoy_num_balls(hostjoy_t *joy);
// Brings the positions up to date before they are read.
void hostjoy_update(void);
// -32768 to 32767.
int hostjoy_axis(hostjoy_t *joy, int axis);
// From now on movements reach the event queue.
void hostjoy_enable_events(void);

#endif
