#ifndef ZUVO_SOUND_SOUNDFILE_H
#define ZUVO_SOUND_SOUNDFILE_H

// A recording's output file. It is created under the name asked for when the device opens, and
// the samples are appended as they come, so a run that is killed or crashes leaves what it
// recorded in that file (with the header's sizes as yet unpatched).

#include <cstdint>
#include <cstdio>

typedef struct soundfile_s {
    FILE *f;
    uint64_t samples;  // over all channels, written so far
} soundfile_t;

// -1 when the file cannot be created or the header not written; the record is then closed.
int soundfile_open(soundfile_t *sf, const char *path, const void *header, size_t size);
// -1 when the file could not be written out whole.
int soundfile_close(soundfile_t *sf);

// Writes at a position (for headers patched at close); -1 on a short write.
int soundfile_put_at(soundfile_t *sf, long offset, const void *data, size_t size);

#endif
