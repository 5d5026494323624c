// A VIA, RIOT or TPI module of arbitrary content is read into its chip, which then runs a register
// program from the rest of the input: a refused module must leave the chip as it was, an accepted
// one must leave it in a state it can run from (no division by zero, no alarm stuck in the past).
//
// Input: byte 0 chip (0 VIA, 1 RIOT, 2 TPI), byte 1 module major version, byte 2 minor version,
// byte 3 module data length, the module data, then triples (register, value, cycles to wait).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/alarm.h"
#include "core/chips/riotcore.h"
#include "core/chips/tpicore.h"
#include "core/chips/viacore.h"
#include "core/snapshot.h"
#include "support/fuzz_chip.h"
#include "support/fuzz_temp.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

// The scratch file that fuzz_write_module_file fills and read_module then opens; both must use
// this path, or the chip would not see the input's module.
const std::string &temp_file()
{
    return fuzz_temp_file("input.zsf");
}

// The one clock behind everything here: the chips hold a pointer to it, fuzz_cpu_open is given its
// address, and run_to moves it.
CLOCK cpu_clk;

// One log for every input: the chips would open a new one each time.
log_t shared_log()
{
    static log_t log = log_open("FuzzChip");
    return log;
}

// Runs each alarm due before the target, then sets the clock to the target. An alarm due exactly
// at the target stays pending: going from 5000 to 5010, one at 5009 runs and one at 5010 waits for
// a later call. The loop ends only if running an alarm removes it or moves it on, so one stuck in
// the past shows up as a hang.
void run_to(alarm_context_t *alarms, CLOCK to)
{
    while (alarm_context_next_pending_clk(alarms) < to) {
        CLOCK next = alarm_context_next_pending_clk(alarms);
        // The clock never steps back here: an alarm whose time has already passed runs at the
        // current clock.
        if (next > cpu_clk) {
            cpu_clk = next;
        }
        alarm_context_run_due(alarms, &cpu_clk);
    }
    cpu_clk = to;
}

// Returns the reader's own result, or -1 if the snapshot does not open, so callers treat both
// failures as a refusal and expect an unchanged chip. The versions fetched here are the file's,
// not the module's.
template <class F> int read_module(F read)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(temp_file().c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -1;
    }
    int rc = read(s);
    snapshot_close(s);
    return rc;
}

// Indexed by chip number, so the order must match the branches below. The same strings name the
// module in the file, the chip that reads it and the seed.
const char *const names[] = {"VIA1D0", "RIOT1D8", "TPI"};
int rmw_flag;

// The alarms, interrupts and guard belong to cpu, so the caller must shut the chip down before
// closing cpu.
via_context_t *new_via(fuzz_cpu_t &cpu)
{
    auto *via = static_cast<via_context_t *>(lib_calloc(1, sizeof(via_context_t)));
    viacore_setup_context(via);
    via->myname = lib_stralloc("Via");
    via->my_module_name = lib_stralloc(names[0]);
    via->clk_ptr = &cpu_clk;
    via->rmw_flag = &rmw_flag;
    via->irq_line = IK_IRQ;
    via->log = shared_log();
    viacore_init(via, cpu.alarms, cpu.ints, cpu.guard);
    viacore_reset(via);
    return via;
}

riot_context_t *new_riot(fuzz_cpu_t &cpu)
{
    auto *riot = static_cast<riot_context_t *>(lib_calloc(1, sizeof(riot_context_t)));
    riotcore_setup_context(riot);
    riot->myname = lib_stralloc(names[1]);
    riot->clk_ptr = &cpu_clk;
    riot->rmw_flag = &rmw_flag;
    riot->log = shared_log();
    riotcore_init(riot, cpu.alarms, cpu.guard, 8);
    riotcore_reset(riot);
    return riot;
}

