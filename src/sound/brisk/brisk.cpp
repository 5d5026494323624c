/*
 * Turns SID register writes into audio, one output sample per call of one_sample. brisk_store only
 * saves the byte and raises an update flag; the next sample lets setup_filter and setup_voice
 * derive steps, table pointers and envelope bounds from the registers, then advances phases,
 * applies sync, steps the envelopes and mixes. brisk_open gives a bare chip that must pass through
 * brisk_init before it can play. The look-up tables in brisk_tables are shared by all chips, so an
 * init with another rate or model changes them for every chip.
 */
#include "sound/brisk/brisk.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/maincpu.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "sound/sound.h"

brisk_tables_t brisk_tables;

namespace {

constexpr uint32_t NOISE_SEED = 0x7ffff8;
constexpr uint32_t ENV_MAX = 0x7fffffff;
constexpr uint32_t ENV_TOP_SEGMENT = 0x30000000;
// Lower ends of the decay segments below ENV_TOP_SEGMENT, in falling order. The closing 0
// guarantees that the search in env_segment stops.
constexpr uint32_t env_thresholds[5] = {0x1c000000, 0x0e000000, 0x08000000, 0x04000000, 0};
// Divisors for the per-sample envelope step, indexed by a register nibble: index 15 runs 4000
// times slower than index 0.
constexpr uint32_t env_times[16] = {1, 4, 8, 12, 19, 28, 34, 40, 50, 125, 250, 400, 500, 1500, 2500, 4000};

enum : unsigned {
    REG_CONTROL = 4,
    REG_FC_LO = 0x15,
    REG_FC_HI = 0x16,
    REG_RES_FILT = 0x17,
    REG_MODE_VOL = 0x18,
    REG_POTX = 0x19,
    REG_POTY = 0x1a,
    REG_OSC3 = 0x1b,
    REG_ENV3 = 0x1c,
};

enum : BYTE {
    CTRL_GATE = 0x01,
    CTRL_SYNC = 0x02,
    CTRL_RING = 0x04,
    CTRL_TEST = 0x08,
};

brisk_chip_t *chip_of(sound_t *psid)
{
    return reinterpret_cast<brisk_chip_t *>(psid);
}

// The register shifted n steps on, as the noise output and a sync see it.
uint32_t noise_shift(uint32_t reg, unsigned int n)
{
    if (n == 0) {
        return reg;
    }
    // Feeds in n bits at once, each the exclusive or of bits 22 and 17 as they would stand before
    // its own single shift. This holds for n up to 18. The register is not masked to 23 bits;
    // higher bits are never read back.
    return (reg << n) | (((reg >> (18 - n)) ^ (reg >> (23 - n))) & ((1u << n) - 1));
}

uint16_t noise_output(const brisk_voice_t *v)
{
    // The top four phase bits count sixteen noise steps per period without touching the register:
    // phase 0x50000000 sees it 5 steps on. The register itself moves 16 steps when the phase
    // wraps.
    const uint32_t s = noise_shift(v->noise_reg, v->phase >> 28);
    const brisk_tables_t &t = brisk_tables;
    return (uint16_t)((t.noise_low[s & 0xff] | t.noise_mid[(s >> 8) & 0xff] | t.noise_high[(s >> 16) & 0xff]) * 128);
}

uint16_t wave_output(const brisk_voice_t *v)
{
    if (v->noise) {
        return noise_output(v);
    }
    // A shift of 20 leaves a 12-bit index, and 31 leaves one bit for the two-entry silent table.
    // The exclusive or flips the wave while the ring source is in the upper half of its period;
    // ring[0] stays 0, so the lower half passes unchanged.
    return (uint16_t)(v->wave[(uint32_t)(v->phase + v->wave_offset) >> v->wave_shift]
                      ^ v->ring[v->ring_source->phase >> 31]);
}

// The piece of the exponential decay curve v lies on: its step shift and lower threshold.
void env_segment(uint32_t v, unsigned int *shift, uint32_t *threshold)
{
    if (v >= ENV_TOP_SEGMENT) {
        *shift = 0;
        *threshold = ENV_TOP_SEGMENT;
        return;
    }
    unsigned int i = 0;
    // For v = 0x10000000 the first threshold is too high and the second, 0x0e000000, fits, giving
    // shift 2: a quarter of the full rate until the envelope falls below 0x0e000000.
    while (env_thresholds[i] > v) {
        i++;
    }
    *shift = i + 1;
    *threshold = env_thresholds[i];
}

// Sets the step and bound that one_sample uses until the next boundary. Decay and sustain hand
// over to each other on opposite tests of env against level, so the recursion ends after one hop.
void set_envelope(brisk_voice_t *v, int phase)
{
    const brisk_chip_t *c = v->chip;
    const uint32_t level = c->level[v->sustain];
    unsigned int shift;
    uint32_t threshold;
    switch (phase) {
    case BRISK_ATTACK:
        v->env_step = (int32_t)c->rate[v->attack];
        // A rising envelope that passes ENV_MAX sets the sign bit and reads as negative, so a
        // bound of 0 catches the top of the attack.
        v->env_bound = 0;
        break;
    case BRISK_DECAY:
        if (v->env <= level) {
            set_envelope(v, BRISK_SUSTAIN);
            return;
        }
        env_segment(v->env, &shift, &threshold);
        v->env_step = -(int32_t)(c->rate[v->decay] >> shift);
        // The higher of the two ends comes first: either the sustain level is reached or the next,
        // slower segment starts.
        v->env_bound = (int32_t)(level > threshold ? level : threshold);
        break;
    case BRISK_SUSTAIN:
        // Lowering the sustain nibble during sustain restarts the decay. Raising it leaves the
        // envelope where it is.
        if (v->env > level) {
            set_envelope(v, BRISK_DECAY);
            return;
        }
        v->env_step = 0;
        v->env_bound = 0;
        break;
    case BRISK_RELEASE:
        if (v->env == 0) {
            set_envelope(v, BRISK_IDLE);
            return;
        }
        env_segment(v->env, &shift, &threshold);
        v->env_step = -(int32_t)(c->rate[v->release] >> shift);
        v->env_bound = (int32_t)threshold;
        break;
    default:
        phase = BRISK_IDLE;
        v->env_step = 0;
        v->env_bound = 0;
        break;
    }
    v->env_phase = (BYTE)phase;
}

// Runs when env, read as signed, has dropped below env_bound.
void envelope_boundary(brisk_voice_t *v)
{
    switch (v->env_phase) {
    case BRISK_ATTACK:
        v->env = ENV_MAX;
        set_envelope(v, BRISK_DECAY);
        break;
    case BRISK_DECAY:
    case BRISK_RELEASE:
        // A step past zero wraps to a negative value. Clamping it to 0 lets set_envelope turn
        // release into idle.
        if ((int32_t)v->env < 0) {
            v->env = 0;
        }
        // Entering the same phase again selects the next segment, or moves on to sustain or idle
        // if the level has been reached.
        set_envelope(v, v->env_phase);
        break;
    default:
        break;
    }
}

void setup_filter(brisk_chip_t *c)
{
    const brisk_tables_t &t = brisk_tables;
    c->volume = c->regs[REG_MODE_VOL] & 0x0f;
    // The mute bit silences voice 3 only while that voice is not routed through the filter.
    c->voice3_audible = !((c->regs[REG_MODE_VOL] & 0x80) && !(c->regs[REG_RES_FILT] & 0x04));
    if (!c->filters_on) {
        for (brisk_voice_t &v : c->v) {
            v.filter = 0;
        }
    } else {
        for (unsigned int n = 0; n < 3; n++) {
            c->v[n].filter = (c->regs[REG_RES_FILT] >> n) & 1;
        }
        c->filter_type = c->regs[REG_MODE_VOL] & 0x70;
        // The stored low and ref values belong to the previous type's equations, so a change of
        // type starts them from zero.
        if (c->filter_type != c->filter_prev_type) {
            c->filter_prev_type = c->filter_type;
            for (brisk_voice_t &v : c->v) {
                v.filter_low = 0.0f;
                v.filter_ref = 0.0f;
            }
        }
        // Gives 11 bits, at most 255 * 8 + 7 = 2047, the last index of the filter tables.
        c->cutoff = (uint16_t)(c->regs[REG_FC_HI] * 8 + (c->regs[REG_FC_LO] & 7));
        c->filter_dy = c->filter_type == 0x20 ? t.bandpass[c->cutoff] : t.lowpass[c->cutoff];
        c->filter_res = t.resonance[c->regs[REG_RES_FILT] >> 4] - c->filter_dy;
        if (c->filter_res < 1.0f) {
            c->filter_res = 1.0f;
        }
    }
    c->update = 0;
}

// Derives a voice's playing state from its seven registers. It needs regs and chip set, and leaves
// env and, without the test bit, phase alone so that a write does not restart the sound.
void setup_voice(brisk_voice_t *v)
{
    const brisk_chip_t *c = v->chip;
    brisk_tables_t &t = brisk_tables;
    const BYTE *r = v->regs;
    const BYTE control = r[REG_CONTROL];
    v->attack = r[5] >> 4;
    v->decay = r[5] & 0x0f;
    v->sustain = r[6] >> 4;
    v->release = r[6] & 0x0f;
    v->sync = (control & CTRL_SYNC) ? 1 : 0;
    // The phase is a fraction of a period scaled to 32 bits. With a 985248 Hz clock and 44100
    // samples a second, speed_factor is 5719; register value 4096 then steps 23425024 per sample,
    // about 240.5 Hz.
    v->phase_step = c->speed_factor * (uint32_t)(r[0] | (r[1] << 8));
    if (control & CTRL_TEST) {
        v->noise_reg = NOISE_SEED;
        v->phase_step = 0;
        v->phase = 0;
    }
    v->wave_shift = 20;
    v->noise = 0;
    v->wave_offset = 0;
    v->ring[1] = 0;
    // Ranges from 1 to 4096 and slides a 4096-entry window over an 8192-entry table. For pulse
    // width 2048, phase index 2047 lands on entry 4095, which is low, and 2048 on entry 4096,
    // which is high.
    const uint32_t q = 4096 - (uint32_t)(r[2] | ((r[3] & 0x0f) << 8));
    const uint16_t ring = (control & CTRL_RING) ? 0x7fff : 0;
    switch (control >> 4) {
    case 0:
        v->wave = t.silent;
        v->wave_shift = 31;
        break;
    case 1:
        v->wave = t.triangle;
        v->ring[1] = ring;
        break;
    case 2:
        v->wave = t.sawtooth;
        break;
    case 3:
        v->wave = t.tri_saw;
        v->ring[1] = ring;
        break;
    case 4:
        // The test bit selects the upper half directly, so the pulse stays high whatever its
        // width.
        v->wave = (control & CTRL_TEST) ? t.pulse + 4096 : t.pulse + q;
        break;
    case 5:
        v->wave = t.pulse_tri + q;
        v->wave_offset = q << 20;
        v->ring[1] = ring;
        break;
    case 6:
        v->wave = t.pulse_saw + q;
        v->wave_offset = q << 20;
        break;
    case 7:
        v->wave = t.pulse_tri_saw + q;
        v->wave_offset = q << 20;
        // Without new_chip this table holds only zeros, and a ring mask would turn that silence
        // into a square wave.
        v->ring[1] = c->new_chip ? ring : 0;
        break;
    case 8:
        v->noise = 1;
        // wave_output tests noise first, so this null pointer is never followed.
        v->wave = nullptr;
        v->wave_shift = 0;
        break;
    default:
        // Noise combined with anything locks the register at 0 until the test bit reseeds it.
        v->wave = t.silent;
        v->wave_shift = 31;
        v->noise_reg = 0;
        break;
    }

    const int gate = control & CTRL_GATE;
    switch (v->env_phase) {
    case BRISK_ATTACK:
    case BRISK_DECAY:
    case BRISK_SUSTAIN:
        if (!gate) {
            set_envelope(v, BRISK_RELEASE);
        } else if (v->gate_change) {
            set_envelope(v, BRISK_ATTACK);
        } else {
            // The rates or the sustain level may have changed, so the current phase gets a fresh
            // step and bound.
            set_envelope(v, v->env_phase);
        }
        break;
    default:
        set_envelope(v, gate ? (int)BRISK_ATTACK : (int)v->env_phase);
        break;
    }
    v->update = 0;
    v->gate_change = 0;
}

// Truncates toward zero; a filter that ran away gives 0 rather than an undefined conversion.
int32_t trunc_i32(float f)
{
    // The test is written as a negated range so that NaN, which fails every comparison, also gives
    // 0.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) {
        return 0;
    }
    return (int32_t)f;
}

