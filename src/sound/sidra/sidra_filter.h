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
    // A 6581 state and input that a whole step left as they were: with the same input every
    // later step leaves them too, so runs from there cost nothing until something changes.
    struct fixed_point_t {
        bool valid;
        int32_t vi;
        uint32_t count;
        uint32_t term;
        uint32_t q_gain_index;
        int32_t lp, bp, hp, lp_in, lp_charge, bp_in, bp_charge;
        // The input of the last run.
        int32_t last_vi;
    } fixed_6581;

    static model_filter_t model_filter[2];
    static uint16_t vcr_Vg[1 << 16];
    static uint16_t vcr_n_Ids_term[1 << 16];
    // The 6581 integrators' tables widened so that no index needs clamping, kept together so
    // that one register reaches them all: vg a copy of vcr_Vg; ids vcr_n_Ids_term over
    // -IDS_REACH ... IDS_REACH - 1, each index clamped to the table (every index an integrator in
    // reach forms); opamp the 6581's opamp_inverse by (charge >> 15) + 0x10000 for every 32-bit
    // charge, clamped the same way; ids3 ids times the charge scale of a step of 3 cycles
    // (3 << 15), wrapped to 32 bits as the charge is.
    static constexpr int32_t IDS_REACH = 0x30000;
    struct wide_6581_t {
        uint16_t vg[1 << 16];
        uint16_t ids[2 * IDS_REACH];
        uint16_t opamp[1 << 17];
        uint32_t ids3[2 * IDS_REACH];
    };
    static wide_6581_t wide_6581;
    // The 6581 record's op-amp constants are the ones its wide steps are compiled with.
    static bool wide_6581_constants;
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
    // Out of line: the fixed-point test is all a resting filter runs.
    template <bool Wide> void steps_6581(int delta, int32_t vi, uint32_t count, bool probe);
    inline void integrate_8580(int32_t d, int32_t shift, int32_t vi);
    inline void integrate_8580_run(int delta, int32_t vi);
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

// Index i into a table of last + 1 entries, clamped as clamp_index does. The empty asm keeps
// the index in a register of its own: otherwise the compiler merges the look-up's address into
// the rare clamping path, which lengthens the common one.
inline uint64_t table_index(int32_t i, uint32_t last)
{
    uint64_t r = (uint32_t)i;
    if (__builtin_expect((uint32_t)i > last, 0)) {
        r = i < 0 ? 0 : last;
    }
    asm("" : "+r"(r));
    return r;
}

// What the 6581's op-amp integrators read between register writes, taken once per run.
struct integrator_6581 {
    explicit integrator_6581(const Filter::model_filter_t &f, uint32_t vcutoff_term)
        : vg(Filter::vcr_Vg), ids(Filter::vcr_n_Ids_term), opamp(Filter::wide_6581.opamp + 0x10000), k(f.vddt),
          kt(sub32(f.vddt, f.v16_offset)), t(f.v16_offset), triode(f.triode_factor), term(vcutoff_term)
    {
    }
    const uint16_t *vg;
    const uint16_t *ids;
    const uint16_t *opamp;
    int32_t k;
    int32_t kt;
    int32_t t;
    int32_t triode;
    uint32_t term;
};

// The 6581 record's vddt, v16_offset and triode_factor as build_model computes them.
constexpr int32_t K_6581 = 74986;
constexpr int32_t T_6581 = 5173;
constexpr int32_t TRIODE_6581 = 14;

// Whether an integrator's input x and op-amp input in keep every index of its step inside the
// wide tables: an integrator's output is in - ((charge >> 14) + t) with in a 16-bit table value,
// and the summer's a 16-bit table value, so then every later step's are too.
inline bool integrator_in_reach(int32_t x, int32_t in)
{
    return (uint32_t)(x + T_6581 + 0x1FFFF) <= 0xFFFF + 0x3FFFF && (uint32_t)in <= 0xFFFF;
}

// One op-amp integrator of the 6581 over dt cycles: x is the input voltage (translated, as the
// filter keeps its voltages), in and charge the op-amp's input voltage and capacitor state;
// returns the output (translated). This runs a chain of table look-ups each cycle, so it is
// written to keep that chain short. The charge wraps to 32 bits, so it is summed there; the
// op-amp index of a charge outside the table clamps to its ends, which wide_6581.opamp holds
// for every 32-bit charge.
inline int32_t integrate(const integrator_6581 &c, int32_t dt, int32_t x, int32_t &in, int32_t &charge)
{
    const int32_t g = sub32(c.kt, x);
    const uint32_t gg = (uint32_t)g * (uint32_t)g;
    const int32_t kVg = c.vg[(c.term + (gg >> 1)) >> 16];
    const int32_t over = kVg - in;
    const uint64_t vgs = (uint32_t)(over > 0 ? over : 0);
    const uint64_t vgd = table_index(sub32(kVg, add32(x, c.t)), 0xFFFF);
    const int32_t current = (int32_t)c.ids[vgs] - (int32_t)c.ids[vgd];
    const uint32_t ki = (uint32_t)(c.k - in);
    const int32_t squares = (int32_t)(ki * ki - gg);
    charge = add32(add32(charge, mul32(dt, mul32(c.triode, squares >> 15))), mul32(current, dt << 15));
    in = c.opamp[(int64_t)(charge >> 15)];
    return in - ((charge >> 14) + c.t);
}

