/*
 * Turns register writes into the phase and rate period that the inline clocking functions count
 * against. Register writes leave rate_counter running, so a new period applies in mid-count. The
 * DAC tables are shared by all instances and filled by the first constructor.
 */
#include "sound/sidra/sidra_envelope.h"

namespace Sidra {

const int32_t EnvelopeGenerator::rate_counter_period[16] = {
    9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251,
};

// The sustain nibble repeated in both halves, so 0xA holds at 0xAA.
const uint8_t EnvelopeGenerator::sustain_level[16] = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
};

uint16_t EnvelopeGenerator::model_dac[2][256];

void EnvelopeGenerator::build_tables()
{
    static bool built = false;
    if (built) {
        return;
    }
    build_dac_table(model_dac[MOS6581], 8, 2.20, false);
    build_dac_table(model_dac[MOS8580], 8, 2.00, true);
    built = true;
}

EnvelopeGenerator::EnvelopeGenerator()
{
    build_tables();
    sid_model = MOS6581;
    reset();
}

// Keeps sid_model; the period matches RELEASE at rate 0, which is 9 cycles.
void EnvelopeGenerator::reset()
{
    env_counter = 0;
    decrement_delay = 0;
    attack = 0;
    decay = 0;
    sustain = 0;
    release = 0;
    gate = 0;
    rate_counter = 0;
    exp_counter = 0;
    exp_period = 1;
    frozen_at_zero = true;
    env_state = RELEASE;
    rate_period = rate_counter_period[0];
}

void EnvelopeGenerator::writeCONTROL_REG(unsigned v)
{
    const uint32_t gate_next = v & 1;
    // Only a change of the gate bit acts; the level carries on from its current value.
    if (gate && !gate_next) {
        env_state = RELEASE;
        rate_period = rate_counter_period[release];
    } else if (!gate && gate_next) {
        env_state = ATTACK;
        rate_period = rate_counter_period[attack];
        frozen_at_zero = false;
        // Drops a pending decrement, which would otherwise lower the level in the attack's first
        // cycle.
        decrement_delay = 0;
    }
    gate = gate_next;
}

void EnvelopeGenerator::writeATTACK_DECAY(unsigned v)
{
    attack = (v >> 4) & 0xF;
    decay = v & 0xF;
    if (env_state == ATTACK) {
        rate_period = rate_counter_period[attack];
    } else if (env_state == DECAY_SUSTAIN) {
        rate_period = rate_counter_period[decay];
    }
}

void EnvelopeGenerator::writeSUSTAIN_RELEASE(unsigned v)
{
    // Clocking tests the level for equality, so raising sustain from 8 to 0xA while resting at
    // 0x88 lets it fall to zero.
    sustain = (v >> 4) & 0xF;
    release = v & 0xF;
    if (env_state == RELEASE) {
        rate_period = rate_counter_period[release];
    }
}

}  // namespace Sidra