// Keeps the low 8 bits.
signed char to_s8(float f)
{
    return (signed char)trunc_i32(f);
}

// Advances one voice's two-variable filter by a sample. low integrates ref, while ref follows what
// is left of the input after low and the damping term.
signed char filter_voice(brisk_chip_t *c, brisk_voice_t *v, signed char s)
{
    const float x = (float)s;
    const float dy = c->filter_dy;
    const float res = c->filter_res;
    float &low = v->filter_low;
    float &ref = v->filter_ref;
    switch (c->filter_type) {
    // A routed voice with no filter type selected contributes the midpoint, that is, silence.
    case 0x00:
        return 0;
    case 0x20:
        low = ref * dy + low;
        ref = ref + (x - low - ref * res * dy);
        return to_s8(ref - 0.25f * low);
    case 0x40: {
        low = (float)((double)(ref * dy) * 0.1 + (double)low);
        ref = ref + (x - low - ref * res * dy);
        const float y = ref - (float)(s / 8);
        // This type clamps, whereas the others let to_s8 wrap: there 200.0 would become -56.
        if (y < -128.0f) {
            return -128;
        }
        if (y > 127.0f) {
            return 127;
        }
        return to_s8(y);
    }
    default: {
        low = ref * dy + low;
        const float h = x - low;
        ref = ref + (h - ref * res) * dy;
        if (c->filter_type == 0x10 || c->filter_type == 0x30) {
            return to_s8(low);
        }
        if (c->filter_type == 0x60) {
            return to_s8(h);
        }
        // Types 0x50 and 0x70 end here and output the input less half of its high part.
        return to_s8(x - (float)(trunc_i32(h) >> 1));
    }
    }
}

