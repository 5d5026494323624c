#ifndef ZUVO_TESTS_SUPPORT_FUZZ_CHIP_H
#define ZUVO_TESTS_SUPPORT_FUZZ_CHIP_H

// What the chip-snapshot fuzz targets build around a chip for each input: a snapshot file holding
// one module of the input's bytes, and the alarms, interrupt lines and clock guard of a CPU.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "support/fuzz_seeds.h"

// The module header says it holds exactly `len` bytes, whatever a reader of that module expects.
inline bool fuzz_write_module_file(const std::string &path, const char *name, BYTE major, BYTE minor,
                                   const uint8_t *data, size_t len)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const std::string head = fuzz_snapshot_header() + fuzz_module_header(name, major, minor, len);
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() && std::fwrite(data, 1, len, f) == len;
    return std::fclose(f) == 0 && ok;
}

struct fuzz_cpu_t {
    unsigned int opcode_info = 0;
    alarm_context_t *alarms = nullptr;
    interrupt_cpu_status_t *ints = nullptr;
    clk_guard_t *guard = nullptr;
};

inline void fuzz_cpu_warp(CLOCK amount, void *data)
{
    alarm_context_time_warp(static_cast<alarm_context_t *>(data), amount, -1);
}

inline void fuzz_cpu_open(fuzz_cpu_t *cpu, CLOCK *clk)
{
    cpu->alarms = alarm_context_new("FuzzCPU");
    cpu->ints = interrupt_cpu_status_new();
    interrupt_cpu_status_init(cpu->ints, &cpu->opcode_info);
    cpu->guard = clk_guard_new(clk, 0xFFF00000);
    clk_guard_add_callback(cpu->guard, fuzz_cpu_warp, cpu->alarms);
}

inline void fuzz_cpu_close(fuzz_cpu_t *cpu)
{
    clk_guard_destroy(cpu->guard);
    interrupt_cpu_status_destroy(cpu->ints);
    alarm_context_destroy(cpu->alarms);
}

#endif