// Needs no cpu, unlike the other two: this chip is given no alarms, so its register program never
// calls run_to.
tpi_context_t *new_tpi()
{
    auto *tpi = static_cast<tpi_context_t *>(lib_calloc(1, sizeof(tpi_context_t)));
    tpicore_setup_context(tpi);
    tpi->myname = lib_stralloc(names[2]);
    tpi->clk_ptr = &cpu_clk;
    tpi->rmw_flag = &rmw_flag;
    tpicore_reset(tpi);
    return tpi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    int chip = data[0] % 3;
    BYTE major = data[1], minor = data[2];
    size_t len = data[3];
    data += 4;
    size -= 4;
    // A length byte beyond the input is cut to what is there: 200 with 10 bytes left gives a
    // 10-byte module and no triples.
    if (len > size) {
        len = size;
    }
    if (!fuzz_write_module_file(temp_file(), names[chip], major, minor, data, len)) {
        return 0;
    }
    data += len;
    size -= len;

    // Each input starts from the same time, so a result does not depend on the inputs run before
    // it.
    cpu_clk = 5000;
    fuzz_cpu_t cpu;
    fuzz_cpu_open(&cpu, &cpu_clk);
    alarm_context_t *alarms = cpu.alarms;

    if (chip == 0) {
        via_context_t *via = new_via(cpu);
        // Copied after the reset and before the read, as the state a refused module must leave
        // behind.
        via_context_t before = *via;
        if (read_module([&](snapshot_t *s) { return viacore_snapshot_read_module(via, s); }) < 0
            && std::memcmp(before.via, via->via, sizeof via->via) != 0) {
            std::abort();
        }
        for (; size >= 3; data += 3, size -= 3) {
            viacore_store(via, data[0], data[1]);
            // One byte picks both registers: 0x1e is passed whole to the store, while the read
            // takes its upper half, 1.
            viacore_read(via, data[0] >> 4);
            run_to(alarms, cpu_clk + data[2]);
        }
        viacore_shutdown(via);
    } else if (chip == 1) {
        riot_context_t *riot = new_riot(cpu);
        riot_context_t before = *riot;
        if (read_module([&](snapshot_t *s) { return riotcore_snapshot_read_module(riot, s); }) < 0
            && (std::memcmp(before.riot_io, riot->riot_io, 4) != 0 || before.r_divider != riot->r_divider)) {
            std::abort();
        }
        for (; size >= 3; data += 3, size -= 3) {
            riotcore_store(riot, data[0], data[1]);
            riotcore_read(riot, data[0] >> 3);
            // Waits are eight times the VIA's, up to 2040 cycles, which is longer than one step of
            // the RIOT's slowest timer divider, 1024.
            run_to(alarms, cpu_clk + data[2] * 8u);
        }
        riotcore_shutdown(riot);
    } else {
        tpi_context_t *tpi = new_tpi();
        tpi_context_t before = *tpi;
        if (read_module([&](snapshot_t *s) { return tpicore_snapshot_read_module(tpi, s); }) < 0
            && std::memcmp(before.c_tpi, tpi->c_tpi, 8) != 0) {
            std::abort();
        }
        for (; size >= 3; data += 3, size -= 3) {
            tpicore_store(tpi, data[0], data[1]);
            // The third byte is no wait here: its low three bits pick the interrupt input and bit
            // 3 its level, passed as 0 or 8. So 10 gives input 2 with level 8, and 50 gives input
            // 2 with level 0.
            tpicore_set_int(tpi, data[2] & 7, data[2] & 8);
            tpicore_read(tpi, data[0] >> 3);
        }
        tpicore_shutdown(tpi);
    }

    fuzz_cpu_close(&cpu);
    return 0;
}

// Each chip's module as its writer makes it of a chip in mid-run (timers counting, ports and
// interrupt masks set), followed by a few register triples.
int fuzz_write_seeds(const char *dir)
{
    static const BYTE via_stores[][2] = { { 0x02, 0xff }, { 0x03, 0x0f }, { 0x0b, 0xc0 }, { 0x04, 0x20 }, { 0x05, 0x01 },
                                          { 0x08, 0x10 }, { 0x09, 0x00 }, { 0x0c, 0xee }, { 0x0e, 0xc2 }, { 0x00, 0x55 } };
    static const BYTE riot_stores[][2] = { { 0x01, 0xff }, { 0x00, 0x33 }, { 0x03, 0x0f }, { 0x1d, 0x40 }, { 0x05, 0x00 } };
    static const BYTE tpi_stores[][2] = { { 0x03, 0xff }, { 0x00, 0x12 }, { 0x05, 0x0f }, { 0x07, 0x21 }, { 0x06, 0x3f } };
    // Four triples shared by all three chips. On the VIA the first stores 0x7f in register 0x0d,
    // reads register 0 and waits 10 cycles.
    static const BYTE triples[] = { 0x0d, 0x7f, 10, 0x04, 0x08, 30, 0x1e, 0x00, 50, 0x05, 0x02, 5 };

    for (int chip = 0; chip < 3; chip++) {
        cpu_clk = 5000;
        fuzz_cpu_t cpu;
        fuzz_cpu_open(&cpu, &cpu_clk);
        std::string file;
        if (chip == 0) {
            via_context_t *via = new_via(cpu);
            for (const auto &st : via_stores) {
                viacore_store(via, st[0], st[1]);
            }
            run_to(cpu.alarms, cpu_clk + 100);
            // The module must be written while the chip still exists, so the shutdown comes after.
            file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return viacore_snapshot_write_module(via, s); });
            viacore_shutdown(via);
        } else if (chip == 1) {
            riot_context_t *riot = new_riot(cpu);
            for (const auto &st : riot_stores) {
                riotcore_store(riot, st[0], st[1]);
            }
            run_to(cpu.alarms, cpu_clk + 100);
            file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return riotcore_snapshot_write_module(riot, s); });
            riotcore_shutdown(riot);
        } else {
            tpi_context_t *tpi = new_tpi();
            for (const auto &st : tpi_stores) {
                tpicore_store(tpi, st[0], st[1]);
            }
            file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return tpicore_snapshot_write_module(tpi, s); });
            tpicore_shutdown(tpi);
        }
        fuzz_cpu_close(&cpu);

        std::string module;
        BYTE major, minor;
        // The seed holds the module's length in one byte; 300 would be stored as 44, and the rest
        // of the module would be run as triples.
        if (!fuzz_module_data(file, names[chip], module, &major, &minor) || module.size() > 255) {
            return -1;
        }
        // The same four header bytes that LLVMFuzzerTestOneInput takes apart. A list of characters
        // keeps zero bytes, such as chip 0, which a C string would end at.
        std::string seed = { (char)chip, (char)major, (char)minor, (char)module.size() };
        seed += module;
        // The explicit size is needed because the triples contain a zero byte.
        seed.append((const char *)triples, sizeof triples);
        if (!fuzz_seed(dir, names[chip], seed)) {
            return -1;
        }
    }
    return 0;
}