int16_t one_sample(brisk_chip_t *c)
{
    // Register writes since the last sample are applied here in one go, however many there were.
    if (c->update) {
        setup_filter(c);
    }
    for (brisk_voice_t &v : c->v) {
        if (v.update) {
            setup_voice(&v);
        }
    }

    brisk_voice_t *v1 = &c->v[0], *v2 = &c->v[1], *v3 = &c->v[2];
    bool carry[3];
    for (unsigned int n = 0; n < 3; n++) {
        brisk_voice_t &v = c->v[n];
        const uint32_t before = v.phase;
        v.phase += v.phase_step;
        // An unsigned sum smaller than before means the phase wrapped. A step of 0 never counts as
        // a carry.
        carry[n] = v.phase < before;
        if (carry[n]) {
            v.noise_reg = brisk_noise_shift16(v.noise_reg);
        }
    }
    // Voice 1 syncs voice 2, voice 2 syncs voice 3, and voice 3 syncs voice 1. The carries were
    // all taken before any phase is zeroed.
    const bool sync2 = carry[0] && v2->sync;
    const bool sync3 = carry[1] && v3->sync;
    auto hard_sync = [](brisk_voice_t *v) {
        // The steps implied by the phase are folded into the register before the phase is lost, so
        // the noise carries on from the value just heard.
        v->noise_reg = noise_shift(v->noise_reg, v->phase >> 28);
        v->phase = 0;
    };
    if (carry[2] && v1->sync) {
        hard_sync(v1);
    }
    if (sync3) {
        hard_sync(v3);
    }
    if (sync2) {
        hard_sync(v2);
    }

    for (brisk_voice_t &v : c->v) {
        v.env += (uint32_t)v.env_step;
        // One signed comparison catches both an attack over the top and a fall below the bound.
        if ((int32_t)v.env < v.env_bound) {
            envelope_boundary(&v);
        }
    }

    uint32_t o[3];
    for (unsigned int n = 0; n < 3; n++) {
        const brisk_voice_t &v = c->v[n];
        // Level and wave are 15-bit values, so a product stays below 2^30 and the sum of three
        // still fits 32 bits.
        const uint32_t level = v.env >> 16;
        o[n] = level == 0 ? 0 : level * wave_output(&v);
    }
    if (!c->voice3_audible) {
        o[2] = 0;
    }

    if (!c->filters_on) {
        // Three voices give 0 to about 3070 after the shift, and 1536 centres that. Volume 15
        // keeps the result within about 23040 either way.
        return (int16_t)(uint16_t)((int)(((o[0] + o[1] + o[2]) >> 20) - 1536) * c->volume);
    }
    int sum = 0;
    for (unsigned int n = 0; n < 3; n++) {
        signed char s = brisk_tables.amplitude[o[n] >> 22];
        if (c->v[n].filter) {
            s = filter_voice(c, &c->v[n], s);
        }
        c->v[n].filter_out = s;
        sum += s + 128;
    }
    // Each voice adds 0 to 255 here; the factor 4 brings the sum to the scale of the unfiltered
    // path.
    return (int16_t)(uint16_t)((sum * 4 - 1536) * c->volume);
}

