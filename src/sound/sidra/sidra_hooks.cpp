// The cycle-exact engine behind the SID glue's engine record: one Sidra::SID per chip.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "sound/sidengine.h"
#include "sound/sidra/sidra_sid.h"

namespace {

// What the glue's sound_t pointer really points to. sidra_open allocates the holder and its chip,
// the other hooks cast back to reach the chip, and sidra_close frees both.
struct sidra_holder_t {
    Sidra::SID *sid;
};

// There is no null test here, so the hooks that use it need a pointer from sidra_open that has not
// been closed.
Sidra::SID *sid_of(sound_t *psid)
{
    return reinterpret_cast<sidra_holder_t *>(psid)->sid;
}

sound_t *sidra_open(BYTE *registers)
{
    sidra_holder_t *h = new sidra_holder_t;
    h->sid = new Sidra::SID;
    // Replays registers 0 to 24, the SID's writable ones, so that the new chip starts from the
    // glue's register contents. The array must hold at least 25 bytes.
    for (unsigned i = 0; i <= 24; i++) {
        h->sid->write(i, registers[i]);
    }
    return reinterpret_cast<sound_t *>(h);
}

// Applies the settings to an open chip and returns 1, or 0 if a setting cannot be read or the
// sampling parameters are refused. The settings are all read before the chip is touched, but a
// refusal at the end leaves the model and filter changes in place.
int sidra_init(sound_t *psid, int speed, int cycles_per_sec)
{
    Sidra::SID *sid = sid_of(psid);
    int filters, model, sampling, passband, gain, bias;
    if (resources_get_int("SidFilters", &filters) < 0 || resources_get_int("SidModel", &model) < 0 ||
        resources_get_int("SidSidraSampling", &sampling) < 0 ||
        resources_get_int("SidSidraPassband", &passband) < 0 || resources_get_int("SidSidraGain", &gain) < 0 ||
        resources_get_int("SidSidraFilterBias", &bias) < 0) {
        return 0;
    }
    // The pass band is a percentage of half the sampling rate: 44100 Hz at 90 gives 19845 Hz. The
    // product is taken in 64 bits so that it cannot overflow an int.
    const double pass = (int64_t)speed * passband / 200.0;

    const char *model_text;
    switch (model) {
    case 2:
        sid->set_chip_model(Sidra::MOS8580);
        // Bit 3 of the mask admits the external input, held at a constant level below. That gives
        // the volume register a steady signal to scale, which makes samples played through volume
        // writes audible on this model.
        sid->set_voice_mask(0x0F);
        sid->input(-32768);
        model_text = "MOS8580 + digi boost";
        break;
    case 4:
        model_text = "DTVSID";
        break;
    case 1:
        sid->set_chip_model(Sidra::MOS8580);
        sid->set_voice_mask(0x07);
        sid->input(0);
        model_text = "MOS8580";
        break;
    // Values without a case of their own, 0 among them, select the 6581.
    default:
        sid->set_chip_model(Sidra::MOS6581);
        sid->set_voice_mask(0x07);
        sid->input(0);
        model_text = "MOS6581";
        break;
    }

    sid->enable_filter(filters != 0);
    // The setting is in thousandths of a volt: 500 becomes 0.5 V.
    sid->adjust_filter_bias(bias / 1000.0);
    sid->enable_external_filter(filters != 0);

    Sidra::sampling_method method;
    char method_text[64];
    switch (sampling) {
    case 2:
    case 3:
        // The cast needs sampling_method to number its two resampling methods 2 and 3, as the
        // setting does.
        method = (Sidra::sampling_method)sampling;
        std::snprintf(method_text, sizeof method_text, "resampling, pass to %dHz", (int)pass);
        break;
    case 1:
        method = Sidra::SAMPLE_INTERPOLATE;
        std::strcpy(method_text, "interpolating");
        break;
    default:
        method = Sidra::SAMPLE_FAST;
        std::strcpy(method_text, "fast");
        break;
    }

    // Below 1 Hz, or when a sample would span 2^15 cycles or more, the 16.16 sample clock
    // has no room.
    const bool fits = speed >= 1 && (double)cycles_per_sec / speed * 65536.0 + 0.5 < 2147483648.0;
    // The range test comes first, so a rate that does not fit never reaches the chip. At 985248
    // cycles per second and 44100 Hz a sample spans about 22.34 cycles, roughly 1.46 million in
    // 16.16, far below 2^31. The gain setting is a percentage, so 97 is passed as 0.97.
    if (!fits || !sid->set_sampling_parameters(cycles_per_sec, method, speed, pass, gain / 100.0)) {
        log_warning(LOG_DEFAULT, "Sidra: Out of spec, increase sampling rate or decrease maximum speed");
        return 0;
    }
    log_message(LOG_DEFAULT, "Sidra: %s, filter %s, sampling rate %dHz - %s", model_text, filters ? "on" : "off",
                speed, method_text);
    return 1;
}

// Accepts null. The chip goes first, since the holder has the only pointer to it.
void sidra_close(sound_t *psid)
{
    sidra_holder_t *h = reinterpret_cast<sidra_holder_t *>(psid);
    if (h == nullptr) {
        return;
    }
    delete h->sid;
    delete h;
}

BYTE sidra_read(sound_t *psid, WORD addr)
{
    return (BYTE)(sid_of(psid)->read(addr) & 0xFF);
}

void sidra_store(sound_t *psid, WORD addr, BYTE byte)
{
    sid_of(psid)->write(addr & 0xFFFF, byte & 0xFF);
}

void sidra_reset(sound_t *psid, CLOCK cpu_clk)
{
    (void)cpu_clk;
    sid_of(psid)->reset();
}

int sidra_calculate_samples(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    return sid_of(psid)->clock(*delta_t, pbuf, nr, interleave);
}

// The hooks give the chip no absolute clock: reset drops cpu_clk and samples are requested by a
// cycle count, so there is nothing to rebase by sub.
void sidra_prevent_clk_overflow(sound_t *psid, CLOCK sub)
{
    (void)psid;
    (void)sub;
}

char *sidra_dump_state(sound_t *psid)
{
    (void)psid;
    return lib_stralloc("");
}

// Copies a snapshot of the chip into the glue's record, narrowing counters and flags to the
// record's field widths. A field added here needs its counterpart in sidra_state_write, or it is
// lost on restore.
void sidra_state_read(sound_t *psid, sid_engine_state_t *record)
{
    const Sidra::SID *sid = sid_of(psid);
    const Sidra::SID::State s = sid->read_state();
    // The size is the record's here and the State's in sidra_state_write, so the two register
    // arrays must be equally long.
    std::memcpy(record->registers, s.registers, sizeof record->registers);
    record->bus_value = (BYTE)s.bus_value;
    record->bus_value_time = s.bus_value_time;
    for (int i = 0; i < 3; i++) {
        record->accumulator[i] = s.accumulator[i];
        record->shift_register[i] = s.shift_register[i];
        record->rate_counter[i] = (uint16_t)s.rate_counter[i];
        record->rate_period[i] = (uint16_t)s.rate_period[i];
        record->exp_counter[i] = (uint16_t)s.exp_counter[i];
        record->exp_period[i] = (uint16_t)s.exp_period[i];
        record->env_counter[i] = (uint8_t)s.env_counter[i];
        record->env_state[i] = (uint8_t)s.env_state[i];
        record->frozen_at_zero[i] = s.frozen_at_zero[i] ? 1 : 0;
        record->decrement_delay[i] = (uint8_t)s.decrement_delay[i];
        record->noise_shift_delay[i] = (uint8_t)s.noise_shift_delay[i];
        record->noise_reset_time[i] = s.noise_reset_time[i];
        record->dac_float_time[i] = s.dac_float_time[i];
        record->pulse_level[i] = (uint16_t)s.pulse_level[i];
    }
    record->write_delay = (uint8_t)s.write_delay;
    record->write_register = (uint8_t)s.write_register;
}

void sidra_state_write(sound_t *psid, sid_engine_state_t *record)
{
    Sidra::SID *sid = sid_of(psid);
    Sidra::SID::State s;
    std::memcpy(s.registers, record->registers, sizeof s.registers);
    s.bus_value = record->bus_value;
    s.bus_value_time = record->bus_value_time;
    for (int i = 0; i < 3; i++) {
        s.accumulator[i] = record->accumulator[i];
        s.shift_register[i] = record->shift_register[i];
        s.rate_counter[i] = record->rate_counter[i];
        // A zero period in the record is not taken over; s then keeps the period a fresh State
        // holds. The exponential period below is treated the same way.
        if (record->rate_period[i] != 0) {
            s.rate_period[i] = record->rate_period[i];
        }
        s.exp_counter[i] = record->exp_counter[i];
        if (record->exp_period[i] != 0) {
            s.exp_period[i] = record->exp_period[i];
        }
        s.env_counter[i] = record->env_counter[i];
        s.env_state[i] = record->env_state[i];
        s.frozen_at_zero[i] = record->frozen_at_zero[i] != 0;
        s.decrement_delay[i] = record->decrement_delay[i];
        s.noise_shift_delay[i] = record->noise_shift_delay[i];
        s.noise_reset_time[i] = record->noise_reset_time[i];
        s.dac_float_time[i] = record->dac_float_time[i];
        s.pulse_level[i] = record->pulse_level[i];
    }
    s.write_delay = record->write_delay;
    s.write_register = record->write_register;
    // The record carries no voice mask; the chip keeps the one its model mixes, so a restored
    // plain 8580 or 6581 does not take in the external input.
    const unsigned mask = sid->filter.voice_mask & 0x0F;
    // The mask is read before this call and set after it, so whatever the state brings along, the
    // model's mask has the last word. Keeping only the low four bits loses nothing, as
    // set_voice_mask puts the upper ones back: 0xF7 is saved as 0x07 and becomes 0xF7 again.
    sid->write_state(s);
    sid->set_voice_mask(mask);
}

}  // namespace

// The entries are matched by position, so their order must be that of sid_engine_t's members. The
// compiler would not notice the last two being swapped, as both have the same signature.
const sid_engine_t sidra_hooks = {
    sidra_open,
    sidra_init,
    sidra_close,
    sidra_read,
    sidra_store,
    sidra_reset,
    sidra_calculate_samples,
    sidra_prevent_clk_overflow,
    sidra_dump_state,
    sidra_state_read,
    sidra_state_write,
};
