#ifndef ZUVO_STORAGE_GCR_H
#define ZUVO_STORAGE_GCR_H

// Group-coded recording: the 4-to-5 code of the 1541 family, sectors in and out of their GCR form,
// and the header and data searches inside a circular track.

#include "frame/types.h"

// The longest track a G64 holds, and the full tracks of a double-sided disk.
#define NUM_MAX_BYTES_TRACK 7928
#define MAX_GCR_TRACKS 70

// Bytes of one coded sector: sync, header block, gap, sync, data block.
#define GCR_SECTOR_BYTES 354
// Bytes of GCR behind a data block's sync, and the 260 bytes they decode to.
#define GCR_DATA_BLOCK_GCR_BYTES 325
#define GCR_DATA_BLOCK_BYTES 260

typedef struct gcr_s {
    BYTE data[MAX_GCR_TRACKS * NUM_MAX_BYTES_TRACK];
    BYTE speed_zone[MAX_GCR_TRACKS * NUM_MAX_BYTES_TRACK];
    unsigned int track_size[MAX_GCR_TRACKS];
} gcr_t;

gcr_t *gcr_create_image(void);
void gcr_destroy_image(gcr_t *gcr);

// Four bytes to five GCR bytes and back; a 5-bit group that is no code decodes to nibble 0.
void gcr_convert_4bytes_to_GCR(const BYTE *source, BYTE *dest);
void gcr_convert_GCR_to_4bytes(const BYTE *source, BYTE *dest);

// Writes the 354-byte GCR sector for a 260-byte data block; bytes 15-23 (the header gap) are left
// as they are. Error 20 hides the header, 27 spoils its checksum, 29 flips the first ID byte.
void gcr_convert_sector_to_GCR(const BYTE *buffer, BYTE *ptr, unsigned int track, unsigned int sector,
                               BYTE diskID1, BYTE diskID2, BYTE error_code);

// Decodes 325 GCR bytes from ptr into 260 bytes, wrapping at the end of the track.
void gcr_convert_GCR_to_sector(BYTE *buffer, const BYTE *ptr, const BYTE *GCR_track_start_ptr,
                               unsigned int GCR_current_track_size);

// The position just after the matching header's first five GCR bytes, or null.
BYTE *gcr_find_sector_header(unsigned int track, unsigned int sector, BYTE *gcr_track_start_ptr,
                             unsigned int gcr_current_track_size);
// The first byte after the next sync within 500 bytes of gcr_ptr, or null.
BYTE *gcr_find_sector_data(BYTE *gcr_ptr, BYTE *gcr_track_start_ptr, unsigned int gcr_current_track_size);

int gcr_read_sector(BYTE *gcr_track_start_ptr, unsigned int gcr_current_track_size, BYTE *readdata,
                    unsigned int track, unsigned int sector);
int gcr_write_sector(BYTE *gcr_track_start_ptr, unsigned int gcr_current_track_size, const BYTE *writedata,
                     unsigned int track, unsigned int sector);

#endif
