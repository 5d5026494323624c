#include "sound/sidra/sidra_filter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Sidra {

Filter::model_filter_t Filter::model_filter[2];
uint16_t Filter::vcr_Vg[1 << 16];
uint16_t Filter::vcr_n_Ids_term[1 << 16];
Filter::wide_6581_t Filter::wide_6581;
bool Filter::wide_6581_constants;

// 1024 / Q by resonance, about 1448 x 0.917^res.
const int32_t Filter::q_factor_table[16] = {
    1448, 1328, 1218, 1117, 1024, 939, 861, 790, 724, 664, 609, 558, 512, 470, 431, 395,
};
const uint32_t Filter::summer_offset[5] = {0, 0x20000, 0x50000, 0x90000, 0xE0000};
const uint32_t Filter::mixer_offset[8] = {0, 1, 0x10001, 0x30001, 0x60001, 0xA0001, 0xF0001, 0x150001};

// Number of signals a routing mask selects.
const uint8_t Filter::bit_count[128] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1),
#undef B6
#undef B4
#undef B2
};

namespace {

struct point_t {
    double x, y;
};

// Measured transfer curve of the filter's op-amps (input, output in volts); the end points are
// doubled so that the spline reaches them.
const point_t opamp_voltage[] = {
    {0.75, 10.02}, {0.75, 10.02}, {2.50, 10.13}, {2.75, 10.12}, {2.90, 10.04}, {3.00, 9.92},
    {3.10, 9.74},  {3.25, 9.40},  {3.50, 8.68},  {4.00, 6.90},  {4.25, 5.88},  {4.53, 4.53},
    {4.75, 3.20},  {4.90, 2.30},  {4.95, 2.05},  {5.00, 1.90},  {5.10, 1.71},  {5.25, 1.57},
    {5.50, 1.41},  {6.00, 1.23},  {7.50, 1.02},  {9.00, 0.93},  {10.25, 0.91}, {10.25, 0.91},
};
const int opamp_points = sizeof opamp_voltage / sizeof opamp_voltage[0];

struct model_params_t {
    double voice_voltage_range;
    double voice_dc_voltage;
    double c;
    double vdd;
    double vth;
    double ucox;
    double wl_snake;
    double dac_zero;
    double dac_scale;
    double dac_2r_div_r;
    bool dac_term;
};

const model_params_t model_params[2] = {
    {1.5, 5.0, 470e-12, 12.18, 1.31, 20e-6, 1.0 / 115, 6.65, 2.63, 2.20, false},
    {1.0, 0.75, 470e-12, 12.18, 1.31, 10e-6, 1.0 / 115, 6.65, 2.63, 2.00, true},
};

// Cubic spline through p[1] .. p[n-2], its tangents from the neighbours, walked in unit steps of
// x by forward differences.
template <typename Plot>
void spline_plot(const point_t *p, int n, Plot plot)
{
    for (int i = 1; i <= n - 3; i++) {
        const double x0 = p[i - 1].x, y0 = p[i - 1].y;
        const double x1 = p[i].x, y1 = p[i].y;
        const double x2 = p[i + 1].x, y2 = p[i + 1].y;
        const double x3 = p[i + 2].x, y3 = p[i + 2].y;
        if (x1 == x2) {
            continue;
        }
        double k1, k2;
        if (x0 == x1 && x2 == x3) {
            k1 = k2 = (y2 - y1) / (x2 - x1);
        } else if (x0 == x1) {
            k2 = (y3 - y1) / (x3 - x1);
            k1 = (3 * (y2 - y1) / (x2 - x1) - k2) * 0.5;
        } else if (x2 == x3) {
            k1 = (y2 - y0) / (x2 - x0);
            k2 = (3 * (y2 - y1) / (x2 - x1) - k1) * 0.5;
        } else {
            k1 = (y2 - y0) / (x2 - x0);
            k2 = (y3 - y1) / (x3 - x1);
        }
        const double dx = x2 - x1;
        const double a = ((k1 + k2) - 2 * (y2 - y1) / dx) / (dx * dx);
        const double b = ((k2 - k1) / dx - 3 * (x1 + x2) * a) * 0.5;
        double y = y1;
        double d1 = a + k1 + b + 3 * a * x1;
        double d2 = 6 * a * (x1 + 1) + 2 * b;
        const double d3 = 6 * a;
        for (double x = x1; x <= x2; x += 1) {
            plot(x, y);
            y += d1;
            d1 += d2;
            d2 += d3;
        }
    }
}

// Solves an op-amp with n input transistor branches (n scaled by 128) and one feedback branch
// for the input x where (n + 1) G(x) = n G(vi) + G(vo(x)), G(v) = (2K - v) v, by Newton steps
// kept inside a shrinking bracket. All in the 32-bit integer arithmetic the tables were
// defined with; x carries the previous solution as the starting point.
class Solver {
public:
    Solver(const int32_t *forward, int32_t vddt, int32_t x19_offset)
        : F(forward), K(8 * vddt), T(x19_offset), x(x19_offset)
    {
    }

