// ROM traps over a fake ROM, the trap opcode through the main CPU loop, and the RAM power-up
// pattern settings.

#include <gtest/gtest.h>

#include "c64/c64mem.h"
#include "c64/c64memrom.h"

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/traps.h"
#include "frame/resources.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The index is the address minus $E000, so $ED09 is rom[0x0d09].
BYTE rom[0x2000]; // $E000-$FFFF

// Only the lower bound needs a check: the highest 16-bit address, $FFFF, gives index 0x1fff, the
// last element.
BYTE rom_read(WORD addr) { return addr >= 0xe000 ? rom[addr - 0xe000] : 0; }
void rom_store(WORD addr, BYTE value)
{
    if (addr >= 0xe000) {
        rom[addr - 0xe000] = value;
    }
}

// Shared by the handler and the tests: the first counts calls, the second is what the handler will
// answer, 1 for handled and 0 for declined. SetUp() resets both.
int handled_calls;
int handler_answer;
// The comma operator counts the call first and then returns the answer the test has set.
int handler(WORD) { return handled_calls++, handler_answer; }

trap_t make_trap(const char *name, WORD addr, WORD resume, BYTE b0, BYTE b1, BYTE b2)
{
    return trap_t{ name, addr, resume, { b0, b1, b2 }, handler, rom_read, rom_store };
}

// A checksum over all 8 KB also catches a store to the wrong address, which looking at the trapped
// byte would miss.
uLong rom_crc() { return crc32(0, rom, sizeof rom); }

class Traps : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (size_t i = 0; i < sizeof rom; i++) {
            // Neighbouring bytes differ (3, 10, 17, ...), so a byte restored from the wrong place
            // changes the checksum. Refilling also removes trap opcodes that an earlier test left
            // behind.
            rom[i] = (BYTE)(i * 7 + 3);
        }
        resources_init("C64");
        // The trap settings are registered before the defaults are applied. The tests rely on
        // VirtualDevices being on afterwards, since they expect traps_add() to patch the ROM at
        // once.
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        handled_calls = 0;
        handler_answer = 1;
    }

    void TearDown() override
    {
        traps_shutdown();
        resources_shutdown();
    }

    // Expects an address from $E000 to $FFFD, so that all three bytes fall inside the array.
    void put_rom(WORD addr, BYTE b0, BYTE b1, BYTE b2)
    {
        rom[addr - 0xe000] = b0;
        rom[addr - 0xe000 + 1] = b1;
        rom[addr - 0xe000 + 2] = b2;
    }
};

TEST_F(Traps, InstallChecksTheRomBytes)
{
    put_rom(0xed09, 0x20, 0x97, 0xee);
    uLong before = rom_crc();
    // Only the third check byte differs from the ROM ($EF against $EE), so all three have to be
    // compared.
    trap_t wrong = make_trap("SerialListen", 0xed09, 0xedac, 0x20, 0x97, 0xef);
    CaptureStdout();
    EXPECT_EQ(traps_add(&wrong), 0);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Incorrect checkbyte for trap `SerialListen'.  Not installed."), std::string::npos) << out;
    EXPECT_EQ(rom_crc(), before);

    // The trap is still listed: the CPU finds it if it ever executes $02 there.
    maincpu_regs.pc = 0xed09;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xedacu);
}

TEST_F(Traps, VirtualDevicesOffAndOnRestoresTheExactRom)
{
    put_rom(0xed09, 0x20, 0x97, 0xee);
    put_rom(0xee13, 0x78, 0xa9, 0x00);
    uLong original = rom_crc();
    trap_t a = make_trap("SerialListen", 0xed09, 0xedac, 0x20, 0x97, 0xee);
    trap_t b = make_trap("SerialReceiveByte", 0xee13, 0xedac, 0x78, 0xa9, 0x00);
    traps_add(&a);
    traps_add(&b);
    EXPECT_EQ(rom_read(0xed09), TRAP_OPCODE);
    EXPECT_EQ(rom_read(0xee13), TRAP_OPCODE);
    uLong trapped = rom_crc();

    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(rom_crc(), original);
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_EQ(rom_crc(), trapped);
    // Setting the same state again changes nothing.
    ASSERT_EQ(resources_set_int("VirtualDevices", 5), 0);
    EXPECT_EQ(rom_crc(), trapped);

    // Removing while off only unlinks; while on it restores the byte.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(traps_remove(&a), 0);
    EXPECT_EQ(rom_crc(), original);
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    // The first trap was removed while devices were off, so switching them on patches $EE13 but
    // leaves $ED09 with its own $20.
    EXPECT_EQ(rom_read(0xed09), 0x20);
    EXPECT_EQ(traps_remove(&b), 0);
    EXPECT_EQ(rom_crc(), original);

    CaptureStdout();
    EXPECT_EQ(traps_remove(&b), -1);
    EXPECT_NE(GetCapturedStdout().find("Trap `SerialReceiveByte' not found."), std::string::npos);
}

