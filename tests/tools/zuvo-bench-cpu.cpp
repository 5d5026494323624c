// CPU benchmark: runs Klaus Dormann's functional test to its success address, through the bare
// CPU's page tables and through the main CPU loop over the stand-in memory map, and prints the
// emulated clock rate. Count instructions with valgrind --tool=callgrind for exact figures.
//   zuvo-bench-cpu FILE [bare|maincpu] [repeat]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "support/bare6510.h"

namespace {

constexpr unsigned START = 0x0400;
constexpr unsigned SUCCESS = 0x3469;
constexpr double PAL_HZ = 985248.0;

uint64_t run_bare(const std::vector<uint8_t> &image)
{
    bare6510_init();
    std::memcpy(bare6510.ram, image.data(), 0x10000);
    bare6510_set_pc(START);
    uint64_t cycles = 0;
    CLOCK last = bare6510.clk;
    while ((bare6510.regs.pc & 0xffff) != SUCCESS) {
        bare6510_step();
        cycles += (CLOCK)(bare6510.clk - last);
        last = bare6510.clk;
    }
    return cycles;
}

int at_success(void *)
{
    return (maincpu_regs.pc & 0xffff) == SUCCESS;
}

uint64_t run_maincpu(const std::vector<uint8_t> &image)
{
    if (maincpu_int_status == nullptr) {
        maincpu_early_init();
        machine_early_init();
        maincpu_init();
    }
    std::memcpy(mem_ram, image.data(), 0x10000);
    mem_ram[0xfffc] = START & 0xff;
    mem_ram[0xfffd] = START >> 8;
    // The C64 map after the reset shows BASIC and the Kernal: let them hold the image's bytes.
    mem_initialize_memory();
    std::memcpy(c64memrom_basic64_rom, mem_ram + 0xa000, 0x2000);
    std::memcpy(c64memrom_kernal64_rom, mem_ram + 0xe000, 0x2000);
    std::memcpy(c64memrom_kernal64_trap_rom, mem_ram + 0xe000, 0x2000);
    maincpu_clk = 0;
    maincpu_mainloop_start();
    maincpu_mainloop_run(at_success, nullptr);
    return maincpu_clk - 6; // the reset leaves the clock at 6
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zuvo-bench-cpu FILE [bare|maincpu] [repeat]\n");
        return 2;
    }
    std::vector<uint8_t> image(0x10000);
    std::FILE *f = std::fopen(argv[1], "rb");
    if (f == nullptr || std::fread(image.data(), 1, image.size(), f) != image.size()) {
        std::fprintf(stderr, "zuvo-bench-cpu: cannot read a 64 KiB image from `%s'\n", argv[1]);
        if (f != nullptr) {
            std::fclose(f);
        }
        return 2;
    }
    std::fclose(f);
    bool bare = argc < 3 || std::strcmp(argv[2], "maincpu") != 0;
    int repeat = argc >= 4 ? std::atoi(argv[3]) : 5;
    if (repeat < 1) {
        repeat = 1;
    }
    uint64_t cycles = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; i++) {
        cycles += bare ? run_bare(image) : run_maincpu(image);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %llu cycles in %.3f s: %.1f MHz emulated, %.1fx real time (PAL)\n", bare ? "bare" : "maincpu",
                (unsigned long long)cycles, secs, cycles / secs / 1e6, cycles / secs / PAL_HZ);
    return 0;
}
