// Filter of the cycle-exact engine: the model tables against an independent script's build,
// their anchors, cut-off and resonance coefficients, routing, the volume stage, and bounded
// table indexes under extreme signals. The tables are built once for this program by the
// first Filter.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/sidra/sidra_filter.h"

namespace {

using Sidra::Filter;

// A filter with the static tables built (once per program).
Filter &first_filter()
{
    static Filter f;
    return f;
}

class Reference {
public:
    Reference()
    {
        const char *path = getenv("SIDRA_FILTER_REFERENCE");
        if (path == nullptr) {
            ADD_FAILURE() << "SIDRA_FILTER_REFERENCE is not set: run this test through ctest";
            return;
        }
        FILE *fp = fopen(path, "rb");
        if (fp == nullptr) {
            ADD_FAILURE() << "cannot read " << path;
            return;
        }
        fseek(fp, 0, SEEK_END);
        data.resize((size_t)ftell(fp));
        fseek(fp, 0, SEEK_SET);
        if (fread(data.data(), 1, data.size(), fp) != data.size()) {
            data.clear();
        }
        fclose(fp);
    }

    bool ok() const { return !data.empty(); }

    int32_t scalar()
    {
        int32_t v;
        take(&v, sizeof v);
        return v;
    }
    std::vector<uint16_t> table(size_t n)
    {
        std::vector<uint16_t> t(n);
        take(t.data(), n * 2);
        return t;
    }
    bool at_end() const { return pos == data.size(); }

private:
    void take(void *to, size_t n)
    {
        if (pos + n > data.size()) {
            ADD_FAILURE() << "reference file is short";
            memset(to, 0, n);
            return;
        }
        memcpy(to, data.data() + pos, n);
        pos += n;
    }
    std::vector<uint8_t> data;
    size_t pos = 0;
};

// Index of the first difference, or -1.
long first_difference(const uint16_t *ours, const std::vector<uint16_t> &want)
{
    for (size_t i = 0; i < want.size(); i++) {
        if (ours[i] != want[i]) {
            return (long)i;
        }
    }
    return -1;
}

TEST(SidraFilterTables, EveryTableMatchesTheIndependentBuild)
{
    first_filter();
    Reference ref;
    ASSERT_TRUE(ref.ok());
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(m == 0 ? "6581" : "8580");
        const Filter::model_filter_t &f = Filter::model_filter[m];
        EXPECT_EQ(f.volt_scale, ref.scalar());
        EXPECT_EQ(f.x19_offset, ref.scalar());
        EXPECT_EQ(f.v16_offset, ref.scalar());
        EXPECT_EQ(f.vddt, ref.scalar());
        EXPECT_EQ(f.triode_factor, ref.scalar());
        EXPECT_EQ(f.voice_scale, ref.scalar());
        EXPECT_EQ(f.voice_dc, ref.scalar());
        const struct {
            const char *name;
            const uint16_t *ours;
            size_t size;
        } tables[] = {
            {"opamp_inverse", f.opamp_inverse, 65536},
            {"summer", f.summer, 0x140000},
            {"gain", &f.gain[0][0], 16 * 65536},
            {"mixer", f.mixer, 0x1C0001},
            {"cutoff_dac", f.cutoff_dac, 2048},
        };
        for (const auto &t : tables) {
            const std::vector<uint16_t> want = ref.table(t.size);
            const long at = first_difference(t.ours, want);
            EXPECT_EQ(at, -1) << t.name << " differs at " << at << ": " << t.ours[at < 0 ? 0 : at]
                              << " want " << want[at < 0 ? 0 : at];
        }
    }
    EXPECT_EQ(first_difference(Filter::vcr_Vg, ref.table(65536)), -1) << "vcr_Vg";
    EXPECT_EQ(first_difference(Filter::vcr_n_Ids_term, ref.table(65536)), -1) << "vcr_n_Ids_term";
    EXPECT_TRUE(ref.at_end());
}

