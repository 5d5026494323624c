#ifndef ZUVO_SOUND_BRISK_BRISK_H
#define ZUVO_SOUND_BRISK_BRISK_H

// Brisk: the fast, sample-based SID engine. One output sample at a time from 32-bit phase
// accumulators, table look-ups and a piecewise-exponential envelope; a single-precision filter
// for the voices routed through it. Not cycle based: it makes the samples it is asked for.
// Not emulated: the analogue filter curves of real chips, the ADSR delay bug, the 8580's delayed
// write and any timing finer than one sample (OSC3 reads excepted).

#include <cstdint>
#include <type_traits>

#include "frame/types.h"
#include "sound/sidengine.h"

typedef struct brisk_chip_s brisk_chip_t;

enum {
    BRISK_ATTACK = 0,
    BRISK_DECAY = 1,
    BRISK_SUSTAIN = 2,
    BRISK_RELEASE = 3,
    BRISK_IDLE = 4
};

typedef struct brisk_voice_s {
    brisk_chip_t *chip;
    struct brisk_voice_s *ring_source;  // the previous voice
    uint32_t nr;
    uint32_t phase;
    uint32_t phase_step;
    BYTE noise;
    uint32_t env;        // 0 to 0x7fffffff
    int32_t env_step;    // added every sample
    int32_t env_bound;
    BYTE sync;
    BYTE filter;
    BYTE update;
    BYTE gate_change;
    BYTE env_phase;
    BYTE attack, decay, sustain, release;
    BYTE *regs;          // its seven register bytes
    uint32_t noise_reg;
    const uint16_t *wave;
    uint32_t wave_offset;
    uint32_t wave_shift; // 20, 31 (silent) or 0 (noise)
    uint16_t ring[2];
    signed char filter_out;
    float filter_low;
    float filter_ref;
} brisk_voice_t;

struct brisk_chip_s {
    brisk_voice_t v[3];
    BYTE regs[32];
    BYTE voice3_audible;
    BYTE volume;
    uint32_t rate[16];
    uint32_t level[16];
    uint32_t speed_factor;
    BYTE update;
    BYTE new_chip;
    BYTE bus_value;
    BYTE bus_decay;
    CLOCK bus_clock;
    int32_t filters_on;
    float filter_dy;
    float filter_res;
    BYTE filter_type;
    BYTE filter_prev_type;
    uint16_t cutoff;
};

static_assert(std::is_trivially_copyable_v<brisk_chip_t>);

// The tables every chip shares, rebuilt by each init (visible for tests).
typedef struct brisk_tables_s {
    uint16_t silent[2];
    uint16_t triangle[4096];
    uint16_t sawtooth[4096];
    uint16_t tri_saw[4096];
    uint16_t pulse[8192];
    uint16_t pulse_tri[8192];
    uint16_t pulse_saw[8192];
    uint16_t pulse_tri_saw[8192];
    BYTE noise_low[256];
    BYTE noise_mid[256];
    BYTE noise_high[256];
    BYTE bus_decay_period[9];
    float lowpass[2048];
    float bandpass[2048];
    float resonance[16];
    signed char amplitude[256];
} brisk_tables_t;

extern brisk_tables_t brisk_tables;

// The waveform, noise and bus tables for a chip model (init's last step).
void brisk_build_wave_tables(int new_chip);

// The combined waveforms' 8-bit output levels by 12-bit phase (the 6581 pulse+triangle by
// phase / 8), made by tests/tools/brisk-wavegen.
extern const BYTE brisk_wave_tri_saw[4096];
extern const BYTE brisk_wave_8580_pulse_tri[4096];
extern const BYTE brisk_wave_8580_pulse_saw[4096];
extern const BYTE brisk_wave_8580_pulse_tri_saw[4096];
extern const BYTE brisk_wave_6581_pulse_tri[512];

// The noise output of a voice at phase shift n (0-15) of its register, before scaling.
uint32_t brisk_noise_value(uint32_t reg, unsigned int n);
uint32_t brisk_noise_shift16(uint32_t reg);

#endif
