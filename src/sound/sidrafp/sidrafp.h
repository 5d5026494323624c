/*
 * Models a SID chip as nested state machines held by value in one SIDFP object. Each of its three
 * voices pairs a waveform generator with an envelope generator, and the filter takes the three
 * voice levels plus the external input and returns one mixed level. The external filter keeps two
 * running states whose difference, scaled, is the engine's output. Callers reach the chip through
 * register reads and writes, and draw 16-bit samples through clock, which has an interpolating and
 * a resampling variant behind it. A State structure carries the chip's registers and counters in
 * and out as plain values.
 */
#ifndef ZUVO_SOUND_SIDRAFP_SIDRAFP_H
#define ZUVO_SOUND_SIDRAFP_SIDRAFP_H

// Sidra-FP: the cycle-exact single-precision SID engine. Each cycle runs three voices, the
// analogue filter and the output stage; samples come by linear interpolation or by a windowed
// sinc resampler.

#include <cstdint>

#include "sound/sidengine.h"

// Numbering starts at 1, so a zeroed model value matches neither chip. The setters take a plain
// int, so the compiler does not reject other numbers.
enum sidfp_chip_model_t { SIDFP_MOS6581 = 1, SIDFP_MOS8580 = 2 };
enum sidfp_sampling_method_t { SIDFP_INTERPOLATE = 1, SIDFP_RESAMPLE = 2 };

class WaveformGeneratorFP {
public:
    WaveformGeneratorFP();
    void set_chip_model(int model);
    void set_nonlinearity(float nonlinearity);
    void rebuild_wftable();
    // The two frequency writes each replace one byte and keep the other. From 0x1234, a low write
    // of 0x56 gives 0x1256, then a high write of 0xAB gives 0xAB56. Cycles run between the two
    // writes see the half-updated value.
    void writeFREQ_LO(uint8_t value) { freq = (uint16_t)((freq & 0xFF00) | value); }
    void writeFREQ_HI(uint8_t value) { freq = (uint16_t)((value << 8) | (freq & 0xFF)); }
    void writePW_LO(uint8_t value);
    void writePW_HI(uint8_t value);
    void writeCONTROL_REG(const WaveformGeneratorFP &source, uint8_t value);
    uint8_t readOSC6581(const WaveformGeneratorFP &source) const;
    uint8_t readOSC8580(const WaveformGeneratorFP &source) const;
    void clock_noise(bool step);
    void reset();

    void clock();
    float output(const WaveformGeneratorFP &source) const;
    // The bit model: twelve levels between 0 and 1 for waveform w at accumulator a.
    void output_bits(unsigned int w, uint32_t a, uint32_t pulse_width, float o[12]) const;

    int model;
    uint32_t accumulator;
    uint32_t previous;
    uint32_t shift_register;
    uint8_t readback;
    int test_countdown;
    uint16_t freq;
    uint16_t pw;
    uint32_t pulse_compare;
    uint8_t waveform;
    uint8_t test;
    uint8_t sync;
    uint32_t ring_mask;
    float wave_zero;
    float held_output;

private:
    void update_pulse_compare();
    uint8_t read_bits(uint32_t a, uint32_t pulse_width) const;
    void noise_output();
};

class EnvelopeGeneratorFP {
public:
    // These numbers also appear as bare integers in SIDFP::State, whose envelope_state defaults to
    // 2, so renumbering them changes what a stored state means.
    enum { ATTACK = 0, DECAY_SUSTAIN = 1, RELEASE = 2 };
    EnvelopeGeneratorFP();
    void writeCONTROL_REG(uint8_t value);
    void writeATTACK_DECAY(uint8_t value);
    void writeSUSTAIN_RELEASE(uint8_t value);
    void update_rate_period(int period);
    // Returns the raw 8-bit counter, not the float output_level kept beside it.
    uint8_t readENV() const { return envelope_counter; }
    void set_nonlinearity(float nonlinearity);
    void reset();
    void clock();

    static const uint16_t rate_counter_period[16];
    static const uint8_t sustain_level[16];

    int rate_counter;
    int rate_period;
    uint8_t exponential_counter;
    uint8_t exponential_period;
    uint8_t envelope_counter;
    float output_level;
    uint8_t hold_zero;
    uint8_t muted;
    uint8_t attack, decay, sustain, release, gate;
    int state;
};

class VoiceFP {
public:
    VoiceFP();
    void reset();
    void set_chip_model(int model);
    void writeCONTROL_REG(const WaveformGeneratorFP &source, uint8_t value);

    WaveformGeneratorFP wave;
    EnvelopeGeneratorFP envelope;
    float offset;
};

// hp, bp and lp persist between calls, so each result depends on the calls before it and cycles
// cannot be skipped or reordered. The type 3 and type 4 parameters have separate fields, so one
// set can be held without overwriting the other.
class FilterFP {
public:
    FilterFP();
    void writeFC_LO(uint8_t value);
    void writeFC_HI(uint8_t value);
    void writeRES_FILT(uint8_t value);
    void writeMODE_VOL(uint8_t value);
    void enable_filter(bool enable);
    void set_chip_model(int model);
    void set_type3_properties(float base_resistance, float offset, float steepness, float minimum_resistance);
    void set_type4_properties(float slope, float intercept);
    void set_distortion_properties(float factor, float point);
    void set_nonlinearity(float nonlinearity);
    void set_clock_frequency(float frequency);
    void reset();
    float clock(float voice1, float voice2, float voice3, float ext_in);