void build_filter_tables(int rate, int filters_on)
{
    brisk_tables_t &t = brisk_tables;
    const double log400 = std::log(400.0);
    for (int i = 0; i < 2048; i++) {
        const float fi = (float)i / 2048.0f;
        // The coefficient grows as 400 to the power i / 2048. At 44100 Hz entry 0 is about 0.067
        // and entry 1024 about 0.383; the top entries are held at 1.
        float lp = (float)((std::exp((double)fi * log400) / 60.0 + (double)0.05f) * 44100.0 / rate);
        if (lp < 0.01f) {
            lp = 0.01f;
        }
        if (lp > 1.0f) {
            lp = 1.0f;
        }
        t.lowpass[i] = lp;
    }
    float g = 0.002f;
    for (int j = 0; j < 2048; j++) {
        t.bandpass[j] = g * 44100.0f / (float)rate;
        g += 0.00010644531f;
    }
    float r = 2.0f;
    for (int k = 0; k < 16; k++) {
        t.resonance[k] = r;
        r -= 0.06666667f;
    }
    // Repeated float subtraction need not land exactly on 1, so the last entry is set outright.
    t.resonance[15] = 1.0f;
    for (int k = -128; k < 128; k++) {
        // With filters on, -128 becomes -89, which leaves headroom in the filter's signed 8-bit
        // results.
        t.amplitude[k + 128] = (signed char)(filters_on ? (int)(k * 0.7) : k);
    }
}

} // namespace

