/*
 * Builds the shared lookup tables and handles the oscillator's rare events: construction, linking,
 * reset and control writes. The per-cycle code reads what these leave behind, a table pointer and
 * a set of masks, so it need not decode the control register again. The tables are static and are
 * filled for both chip models when the first oscillator is constructed.
 */
#include "sound/sidra/sidra_wave.h"

#include "sound/sidra/sidra_wavetables.h"

namespace Sidra {

uint16_t WaveformGenerator::wave_tables[2][8][4096];
uint16_t WaveformGenerator::model_dac[2][4096];

void WaveformGenerator::build_tables()
{
    static bool built = false;
    if (built) {
        return;
    }
    static const int combined_slot[4] = {3, 5, 6, 7};
    for (int m = 0; m < 2; m++) {
        for (uint32_t i = 0; i < 4096; i++) {
            const uint32_t a = i << 12;
            wave_tables[m][0][i] = 0xFFF;
            // Triangle: the top bit inverts the others, which move up one place. Index 0x7FF gives
            // 0xFFE, 0x800 gives 0xFFF and 0xFFF gives 0x001.
            wave_tables[m][1][i] = (uint16_t)(((a ^ ((a & 0x800000) ? 0xFFFFFFFFu : 0)) >> 11) & 0xFFF);
            wave_tables[m][2][i] = (uint16_t)i;
            wave_tables[m][4][i] = 0xFFF;
            for (int c = 0; c < 4; c++) {
                wave_tables[m][combined_slot[c]][i] = (uint16_t)(combined_waveforms[m][c][i] << 4);
            }
        }
    }
    build_dac_table(model_dac[MOS6581], 12, 2.20, false);
    build_dac_table(model_dac[MOS8580], 12, 2.00, true);
    built = true;
}

WaveformGenerator::WaveformGenerator()
{
    build_tables();
    sync_source = this;
    sync_target = this;
    sid_model = MOS6581;
    reset();
}

void WaveformGenerator::set_sync_source(WaveformGenerator *source)
{
    sync_source = source;
    // The link is stored at both ends because synchronize() consults its target as well as its
    // source.
    source->sync_target = this;
}

void WaveformGenerator::set_chip_model(chip_model model)
{
    sid_model = model;
    wave_table = wave_tables[model][waveform & 7];
}

void WaveformGenerator::reset()
{
    wave_table = wave_tables[sid_model][0];
    shift_register = 0x7FFFFF;
    pulse_level = 0xFFF;
    noise_output = 0xFF0;
    noise_gate = 0xFFF;
    noise_off_mask = 0xFFF;
    pulse_off_mask = 0xFFF;
    accumulator = 0;
    msb_went_high = false;
    freq = 0;
    pw = 0;
    waveform = 0;
    test_bit = 0;
    ring_bit = 0;
    sync_bit = 0;
    ring_mask = 0;
    noise_reset_time = 0;
    noise_shift_delay = 0;
    wave_output = 0;
    dac_float_time = 0;
}

void WaveformGenerator::writeCONTROL_REG(unsigned v)
{
    const uint32_t old_waveform = waveform;
    const uint32_t old_test = test_bit;

    waveform = (v >> 4) & 0xF;
    test_bit = v & 8;
    ring_bit = v & 4;
    sync_bit = v & 2;
    wave_table = wave_tables[sid_model][waveform & 7];
    // Ring modulation acts only with bit 2 set and sawtooth (bit 5) clear; the mask then lets the
    // source's top bit flip this accumulator's.
    ring_mask = ((v & 0x24) == 0x04) ? 0x800000 : 0;
    noise_off_mask = (v & 0x80) ? 0 : 0xFFF;
    noise_gate = noise_off_mask | noise_output;
    pulse_off_mask = (v & 0x40) ? 0 : 0xFFF;

    // Both branches act on edges, so rewriting a set test bit does not restart the 0x8000-cycle
    // countdown after which clock() refills the noise register.
    if (test_bit && !old_test) {
        accumulator = 0;
        noise_shift_delay = 0;
        noise_reset_time = 0x8000;
        pulse_level = 0xFFF;
    } else if (!test_bit && old_test) {
        // Leaving test completes a shift whose feedback is the inverted bit 17.
        const uint32_t bit0 = (~shift_register >> 17) & 1;
        shift_register = ((shift_register << 1) | bit0) & 0x7FFFFF;
        set_noise_output();
    }

    if (waveform != 0) {
        set_waveform_output();
    } else if (old_waveform != 0) {
        dac_float_time = 0x4000;  // the DAC input floats and slowly loses its charge
    }
}

}  // namespace Sidra
