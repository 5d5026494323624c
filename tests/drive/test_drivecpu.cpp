// The drive CPU: the catch-up arithmetic, the clock rebase, the 1541 DOS on a laid map with VIA
// cores (reset, idle trap, JAM), the V flag on the byte-ready edge, the fetch rule over RAM
// expansions and the monitor interface.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
// links fake_monitor in place of zuvo_stub_monitor
// links fake_monchecks in place of zuvo_monitor
// links fake_ui in place of zuvo_ui
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "core/chips/viacore.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"

extern int ui_jam_dialog_answer;
extern char ui_jam_dialog_text[128];

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr CLOCK PAL_SECOND = 985248;

std::vector<BYTE> dos1541;
// Clocks at which a unit's VIA2 interrupt line rose, appended by the set_int hook in make_via. The
// lists are never emptied, so a test takes the size before and after a run and subtracts.
std::vector<CLOCK> via2_raised[DRIVE_NUM];
bool via2_line[DRIVE_NUM];

// The 13-bit mask folds the address into 8 KB of drive_ram. Zero page and the test page at $1000
// thus sit at offsets 0x0000 and 0x1000 of one array, which tests can also poke directly.
BYTE ram_read(drive_context_t *drv, WORD addr)
{
    return drv->cpud->drive_ram[addr & 0x1fff];
}

void ram_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpud->drive_ram[addr & 0x1fff] = value;
}

BYTE expansion_read(drive_context_t *drv, WORD addr)
{
    return drv->drive->drive_ram_expand[DRIVE_RAM_8000][addr & 0x1fff];
}

void expansion_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->drive->drive_ram_expand[DRIVE_RAM_8000][addr & 0x1fff] = value;
}

BYTE via1_read(drive_context_t *drv, WORD addr) { return viacore_read(drv->via1d1541, addr & 0x0f); }
void via1_store(drive_context_t *drv, WORD addr, BYTE value) { viacore_store(drv->via1d1541, addr & 0x0f, value); }
BYTE via2_read(drive_context_t *drv, WORD addr) { return viacore_read(drv->via2, addr & 0x0f); }
void via2_store(drive_context_t *drv, WORD addr, BYTE value) { viacore_store(drv->via2, addr & 0x0f, value); }

// The 1541's map as the family lays it: 2 KB of RAM (and a test page at $1000), the two VIAs,
// the ROM; expansion RAM at $8000 when its switch is on.
void lay_1541_map(drive_context_t *drv, unsigned int)
{
    drivecpu_memory_t *m = drv->cpud;
    drivemem_set_func(m, 0x00, 0x08, ram_read, ram_store);
    drivemem_set_func(m, 0x10, 0x11, ram_read, ram_store);
    drivemem_set_func(m, 0x18, 0x1c, via1_read, via1_store);
    drivemem_set_func(m, 0x1c, 0x20, via2_read, via2_store);
    drivemem_set_func(m, 0x80, 0x100, drive_read_rom, nullptr);
    if (drv->drive->drive_ram_expand_enabled[DRIVE_RAM_8000]) {
        drivemem_set_func(m, 0x80, 0xa0, expansion_read, expansion_store);
    }
}

void reset_chips(drive_context_t *drv)
{
    viacore_reset(drv->via1d1541);
    viacore_reset(drv->via2);
}

