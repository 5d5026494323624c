#include "sound/sidra/sidra_sid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <xmmintrin.h>

#include "sound/sidra/sidra_fir.h"
#include "sound/sidra/sidra_pages.h"

namespace Sidra {

namespace {

bool known_rate_period(uint32_t p)
{
    for (int32_t r : EnvelopeGenerator::rate_counter_period) {
        if ((uint32_t)r == p) {
            return true;
        }
    }
    return false;
}

bool known_exp_period(uint32_t p)
{
    return p == 1 || p == 2 || p == 4 || p == 8 || p == 16 || p == 30;
}

// Modified Bessel function of the first kind, order 0, by its power series.
double I0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    int k = 1;
    do {
        const double half = x / 2.0 / k;
        term *= half * half;
        sum += term;
        k++;
    } while (term >= 1e-6 * sum);
    return sum;
}

inline short clamp16(int64_t v)
{
    return (short)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

}  // namespace

SID::State::State()
{
    std::memset(this, 0, sizeof *this);
    voice_mask = 0xFF;
    for (int i = 0; i < 3; i++) {
        shift_register[i] = 0x7FFFFF;
        rate_period[i] = 9;
        exp_period[i] = 1;
        env_state[i] = 2;
        frozen_at_zero[i] = true;
    }
}

SID::SID() : ring(nullptr), fir_table(nullptr)
{
    sid_model = MOS6581;
    voice[0].set_sync_source(&voice[2]);
    voice[1].set_sync_source(&voice[0]);
    voice[2].set_sync_source(&voice[1]);
    bus_value = 0;
    bus_value_time = 0;
    write_register = 0;
    ring_index = 0;
    fir_length = 0;
    fir_phases = 0;
    set_sampling_parameters(1000000.0, SAMPLE_FAST, 44100.0, -1.0, 0.97);
    write_delay = 0;
}

SID::~SID()
{
    delete[] ring;
    huge_table_free(fir_table);
}

void SID::set_chip_model(chip_model model)
{
    sid_model = model;
    for (Voice &v : voice) {
        v.set_chip_model(model);
    }
    filter.set_chip_model(model);
}

void SID::input(short sample)
{
    const Filter::model_filter_t &f = Filter::model_filter[filter.sid_model];
    filter.vext = (int32_t)f.mixer[0] + ((3 * f.voice_scale * (int32_t)sample) >> 14);
}

void SID::reset()
{
    for (Voice &v : voice) {
        v.reset();
    }
    filter.reset();
    extfilt.reset();
    bus_value = 0;
    bus_value_time = 0;
}

unsigned SID::read(unsigned reg) const
{
    switch (reg) {
    case 25: return potx.readPOT();
    case 26: return poty.readPOT();
    case 27: return voice[2].wave.readOSC();
    case 28: return voice[2].envelope.readENV();
    default: return bus_value;
    }
}

void SID::apply(unsigned reg, unsigned value)
{
    if (reg > 24) {
        return;
    }
    if (reg >= 21) {
        switch (reg) {
        case 21: filter.writeFC_LO(value); break;
        case 22: filter.writeFC_HI(value); break;
        case 23: filter.writeRES_FILT(value); break;
        default: filter.writeMODE_VOL(value); break;
        }
        return;
    }
    Voice &v = voice[reg / 7];
    switch (reg % 7) {
    case 0: v.wave.writeFREQ_LO(value); break;
    case 1: v.wave.writeFREQ_HI(value); break;
    case 2: v.wave.writePW_LO(value); break;
    case 3: v.wave.writePW_HI(value); break;
    case 4: v.writeCONTROL_REG(value); break;
    case 5: v.envelope.writeATTACK_DECAY(value); break;
    default: v.envelope.writeSUSTAIN_RELEASE(value); break;
    }
}

void SID::write(unsigned reg, unsigned value)
{
    write_register = reg;
    bus_value = value;
    bus_value_time = BUS_VALUE_TTL;
    if (sid_model == MOS8580) {
        write_delay = 1;
    } else {
        write();
    }
}

void SID::write()
{
    apply(write_register, bus_value);
    write_delay = 0;
}

bool SID::set_sampling_parameters(double clock_freq, sampling_method method, double sample_freq,
                                  double pass_freq, double filter_scale)
{
    const bool resample = method == SAMPLE_RESAMPLE || method == SAMPLE_RESAMPLE_FAST;
    if (resample) {
        if (125.0 * clock_freq / sample_freq >= RING_SIZE) {
            return false;
        }
        if (pass_freq < 0) {
            pass_freq = 20000;
            if (40000 / sample_freq >= 0.9) {
                pass_freq = 0.45 * sample_freq;
            }
        } else if (pass_freq > 0.45 * sample_freq) {
            return false;
        }
        if (filter_scale < 0.9 || filter_scale > 1.0) {
            return false;
        }
    }

    if (!resample) {
        set_sample_clock(clock_freq, method, sample_freq);
        delete[] ring;
        huge_table_free(fir_table);
        ring = nullptr;
        fir_table = nullptr;
        return true;
    }

    constexpr double pi = 3.14159265358979323846;
    const double A = -20 * std::log10(1.0 / 65536);
    const double c = clock_freq / sample_freq;
    int N = (int)((A - 7.95) / 2.285 / ((1 - 2 * pass_freq / sample_freq) * 2 * pi) + 0.5);
    N += N & 1;
    const int length = ((int)(N * c) + 1) | 1;
    const double base = method == SAMPLE_RESAMPLE ? 288.0 : 51472.0;
    const int phases = 1 << (int)std::ceil(std::log2(base / c));
    short *table = huge_table_alloc((size_t)length * (size_t)phases);
    short *new_ring = ring != nullptr ? ring : new (std::nothrow) short[RING_SIZE * 2];
    if (table == nullptr || new_ring == nullptr) {
        huge_table_free(table);
        return false;
    }
    set_sample_clock(clock_freq, method, sample_freq);
    huge_table_free(fir_table);
    fir_table = table;
    fir_length = length;
    fir_phases = phases;
    ring = new_ring;

    const double beta = 0.1102 * (A - 8.7);
    const double I0beta = I0(beta);
    const double gain = sample_freq / clock_freq * 32768.0 * filter_scale;
    const int half = fir_length / 2;
    for (int i = 0; i < fir_phases; i++) {
        const double offset = (double)i / fir_phases;
        short *row = fir_table + (size_t)i * fir_length + half;
        for (int j = -half; j <= half; j++) {
            const double x = j - offset;
            const double wt = pi * x / c;
            const double t = x / half;
            const double window = std::fabs(t) <= 1 ? I0(beta * std::sqrt(1 - t * t)) / I0beta : 0;
            const double sinc = std::fabs(wt) >= 1e-6 ? std::sin(wt) / wt : 1;
            const double val = sinc * window * gain;
            row[j] = (short)(val >= 0 ? std::floor(val + 0.5) : std::ceil(val - 0.5));
        }
    }

    std::memset(ring, 0, sizeof(short) * RING_SIZE * 2);
    ring_index = 0;
    return true;
}

void SID::set_sample_clock(double clock_freq, sampling_method method, double sample_freq)
{
    clock_frequency = clock_freq;
    sampling = method;
    cycles_per_sample = (int32_t)(clock_freq / sample_freq * 65536.0 + 0.5);
    sample_phase = 0;
    previous_sample = 0;
}

void SID::adjust_sampling_frequency(double sample_freq)
{
    cycles_per_sample = (int32_t)(clock_frequency / sample_freq * 65536.0 + 0.5);
}

inline void SID::clock_one()
{
    for (Voice &v : voice) {
        v.envelope.clock();
    }
    for (Voice &v : voice) {
        v.wave.clock();
    }
    for (Voice &v : voice) {
        v.wave.synchronize();
    }
    for (Voice &v : voice) {
        v.wave.set_waveform_output();
    }
    filter.clock(voice[0].output(), voice[1].output(), voice[2].output());
    extfilt.clock(filter.output());
    if (write_delay) {
        write();
    }
    // The counter runs on below 0; it wraps rather than overflows after 2^31 quiet cycles.
    if (bus_value_time == 1) {
        bus_value = 0;
    }
    bus_value_time = (int32_t)((uint32_t)bus_value_time - 1);
}

// The one-cycle filter, mixer, volume and board stages of an enabled 6581 over m <= STRETCH
// cycles of voice outputs. Routing, cut-off, resonance and volume are fixed between register
// writes, so their tables and masks are taken once; the work is split into passes that each keep
// their state in registers: the voice inputs and their routed sums, the integrators and summer
// with the mixer's sum, then the mixer, volume and board stages. The sums wrap as the filter's do.
template <class Sink>
void SID::filter_run_6581(int m, const int32_t *o1, const int32_t *o2, const int32_t *o3, Sink &sink)
{
    using namespace filter_detail;
    Filter &F = filter;
    const Filter::model_filter_t &f = Filter::model_filter[MOS6581];
    int32_t routed[STRETCH];
    int32_t mixed[STRETCH];
    {
        const int32_t scale = f.voice_scale;
        const int32_t dc = f.voice_dc;
        const int32_t fm0 = F.filter_mask[0], fm1 = F.filter_mask[1], fm2 = F.filter_mask[2];
        const int32_t ext_filtered = F.vext & F.filter_mask[3];
        const int32_t mm0 = F.mixer_mask[0], mm1 = F.mixer_mask[1], mm2 = F.mixer_mask[2];
        const int32_t ext_mixed = F.vext & F.mixer_mask[3];
        for (int c = 0; c < m; c++) {
            const int32_t v1 = (mul32(o1[c], scale) >> 18) + dc;
            const int32_t v2 = (mul32(o2[c], scale) >> 18) + dc;
            const int32_t v3 = (mul32(o3[c], scale) >> 18) + dc;
            routed[c] = add32(add32(v1 & fm0, v2 & fm1), add32(v3 & fm2, ext_filtered));
            mixed[c] = add32(add32(v1 & mm0, v2 & mm1), add32(v3 & mm2, ext_mixed));
        }
        F.voice1_in = (mul32(o1[m - 1], scale) >> 18) + dc;
        F.voice2_in = (mul32(o2[m - 1], scale) >> 18) + dc;
        F.voice3_in = (mul32(o3[m - 1], scale) >> 18) + dc;
    }
    {
        const integrator_6581 ic(f, F.vcutoff_term);
        const uint16_t *summer = f.summer + Filter::summer_offset[F.filter_count];
        const uint32_t summer_last = (F.filter_count + 2) * 0x10000 - 1;
        const uint16_t *resonance = f.gain[F.q_gain_index];
        const int32_t mm4 = F.mixer_mask[4], mm5 = F.mixer_mask[5], mm6 = F.mixer_mask[6];
        int32_t lp = F.vlp, bp = F.vbp, hp = F.vhp;
        int32_t lp_in = F.vlp_in, lp_charge = F.vlp_charge, bp_in = F.vbp_in, bp_charge = F.vbp_charge;
        for (int c = 0; c < m; c++) {
            const int32_t lp_next = integrate(ic, 1, bp, lp_in, lp_charge);
            bp = integrate(ic, 1, hp, bp_in, bp_charge);
            lp = lp_next;
            hp = summer[table_index(add32(add32(routed[c], lp), resonance[table_index(bp, 0xFFFF)]), summer_last)];
            mixed[c] = add32(mixed[c], add32(add32(lp & mm4, bp & mm5), hp & mm6));
        }
        F.vlp = lp;
        F.vbp = bp;
        F.vhp = hp;
        F.vlp_in = lp_in;
        F.vlp_charge = lp_charge;
        F.vbp_in = bp_in;
        F.vbp_charge = bp_charge;
    }
    const uint16_t *mixer = f.mixer + Filter::mixer_offset[F.mixer_count];
    const int32_t mixer_last = F.mixer_count == 0 ? 0 : (int32_t)F.mixer_count * 0x10000 - 1;
    const uint16_t *volume = f.gain[F.vol];
    ExternalFilter x = extfilt;
    for (int c = 0; c < m; c++) {
        x.clock((int)volume[mixer[clamp_index(mixed[c], mixer_last)]] - 32768);
        sink((short)x.output());
    }
    extfilt = x;
}

// The same for an enabled 8580, whose filter is linear and whose volume is a multiplication.
template <class Sink>
void SID::filter_run_8580(int m, const int32_t *o1, const int32_t *o2, const int32_t *o3, Sink &sink)
{
    using namespace filter_detail;
    Filter &F = filter;
    const Filter::model_filter_t &f = Filter::model_filter[MOS8580];
    const int32_t scale = f.voice_scale;
    const int32_t dc = f.voice_dc;
    const int32_t fm0 = F.filter_mask[0], fm1 = F.filter_mask[1], fm2 = F.filter_mask[2];
    const int32_t ext_filtered = F.vext & F.filter_mask[3];
    const int32_t *mm = F.mixer_mask;
    const int32_t mm0 = mm[0], mm1 = mm[1], mm2 = mm[2], mm4 = mm[4], mm5 = mm[5], mm6 = mm[6];
    const int32_t ext_mixed = F.vext & mm[3];
    const int32_t w0 = F.w0;
    const int32_t q = F.q_factor;
    const int32_t vol = (int32_t)F.vol;
    int32_t v1 = F.voice1_in, v2 = F.voice2_in, v3 = F.voice3_in;
    int32_t lp = F.vlp, bp = F.vbp, hp = F.vhp;
    ExternalFilter x = extfilt;
    for (int c = 0; c < m; c++) {
        v1 = (mul32(o1[c], scale) >> 18) + dc;
        v2 = (mul32(o2[c], scale) >> 18) + dc;
        v3 = (mul32(o3[c], scale) >> 18) + dc;
        const int32_t vi = add32(add32(v1 & fm0, v2 & fm1), add32(v3 & fm2, ext_filtered));
        const int32_t old = bp;
        bp = sub32(bp, mul32(w0, hp >> 4) >> 16);
        lp = sub32(lp, mul32(w0, old >> 4) >> 16);
        hp = sub32(sub32(mul32(q, bp) >> 10, lp), vi);
        const int32_t sum = add32(add32(add32(v1 & mm0, v2 & mm1), add32(v3 & mm2, ext_mixed)),
                                  add32(add32(lp & mm4, bp & mm5), hp & mm6));
        x.clock((int16_t)(mul32(sum, vol) >> 4));
        sink((short)x.output());
    }
    F.voice1_in = v1;
    F.voice2_in = v2;
    F.voice3_in = v3;
    F.vlp = lp;
    F.vbp = bp;
    F.vhp = hp;
    extfilt = x;
}

// A run of one-cycle steps that hands on every cycle's output. Without hard sync the oscillators
// meet only through ring modulation, which reads the source's accumulator, so over a stretch of
// cycles each envelope, then each oscillator, then the filter stages are clocked on their own,
// with their state in locals. Each piece still takes its cycles in the one-cycle step's order
// and sees the same inputs, so the outputs are the same.
template <class Sink>
void SID::clock_run(int n, Sink &sink)
{
    if (n > 0 && write_delay) {
        clock_one();
        sink((short)output());
        n--;
    }
    if (n <= 0) {
        return;
    }
    if (voice[0].wave.sync_bit | voice[1].wave.sync_bit | voice[2].wave.sync_bit) {
        for (int c = 0; c < n; c++) {
            clock_one();
            sink((short)output());
        }
        return;
    }
    // The bus value clears on the cycle its life reaches 1; the life wraps rather than overflows.
    if ((uint32_t)bus_value_time - 1u < (uint32_t)n) {
        bus_value = 0;
    }
    bus_value_time = (int32_t)((uint32_t)bus_value_time - (uint32_t)n);

    int32_t level[STRETCH];
    int32_t out[3][STRETCH];
    uint32_t source[3][STRETCH];
    while (n > 0) {
        const int m = n < STRETCH ? n : STRETCH;
        // The ring sources' accumulators over the stretch, from their state before it.
        for (int i = 0; i < 3; i++) {
            if (voice[i].wave.ring_mask == 0) {
                continue;
            }
            const WaveformGenerator &src = *voice[i].wave.sync_source;
            uint32_t acc = src.accumulator;
            const uint32_t freq = src.test_bit ? 0 : src.freq;
            for (int c = 0; c < m; c++) {
                acc = (acc + freq) & 0xFFFFFF;
                source[i][c] = acc;
            }
        }
        for (int i = 0; i < 3; i++) {
            voice[i].envelope.clock_levels(level, m);
            voice[i].wave.clock_outputs(m, level, voice[i].wave_zero_level, source[i], out[i]);
        }
        if (filter.enabled && filter.sid_model == MOS6581) {
            filter_run_6581(m, out[0], out[1], out[2], sink);
        } else if (filter.enabled) {
            filter_run_8580(m, out[0], out[1], out[2], sink);
        } else {
            Filter f = filter;
            ExternalFilter x = extfilt;
            for (int c = 0; c < m; c++) {
                f.clock(out[0][c], out[1][c], out[2][c]);
                x.clock(f.output());
                sink((short)x.output());
            }
            filter = f;
            extfilt = x;
        }
        n -= m;
    }
}

void SID::clock_many(int delta)
{
    if (write_delay) {
        if (delta <= 0) {
            return;
        }
        write_delay = 0;
        clock_many(1);
        write();
        delta--;
    }
    if (delta <= 0) {
        return;
    }
    bus_value_time = (int32_t)std::max<int64_t>((int64_t)bus_value_time - delta, INT32_MIN);
    if (bus_value_time <= 0) {
        bus_value = 0;
        bus_value_time = 0;
    }
    for (Voice &v : voice) {
        v.envelope.clock(delta);
    }

    if (!(voice[0].wave.sync_bit | voice[1].wave.sync_bit | voice[2].wave.sync_bit)) {
        // No hard sync: the oscillators run the whole stretch apart.
        for (Voice &v : voice) {
            v.wave.clock(delta);
        }
        for (Voice &v : voice) {
            v.wave.set_waveform_output(delta);
        }
        filter.clock(delta, voice[0].output(), voice[1].output(), voice[2].output());
        extfilt.clock(delta, filter.output());
        return;
    }
    // Split the run at every MSB edge that drives an active hard sync.
    int remaining = delta;
    while (remaining != 0) {
        int step = remaining;
        for (Voice &v : voice) {
            const WaveformGenerator &w = v.wave;
            if (w.sync_target->sync_bit && w.freq != 0) {
                const uint32_t distance = ((w.accumulator & 0x800000) ? 0x1000000u : 0x800000u) - w.accumulator;
                const uint32_t cycles = distance / w.freq + (distance % w.freq != 0 ? 1 : 0);
                if (cycles < (uint32_t)step) {
                    step = (int)cycles;
                }
            }
        }
        for (Voice &v : voice) {
            v.wave.clock(step);
        }
        for (Voice &v : voice) {
            v.wave.synchronize();
        }
        remaining -= step;
    }

    for (Voice &v : voice) {
        v.wave.set_waveform_output(delta);
    }
    filter.clock(delta, voice[0].output(), voice[1].output(), voice[2].output());
    extfilt.clock(delta, filter.output());
}

inline void SID::ring_store(short v)
{
    ring[ring_index] = v;
    ring[ring_index + RING_SIZE] = v;
    ring_index = (ring_index + 1) & RING_MASK;
}

// The loop every method shares: whole samples while the cycles last and the buffer has room, then
// the cycles left over without a sample. Samples are planned a stretch at a time: the cycles up
// to the last of them run first, then each sample is taken as the ring stood at its own point,
// `ahead` outputs before the end. Methods that read the chip itself plan one sample at a time.
// M supplies the rounding of the sample clock, how many samples and cycles a plan may span, the
// run and the sample.
template <class M>
int SID::sample_loop(M &m, int &delta_t, short *buf, int n, int interleave)
{
    constexpr int PLANNED = M::planned;
    int32_t ends[PLANNED];
    int32_t phases[PLANNED];
    const int reach = m.reach();
    int s = 0;
    for (;;) {
        int total = 0;
        int k = 0;
        int32_t phase = sample_phase;
        bool full = false;
        bool last = false;
        for (;;) {
            const int64_t next = (int64_t)phase + cycles_per_sample + M::round;
            const int64_t cycles = next >> FIXP_SHIFT;
            if (total + cycles > delta_t) {
                last = true;
                break;
            }
            if (s + k >= n) {
                full = true;
                break;
            }
            if (k > 0 && (k == PLANNED || total + cycles > reach)) {
                break;
            }
            total += (int)cycles;
            phase = (int32_t)(next & 0xFFFF) - (int32_t)M::round;
            ends[k] = total;
            phases[k] = phase;
            k++;
        }
        if (k > 0) {
            m.plan(phases, k);
            m.run(total);
            delta_t -= total;
            for (int j = 0; j < k; j++) {
                sample_phase = phases[j];
                buf[(size_t)(s + j) * interleave] = m.sample(total - ends[j]);
            }
            s += k;
        }
        if (full) {
            return s;
        }
        if (last) {
            break;
        }
    }
    m.run(delta_t);
    sample_phase = (int32_t)(sample_phase - ((int64_t)delta_t << FIXP_SHIFT));
    delta_t = 0;
    return s;
}

// A straight line between the outputs of the two cycles around each sample point.
struct SID::interpolate_method {
    static constexpr int64_t round = 0;
    static constexpr int planned = 1;
    SID &sid;
    short before_last, last;
    int reach() const { return 0; }
    void plan(const int32_t *, int) {}
    void operator()(short v)
    {
        before_last = last;
        last = v;
    }
    void run(int cycles)
    {
        last = (short)sid.output();
        sid.clock_run(cycles, *this);
        if (cycles >= 1) {
            sid.previous_sample = before_last;
        }
    }
    short sample(int)
    {
        const short now = (short)sid.output();
        const short v =
            (short)(sid.previous_sample + (((int64_t)sid.sample_phase * (now - sid.previous_sample)) >> FIXP_SHIFT));
        sid.previous_sample = now;
        return v;
    }
};

// Every cycle's output goes through the ring; each sample is the FIR over the ring's last
// fir_length outputs before its point, the row chosen by the point's phase. Outputs made past a
// point overwrite the oldest, so a plan reaches as far as the ring keeps the window whole.
struct SID::ring_method {
    static constexpr int64_t round = 0;
    static constexpr int planned = 64;
    static constexpr int REACH = 1024;
    SID &sid;
    int reach() const { return std::min(REACH, RING_SIZE - sid.fir_length - 2); }
    void run(int cycles) { sid.clock_run(cycles, *this); }
    void operator()(short v) { sid.ring_store(v); }
    // The ring's write position at a point `ahead` outputs back.
    int index_at(int ahead) const { return (sid.ring_index - ahead) & RING_MASK; }
};

// Resampling proper blends the sums of the two rows around the phase.
struct SID::resample_method : ring_method {
    void plan(const int32_t *, int) {}
    short sample(int ahead) const
    {
        const int64_t p = (int64_t)sid.sample_phase * sid.fir_phases;
        const int phase = (int)(p >> FIXP_SHIFT);
        const int64_t frac = p & 0xFFFF;
        const int length = sid.fir_length;
        const short *row = sid.fir_table + (size_t)phase * length;
        const short *at = sid.ring + index_at(ahead) - length - 1 + RING_SIZE;
        int32_t first, second;
        if (phase + 1 < sid.fir_phases) {
            fir_kernel().dot2(at, row, row + length, length, &first, &second);
        } else {
            // Past the last row the next is row 0, one output later.
            first = fir_kernel().dot(at, row, length);
            second = fir_kernel().dot(at + 1, sid.fir_table, length);
        }
        const int64_t v = first + ((frac * ((int64_t)second - first)) >> FIXP_SHIFT);
        return clamp16(v >> FIR_SHIFT);
    }
};

// The fast form takes the nearest row of its finer table.
struct SID::resample_fast_method : ring_method {
    const int32_t *planned_phases = nullptr;
    int planned_count = 0;
    int next = 0;
    int row_of(int32_t phase) const { return (int)(((int64_t)phase * sid.fir_phases) >> FIXP_SHIFT); }
    void fetch(int32_t phase) const
    {
        const char *row = (const char *)(sid.fir_table + (size_t)row_of(phase) * sid.fir_length);
        const char *end = row + sizeof(short) * (size_t)sid.fir_length;
        for (const char *p = row; p < end; p += 64) {
            _mm_prefetch(p, _MM_HINT_T0);
        }
        _mm_prefetch(end - 1, _MM_HINT_T0);
    }
    // The table is too big for the caches: rows are fetched a few samples ahead.
    void plan(const int32_t *phases, int k)
    {
        planned_phases = phases;
        planned_count = k;
        next = 0;
        for (int j = 0; j < k && j < 2; j++) {
            fetch(phases[j]);
        }
    }
    short sample(int ahead)
    {
        if (next + 2 < planned_count) {
            fetch(planned_phases[next + 2]);
        }
        next++;
        const int length = sid.fir_length;
        const int32_t v = fir_kernel().dot(sid.ring + index_at(ahead) - length + RING_SIZE,
                                           sid.fir_table + (size_t)row_of(sid.sample_phase) * length, length);
        return clamp16(v >> FIR_SHIFT);
    }
};

int SID::clock(int &delta_t, short *buf, int n, int interleave)
{
    switch (sampling) {
    case SAMPLE_INTERPOLATE: {
        interpolate_method m{*this, 0, 0};
        return sample_loop(m, delta_t, buf, n, interleave);
    }
    case SAMPLE_RESAMPLE: {
        resample_method m{{*this}};
        return sample_loop(m, delta_t, buf, n, interleave);
    }
    case SAMPLE_RESAMPLE_FAST: {
        resample_fast_method m{{*this}, nullptr, 0, 0};
        return sample_loop(m, delta_t, buf, n, interleave);
    }
    default: {
        // The output at the cycle nearest to each sample point, from the many-cycle step: the
        // shared loop with one sample a plan and nothing to plan, written out.
        int s = 0;
        for (;;) {
            const int64_t next = (int64_t)sample_phase + cycles_per_sample + 0x8000;
            const int64_t cycles = next >> FIXP_SHIFT;
            if (cycles > delta_t) {
                break;
            }
            if (s >= n) {
                return s;
            }
            clock_many((int)cycles);
            delta_t -= (int)cycles;
            sample_phase = (int32_t)(next & 0xFFFF) - 0x8000;
            buf[(size_t)s * interleave] = (short)output();
            s++;
        }
        clock_many(delta_t);
        sample_phase = (int32_t)(sample_phase - ((int64_t)delta_t << FIXP_SHIFT));
        delta_t = 0;
        return s;
    }
    }
}

SID::State SID::read_state() const
{
    State state;
    for (int i = 0; i < 3; i++) {
        const WaveformGenerator &w = voice[i].wave;
        const EnvelopeGenerator &e = voice[i].envelope;
        char *r = state.registers + 7 * i;
        r[0] = (char)(w.freq & 0xFF);
        r[1] = (char)(w.freq >> 8);
        r[2] = (char)(w.pw & 0xFF);
        r[3] = (char)(w.pw >> 8);
        r[4] = (char)((w.waveform << 4) | (w.test_bit ? 8 : 0) | (w.ring_bit ? 4 : 0) | (w.sync_bit ? 2 : 0) |
                      (e.gate ? 1 : 0));
        r[5] = (char)((e.attack << 4) | e.decay);
        r[6] = (char)((e.sustain << 4) | e.release);
    }
    state.registers[21] = (char)(filter.fc & 7);
    state.registers[22] = (char)(filter.fc >> 3);
    state.registers[23] = (char)((filter.res << 4) | filter.filt);
    state.registers[24] = (char)(filter.mode | filter.vol);
    state.registers[25] = (char)potx.readPOT();
    state.registers[26] = (char)poty.readPOT();
    state.registers[27] = (char)voice[2].wave.readOSC();
    state.registers[28] = (char)voice[2].envelope.readENV();

    state.bus_value = bus_value;
    state.bus_value_time = bus_value_time;
    state.write_delay = write_delay;
    state.write_register = write_register;
    state.voice_mask = filter.voice_mask;

    for (int i = 0; i < 3; i++) {
        const WaveformGenerator &w = voice[i].wave;
        const EnvelopeGenerator &e = voice[i].envelope;
        state.accumulator[i] = w.accumulator;
        state.shift_register[i] = w.shift_register;
        state.noise_reset_time[i] = w.noise_reset_time;
        state.noise_shift_delay[i] = w.noise_shift_delay;
        state.pulse_level[i] = w.pulse_level;
        state.dac_float_time[i] = w.dac_float_time;
        state.rate_counter[i] = (uint32_t)e.rate_counter;
        state.rate_period[i] = (uint32_t)e.rate_period;
        state.exp_counter[i] = (uint32_t)e.exp_counter;
        state.exp_period[i] = (uint32_t)e.exp_period;
        state.env_counter[i] = e.env_counter;
        state.env_state[i] = (uint32_t)e.env_state;
        state.frozen_at_zero[i] = e.frozen_at_zero;
        state.decrement_delay[i] = (uint32_t)e.decrement_delay;
    }
    return state;
}

void SID::write_state(const State &state)
{
    for (unsigned i = 0; i <= 24; i++) {
        apply(i, (unsigned char)state.registers[i]);
    }
    bus_value = state.bus_value;
    bus_value_time = state.bus_value_time;
    write_delay = state.write_delay;
    write_register = state.write_register;
    filter.set_voice_mask(state.voice_mask);

    // A record can come from a file: keep every counter inside the range its tables and
    // masks assume.
    for (int i = 0; i < 3; i++) {
        WaveformGenerator &w = voice[i].wave;
        EnvelopeGenerator &e = voice[i].envelope;
        w.accumulator = state.accumulator[i] & 0xFFFFFF;
        w.shift_register = state.shift_register[i] & 0x7FFFFF;
        // The countdowns only count towards 0: one already past it runs out on the next cycle.
        w.noise_reset_time = state.noise_reset_time[i] < 0 ? 1 : state.noise_reset_time[i];
        w.noise_shift_delay = (int32_t)(state.noise_shift_delay[i] & 0xFF);
        w.pulse_level = (uint16_t)state.pulse_level[i];
        w.dac_float_time = state.dac_float_time[i] < 0 ? 1 : state.dac_float_time[i];
        e.rate_counter = (int32_t)(state.rate_counter[i] & 0x7FFF);
        e.rate_period = known_rate_period(state.rate_period[i]) ? (int32_t)state.rate_period[i] : 9;
        e.exp_counter = (int32_t)state.exp_counter[i];
        e.exp_period = known_exp_period(state.exp_period[i]) ? (int32_t)state.exp_period[i] : 1;
        e.env_counter = (uint8_t)state.env_counter[i];
        e.env_state = (int32_t)state.env_state[i];
        e.frozen_at_zero = state.frozen_at_zero[i];
        e.decrement_delay = (int32_t)state.decrement_delay[i];
    }
}

}  // namespace Sidra
