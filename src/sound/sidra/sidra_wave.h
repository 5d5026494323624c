#ifndef ZUVO_SOUND_SIDRA_SIDRA_WAVE_H
#define ZUVO_SOUND_SIDRA_SIDRA_WAVE_H

// Oscillator of one SID voice, cycle-exact: the 24-bit phase accumulator, the 23-bit noise LFSR
// clocked from accumulator bit 19 (two cycles late, as the chip's shift clock is), the pulse
// comparator one cycle behind the output, hard sync and ring modulation from the previous voice,
// and the 12-bit output through per-model waveform tables. Combined waveforms come from tables;
// noise combined with another waveform pulls the LFSR's output taps low, which sticks until the
// test bit refills the register.
//
// The clocking functions are inline: the chip calls them every cycle. The noise sequence and the
// DACs are checked against an independent script (tests/sound/sidra/sidra_reference.py).

#include <cstdint>
#include <type_traits>

#include "sound/sidra/sidra_dac.h"

namespace Sidra {

class WaveformGenerator {
public:
    WaveformGenerator();

    void set_sync_source(WaveformGenerator *source);
    void set_chip_model(chip_model model);

    void writeFREQ_LO(unsigned v) { freq = (freq & 0xFF00) | (v & 0xFF); }
    void writeFREQ_HI(unsigned v) { freq = ((v << 8) & 0xFF00) | (freq & 0xFF); }
    void writePW_LO(unsigned v)
    {
        pw = (pw & 0xF00) | (v & 0xFF);
        update_pulse(accumulator);
    }
    void writePW_HI(unsigned v)
    {
        pw = ((v << 8) & 0xF00) | (pw & 0xFF);
        update_pulse(accumulator);
    }
    void writeCONTROL_REG(unsigned v);
    unsigned readOSC() const { return wave_output >> 4; }
    void reset();

    inline void clock();
    inline void clock(int delta);
    inline void synchronize() const;
    inline void set_waveform_output();
    // The same, with the ring-modulating voice's accumulator given; for a copy of the oscillator
    // clocked apart from its neighbours.
    inline void set_waveform_output_against(uint32_t source_accumulator);
    inline void set_waveform_output(int delta);
    // m one-cycle steps of this oscillator alone (no hard sync), each cycle's voice output
    // (DAC level less zero, times the envelope's level[c]) into out[c]; source[c] is the ring
    // modulator's accumulator in that cycle (read only when ring modulation is on).
    inline void clock_outputs(int m, const int32_t *level, int32_t zero, const uint32_t *source, int32_t *out);

    // Level of the waveform DAC for the current output.
    int output() const { return model_dac[sid_model][wave_output]; }

    WaveformGenerator *sync_source;
    WaveformGenerator *sync_target;
    uint32_t accumulator;
    bool msb_went_high;
    uint32_t freq;
    uint32_t pw;
    uint32_t shift_register;
    int32_t noise_reset_time;
    int32_t noise_shift_delay;
    uint32_t ring_mask;
    uint16_t noise_off_mask;
    uint16_t noise_output;
    uint16_t noise_gate;
    uint16_t pulse_off_mask;
    uint16_t pulse_level;
    uint32_t waveform;
    uint32_t test_bit;
    uint32_t ring_bit;
    uint32_t sync_bit;
    uint32_t wave_output;
    int32_t dac_float_time;
    chip_model sid_model;
    const uint16_t *wave_table;

    // [model][waveform & 7][accumulator bits 23-12]
    static uint16_t wave_tables[2][8][4096];
    static uint16_t model_dac[2][4096];

private:
    void update_pulse(uint32_t acc) { pulse_level = (acc >> 12) >= pw ? 0xFFF : 0; }
    void set_noise_output()
    {
        const uint32_t r = shift_register;
        noise_output = (uint16_t)(((r >> 9) & 0x800) | ((r >> 8) & 0x400) | ((r >> 5) & 0x200) |
                                  ((r >> 3) & 0x100) | ((r >> 2) & 0x080) | ((r << 1) & 0x040) |
                                  ((r << 3) & 0x020) | ((r << 4) & 0x010));
        noise_gate = noise_off_mask | noise_output;
    }
    void shift_noise()
    {
        const uint32_t bit0 = ((shift_register >> 22) ^ (shift_register >> 17)) & 1;
        shift_register = ((shift_register << 1) | bit0) & 0x7FFFFF;
        set_noise_output();
    }
    void refill_noise()
    {
        shift_register = 0x7FFFFF;
        noise_output = 0xFF0;
        noise_gate = noise_off_mask | 0xFF0;
        noise_reset_time = 0;
    }
    // Combined with noise, a zero output bit drags its LFSR tap low; it stays low.
    void write_back_noise()
    {
        const uint32_t w = wave_output;
        const uint32_t kept = ((w & 0x800) << 9) | ((w & 0x400) << 8) | ((w & 0x200) << 5) |
                              ((w & 0x100) << 3) | ((w & 0x080) << 2) | ((w & 0x040) >> 1) |
                              ((w & 0x020) >> 3) | ((w & 0x010) >> 4);
        shift_register &= kept | ~NOISE_TAPS;
        noise_output &= (uint16_t)wave_output;
        noise_gate = noise_off_mask | noise_output;
    }
    void look_up_output(uint32_t source_accumulator)
    {
        const uint32_t index = (accumulator ^ (source_accumulator & ring_mask)) >> 12;
        wave_output = wave_table[index] & (pulse_off_mask | pulse_level) & noise_gate;
        if (waveform > 8) {
            write_back_noise();
        }
    }

    template <bool Ring>
    inline void run_outputs(int m, const int32_t *level, int32_t zero, const uint32_t *source, int32_t *out,
                            const uint16_t *dac);