    uint8_t enabled;
    int model;
    uint16_t cutoff;
    uint8_t resonance, routing, voice3_off, mode, volume;
    float volume_factor;
    float clock_frequency;
    float distortion_factor, distortion_point;
    float base_resistance, offset, steepness_exponent, minimum_resistance;
    float slope, intercept;
    float hp, bp, lp;
    float w0;
    float one_over_q;
    float cutoff_term;
    float integration;
    float nonlinearity;

private:
    void update_cutoff();
    void update_q();
};

class ExternalFilterFP {
public:
    ExternalFilterFP() = default;
    void set_clock_frequency(float frequency);
    // Clears only the two running states. The coefficients survive, so a clock frequency set
    // earlier need not be set again.
    void reset() { low = high = 0.0f; }
    void clock(float in);
    // Whatever level the two states share cancels out: when they are equal, as after reset, the
    // output is 0.
    float output() const { return low - high; }

    float low = 0.0f, high = 0.0f;
    float low_coefficient = 0.100000665f, high_coefficient = 0.0001f;
};

class PotentiometerFP {
public:
    // A constant reading, since no paddle position is stored.
    uint8_t readPOT() const { return 255; }
};

class SIDFP {
public:
    // Some fields are wider or narrower than the live ones: exponential_counter has 16 bits here
    // but 8 in the envelope generator, while rate_counter has 16 here and is an int there. Values
    // must fit both sides to survive a round trip.
    struct State {
        uint8_t registers[32] = {0};
        uint8_t bus_value = 0;
        int32_t bus_value_ttl = 0;
        uint32_t accumulator[3] = {0, 0, 0};
        uint32_t shift_register[3] = {0x7FFFF8, 0x7FFFF8, 0x7FFFF8};
        uint16_t rate_counter[3] = {0, 0, 0};
        uint16_t rate_counter_period[3] = {9, 9, 9};
        uint16_t exponential_counter[3] = {0, 0, 0};
        uint16_t exponential_counter_period[3] = {1, 1, 1};
        uint8_t envelope_counter[3] = {0, 0, 0};
        // 2 is EnvelopeGeneratorFP::RELEASE. With the envelope counters at 0 and hold_zero at 1, a
        // default State describes three voices at rest.
        int envelope_state[3] = {2, 2, 2};
        uint8_t hold_zero[3] = {1, 1, 1};
    };

    SIDFP();
    ~SIDFP();
    // The object holds raw ring and fir pointers, and a memberwise copy would leave two engines
    // sharing the same buffers.
    SIDFP(const SIDFP &) = delete;
    SIDFP &operator=(const SIDFP &) = delete;

    void set_chip_model(int model);
    void set_voice_nonlinearity(float nonlinearity);
    void enable_filter(bool enable) { filter.enable_filter(enable); }
    // The level stays in ext_in until it is replaced. An input of 32767 becomes 1572816, which a
    // float still holds exactly.
    void input(int value) { ext_in = (float)(value * 48); }
    void write(unsigned int reg, uint8_t value);
    uint8_t read(unsigned int reg) const;
    void reset();
    // cycles is a reference, so the call can change the caller's count, and a literal cannot be
    // passed.
    int clock(int &cycles, int16_t *buffer, int count, int interleave);
    bool set_sampling_parameters(double clock_frequency, int method, double sample_frequency,
                                 double pass_frequency);
    State read_state() const;
    void write_state(const State &state);
    static float kinked_dac(int input, float nonlinearity, int bits);
    // Scales the filter's large internal range down towards 16-bit samples without limiting it: a
    // level of 1572816 gives about 16456, and about 3.13 million reaches 32767.
    float output() const { return external.output() * 0.010462625f; }
    void clock_one();

    VoiceFP voice[3];
    FilterFP filter;
    ExternalFilterFP external;
    PotentiometerFP potx, poty;
    uint8_t bus_value;
    int32_t bus_value_ttl;
    float ext_in;
    int sampling_method;
    float cycles_per_sample;
    float sample_offset;
    int ring_index;
    int fir_n;
    int fir_r;
    float previous_output;
    float *ring;
    float *fir;
    uint8_t vector_unit;
    int chip_model;

private:
    int clock_interpolate(int &cycles, int16_t *buffer, int count, int interleave);
    int clock_resample(int &cycles, int16_t *buffer, int count, int interleave);
    void push_sample();
};

float convolve(const float *a, const float *b, int n);
// The filter's approximation of e^x through an integer bit pattern.
float sidrafp_fastexp(float x);

// Read-only views of the shared tables, for checks.
const float *sidrafp_wftable(void);   // 11 x 4096
// Twelve entries, as many as the levels output_bits fills in.
const float *sidrafp_dac(void);       // 12
// One entry for each value the 8-bit envelope counter can take.
const float *sidrafp_env_dac(void);   // 256

// A const object at namespace scope has internal linkage in C++ by default; extern here lets other
// source files link to the single definition.
extern const sid_engine_t sidrafp_hooks;

#endif
