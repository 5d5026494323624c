// Feeds register streams, voice masks, chip models and filter biases (-5000 to 5000 mV) into
// the cycle-exact engine's filter, clocked one cycle and many cycles at a time, with voice
// levels anywhere in the voices' range: no table read may leave its table (the sanitizers
// check every access) and the output stays a 16-bit sample. Every byte string is a valid
// stream, so no seed corpus is needed.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "sound/sidra/sidra_filter.h"

namespace {

struct Stream {
    const uint8_t *data;
    size_t size;
    size_t pos;

    bool more() const { return pos < size; }
    unsigned byte() { return pos < size ? data[pos++] : 0; }
    unsigned word() { return byte() | byte() << 8; }
};

// A voice output of the model: (wave DAC level - zero level) x envelope DAC level.
int32_t voice_level(Stream &s, Sidra::chip_model model)
{
    const int32_t wave = (int32_t)(s.word() & 0xFFF);
    const int32_t env = (int32_t)s.byte();
    return model == Sidra::MOS6581 ? (wave - 0x380) * env : (std::min(wave, 4094) - 0x800) * std::min(env, 254);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Sidra::Filter prototype;  // builds the tables once
    Sidra::Filter f = prototype;
    Stream s{data, size, 0};

    Sidra::chip_model model = (s.byte() & 1) ? Sidra::MOS8580 : Sidra::MOS6581;
    f.set_chip_model(model);
    f.set_voice_mask(s.byte());
    f.adjust_filter_bias(((int)(s.word() % 10001) - 5000) / 1000.0);
    f.vext = Sidra::Filter::model_filter[model].mixer[0] +
             ((3 * Sidra::Filter::model_filter[model].voice_scale * (int16_t)s.word()) >> 14);

    while (s.more()) {
        const unsigned op = s.byte();
        switch (op & 7) {
        case 0: f.writeFC_LO(s.byte()); break;
        case 1: f.writeFC_HI(s.byte()); break;
        case 2: f.writeRES_FILT(s.byte()); break;
        case 3: f.writeMODE_VOL(s.byte()); break;
        case 4: {
            const int32_t v1 = voice_level(s, model), v2 = voice_level(s, model), v3 = voice_level(s, model);
            for (unsigned n = (op >> 3) + 1; n > 0; n--) {
                f.clock(v1, v2, v3);
            }
            break;
        }
        case 5: {
            const int32_t v1 = voice_level(s, model), v2 = voice_level(s, model), v3 = voice_level(s, model);
            f.clock((int)s.byte() * 8 + 1, v1, v2, v3);
            break;
        }
        case 6:
            if (op & 0x80) {
                model = (op & 0x40) ? Sidra::MOS8580 : Sidra::MOS6581;
                f.set_chip_model(model);
            } else {
                f.enable_filter(op & 0x40);
            }
            break;
        default:
            if (op & 0x80) {
                f.reset();
            } else {
                f.set_voice_mask(s.byte());
            }
            break;
        }
        const int out = f.output();
        if (out < -32768 || out > 32767) {
            std::abort();
        }
    }
    return 0;
}