TEST(SidraFilterTables, ModelRecordsAndSolverAnchors)
{
    first_filter();
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(m == 0 ? "6581" : "8580");
        const Filter::model_filter_t &f = Filter::model_filter[m];
        EXPECT_EQ(f.volt_scale, 6898);
        EXPECT_EQ(f.x19_offset, 41391);
        EXPECT_EQ(f.v16_offset, 5173);
        EXPECT_EQ(f.vddt, 74986);
        EXPECT_EQ(f.triode_factor, m == 0 ? 14 : 7);
        EXPECT_EQ(f.voice_scale, m == 0 ? 2586 : 1724);
        EXPECT_EQ(f.voice_dc, m == 0 ? 29318 : 0);

        EXPECT_EQ(f.mixer[0], 26075);
        for (int i = 0; i < 65536; i++) {
            ASSERT_EQ(f.gain[0][i], 26075) << "gain[0][" << i << "]";
        }
        const struct {
            const char *name;
            const uint16_t *table;
            int at[3];
            int want[3];
        } anchors[] = {
            {"gain[15]", f.gain[15], {0, 32768, 65535}, {64709, 18627, 5260}},
            {"gain[8]", f.gain[8], {0, 32768, 65535}, {53965, 21626, 11524}},
            {"one-term mixer", f.mixer + 1, {0, 32768, 65535}, {60856, 20421, 8110}},
            {"two-term summer", f.summer, {0, 65536, 131071}, {64733, 18251, 4879}},
        };
        for (const auto &a : anchors) {
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(a.table[a.at[i]], a.want[i]) << a.name << " at " << a.at[i];
            }
        }
    }
}

TEST(SidraFilterTables, CutoffDacsAndVcrTables)
{
    Filter &f = first_filter();
    const uint16_t *dac6581 = Filter::model_filter[0].cutoff_dac;
    const uint16_t *dac8580 = Filter::model_filter[1].cutoff_dac;
    EXPECT_EQ(dac6581[0], 45875);
    EXPECT_EQ(dac6581[0x7FF], 64008);
    EXPECT_EQ(dac6581[0x400], 54654);  // not monotonic at the major carry
    EXPECT_EQ(dac6581[0x3FF], 55229);
    EXPECT_EQ(dac8580[0], 45875);
    EXPECT_EQ(dac8580[0x7FF], 64000);

    EXPECT_EQ(f.vcutoff, 45875);
    EXPECT_EQ(f.vcutoff_term, 423725160u);

    for (int i = 0; i <= 1363; i++) {
        ASSERT_EQ(Filter::vcr_Vg[i], 65535) << i;
    }
    EXPECT_LT(Filter::vcr_Vg[1364], 65535);
    EXPECT_EQ(Filter::vcr_Vg[32768], 28645);
    EXPECT_EQ(Filter::vcr_Vg[65535], 9451);
    for (int i = 0; i < 9075; i++) {
        ASSERT_EQ(Filter::vcr_n_Ids_term[i], 0) << i;
    }
    EXPECT_GT(Filter::vcr_n_Ids_term[9075], 0);
    const int ids[][2] = {{10000, 13}, {20000, 1668}, {40000, 13307}, {65535, 44306}};
    for (const auto &r : ids) {
        EXPECT_EQ(Filter::vcr_n_Ids_term[r[0]], r[1]) << r[0];
    }
}

TEST(SidraFilter, CutoffAndResonanceCoefficients)
{
    Filter f = first_filter();
    f.writeFC_LO(0);
    f.writeFC_HI(0);
    EXPECT_EQ(f.w0, 40);
    f.writeFC_LO(7);
    f.writeFC_HI(0xFF);
    EXPECT_EQ(f.fc, 0x7FFu);
    EXPECT_EQ(f.w0, 82355);

    const int q[16] = {1448, 1328, 1218, 1117, 1024, 939, 861, 790, 724, 664, 609, 558, 512, 470, 431, 395};
    for (unsigned res = 0; res < 16; res++) {
        f.writeRES_FILT(res << 4);
        EXPECT_EQ(f.q_factor, q[res]) << res;
        EXPECT_EQ(f.q_gain_index, 15 - res) << res;
    }

    // The bias moves the cut-off voltage in the current model's volt scale.
    f.writeFC_LO(0);
    f.writeFC_HI(0);
    f.adjust_filter_bias(0.5);
    EXPECT_EQ(f.vcutoff_bias, 3449);
    EXPECT_EQ(f.vcutoff, 45875 + 3449);
}

