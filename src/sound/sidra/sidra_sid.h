/*
 * Holds the complete state of one emulated SID and the entry points that drive it: configuration,
 * register access, clocking into a sample buffer, and snapshots. The small setters pass straight
 * on to the filter objects, and output() reads the external filter, the last stage of the signal
 * path. clock() takes its cycle count by reference, so the caller's variable can change during the
 * call. The data members are public, so outside code that touches them works on the live chip.
 */
#ifndef ZUVO_SOUND_SIDRA_SIDRA_SID_H
#define ZUVO_SOUND_SIDRA_SIDRA_SID_H

// One cycle-exact SID chip: three voices, the filter, the board's output filter, the register
// map with the 8580's one-cycle write delay and the decaying data bus, and the four ways of
// turning chip cycles into host samples.

#include <cstdint>

#include "sound/sidra/sidra_filter.h"
#include "sound/sidra/sidra_voice.h"

namespace Sidra {

// Fixed width, so values outside 0-3 are valid too: they sample as fast.
enum sampling_method : int { SAMPLE_FAST = 0, SAMPLE_INTERPOLATE = 1, SAMPLE_RESAMPLE = 2, SAMPLE_RESAMPLE_FAST = 3 };

class SID {
public:
    // Flat snapshot of the chip. The three-element arrays hold one entry per voice, and the bus
    // and write-delay fields have counterparts of the same name in SID.
    struct State {
        State();

        char registers[32];
        uint32_t bus_value;
        int32_t bus_value_time;
        int32_t write_delay;
        uint32_t write_register;
        uint32_t voice_mask;

        uint32_t accumulator[3];
        uint32_t shift_register[3];
        int32_t noise_reset_time[3];
        int32_t noise_shift_delay[3];
        uint32_t pulse_level[3];
        int32_t dac_float_time[3];
        uint32_t rate_counter[3];
        uint32_t rate_period[3];
        uint32_t exp_counter[3];
        uint32_t exp_period[3];
        uint32_t env_counter[3];
        uint32_t env_state[3];
        bool frozen_at_zero[3];
        uint32_t decrement_delay[3];
    };

    SID();
    ~SID();
    // Copying is barred because ring and fir_table are raw pointers and the oscillators point at
    // their sync neighbours: a memberwise copy would share the buffers and keep pointers into the
    // old chip.
    SID(const SID &) = delete;
    SID &operator=(const SID &) = delete;

    void set_chip_model(chip_model model);
    void enable_filter(bool enable) { filter.enable_filter(enable); }
    void enable_external_filter(bool enable) { extfilt.enable_filter(enable); }
    void adjust_filter_bias(double volts) { filter.adjust_filter_bias(volts); }
    void set_voice_mask(unsigned mask) { filter.set_voice_mask(mask); }
    void input(short sample);
    void reset();

    unsigned read(unsigned reg) const;
    void write(unsigned reg, unsigned value);
    void write();

    bool set_sampling_parameters(double clock_freq, sampling_method method, double sample_freq,
                                 double pass_freq = -1.0, double filter_scale = 0.97);
    void adjust_sampling_frequency(double sample_freq);

    int clock(int &delta_t, short *buf, int n, int interleave = 1);

    State read_state() const;
    void write_state(const State &state);

    int output() const { return extfilt.output(); }

    chip_model sid_model;
    // A new Voice's oscillator is its own sync source and target, so hard sync and ring modulation
    // between voices need set_sync_source() calls that link the three.
    Voice voice[3];
    Filter filter;
    ExternalFilter extfilt;
    Potentiometer potx;
    Potentiometer poty;
    uint32_t bus_value;
    int32_t bus_value_time;
    int32_t write_delay;
    uint32_t write_register;
    double clock_frequency;
    sampling_method sampling;
    int32_t cycles_per_sample;
    int32_t sample_phase;
    int32_t ring_index;
    short previous_sample;
    int32_t fir_length;
    int32_t fir_phases;
    short *ring;
    short *fir_table;

    static constexpr int FIXP_SHIFT = 16;
    // A power of two, so RING_MASK (16384 - 1 = 0x3FFF) can wrap an index: 16383 + 1 masks back to
    // 0.
    static constexpr int RING_SIZE = 16384;
    static constexpr int RING_MASK = 0x3FFF;
    static constexpr int FIR_SHIFT = 15;
    static constexpr int32_t BUS_VALUE_TTL = 0x4000;
    // Longest stretch of cycles the per-cycle methods clock a piece at a time.
    static constexpr int STRETCH = 64;

private:
    void apply(unsigned reg, unsigned value);
    void set_sample_clock(double clock_freq, sampling_method method, double sample_freq);
    inline void clock_one();
    void clock_many(int delta);
    inline void ring_store(short v);
    template <class Sink> void clock_run(int n, Sink &sink);
    template <class Sink>
    void filter_run_6581(int m, const int32_t *o1, const int32_t *o2, const int32_t *o3, Sink &sink);
    template <class Sink>
    void filter_run_8580(int m, const int32_t *o1, const int32_t *o2, const int32_t *o3, Sink &sink);
    struct ring_method;
    struct interpolate_method;
    struct resample_method;
    struct resample_fast_method;
    template <class M> int sample_loop(M &m, int &delta_t, short *buf, int n, int interleave);
};

}  // namespace Sidra

#endif
