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
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "support/fuzz_temp.h"
#include "frame/lib.h"

namespace {

const std::string &temp_file()
{
    return fuzz_temp_file("input.zsf");
}

CLOCK cpu_clk;

void warp(CLOCK amount, void *data)
{
    alarm_context_time_warp(static_cast<alarm_context_t *>(data), amount, -1);
}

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
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    BYTE head[37 + 22] = {'Z', 'U', 'V', 'O', ' ', 'S', 'n', 'a', 'p', 's', 'h', 'o', 't', ' ',
                          'F', 'i', 'l', 'e', 0x1a, 1, 1, 'C', '6', '4'};
    std::memcpy(head + 37, "CIA1", 4);
    head[37 + 16] = 2;
    head[37 + 17] = minor;
    DWORD module_size = (DWORD)(22 + len);
    for (int i = 0; i < 4; i++) {
        head[37 + 18 + i] = (BYTE)(module_size >> (8 * i));
    }
    std::fwrite(head, 1, sizeof(head), f);
    std::fwrite(data, 1, len, f);
    std::fclose(f);
    data += len;
    size -= len;

    cpu_clk = 5000;
    int rmw = 0;
    unsigned int opcode_info = 0;
    alarm_context_t *alarms = alarm_context_new("FuzzCPU");
    interrupt_cpu_status_t *ints = interrupt_cpu_status_new();
    interrupt_cpu_status_init(ints, &opcode_info);
    clk_guard_t *guard = clk_guard_new(&cpu_clk, 0xFFF00000);
    clk_guard_add_callback(guard, warp, alarms);

    auto *cia = static_cast<cia_context_t *>(lib_calloc(1, sizeof(cia_context_t)));
    ciacore_setup_context(cia);
    cia->name = lib_stralloc("CIA1");
    cia->clk_ptr = &cpu_clk;
    cia->rmw_flag_ptr = &rmw;
    cia->tod_tick_cycles = 97;
    cia->model = model;
    cia->int_line = IK_IRQ;
    ciacore_init(cia, alarms, ints, guard);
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
    clk_guard_destroy(guard);
    interrupt_cpu_status_destroy(ints);
    alarm_context_destroy(alarms);
    return 0;
}