void brisk_build_wave_tables(int new_chip)
{
    brisk_tables_t &t = brisk_tables;

    t.silent[0] = t.silent[1] = 0;
    for (int i = 0; i < 4096; i++) {
        // Rises to 32752 at entry 2047, then falls from 32767 at entry 2048 to 15 at the end.
        t.triangle[i] = (uint16_t)(i < 2048 ? i * 16 : 0xffff - i * 16);
        t.sawtooth[i] = (uint16_t)(i * 8);
        t.tri_saw[i] = (uint16_t)(brisk_wave_tri_saw[i] * 128);
    }
    for (int i = 0; i < 4096; i++) {
        t.pulse[i] = 0;
        t.pulse[4096 + i] = 0x7fff;
        t.pulse_tri[i] = t.pulse_saw[i] = t.pulse_tri_saw[i] = 0;
        if (new_chip) {
            t.pulse_tri[4096 + i] = (uint16_t)(brisk_wave_8580_pulse_tri[i] * 128);
            t.pulse_saw[4096 + i] = (uint16_t)(brisk_wave_8580_pulse_saw[i] * 128);
            t.pulse_tri_saw[4096 + i] = (uint16_t)(brisk_wave_8580_pulse_tri_saw[i] * 128);
        } else {
            t.pulse_tri[4096 + i] = (uint16_t)(brisk_wave_6581_pulse_tri[i / 8] * 128);
            t.pulse_saw[4096 + i] = 0;
            t.pulse_tri_saw[4096 + i] = 0;
        }
    }
    for (int m = 0; m < 256; m++) {
        // The three tables gather register bits 22, 20, 16, 13, 11, 7, 4 and 2 into output bits 7
        // down to 0, so one noise value costs three look-ups.
        t.noise_low[m] = (BYTE)(((m >> 3) & 2) | ((m >> 5) & 4) | ((m >> 2) & 1));
        t.noise_mid[m] = (BYTE)((m & 8) | ((m >> 1) & 0x10));
        t.noise_high[m] = (BYTE)(((m & 0x10) << 2) | ((m << 1) & 0x80) | ((m & 1) << 5));
    }
    for (BYTE &p : t.bus_decay_period) {
        p = 13;
    }
}