    uint16_t solve(int32_t n, int32_t vi)
    {
        const int32_t a = n + 128;
        const int32_t c = (int32_t)((uint32_t)n * G11(vi));
        int32_t lo = T;
        int32_t hi = T + 0x7FFFF;
        for (;;) {
            const int32_t e = F[x - T];
            const int32_t vo = T + (e & 0x7FFFF);
            const int32_t slope = e >> 19;
            const int32_t f = (int32_t)((uint32_t)c - (uint32_t)a * G11(x) + G4(vo));
            const int32_t df = ((((K - vo) * slope) >> 1) + a * (x - K)) >> 17;
            // A flat spot gives no Newton step; halving the bracket still converges.
            const bool bisect = df == 0;
            int32_t next = bisect ? x : x - f / df;
            if (!bisect && next == x) {
                return result(vo);
            }
            if (f < 0) {
                hi = x;
            } else {
                lo = x;
            }
            if (bisect || next <= lo || next >= hi) {
                next = (lo + hi) >> 1;
                if (next == lo) {
                    return result(vo);
                }
            }
            x = next;
        }
    }

private:
    uint32_t G(int32_t v) const { return ((uint32_t)(2 * K - v) >> 4) * (uint32_t)(v >> 3); }
    uint32_t G11(int32_t v) const { return G(v) >> 11; }
    uint32_t G4(int32_t v) const { return G(v) >> 4; }
    uint16_t result(int32_t vo) const { return (uint16_t)((vo - T) >> 3); }

    const int32_t *F;
    const int32_t K;
    const int32_t T;
    int32_t x;
};

void build_model(int m, std::vector<int32_t> &forward)
{
    const model_params_t &mp = model_params[m];
    Filter::model_filter_t &f = Filter::model_filter[m];
    const double vmin = opamp_voltage[0].x;
    const double vmax = opamp_voltage[opamp_points - 1].x;
    const double norm = 1.0 / (vmax - vmin);
    const double N16 = norm * 65535;
    const double N19 = norm * 524287;
    const double N31 = norm * 2147483647;

    f.volt_scale = (int)N16;
    f.x19_offset = (int)(N19 * vmin);
    f.v16_offset = (int)(N16 * vmin);
    f.vddt = (int)(N16 * (mp.vdd - mp.vth) + 0.5);
    f.triode_factor = (int)(mp.ucox * mp.wl_snake * 5e-7 / mp.c * (vmax - vmin) * 8192 + 0.5);
    f.voice_scale = (int)(mp.voice_voltage_range * 16384 * norm);
    f.voice_dc = (int)(N16 * (mp.voice_dc_voltage - vmin));

    // Forward curve in 19-bit input, 31-bit output units, then packed: low 19 bits the output
    // (19-bit), top 13 bits the slope to the previous entry / 16.
    point_t scaled[opamp_points];
    for (int i = 0; i < opamp_points; i++) {
        scaled[i] = {N19 * (opamp_voltage[i].x - vmin), N31 * (opamp_voltage[i].y - vmin)};
    }
    spline_plot(scaled, opamp_points, [&forward](double x, double y) {
        forward[(int)(x + 0.5)] = (int32_t)((y > 0 ? y : 0) + 0.5);
    });
    int32_t prev = forward[0];
    for (size_t j = 0; j < forward.size(); j++) {
        const int32_t y = forward[j];
        forward[j] = (int32_t)((((uint32_t)(y - prev) << 15) & 0xFFF80000u) | (uint32_t)(y >> 12));
        prev = y;
    }

    // Volume stage and resonance feedback: gain g / 16.
    Solver gain(forward.data(), f.vddt, f.x19_offset);
    for (int g = 0; g < 16; g++) {
        for (int32_t i = 0; i < 0x10000; i++) {
            f.gain[g][i] = gain.solve(16 * g, f.x19_offset + 8 * i);
        }
    }
    // Summer of k terms: the sum of k 16-bit inputs, divided by k.
    Solver summer(forward.data(), f.vddt, f.x19_offset);
    for (int k = 2; k <= 6; k++) {
        uint16_t *table = f.summer + Filter::summer_offset[k - 2];
        for (int32_t i = 0; i < k * 0x10000; i++) {
            table[i] = summer.solve(128 * k, f.x19_offset + (8 * i) / k);
        }
    }
    // Mixer of k terms, each input branch 1/6 of the feedback.
    Solver mixer(forward.data(), f.vddt, f.x19_offset);
    for (int k = 0; k <= 7; k++) {
        uint16_t *table = f.mixer + Filter::mixer_offset[k];
        const int32_t entries = k == 0 ? 1 : k * 0x10000;
        const int32_t divisor = k == 0 ? 1 : k;
        for (int32_t i = 0; i < entries; i++) {
            table[i] = mixer.solve((k * 1024) / 6, f.x19_offset + (8 * i) / divisor);
        }
    }

    // Op-amp input voltage (absolute) by the input - output difference.
    for (int i = 0; i < opamp_points; i++) {
        const double in = opamp_voltage[i].x, out = opamp_voltage[i].y;
        scaled[i] = {(N16 * (in - out) + 65536) * 0.5, N16 * in};
    }
    spline_plot(scaled, opamp_points, [&f](double x, double y) {
        f.opamp_inverse[(int)(x + 0.5)] = (uint16_t)((unsigned)((y > 0 ? y : 0) + 0.5) & 0xFFFF);
    });

    build_dac_table(f.cutoff_dac, 11, mp.dac_2r_div_r, mp.dac_term);
    for (int k = 0; k < 2048; k++) {
        const double v = mp.dac_zero + mp.dac_scale * (1.0 / 2048) * f.cutoff_dac[k];
        f.cutoff_dac[k] = (uint16_t)((unsigned)(N16 * v + 0.5) & 0xFFFF);
    }
}

}  // namespace

