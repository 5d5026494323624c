#ifndef ZUVO_STORAGE_TAPEIMAGE_H
#define ZUVO_STORAGE_TAPEIMAGE_H

// The tape in the datasette (unit 1) and tape images apart from it, whatever their format: T64
// archives served to the Kernal through its traps, and TAP images of raw pulses.

#include <cstddef>

#include "frame/types.h"

struct image_contents_s;
struct tape_init_s;

typedef enum {
    TAPE_TYPE_T64 = 0,
    TAPE_TYPE_TAP = 1
} tape_image_type_t;

typedef struct tape_image_s {
    char *name;     // null when nothing is attached
    int read_only;
    int type;       // tape_image_type_t
    void *data;     // t64_t or tap_t; kept after a close, only the name tells "attached"
} tape_image_t;

// Encodings of a tape file.
#define TAPE_ENCODING_NONE 0
#define TAPE_ENCODING_CBM 1
#define TAPE_ENCODING_TURBOTAPE 2

typedef struct tape_file_record_s {
    BYTE name[17];
    BYTE type;
    BYTE encoding;
    WORD start_addr;
    WORD end_addr;
} tape_file_record_t;

extern tape_image_t *tape_image_dev1;

// Module life and the Kernal traps (tape.cpp).
int tape_init(const struct tape_init_s *init);
int tape_reinit(const struct tape_init_s *init);
int tape_deinstall(void);
void tape_shutdown(void);
int tape_tap_attched(void);
int tape_find_header_trap(WORD addr);
int tape_receive_trap(WORD addr);
void tape_traps_install(void);
void tape_traps_deinstall(void);

// Unit 1 only.
int tape_image_attach(unsigned int unit, const char *name);
int tape_image_detach(unsigned int unit);
int tape_image_detach_internal(unsigned int unit);
int tape_image_event_playback(unsigned int unit, const char *name);

int tape_image_open(tape_image_t *tape_image);
int tape_image_close(tape_image_t *tape_image);
// Creates an empty tape image (always TAP); 0 or -1.
int tape_image_create(const char *name);

int tape_read(tape_image_t *tape_image, BYTE *buf, size_t size);
int tape_seek_start(tape_image_t *tape_image);
int tape_seek_to_file(tape_image_t *tape_image, unsigned int file_number);
int tape_seek_to_next_file(tape_image_t *tape_image, unsigned int allow_rewind);
tape_file_record_t *tape_get_current_file_record(tape_image_t *tape_image);
int tape_get_header(tape_image_t *tape_image, struct image_contents_s *contents);

// A tape opened apart from the datasette, for listings.
tape_image_t *tape_internal_open_tape_image(const char *name, unsigned int read_only);
int tape_internal_close_tape_image(tape_image_t *tape_image);

// A snapshot's unpacked tape image is removed when its tape is detached (tapesnapshot.cpp).
void tape_snapshot_image_detached(const char *name);

// What the tape layer tells the status bar.
void ui_display_tape_current_image(const char *image);

#endif