// The same for an integrator in reach, with the record's constants: no index needs clamping.
template <int DT>
inline int32_t integrate_wide(const Filter::wide_6581_t &w, uint32_t term, int32_t x, int32_t &in, int32_t &charge)
{
    // Both squares are taken of the negated differences: one add each, the same squares.
    const int32_t g = sub32(x, K_6581 - T_6581);
    const uint32_t gg = (uint32_t)g * (uint32_t)g;
    const int32_t kVg = w.vg[(term + (gg >> 1)) >> 16];
    // The op-amp output is a table entry (0..0xFFFF): taken unsigned it needs no sign extension.
    // The offsets are constants the addressing takes.
    const int64_t vgs = Filter::IDS_REACH + (int64_t)kVg - (int64_t)(uint32_t)in;
    const int64_t vgd = (Filter::IDS_REACH - T_6581) + (int64_t)kVg - (int64_t)x;
    uint32_t flow;
    if (DT == 3) {
        flow = w.ids3[vgs] - w.ids3[vgd];
    } else {
        flow = (uint32_t)mul32((int32_t)w.ids[vgs] - (int32_t)w.ids[vgd], DT << 15);
    }
    const uint32_t ki = (uint32_t)(in - K_6581);
    const int32_t squares = (int32_t)(ki * ki - gg);
    charge = add32(add32(charge, (DT * TRIODE_6581) * (squares >> 15)), (int32_t)flow);
    const int64_t wide = charge;  // one sign extension for both shifts
    in = w.opamp[0x10000 + (wide >> 15)];
    return in - ((int32_t)(wide >> 14) + T_6581);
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
    const fixed_point_t &fp = fixed_6581;
    if (fp.valid && fp.vi == vi && fp.count == count && fp.term == vcutoff_term && fp.q_gain_index == q_gain_index &&
        fp.lp == vlp && fp.bp == vbp && fp.hp == vhp && fp.lp_in == vlp_in && fp.lp_charge == vlp_charge &&
        fp.bp_in == vbp_in && fp.bp_charge == vbp_charge) {
        return;
    }
    // A fixed point needs a steady input: it is looked for only when the input is the last run's.
    const bool probe = delta >= 3 && vi == fp.last_vi;
    fixed_6581.last_vi = vi;
    if (wide_6581_constants && filter_detail::integrator_in_reach(vbp, vlp_in) &&
        filter_detail::integrator_in_reach(vhp, vbp_in)) {
        steps_6581<true>(delta, vi, count, probe);
    } else {
        steps_6581<false>(delta, vi, count, probe);
    }
}

inline void Filter::integrate_8580(int32_t d, int32_t shift, int32_t vi)
{
    using namespace filter_detail;
    const int32_t old = vbp;
    vbp = sub32(vbp, mul32(d, vhp >> 4) >> shift);
    vlp = sub32(vlp, mul32(d, old >> 4) >> shift);
    vhp = sub32(sub32(mul32(q_factor, vbp) >> 10, vlp), vi);
}

// Steps of 3 cycles and the rest, on local state. When band-pass and high-pass >> 4 are at least
// 0 and, times the coefficient of a step of 3, below 2^14, no step moves them (shorter steps have
// smaller coefficients); if the high-pass is also what the summing gives, the run is skipped.
inline void Filter::integrate_8580_run(int delta, int32_t vi)
{
    using namespace filter_detail;
    const int32_t d3 = (w0 * 3) >> 2;
    int32_t bp = vbp, lp = vlp, hp = vhp;
    const uint32_t hp4 = (uint32_t)(hp >> 4), bp4 = (uint32_t)(bp >> 4);
    if (hp4 < 0x4000 && bp4 < 0x4000 && hp4 * (uint32_t)d3 < 0x4000 && bp4 * (uint32_t)d3 < 0x4000 &&
        hp == sub32(sub32(mul32(q_factor, bp) >> 10, lp), vi)) {
        return;
    }
    const int32_t q = q_factor;
    auto step = [&](int32_t d) {
        const int32_t old = bp;
        bp = sub32(bp, mul32(d, hp >> 4) >> 14);
        lp = sub32(lp, mul32(d, old >> 4) >> 14);
        hp = sub32(sub32(mul32(q, bp) >> 10, lp), vi);
    };
    for (; delta >= 3; delta -= 3) {
        step(d3);
    }
    if (delta > 0) {
        step((w0 * delta) >> 2);
    }
    vbp = bp;
    vlp = lp;
    vhp = hp;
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
    integrate_8580_run(delta, vi);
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