namespace {

// Copies 32 register bytes from the caller. The voices have no chip or register pointers until
// brisk_init sets them.
sound_t *brisk_open(BYTE *registers)
{
    brisk_chip_t *c = static_cast<brisk_chip_t *>(lib_calloc(1, sizeof(brisk_chip_t)));
    memcpy(c->regs, registers, sizeof c->regs);
    return reinterpret_cast<sound_t *>(c);
}

int brisk_init(sound_t *psid, int speed, int cycles_per_sec)
{
    brisk_chip_t *c = chip_of(psid);
    // Below 1 Hz the speed factor would be a division by zero.
    if (speed < 1) {
        return 0;
    }
    // The product is taken in 64 bits because a clock of 2^24 Hz or more would overflow 32.
    c->speed_factor = (uint32_t)(((uint64_t)(uint32_t)cycles_per_sec * 256) / (uint32_t)speed);
    for (int i = 0; i < 16; i++) {
        // With speed_factor 5719, rate[0] is 22876000, so a full attack takes 94 samples, about
        // 2.1 ms at 44100 Hz.
        c->rate[i] = (c->speed_factor * 4000) / env_times[i];
        // Nibble 15 gives 0x7ffffff8, just below ENV_MAX.
        c->level[i] = (uint32_t)i * 0x08888888u;
    }
    c->update = 1;

    int filters = 0;
    if (resources_get_int("SidFilters", &filters) < 0) {
        return 0;
    }
    c->filters_on = filters;
    c->filter_type = 0;
    c->filter_prev_type = 0;
    c->cutoff = 0;
    c->filter_dy = 0.0f;
    c->filter_res = 0.0f;

    // Must precede setup_filter, which reads its coefficients from these tables.
    build_filter_tables(speed, filters);
    setup_filter(c);

    for (unsigned int n = 0; n < 3; n++) {
        brisk_voice_t &v = c->v[n];
        v.update = 1;
        v.filter_low = 0.0f;
        v.filter_ref = 0.0f;
        v.nr = n;
        v.noise_reg = NOISE_SEED;
        v.filter_out = 0;
        // The voices point into the chip's own block, so the chip must not be moved or copied to
        // another address after this.
        v.regs = c->regs + 7 * n;
        v.chip = c;
        v.ring_source = &c->v[(n + 2) % 3];
        setup_voice(&v);
        v.update = 0;
        v.gate_change = 0;
    }

    int model = 0;
    if (resources_get_int("SidModel", &model) < 0) {
        return 0;
    }
    c->new_chip = (model == 1 || model == 2) ? 1 : 0;
    brisk_build_wave_tables(c->new_chip);
    return 1;
}

void brisk_close(sound_t *psid)
{
    lib_free(psid);
}

BYTE decayed_bus_value(brisk_chip_t *c)
{
    // The decay is worked out only when a read asks for it, catching up on all the periods that
    // have passed.
    while (c->bus_decay != 0
           && (int32_t)(maincpu_clk - (c->bus_clock + brisk_tables.bus_decay_period[c->bus_decay])) > 0) {
        // Each step clears one bit, lowest first: a count of 8 masks with 0xfe, 7 with 0xfd, and 1
        // with 0x7f. Of a written 0xff, 0xfe is left after 14 clocks and 0xfc after 27.
        c->bus_value &= (BYTE)(0xfeff >> c->bus_decay);
        c->bus_clock += brisk_tables.bus_decay_period[c->bus_decay];
        c->bus_decay--;
    }
    return c->bus_value;
}

BYTE brisk_read(sound_t *psid, WORD addr)
{
    brisk_chip_t *c = chip_of(psid);
    brisk_voice_t *v3 = &c->v[2];
    switch (addr) {
    case REG_POTX:
    case REG_POTY:
        return 0xff;
    case REG_ENV3:
        return (BYTE)(v3->env >> 23);
    case REG_OSC3: {
        // The voice is moved on within the current sample, read, and put back, so reading does not
        // disturb the sound.
        const uint32_t phase = v3->phase, noise_reg = v3->noise_reg;
        const uint32_t add = ((uint32_t)sound_sample_position() * v3->phase_step) & 0xffff;
        v3->phase += add;
        if (v3->noise && v3->phase < phase) {
            v3->noise_reg = brisk_noise_shift16(v3->noise_reg);
        }
        const BYTE value = (BYTE)(wave_output(v3) >> 7);
        v3->phase = phase;
        v3->noise_reg = noise_reg;
        return value;
    }
    default:
        return decayed_bus_value(c);
    }
}

void brisk_store(sound_t *psid, WORD addr, BYTE byte)
{
    brisk_chip_t *c = chip_of(psid);
    const unsigned int r = addr;
    if (r <= 20) {
        brisk_voice_t &v = c->v[r / 7];
        // Compares with the byte still stored, so it must come before the register is overwritten.
        // Address 18 is voice 3's control register: 18 / 7 = 2, 18 % 7 = 4.
        if (r % 7 == REG_CONTROL && ((byte ^ c->regs[r]) & CTRL_GATE)) {
            v.gate_change = 1;
        }
        v.update = 1;
    } else {
        c->update = 1;
    }
    // The cartridge sound chips' registers come through here too; only the SID's own 32 are
    // kept.
    if (r < sizeof c->regs) {
        c->regs[r] = byte;
    }
    c->bus_value = byte;
    c->bus_decay = 8;
    c->bus_clock = maincpu_clk;
}

// Writing zeros through brisk_store raises the update flags and drops the gates, so sounding
// voices go into release; phases and envelopes are not cleared here.
void brisk_reset(sound_t *psid, CLOCK cpu_clk)
{
    for (WORD r = 0; r < 32; r++) {
        brisk_store(psid, r, 0);
    }
    // brisk_store stamped the bus with maincpu_clk; the caller's clock replaces it.
    chip_of(psid)->bus_clock = cpu_clk;
}

int brisk_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *)
{
    brisk_chip_t *c = chip_of(psid);
    for (int i = 0; i < nr; i++) {
        // Slots between the strides are left untouched for other channels.
        pbuf[i * interleave] = one_sample(c);
    }
    return nr;
}