// Builds one VIA wired to the unit's clock, alarms and interrupt status, with the fields filled
// before viacore_init runs. The hooks are lambdas without captures, which convert to plain
// function pointers, so they find their unit again through via->context.
via_context_t *make_via(drive_context_t *drv, const char *name, bool disk)
{
    via_context_t *via = (via_context_t *)lib_calloc(1, sizeof(via_context_t));
    viacore_setup_context(via);
    via->myname = lib_msprintf("%sD%d", name, drv->mynumber);
    via->my_module_name = lib_msprintf("%sD%d", name, drv->mynumber);
    via->clk_ptr = drv->clk_ptr;
    via->rmw_flag = &drv->cpu->rmw_flag;
    via->irq_line = IK_IRQ;
    via->context = drv;
    // Serial bus released and unit 8's jumpers on VIA1; no SYNC, no write protection on VIA2.
    via->read_prb = disk ? [](via_context_t *) -> BYTE { return 0xff; } : [](via_context_t *) -> BYTE { return 0x00; };
    if (disk) {
        via->set_int = [](via_context_t *v, int num, int value, CLOCK clk) {
            drive_context_t *d = (drive_context_t *)v->context;
            // A repeated call while the line is already active adds no entry, so an interrupt
            // counts once however often the level is reported.
            if (value && !via2_line[d->mynumber]) {
                via2_raised[d->mynumber].push_back(clk);
            }
            via2_line[d->mynumber] = value != 0;
            interrupt_set_irq(d->cpu->int_status, num, value, clk);
        };
    } else {
        via->set_int = [](via_context_t *v, int num, int value, CLOCK clk) {
            interrupt_set_irq(((drive_context_t *)v->context)->cpu->int_status, num, value, clk);
        };
    }
    viacore_init(via, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
    return via;
}

// Brings the drives up once, before the first test. The tests share these units, clocks and ROMs,
// so one that changes a factor, a map or a ROM byte has to put it back.
class DriveCpuEnv : public testing::Environment {
public:
    void SetUp() override
    {
        resources_init("C64");
        log_set_logfile_name("-", nullptr);
        log_init();
        maincpu_early_init();
        maincpu_init();
        drive_setup_context();
        ASSERT_EQ(drive_resources_init(), 0);
        resources_set_defaults();
        resources_set_int("Drive9Type", DRIVE_TYPE_1541);
        drivecpu_early_init_all();
        drive_set_machine_parameter(PAL_SECOND);

        std::ifstream f(std::string(ZUVO_REFDATA) + "/roms/dos1541", std::ios::binary);
        dos1541.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // A DOS file that is absent or not 16 KB long is replaced by $EA bytes, the 6502's NOP, so
        // the units can still start. dos1541 keeps its odd size, and the Dos1541 tests skip
        // themselves on that.
        fake_drive_roms[DRIVE_TYPE_1541] = dos1541.size() == 0x4000 ? dos1541 : std::vector<BYTE>(0x4000, 0xea);
        for (drive_context_t *drv : drive_context) {
            drv->via1d1541 = make_via(drv, "1541VIA1", false);
            drv->via2 = make_via(drv, "VIA2", true);
        }
        fake_drive_mem_init = lay_1541_map;
        fake_drive_reset = reset_chips;
        CaptureStdout();
        int started = drive_init();
        std::string log = GetCapturedStdout();
        ASSERT_EQ(started, 0) << log;
    }
};

const testing::Environment *const env = testing::AddGlobalTestEnvironment(new DriveCpuEnv);

// What the idle-method setting writes back when the method leaves 2.
void restore_idle_bytes(drive_t *drive)
{
    const WORD slots[] = {0xeae4, 0xeae5, 0xeae8, 0xeae9};
    for (int i = 0; i < 4; i++) {
        drive->rom[slots[i] - 0x8000] = drive->rom_idle_orig[4 + i];
    }
    drive->rom[0xec9b - 0x8000] = drive->rom_idle_orig[0];
    drive->idling_method = DRIVE_IDLE_NO_IDLE;
}

// Runs a unit for the given computer cycles from the current main clock.
void catch_up(drive_context_t *drv, CLOCK main_cycles)
{
    maincpu_clk += main_cycles;
    drivecpu_execute(drv, maincpu_clk);
}

// The base is drive cycles per computer cycle in 16.16 fixed point: 1000000 * 65536 / 985248 is
// 66517.26, kept as 66517. PAL goes back in at the end because later tests calculate with that
// value.
TEST(DriveSync, FactorBasePerVideoStandard)
{
    struct {
        long cycles;
        DWORD base;
    } cases[] = {{985248, 66517}, {1022730, 64079}, {1023440, 64035}};
    for (const auto &c : cases) {
        drive_set_machine_parameter(c.cycles);
        EXPECT_EQ(drivesync_factor_base, c.base) << c.cycles;
        EXPECT_EQ(drive_context[0]->cpud->sync_factor, c.base * (DWORD)drive_context[0]->drive->clock_frequency);
    }
    drive_set_machine_parameter(PAL_SECOND);
}

// Unit 11 never runs here: its clock stays far ahead of the stop clock.
class DriveCatchUp : public testing::Test {
protected:
    drive_context_t *drv = drive_context[3];
    void SetUp() override
    {
        // About a thousand million cycles ahead of a stop clock starting at 0, so a catch-up does
        // its arithmetic and finds nothing to run. The skip test lowers this clock again itself.
        drive_clk[3] = 0x40000000;
        drv->cpu->stop_clk = 0;
        drv->cpu->cycle_accum = 0;
        drv->cpu->last_clk = maincpu_clk;
    }
    void TearDown() override { drivesync_factor(drv); }
};

TEST_F(DriveCatchUp, ExactFixedPointConversion)
{
    catch_up(drv, 65536);
    EXPECT_EQ(drv->cpu->stop_clk, 66517u);
    EXPECT_EQ(drv->cpu->cycle_accum, 0u);

    SetUp();
    // SetUp resets the clocks but not the factor, so the doubled value holds until
    // drivesync_factor recomputes it below.
    drv->cpud->sync_factor = drivesync_factor_base * 2;
    catch_up(drv, 65536);
    EXPECT_EQ(drv->cpu->stop_clk, 133034u) << "2 MHz";

    SetUp();
    drivesync_factor(drv);
    catch_up(drv, 25000);
    // The product is 1662925000: the upper part gives 25374 whole drive cycles, and the low 16
    // bits, 14536, stay in cycle_accum. Dropping that fraction would make the drive lose time from
    // one catch-up to the next.
    unsigned long long product = 25000ULL * 66517;
    EXPECT_EQ(drv->cpu->stop_clk, (CLOCK)(product >> 16));
    EXPECT_EQ(drv->cpu->cycle_accum, (CLOCK)(product & 0xffff));
    CLOCK stop = drv->cpu->stop_clk;
    catch_up(drv, 0);
    EXPECT_EQ(drv->cpu->stop_clk, stop) << "the same main clock again adds nothing";
    EXPECT_EQ(drv->cpu->last_clk, maincpu_clk);
}

// The same gap of 0x1000000 cycles is tried on both sides of a boundary in the drive's own clock.
// At 934639 it runs in full, up to a stop clock of 256 * 66517 = 17028352. At 934640 it is
// dropped: stop clock and drive clock stay put while last_clk moves up, so the next catch-up
// starts from the present.
TEST_F(DriveCatchUp, AFarBehindDriveSkipsOnlyOnceItHasRun)
{
    drive_clk[3] = 934639;
    drv->cpu->last_clk = maincpu_clk;
    maincpu_clk += 0x1000000;
    CaptureStdout();
    drivecpu_execute(drv, maincpu_clk);
    std::string log = GetCapturedStdout();
    EXPECT_EQ(log.find("Skipping cycles."), std::string::npos) << log;
    EXPECT_EQ(drv->cpu->stop_clk, (CLOCK)((0x1000000ULL * 66517) >> 16));
    EXPECT_GE(drive_clk[3], drv->cpu->stop_clk) << "the whole gap ran";

    drive_clk[3] = 934640;
    drv->cpu->stop_clk = 0;
    drv->cpu->last_clk = maincpu_clk;
    maincpu_clk += 0x1000000;
    CaptureStdout();
    drivecpu_execute(drv, maincpu_clk);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Drive 11: Skipping cycles."), std::string::npos) << log;
    EXPECT_EQ(drv->cpu->stop_clk, 0u);
    EXPECT_EQ(drive_clk[3], 934640u);
    EXPECT_EQ(drv->cpu->last_clk, maincpu_clk);
}

TEST(DriveRebase, EveryDriveClockDropsByTheSameAmount)
{
    drive_context_t *drv = drive_context[3];
    drive_t *drive = drv->drive;
    // The amount the rebase is expected to take off: it turns 0xfff00000 into 0x000fffff.
    // Subtracting the same from each clock keeps their distances, so the stop clock remains 0x10
    // ahead.
    const CLOCK sub = 0xffe00001;
    drive_clk[3] = 0xfff00000;
    drv->cpu->stop_clk = 0xfff00010;
    drive->led_last_change_clk = 0xffef0000;
    drive->led_last_uiupdate_clk = 0xffef0001;
    drive->attach_clk = 0xffef0002;
    drive->detach_clk = 0xffef0003;
    drive->attach_detach_clk = 0;
    drv->cpu->int_status->irq_clk = 0xffef0004;
    drv->cpu->int_status->nmi_clk = 0xffef0005;
    // Writing T1C-H starts the timer from 0x1000 and so puts an alarm into the context. This comes
    // after drive_clk is set, so that the alarm also lies near the top of the clock range and has
    // to be rebased.
    viacore_store(drv->via2, VIA_T1LL, 0x00);
    viacore_store(drv->via2, VIA_T1CH, 0x10);
    CLOCK alarm = alarm_context_next_pending_clk(drv->cpu->alarm_context);
    ASSERT_NE(alarm, CLOCK_MAX);

    drivecpu_prevent_clk_overflow_all(0);
    EXPECT_EQ(drive_clk[3], 0x000fffffu);
    EXPECT_EQ(drv->cpu->stop_clk, 0xfff00010 - sub);
    EXPECT_EQ(drive->led_last_change_clk, 0xffef0000 - sub);
    EXPECT_EQ(drive->led_last_uiupdate_clk, 0xffef0001 - sub);
    EXPECT_EQ(drive->attach_clk, 0xffef0002 - sub);
    EXPECT_EQ(drive->detach_clk, 0xffef0003 - sub);
    EXPECT_EQ(drive->attach_detach_clk, 0u) << "none pending stays none";
    EXPECT_EQ(drv->cpu->int_status->irq_clk, 0xffef0004 - sub);
    EXPECT_EQ(drv->cpu->int_status->nmi_clk, 0xffef0005 - sub);
    EXPECT_EQ(alarm_context_next_pending_clk(drv->cpu->alarm_context), alarm - sub);
    viacore_reset(drv->via2);
}

// The DOS on unit 8, with the step bit of its memory space counting instructions.
struct step_count {
    static inline long instructions;
    static inline bool reached_idle;
    // Receives the address of each instruction while the step bit is set. $EC9B is the jump that
    // closes the idle loop and the place where the trap goes in.
    static void hook(WORD pc)
    {
        instructions++;
        if (pc == 0xec9b) {
            reached_idle = true;
        }
    }
    // Clears the count but not reached_idle, so a test that waits for the idle loop clears that
    // flag itself.
    static void on(drive_context_t *drv)
    {
        instructions = 0;
        monitor_mask[drv->cpu->monspace] = MONITOR_MASK_STEP;
        interrupt_monitor_trap_on(drv->cpu->int_status);
        fake_monitor_icount_hook = hook;
    }
    static void off(drive_context_t *drv)
    {
        monitor_mask[drv->cpu->monspace] = 0;
        interrupt_monitor_trap_off(drv->cpu->int_status);
        fake_monitor_icount_hook = nullptr;
    }
};

// The order of the tests matters: the first boots the DOS into its idle loop, and the idle tests
// after it start from there.
class Dos1541 : public testing::Test {
protected:
    drive_context_t *drv = drive_context[0];
    void SetUp() override
    {
        if (dos1541.size() != 0x4000) {
            GTEST_SKIP() << "no dos1541 in " << ZUVO_REFDATA << "/roms";
        }
        drv->cpu->last_clk = maincpu_clk;  // the other tests moved the main clock on
    }
    // Runs after a failed or skipped test too, so neither the step mask nor a hook stays behind
    // for another suite.
    void TearDown() override { step_count::off(drv); }

    // Instructions and VIA2 timer interrupts over one emulated second in frames.
    std::pair<long, size_t> one_second()
    {
        step_count::on(drv);
        size_t irqs = via2_raised[0].size();
        for (int frame = 0; frame < 50; frame++) {
            catch_up(drv, 19705);
        }
        return {step_count::instructions, via2_raised[0].size() - irqs};
    }
};

TEST_F(Dos1541, ResetRunsTheSelfTestsIntoTheIdleLoop)
{
    step_count::reached_idle = false;
    step_count::on(drv);
    CaptureStdout();
    // This short catch-up serves the reset pending since drive_init and captures its log line. The
    // loop below then allows about two seconds for the self-tests and ends once the hook has seen
    // $EC9B.
    catch_up(drv, 100);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Drive 8: RESET."), std::string::npos) << log;
    for (int frame = 0; frame < 100 && !step_count::reached_idle; frame++) {
        catch_up(drv, 19705);
    }
    EXPECT_TRUE(step_count::reached_idle) << "the ROM or RAM test failed: PC $" << std::hex << drv->cpu->cpu_regs.pc;
    EXPECT_EQ(drv->via2->via[VIA_T1LH], 0x3a) << "the controller's timer is set up";
}

TEST_F(Dos1541, TrapIdleRunsAQuarterOfTheInstructionsWithTheSameInterrupts)
{
    drive_t *drive = drv->drive;
    auto [plain, plain_irqs] = one_second();

    // The method is set before driverom_initialize_traps, which patches the ROM according to it.
    drive->idling_method = DRIVE_IDLE_TRAP_IDLE;
    driverom_initialize_traps(drive);
    auto [trapped, trapped_irqs] = one_second();
    EXPECT_LT(trapped * 4, plain) << plain << " instructions without the trap";
    EXPECT_NEAR((double)trapped_irqs, (double)plain_irqs, 1.0);
    // With $3A in the high latch byte a timer period is roughly 14850 to 15105 cycles, so a second
    // of about 1000000 drive cycles holds 66 or 67 interrupts. The two runs may start at different
    // points of a period, hence the tolerance of one above.
    EXPECT_GT(plain_irqs, 60u);
    std::printf("one second: %ld instructions plain, %ld trapping idle; %zu and %zu controller interrupts\n",
                plain, trapped, plain_irqs, trapped_irqs);

    restore_idle_bytes(drive);
}

TEST_F(Dos1541, TheIdleTrapJumpsTheClockToTheNextAlarm)
{
    drive_t *drive = drv->drive;
    drive->idling_method = DRIVE_IDLE_TRAP_IDLE;
    driverom_initialize_traps(drive);
    // Static because the hook has no captures and could not reach ordinary locals.
    static CLOCK at_trap, expected;
    static bool seen;
    seen = false;
    static drive_context_t *d;
    d = drv;
    fake_monitor_icount_hook = [](WORD pc) {
        if (seen) {
            return;
        }
        if (pc == 0xec9b) {
            CLOCK next = alarm_context_next_pending_clk(d->cpu->alarm_context);
            CLOCK stop = d->cpu->stop_clk;
            at_trap = *d->clk_ptr + 2;
            // The clock moves to the earlier of next alarm and stop clock, but not backwards. From
            // clock 1000 with an alarm at 5000 and a stop at 4000, at_trap is 1002 and expected is
            // 4000. Jumping past the alarm would make its interrupt late.
            expected = std::max(at_trap, std::min(next, stop));
        } else if (at_trap != 0) {
            // The first instruction after the trap. at_trap is 0 until a trap was met, so whatever
            // ran earlier is ignored, and seen ends the check after one round.
            EXPECT_EQ(pc, 0xebff);
            EXPECT_EQ(*d->clk_ptr, expected);
            EXPECT_GT(*d->clk_ptr, at_trap) << "a jump, not a step";
            seen = true;
        }
    };
    at_trap = 0;
    monitor_mask[drv->cpu->monspace] = MONITOR_MASK_STEP;
    interrupt_monitor_trap_on(drv->cpu->int_status);
    for (int frame = 0; frame < 5 && !seen; frame++) {
        catch_up(drv, 19705);
    }
    EXPECT_TRUE(seen);
    restore_idle_bytes(drive);
}

TEST_F(Dos1541, JamAsksTheUserAndTheAnswerDecides)
{
    drivecpu_context_t *cpu = drv->cpu;
    // $02 is one of the 6502 opcodes that halt the CPU. Interrupts are masked so that none moves
    // the PC, and the bank base is set anew because the PC was changed from outside.
    drv->cpud->drive_ram[0x1000] = 0x02;
    cpu->cpu_regs.pc = 0x1000;
    cpu->cpu_regs.p |= P_INTERRUPT;
    drivecpu_set_bank_base(drv);
    ui_jam_dialog_answer = 0;  // the box's first button: reset
    maincpu_int_status->global_pending_int &= ~(unsigned)IK_RESET;
    catch_up(drv, 1);
    EXPECT_STREQ(ui_jam_dialog_text, "  1541 CPU: JAM at $1000  ");
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_RESET, 0u) << "a machine reset was asked for";
    EXPECT_GE(cpu->cpu_regs.pc, 0xeaa0u);
    EXPECT_LT(cpu->cpu_regs.pc, 0xeab0u);
    maincpu_int_status->global_pending_int &= ~(unsigned)IK_RESET;

    // Emptied so that a text left from the first JAM cannot pass for the second question.
    ui_jam_dialog_text[0] = '\0';
    cpu->cpu_regs.pc = 0x1000;
    drivecpu_set_bank_base(drv);
    ui_jam_dialog_answer = UI_JAM_CONT;
    catch_up(drv, 200);
    EXPECT_STREQ(ui_jam_dialog_text, "  1541 CPU: JAM at $1000  ");
    EXPECT_EQ(cpu->cpu_regs.pc, 0x1000u) << "still jammed";
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);  // clears the "ignore further JAMs" answer
    maincpu_int_status->global_pending_int &= ~(unsigned)IK_RESET;
    drivecpu_reset(drv);
    catch_up(drv, 100);
}

