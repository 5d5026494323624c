#ifndef ZUVO_C64_KEYBOARD_H
#define ZUVO_C64_KEYBOARD_H

// The C64 key matrix as CIA1 scans it: bit n of keyarr[r] is the key at row r (port A line r),
// column n (port B line n); rev_keyarr[c] holds the same keys by column. Rows 8-15 exist but are
// never scanned. Host key events change the pending matrix at once; it reaches the latched one a
// random part of a frame later, through the "Keyboard" alarm.

#include "frame/types.h"

#define KBD_ROWS 16
#define KBD_COLS 8

extern int keyarr[KBD_ROWS];
extern int rev_keyarr[KBD_COLS];

// Shift flags of a keymap entry.
enum {
    KBD_SHIFT_NONE = 0,        // typed unshifted
    KBD_SHIFT_VIRTUAL = 1,     // typed with the virtual shift key
    KBD_SHIFT_LEFT = 2,        // the left shift key itself
    KBD_SHIFT_RIGHT = 4,       // the right shift key itself
    KBD_SHIFT_ALLOW = 8,       // shift state left alone
    KBD_SHIFT_DESHIFT = 16,    // both shift keys released while it goes down
    KBD_SHIFT_ALLOW_OTHER = 32, // another entry of this host key follows
    KBD_SHIFT_ALT_MAP = 256    // alternative mapping, never active
};

typedef struct keymap_entry_s {
    int key;  // host key number; 0 ends the table
    int row;
    int column;
    int flags;
} keymap_entry_t;

int keyboard_init(void);
void keyboard_shutdown(void);
void keyboard_register_machine(void (*func)(void));

void keyboard_key_pressed(int key);
void keyboard_key_released(int key);

// Pending-matrix changes for the virtual keyboard and test tools; each schedules the latch.
void keyboard_set_keyarr(int row, int column, int value);
void keyboard_set_keyarr_any(int row, int column, int value);
// -1 for a position outside the matrix (negative, row above 15, column above 7).
int keyboard_set_matrix_key(int row, int column, int on);

void keyboard_set_map_any(int key, int row, int column, int flags);
void keyboard_set_unmap_any(int key);

void keyboard_clear_keymatrix(void);
void keyboard_key_clear(void);

// Keymap files.
int keyboard_parse_keymap(const char *filename);
int keyboard_keymap_dump(const char *filename);
// Set functions of "KeymapIndex" and of "KeymapSymFile", "KeymapPosFile", "KeymapSymDeFile"
// (param = index 0-2).
int keyboard_set_keymap_index(int index, void *param);
int keyboard_set_keymap_file(const char *name, void *param);

// The random source of the latch delay (rand by default); for deterministic tests.
void keyboard_set_random_source(int (*func)(void));

// History playback: data is 16 little-endian rows, or the 4-byte RESTORE value.
void keyboard_event_playback(CLOCK offset, void *data);
void keyboard_restore_event_playback(CLOCK offset, void *data);

struct snapshot_s;
int keyboard_snapshot_write_module(struct snapshot_s *s);
int keyboard_snapshot_read_module(struct snapshot_s *s);

// The C64's RESTORE key pulses the NMI; c64keyboard_init registers its source and the light-pen
// check.
void c64keyboard_init(void);
void c64keyboard_restore_key(int pressed);

#endif