void brisk_prevent_clk_overflow(sound_t *psid, CLOCK sub)
{
    // Must match the amount taken from the main clock, or the bus value would decay at the wrong
    // time.
    chip_of(psid)->bus_clock -= sub;
}

char *brisk_dump_state(sound_t *psid)
{
    const brisk_chip_t *c = chip_of(psid);
    char line[160];
    snprintf(line, sizeof line, "#SID: clk=%ld v=%d s3=%d\n", (long)maincpu_clk, c->volume, c->voice3_audible);
    std::string text = line;
    for (const brisk_voice_t &v : c->v) {
        const unsigned int pw = (unsigned int)(v.regs[2] | ((v.regs[3] & 0x0f) << 8));
        snprintf(line, sizeof line, "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%\n", (int)v.nr,
                 (double)v.env * 100.0 / 2147483647.0, "ADSRI"[v.env_phase < 5 ? v.env_phase : 4],
                 (double)v.phase_step / ((double)c->speed_factor * 16.0), "0123456789abcdef"[v.regs[REG_CONTROL] >> 4],
                 (double)v.phase * 100.0 / 4294967295.0, (double)pw / 40.95);
        text += line;
    }
    return lib_stralloc(text.c_str());
}

void brisk_state_read(sound_t *, sid_engine_state_t *)
{
}

void brisk_state_write(sound_t *, sid_engine_state_t *)
{
}

} // namespace

uint32_t brisk_noise_value(uint32_t reg, unsigned int n)
{
    const uint32_t s = noise_shift(reg, n);
    const brisk_tables_t &t = brisk_tables;
    return (uint32_t)(t.noise_low[s & 0xff] | t.noise_mid[(s >> 8) & 0xff] | t.noise_high[(s >> 16) & 0xff]);
}

uint32_t brisk_noise_shift16(uint32_t reg)
{
    // noise_shift with n fixed at 16, the steps of one whole phase period.
    return (reg << 16) | (((reg >> 2) ^ (reg >> 7)) & 0xffff);
}

const sid_engine_t brisk_hooks = {
    .open = brisk_open,
    .init = brisk_init,
    .close = brisk_close,
    .read = brisk_read,
    .store = brisk_store,
    .reset = brisk_reset,
    .calculate_samples = brisk_calculate_samples,
    .prevent_clk_overflow = brisk_prevent_clk_overflow,
    .dump_state = brisk_dump_state,
    .state_read = brisk_state_read,
    .state_write = brisk_state_write,
};
