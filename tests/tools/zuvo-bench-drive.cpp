// Drive CPU benchmark: a 1541 running its DOS (the ROM given) in the idle loop with its two VIA
// cores, caught up frame by frame as the computer would. Prints drive cycles per host second.
// Under valgrind --tool=callgrind --instr-atstart=no only the measured frames are counted, so
// Ir / drive cycles is the cost per drive cycle.
//   zuvo-bench-drive DOS1541 [seconds] [idle method]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <valgrind/callgrind.h>

#include "core/chips/viacore.h"
#include "core/maincpu.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

constexpr CLOCK PAL_HZ = 985248;
// A PAL frame is 312 lines of 63 cycles, 312 * 63 = 19656, so one second of PAL_HZ is a little
// over 50 frames.
constexpr CLOCK PAL_FRAME = 19656;

// The mask folds the address onto 2 KB, so the RAM repeats through every page mapped to this pair:
// 0x0801 reads the same byte as 0x0001.
BYTE ram_read(drive_context_t *drv, WORD addr) { return drv->cpud->drive_ram[addr & 0x07ff]; }
void ram_store(drive_context_t *drv, WORD addr, BYTE value) { drv->cpud->drive_ram[addr & 0x07ff] = value; }
// Only the low four address bits pick one of the sixteen VIA registers, so they repeat every 16
// bytes of the VIA's range.
BYTE via1_read(drive_context_t *drv, WORD addr) { return viacore_read(drv->via1d1541, addr & 0x0f); }
void via1_store(drive_context_t *drv, WORD addr, BYTE value) { viacore_store(drv->via1d1541, addr & 0x0f, value); }
BYTE via2_read(drive_context_t *drv, WORD addr) { return viacore_read(drv->via2, addr & 0x0f); }
void via2_store(drive_context_t *drv, WORD addr, BYTE value) { viacore_store(drv->via2, addr & 0x0f, value); }

// Builds one VIA on the drive's own clock, alarms and interrupt status. The set_int lambda
// captures nothing, so that it can be a plain function pointer; it reaches the drive only through
// via->context, which must therefore stay the drive_context_t given here.
via_context_t *make_via(drive_context_t *drv, const char *name, BYTE (*read_prb)(via_context_t *))
{
    via_context_t *via = (via_context_t *)lib_calloc(1, sizeof(via_context_t));
    viacore_setup_context(via);
    via->myname = lib_stralloc(name);
    via->my_module_name = lib_stralloc(name);
    via->clk_ptr = drv->clk_ptr;
    via->rmw_flag = &drv->cpu->rmw_flag;
    via->irq_line = IK_IRQ;
    via->context = drv;
    via->read_prb = read_prb;
    via->set_int = [](via_context_t *v, int num, int value, CLOCK clk) {
        interrupt_set_irq(((drive_context_t *)v->context)->cpu->int_status, num, value, clk);
    };
    viacore_init(via, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
    viacore_reset(via);
    return via;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: zuvo-bench-drive DOS1541 [seconds] [idle method]\n");
        return 2;
    }
    double seconds = argc > 2 ? atof(argv[2]) : 60.0;
    int method = argc > 3 ? atoi(argv[3]) : DRIVE_IDLE_NO_IDLE;
    FILE *f = fopen(argv[1], "rb");
    std::vector<BYTE> rom(0x4000);
    // A file shorter than 16 KB is refused; of a longer one only the first 16 KB are used.
    if (f == nullptr || fread(rom.data(), 1, rom.size(), f) != rom.size()) {
        fprintf(stderr, "zuvo-bench-drive: cannot read a 16 KB DOS ROM from %s\n", argv[1]);
        return 2;
    }
    fclose(f);

    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    drive_setup_context();
    drivecpu_early_init_all();
    drive_context_t *drv = drive_context[0];
    drive_t *drive = drv->drive;
    drive->type = DRIVE_TYPE_1541;
    drive->clock_frequency = 1;
    drive->idling_method = method;
    // The 16 KB image is written twice to fill 32 KB of drive->rom, the size of the range 0x8000
    // to 0xFFFF mapped to ROM below.
    for (int half = 0; half < 2; half++) {
        std::copy(rom.begin(), rom.end(), drive->rom + half * 0x4000);
    }
    driverom_initialize_traps(drive);
    drive_set_machine_parameter(PAL_HZ);

    // Port B inputs are constants, as neither a serial bus nor a disk mechanism is attached: the
    // first VIA reads all bits low, the second all bits high.
    drv->via1d1541 = make_via(drv, "1541VIA1D0", [](via_context_t *) -> BYTE { return 0x00; });
    drv->via2 = make_via(drv, "VIA2D0", [](via_context_t *) -> BYTE { return 0xff; });
    drivemem_init(drv, DRIVE_TYPE_1541);
    // The bounds are page numbers with the end excluded: 0x00 to 0x18 covers 0x0000 to 0x17FF, and
    // the VIAs follow at 0x1800 and 0x1C00. Entry 0x100 lies one past the last page of a 16-bit
    // address and gets the RAM functions too.
    drivemem_set_func(drv->cpud, 0x00, 0x18, ram_read, ram_store);
    drivemem_set_func(drv->cpud, 0x18, 0x1c, via1_read, via1_store);
    drivemem_set_func(drv->cpud, 0x1c, 0x20, via2_read, via2_store);
    drivemem_set_func(drv->cpud, 0x80, 0x100, drive_read_rom, nullptr);
    drivemem_set_func(drv->cpud, 0x100, 0x101, ram_read, ram_store);
    drivemem_toggle_watchpoints(0, drv);  // the plain entries become the active ones
    // ROM, VIAs and memory map are all in place before the reset, because a 6502 takes its start
    // address from 0xFFFC and 0xFFFD.
    drivecpu_reset(drv);

    // Two seconds for the self tests; then the idle loop with the controller's interrupts.
    for (CLOCK t = 0; t < 2 * PAL_HZ; t += PAL_FRAME) {
        // The loop runs 101 times, since 100 frames make 1965600 cycles, still short of 1970496.
        // The computer's clock moves first and the drive is then run up to it.
        maincpu_clk += PAL_FRAME;
        drivecpu_execute(drv, maincpu_clk);
        drivecpu_prevent_clk_overflow_all(0);
    }

    // The fraction is dropped, so only whole frames are run: 60 seconds give 3007.47, hence 3007
    // frames.
    unsigned long long frames = (unsigned long long)(seconds * PAL_HZ / PAL_FRAME);
    unsigned long long drive_cycles = 0;
    auto t0 = std::chrono::steady_clock::now();
    CALLGRIND_START_INSTRUMENTATION;
    for (unsigned long long i = 0; i < frames; i++) {
        CLOCK before = drive_clk[0];
        maincpu_clk += PAL_FRAME;
        drivecpu_execute(drv, maincpu_clk);
        // Counting what the drive's clock really advanced matters because it differs from the
        // computer's: at 1 MHz a frame of 19656 computer cycles is about 19950 drive cycles.
        drive_cycles += drive_clk[0] - before;
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    auto t1 = std::chrono::steady_clock::now();
    double host = std::chrono::duration<double>(t1 - t0).count();
    // The speed divides by the 1541's 1 MHz, not by PAL_HZ: 60 million drive cycles in half a host
    // second print as 120 x.
    printf("drive cycles: %llu\nPC: $%04X\nhost seconds: %.3f\nspeed: %.1f x real time\n", drive_cycles,
           (unsigned)drv->cpu->cpu_regs.pc, host, (double)drive_cycles / 1000000.0 / host);
    return 0;
}
