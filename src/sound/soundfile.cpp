#include "sound/soundfile.h"

#include "frame/filereplace.h"

int soundfile_open(soundfile_t *sf, const char *path)
{
    sf->samples = 0;
    sf->f = nullptr;
    filereplace_t *fr = filereplace_open(path);
    sf->replace = fr;
    if (fr == nullptr) {
        return -1;
    }
    sf->f = filereplace_file(fr);
    return 0;
}

int soundfile_close(soundfile_t *sf)
{
    filereplace_t *fr = static_cast<filereplace_t *>(sf->replace);
    sf->replace = nullptr;
    sf->f = nullptr;
    if (fr == nullptr) {
        return 0;
    }
    if (sf->samples == 0) {
        filereplace_abort(fr);
        return 0;
    }
    return filereplace_commit(fr, nullptr);
}

int soundfile_put_at(soundfile_t *sf, long offset, const void *data, size_t size)
{
    if (fseek(sf->f, offset, SEEK_SET) != 0 || fwrite(data, 1, size, sf->f) != size) {
        return -1;
    }
    return 0;
}
