#ifndef ZUVO_VIDEO_PALETTE_H
#define ZUVO_VIDEO_PALETTE_H

#include "frame/log.h"

// The colours behind the palette indices of a draw buffer or a printer page, and the ".zpl" text
// file that holds one: four hexadecimal numbers per entry (red, green, blue, dither).

typedef struct palette_entry_s {
    char *name;             // owned, may be null
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char dither;   // 0-15
} palette_entry_t;

typedef struct palette_s {
    unsigned int num_entries;
    palette_entry_t *entries;   // owned
} palette_t;

// Opens the "Palette" log and returns it.
log_t palette_init(void);

// A palette of count zeroed entries; entry i gets a copy of names[i] when names is given.
palette_t *palette_create(unsigned int count, const char *const *names);
void palette_free(palette_t *palette);

// Fills the colours and dithers of every entry from a palette file found on the system-file path
// (also with ".zpl" appended). 0, or -1 with the palette unchanged.
int palette_load(const char *file_name, palette_t *palette);

// Writes the canonical layout; -1 when the file cannot be written.
int palette_file_write(const char *file_name, const palette_t *palette);

#endif