TEST_F(Traps, HandlerAnswers)
{
    put_rom(0xed09, 0x20, 0x97, 0xee);
    trap_t t = make_trap("SerialListen", 0xed09, 0xedac, 0x20, 0x97, 0xee);
    traps_add(&t);
    maincpu_regs.pc = 0xed09;
    // When the handler declines, the result packs the three check bytes: 0x20 + (0x97 << 8) +
    // (0xee << 16) = 0xee9720. The program counter stays on the trap.
    handler_answer = 0;
    // Declined: the ROM's own bytes, first byte lowest, so the CPU decodes JSR $EE97.
    EXPECT_EQ(traps_handler(), 0xee9720);
    EXPECT_EQ(maincpu_regs.pc, 0xed09u);
    // One byte past the trap is not a match, even though the trapped instruction covers it. -1
    // means no trap at this address.
    maincpu_regs.pc = 0xed0a;
    EXPECT_EQ(traps_handler(), -1);

    // Two traps at one address: the newer is found and removed first.
    trap_t newer = make_trap("Newer", 0xed09, 0xe000, 0x20, 0x97, 0xee);
    traps_add(&newer);
    handler_answer = 1;
    maincpu_regs.pc = 0xed09;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xe000u);
    EXPECT_EQ(traps_remove(&newer), 0);
    maincpu_regs.pc = 0xed09;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xedacu);
}

// Stop condition for the CPU loop. The program counter is cut to 16 bits before the comparison.
// The clock limit ends a run that never reaches the target, so the test fails instead of hanging.
int stop_at_pc(void *data)
{
    return (maincpu_regs.pc & 0xffff) == *static_cast<unsigned *>(data) || maincpu_clk > 200;
}

