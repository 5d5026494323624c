// Drives the Sidra-FP engine with arbitrary register streams per model and sampling method: no
// store, read or sample may crash, step outside the ring or FIR table, or overflow.
// Input: a settings byte (filters, method, model), a rate byte, then triples of register, value
// and cycles; a register of 0xff reads instead of storing. The buffer size follows the value, so
// full buffers with cycles left over are common.

#include <cstdint>
#include <cstdlib>

#include "frame/lib.h"
#include "frame/resources.h"
#include "sound/sidrafp/sidrafp.h"

namespace {

int sid_filters = 1;
int sid_model = 11;
int sid_sampling = 1;
int sid_passband = 90;

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t sid_settings[] = {
    {"SidFilters", 1, RES_EVENT_NO, 0, &sid_filters, set_int, &sid_filters},
    {"SidModel", 11, RES_EVENT_NO, 0, &sid_model, set_int, &sid_model},
    {"SidSidraSampling", 1, RES_EVENT_NO, 0, &sid_sampling, set_int, &sid_sampling},
    {"SidSidraPassband", 90, RES_EVENT_NO, 0, &sid_passband, set_int, &sid_passband},
    RESOURCE_INT_LIST_END
};

const int models[] = {8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 0, 25};
const int rates[] = {44100, 48000, 22050, 96000, 8000, 1, 0, 4410000};

} // namespace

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
    sid_filters = data[0] & 1;
    sid_sampling = (data[0] >> 1) & 3;
    sid_model = models[(data[0] >> 3) % 12];
    sid_passband = (data[1] >> 3) * 3;
    BYTE regs[32] = {0};
    sound_t *psid = sidrafp_hooks.open(regs);
    if (!sidrafp_hooks.init(psid, rates[data[1] % 8], 985248)) {
        sidrafp_hooks.close(psid);
        return 0;
    }
    int16_t buf[256];
    int cycles = 0;
    for (size_t i = 2; i + 3 <= size; i += 3) {
        if (data[i] == 0xff) {
            sidrafp_hooks.read(psid, data[i + 1]);
        } else {
            sidrafp_hooks.store(psid, (WORD)(data[i] % 0x40), data[i + 1]);
        }
        cycles += data[i + 2] * 4;
        sidrafp_hooks.calculate_samples(psid, buf, 1 + data[i + 1] % 256, 1, &cycles);
    }
    sid_engine_state_t state;
    sidrafp_hooks.state_read(psid, &state);
    sidrafp_hooks.state_write(psid, &state);
    char *text = sidrafp_hooks.dump_state(psid);
    lib_free(text);
    sidrafp_hooks.close(psid);
    return 0;
}
