#ifndef ZUVO_SOUND_SIDRA_SIDRA_FILTER_H
#define ZUVO_SOUND_SIDRA_SIDRA_FILTER_H

// The SID's analogue stage in the cycle-exact engine: routing of the three voices and the
// external input into the state-variable filter or straight to the mixer, the filter itself,
// the mixer and the volume stage.
//
// 6581: transistor-level. The integrators are op-amps whose resistor is a triode-region
// transistor in parallel with a VCR whose gate follows the cut-off DAC; summer, mixer and
// volume stage are op-amps with switched input transistors. All of it is precomputed into
// tables of 16-bit voltages, built from the op-amp's transfer curve by the first constructor.
// 8580: a linear fixed-point filter, cut-off proportional to the register, resonance from a
// table, output volume by multiplication.
//
// Every table index the emulated program can push out of range (through the register streams
// or the filter bias) is clamped to its table. The clocking functions are inline: the chip calls
// them every cycle. Every table equals an independent build of the same model
// (tests/sound/sidra/sidra_filter_reference.py).

#include <cstdint>
#include <type_traits>

#include "sound/sidra/sidra_dac.h"

namespace Sidra {

class Filter {
public:
    struct model_filter_t {
        int volt_scale;
        int x19_offset;
        int v16_offset;
        int vddt;
        int triode_factor;
        int voice_scale;
        int voice_dc;
        uint16_t opamp_inverse[1 << 16];
        uint16_t summer[0x140000];  // 2 to 6 terms at 0, 0x20000, 0x50000, 0x90000, 0xE0000
        uint16_t gain[16][1 << 16];
        uint16_t mixer[0x1C0001];  // 0 to 7 terms at 0, 1, 0x10001, ..., 0x150001
        uint16_t cutoff_dac[2048];
    };

    Filter();

    void enable_filter(bool enable)
    {
        enabled = enable;
        update_routing();
    }
    void set_voice_mask(unsigned mask)
    {
        voice_mask = (mask & 0xFF) | 0xF0;
        update_routing();
    }
    void adjust_filter_bias(double volts);
    void set_chip_model(chip_model model);
    void reset();

    void writeFC_LO(unsigned v)
    {
        fc = (fc & 0x7F8) | (v & 7);
        update_cutoff();
    }
    void writeFC_HI(unsigned v)
    {
        fc = ((v << 3) & 0x7F8) | (fc & 7);
        update_cutoff();
    }
    void writeRES_FILT(unsigned v);
    void writeMODE_VOL(unsigned v)
    {
        mode = v & 0xF0;
        vol = v & 0xF;
        update_routing();
    }

    // The voices' outputs (Voice::output) of this cycle or run.
    inline void clock(int32_t voice1, int32_t voice2, int32_t voice3);
    inline void clock(int delta, int32_t voice1, int32_t voice2, int32_t voice3);
    inline int output() const;

    bool enabled;
    uint32_t fc;
    uint32_t res;
    uint32_t filt;
    uint32_t mode;
    uint32_t vol;
    uint32_t voice_mask;
    uint32_t filter_inputs;
    uint32_t mixer_inputs;
    // The routing as all-ones or zero masks per input and the number of inputs, kept with the
    // two words above so that the per-cycle sums need no shifts.
    int32_t filter_mask[4];
    uint32_t filter_count;
    int32_t mixer_mask[7];
    uint32_t mixer_count;
    int32_t vhp;
    int32_t vbp;
    int32_t vbp_in;
    int32_t vbp_charge;
    int32_t vlp;
    int32_t vlp_in;
    int32_t vlp_charge;
    int32_t vext;
    int32_t voice3_in;
    int32_t voice2_in;
    int32_t voice1_in;
    int32_t vcutoff;
    uint32_t vcutoff_term;
    int32_t vcutoff_bias;
    uint32_t q_gain_index;
    int32_t w0;
    int32_t q_factor;
    chip_model sid_model;

    static model_filter_t model_filter[2];
    static uint16_t vcr_Vg[1 << 16];
    static uint16_t vcr_n_Ids_term[1 << 16];
    static const int32_t q_factor_table[16];
    static const uint32_t summer_offset[5];
    static const uint32_t mixer_offset[8];
    static const uint8_t bit_count[128];