// The CPU at a trap opcode: handled continues at the resume address; declined runs the ROM's
// instruction in place of the $02.
TEST_F(Traps, TrapOpcodeThroughTheMainCpu)
{
    // Initialises the CPU only if nothing in this process has done so yet.
    if (maincpu_int_status == nullptr) {
        maincpu_early_init();
        machine_early_init();
        maincpu_init();
    }
    interrupt_cpu_status_reset(maincpu_int_status);
    mem_initialize_memory();
    std::memset(mem_ram, 0, 0x10000);
    // The trap goes into the Kernal's trap copy, which the CPU fetches from.
    const BYTE code[] = { 0xa9, 0x42, 0x4c, 0x00, 0x10 }; // LDA #$42: JMP $1000
    std::memset(c64memrom_kernal64_rom, 0, sizeof c64memrom_kernal64_rom);
    std::memcpy(c64memrom_kernal64_rom, code, sizeof code);
    // The reset vector at $FFFC/$FFFD, low byte first, points to $E000, so the CPU meets the trap
    // with its first instruction.
    c64memrom_kernal64_rom[0x1ffc] = 0x00;
    c64memrom_kernal64_rom[0x1ffd] = 0xe0;
    // The copy has to come before traps_add(): made later, it would overwrite the trap opcode with
    // the plain $A9.
    std::memcpy(c64memrom_kernal64_trap_rom, c64memrom_kernal64_rom, sizeof c64memrom_kernal64_rom);
    trap_t t = { "Test", 0xe000, 0xe002, { 0xa9, 0x42, 0x4c }, handler, c64memrom_trap_read, c64memrom_trap_store };
    traps_add(&t);
    ASSERT_EQ(c64memrom_kernal64_trap_rom[0], TRAP_OPCODE);

    handler_answer = 1;
    maincpu_clk = 0;
    maincpu_mainloop_start();
    // $E002 is both the resume address and the end of the two-byte LDA, so handled and declined
    // runs stop at the same place and differ in A and the clock.
    unsigned target = 0xe002;
    maincpu_mainloop_run(stop_at_pc, &target);
    EXPECT_EQ(handled_calls, 1);
    EXPECT_EQ(maincpu_regs.a, 0x00) << "handled: the LDA did not run";
    EXPECT_EQ(maincpu_clk, 8u) << "reset at 6, the trap opcode's fetch";

    handler_answer = 0;
    // Clock and CPU start over, but handled_calls does not, hence the 2 below.
    maincpu_clk = 0;
    maincpu_mainloop_start();
    maincpu_mainloop_run(stop_at_pc, &target);
    EXPECT_EQ(handled_calls, 2);
    EXPECT_EQ(maincpu_regs.a, 0x42) << "declined: the ROM's LDA ran";
    EXPECT_EQ(maincpu_clk, 6u) << "the declined instruction's own fetch is not counted";
}

// start is the first byte's value; the other two are run lengths after which all bits flip, and
// the flips combine. For 0, 2, 3, byte 2 is flipped once (2/2 is odd, 2/3 is 0) and gives $FF,
// while byte 3 is flipped twice (3/2 and 3/3 are both odd) and gives $00. Equal lengths cancel
// out, and 0 or a negative length flips nothing.
struct pattern_case {
    int start, value_invert, pattern_invert;
    std::vector<BYTE> first;
};

TEST(RamInit, PatternTable)
{
    // This test has no fixture, so it sets up the resources and shuts them down itself.
    resources_init("C64");
    ASSERT_EQ(ram_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    const pattern_case cases[] = {
        { 0x55, 1, 0, { 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa } },
        { 0x00, 4, 4, { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 0x00, 2, 3, { 0x00, 0x00, 0xff, 0x00, 0xff, 0xff, 0xff, 0xff } },
        { 0x12, 0, 0, { 0x12, 0x12, 0x12 } },
        { 0x00, -1, -1, { 0, 0, 0 } },
    };
    for (const pattern_case &c : cases) {
        resources_set_int("RAMInitStartValue", c.start);
        resources_set_int("RAMInitValueInvert", c.value_invert);
        resources_set_int("RAMInitPatternInvert", c.pattern_invert);
        std::vector<BYTE> buf(c.first.size());
        ram_init(buf.data(), (unsigned)buf.size());
        EXPECT_EQ(buf, c.first) << c.start << " " << c.value_invert << " " << c.pattern_invert;
    }

    // Factory values: 64 bytes of $00, 64 of $FF, ...
    resources_set_defaults();
    std::vector<BYTE> ram(256);
    ram_init(ram.data(), 256);
    EXPECT_EQ(ram[63], 0x00);
    EXPECT_EQ(ram[64], 0xff);
    EXPECT_EQ(ram[127], 0xff);
    EXPECT_EQ(ram[128], 0x00);

    int v;
    // Out-of-range start values are clamped to a byte, not wrapped: 300 becomes 255 and not 44.
    resources_set_int("RAMInitStartValue", 300);
    resources_get_int("RAMInitStartValue", &v);
    EXPECT_EQ(v, 255);
    resources_set_int("RAMInitStartValue", -5);
    resources_get_int("RAMInitStartValue", &v);
    EXPECT_EQ(v, 0);
    resources_shutdown();
}

} // namespace