TEST(SidraFilter, Routing)
{
    const struct {
        bool enabled;
        unsigned mask, res_filt, mode_vol;
        uint32_t filter_inputs, mixer_inputs;
    } cases[] = {
        // Voice 3 off drops an unfiltered voice 3 ...
        {true, 0x07, 0x00, 0x80, 0x0, 0x3},
        // ... but a filtered one is heard through the outputs chosen.
        {true, 0x07, 0x04, 0x90, 0x4, 0x13},
        {true, 0x07, 0x03, 0x70, 0x3, 0x74},
        // Disabled: every voice the mask allows, no filter output, whatever the routing.
        {false, 0x07, 0x07, 0xF0, 0x7, 0x7},
        {false, 0x0F, 0x00, 0x80, 0x0, 0xF},
        // The external input only where the mask allows it.
        {true, 0x07, 0x08, 0x10, 0x0, 0x17},
        {true, 0x0F, 0x08, 0x10, 0x8, 0x17},
        {true, 0x0F, 0x00, 0x00, 0x0, 0xF},
    };
    for (const auto &c : cases) {
        Filter f = first_filter();
        f.set_voice_mask(c.mask);
        f.writeRES_FILT(c.res_filt);
        f.writeMODE_VOL(c.mode_vol);
        f.enable_filter(c.enabled);
        EXPECT_EQ(f.voice_mask, c.mask | 0xF0);
        EXPECT_EQ(f.filter_inputs, c.filter_inputs) << std::hex << c.res_filt << " " << c.mode_vol;
        EXPECT_EQ(f.mixer_inputs, c.mixer_inputs) << std::hex << c.res_filt << " " << c.mode_vol;
    }
}

TEST(SidraFilter, VolumeStage)
{
    // Volume 0: a constant on the 6581, exactly 0 on the 8580, whatever the voices do.
    for (Sidra::chip_model model : {Sidra::MOS6581, Sidra::MOS8580}) {
        Filter f = first_filter();
        f.set_chip_model(model);
        f.writeRES_FILT(0xF1);
        f.writeMODE_VOL(0x10);
        for (int i = 0; i < 2000; i++) {
            const int32_t v = (i * 3731) % 400000 - 200000;
            f.clock(v, -v, v / 2);
            ASSERT_EQ(f.output(), model == Sidra::MOS6581 ? -6693 : 0) << "cycle " << i;
        }
    }

    // Disabled, the volume still applies to the directly mixed voices.
    Filter f = first_filter();
    f.set_chip_model(Sidra::MOS8580);
    f.enable_filter(false);
    f.clock(400000, 0, 0);
    f.writeMODE_VOL(0x0F);
    const int loud = f.output();
    f.writeMODE_VOL(0x08);
    EXPECT_EQ(f.output(), (int16_t)((f.voice1_in + f.voice2_in + f.voice3_in) * 8 >> 4));
    EXPECT_NE(f.output(), loud);
}

TEST(SidraFilter, DigiBoostVolumeWritesStepTheOutput)
{
    // The 8580 with mask 0x0F and the external input at -32768: the constant external input in
    // the mix makes each volume write a large step.
    Filter f = first_filter();
    f.set_chip_model(Sidra::MOS8580);
    f.set_voice_mask(0x0F);
    f.vext = Filter::model_filter[1].mixer[0] + ((3 * Filter::model_filter[1].voice_scale * -32768) >> 14);
    f.writeMODE_VOL(0x00);
    f.clock(0, 0, 0);
    const int quiet = f.output();
    f.writeMODE_VOL(0x0F);
    const int loud = f.output();
    EXPECT_EQ(quiet, 0);
    EXPECT_GT(std::abs(loud - quiet), 10000);
}

