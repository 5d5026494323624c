#ifndef ZUVO_CART_T6721_H
#define ZUVO_CART_T6721_H

// Toshiba T6721A speech synthesizer: a 4-bit command and parameter input latched on the rising
// edge of WR, a 4-bit status output, and a serial speech-data input the owner feeds through
// read_bit. Parameter frames (energy, pitch, up to ten reflection coefficients) drive a cosine
// or noise excitation through a lattice filter at 8000 samples per second into a ring, which the
// sound side resamples to the host rate. The chip has no clock of its own: one tick per main-CPU
// cycle, run partly by the owner while it feeds bits and partly by the sound side. Not emulated:
// the speed and condition-1 settings (stored only) and the chip's real analog output stage.
// Checked by tests/cart/test_t6721.cpp.

#include <cstdint>
#include <type_traits>

struct t6721_state_s;
typedef struct t6721_state_s t6721_state_t;

struct t6721_state_s {
    int param_nibbles;  // still expected after a command; 0 = the next nibble is a command
    int last_command;
    int speed;
    int condition1;
    int condition2;
    int cond1_bit2;
    int cond1_bit3;
    int stages;  // lattice stages: 8 or 10
    int cond2_bit1_clear;
    int frame_time;  // in 10 ms
    int table;       // parameter bit table 0 or 1
    int wr;
    int wr_previous;
    int busy;
    int apd;  // powered down
    int eos;
    int dtrd;    // data request
    int status;  // bit 0 eos, bit 3 invalid command
    int playing;
    int start_delay;
    int read_disabled;
    int eos_timer;
    int output_rate;
    int cycles_per_second;
    int tick_carry;  // ticks run ahead of the sound output

    int (*read_bit)(t6721_state_t *chip, int *bit);  // 0 when no bit is waiting
    void (*apd_changed)(t6721_state_t *chip);
    void (*eos_changed)(t6721_state_t *chip);
    void (*dtrd_changed)(t6721_state_t *chip);
};

static_assert(std::is_trivially_copyable_v<t6721_state_t>);

// The owner allocates the record zero-filled, sets the four callbacks, then resets it.
void t6721_reset(t6721_state_t *chip);
// The data input: acts on a rising WR (set chip->wr first).
void t6721_store(t6721_state_t *chip, int nibble);
int t6721_read(t6721_state_t *chip);
void t6721_set_eos(t6721_state_t *chip, int value);

void t6721_sound_machine_init(t6721_state_t *chip, int output_rate, int cycles_per_second);
void t6721_update_ticks(t6721_state_t *chip, int ticks);
void t6721_update_output(t6721_state_t *chip, int16_t *buffer, int n);

int t6721_dump(t6721_state_t *chip);

// Samples waiting in the 8000 Hz ring (for tests).
int t6721_buffered(void);

#endif
