/*
 * Emulates a SID in floating point and plugs it into the sound system through a table of hooks.
 * Register writes are decoded into voice and filter fields; clock_one() then advances envelopes
 * and oscillators, applies hard sync, and sends the three voices through the filter and the output
 * stage. Two sampling loops call it once per chip cycle and turn the results into 16-bit samples.
 * The waveform and DAC tables are shared globals with the model and nonlinearity baked in, so a
 * change of either must be followed by a rebuild. The adapter at the end wraps a chip in an opaque
 * handle and configures it from the user's settings.
 */
#include "sound/sidrafp/sidrafp.h"

#include <cmath>
#include <cstring>
#include <new>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"

namespace {

// Shared by every chip: the one set up last decides them.
float wftable[11][4096];
// Level of each single waveform bit, lowest first. Waveform levels are sums of these, so a change
// here reaches wftable only through rebuild_wftable().
float dac[12];
// Level for each value of the 8-bit envelope counter, looked up whenever the counter steps.
float env_dac[256];

// Tuning of the combined-waveform model in output_bits(): threshold is the level at which a bit
// turns on, pulse_strength the pull of the pulse line, top_bit the gain of bit 11, distance how
// fast the influence of neighbouring bits falls off, and mix the share a bit keeps against the one
// below it.
struct wave_params_t {
    float threshold, pulse_strength, top_bit, distance, mix;
};

// Rows: waveform 3, 5, 6, 7, then every other waveform; 6581 block first.
const wave_params_t wave_params[2][5] = {
    {{0.880815f, 0.0f, 0.0f, 0.3279614f, 0.5999545f},
     {0.8924618f, 2.014781f, 1.003332f, 0.02992322f, 0.0f},
     {0.8646501f, 1.712586f, 1.137704f, 0.02845423f, 0.0f},
     {0.9527834f, 1.794777f, 0.0f, 0.09806272f, 0.7752482f},
     {0.5f, 0.0f, 1.0f, 0.0f, 0.0f}},
    {{0.9781665f, 0.0f, 0.9899469f, 8.087667f, 0.8226412f},
     {0.9097769f, 2.039997f, 0.9584096f, 0.1765447f, 0.0f},
     {0.9231212f, 2.084788f, 0.9493895f, 0.1712518f, 0.0f},
     {0.9845552f, 1.415612f, 0.9703883f, 3.68829f, 0.8265008f},
     {0.5f, 0.0f, 1.0f, 0.0f, 0.0f}},
};

// Output history length in cycles. It must stay a power of two because push_sample() wraps with
// RING - 1, and it bounds the FIR length.
const int RING = 4096;

// Snaps decayed filter state to zero before it can reach the denormal range, where float
// arithmetic is slow on many processors.
inline float flush_tiny(float v)
{
    return (v > -1e-12f && v < 1e-12f) ? 0.0f : v;
}

// The first test is negated so that NaN also lands there and becomes 0. Both limits are handled
// before the cast, which would be undefined out of range; in between, the fraction is cut off
// towards zero.
inline int16_t clamp_sample(float v)
{
    if (!(v > -32768.0f)) {
        return v != v ? 0 : -32768;
    }
    if (v >= 32767.0f) {
        return 32767;
    }
    return (int16_t)(int)v;
}

// Float to the bit pattern's integer without undefined behaviour outside int32.
inline float fastexp_bits(float v)
{
    int32_t bits;
    if (!(v > -2147483648.0f)) {
        bits = v != v ? 0 : INT32_MIN;
    } else if (v >= 2147483648.0f) {
        bits = INT32_MAX;
    } else {
        bits = (int32_t)v;
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Modified Bessel function of order zero, summed as a power series. Each term is the previous one
// times (x/2k) squared: for x = 2 they run 1, 1, 1/4, 1/36. The sum ends once a term is below
// 1e-10 of the total, and x = 0 gives 1.
double bessel_i0(double x)
{
    double sum = 1.0, u = 1.0, half = x / 2.0;
    for (int k = 1;; k++) {
        const double t = half / k;
        u *= t * t;
        sum += u;
        if (u < 1e-10 * sum) {
            return sum;
        }
    }
}

} // namespace

float convolve(const float *a, const float *b, int n)
{
    float out = 0.0f;
    for (int i = 0; i < n; i++) {
        out += a[i] * b[i];
    }
    return out;
}

// Approximates e to the power x by computing the float's bit pattern. The factor is 2^23 / ln 2,
// so adding ln 2 to x raises the exponent field by one; the constant is the exponent bias, lowered
// a little to spread the error. At x = 0 the result is about 0.971, not 1.
float sidrafp_fastexp(float x)
{
    return fastexp_bits(x * 12102203.0f + 1064866816.0f);
}

// Exposes the shared table as one flat run of 11 rows of 4096 floats. The contents change whenever
// a chip is set up with another model or DAC.
const float *sidrafp_wftable(void)
{
    return &wftable[0][0];
}

const float *sidrafp_dac(void)
{
    return dac;
}

const float *sidrafp_env_dac(void)
{
    return env_dac;
}

float SIDFP::kinked_dac(int input, float nonlinearity, int bits)
{
    float weight = 1.0f, value = 0.0f, scale = 1.0f;
    for (int i = 0; i < bits; i++) {
        if (input & (1 << i)) {
            value += weight;
        }
        weight *= 2.0f * nonlinearity;
        scale *= 2.0f;
    }
    if (bits == 0) {
        return 0.0f;
    }
    return nonlinearity * nonlinearity * scale * value / weight;
}

// ---------------------------------------------------------------- waveform

WaveformGeneratorFP::WaveformGeneratorFP()
{
    reset();
    model = SIDFP_MOS6581;
    wave_zero = -896.0f;
}

// wave_zero moves the model's silent DAC input to zero: 896 is 0x380 and 2048 is 0x800. It is
// baked into wftable, so the table must be rebuilt afterwards.
void WaveformGeneratorFP::set_chip_model(int m)
{
    model = m;
    wave_zero = m == SIDFP_MOS6581 ? -896.0f : -2048.0f;
}

// Stores the bits one at a time, since output_bits() yields fractional bits that have to be
// weighted separately.
void WaveformGeneratorFP::set_nonlinearity(float nonlinearity)
{
    for (int i = 0; i < 12; i++) {
        dac[i] = SIDFP::kinked_dac(1 << i, nonlinearity, 12);
    }
}

void WaveformGeneratorFP::reset()
{
    shift_register = 0x7FFFFF;
    // One more than the largest 24-bit accumulator, so output() finds the accumulator below it and
    // picks the row for pulse low.
    pulse_compare = 0x1000000;
    accumulator = previous = 0;
    readback = 0;
    held_output = 0.0f;
    test_countdown = 0;
    freq = pw = 0;
    waveform = test = sync = 0;
    ring_mask = 0;
}

// Turns pulse width and test bit into the one number output() compares with the accumulator. With
// pw = 0x800 the limit is 0x800000: 0x7FFFFF is low, 0x800000 high. Test gives 0, which forces the
// pulse high. It must run after any change to waveform, test or pw.
void WaveformGeneratorFP::update_pulse_compare()
{
    if ((waveform & 4) == 0) {
        pulse_compare = 0x1000000;
    } else if (test) {
        pulse_compare = 0;
    } else {
        pulse_compare = (uint32_t)pw << 12;
    }
}

void WaveformGeneratorFP::writePW_LO(uint8_t value)
{
    pw = (uint16_t)((pw & 0xF00) | value);
    update_pulse_compare();
}

void WaveformGeneratorFP::writePW_HI(uint8_t value)
{
    pw = (uint16_t)(((value & 0x0F) << 8) | (pw & 0xFF));
    update_pulse_compare();
}

// Works out the twelve DAC input bits as levels from 0 to 1 for waveforms 1 to 7. Plain shapes
// come out as clean bits; combined ones let the bits pull on each other first. The arithmetic is
// too heavy for each cycle, so playback uses the table built from it and only OSC3 reads call it
// directly.
void WaveformGeneratorFP::output_bits(unsigned int w, uint32_t a, uint32_t pulse_width, float o[12]) const
{
    const uint32_t top = a >> 12;
    if (w == 4) {
        // Pulse alone drives all twelve bits together, so none of the blending below applies.
        const float v = top >= pulse_width ? 1.0f : 0.0f;
        for (int i = 0; i < 12; i++) {
            o[i] = v;
        }
        return;
    }
    const int row = w == 3 ? 0 : w == 5 ? 1 : w == 6 ? 2 : w == 7 ? 3 : 4;
    const wave_params_t &p = wave_params[model == SIDFP_MOS6581 ? 0 : 1][row];
    for (int i = 0; i < 12; i++) {
        o[i] = (float)((top >> i) & 1);
    }
    // Triangle is the sawtooth moved up one bit and inverted in the upper half. The loop runs
    // downwards so that each bit is read before it is overwritten: 0x801 becomes 0xFFC.
    if ((w & 3) == 1) {
        const bool invert = (a & 0x800000) != 0;
        for (int i = 10; i >= 0; i--) {
            o[i + 1] = invert ? 1.0f - o[i] : o[i];
        }
        o[0] = 0.0f;
    }
    // Sawtooth and triangle together tie each bit to the one below. Going upwards in place means
    // o[i - 1] is already mixed, so low bits leak into all those above them.
    if ((w & 3) == 3) {
        o[0] = p.mix * o[0];
        for (int i = 1; i < 12; i++) {
            o[i] = (1.0f - p.mix) * o[i - 1] + p.mix * o[i];
        }
    }
    o[11] = p.top_bit * o[11];
    if (w == 3 || w >= 5) {
        // Weight of a neighbour k places away. With distance 0.328, one place counts about 0.75
        // and two places about 0.43.
        float d[13];
        for (int k = 0; k <= 12; k++) {
            d[k] = 1.0f / (1.0f + (float)(k * k) * p.distance);
        }
        const float pulse = w >= 5 ? p.pulse_strength * (top >= pulse_width ? 1.0f : -1.0f) : 0.0f;
        float n[12];
        // Each bit becomes the weighted mean of all twelve. The results go into a separate array
        // so that later bits still see the unblended levels.
        for (int i = 0; i < 12; i++) {
            float sum = 0.0f, weight = 0.0f;
            for (int j = 0; j < 12; j++) {
                const float dk = d[i > j ? i - j : j - i];
                sum += dk * o[j];
                weight += dk;
            }
            // The pulse line joins as a thirteenth neighbour just above bit 11, pulling up when
            // high and down when low.
            if (w >= 5) {
                sum += d[12 - i] * pulse;
                weight += d[12 - i];
            }
            n[i] = sum / weight;
        }
        for (int i = 0; i < 12; i++) {
            o[i] = (n[i] + o[i]) * 0.5f;
        }
    }
    // A steep ramp instead of a hard switch: a bit at the threshold gives 0.5, and 1/1024 either
    // side already reaches 0 or 1. With the plain row's threshold of 0.5, clean bits pass
    // unchanged.
    for (int i = 0; i < 12; i++) {
        float v = (o[i] - p.threshold) * 512.0f + 0.5f;
        o[i] = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    }
}

void WaveformGeneratorFP::rebuild_wftable()
{
    // The table depends only on the model and the DAC; each init asks twice for the same one.
    static bool built = false;
    static int built_model;
    static float built_dac[12];
    if (built && built_model == model && std::memcmp(built_dac, dac, sizeof dac) == 0) {
        return;
    }
    built = true;
    built_model = model;
    std::memcpy(built_dac, dac, sizeof dac);
    float o[12];
    // Rows 0-6 hold waveforms 1-7 with the pulse low, rows 7-10 waveforms 4-7 with it high.
    // output() relies on this layout when it adds -1 or 3 to the waveform number.
    for (unsigned int w = 1; w <= 7; w++) {
        for (uint32_t p = 0; p < 4096; p++) {
            // A width of 4096 exceeds the largest phase of 4095, so the pulse stays low; the width
            // of 0 further down keeps it high.
            output_bits(w, p << 12, 4096, o);
            float sum = 0.0f;
            for (int i = 0; i < 12; i++) {
                sum += o[i] * dac[i];
            }
            wftable[w - 1][p] = sum + wave_zero;
            if (w >= 4) {
                output_bits(w, p << 12, 0, o);
                sum = 0.0f;
                for (int i = 0; i < 12; i++) {
                    sum += o[i] * dac[i];
                }
                wftable[w + 3][p] = sum + wave_zero;
            }
        }
    }
}

// Recomputes the bits because wftable holds only their summed level. The result is the upper eight
// of the twelve, each counted as set above 0.5.
uint8_t WaveformGeneratorFP::read_bits(uint32_t a, uint32_t pulse_width) const
{
    float o[12];
    output_bits(waveform, a, pulse_width, o);
    uint8_t v = 0;
    for (int k = 0; k < 8; k++) {
        if (o[k + 4] > 0.5f) {
            v |= (uint8_t)(1 << k);
        }
    }
    return v;
}

// Waveform 0 and the noise waveforms return the stored byte: the first has no live output, and for
// the others noise_output() keeps it current. A set test bit reads as pulse width 0, hence pulse
// high.
uint8_t WaveformGeneratorFP::readOSC6581(const WaveformGeneratorFP &source) const
{
    if (waveform == 0 || waveform > 7) {
        return readback;
    }
    return read_bits(accumulator ^ (source.accumulator & ring_mask), test ? 0 : pw);
}

// Same as the 6581 read except that both oscillators are taken at their phase before the last
// step, so the value lags a cycle.
uint8_t WaveformGeneratorFP::readOSC8580(const WaveformGeneratorFP &source) const
{
    if (waveform == 0 || waveform > 7) {
        return readback;
    }
    return read_bits(previous ^ (source.previous & ring_mask), test ? 0 : pw);
}

// Gathers register bits 20, 18, 14, 11, 9, 5, 2 and 0 into a byte, so 0x7FFFFF gives 0xFF. The
// byte is kept for OSC3 reads and, as the upper eight DAC bits, for the audio level; the lower
// four DAC bits stay zero.
void WaveformGeneratorFP::noise_output()
{
    const uint32_t s = shift_register;
    const uint8_t out = (uint8_t)(((s >> 13) & 0x80) | ((s >> 12) & 0x40) | ((s >> 9) & 0x20) | ((s >> 7) & 0x10) |
                                  ((s >> 6) & 0x08) | ((s >> 3) & 0x04) | ((s >> 1) & 0x02) | (s & 0x01));
    readback = out;
    float level = wave_zero;
    for (int k = 0; k < 8; k++) {
        if (out & (1 << k)) {
            level += dac[k + 4];
        }
    }
    held_output = level;
}

// Refreshes the noise state, with or without a shift. Bits that the shift pushes above 22 may
// remain, as neither the feedback nor the taps look at them.
void WaveformGeneratorFP::clock_noise(bool step)
{
    if (step) {
        shift_register = (shift_register << 1) |
                         ((((shift_register >> 22) | test) ^ (shift_register >> 17)) & 1);
    }
    // Noise combined with another waveform clears all eight tapped bits. The cleared bits then
    // move on with later shifts, so the damage persists after the combination is deselected.
    if (waveform > 8) {
        shift_register &= 0x6BB5DA;
    }
    // The register keeps running without noise selected, but the stored level must not change:
    // waveform 0 still plays it.
    if (waveform < 8) {
        return;
    }
    noise_output();
}

float WaveformGeneratorFP::output(const WaveformGeneratorFP &source) const
{
    if (waveform == 0 || waveform > 7) {
        return held_output;
    }
    const uint32_t a = accumulator ^ (source.accumulator & ring_mask);
    // The comparison uses this voice's own accumulator, while the table index includes ring
    // modulation; the modulator therefore does not shift the pulse edge.
    const unsigned int row = waveform + (accumulator < pulse_compare ? -1 : 3);
    return wftable[row][a >> 12];
}

// previous is saved before the step because the noise clock here, hard sync in clock_one() and the
// 8580 read all need the phase before it. A rise of accumulator bit 19 shifts the noise register
// once.
void WaveformGeneratorFP::clock()
{
    if (!test) {
        previous = accumulator;
        accumulator = (accumulator + freq) & 0xFFFFFF;
        if ((~previous & accumulator) & 0x080000) {
            clock_noise(true);
        }
    } else if (test_countdown != 0 && --test_countdown == 0) {
        shift_register |= 0x7FFFFF;
        clock_noise(false);
    }
}

void WaveformGeneratorFP::writeCONTROL_REG(const WaveformGeneratorFP &source, uint8_t value)
{
    const uint8_t new_waveform = value >> 4;
    // Switching to waveform 0 leaves the last level standing. It has to be captured first, since
    // both calls depend on the old waveform, ring mask and test bit. Coming from noise, the stored
    // values are already current.
    if (new_waveform == 0 && waveform >= 1 && waveform <= 7) {
        readback = readOSC6581(source);
        held_output = output(source);
    }
    waveform = new_waveform;
    // Ring modulation needs triangle without sawtooth. Since waveform has just been updated, the
    // new selection decides.
    ring_mask = ((value & 0x04) && (waveform & 3) == 1) ? 0x800000 : 0;
    sync = (value >> 1) & 1;
    const uint8_t new_test = (value >> 3) & 1;
    if (new_test) {
        // Only a rising test bit restarts the countdown and clears the phase; writing it again
        // while set leaves the count running.
        if (!test) {
            test_countdown = 200000;
            accumulator = 0;
        }
    } else if (test) {
        shift_register = (shift_register << 1) | ((~shift_register >> 17) & 1);
        if (waveform > 8) {
            shift_register &= 0x6BB5DA;
        }
        if (waveform > 7) {
            noise_output();
        }
    }
    // Stored only after both edges have been judged against the old value, and before the pulse
    // limit, which depends on it.
    test = new_test;
    update_pulse_compare();
}

// ---------------------------------------------------------------- envelope

const uint16_t EnvelopeGeneratorFP::rate_counter_period[16] = {
    9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

// The four-bit setting repeated in both halves of the byte, so 8 means 0x88, or 136 of 255.
const uint8_t EnvelopeGeneratorFP::sustain_level[16] = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

EnvelopeGeneratorFP::EnvelopeGeneratorFP()
{
    reset();
}

void EnvelopeGeneratorFP::reset()
{
    envelope_counter = 0;
    attack = decay = sustain = release = gate = 0;
    exponential_counter = 0;
    exponential_period = 1;
    rate_period = 9;
    state = RELEASE;
    // Without this, the release phase that reset selects would count down from zero.
    hold_zero = 1;
    muted = 0;
    output_level = 0.0f;
    rate_counter = 0;
}

void EnvelopeGeneratorFP::set_nonlinearity(float nonlinearity)
{
    for (int i = 0; i < 256; i++) {
        env_dac[i] = SIDFP::kinked_dac(i, nonlinearity, 8);
    }
}

// Models a 15-bit rate counter that clock() compares for equality only. A counter already at or
// past the new period must run round first: at 100 with period 9 it becomes -32667 and needs 32676
// more cycles. If the period then changes to 149 the gap exceeds 0x7FFF, so the counter returns to
// 100 and needs 49.
void EnvelopeGeneratorFP::update_rate_period(int period)
{
    rate_period = period;
    if (period - rate_counter > 0x7FFF) {
        rate_counter += 0x7FFF;
    }
    if (rate_counter >= rate_period) {
        rate_counter -= 0x7FFF;
    }
}

void EnvelopeGeneratorFP::writeCONTROL_REG(uint8_t value)
{
    const uint8_t new_gate = value & 1;
    // Only a change of the gate switches phase. A new attack climbs from the current level rather
    // than from zero, and it lifts the freeze at zero; a release leaves the freeze as it is.
    if (new_gate && !gate) {
        state = ATTACK;
        update_rate_period(rate_counter_period[attack]);
        hold_zero = 0;
    } else if (!new_gate && gate) {
        state = RELEASE;
        update_rate_period(rate_counter_period[release]);
    }
    gate = new_gate;
}

void EnvelopeGeneratorFP::writeATTACK_DECAY(uint8_t value)
{
    attack = value >> 4;
    decay = value & 0x0F;
    // The new rate takes effect at once only for the phase now running; the other is picked up
    // when its phase begins.
    if (state == ATTACK) {
        update_rate_period(rate_counter_period[attack]);
    } else if (state == DECAY_SUSTAIN) {
        update_rate_period(rate_counter_period[decay]);
    }
}

// Sustain needs no further action because clock() reads it at each step, while the release rate is
// applied now only if release is running.
void EnvelopeGeneratorFP::writeSUSTAIN_RELEASE(uint8_t value)
{
    sustain = value >> 4;
    release = value & 0x0F;
    if (state == RELEASE) {
        update_rate_period(rate_counter_period[release]);
    }
}

// Divides the chip clock twice, first by the rate period and then, outside attack, by the
// exponential period. At attack setting 0 a step takes 9 cycles, so a rise from 0 to 255 takes
// 2295.
void EnvelopeGeneratorFP::clock()
{
    if (++rate_counter != rate_period) {
        return;
    }
    rate_counter = 0;
    // Attack skips the second divider and rises in a straight line; decay and release slow down
    // towards zero.
    if (state != ATTACK) {
        if (++exponential_counter != exponential_period) {
            return;
        }
        exponential_counter = 0;
    }
    // Comes after the counters so that they keep running while the level is frozen.
    if (hold_zero) {
        return;
    }
    switch (state) {
    case ATTACK:
        if (++envelope_counter == 255) {
            state = DECAY_SUSTAIN;
            update_rate_period(rate_counter_period[decay]);
        }
        break;
    case DECAY_SUSTAIN:
        // Tests for inequality, not for being above. If sustain is raised from 0x88 to 0xAA while
        // holding, the level no longer matches and falls until it freezes at zero.
        if (envelope_counter != sustain_level[sustain]) {
            --envelope_counter;
        }
        break;
    default:
        --envelope_counter;
        break;
    }
    // Approximates an exponential curve in straight pieces. The period changes only on these exact
    // levels and holds in between: from 93 down to 54 each step takes two rate periods, from 54 to
    // 26 four.
    switch (envelope_counter) {
    case 255: exponential_period = 1; break;
    case 93: exponential_period = 2; break;
    case 54: exponential_period = 4; break;
    case 26: exponential_period = 8; break;
    case 14: exponential_period = 16; break;
    case 6: exponential_period = 30; break;
    case 0:
        exponential_period = 1;
        hold_zero = 1;
        break;
    default: break;
    }
    // Refreshed only when the counter may have moved, so clock_one() can use the level without a
    // lookup.
    output_level = muted ? 0.0f : env_dac[envelope_counter];
}

// ---------------------------------------------------------------- voice

VoiceFP::VoiceFP()
{
    wave.set_chip_model(SIDFP_MOS6581);
    offset = 522240.0f;
}

void VoiceFP::reset()
{
    wave.reset();
    envelope.reset();
}

void VoiceFP::set_chip_model(int model)
{
    wave.set_chip_model(model);
    // 522240 is 2048 * 255. clock_one() adds it after the envelope multiplication, so a silent
    // 6581 voice still puts a steady level into the mixer, where volume changes make it audible.
    // The other model has no such level.
    offset = model == SIDFP_MOS6581 ? 522240.0f : 0.0f;
}

void VoiceFP::writeCONTROL_REG(const WaveformGeneratorFP &source, uint8_t value)
{
    wave.writeCONTROL_REG(source, value);
    envelope.writeCONTROL_REG(value);
}

// ---------------------------------------------------------------- filter

FilterFP::FilterFP()
    : enabled(1), model(1), cutoff(0), resonance(0), routing(0), voice3_off(0), mode(0), volume(0),
      volume_factor(0.0f), clock_frequency(1000000.0f), distortion_factor(0.5f), distortion_point(3300000.0f),
      base_resistance(129501.0f), offset(284015712.0f), steepness_exponent(1.0065f),
      minimum_resistance(18741.0f), slope(20.0f), intercept(6.55f), hp(0.0f), bp(0.0f), lp(0.0f), w0(0.0f),
      one_over_q(0.0f), cutoff_term(0.0f), integration(0.0f), nonlinearity(0.96f)
{
    update_cutoff();
    update_q();
}

// Model 1 gets a resistance factor, offset divided by steepness to the power of the DAC output, so
// a higher cutoff means less resistance. The other model is linear: slope 6.55, intercept 20 and
// cutoff 1000 give 6570 Hz, a w0 of about 0.041 at 1 MHz.
void FilterFP::update_cutoff()
{
    if (model == 1) {
        cutoff_term = offset * std::exp((steepness_exponent * 512.0f) * SIDFP::kinked_dac(cutoff, nonlinearity, 11));
    } else {
        w0 = ((float)cutoff * slope + intercept) * 6.2831855f / clock_frequency;
    }
}

// Stores the reciprocal so that clock() multiplies instead of dividing. For model 1, resonance 0
// to 15 moves Q from 0.5 to about 1.33; for the other, from 0.707 to about 1.71.
void FilterFP::update_q()
{
    if (model == 1) {
        one_over_q = 1.0f / ((float)resonance * 0.055555556f + 0.5f);
    } else {
        one_over_q = 1.0f / ((float)resonance * 0.06666667f + 0.707f);
    }
}

// Supplies the low three bits of the 11-bit cutoff, writeFC_HI() the upper eight. Each keeps the
// other's part, so the cutoff passes through a mixed value between the two writes.
void FilterFP::writeFC_LO(uint8_t value)
{
    cutoff = (uint16_t)((cutoff & 0x7F8) | (value & 7));
    update_cutoff();
}

void FilterFP::writeFC_HI(uint8_t value)
{
    cutoff = (uint16_t)((value << 3) | (cutoff & 7));
    update_cutoff();
}

void FilterFP::writeRES_FILT(uint8_t value)
{
    resonance = value >> 4;
    update_q();
    // With the filter disabled, all inputs take the direct path. Enabling it again does not bring
    // the routing back by itself; the next write to this register does.
    routing = enabled ? (value & 15) : 0;
}

void FilterFP::writeMODE_VOL(uint8_t value)
{
    mode = value >> 4;
    volume = value & 15;
    voice3_off = value & 0x80;
    // Scales 0-15 to about 0-1, so full volume passes the mix almost unchanged.
    volume_factor = (float)volume * 0.06666667f;
}

void FilterFP::enable_filter(bool enable)
{
    enabled = enable ? 1 : 0;
    if (!enable) {
        routing = 0;
    }
}

void FilterFP::set_chip_model(int m)
{
    model = m;
    update_q();
    update_cutoff();
}

void FilterFP::set_type3_properties(float rb, float off, float steepness, float rm)
{
    base_resistance = rb;
    offset = off;
    // The factor is -1/512, which update_cutoff() cancels with its 512. clock() uses the stored
    // exponent unscaled on the signal itself.
    steepness_exponent = std::log(steepness) * -0.001953125f;
    minimum_resistance = rm;
    update_cutoff();
}

void FilterFP::set_type4_properties(float s, float i)
{
    slope = s;
    intercept = i;
    update_cutoff();
}

void FilterFP::set_distortion_properties(float factor, float point)
{
    distortion_factor = factor;
    distortion_point = point;
    update_cutoff();
}

void FilterFP::set_nonlinearity(float n)
{
    nonlinearity = n;
    update_cutoff();
}

void FilterFP::set_clock_frequency(float frequency)
{
    // The integrator gain and the linear cutoff are both per-cycle quantities, so each depends on
    // the clock rate.
    clock_frequency = frequency;
    integration = 2127659648.0f / frequency;
    update_cutoff();
}

// Clears signals and register fields only; model, chip properties, clock rate and the enabled flag
// survive. The cached terms are recomputed from the zeroed registers at the end.
void FilterFP::reset()
{
    hp = bp = lp = 0.0f;
    volume_factor = 0.0f;
    cutoff_term = 0.0f;
    w0 = 0.0f;
    cutoff = 0;
    resonance = routing = voice3_off = mode = volume = 0;
    update_cutoff();
    update_q();
}

// Runs one cycle: splits the inputs into filtered (vi) and direct (vnf) sums, adds the selected
// filter outputs, then advances the filter. The outputs added are those of the previous cycle.
float FilterFP::clock(float voice1, float voice2, float voice3, float ext)
{
    float vi = 0.0f, vnf = 0.0f;
    if (routing & 1) {
        vi += voice1;
    } else {
        vnf += voice1;
    }
    if (routing & 2) {
        vi += voice2;
    } else {
        vnf += voice2;
    }
    if (routing & 4) {
        vi += voice3;
    } else if (!voice3_off) {
        vnf += voice3;
    }
    if (routing & 8) {
        vi += ext;
    } else {
        vnf += ext;
    }
    if (mode & 1) {
        vnf += lp;
    }
    if (mode & 2) {
        vnf += bp;
    }
    if (mode & 4) {
        vnf += hp;
    }
    if (model == 1) {
        const float s = steepness_exponent;
        // The resistance depends on the signal: above zero it shrinks or grows exponentially with
        // bp, at or below zero it stays at the cutoff value. This makes the cutoff move with
        // loudness.
        float r1 = bp > 0.0f ? cutoff_term * fastexp_bits((s * 12102203.0f) * bp + 1064866816.0f) : cutoff_term;
        r1 += minimum_resistance;
        // The last factor equals 1/r1 + 1/base_resistance, the conductance of two resistors in
        // parallel. The order matters: lp uses the old bp, bp the old hp, and hp is then formed
        // from both new values.
        lp = lp - (bp * integration) * ((r1 + base_resistance) / (r1 * base_resistance));
        float r2 = hp > 0.0f ? cutoff_term * fastexp_bits((hp * s) * 12102203.0f + 1064866816.0f) : cutoff_term;
        r2 += minimum_resistance;
        bp = bp - (hp * integration) * ((r2 + base_resistance) / (r2 * base_resistance));
        hp = (bp * one_over_q - lp - vi) * distortion_factor;
        float out = vnf * volume_factor;
        // Soft limit for positive peaks: what exceeds the point is halved. With the point at
        // 3300000, 3500000 becomes 3400000.
        if (out > distortion_point) {
            out = out + (out - distortion_point) * -0.5f;
        }
        return out;
    }
    // The same integrator chain with fixed gains and in the same order, lp before bp before hp,
    // but with the opposite sign.
    lp = bp * w0 + lp;
    bp = w0 * hp + bp;
    hp = -bp * one_over_q - lp - vi;
    return vnf * volume_factor;
}

void ExternalFilterFP::set_clock_frequency(float frequency)
{
    high_coefficient = (1.0f / frequency) * 100.0f;
    low_coefficient = (1.0f / frequency) * 100000.664f;
}

void ExternalFilterFP::clock(float in)
{
    // Taken before low moves, so both stages step from the same instant. high trails low slowly
    // and tracks its steady part.
    const float d = (low - high) * high_coefficient;
    low = low + (in - low) * low_coefficient;
    high = high + d;
}

// ---------------------------------------------------------------- chip

SIDFP::SIDFP()
    : bus_value(0), bus_value_ttl(0), ext_in(0.0f), sampling_method(SIDFP_INTERPOLATE), cycles_per_sample(0.0f),
      sample_offset(0.0f), ring_index(0), fir_n(0), fir_r(0), previous_output(0.0f), ring(nullptr), fir(nullptr),
      vector_unit(0), chip_model(SIDFP_MOS6581)
{
    // Interpolation needs no buffers, so a new chip can be clocked before the user's settings
    // arrive.
    set_sampling_parameters(985248, SIDFP_INTERPOLATE, 44100, 20000);
}

SIDFP::~SIDFP()
{
    delete[] ring;
    delete[] fir;
}

void SIDFP::set_chip_model(int model)
{
    chip_model = model;
    for (VoiceFP &v : voice) {
        v.set_chip_model(model);
    }
    // One rebuild serves all voices as the table is shared. It must follow the loop, which sets
    // the model and zero level it uses.
    voice[0].wave.rebuild_wftable();
    filter.set_chip_model(model);
}

void SIDFP::set_voice_nonlinearity(float nonlinearity)
{
    voice[0].envelope.set_nonlinearity(nonlinearity);
    voice[0].wave.set_nonlinearity(nonlinearity);
    // Needs the DAC weights stored on the line before.
    voice[0].wave.rebuild_wftable();
    filter.set_nonlinearity(nonlinearity);
}

// Registers 0-20 are three blocks of seven: register 18 is voice index 2, offset 4, its control
// register. Other numbers only leave their value on the bus.
void SIDFP::write(unsigned int reg, uint8_t value)
{
    bus_value = value;
    bus_value_ttl = 34000;
    if (reg < 21) {
        const int n = (int)(reg / 7);
        VoiceFP &v = voice[n];
        // Each voice is modulated by the one before it, wrapping round, so voice 0 takes voice 2.
        const VoiceFP &source = voice[(n + 2) % 3];
        switch (reg % 7) {
        case 0: v.wave.writeFREQ_LO(value); break;
        case 1: v.wave.writeFREQ_HI(value); break;
        case 2: v.wave.writePW_LO(value); break;
        case 3: v.wave.writePW_HI(value); break;
        case 4: v.writeCONTROL_REG(source.wave, value); break;
        case 5: v.envelope.writeATTACK_DECAY(value); break;
        default: v.envelope.writeSUSTAIN_RELEASE(value); break;
        }
        return;
    }
    switch (reg) {
    case 21: filter.writeFC_LO(value); break;
    case 22: filter.writeFC_HI(value); break;
    case 23: filter.writeRES_FILT(value); break;
    case 24: filter.writeMODE_VOL(value); break;
    default: break;
    }
}

uint8_t SIDFP::read(unsigned int reg) const
{
    switch (reg) {
    case 25: return potx.readPOT();
    case 26: return poty.readPOT();
    case 27:
        return chip_model == SIDFP_MOS6581 ? voice[2].wave.readOSC6581(voice[1].wave)
                                           : voice[2].wave.readOSC8580(voice[1].wave);
    case 28: return voice[2].envelope.readENV();
    // Registers that cannot be read return the last byte written until clock() lets it decay to
    // zero.
    default: return bus_value;
    }
}

void SIDFP::reset()
{
    for (VoiceFP &v : voice) {
        v.reset();
    }
    filter.reset();
    external.reset();
    bus_value = 0;
    bus_value_ttl = 0;
}

// One chip cycle. All oscillators advance before sync is examined, so no voice sees a neighbour
// from a different cycle, and outputs are formed only after the resets.
void SIDFP::clock_one()
{
    for (VoiceFP &v : voice) {
        v.envelope.clock();
        v.wave.clock();
    }
    WaveformGeneratorFP &w1 = voice[0].wave, &w2 = voice[1].wave, &w3 = voice[2].wave;
    auto rose = [](const WaveformGeneratorFP &w) {
        return (w.accumulator & 0x800000) && !(w.previous & 0x800000);
    };
    // A rise of the source's top bit resets this voice, unless the source is being reset in the
    // same cycle itself. The next two tests repeat this round the ring of voices.
    if (w2.sync && rose(w1) && !(w1.sync && rose(w3))) {
        w2.accumulator = 0;
    }
    if (w3.sync && rose(w2) && !(w2.sync && rose(w1))) {
        w3.accumulator = 0;
    }
    if (w1.sync && rose(w3) && !(w3.sync && rose(w2))) {
        w1.accumulator = 0;
    }
    const float o1 = w1.output(w3) * voice[0].envelope.output_level + voice[0].offset;
    const float o2 = w2.output(w1) * voice[1].envelope.output_level + voice[1].offset;
    const float o3 = w3.output(w2) * voice[2].envelope.output_level + voice[2].offset;
    external.clock(filter.clock(o1, o2, o3, ext_in));
}

// Stores each value twice, RING apart, so that a window of up to RING values ending at the newest
// lies in one piece and convolve() need not wrap.
void SIDFP::push_sample()
{
    const float o = output();
    ring[ring_index] = o;
    ring[ring_index + RING] = o;
    ring_index = (ring_index + 1) & (RING - 1);
}

// Produces samples between the outputs of the last two cycles. At 22.34 cycles per sample and
// offset 0.5, next is 22.84: 22 cycles run and the sample lies 0.84 of the way from
// previous_output to the current one.
int SIDFP::clock_interpolate(int &d, int16_t *buffer, int count, int interleave)
{
    int written = 0;
    float next = sample_offset + cycles_per_sample;
    int c = (int)next;
    while (d >= c && written < count) {
        for (int i = 0; i < c - 1; i++) {
            clock_one();
        }
        if (c >= 1) {
            previous_output = output();
            clock_one();
        }
        d -= c;
        sample_offset = next - (float)c;
        const float o = output();
        buffer[written * interleave] = clamp_sample(previous_output + sample_offset * (o - previous_output));
        written++;
        previous_output = o;
        next = sample_offset + cycles_per_sample;
        c = (int)next;
    }
    // Too few cycles are left for a sample. They are run anyway and deducted from the offset: with
    // 23.18 due and 10 available, the next call starts with 13.18 due.
    if (d < c) {
        for (int i = 0; i < d - 1; i++) {
            clock_one();
        }
        if (d >= 1) {
            previous_output = output();
            clock_one();
        }
        sample_offset -= (float)d;
        d = 0;
    }
    return written;
}

int SIDFP::clock_resample(int &d, int16_t *buffer, int count, int interleave)
{
    int written = 0;
    float next = sample_offset + cycles_per_sample;
    int c = (int)next;
    while (d >= c && written < count) {
        for (int i = 0; i < c; i++) {
            clock_one();
            push_sample();
        }
        d -= c;
        sample_offset = next - (float)c;
        // Chooses the filter phase for the fraction of a cycle: offset 0.84 with 13 phases gives
        // 10.92, so phases 10 and 11 are blended with weight 0.92 on the second.
        const float p = sample_offset * (float)fir_r;
        const int f = (int)p;
        // The window ends one value before the newest, leaving room for x + 1 below. fir_n is odd
        // and so at most 4095, which keeps the start inside the ring even at index 0.
        const float *x = ring + ring_index - fir_n + RING - 1;
        const float first = convolve(x, fir + f * fir_n, fir_n);
        // Past the last phase comes phase 0 one whole cycle later, hence the first row with the
        // window moved on by one.
        const float second = f + 1 == fir_r ? convolve(x + 1, fir, fir_n) : convolve(x, fir + (f + 1) * fir_n, fir_n);
        buffer[written * interleave] = clamp_sample(first + (second - first) * (p - (float)f));
        written++;
        next = sample_offset + cycles_per_sample;
        c = (int)next;
    }
    // A full buffer leaves the cycles it could not use for the next call, so the sample offset
    // never goes negative and the chip never runs ahead of the caller.
    if (d < c) {
        for (int i = 0; i < d; i++) {
            clock_one();
            push_sample();
        }
        sample_offset -= (float)d;
        d = 0;
    }
    return written;
}

int SIDFP::clock(int &cycles, int16_t *buffer, int count, int interleave)
{
    if (bus_value_ttl != 0) {
        bus_value_ttl -= cycles;
        if (bus_value_ttl <= 0) {
            bus_value = 0;
            bus_value_ttl = 0;
        }
    }
    const int written = sampling_method == SIDFP_RESAMPLE ? clock_resample(cycles, buffer, count, interleave)
                                                          : clock_interpolate(cycles, buffer, count, interleave);
    // Once per call is enough. hp is left out because each cycle recomputes it from bp, lp and the
    // input.
    filter.bp = flush_tiny(filter.bp);
    filter.lp = flush_tiny(filter.lp);
    external.low = flush_tiny(external.low);
    external.high = flush_tiny(external.high);
    return written;
}

// Sets rates and, for resampling, designs the FIR table. It returns false if the filter would be
// too long or memory runs out; the old method and buffers then stay in place, as they are replaced
// only after the new table exists.
bool SIDFP::set_sampling_parameters(double clock_frequency, int method, double fs, double pass)
{
    filter.set_clock_frequency((float)clock_frequency);
    external.set_clock_frequency((float)clock_frequency);
    cycles_per_sample = (float)(clock_frequency / fs);
    sample_offset = 0.0f;
    previous_output = 0.0f;
    if (method != SIDFP_RESAMPLE) {
        sampling_method = method;
        delete[] ring;
        delete[] fir;
        ring = nullptr;
        fir = nullptr;
        return true;
    }
    if (pass > 20000.0) {
        pass = 20000.0;
    }
    // Keeps a gap below half the sample rate, without which the filter length would grow without
    // limit. At 44100 Hz a passband of 20000 becomes 19845.
    if (2.0 * pass / fs > 0.9) {
        pass = 0.45 * fs;
    }
    const double beta = 9.656781767094634;
    const double i0_beta = bessel_i0(beta);
    const double cps = cycles_per_sample;
    const double n0_real = 38.678161318369355 / ((1.0 - 2.0 * pass / fs) * 2.0 * M_PI) + 0.5;
    // Written so that NaN fails too, which keeps the conversion to int defined.
    if (!(n0_real < 1e9)) {
        return false;
    }
    const int n0 = (int)n0_real;
    // Rounds the order up to even and converts it from samples to cycles. At 985248 Hz, 44100 Hz
    // and passband 19845 the order is 62, which makes 1385.2 cycles and a final length of 1387.
    const double n_real = (double)(n0 + (n0 & 1)) * cps;
    if (!(n_real < 4096.0)) {
        return false;
    }
    const int n = ((int)n_real + 1) | 1;
    if (n > 4096) {
        return false;
    }
    // Slower sampling has more cycles between samples and needs fewer phases; 22.34 cycles per
    // sample gives 13.
    const int r = (int)(284.37901469693577 / cps + 0.5);
    float *table = new (std::nothrow) float[(size_t)(r > 0 ? r : 1) * (size_t)n];
    if (table == nullptr) {
        return false;
    }
    sampling_method = SIDFP_RESAMPLE;
    const int half = n / 2;
    // Each row is a sinc under a Kaiser window, shifted by i/r of a cycle. Outside the window the
    // weight is 0, which also keeps the square root real, and near the centre sin(t)/t is replaced
    // by its limit of 1.
    for (int i = 0; i < r; i++) {
        for (int j = 0; j < n; j++) {
            const double x = (double)j - (double)i / r - (double)n / 2.0;
            const double xr = x / half;
            const double w = std::fabs(xr) <= 1.0 ? (fs / clock_frequency) * bessel_i0(beta * std::sqrt(1.0 - xr * xr)) / i0_beta : 0.0;
            const double t = M_PI * x / cps;
            table[i * n + j] = (float)(std::fabs(t) < 1e-8 ? w : w * std::sin(t) / t);
        }
    }
    delete[] fir;
    fir = table;
    fir_n = n;
    fir_r = r;
    if (ring == nullptr) {
        ring = new float[2 * RING];
    }
    // Starts from silence, so output from before the change does not enter the first windows.
    std::memset(ring, 0, sizeof(float) * 2 * RING);
    ring_index = 0;
    return true;
}

// Repacks the registers from the decoded fields, as raw writes are not kept. The result shows what
// is in effect: ring appears only with triangle, and routing is zero while the filter is disabled.
SIDFP::State SIDFP::read_state() const
{
    State s;
    for (int n = 0; n < 3; n++) {
        const WaveformGeneratorFP &w = voice[n].wave;
        const EnvelopeGeneratorFP &e = voice[n].envelope;
        uint8_t *r = s.registers + n * 7;
        r[0] = (uint8_t)(w.freq & 0xFF);
        r[1] = (uint8_t)(w.freq >> 8);
        r[2] = (uint8_t)(w.pw & 0xFF);
        r[3] = (uint8_t)(w.pw >> 8);
        r[4] = (uint8_t)((w.waveform << 4) | (w.sync << 1) | ((w.ring_mask ? 1 : 0) << 2) | (w.test << 3) | e.gate);
        r[5] = (uint8_t)((e.attack << 4) | e.decay);
        r[6] = (uint8_t)((e.sustain << 4) | e.release);
    }
    s.registers[21] = (uint8_t)(filter.cutoff & 7);
    s.registers[22] = (uint8_t)(filter.cutoff >> 3);
    s.registers[23] = (uint8_t)(filter.routing | (filter.resonance << 4));
    s.registers[24] = (uint8_t)(filter.volume | ((filter.mode & 7) << 4) | (filter.voice3_off ? 0x80 : 0));
    s.registers[25] = potx.readPOT();
    s.registers[26] = poty.readPOT();
    s.registers[27] = read(27);
    s.registers[28] = read(28);
    s.bus_value = bus_value;
    s.bus_value_ttl = bus_value_ttl;
    return s;
}

// Replays the registers on a reset chip, so a set gate bit counts as a new edge and starts an
// attack. The bus fields come last because each write() overwrites them.
void SIDFP::write_state(const State &s)
{
    reset();
    for (unsigned int i = 0; i <= 24; i++) {
        write(i, s.registers[i]);
    }
    bus_value = s.bus_value;
    bus_value_ttl = s.bus_value_ttl;
}

// ---------------------------------------------------------------- adapter

namespace {

// What the opaque sound_t pointer really refers to; the hooks cast it back through this type.
struct holder_t {
    SIDFP *sid;
};

SIDFP *chip_of(sound_t *psid)
{
    return reinterpret_cast<holder_t *>(psid)->sid;
}

// One chip variant. For type3, a to d are base resistance, offset, steepness and minimum
// resistance; otherwise a is the slope and b the intercept of the linear cutoff.
struct preset_t {
    int model;
    const char *name;
    bool type3;
    float a, b, c, d;
    bool digi_boost;
};

const preset_t presets[] = {
    {8, "6581R3 4885", true, 840577.44f, 1909158.9f, 1.0068866f, 14858.14f, false},
    {9, "6581R3 0486S", true, 1164920.5f, 12915042.0f, 1.0058854f, 12914.566f, false},
    {10, "6581R3 3984", true, 1522171.9f, 21729926.0f, 1.0049948f, 14299.149f, false},
    {12, "6581R3 4485", true, 1399768.4f, 5.530189e8f, 1.0051494f, 11961.909f, false},
    {13, "6581R4 1986S", true, 1250736.25f, 1.521188e9f, 1.0055436f, 8581.784f, false},
    {16, "8580R5 3691", false, 6.55f, 20.0f, 0.0f, 0.0f, false},
    {17, "8580R5 3691 + digi boost", false, 6.55f, 20.0f, 0.0f, 0.0f, true},
    {18, "8580R5 1489", false, 5.7f, 20.0f, 0.0f, 0.0f, false},
    {19, "8580R5 1489 + digi boost", false, 5.7f, 20.0f, 0.0f, 0.0f, true},
};

const preset_t fallback_preset = {11, "6581R4AR 3789", true, 1141069.9f, 2.7601677e8f, 1.0066634f, 16402.867f, false};

// Creates a chip and replays registers 0-24 into it. Returns null if either allocation fails, with
// the holder released again in the second case.
sound_t *sidrafp_open(BYTE *registers)
{
    holder_t *h = new (std::nothrow) holder_t;
    if (h == nullptr) {
        return nullptr;
    }
    h->sid = new (std::nothrow) SIDFP;
    if (h->sid == nullptr) {
        delete h;
        return nullptr;
    }
    for (unsigned int i = 0; i <= 24; i++) {
        h->sid->write(i, registers[i]);
    }
    return reinterpret_cast<sound_t *>(h);
}

// Configures a chip from the user's settings; returns 1 on success and 0 if a setting cannot be
// read, the rate is below 1 or sampling setup fails.
int sidrafp_init(sound_t *psid, int speed, int cycles_per_sec)
{
    SIDFP *sid = chip_of(psid);
    int filters, model, sampling, passband;
    if (resources_get_int("SidFilters", &filters) < 0 || resources_get_int("SidModel", &model) < 0 ||
        resources_get_int("SidSidraSampling", &sampling) < 0 ||
        resources_get_int("SidSidraPassband", &passband) < 0) {
        return 0;
    }
    if (speed < 1) {
        return 0;
    }
    // The setting is a percentage of half the sample rate: 44100 at 90 gives 19845 Hz.
    const float pass = (float)speed * (float)passband / 200.0f;

    // A model without a row of its own takes the fallback row whole, so the chip, its
    // nonlinearity, distortion and filter always describe the same chip.
    const preset_t *preset = &fallback_preset;
    for (const preset_t &p : presets) {
        if (p.model == model) {
            preset = &p;
        }
    }
    // Clears an external level left by an earlier setup with digi boost, before the new preset is
    // applied.
    sid->input(0);
    if (preset->type3) {
        sid->set_chip_model(SIDFP_MOS6581);
        sid->set_voice_nonlinearity(0.96f);
        sid->filter.set_distortion_properties(0.5f, 3300000.0f);
        sid->filter.set_type3_properties(preset->a, preset->b, preset->c, preset->d);
    } else {
        sid->set_chip_model(SIDFP_MOS8580);
        sid->set_voice_nonlinearity(1.0f);
        sid->filter.set_distortion_properties(0.5f, 0.0f);
        sid->filter.set_type4_properties(preset->a, preset->b);
    }
    if (preset->digi_boost) {
        // A constant external level gives volume writes something to scale, since the voices of
        // this model add none themselves.
        sid->input(-32768);
    }
    sid->enable_filter(filters != 0);

    int method;
    char method_text[64];
    if (sampling == 2 || sampling == 3) {
        method = SIDFP_RESAMPLE;
        // Only for the log line; set_sampling_parameters() receives the unrounded value and may
        // lower it further.
        const int cutoff = pass > 20000.0f ? 20000 : (int)pass;
        std::snprintf(method_text, sizeof method_text, "%sresampling, cutoff %d Hz", "", cutoff);
    } else {
        method = SIDFP_INTERPOLATE;
        std::snprintf(method_text, sizeof method_text, "interpolation");
    }
    if (!sid->set_sampling_parameters(cycles_per_sec, method, speed, pass)) {
        log_warning(LOG_DEFAULT, "Sidra-FP: unable to set sampling mode; try increasing sampling frequency to "
                                 "44.1-48 kHz and keep passband around 80-90 %%.");
        return 0;
    }
    log_message(LOG_DEFAULT, "Sidra-FP: %s, filter %s, sampling rate %d Hz with %s", preset->name,
                filters ? "on" : "off", speed, method_text);
    return 1;
}

void sidrafp_close(sound_t *psid)
{
    holder_t *h = reinterpret_cast<holder_t *>(psid);
    delete h->sid;
    delete h;
}

BYTE sidrafp_read(sound_t *psid, WORD addr)
{
    return chip_of(psid)->read(addr);
}

void sidrafp_store(sound_t *psid, WORD addr, BYTE byte)
{
    chip_of(psid)->write(addr, byte);
}

void sidrafp_reset(sound_t *psid, CLOCK cpu_clk)
{
    (void)cpu_clk;
    chip_of(psid)->reset();
}

int sidrafp_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    // The chip subtracts the cycles it used from *delta_t, so cycles left by a full buffer remain
    // for the next call.
    return chip_of(psid)->clock(*delta_t, pbuf, nr, interleave);
}

// Nothing to adjust: the chip counts elapsed cycles only and stores no absolute clock value.
void sidrafp_prevent_clk_overflow(sound_t *psid, CLOCK sub)
{
    (void)psid;
    (void)sub;
}

char *sidrafp_dump_state(sound_t *psid)
{
    (void)psid;
    return lib_stralloc("");
}

void sidrafp_state_read(sound_t *psid, sid_engine_state_t *out)
{
    const SIDFP::State s = chip_of(psid)->read_state();
    // The size is that of the destination, so the State array must be at least as long.
    std::memcpy(out->registers, s.registers, sizeof out->registers);
    out->bus_value = s.bus_value;
    out->bus_value_time = s.bus_value_ttl;
    for (int i = 0; i < 3; i++) {
        out->accumulator[i] = s.accumulator[i];
        out->shift_register[i] = s.shift_register[i];
        out->rate_counter[i] = s.rate_counter[i];
        out->rate_period[i] = s.rate_counter_period[i];
        out->exp_counter[i] = s.exponential_counter[i];
        out->exp_period[i] = s.exponential_counter_period[i];
        out->env_counter[i] = s.envelope_counter[i];
        out->env_state[i] = (uint8_t)s.envelope_state[i];
        out->frozen_at_zero[i] = s.hold_zero[i];
    }
}

void sidrafp_state_write(sound_t *psid, sid_engine_state_t *in)
{
    SIDFP::State s;
    std::memcpy(s.registers, in->registers, sizeof s.registers);
    s.bus_value = in->bus_value;
    s.bus_value_ttl = in->bus_value_time;
    for (int i = 0; i < 3; i++) {
        s.accumulator[i] = in->accumulator[i];
        s.shift_register[i] = in->shift_register[i];
        s.rate_counter[i] = in->rate_counter[i];
        // A zero period is not taken over; the field keeps the value State's constructor gave it.
        // The same holds for the exponential period below.
        if (in->rate_period[i] != 0) {
            s.rate_counter_period[i] = in->rate_period[i];
        }
        s.exponential_counter[i] = in->exp_counter[i];
        if (in->exp_period[i] != 0) {
            s.exponential_counter_period[i] = in->exp_period[i];
        }
        s.envelope_counter[i] = in->env_counter[i];
        s.envelope_state[i] = in->env_state[i];
        s.hold_zero[i] = in->frozen_at_zero[i] != 0 ? 1 : 0;
    }
    chip_of(psid)->write_state(s);
}

} // namespace

// The entries are positional, so their order must match the members of sid_engine_t.
const sid_engine_t sidrafp_hooks = {
    sidrafp_open,          sidrafp_init,  sidrafp_close,
    sidrafp_read,          sidrafp_store, sidrafp_reset,
    sidrafp_calculate_samples, sidrafp_prevent_clk_overflow, sidrafp_dump_state,
    sidrafp_state_read,    sidrafp_state_write,
};