// Small programs at $0300 on unit 9, run until their closing JMP *.
class DriveProgram : public testing::Test {
protected:
    drive_context_t *drv = drive_context[1];
    BYTE *ram = drive_context[1]->cpud->drive_ram;

    static void SetUpTestSuite()
    {
        drive_context[1]->cpu->last_clk = maincpu_clk;
        catch_up(drive_context[1], 50);  // serves the pending reset
    }

    // Stores the code through the page table, so it lands in whatever memory the current map has
    // there, then starts it from a known CPU state. A program leaves its result in $10 and spins
    // on its JMP * until the 200 cycles are over.
    void run(const std::vector<BYTE> &code, WORD at = 0x0300)
    {
        ram[0x10] = 0;
        for (size_t i = 0; i < code.size(); i++) {
            WORD a = (WORD)(at + i);
            drv->cpud->store_func[a >> 8](drv, a, code[i]);
        }
        cpu_regs_t &r = drv->cpu->cpu_regs;
        r.pc = at;
        r.sp = 0xff;
        r.p = P_INTERRUPT;
        r.a = r.x = r.y = 0;
        // z holds a result rather than the flag, so 1 means Z clear; the PHP rows rely on this
        // with $34, which lacks bit 1.
        r.z = 1;
        r.n = 0;
        drivecpu_set_bank_base(drv);
        catch_up(drv, 200);
    }
};

