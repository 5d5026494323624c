#ifndef ZUVO_SOUND_SOUNDFILE_H
#define ZUVO_SOUND_SOUNDFILE_H

// A recording's output file. It is written beside the target and renamed over it when the
// recording ends, and only when samples reached it, so a recording that is refused or fails at
// once leaves the user's old file as it was.

#include <cstdint>
#include <cstdio>

typedef struct soundfile_s {
    FILE *f;
    uint64_t samples;  // over all channels, written so far
    void *replace;     // the pending replacement
} soundfile_t;

// -1 when the file cannot be created; the record is then closed.
int soundfile_open(soundfile_t *sf, const char *path);
// Keeps the file when samples were written, else drops it; -1 when keeping it failed.
int soundfile_close(soundfile_t *sf);

// Writes at a position (for headers patched at close); -1 on a short write.
int soundfile_put_at(soundfile_t *sf, long offset, const void *data, size_t size);

#endif
