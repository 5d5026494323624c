#ifndef ZUVO_SOUND_SIDRA_SIDRA_VOICE_H
#define ZUVO_SOUND_SIDRA_SIDRA_VOICE_H

// A SID voice (oscillator and envelope through their DACs), the RC network between the chip
// and the board's audio output, and the POT inputs of the cycle-exact engine.

#include <cstdint>
#include <type_traits>

#include "sound/sidra/sidra_envelope.h"
#include "sound/sidra/sidra_wave.h"

namespace Sidra {

class Voice {
public:
    Voice()
    {
        wave.set_chip_model(MOS6581);
        envelope.set_chip_model(MOS6581);
        wave_zero_level = 0x380;
    }

    void set_chip_model(chip_model model)
    {
        wave.set_chip_model(model);
        envelope.set_chip_model(model);
        wave_zero_level = model != MOS6581 ? 0x800 : 0x380;
    }
    void set_sync_source(Voice *v) { wave.set_sync_source(&v->wave); }
    void writeCONTROL_REG(unsigned v)
    {
        wave.writeCONTROL_REG(v);
        envelope.writeCONTROL_REG(v);
    }
    void reset()
    {
        wave.reset();
        envelope.reset();
    }

    // Signed level around the model's silent DAC input, scaled by the envelope.
    int32_t output() const { return (wave.output() - wave_zero_level) * envelope.output(); }

    WaveformGenerator wave;
    EnvelopeGenerator envelope;
    int32_t wave_zero_level;
};

// Low-pass (about 16 kHz) and DC-blocking high-pass stages in units of 2^-11 output steps.
class ExternalFilter {
public:
    ExternalFilter() : enabled(true), vlp(0), vhp(0), lp_coeff(13), hp_coeff(10) {}

    void enable_filter(bool enable) { enabled = enable; }
    void reset()
    {
        vlp = 0;
        vhp = 0;
    }

    inline void clock(int32_t x)
    {
        if (!enabled) {
            vlp = x << 11;
            vhp = 0;
            return;
        }
        const int32_t old = vlp;
        vlp += (lp_coeff * ((x << 11) - vlp)) >> 7;
        vhp += (hp_coeff * (old - vhp)) >> 20;
    }

    inline void clock(int delta, int32_t x)
    {
        if (!enabled) {
            vlp = x << 11;
            vhp = 0;
            return;
        }
        const int32_t target = x << 11;
        int32_t lp = vlp, hp = vhp;
        // Settled: no step of up to 8 cycles moves either stage (the low-pass is 0 or 1 below its
        // input, the high-pass at most 13107 below the low-pass), so the run changes nothing.
        if ((uint64_t)((int64_t)target - lp) <= 1 && (uint64_t)((int64_t)lp - hp) <= 13107 &&
            lp_coeff == 13 && hp_coeff == 10) {
            return;
        }
        const int32_t a8 = lp_coeff, b8 = hp_coeff;
        for (; delta >= 8; delta -= 8) {
            const int32_t old = lp;
            hp += (b8 * (old - hp)) >> 17;
            lp += (a8 * (target - lp)) >> 4;
        }
        if (delta != 0) {
            const int32_t a = (lp_coeff * delta) >> 3;
            const int32_t b = (hp_coeff * delta) >> 3;
            const int32_t old = lp;
            hp += (b * (old - hp)) >> 17;
            lp += (a * (target - lp)) >> 4;
        }
        vlp = lp;
        vhp = hp;
    }

    int output() const
    {
        const int32_t d = vlp - vhp;
        if (d > 0x3FFFFFF) {
            return 32767;
        }
        if (d < -0x4000000) {
            return -32768;
        }
        return d >> 11;
    }

    bool enabled;
    int32_t vlp;
    int32_t vhp;
    int32_t lp_coeff;
    int32_t hp_coeff;
};

// Paddles and mice are answered by the SID glue before the engine is asked.
class Potentiometer {
public:
    unsigned readPOT() const { return 0xFF; }
};

static_assert(std::is_trivially_copyable_v<Voice>);
static_assert(std::is_trivially_copyable_v<ExternalFilter>);

}  // namespace Sidra

#endif