    static void build_tables();

private:
    void update_routing();
    void update_masks();
    void update_cutoff();
    inline void integrate_6581(int delta, int32_t vi, uint32_t count);
    inline void integrate_8580(int32_t d, int32_t shift, int32_t vi);
    inline int32_t filter_sum(uint32_t &count) const;
};

namespace filter_detail {

// 32-bit wrap-around arithmetic as the chip model is defined, without signed overflow.
inline int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// last >= 0. Signals stay inside the tables but for extreme input, so the test is kept off the
// common path.
inline int32_t clamp_index(int32_t i, int32_t last)
{
    if (__builtin_expect((uint32_t)i > (uint32_t)last, 0)) {
        return i < 0 ? 0 : last;
    }
    return i;
}
// All ones when bit n of a routing mask is set: sums of the routed signals need no branches.
inline int32_t select(uint32_t mask, int n) { return -(int32_t)((mask >> n) & 1); }

// One op-amp integrator of the 6581 over dt cycles: u is the input voltage (absolute), in and
// charge the op-amp's input voltage and capacitor state; returns the output (translated).
inline int32_t integrate(const Filter::model_filter_t &f, uint32_t vcutoff_term, int32_t dt,
                         int32_t u, int32_t &in, int32_t &charge)
{
    const int32_t K = f.vddt;
    const int32_t g = sub32(K, u);
    const uint32_t gg = (uint32_t)g * (uint32_t)g;
    const int32_t kVg = Filter::vcr_Vg[(vcutoff_term + (gg >> 1)) >> 16];
    const int32_t vgs = kVg > in ? kVg - in : 0;
    const int32_t vgd = clamp_index(sub32(kVg, u), 0xFFFF);
    const uint32_t ki = (uint32_t)(K - in);
    const int32_t squares = (int32_t)(ki * ki - gg);
    const int32_t current = add32(mul32((int32_t)Filter::vcr_n_Ids_term[vgs] - (int32_t)Filter::vcr_n_Ids_term[vgd], 32768),
                                  f.triode_factor * (squares >> 15));
    charge = add32(charge, mul32(dt, current));
    in = f.opamp_inverse[clamp_index((charge >> 15) + 32768, 0xFFFF)];
    return in - (charge >> 14) - f.v16_offset;
}

}  // namespace filter_detail

inline int32_t Filter::filter_sum(uint32_t &count) const
{
    using namespace filter_detail;
    count = filter_count;
    return add32(add32(voice1_in & filter_mask[0], voice2_in & filter_mask[1]),
                 add32(voice3_in & filter_mask[2], vext & filter_mask[3]));
}

inline void Filter::integrate_6581(int delta, int32_t vi, uint32_t count)
{
    using namespace filter_detail;
    const model_filter_t &f = model_filter[MOS6581];
    const int32_t T = f.v16_offset;
    const uint32_t term = vcutoff_term;
    // The summer takes the inputs, the resonance-scaled band-pass and the low-pass; its table
    // has room for sums of its number of 16-bit terms.
    const uint16_t *summer = f.summer + summer_offset[count];
    const int32_t last = (int32_t)(count + 2) * 0x10000 - 1;
    const uint16_t *resonance = f.gain[q_gain_index];
    int32_t lp = vlp, bp = vbp, hp = vhp;
    int32_t lp_in = vlp_in, lp_charge = vlp_charge, bp_in = vbp_in, bp_charge = vbp_charge;
    auto step = [&](int32_t dt) {
        const int32_t lp_next = integrate(f, term, dt, add32(bp, T), lp_in, lp_charge);
        bp = integrate(f, term, dt, add32(hp, T), bp_in, bp_charge);
        lp = lp_next;
        const int32_t sum = add32(add32(vi, resonance[clamp_index(bp, 0xFFFF)]), lp);
        hp = summer[clamp_index(sum, last)];
    };
    // Runs of more than 3 cycles go in steps of at most 3.
    for (; delta >= 3; delta -= 3) {
        step(3);
    }
    if (delta > 0) {
        step(delta);
    }
    vlp = lp;
    vbp = bp;
    vhp = hp;
    vlp_in = lp_in;
    vlp_charge = lp_charge;
    vbp_in = bp_in;
    vbp_charge = bp_charge;
}

inline void Filter::integrate_8580(int32_t d, int32_t shift, int32_t vi)
{
    using namespace filter_detail;
    const int32_t old = vbp;
    vbp = sub32(vbp, mul32(d, vhp >> 4) >> shift);
    vlp = sub32(vlp, mul32(d, old >> 4) >> shift);
    vhp = sub32(sub32(mul32(q_factor, vbp) >> 10, vlp), vi);
}

inline void Filter::clock(int32_t voice1, int32_t voice2, int32_t voice3)
{
    const model_filter_t &f = model_filter[sid_model];
    voice1_in = (filter_detail::mul32(voice1, f.voice_scale) >> 18) + f.voice_dc;
    voice2_in = (filter_detail::mul32(voice2, f.voice_scale) >> 18) + f.voice_dc;
    voice3_in = (filter_detail::mul32(voice3, f.voice_scale) >> 18) + f.voice_dc;
    if (!enabled) {
        return;
    }
    uint32_t count;
    const int32_t vi = filter_sum(count);
    if (sid_model == MOS6581) {
        integrate_6581(1, vi, count);
    } else {
        integrate_8580(w0, 16, vi);
    }
}

inline void Filter::clock(int delta, int32_t voice1, int32_t voice2, int32_t voice3)
{
    const model_filter_t &f = model_filter[sid_model];
    voice1_in = (filter_detail::mul32(voice1, f.voice_scale) >> 18) + f.voice_dc;
    voice2_in = (filter_detail::mul32(voice2, f.voice_scale) >> 18) + f.voice_dc;
    voice3_in = (filter_detail::mul32(voice3, f.voice_scale) >> 18) + f.voice_dc;
    if (!enabled) {
        return;
    }
    uint32_t count;
    const int32_t vi = filter_sum(count);
    if (sid_model == MOS6581) {
        integrate_6581(delta, vi, count);
        return;
    }
    while (delta > 0) {
        const int dt = delta < 3 ? delta : 3;
        integrate_8580((w0 * dt) >> 2, 14, vi);
        delta -= dt;
    }
}

inline int Filter::output() const
{
    using namespace filter_detail;
    const uint32_t count = mixer_count;
    const int32_t *m = mixer_mask;
    const int32_t sum = add32(add32(add32(voice1_in & m[0], voice2_in & m[1]), add32(voice3_in & m[2], vext & m[3])),
                              add32(add32(vlp & m[4], vbp & m[5]), vhp & m[6]));
    if (sid_model == MOS6581) {
        const model_filter_t &f = model_filter[MOS6581];
        const int32_t last = count == 0 ? 0 : (int32_t)count * 0x10000 - 1;
        const uint16_t mixed = f.mixer[mixer_offset[count] + (uint32_t)clamp_index(sum, last)];
        return (int)f.gain[vol][mixed] - 32768;
    }
    return (int16_t)(mul32(sum, (int32_t)vol) >> 4);
}

static_assert(std::is_trivially_copyable_v<Filter>);

}  // namespace Sidra

#endif