// P starts with V clear in each row, so the V a program sees first comes from byte_ready_edge. In
// the first row BVC finds V set and falls through to store 1; in the second it skips the store and
// $10 stays 0. The PHP rows pull the pushed status into $10: $34 is the unused bit, B and I, and
// $74 adds V.
TEST_F(DriveProgram, VFollowsTheByteReadyEdge)
{
    struct {
        const char *what;
        std::vector<BYTE> code;
        int edge;
        BYTE zp20;
        BYTE result;  // $10
        int edge_after;
    } cases[] = {
        {"BVC with the edge set falls through", {0x50, 0x04, 0xa9, 0x01, 0x85, 0x10, 0x4c, 0x06, 0x03}, 1, 0, 1, 1},
        {"BVC without the edge branches", {0x50, 0x04, 0xa9, 0x01, 0x85, 0x10, 0x4c, 0x06, 0x03}, 0, 0, 0, 0},
        {"CLV takes the byte", {0xb8, 0x50, 0x04, 0xa9, 0x01, 0x85, 0x10, 0x4c, 0x07, 0x03}, 1, 0, 0, 0},
        {"BIT with bit 6 clear takes the byte", {0x24, 0x20, 0x50, 0x04, 0xa9, 0x01, 0x85, 0x10, 0x4c, 0x08, 0x03}, 1,
         0x00, 0, 0},
        {"BIT with bit 6 set leaves it", {0x24, 0x20, 0x50, 0x04, 0xa9, 0x01, 0x85, 0x10, 0x4c, 0x08, 0x03}, 1, 0x40,
         1, 1},
        {"ADC without overflow takes the byte",
         {0x18, 0xa9, 0x01, 0x69, 0x01, 0x50, 0x04, 0xa9, 0x01, 0x85, 0x10, 0x4c, 0x0b, 0x03}, 1, 0, 0, 0},
        {"PHP pushes V set while the edge is set", {0x08, 0x68, 0x85, 0x10, 0x4c, 0x04, 0x03}, 1, 0, 0x74, 1},
        {"PHP pushes V clear without it", {0x08, 0x68, 0x85, 0x10, 0x4c, 0x04, 0x03}, 0, 0, 0x34, 0},
        {"PLP leaves the edge", {0xa9, 0x00, 0x48, 0x28, 0x4c, 0x04, 0x03}, 1, 0, 0, 1},
    };
    for (const auto &c : cases) {
        drv->drive->byte_ready_edge = c.edge;
        ram[0x20] = c.zp20;
        run(c.code);
        EXPECT_EQ(ram[0x10], c.result) << c.what;
        EXPECT_EQ(drv->drive->byte_ready_edge, c.edge_after) << c.what;
    }
    // Looks at the last row: the pulled $00 cleared V in P while the edge stayed set, so the two
    // are separate states.
    EXPECT_EQ(drv->cpu->cpu_regs.p & P_OVERFLOW, 0) << "PLP loaded V clear";
}