TEST(SidraFilter, ResetAndModelChangeKeepWhatTheyShould)
{
    Filter f = first_filter();
    f.set_voice_mask(0x0F);
    f.adjust_filter_bias(-0.25);
    f.enable_filter(false);
    f.vext = 1234;
    f.writeFC_HI(0x80);
    f.writeRES_FILT(0x57);
    f.writeMODE_VOL(0x3F);
    f.enable_filter(true);
    for (int i = 0; i < 100; i++) {
        f.clock(100000, 50000, -50000);
    }
    f.enable_filter(false);
    f.reset();
    EXPECT_FALSE(f.enabled);
    EXPECT_EQ(f.voice_mask, 0xFFu);
    EXPECT_EQ(f.vext, 1234);
    EXPECT_EQ(f.vcutoff_bias, (int32_t)(-0.25 * 6898));
    EXPECT_EQ(f.fc | f.res | f.filt | f.mode | f.vol, 0u);
    EXPECT_EQ(f.vlp | f.vbp | f.vhp | f.vlp_charge | f.vbp_charge | f.vlp_in | f.vbp_in, 0);
    EXPECT_EQ(f.mixer_inputs, 0xFu);
    EXPECT_EQ(f.vcutoff, 45875 + f.vcutoff_bias);

    f.writeFC_HI(0x40);
    f.enable_filter(true);
    f.clock(10, 100000, 50000, 0);
    const int32_t vcutoff = f.vcutoff;
    f.set_chip_model(Sidra::MOS8580);
    EXPECT_EQ(f.vlp | f.vbp | f.vhp | f.vlp_charge | f.vbp_charge | f.vlp_in | f.vbp_in, 0);
    EXPECT_EQ(f.vcutoff, vcutoff);
}

TEST(SidraFilter, IndexesStayInsideUnderExtremeSignals)
{
    // Full resonance, every input filtered, extreme bias both ways, a square wave at the voice
    // range's ends: the output stays a 16-bit value and every look-up stays inside its table
    // (the sanitizer build checks the reads).
    for (double bias : {-5.0, 0.0, 5.0}) {
        for (int fc : {0, 0x400, 0x7FF}) {
            Filter f = first_filter();
            f.set_voice_mask(0x0F);
            f.adjust_filter_bias(bias);
            f.writeFC_LO(fc & 7);
            f.writeFC_HI(fc >> 3);
            f.writeRES_FILT(0xFF);
            f.writeMODE_VOL(0x7F);
            f.vext = 0;
            for (int i = 0; i < 20000; i++) {
                const int32_t v = (i / 50) & 1 ? 815745 : -228480;
                if (i & 1) {
                    f.clock(v, v, v);
                } else {
                    f.clock(7, v, v, v);
                }
                const int out = f.output();
                ASSERT_GE(out, -32768);
                ASSERT_LE(out, 32767);
            }
        }
    }
}

TEST(SidraFilter, ManyCycleRunsWorkInStepsOfThree)
{
    // A run of n cycles equals runs of 3 (and the rest) with the same inputs.
    for (Sidra::chip_model model : {Sidra::MOS6581, Sidra::MOS8580}) {
        Filter a = first_filter();
        a.set_chip_model(model);
        a.writeFC_HI(0x30);
        a.writeRES_FILT(0x87);
        a.writeMODE_VOL(0x5F);
        Filter b = a;
        for (int i = 0; i < 200; i++) {
            const int32_t v = (i & 8) ? 300000 : -100000;
            a.clock(11, v, 0, -v);
            b.clock(3, v, 0, -v);
            b.clock(3, v, 0, -v);
            b.clock(3, v, 0, -v);
            b.clock(2, v, 0, -v);
        }
        EXPECT_EQ(a.vlp, b.vlp);
        EXPECT_EQ(a.vbp, b.vbp);
        EXPECT_EQ(a.vhp, b.vhp);
        EXPECT_EQ(a.output(), b.output());
        EXPECT_NE(a.vhp, 0);
    }
}

