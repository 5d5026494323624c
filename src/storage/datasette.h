#ifndef ZUVO_STORAGE_DATASETTE_H
#define ZUVO_STORAGE_DATASETTE_H

// The datasette: plays the attached TAP to CIA 1's FLAG input pulse by pulse, records the
// computer's write edges into it, and keeps the reel model behind the three-digit counter.

#include "frame/types.h"

struct snapshot_s;
struct tap_s;

typedef enum {
    DATASETTE_CONTROL_STOP = 0,
    DATASETTE_CONTROL_START = 1,
    DATASETTE_CONTROL_FORWARD = 2,
    DATASETTE_CONTROL_REWIND = 3,
    DATASETTE_CONTROL_RECORD = 4,
    DATASETTE_CONTROL_RESET = 5,
    DATASETTE_CONTROL_RESET_COUNTER = 6
} datasette_command_t;

void datasette_init(void);
int datasette_resources_init(void);
int datasette_cmdline_options_init(void);
void datasette_set_tape_image(struct tap_s *image);
void datasette_set_motor(int flag);
void datasette_toggle_write_bit(int write_bit);
void datasette_control(int command);
void datasette_event_playback(CLOCK offset, void *data);
void datasette_reset(void);
int datasette_write_snapshot(struct snapshot_s *s);
int datasette_read_snapshot(struct snapshot_s *s);

int tape_snapshot_write_module(struct snapshot_s *s, int save_image);
int tape_snapshot_read_module(struct snapshot_s *s);

// Test access: the motor state and the tape direction of the last played pulse.
int datasette_motor_running(void);
int datasette_last_direction(void);

// Set by autostart around the reset it triggers: that reset keeps the tape where autostart put it.
extern int autostart_ignore_reset;

// What the datasette tells the status bar.
void ui_display_tape_counter(int counter);
void ui_display_tape_motor_status(int motor);
void ui_display_tape_control_status(int control);
void ui_set_tape_status(int tape_status);

#endif
