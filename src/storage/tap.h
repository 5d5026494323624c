#ifndef ZUVO_STORAGE_TAP_H
#define ZUVO_STORAGE_TAP_H

// TAP images: the recorded pulse lengths of a cassette, with a decoder that finds files on them.

#include <cstdio>

#include "frame/types.h"
#include "storage/tapeimage.h"

struct image_contents_s;
struct tape_init_s;

#define TAP_HDR_SIZE 20
#define TAP_SIGNATURE_LEN 12

typedef struct tap_s {
    char *file_name;
    FILE *fd;
    int size;
    BYTE version;
    BYTE system;
    BYTE name[TAP_SIGNATURE_LEN];
    int current_file_number;
    int current_file_seek_position;
    int current_file_data_pos;
    int current_file_size;
    BYTE *current_file_data;
    int offset;
    tape_file_record_t *tap_file_record;
    int cycle_counter;
    int cycle_counter_total;
    int counter;
    int mode;
    int read_only;
    int has_changed;
} tap_t;

void tap_init(const struct tape_init_s *init);
int tap_create(const char *name);
tap_t *tap_open(const char *name, int *read_only);
int tap_close(tap_t *tap);
int tap_get_header(tap_t *tap, struct image_contents_s *contents);
tape_file_record_t *tap_get_current_file_record(tap_t *tap);
int tap_seek_start(tap_t *tap);
int tap_seek_to_file(tap_t *tap, unsigned int file_number);
int tap_seek_to_next_file(tap_t *tap, unsigned int allow_rewind);
int tap_read(tap_t *tap, BYTE *buf, size_t size);

// The datasette plays the attached TAP; none takes it away.
void datasette_set_tape_image(tap_t *image);

#endif
