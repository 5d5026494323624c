#ifndef ZUVO_SOUND_SOUND_H
#define ZUVO_SOUND_SOUND_H

// The sound core: register accesses of the emulated sound chips become 16-bit samples, clocked by
// the main CPU, and go out in whole fragments to one playback device and, optionally, one
// recording device. Everything runs on the emulation thread; only the SDL device has a second one.

#include <cstdint>
#include <ctime>

#include "frame/types.h"

struct sound_s;
typedef struct sound_s sound_t;

// One constant record per device, owned by the device's module. Counts passed to write are
// samples over all channels; bufferspace answers sample frames. Absent operations are null.
typedef struct sound_device_s {
    const char *name;
    int (*init)(const char *param, int *speed, int *fragsize, int *fragnr, int *channels);
    int (*write)(int16_t *pbuf, size_t nr);
    int (*dump)(WORD addr, BYTE byte, CLOCK clks);
    int (*flush)(char *state);
    int (*bufferspace)(void);
    void (*close)(void);
    int (*suspend)(void);
    int (*resume)(void);
    int need_attenuation;
} sound_device_t;

// What the core calls of the machine (the sound-machine layer) and of the host clock; tests swap
// in a fake engine and a fake time.
typedef struct sound_host_s {
    sound_t *(*open)(int chipno);
    int (*init)(sound_t *psid, int speed, int cycles_per_sec);
    void (*close)(sound_t *psid);
    int (*calculate_samples)(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
    void (*store)(sound_t *psid, WORD addr, BYTE value);
    BYTE (*read)(sound_t *psid, WORD addr);
    void (*reset)(sound_t *psid, CLOCK cpu_clk);
    char *(*dump_state)(sound_t *psid);
    void (*prevent_clk_overflow)(sound_t *psid, CLOCK sub);
    int (*cycle_based)(void);
    int (*channels)(void);
    void (*enable)(int enable);
    time_t (*time)(time_t *t);
} sound_host_t;

// Null restores the machine's calls.
void sound_set_host(const sound_host_t *host);

// Set by settings whose change needs the device reopened, or only the engines re-initialised,
// at the next flush.
extern int sound_state_changed;
extern int sid_state_changed;

int sound_resources_init(void);
int sound_cmdline_options_init(void);
void sound_resources_shutdown(void);

void sound_init(unsigned int clock_rate, unsigned int ticks_per_frame);
void sound_set_machine_parameter(long clock_rate, long ticks_per_frame);
void sound_set_relative_speed(int speed);
void sound_set_warp_mode(int on);
double sound_flush(void);
void sound_suspend(void);
void sound_resume(void);
void sound_reset(void);
// Opens sound at once (a snapshot load); 0 on success.
int sound_open(void);
void sound_close(void);
void sound_snapshot_prepare(void);
void sound_snapshot_finish(void);

int sound_store(WORD addr, BYTE value, int chipno);
int sound_read(WORD addr, int chipno);
int sound_sample_position(void);
sound_t *sound_get_psid(unsigned int chipno);

int sound_register_device(const sound_device_t *device);
int sound_device_num(void);
const char *sound_device_name(unsigned int num);

#endif
