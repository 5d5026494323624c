// Speed of the booted machine in warp on a BASIC loop.
//   zuvo-bench --roms DIR [--seconds N]
// Prints emulated seconds per host second. Under valgrind --tool=callgrind (started with
// --instr-atstart=no) only the measured run is counted, so Ir / cycles is the cost per cycle.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <valgrind/callgrind.h>

#include "c64/c64.h"
#include "c64/kbdbuf.h"
#include "support/c64machine.h"

namespace {

int ready_again(void *data)
{
    int *baseline = (int *)data;
    return c64machine_count_text("READY.") > *baseline;
}

int never(void *data)
{
    (void)data;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *roms = nullptr;
    double seconds = 60.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--roms") == 0) {
            roms = argv[i + 1];
        } else if (strcmp(argv[i], "--seconds") == 0) {
            seconds = atof(argv[i + 1]);
        }
    }
    if (roms == nullptr || seconds <= 0) {
        fprintf(stderr, "usage: zuvo-bench --roms DIR [--seconds N]\n");
        return 2;
    }
    if (c64machine_start(roms) < 0) {
        return 2;
    }
    int none = 0;
    if (!c64machine_run(10000000, ready_again, &none)) {
        fprintf(stderr, "zuvo-bench: no READY.\n");
        return 1;
    }
    kbdbuf_feed("10 A=A+1:GOTO 10\rRUN\r");
    c64machine_run(3000000, never, nullptr);  // typed and running

    uint64_t cycles = (uint64_t)(seconds * (double)machine_get_cycles_per_second());
    uint64_t start = c64machine_cycles();
    auto t0 = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    c64machine_run(cycles, never, nullptr);
    CALLGRIND_STOP_INSTRUMENTATION;
    auto t1 = std::chrono::steady_clock::now();
    uint64_t ran = c64machine_cycles() - start;

    double host = std::chrono::duration<double>(t1 - t0).count();
    double emulated = (double)ran / (double)machine_get_cycles_per_second();
    printf("cycles: %llu\nemulated seconds: %.2f\nhost seconds: %.3f\nspeed: %.1f x real time\n",
           (unsigned long long)ran, emulated, host, emulated / host);
    return 0;
}
