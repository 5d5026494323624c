// Wolfgang Lorenz's CPU instruction tests on the bare CPU. The three Kernal entries they use are
// trap opcodes here: CHROUT ($FFD2) collects the text, GETIN ($FFE4) is only reached when a test
// waits for a key after a failure, and LOAD ($E16F) is where a passed test chains to the next one.
// Tests of the CIAs, the processor port, the memory map, I/O traps and interrupt timing need the
// whole machine and are left to it.

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include "support/bare6510.h"

namespace {

constexpr unsigned CHROUT = 0xffd2;
constexpr unsigned GETIN = 0xffe4;
constexpr unsigned LOAD_NEXT = 0xe16f;
constexpr unsigned START = 0x0816; // after the BASIC line "POKE 2,0:SYS 2070"

enum verdict_t { RUNNING, PASSED, FAILED, STRAY };

std::string output;
verdict_t verdict;

struct lorenz_bind : bare6510_bind {
    MOS6510_INLINE int trap_opcode(cpu_regs_t &r)
    {
        switch (r.pc & 0xffff) {
        case CHROUT: {
            output += (char)r.a;
            unsigned lo = m.ram[0x100 + (uint8_t)(r.sp + 1)];
            unsigned hi = m.ram[0x100 + (uint8_t)(r.sp + 2)];
            r.sp += 2;
            r.pc = (((hi << 8) | lo) + 1) & 0xffff;
            return 0;
        }
        case LOAD_NEXT:
            verdict = PASSED;
            return -1;
        case GETIN:
            verdict = FAILED;
            return -1;
        default:
            verdict = STRAY;
            return -1;
        }
    }
};

// The raster is reported in the lower border, where the tests of the DMA-sensitive opcodes run.
uint8_t vic_read(uint16_t a)
{
    if (a == 0xd011) {
        return 0x80;
    }
    return bare6510.ram[a];
}

// The Kernal's IRQ/BRK entry: save A, X, Y, then BRK through ($0316) and IRQ through ($0314).
const uint8_t kernal_irq_entry[] = { 0x48, 0x8a, 0x48, 0x98, 0x48, 0xba, 0xbd, 0x04, 0x01, 0x29,
                                     0x10, 0xf0, 0x03, 0x6c, 0x16, 0x03, 0x6c, 0x14, 0x03 };

bool load_prg(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::vector<uint8_t> d(0x10002);
    size_t n = std::fread(d.data(), 1, d.size(), f);
    std::fclose(f);
    if (n < 3) {
        return false;
    }
    unsigned addr = d[0] | (d[1] << 8);
    for (size_t i = 2; i < n; i++) {
        bare6510.ram[(addr + i - 2) & 0xffff] = d[i];
    }
    return true;
}

const std::set<std::string> machine_tests = {
    "_start", "finish", "cia1pb6", "cia1pb7", "cia1ta", "cia1tab", "cia1tb", "cia1tb123", "cia2pb6", "cia2pb7",
    "cia2ta", "cia2tb", "cia2tb123", "cntdef", "cnto2", "cpuport", "cputiming", "flipos", "icr01", "imr", "irq",
    "loadth", "mmu", "mmufetch", "nmi", "oneshot", "trap1", "trap2", "trap3", "trap4", "trap5", "trap6", "trap7",
    "trap8", "trap9", "trap10", "trap11", "trap12", "trap13", "trap14", "trap15", "trap16", "trap17",
};

TEST(Lorenz, CpuInstructionTests)
{
    const std::string dir = ZUVO_REFDATA "/lorenz-2.15";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        GTEST_SKIP() << dir << " absent";
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n[0] != '.' && n.find('.') == std::string::npos && machine_tests.count(n) == 0) {
            names.push_back(n);
        }
    }
    closedir(d);
    ASSERT_GT(names.size(), 200u);

    for (const std::string &name : names) {
        bare6510_init();
        ASSERT_TRUE(load_prg(dir + "/" + name)) << name;
        bare6510.ram[CHROUT] = MOS6510_OPCODE_TRAP;
        bare6510.ram[GETIN] = MOS6510_OPCODE_TRAP;
        bare6510.ram[LOAD_NEXT] = MOS6510_OPCODE_TRAP;
        for (unsigned i = 0; i < sizeof kernal_irq_entry; i++) {
            bare6510.ram[0xff48 + i] = kernal_irq_entry[i];
        }
        bare6510.ram[0xfffe] = 0x48;
        bare6510.ram[0xffff] = 0xff;
        bare6510.read_tab[0xd0] = vic_read;
        bare6510.regs.sp = 0xfd;
        output.clear();
        verdict = RUNNING;
        bare6510_set_pc(START);
        lorenz_bind b;
        uint64_t cycles = 0;
        while (!bare6510.jammed && cycles < 200000000u) {
            CLOCK before = bare6510.clk;
            mos6510_execute(b, bare6510.regs);
            cycles += (CLOCK)(bare6510.clk - before);
        }
        for (char &c : output) {
            c = c == '\r' ? '\n' : c;
        }
        EXPECT_EQ(verdict, PASSED) << name << " after " << cycles << " cycles:\n" << output;
    }
}

} // namespace
