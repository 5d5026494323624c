// Drives the cycle-exact SID chip through each sampling set-up with arbitrary register streams
// and arbitrary state records: no write, read, load or sample may crash or step outside a table.
// Input: a set-up byte (model, filters, sampling set-up), a record flag byte, then when the flag
// is odd a sid_engine_state_t, then triples of register, value and cycles / 4; a register of
// 0xff reads the value's register instead of storing.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sound/sidengine.h"
#include "sound/sidra/sidra_sid.h"
#include "support/fuzz_seeds.h"

namespace {

struct setup_t {
    Sidra::sampling_method method;
    double rate;
};

const setup_t setups[] = {
    {Sidra::SAMPLE_FAST, 44100},     {Sidra::SAMPLE_INTERPOLATE, 44100}, {Sidra::SAMPLE_RESAMPLE, 44100},
    {Sidra::SAMPLE_RESAMPLE_FAST, 44100}, {Sidra::SAMPLE_RESAMPLE, 8000}, {Sidra::SAMPLE_RESAMPLE_FAST, 441000},
    {Sidra::SAMPLE_FAST, 31},        {Sidra::SAMPLE_INTERPOLATE, 31},
};
constexpr int SETUPS = sizeof setups / sizeof setups[0];

// One chip per set-up, its resampling filter designed once.
Sidra::SID &chip_for(int setup)
{
    static Sidra::SID *chips[SETUPS] = {};
    if (chips[setup] == nullptr) {
        chips[setup] = new Sidra::SID;
        if (!chips[setup]->set_sampling_parameters(985248, setups[setup].method, setups[setup].rate)) {
            std::abort();
        }
    }
    Sidra::SID &s = *chips[setup];
    if (s.ring != nullptr) {
        std::memset(s.ring, 0, sizeof(short) * Sidra::SID::RING_SIZE * 2);
    }
    s.ring_index = 0;
    s.sample_phase = 0;
    s.previous_sample = 0;
    return s;
}

// The engine's holder: one pointer to its chip.
sound_t *holder_of(Sidra::SID **sid)
{
    return reinterpret_cast<sound_t *>(sid);
}

std::string seed_bytes(BYTE setup, const sid_engine_state_t *rec, const std::string &stream)
{
    std::string s;
    s += (char)setup;
    s += (char)(rec != nullptr ? 1 : 0);
    if (rec != nullptr) {
        s.append(reinterpret_cast<const char *>(rec), sizeof *rec);
    }
    return s + stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int setup = (data[0] >> 3) % SETUPS;
    Sidra::SID &s = chip_for(setup);
    Sidra::SID *sid = &s;
    const int model = data[0] & 3;
    s.set_chip_model(model & 1 ? Sidra::MOS8580 : Sidra::MOS6581);
    s.set_voice_mask(model == 2 ? 0x0F : 0x07);
    s.input(model == 2 ? -32768 : 0);
    s.enable_filter(data[0] & 4);
    s.enable_external_filter(data[0] & 4);
    s.adjust_filter_bias((int)(data[0] >> 6) * 3.0 - 4.5);
    s.reset();
    s.write_state(Sidra::SID::State());
    size_t i = 2;
    if (data[1] & 1) {
        if (size < i + sizeof(sid_engine_state_t)) {
            return 0;
        }
        sid_engine_state_t rec;
        std::memcpy(&rec, data + i, sizeof rec);
        sidra_hooks.state_write(holder_of(&sid), &rec);
        i += sizeof rec;
    }
    short buf[512];
    for (; i + 3 <= size; i += 3) {
        if (data[i] == 0xff) {
            (void)sidra_hooks.read(holder_of(&sid), data[i + 1]);
        } else {
            sidra_hooks.store(holder_of(&sid), data[i], data[i + 1]);
        }
        int delta = data[i + 2] * 4;
        while (delta > 0) {
            const int before = delta;
            sidra_hooks.calculate_samples(holder_of(&sid), buf, 512, 1, &delta);
            if (delta == before) {
                std::abort();  // no progress with room for samples
            }
        }
    }
    sid_engine_state_t out;
    sidra_hooks.state_read(holder_of(&sid), &out);
    return 0;
}

// Records of played chips, as the machine snapshot would hold them.
int fuzz_write_seeds(const char *dir)
{
    const std::string tones = std::string("\x00\x45\x01\x01\x1d\x01\x03\x08\x01\x05\x00\x01\x06\xf0\x01"
                                          "\x18\x1f\x01\x17\xf1\x01\x16\x40\x01\x04\x41\x40\x0e\x30\x01"
                                          "\x0f\x10\x01\x12\x81\x40\xff\x1b\x10\xff\x1c\x10",
                                          42);
    int n = 0;
    for (BYTE setup : {0x04, 0x0d, 0x16, 0x1c, 0x26}) {
        Sidra::SID &s = chip_for((setup >> 3) % SETUPS);
        Sidra::SID *sid = &s;
        s.set_chip_model(setup & 1 ? Sidra::MOS8580 : Sidra::MOS6581);
        s.reset();
        short buf[512];
        for (size_t i = 0; i + 3 <= tones.size(); i += 3) {
            if ((BYTE)tones[i] != 0xff) {
                sidra_hooks.store(holder_of(&sid), (BYTE)tones[i], (BYTE)tones[i + 1]);
            }
            int delta = (BYTE)tones[i + 2] * 64;
            while (delta > 0) {
                sidra_hooks.calculate_samples(holder_of(&sid), buf, 512, 1, &delta);
            }
        }
        sid_engine_state_t rec;
        std::memset(&rec, 0, sizeof rec);
        sidra_hooks.state_read(holder_of(&sid), &rec);
        const std::string name = "played" + std::to_string(n++);
        if (!fuzz_seed(dir, name.c_str(), seed_bytes(setup, &rec, tones))) {
            return -1;
        }
    }
    return fuzz_seed(dir, "stream", seed_bytes(0x05, nullptr, tones)) ? 0 : -1;
}
