// The R-2R ladder DACs of both chip models against an independent script's tables, and the
// telling levels of the non-monotonic 6581 ladder.

#include <gtest/gtest.h>

#include "sound/sidra/sidra_dac.h"
#include "sound/sidra/sidra_envelope.h"
#include "sound/sidra/sidra_wave.h"
#include "sound/sidra/sidra_reference.h"

namespace {

// One table to compare; it holds 1 << bits entries.
struct DacCase {
    const char *name;
    int bits;
    const uint16_t *table;
};

TEST(SidraDac, EveryEntryMatchesTheReferenceLadder)
{
    Sidra::WaveformGenerator wave;
    Sidra::EnvelopeGenerator envelope;
    static uint16_t cutoff[2][2048];
    // The cutoff tables are built here with 11 bits, so 2048 entries each: 2.20 and false make the
    // 6581 ladder, 2.00 and true the 8580 one.
    Sidra::build_dac_table(cutoff[0], 11, 2.20, false);
    Sidra::build_dac_table(cutoff[1], 11, 2.00, true);

    const DacCase cases[] = {
        {"wave6581", 12, Sidra::WaveformGenerator::model_dac[Sidra::MOS6581]},
        {"wave8580", 12, Sidra::WaveformGenerator::model_dac[Sidra::MOS8580]},
        {"env6581", 8, Sidra::EnvelopeGenerator::model_dac[Sidra::MOS6581]},
        {"env8580", 8, Sidra::EnvelopeGenerator::model_dac[Sidra::MOS8580]},
        {"cutoff6581", 11, cutoff[0]},
        {"cutoff8580", 11, cutoff[1]},
    };
    for (const DacCase &c : cases) {
        const std::vector<long> want = sidra_reference(c.name);
        // A table that could not be read comes back empty, and this stops the test before the loop
        // would pass by comparing nothing.
        ASSERT_EQ(want.size(), 1u << c.bits) << c.name;
        for (size_t i = 0; i < want.size(); i++) {
            ASSERT_EQ(c.table[i], want[i]) << c.name << " entry " << i;
        }
    }
}

TEST(SidraDac, TellingLevels)
{
    Sidra::WaveformGenerator wave;
    Sidra::EnvelopeGenerator envelope;
    const uint16_t *w6581 = Sidra::WaveformGenerator::model_dac[Sidra::MOS6581];
    const uint16_t *w8580 = Sidra::WaveformGenerator::model_dac[Sidra::MOS8580];
    const uint16_t *e6581 = Sidra::EnvelopeGenerator::model_dac[Sidra::MOS6581];
    const uint16_t *e8580 = Sidra::EnvelopeGenerator::model_dac[Sidra::MOS8580];

    const struct {
        int index, level;
    } rows6581[] = {{1, 2},       {2, 3},       {4, 5},       {8, 10},      {256, 272},
                    {1024, 1023}, {2047, 2112}, {2048, 1983}, {4095, 4095}};
    // Index 2047 gives 2112 but 2048 only 1983, a drop of 129 where the top bit replaces all the
    // lower ones.
    for (const auto &r : rows6581) {
        EXPECT_EQ(w6581[r.index], r.level) << "6581 wave DAC [" << r.index << "]";
    }
    // The 6581 ladder falls at its major carry; the 8580's is ideal.
    EXPECT_LT(w6581[2048], w6581[2047]);
    for (int k = 0; k < 4096; k++) {
        // This is k * 4095 / 4096 rounded to nearest: 2048 gives 2047.5, which rounds up to 2048,
        // and 2049 gives just under 2048.5, so it is 2048 too. From there on the level is one
        // below the index, ending at 4094.
        ASSERT_EQ(w8580[k], k <= 2048 ? k : k - 1) << "8580 wave DAC [" << k << "]";
    }

    const struct {
        int index, level;
    } env6581[] = {{1, 2}, {2, 3}, {4, 5}, {8, 9}, {16, 17}, {32, 33}, {64, 64}, {128, 123}, {255, 255}};
    for (const auto &r : env6581) {
        EXPECT_EQ(e6581[r.index], r.level) << "6581 envelope DAC [" << r.index << "]";
    }
    for (int k = 0; k < 256; k++) {
        // The same rounding with 255 / 256: 128 and 129 both give 128, and 255 gives 254.
        ASSERT_EQ(e8580[k], k <= 128 ? k : k - 1) << "8580 envelope DAC [" << k << "]";
    }
}

}  // namespace
