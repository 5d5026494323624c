#ifndef ZUVO_C64_JOYSTICK_H
#define ZUVO_C64_JOYSTICK_H

// Joysticks on the two control ports (1, 2; read through CIA1) and on a userport adapter (3, 4;
// read through CIA2). Host input changes the pending values; the "Joystick" alarm latches them
// into joystick_value at a random cycle within the next frame.

#include "frame/types.h"

#define JOYSTICK_NUM_PORTS 4

// Per port: bit 0 up, 1 down, 2 left, 3 right, 4 fire; 1 = active. Index 0 is the port that
// changed last.
extern BYTE joystick_value[JOYSTICK_NUM_PORTS + 1];

// Key sets: 0 the numeric keypad, 1 and 2 the settings KeySet1* and KeySet2*. Entries: fire,
// SW, S, SE, W, E, NW, N, NE; 0 = no key.
enum {
    JOYSTICK_KEYSET_FIRE,
    JOYSTICK_KEYSET_SW,
    JOYSTICK_KEYSET_S,
    JOYSTICK_KEYSET_SE,
    JOYSTICK_KEYSET_W,
    JOYSTICK_KEYSET_E,
    JOYSTICK_KEYSET_NW,
    JOYSTICK_KEYSET_N,
    JOYSTICK_KEYSET_NE,
    JOYSTICK_KEYSET_NUM_KEYS
};
#define JOYSTICK_KEYSET_NUM 3
extern int joystick_key_sets[JOYSTICK_KEYSET_NUM][JOYSTICK_KEYSET_NUM_KEYS];

// Userport adapter settings ("ExtraJoy", "ExtraJoyType": 0 CGA, 1 PET, 2 Hummer, 3 OEM, 4 HIT).
extern int extra_joystick_enable;
extern int extra_joystick_type;

int joystick_init_resources(void);
int joystick_init(void);
void joystick_register_machine(void (*func)(void));

// Ports outside 1-4 are ignored.
void joystick_set_value_or(int port, BYTE bits);
void joystick_set_value_and(int port, BYTE mask);

// 1 when the key belongs to the key set (and so goes no further), else 0.
int joystick_check_set(int key, int keyset, int port);
int joystick_check_clr(int key, int keyset, int port);
void joystick_joypad_clear(void);
void joystick_clear_all(void);

// The random source of the latch delay (rand by default); for deterministic tests.
void joystick_set_random_source(int (*func)(void));

void joystick_event_playback(CLOCK offset, void *data);
void joystick_register_delay(unsigned int cycles);
void joystick_event_delayed_playback(void *data);

struct snapshot_s;
int joystick_snapshot_write_module(struct snapshot_s *s);
int joystick_snapshot_read_module(struct snapshot_s *s);

// Userport adapters: the byte the CIA2 port B pins show (active low).
BYTE extra_joystick_cga_read(void);
void extra_joystick_cga_store(BYTE value);
BYTE extra_joystick_pet_read(void);
BYTE extra_joystick_hummer_read(void);
BYTE extra_joystick_oem_read(void);
BYTE extra_joystick_hit_read(void);
BYTE extra_joystick_hit_read_button1(void);
BYTE extra_joystick_hit_read_button2(void);
void extra_joystick_hit_store(BYTE value);
// The read of adapter type 0-4; $FF for any other type.
BYTE extra_joystick_read(int type);

#endif
