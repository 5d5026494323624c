#ifndef ZUVO_STORAGE_GCR_H
#define ZUVO_STORAGE_GCR_H

// The GCR form of a whole disk, as a true drive rotates it under its head. Track k of the record
// is full track k + 1; tracks 36 to 70 are the second side of a 1571 disk.

#include "frame/types.h"

#define GCR_MAX_TRACKS 70
#define GCR_MAX_TRACK_SIZE 7928

typedef struct gcr_s {
    BYTE data[GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE];
    BYTE speed_zone[GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE];  // one zone (0..3) per data byte
    unsigned int track_size[GCR_MAX_TRACKS];                 // valid bytes of each track
} gcr_t;

gcr_t *gcr_create_image(void);  // zero-filled
void gcr_destroy_image(gcr_t *gcr);

#endif
