// The machine's timing per video standard, its models and options.
#include <gtest/gtest.h>

#include "support/bare_machine.h"

#include <vector>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "startup/init_hooks.h"

namespace {

// Checks that a change of video standard, model or option reaches the timing numbers, the clock
// guard, the CIA and the reset flag. One bare machine is built for the whole suite, so settings
// carry over between tests: SetUp restores only PAL timing and clears the pending reset, and tests
// that alter the border mode or cartridge type put them back themselves. Tests act through
// resources, through parse, which runs a command line, or by direct calls, then read the outcome
// from the machine's getters and shared state.
class C64Machine : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bare_machine::set_up(false);
        // A fatal failure inside the helper returns only from the helper, so it is checked here
        // before the VIC-II and memory are set up on a half-built machine.
        if (HasFatalFailure()) {
            return;
        }
        vicii_init(0);
        mem_initialize_memory();
    }

    void SetUp() override
    {
        ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_PAL), 0);
        // Comes after the switch to PAL, which itself raises a reset when the last test left
        // another standard.
        clear_reset();
    }

    static bool reset_pending()
    {
        return (maincpu_int_status->global_pending_int & IK_RESET) != 0;
    }

    static void clear_reset()
    {
        // Clears the reset bit alone and leaves other pending interrupts as they are.
        maincpu_int_status->global_pending_int &= ~(unsigned int)IK_RESET;
    }

    static int parse(std::vector<const char *> args)
    {
        args.insert(args.begin(), "zuvo");
        std::vector<char *> argv;
        for (const char *a : args) {
            argv.push_back((char *)a);
        }
        argv.push_back(nullptr);
        // Counts the program name but not the closing null: "-model c64c" gives 3, with four
        // entries in argv.
        int argc = (int)args.size();
        return cmdline_parse(&argc, argv.data());
    }
};

}  // namespace

TEST_F(C64Machine, VideoStandardsSetTheTiming)
{
    // Cycles per frame are line cycles times lines, for example 63 * 312 = 19656. PAL stands last
    // because SetUp starts from PAL: each row must differ from the one before, or no reset would
    // be raised.
    struct {
        int standard;
        int line_cycles, frame_cycles, lines;
        long per_second;
    } cases[] = {
        {MACHINE_SYNC_NTSC, 65, 17095, 263, 1022730},
        {MACHINE_SYNC_NTSCOLD, 64, 16768, 262, 1022730},
        {MACHINE_SYNC_PALN, 65, 20280, 312, 1023440},
        {MACHINE_SYNC_PAL, 63, 19656, 312, 985248},
    };
    for (const auto &c : cases) {
        // A reset left over from the previous row would hide a missing one.
        clear_reset();
        ASSERT_EQ(resources_set_int("MachineVideoStandard", c.standard), 0);
        const machine_timing_t *t = c64_get_timing();
        EXPECT_EQ(t->line_cycles, c.line_cycles) << c.standard;
        EXPECT_EQ(t->cycles_per_frame, c.frame_cycles) << c.standard;
        EXPECT_EQ(t->frame_lines, c.lines) << c.standard;
        EXPECT_EQ(machine_get_cycles_per_second(), c.per_second) << c.standard;
        EXPECT_EQ(machine_get_cycles_per_frame(), c.frame_cycles) << c.standard;
        EXPECT_EQ(maincpu_clk_guard->clk_base, (CLOCK)c.frame_cycles) << c.standard;
        EXPECT_EQ(machine_context.cia1->tod_tick_cycles, (CLOCK)c.frame_cycles) << c.standard;
        EXPECT_TRUE(reset_pending()) << "every change ends in a hard reset";
    }

    // The same value again changes nothing; a value outside -1..-4 is refused.
    clear_reset();
    EXPECT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_PAL), 0);
    EXPECT_FALSE(reset_pending());
    EXPECT_EQ(resources_set_int("MachineVideoStandard", -5), -1);
    EXPECT_EQ(resources_set_int("MachineVideoStandard", 0), -1);
    int value = 0;
    resources_get_int("MachineVideoStandard", &value);
    EXPECT_EQ(value, MACHINE_SYNC_PAL);
    EXPECT_FALSE(reset_pending());

    // The option.
    ASSERT_EQ(parse({"-ntsc"}), 0);
    EXPECT_EQ(machine_get_cycles_per_frame(), 17095);
    EXPECT_EQ(c64_get_timing()->line_cycles, 65);
}

