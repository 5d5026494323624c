// Arbitrary programs on the bare CPU: whatever the bytes, registers and fetch limits, no access
// may leave the page tables or the RAM (PC runs past $FFFF, operands straddle the wrap, stack
// wraps, every undocumented opcode), and PC stays within what the next fetch can fold back.
//
// Input: PC (2 bytes), A, X, Y, SP, status, a limit mode byte, then memory contents, repeated to
// fill all 64 KiB.

#include <cstdint>
#include <cstdlib>

#include <string>

#include "support/bare6510.h"
#include "support/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 9) {
        return 0;
    }
    bare6510_init();
    const uint8_t *mem = data + 8;
    size_t n = size - 8;
    for (size_t i = 0; i < 0x10000; i++) {
        bare6510.ram[i] = mem[i % n];
    }
    // Per page: direct fetch up to $FFFD, never (-1) or disabled (0), chosen by the mode byte.
    uint8_t mode = data[7];
    for (int p = 0; p < MEM_PAGE_ENTRIES; p++) {
        int pick = (mode >> ((p & 3) * 2)) & 3;
        bare6510.limit_tab[p] = pick == 0 ? 0xfffd : pick == 1 ? -1 : pick == 2 ? 0 : 0xfffd;
        if (pick != 0 && pick != 3) {
            bare6510.base_tab[p] = nullptr;
        }
    }
    cpu_regs_t &r = bare6510.regs;
    r.a = data[2];
    r.x = data[3];
    r.y = data[4];
    r.sp = data[5];
    mos6510_set_status(&r, data[6]);
    bare6510_set_pc(data[0] | (data[1] << 8));
    for (int i = 0; i < 4000 && !bare6510.jammed; i++) {
        bare6510_step();
        if (r.pc > 0x10102) {
            abort();
        }
    }
    return 0;
}

// No writer makes CPU programs: a short one touching the stack, indexed and indirect modes, a
// branch and the page wrap, in every fetch-limit mode.
int fuzz_write_seeds(const char *dir)
{
    static const unsigned char program[] = {
        0xa2, 0x00, 0xbd, 0x00, 0x10, 0x9d, 0x00, 0x04, 0xe8, 0xd0, 0xf7, 0x20, 0x20, 0x00, 0xb1, 0xfe,
        0x48, 0x68, 0x6c, 0xfe, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xa9, 0x55, 0x0b, 0x11, 0x8f, 0x00, 0x05, 0x60,
    };
    for (unsigned char mode : { 0x00, 0x55, 0xe4 }) {
        std::string seed = { 0x00, 0x00, 0x01, 0x02, 0x03, (char)0xfd, 0x24, (char)mode };
        seed.append((const char *)program, sizeof program);
        std::string name = "program-" + std::to_string(mode);
        if (!fuzz_seed(dir, name.c_str(), seed)) {
            return -1;
        }
    }
    return 0;
}
