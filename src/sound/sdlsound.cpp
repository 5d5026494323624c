// The "sdl" device: SDL 1.2 audio, fed through a ring of sample frames. SDL's audio thread runs
// the callback with SDL's audio lock held; the emulation thread takes the same lock only to read
// and move the positions and copy, never across the 5 ms wait, so neither side sees a half-moved
// ring. The callback alone advances read_pos, the writer alone write_pos.

#include <SDL/SDL.h>

#include <cstring>

#include "frame/lib.h"
#include "sound/sounddevices.h"

namespace {

void sdl_delay(uint32_t ms)
{
    SDL_Delay(ms);
}

const sdlsound_host_t sdl_host = {
    .open_audio = SDL_OpenAudio,
    .close_audio = SDL_CloseAudio,
    .pause_audio = SDL_PauseAudio,
    .lock_audio = SDL_LockAudio,
    .unlock_audio = SDL_UnlockAudio,
    .delay = sdl_delay,
};
const sdlsound_host_t *host = &sdl_host;

// In sample frames: count x size of them, whatever the channel count.
int16_t *ring = nullptr;
int ring_size = 0;
int read_pos = 0;
int write_pos = 0;
int ring_full = 0;
int ring_channels = 1;

SDL_AudioSpec spec;

void sdl_callback(void *, Uint8 *stream, int len)
{
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    int wanted = len / (int)(sizeof(int16_t) * (size_t)ring_channels);
    while (wanted > 0) {
        int avail;
        if (write_pos > read_pos) {
            avail = write_pos - read_pos;
        } else if (write_pos < read_pos) {
            avail = ring_size - read_pos;
        } else {
            avail = ring_full ? ring_size - read_pos : 0;
        }
        ring_full = 0;
        const int n = avail < wanted ? avail : wanted;
        if (n == 0) {
            // An empty ring plays silence, never what it held before.
            memset(out, 0, sizeof(int16_t) * (size_t)wanted * (size_t)ring_channels);
            return;
        }
        const size_t samples = (size_t)n * (size_t)ring_channels;
        memcpy(out, ring + (size_t)read_pos * (size_t)ring_channels, sizeof(int16_t) * samples);
        out += samples;
        read_pos += n;
        if (read_pos == ring_size) {
            read_pos = 0;
        }
        wanted -= n;
    }
}

int sdl_init(const char *, int *speed, int *fragsize, int *fragnr, int *channels)
{
    SDL_AudioSpec desired;
    memset(&desired, 0, sizeof desired);
    desired.freq = *speed;
    desired.format = AUDIO_S16LSB;
    desired.channels = (Uint8)*channels;
    desired.samples = (Uint16)*fragsize;
    desired.callback = sdl_callback;
    desired.userdata = nullptr;
    memset(&spec, 0, sizeof spec);
    if (host->open_audio(&desired, &spec) < 0) {
        return 1;
    }
    // What SDL would convert for us is refused: the core then reports it.
    if (spec.format != AUDIO_S16LSB || spec.channels != desired.channels) {
        host->close_audio();
        return 1;
    }
    host->lock_audio();
    ring_channels = *channels;
    ring_size = *fragnr * *fragsize;
    ring = static_cast<int16_t *>(lib_calloc((size_t)ring_size * (size_t)ring_channels, sizeof(int16_t)));
    read_pos = 0;
    write_pos = 0;
    ring_full = 0;
    host->unlock_audio();
    *speed = spec.freq;
    host->pause_audio(0);
    return 0;
}

int sdl_write(int16_t *pbuf, size_t nr)
{
    size_t frames = nr / (size_t)ring_channels;
    host->lock_audio();
    while (frames > 0) {
        int space;
        if (write_pos < read_pos) {
            space = read_pos - write_pos;
        } else if (write_pos > read_pos) {
            space = ring_size - write_pos;
        } else {
            space = ring_full ? 0 : ring_size - write_pos;
        }
        const int n = (size_t)space < frames ? space : (int)frames;
        if (n == 0) {
            host->unlock_audio();
            host->delay(5);
            host->lock_audio();
            continue;
        }
        const size_t samples = (size_t)n * (size_t)ring_channels;
        memcpy(ring + (size_t)write_pos * (size_t)ring_channels, pbuf, sizeof(int16_t) * samples);
        pbuf += samples;
        write_pos += n;
        if (write_pos == ring_size) {
            write_pos = 0;
        }
        frames -= (size_t)n;
        if (write_pos == read_pos) {
            ring_full = 1;
        }
    }
    host->unlock_audio();
    return 0;
}

int sdl_bufferspace(void)
{
    host->lock_audio();
    int used = ring_full ? ring_size : write_pos - read_pos;
    if (used < 0) {
        used += ring_size;
    }
    const int space = ring_size - used;
    host->unlock_audio();
    return space;
}

void sdl_close(void)
{
    // Once SDL_CloseAudio returns the callback never runs again.
    host->close_audio();
    lib_free(ring);
    ring = nullptr;
    read_pos = 0;
    write_pos = 0;
    ring_size = 0;
    ring_full = 0;
}

int sdl_suspend(void)
{
    host->pause_audio(1);
    host->lock_audio();
    ring_full = 0;
    host->unlock_audio();
    return 0;
}

int sdl_resume(void)
{
    host->pause_audio(0);
    return 0;
}

} // namespace

const sound_device_t sound_device_sdl = {
    .name = "sdl",
    .init = sdl_init,
    .write = sdl_write,
    .dump = nullptr,
    .flush = nullptr,
    .bufferspace = sdl_bufferspace,
    .close = sdl_close,
    .suspend = sdl_suspend,
    .resume = sdl_resume,
    .need_attenuation = 1,
};

void sdlsound_set_host(const sdlsound_host_t *new_host)
{
    host = new_host != nullptr ? new_host : &sdl_host;
}

int sound_init_sdl_device(void)
{
    return sound_register_device(&sound_device_sdl);
}
