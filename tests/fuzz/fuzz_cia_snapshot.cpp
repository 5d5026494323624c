// A CIA module of arbitrary content is read into a chip, which then runs a register program
// taken from the rest of the input: a refused module must change nothing, an accepted one must
// leave the chip in a state it can run from (no table read out of range, no endless alarm).
//
// Input: byte 0 module minor version, byte 1 bit 0 chip model, byte 2 module data length, the
// module data, then triples (register, value, cycles to wait).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/alarm.h"
#include "core/chips/ciacore.h"
#include "core/snapshot.h"
#include "support/fuzz_chip.h"
#include "support/fuzz_temp.h"
#include "frame/lib.h"

namespace {

const std::string &temp_file()
{
    return fuzz_temp_file("input.zsf");
}

CLOCK cpu_clk;

void run_to(alarm_context_t *alarms, CLOCK to)
{
    while (alarm_context_next_pending_clk(alarms) < to) {
        cpu_clk = alarm_context_next_pending_clk(alarms);
        alarm_context_run_due(alarms, &cpu_clk);
    }
    cpu_clk = to;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    BYTE minor = data[0];
    int model = data[1] & 1;
    size_t len = data[2];
    data += 3;
    size -= 3;
    if (len > size) {
        len = size;
    }

    const std::string &path = temp_file();
    if (!fuzz_write_module_file(path, "CIA1", 2, minor, data, len)) {
        return 0;
    }
    data += len;
    size -= len;

    cpu_clk = 5000;
    int rmw = 0;
    fuzz_cpu_t cpu;
    fuzz_cpu_open(&cpu, &cpu_clk);
    alarm_context_t *alarms = cpu.alarms;

    auto *cia = static_cast<cia_context_t *>(lib_calloc(1, sizeof(cia_context_t)));
    ciacore_setup_context(cia);
    cia->name = lib_stralloc("CIA1");
    cia->clk_ptr = &cpu_clk;
    cia->rmw_flag_ptr = &rmw;
    cia->tod_tick_cycles = 97;
    cia->model = model;
    cia->int_line = IK_IRQ;
    ciacore_init(cia, alarms, cpu.ints, cpu.guard);
    ciacore_reset(cia);

    BYTE major_file, minor_file;
    snapshot_t *s = snapshot_open(path.c_str(), &major_file, &minor_file, "C64");
    if (s != nullptr) {
        ciacore_snapshot_read_module(cia, s);
        snapshot_close(s);
    }

    for (int r = 0; r < 16; r++) {
        ciacore_peek(cia, (WORD)r);
    }
    for (size_t i = 0; i + 3 <= size && i < 3 * 100; i += 3) {
        run_to(alarms, cpu_clk + data[i + 2] % 64u);
        WORD reg = data[i] & 0x0F;
        if (data[i] & 0x10) {
            ciacore_read(cia, reg);
        } else {
            rmw = (data[i] & 0x20) != 0;
            ciacore_store(cia, reg, data[i + 1]);
        }
        if (data[i] & 0x40) {
            ciacore_set_flag(cia);
        }
    }
    run_to(alarms, cpu_clk + 5000);
    for (int r = 0; r < 16; r++) {
        ciacore_read(cia, (WORD)r);
    }

    ciacore_shutdown(cia);
    fuzz_cpu_close(&cpu);
    return 0;
}
