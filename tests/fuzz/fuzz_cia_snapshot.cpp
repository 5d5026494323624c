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

int rmw_flag;

cia_context_t *new_cia(fuzz_cpu_t &cpu, int model)
{
    rmw_flag = 0;
    auto *cia = static_cast<cia_context_t *>(lib_calloc(1, sizeof(cia_context_t)));
    ciacore_setup_context(cia);
    cia->name = lib_stralloc("CIA1");
    cia->clk_ptr = &cpu_clk;
    cia->rmw_flag_ptr = &rmw_flag;
    cia->tod_tick_cycles = 97;
    cia->model = model;
    cia->int_line = IK_IRQ;
    ciacore_init(cia, cpu.alarms, cpu.ints, cpu.guard);
    ciacore_reset(cia);
    return cia;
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
    fuzz_cpu_t cpu;
    fuzz_cpu_open(&cpu, &cpu_clk);
    alarm_context_t *alarms = cpu.alarms;
    cia_context_t *cia = new_cia(cpu, model);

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
            rmw_flag = (data[i] & 0x20) != 0;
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

// The module the CIA writer makes of a chip in mid-run (both timers counting, one of them in
// one-shot mode, the TOD alarm set, the shift register in output mode), for both models, followed
// by a few register triples.
int fuzz_write_seeds(const char *dir)
{
    static const BYTE program[][2] = {
        { 0x04, 0x30 }, { 0x05, 0x00 }, { 0x06, 0x10 }, { 0x07, 0x02 }, { 0x0d, 0x83 }, { 0x0e, 0x51 },
        { 0x0f, 0x19 }, { 0x0c, 0xa5 }, { 0x0b, 0x81 }, { 0x0a, 0x02 }, { 0x09, 0x03 }, { 0x08, 0x04 },
    };
    static const BYTE triples[] = { 0x0d, 0x00, 10, 0x1d, 0x00, 3, 0x04, 0x08, 20, 0x4e, 0x11, 40 };
    for (int model = 0; model < 2; model++) {
        cpu_clk = 5000;
        fuzz_cpu_t cpu;
        fuzz_cpu_open(&cpu, &cpu_clk);
        cia_context_t *cia = new_cia(cpu, model);
        for (const auto &store : program) {
            ciacore_store(cia, store[0], store[1]);
            run_to(cpu.alarms, cpu_clk + 7);
        }
        run_to(cpu.alarms, cpu_clk + 300);
        std::string file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return ciacore_snapshot_write_module(cia, s); });
        ciacore_shutdown(cia);
        fuzz_cpu_close(&cpu);

        std::string module;
        BYTE major, minor;
        if (!fuzz_module_data(file, "CIA1", module, &major, &minor) || module.size() > 255) {
            return -1;
        }
        std::string seed = { (char)minor, (char)model, (char)module.size() };
        seed += module;
        seed.append((const char *)triples, sizeof triples);
        if (!fuzz_seed(dir, model ? "cia-8521" : "cia-6526", seed)) {
            return -1;
        }
    }
    return 0;
}
