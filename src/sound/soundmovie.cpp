// The "soundmovie" device: hands samples to a movie writer's audio encoder. No writer of this
// program registers one, so its init fails.

#include <cstring>

#include "frame/resources.h"
#include "sound/sounddevices.h"

namespace {

// Set by soundmovie_start and kept after soundmovie_stop, so a later movie_close can still reach
// the writer's close. The table is not copied and must stay valid that long.
const soundmovie_funcs_t *funcs = nullptr;
soundmovie_buffer_t *audio_in = nullptr;

// The buffer pointer is cleared first, so a writer whose init sets none leaves null, not the last
// recording's buffer.
int movie_init(const char *, int *speed, int *, int *, int *channels)
{
    if (funcs == nullptr || funcs->init == nullptr) {
        return -1;
    }
    audio_in = nullptr;
    return funcs->init(*speed, *channels, &audio_in);
}

int movie_write(int16_t *pbuf, size_t nr)
{
    // Without a usable buffer the samples are dropped and success is returned.
    if (funcs == nullptr || funcs->encode == nullptr || audio_in == nullptr || audio_in->buffer == nullptr
        || audio_in->size <= 0) {
        return 0;
    }
    while (nr > 0) {
        // An out-of-range fill count starts over at 0, so each pass copies at least one sample and
        // the loop ends.
        if (audio_in->used < 0 || audio_in->used >= audio_in->size) {
            audio_in->used = 0;
        }
        size_t n = (size_t)(audio_in->size - audio_in->used);
        if (n > nr) {
            n = nr;
        }
        memcpy(audio_in->buffer + audio_in->used, pbuf, n * sizeof(int16_t));
        audio_in->used += (int)n;
        pbuf += n;
        nr -= n;
        // Only a full buffer is encoded. With size 1024, used 1000 and 100 new samples, 24
        // complete it and 76 wait for the next write.
        if (audio_in->used == audio_in->size) {
            funcs->encode(audio_in);
            audio_in->used = 0;
        }
    }
    return 0;
}

void movie_close(void)
{
    if (funcs != nullptr && funcs->close != nullptr) {
        funcs->close();
    }
    audio_in = nullptr;
}

} // namespace

const sound_device_t sound_device_movie = {
    .name = "soundmovie",
    .init = movie_init,
    .write = movie_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = nullptr,
    .close = movie_close,
    .suspend = nullptr,
    .resume = nullptr,
    .need_attenuation = 0,
};

int soundmovie_start(const soundmovie_funcs_t *f)
{
    // Stored before the resources change, so movie_init finds the table if setting them opens the
    // device.
    funcs = f;
    resources_set_string("SoundRecordDeviceName", "soundmovie");
    resources_set_int("Sound", 1);
    return 0;
}

int soundmovie_stop(void)
{
    resources_set_string("SoundRecordDeviceName", "");
    return 0;
}

int sound_init_movie_device(void)
{
    return sound_register_device(&sound_device_movie);
}
