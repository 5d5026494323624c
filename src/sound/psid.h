#ifndef ZUVO_SOUND_PSID_H
#define ZUVO_SOUND_PSID_H

// The tune player of SID-player mode: loads a PSID or RSID file, places the built-in driver on
// free pages by relocating its o65 object, and starts the tune through the Kernal's reset.

#include <cstddef>
#include <cstdint>

#include "frame/types.h"

typedef struct sid_tune_s {
    uint16_t version;
    uint16_t data_offset;
    uint16_t load_address;
    uint16_t init_address;
    uint16_t play_address;
    uint16_t songs;
    uint16_t start_song;
    uint32_t speed;  // bit n set: tune n + 1 is timed by CIA 1, clear: by the raster interrupt
    BYTE name[32];
    BYTE author[32];
    BYTE released[32];
    uint16_t flags;
    BYTE start_page;
    BYTE page_length;
    uint16_t second_sid;
    uint16_t data_size;
    BYTE data[65536];
    uint32_t frames;
} sid_tune_t;

// 0, or -1 with the reason on the "Zsid" log; the previous tune is dropped either way.
int psid_load_file(const char *filename);
// Called on every reset in SID-player mode; nothing without a tune.
void psid_init_driver(void);
void psid_init_tune(void);
// -1 drops the loaded tune; any other value only chooses the tune of the next reset.
void psid_set_tune(int tune);
unsigned int psid_increment_frames(void);
int psid_init_resources(void);
int psid_init_cmdline_options(void);

// The loaded tune's number of songs and start song, 0 and 0 without one.
int psid_tunes(int *default_tune);
// The loaded tune, or null.
const sid_tune_t *psid_current_tune(void);

// The built-in driver as an o65 object.
const BYTE *psid_driver_object(size_t *size);

// Relocates the o65 object in *buffer (from lib_malloc, *size bytes) so that its text segment
// runs at address; on success the buffer starts with the text segment, *size is its length and
// 1 is returned. 0 for an object this cannot relocate (left as it was or partly relocated).
int reloc65(BYTE **buffer, int *size, int address);

#endif