TEST_F(C64Machine, UnknownTimingKeepsTheNumbers)
{
    // An unknown value must leave the PAL numbers from SetUp in place.
    machine_change_timing(-7);
    EXPECT_EQ(machine_get_cycles_per_frame(), 19656);
    // The border mode is folded into the standard by XOR from bit 12 up. The standards are
    // negative, so that bit is set and the XOR clears it: -1 would become -4097.
    machine_change_timing(MACHINE_SYNC_NTSC ^ 0x1000);  // border mode 1
    EXPECT_EQ(machine_get_cycles_per_frame(), 17095);
    machine_change_timing(MACHINE_SYNC_PAL);

    // A border mode the machine does not know makes a standard change an unknown timing too,
    // however far outside 0-2 it lies.
    for (int mode : {5, 0x100001}) {
        ASSERT_EQ(resources_set_int("VICIIBorderMode", mode), 0);
        testing::internal::CaptureStdout();
        // The resource call still succeeds; only the log and the unchanged 19656 cycles show that
        // the timing was not found.
        ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_NTSC), 0);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Unknown machine timing."), std::string::npos) << mode << ": " << log;
        EXPECT_EQ(machine_get_cycles_per_frame(), 19656) << mode;
        // Back to PAL so that NTSC counts as a change again in the next round.
        ASSERT_EQ(resources_set_int("MachineVideoStandard", MACHINE_SYNC_PAL), 0);
    }
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 0), 0);
}

TEST_F(C64Machine, ModelsFromSettings)
{
    ASSERT_EQ(parse({"-model", "c64c"}), 0);
    int cia1 = 0, cia2 = 0, luma = 0;
    resources_get_int("CIA1Model", &cia1);
    resources_get_int("CIA2Model", &cia2);
    resources_get_int("VICIINewLuminances", &luma);
    EXPECT_EQ(cia1, 1);
    EXPECT_EQ(cia2, 1);
    EXPECT_EQ(luma, 1);
    // The setting has to reach the live chip, not just the resource.
    EXPECT_EQ(machine_context.cia1->model, 1);

    resources_set_int("SidModel", 1);  // the SID engine would make it an 8580
    EXPECT_EQ(c64model_get(), 1);
    // The model is worked out from the current settings, so one CIA that does not match is enough
    // to make it unknown.
    resources_set_int("CIA2Model", 0);
    EXPECT_EQ(c64model_get(), C64MODEL_UNKNOWN);

    ASSERT_EQ(parse({"-model", "drean"}), 0);
    resources_set_int("SidModel", 0);
    EXPECT_EQ(c64model_get(), 6);
    EXPECT_EQ(machine_get_cycles_per_frame(), 20280);

    EXPECT_LT(parse({"-model", "C64"}), 0);
    EXPECT_EQ(c64model_from_name("C64"), C64MODEL_UNKNOWN);
    EXPECT_EQ(c64model_from_name("newntsc"), 4);
    EXPECT_EQ(resources_set_int("CIA1Model", 2), -1);

    // One option sets both chips.
    ASSERT_EQ(parse({"-ciamodel", "0"}), 0);
    resources_get_int("CIA1Model", &cia1);
    resources_get_int("CIA2Model", &cia2);
    EXPECT_EQ(cia1 + cia2, 0);
}

TEST_F(C64Machine, AddressesInRam)
{
    EXPECT_EQ(machine_addr_in_ram(0x9000), 1);
    EXPECT_EQ(machine_addr_in_ram(0xc000), 1);
    EXPECT_EQ(machine_addr_in_ram(0xa000), 0);
    EXPECT_EQ(machine_addr_in_ram(0xe000), 0);
    // Type 0 takes 0x9000 out of RAM, while -1, restored below, leaves it as RAM.
    resources_set_int("CartridgeType", 0);
    EXPECT_EQ(machine_addr_in_ram(0x9000), 0);
    resources_set_int("CartridgeType", -1);
}

// The player's clock must not wrap with the 32-bit product of frames and cycles per frame (after
// about 72 minutes of PAL).
TEST_F(C64Machine, PlayerSecondsPastTheProductWrap)
{
    // 50 frames are 982800 cycles, just short of one second at 985248; 51 frames are 1002456. Part
    // seconds are dropped.
    EXPECT_EQ(c64_psid_seconds(50, 19656, 985248), 0u);
    EXPECT_EQ(c64_psid_seconds(51, 19656, 985248), 1u);
    // The product is 5896800000, above 2^32. Wrapped to 32 bits it would give 1625 seconds instead
    // of 5985.
    EXPECT_EQ(c64_psid_seconds(300000, 19656, 985248), 5985u);
    // A zero clock rate yields 0 instead of a division by zero.
    EXPECT_EQ(c64_psid_seconds(300000, 19656, 0), 0u);
}
