#ifndef ZUVO_SOUND_SIDRA_SIDRA_ENVELOPE_H
#define ZUVO_SOUND_SIDRA_SIDRA_ENVELOPE_H

// ADSR envelope of one SID voice as the chip counts it: a 15-bit rate counter compared with
// the period of the phase's rate (lowering the period below the count makes it run round
// 0x7FFF first), an exponential divider that slows decay and release at fixed levels, the
// 8-bit level (ENV3) frozen at zero until the next attack, and the one-cycle late decrement
// while the divider is above 1.
//
// The clocking functions are inline: the chip calls them every cycle.

#include <cstdint>
#include <type_traits>

#include "sound/sidra/sidra_dac.h"

namespace Sidra {

class EnvelopeGenerator {
public:
    enum State { ATTACK = 0, DECAY_SUSTAIN = 1, RELEASE = 2 };

    EnvelopeGenerator();

    void set_chip_model(chip_model model) { sid_model = model; }
    void writeCONTROL_REG(unsigned v);
    void writeATTACK_DECAY(unsigned v);
    void writeSUSTAIN_RELEASE(unsigned v);
    unsigned readENV() const { return env_counter; }
    void reset();

    inline void clock();
    inline void clock(int delta);
    // m one-cycle steps, each cycle's DAC level into level[0..m-1].
    inline void clock_levels(int32_t *level, int m);

    // Level of the envelope DAC for the current counter.
    int output() const { return model_dac[sid_model][env_counter]; }

    int32_t rate_counter;
    int32_t rate_period;
    int32_t exp_counter;
    int32_t exp_period;
    uint8_t env_counter;  // 8 bits: decrements below 0 wrap to 0xFF as on the chip
    int32_t decrement_delay;
    bool frozen_at_zero;
    uint32_t attack;
    uint32_t decay;
    uint32_t sustain;
    uint32_t release;
    uint32_t gate;
    int32_t env_state;
    chip_model sid_model;