    static constexpr uint32_t NOISE_TAPS = 0x144A25;  // bits 20, 18, 14, 11, 9, 5, 2, 0
    static void build_tables();
};

inline void WaveformGenerator::clock()
{
    if (test_bit) {
        if (noise_reset_time != 0 && --noise_reset_time == 0) {
            refill_noise();
        }
        pulse_level = 0xFFF;
        return;
    }
    const uint32_t next = (accumulator + freq) & 0xFFFFFF;
    const uint32_t rising = next & ~accumulator;
    msb_went_high = (rising >> 23) & 1;
    accumulator = next;
    if (rising & 0x80000) {
        noise_shift_delay = 2;
    } else if (noise_shift_delay != 0 && --noise_shift_delay == 0) {
        shift_noise();
    }
}

inline void WaveformGenerator::clock(int delta)
{
    if (test_bit) {
        if (noise_reset_time != 0) {
            noise_reset_time -= delta;
            if (noise_reset_time <= 0) {
                refill_noise();
            }
        }
        pulse_level = 0xFFF;
        return;
    }
    if (freq == 0) {
        // A stopped oscillator: nothing rises, nothing shifts.
        msb_went_high = false;
        update_pulse(accumulator);
        return;
    }
    const uint32_t step = (uint32_t)delta * freq;
    const uint32_t accumulator_before = accumulator;
    const uint32_t next = (accumulator + step) & 0xFFFFFF;
    const uint32_t rising = ~accumulator & next;
    msb_went_high = (rising >> 23) & 1;
    accumulator = next;

    // One shift per rise of bit 19 inside the step: per value passed that is 0x80000 modulo
    // 2^20 (2^24 is a multiple, so the count runs on the unwrapped sum).
    const uint64_t from = (uint64_t)accumulator_before + 0x80000;
    for (uint64_t rises = ((from + step) >> 20) - (from >> 20); rises != 0; rises--) {
        shift_noise();
    }
    update_pulse(next);
}

inline void WaveformGenerator::synchronize() const
{
    if (msb_went_high && sync_target->sync_bit && !(sync_bit && sync_source->msb_went_high)) {
        sync_target->accumulator = 0;
    }
}

inline void WaveformGenerator::set_waveform_output() { set_waveform_output_against(sync_source->accumulator); }

inline void WaveformGenerator::set_waveform_output_against(uint32_t source_accumulator)
{
    if (waveform != 0) {
        look_up_output(source_accumulator);
    } else if (dac_float_time != 0 && --dac_float_time == 0) {
        wave_output = 0;
    }
    update_pulse(accumulator);
}

inline void WaveformGenerator::set_waveform_output(int delta)
{
    if (waveform != 0) {
        look_up_output(sync_source->accumulator);
    } else if (dac_float_time != 0) {
        dac_float_time -= delta;
        if (dac_float_time <= 0) {
            dac_float_time = 0;
            wave_output = 0;
        }
    }
}

inline void WaveformGenerator::clock_outputs(int m, const int32_t *level, int32_t zero, const uint32_t *source,
                                             int32_t *out)
{
    const uint16_t *dac = model_dac[sid_model];
    if (test_bit || waveform == 0 || waveform > 8 || m <= 0) {
        for (int c = 0; c < m; c++) {
            clock();
            set_waveform_output_against(ring_mask != 0 ? source[c] : 0);
            out[c] = (dac[wave_output] - zero) * level[c];
        }
        return;
    }
    if (ring_mask != 0) {
        run_outputs<true>(m, level, zero, source, out, dac);
    } else {
        run_outputs<false>(m, level, zero, source, out, dac);
    }
}

// The running oscillator without the noise write-back, its hot state in locals. Bit 19 rises at
// most once in 16 cycles, so the noise shift it schedules is a rare branch.
template <bool Ring>
inline void WaveformGenerator::run_outputs(int m, const int32_t *level, int32_t zero, const uint32_t *source,
                                           int32_t *out, const uint16_t *dac)
{
    const uint32_t step = freq;
    const uint32_t width = pw;
    const uint32_t ring = ring_mask;
    const uint32_t pulse_mask = pulse_off_mask;
    const uint16_t *table = wave_table;
    uint32_t acc = accumulator;
    int32_t delay = noise_shift_delay;
    // The pulse comparator's output of the cycle before, with the pulse-off mask.
    uint32_t pulse = pulse_mask | pulse_level;
    uint32_t gate = noise_gate;
    uint32_t wave = wave_output;
    for (int c = 0; c < m; c++) {
        const uint32_t next = (acc + step) & 0xFFFFFF;
        const uint32_t rose = next & ~acc;
        acc = next;
        if (__builtin_expect((rose & 0x80000) != 0, 0)) {
            delay = 2;
        } else if (__builtin_expect(delay != 0, 0) && --delay == 0) {
            shift_noise();
            gate = noise_gate;
        }
        const uint32_t index = (Ring ? acc ^ (source[c] & ring) : acc) >> 12;
        wave = table[index] & pulse & gate;
        pulse = pulse_mask | ((acc >> 12) >= width ? 0xFFFu : 0u);
        out[c] = (dac[wave] - zero) * level[c];
    }
    const uint32_t before = (acc - step) & 0xFFFFFF;
    msb_went_high = ((acc & ~before) >> 23) & 1;
    accumulator = acc;
    noise_shift_delay = delay;
    pulse_level = (uint16_t)((acc >> 12) >= width ? 0xFFF : 0);
    wave_output = wave;
}

static_assert(std::is_trivially_copyable_v<WaveformGenerator>);

}  // namespace Sidra

#endif
