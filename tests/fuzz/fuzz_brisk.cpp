// Drives the Brisk engine with arbitrary register streams (the cartridge sound chips' 0x20-0x9F
// included) and settings: no store, read or sample may crash or step outside a table.
// Input: a settings byte (filters, model), a rate byte, then triples of register, value and
// a sample count; a register of 0xff reads the next byte's register instead of storing.

#include <cstdint>
#include <cstdlib>

#include "core/maincpu.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "sound/brisk/brisk.h"

namespace {

int sid_filters = 1;
int sid_model = 0;

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t sid_settings[] = {
    {"SidFilters", 1, RES_EVENT_NO, 0, &sid_filters, set_int, &sid_filters},
    {"SidModel", 0, RES_EVENT_NO, 0, &sid_model, set_int, &sid_model},
    RESOURCE_INT_LIST_END
};

const int rates[] = {8000, 11025, 22050, 44100, 48000, 96000, 1, 4410000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool registered = false;
    if (!registered) {
        resources_init("C64");
        if (resources_register_int(sid_settings) < 0) {
            std::abort();
        }
        registered = true;
    }
    if (size < 2) {
        return 0;
    }
    resources_set_int("SidFilters", data[0] & 1);
    resources_set_int("SidModel", (data[0] >> 1) % 3);
    BYTE regs[32] = {0};
    maincpu_clk = 1000;
    sound_t *psid = brisk_hooks.open(regs);
    if (!brisk_hooks.init(psid, rates[data[1] % 8], 985248)) {
        brisk_hooks.close(psid);
        return 0;
    }
    int16_t buf[256];
    int cycles = 0;
    for (size_t i = 2; i + 3 <= size; i += 3) {
        if (data[i] == 0xff) {
            brisk_hooks.read(psid, data[i + 1] % 0x20);
        } else {
            brisk_hooks.store(psid, (WORD)(data[i] % 0xa0), data[i + 1]);
        }
        const int n = data[i + 2];
        brisk_hooks.calculate_samples(psid, buf, n, 1, &cycles);
        maincpu_clk += (CLOCK)n * 22;
    }
    char *text = brisk_hooks.dump_state(psid);
    lib_free(text);
    brisk_hooks.close(psid);
    return 0;
}