    static const int32_t rate_counter_period[16];
    static const uint8_t sustain_level[16];
    static uint16_t model_dac[2][256];

private:
    void check_exp_period()
    {
        switch (env_counter) {
        case 0xFF: exp_period = 1; break;
        case 0x5D: exp_period = 2; break;
        case 0x36: exp_period = 4; break;
        case 0x1A: exp_period = 8; break;
        case 0x0E: exp_period = 16; break;
        case 0x06: exp_period = 30; break;
        case 0x00:
            exp_period = 1;
            frozen_at_zero = true;
            break;
        default: break;
        }
    }
    static void build_tables();
};

inline void EnvelopeGenerator::clock()
{
    if (decrement_delay != 0) {
        env_counter--;
        decrement_delay = 0;
        check_exp_period();
    }
    if (++rate_counter & 0x8000) {
        rate_counter = (rate_counter + 1) & 0x7FFF;
    }
    if (rate_counter != rate_period) {
        return;
    }
    rate_counter = 0;
    if (env_state != ATTACK && ++exp_counter != exp_period) {
        return;
    }
    exp_counter = 0;
    if (frozen_at_zero) {
        return;
    }
    switch (env_state) {
    case ATTACK:
        env_counter++;
        if (env_counter == 0xFF) {
            env_state = DECAY_SUSTAIN;
            rate_period = rate_counter_period[decay];
        }
        break;
    case DECAY_SUSTAIN:
        if (env_counter == sustain_level[sustain]) {
            return;
        }
        if (exp_period != 1) {
            decrement_delay = 1;
            return;
        }
        env_counter--;
        break;
    case RELEASE:
        if (exp_period != 1) {
            decrement_delay = 1;
            return;
        }
        env_counter--;
        break;
    default:
        break;
    }
    check_exp_period();
}

inline void EnvelopeGenerator::clock(int delta)
{
    int32_t step = rate_period - rate_counter;
    if (step <= 0) {
        step += 0x7FFF;
    }
    if (delta < step) {
        rate_counter += delta;
        if (rate_counter & 0x8000) {
            rate_counter = (rate_counter + 1) & 0x7FFF;
        }
        return;
    }
    // Frozen at zero outside the attack, a rate period only turns the counters over.
    if (frozen_at_zero && env_state != ATTACK && (uint32_t)exp_counter < (uint32_t)exp_period) {
        int32_t rest = delta - step;
        int32_t exp = exp_counter + 1;
        for (; rest >= rate_period; rest -= rate_period) {
            exp++;
        }
        if (exp >= exp_period) {
            exp = exp_period == 1 ? 0 : exp % exp_period;
        }
        rate_counter = rest;
        exp_counter = exp;
        return;
    }
    // Held at sustain with the divider's period about to end: the first rate event rests, and the
    // rest of the run is not counted.
    if (env_state == DECAY_SUSTAIN && exp_counter + 1 == exp_period && !frozen_at_zero &&
        env_counter == sustain_level[sustain]) {
        rate_counter = 0;
        exp_counter = 0;
        return;
    }
    while (delta != 0) {
        if (delta < step) {
            rate_counter += delta;
            if (rate_counter & 0x8000) {
                rate_counter = (rate_counter + 1) & 0x7FFF;
            }
            return;
        }
        rate_counter = 0;
        delta -= step;
        if (env_state == ATTACK || ++exp_counter == exp_period) {
            exp_counter = 0;
            if (!frozen_at_zero) {
                switch (env_state) {
                case ATTACK:
                    env_counter++;
                    if (env_counter == 0xFF) {
                        env_state = DECAY_SUSTAIN;
                        rate_period = rate_counter_period[decay];
                    }
                    break;
                case DECAY_SUSTAIN:
                    // Resting at sustain: the rest of the run is not counted.
                    if (env_counter == sustain_level[sustain]) {
                        return;
                    }
                    env_counter--;
                    break;
                case RELEASE:
                    env_counter--;
                    break;
                default:
                    break;
                }
                check_exp_period();
            }
        }
        step = rate_period;
    }
}

inline void EnvelopeGenerator::clock_levels(int32_t *level, int m)
{
    // At rest (held at the sustain level, or frozen at zero) a rate period only turns the counters
    // over: the whole stretch is counted at once.
    if (decrement_delay == 0 && env_state != ATTACK && (uint32_t)exp_counter < (uint32_t)exp_period &&
        (frozen_at_zero || (env_state == DECAY_SUSTAIN && env_counter == sustain_level[sustain])) &&
        rate_counter < rate_period) {
        const int32_t first = rate_period - rate_counter;
        if (m < first) {
            rate_counter += m;
        } else {
            const int32_t events = 1 + (m - first) / rate_period;
            rate_counter = (m - first) % rate_period;
            exp_counter = (int32_t)(((int64_t)exp_counter + events) % exp_period);
        }
        const int32_t v = output();
        for (int c = 0; c < m; c++) {
            level[c] = v;
        }
        return;
    }
    int c = 0;
    while (c < m) {
        if (decrement_delay == 0) {
            // Until the counter meets the period a cycle only counts; those cycles go in bulk.
            int32_t step = rate_period - rate_counter;
            if (step <= 0) {
                step += 0x7FFF;
            }
            const int quiet = step - 1 < m - c ? step - 1 : m - c;
            if (quiet > 0) {
                rate_counter += quiet;
                if (rate_counter & 0x8000) {
                    rate_counter = (rate_counter + 1) & 0x7FFF;
                }
                const int32_t v = output();
                for (int k = 0; k < quiet; k++) {
                    level[c + k] = v;
                }
                c += quiet;
                if (c == m) {
                    break;
                }
            }
        }
        clock();
        level[c++] = output();
    }
}

static_assert(std::is_trivially_copyable_v<EnvelopeGenerator>);

}  // namespace Sidra

#endif