void Filter::build_tables()
{
    static bool built = false;
    if (built) {
        return;
    }
    {
        std::vector<int32_t> forward(1 << 19);
        build_model(MOS6581, forward);
        build_model(MOS8580, forward);
    }

    // VCR gate voltage, from the 6581's parameters.
    const int32_t vddt = model_filter[MOS6581].vddt;
    for (int i = 0; i < 0x10000; i++) {
        const int32_t v = vddt - (int32_t)(std::sqrt((double)i * 65536) + 0.5);
        vcr_Vg[i] = (uint16_t)(v < 0xFFFF ? v : 0xFFFF);
    }
    // VCR current term: EKV model, n Is / 2 with Is = 2 u Cox Ut^2 / k W/L, scaled for the
    // 16-bit voltages and the integrators' capacitor.
    const double k = model_filter[MOS6581].volt_scale;
    const double is = k * 0.0002588936170212765;
    vcr_n_Ids_term[0] = 0;
    for (int g = 1; g < 0x10000; g++) {
        const double v = g * (1 / k) - 1.31;
        const double t = std::log(1 + std::exp(v * 19.23076923076923));
        vcr_n_Ids_term[g] = (uint16_t)((unsigned)(is * t * t) & 0xFFFF);
    }
    std::copy(vcr_Vg, vcr_Vg + 0x10000, wide_6581.vg);
    for (int32_t i = -IDS_REACH; i < IDS_REACH; i++) {
        wide_6581.ids[i + IDS_REACH] = vcr_n_Ids_term[i < 0 ? 0 : i > 0xFFFF ? 0xFFFF : i];
        wide_6581.ids3[i + IDS_REACH] = (uint32_t)wide_6581.ids[i + IDS_REACH] * (3u << 15);
    }
    for (int32_t i = 0; i < 1 << 17; i++) {
        const int32_t q = i - 0x10000 + 32768;
        wide_6581.opamp[i] = model_filter[MOS6581].opamp_inverse[q < 0 ? 0 : q > 0xFFFF ? 0xFFFF : q];
    }
    const model_filter_t &f = model_filter[MOS6581];
    wide_6581_constants = f.vddt == filter_detail::K_6581 && f.v16_offset == filter_detail::T_6581 &&
                          f.triode_factor == filter_detail::TRIODE_6581;
    built = true;
}

Filter::Filter()
{
    build_tables();
    // The bias before the first adjust_filter_bias: none.
    vcutoff_bias = 0;
    fixed_6581 = {};
    enabled = true;
    fc = res = filt = mode = vol = 0;
    voice_mask = 0xF7;
    filter_inputs = 0;
    mixer_inputs = 7;
    update_masks();
    vhp = vbp = vbp_in = vbp_charge = vlp = vlp_in = vlp_charge = 0;
    voice1_in = voice2_in = voice3_in = 0;
    vext = model_filter[MOS6581].mixer[0];
    sid_model = MOS6581;
    update_cutoff();
    w0 = 40;
    q_gain_index = 15;
    q_factor = 1448;
}

