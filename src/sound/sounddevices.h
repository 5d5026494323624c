#ifndef ZUVO_SOUND_SOUNDDEVICES_H
#define ZUVO_SOUND_SOUNDDEVICES_H

// The ten sound devices. Each init function registers its device with the core; the records are
// visible so tests can drive a device directly.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "sound/sound.h"

int sound_init_sdl_device(void);
int sound_init_uss_device(void);
int sound_init_dummy_device(void);
int sound_init_fs_device(void);
int sound_init_dump_device(void);
int sound_init_wav_device(void);
int sound_init_voc_device(void);
int sound_init_iff_device(void);
int sound_init_aiff_device(void);
int sound_init_movie_device(void);

extern const sound_device_t sound_device_sdl;
extern const sound_device_t sound_device_uss;
extern const sound_device_t sound_device_dummy;
extern const sound_device_t sound_device_fs;
extern const sound_device_t sound_device_dump;
extern const sound_device_t sound_device_wav;
extern const sound_device_t sound_device_voc;
extern const sound_device_t sound_device_iff;
extern const sound_device_t sound_device_aiff;
extern const sound_device_t sound_device_movie;

// SDL audio as the "sdl" device calls it. The callback runs on SDL's audio thread; lock and unlock
// keep it out while the emulation thread moves the ring's positions.
struct SDL_AudioSpec;
typedef struct sdlsound_host_s {
    int (*open_audio)(struct SDL_AudioSpec *desired, struct SDL_AudioSpec *obtained);
    void (*close_audio)(void);
    void (*pause_audio)(int pause_on);
    void (*lock_audio)(void);
    void (*unlock_audio)(void);
    void (*delay)(uint32_t ms);
} sdlsound_host_t;
// Null restores SDL's own calls.
void sdlsound_set_host(const sdlsound_host_t *host);

// The OSS system calls of the "uss" device.
struct stat;
typedef struct usssound_host_s {
    int (*stat)(const char *path, struct stat *st);
    int (*open)(const char *path, int flags, mode_t mode);
    int (*ioctl)(int fd, unsigned long request, void *arg);
    ssize_t (*write)(int fd, const void *buf, size_t count);
    int (*close)(int fd);
} usssound_host_t;
// Null restores the system's calls.
void usssound_set_host(const usssound_host_t *host);

// A movie writer's audio bridge ("soundmovie"). Nothing in this program registers one.
typedef struct soundmovie_buffer_s {
    int16_t *buffer;
    int size;
    int used;
} soundmovie_buffer_t;

typedef struct soundmovie_funcs_s {
    int (*init)(int speed, int channels, soundmovie_buffer_t **audio_in);
    int (*encode)(soundmovie_buffer_t *audio_in);
    void (*close)(void);
} soundmovie_funcs_t;

int soundmovie_start(const soundmovie_funcs_t *funcs);
int soundmovie_stop(void);

#endif