// The 8580's many-cycle run from states at and around rest (band-pass and high-pass near 0,
// the high-pass on and off what the summing gives) moves exactly as its steps of 3 do.
TEST(SidraFilter, Runs8580NearRestMatchTheSteps)
{
    Filter proto = first_filter();
    proto.set_chip_model(Sidra::MOS8580);
    proto.writeFC_HI(0xFF);
    proto.writeRES_FILT(0xF1);
    proto.writeMODE_VOL(0x1F);
    // Voice 1 alone is routed, silent: its DC level is the input.
    const int32_t vi = Filter::model_filter[Sidra::MOS8580].voice_dc;
    for (int32_t bp : {-16, 0, 15, 16, 100, 1 << 18}) {
        for (int32_t lp : {0, 5}) {
            for (int32_t hp_off : {0, 1}) {
                for (int delta : {1, 2, 3, 22}) {
                    Filter f = proto;
                    f.vbp = bp;
                    f.vlp = lp;
                    f.vhp = ((f.q_factor * bp) >> 10) - lp - vi + hp_off;
                    int32_t b = f.vbp, l = f.vlp, h = f.vhp;
                    for (int left = delta; left > 0; left -= 3) {
                        const int32_t d = (f.w0 * (left < 3 ? left : 3)) >> 2;
                        const int32_t old = b;
                        b -= (d * (h >> 4)) >> 14;
                        l -= (d * (old >> 4)) >> 14;
                        h = ((f.q_factor * b) >> 10) - l - vi;
                    }
                    f.clock(delta, 0, 0, 0);
                    EXPECT_EQ(f.vbp, b) << bp << " " << lp << " " << hp_off << " " << delta;
                    EXPECT_EQ(f.vlp, l) << bp << " " << lp << " " << hp_off << " " << delta;
                    EXPECT_EQ(f.vhp, h) << bp << " " << lp << " " << hp_off << " " << delta;
                }
            }
        }
    }
}

TEST(SidraFilter, RunsFromAFixedPointChangeNothingUntilAnInputDoes)
{
    // A settles and skips its runs; B takes every step of the same runs. Each change (cut-off,
    // bias, resonance, routing, volume and mode, the voice's level) comes while A rests at a
    // fixed point, and A must follow it at once.
    Filter a = first_filter();
    a.set_chip_model(Sidra::MOS6581);
    a.writeFC_HI(0x40);
    a.writeRES_FILT(0x01);
    a.writeMODE_VOL(0x1F);
    Filter b = a;
    int32_t voice = 0;
    const std::vector<void (*)(Filter &, int32_t &)> changes = {
        [](Filter &f, int32_t &) { f.writeFC_HI(0x10); },
        [](Filter &f, int32_t &) { f.adjust_filter_bias(0.5); },
        [](Filter &f, int32_t &) { f.writeRES_FILT(0x31); },
        [](Filter &f, int32_t &) { f.writeRES_FILT(0x11); },
        [](Filter &f, int32_t &) { f.writeMODE_VOL(0x2F); },
        [](Filter &, int32_t &v) { v = 40000; },
        [](Filter &, int32_t &v) { v = 0; },
    };
    for (size_t k = 0; k <= changes.size(); k++) {
        bool rested = false;
        for (int i = 0; i < 20000; i++) {
            const int cycles = 22 + (i & 1);
            a.clock(cycles, voice, 0, 0);
            rested |= a.fixed_6581.valid;
            for (int left = cycles; left > 0; left -= 3) {
                b.fixed_6581.valid = false;
                b.clock(left < 3 ? left : 3, voice, 0, 0);
            }
            ASSERT_EQ(a.output(), b.output()) << k << " " << i;
        }
        // With the voice sounding the filter does not come to rest within a stage; the change
        // into that stage and out of it are what count there.
        if (voice == 0) {
            EXPECT_TRUE(rested) << k;
        }
        EXPECT_EQ(a.vlp, b.vlp);
        EXPECT_EQ(a.vbp, b.vbp);
        EXPECT_EQ(a.vhp, b.vhp);
        EXPECT_EQ(a.vlp_charge, b.vlp_charge);
        EXPECT_EQ(a.vbp_charge, b.vbp_charge);
        if (k < changes.size()) {
            int32_t unused = voice;
            changes[k](a, voice);
            changes[k](b, unused);
        }
    }
}

}  // namespace