TEST_F(DriveProgram, CodeInExpansionRamOverTheRomRunsItsOwnBytes)
{
    drive_t *drive = drv->drive;
    drive->drive_ram_expand[DRIVE_RAM_8000] = (BYTE *)lib_calloc(1, 0x2000);
    drive->drive_ram_expand_enabled[DRIVE_RAM_8000] = 1;
    drivemem_init(drv, DRIVE_TYPE_1541);
    run({0xa9, 0x42, 0x85, 0x10, 0x4c, 0x04, 0x80}, 0x8000);
    EXPECT_EQ(ram[0x10], 0x42);
    EXPECT_EQ(drive->drive_ram_expand[DRIVE_RAM_8000][0], 0xa9);

    // The page table names expansion_read until the map is laid again, so this unit must not run
    // between the free and drivemem_init.
    drive->drive_ram_expand_enabled[DRIVE_RAM_8000] = 0;
    lib_free(drive->drive_ram_expand[DRIVE_RAM_8000]);
    drive->drive_ram_expand[DRIVE_RAM_8000] = nullptr;
    drivemem_init(drv, DRIVE_TYPE_1541);
}

TEST_F(DriveProgram, DualDrivesFetchTheirLowRamThroughTheTables)
{
    // On the family's own map a 4040's $0100 is its RIOT RAM, kept apart from the drive RAM
    // array's $0100: code there must be fetched through the tables.
    drive_t *drive = drv->drive;
    drive->type = DRIVE_TYPE_4040;
    drivemem_init(drv, DRIVE_TYPE_4040);
    // The two programs differ in the value they store. own goes in through the table, other
    // straight to offset 0x100 of the array, so a fetch from the array would yield $17. The 4040
    // map puts $0100 at offset 0x1000 and $10 at 0x1010, where the checks look.
    const BYTE own[] = {0xa9, 0x42, 0x85, 0x10, 0x4c, 0x04, 0x01};
    const BYTE other[] = {0xa9, 0x17, 0x85, 0x10, 0x4c, 0x04, 0x01};
    std::copy(std::begin(other), std::end(other), ram + 0x100);
    run(std::vector<BYTE>(std::begin(own), std::end(own)), 0x0100);
    EXPECT_EQ(ram[0x1010], 0x42);
    EXPECT_EQ(ram[0x1000], 0xa9);

    drive->type = DRIVE_TYPE_1541;
    drivemem_init(drv, DRIVE_TYPE_1541);
}