template <bool Wide>
void Filter::steps_6581(int delta, int32_t vi, uint32_t count, bool probe)
{
    using namespace filter_detail;
    fixed_point_t &fp = fixed_6581;
    const model_filter_t &f = model_filter[MOS6581];
    const integrator_6581 c(f, vcutoff_term);
    const wide_6581_t &w = wide_6581;
    const uint32_t term = vcutoff_term;
    // The summer takes the inputs, the resonance-scaled band-pass and the low-pass; its table
    // has room for sums of its number of 16-bit terms.
    const uint16_t *summer = f.summer + summer_offset[count];
    const uint32_t last = (count + 2) * 0x10000 - 1;
    const uint16_t *resonance = f.gain[q_gain_index];
    int32_t lp = vlp, bp = vbp, hp = vhp;
    int32_t lp_in = vlp_in, lp_charge = vlp_charge, bp_in = vbp_in, bp_charge = vbp_charge;
    // DT 0: a step of dt cycles.
    auto step = [&]<int DT>(int32_t dt) {
        int32_t lp_next;
        if constexpr (Wide && DT != 0) {
            lp_next = integrate_wide<DT>(w, term, bp, lp_in, lp_charge);
            bp = integrate_wide<DT>(w, term, hp, bp_in, bp_charge);
        } else {
            lp_next = integrate(c, dt, bp, lp_in, lp_charge);
            bp = integrate(c, dt, hp, bp_in, bp_charge);
        }
        lp = lp_next;
        hp = summer[table_index(add32(add32(vi, lp), resonance[table_index(bp, 0xFFFF)]), last)];
    };
    // Runs of more than 3 cycles go in steps of at most 3. A step of an odd number of cycles that
    // changes nothing had no current in either integrator (3 and 1 are units mod 2^32), so no
    // step of any length changes anything from there.
    if (probe) {
        fp = {false, vi, count, vcutoff_term, q_gain_index, lp, bp, hp, lp_in, lp_charge, bp_in, bp_charge, vi};
        step.template operator()<3>(3);
        delta -= 3;
        if (lp == fp.lp && bp == fp.bp && hp == fp.hp && lp_in == fp.lp_in && lp_charge == fp.lp_charge &&
            bp_in == fp.bp_in && bp_charge == fp.bp_charge) {
            fp.valid = true;
            return;
        }
    }
    for (; delta >= 3; delta -= 3) {
        step.template operator()<3>(3);
    }
    if (delta == 2) {
        step.template operator()<2>(2);
    } else if (delta == 1) {
        step.template operator()<1>(1);
    }
    vlp = lp;
    vbp = bp;
    vhp = hp;
    vlp_in = lp_in;
    vlp_charge = lp_charge;
    vbp_in = bp_in;
    vbp_charge = bp_charge;
}

void Filter::adjust_filter_bias(double volts)
{
    vcutoff_bias = (int32_t)(volts * model_filter[sid_model].volt_scale);
    update_cutoff();
}

void Filter::set_chip_model(chip_model model)
{
    sid_model = model;
    vhp = vbp = vbp_in = vbp_charge = vlp = vlp_in = vlp_charge = 0;
}

void Filter::reset()
{
    fc = res = filt = mode = vol = 0;
    vhp = vbp = vbp_in = vbp_charge = vlp = vlp_in = vlp_charge = 0;
    update_cutoff();
    q_gain_index = 15;
    q_factor = 1448;
    filter_inputs = 0;
    mixer_inputs = voice_mask & 0x0F;
    update_masks();
}

void Filter::writeRES_FILT(unsigned v)
{
    res = (v >> 4) & 0xF;
    filt = v & 0xF;
    q_factor = q_factor_table[res];
    q_gain_index = ~res & 0xF;
    update_routing();
}

void Filter::update_routing()
{
    filter_inputs = filt & voice_mask;
    // Voice 3 off removes voice 3 from the mixer only when it bypasses the filter.
    mixer_inputs = enabled ? ((~(filt | ((mode & 0x80) >> 5)) & 0x0F) | (mode & 0x70)) & voice_mask
                           : voice_mask & 0x0F;
    update_masks();
}

void Filter::update_masks()
{
    for (int n = 0; n < 4; n++) {
        filter_mask[n] = filter_detail::select(filter_inputs, n);
    }
    filter_count = bit_count[filter_inputs & 0xF];
    for (int n = 0; n < 7; n++) {
        mixer_mask[n] = filter_detail::select(mixer_inputs, n);
    }
    mixer_count = bit_count[mixer_inputs & 0x7F];
}

void Filter::update_cutoff()
{
    vcutoff = model_filter[sid_model].cutoff_dac[fc] + vcutoff_bias;
    const uint32_t d = (uint32_t)(vcutoff - model_filter[sid_model].vddt);
    vcutoff_term = (d * d) >> 1;
    w0 = (int32_t)(((fc + 1) * 82355) >> 11);
}

template void Filter::steps_6581<true>(int, int32_t, uint32_t, bool);
template void Filter::steps_6581<false>(int, int32_t, uint32_t, bool);

}  // namespace Sidra
