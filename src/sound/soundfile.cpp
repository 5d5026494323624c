#include "sound/soundfile.h"

int soundfile_open(soundfile_t *sf, const char *path, const void *header, size_t size)
{
    sf->samples = 0;
    sf->f = fopen(path, "wb");
    if (sf->f == nullptr) {
        return -1;
    }
    // Flushed at once: a run killed before its first buffer-full still leaves a file sox reads.
    if ((size > 0 && fwrite(header, 1, size, sf->f) != size) || fflush(sf->f) != 0) {
        soundfile_close(sf);
        return -1;
    }
    return 0;
}

int soundfile_close(soundfile_t *sf)
{
    FILE *f = sf->f;
    sf->f = nullptr;
    if (f == nullptr) {
        return 0;
    }
    return fclose(f) == 0 ? 0 : -1;
}

int soundfile_put_at(soundfile_t *sf, long offset, const void *data, size_t size)
{
    if (fseek(sf->f, offset, SEEK_SET) != 0 || fwrite(data, 1, size, sf->f) != size) {
        return -1;
    }
    return 0;
}