TEST(DriveMonitor, Unit9BankReadIsTheVia)
{
    monitor_interface_t *mi = drivecpu_monitor_interface_get(1);
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(mi->context, drive_context[1]);
    EXPECT_EQ(mi->clk, &drive_clk[1]);
    EXPECT_EQ(mi->cpu_regs, &drive_context[1]->cpu->cpu_regs);
    EXPECT_EQ(mi->mem_ioreg_list_get, drivemem_ioreg_list_get);
    EXPECT_EQ(drivecpu_monitor_interface_get(4), nullptr);

    via_context_t *via2 = drive_context[1]->via2;
    via2->ifr |= VIA_IM_T1;
    // $1C04 selects register 4 of VIA2, whose read clears the timer 1 flag; the flag is set by
    // hand first so that the change shows.
    mi->mem_bank_peek(0, 0x1c04, mi->context);
    EXPECT_EQ(via2->ifr & VIA_IM_T1, 0) << "a peek reads T1C-L with its side effect";
    via2->ifr |= VIA_IM_T1;
    // Register $D holds the interrupt flags. Reading it clears nothing, while writing a 1 to a
    // flag's bit clears that flag, so $7F clears all seven.
    mi->mem_bank_read(0, 0x1c0d, mi->context);
    EXPECT_NE(via2->ifr & VIA_IM_T1, 0);
    EXPECT_EQ(mi->mem_bank_read(0, 0x1c0d, mi->context) & VIA_IM_T1, VIA_IM_T1);
    mi->mem_bank_write(0, 0x1c0d, 0x7f, mi->context);
    EXPECT_EQ(via2->ifr, 0);
}

}  // namespace
