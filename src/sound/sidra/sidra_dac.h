#ifndef ZUVO_SOUND_SIDRA_SIDRA_DAC_H
#define ZUVO_SOUND_SIDRA_SIDRA_DAC_H

// Chip models and the R-2R ladder shared by the waveform, envelope and cut-off DACs of the
// cycle-exact engine.

namespace Sidra {

enum chip_model { MOS6581 = 0, MOS8580 = 1 };

// Fills 2^bits levels scaled to 0 .. 2^bits - 1. The 6581 ladder (2R/R 2.20, no termination)
// is not monotonic at the major carries; the 8580 one (2.00, terminated) is ideal.
void build_dac_table(unsigned short *table, int bits, double ratio_2R_R, bool terminated);

}  // namespace Sidra

#endif
