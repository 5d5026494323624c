// Checkpoints on the booted machine in process: where breakpoints stop in emulated time, that
// unreached checkpoints leave the machine's timing alone, and what deleting them switches off.
// links fake_monconsole in place of zuvo_ui
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c64/kbdbuf.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "monitor/monbreak.h"
#include "monitor/monitor.h"
#include "support/c64machine.h"
#include "support/fake_monconsole.h"
#include "ui/uimon.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

// At $C000, started with SYS49152: from $C001 to $C00A 26 cycles (LDA #, STA zp, LDX #, four
// DEX, three taken branches and one not).
const uint8_t timed[] = {
    0x78,              // C000 SEI
    0xA9, 0x00,        // C001 LDA #$00
    0x85, 0xFB,        // C003 STA $FB
    0xA2, 0x04,        // C005 LDX #$04
    0xCA,              // C007 DEX
    0xD0, 0xFD,        // C008 BNE $C007
    0xEA,              // C00A NOP
    0x58,              // C00B CLI
    0x60,              // C00C RTS
};

std::string command(const char *line)
{
    std::string copy = line;
    CaptureStdout();
    parse_and_execute_line(copy.data());
    return GetCapturedStdout();
}

void type(const char *text)
{
    std::string petscii;
    ASSERT_EQ(c64machine_decode_text(text, petscii), 0);
    ASSERT_EQ(kbdbuf_feed(petscii.c_str()), 0);
}

bool screen_has_row(const char *row)
{
    for (int r = 0; r < 25; r++) {
        if (c64machine_screen_row(r).rfind(row, 0) == 0) {
            return true;
        }
    }
    return false;
}

int ready_count(void *)
{
    return c64machine_count_text("READY.");
}

// The machine of this process, at READY. with the screen blanked (no bad lines to steal cycles)
// and the timed routine in place.
class MonbreakMachine : public testing::Test {
protected:
    static inline bool started = false;
    static inline monitor_console_t console = {40, 25, 0, 0};

    static void SetUpTestSuite()
    {
        struct stat st;
        if (stat((roms + "/kernal").c_str(), &st) != 0 || c64machine_start(roms.c_str()) != 0) {
            return;
        }
        if (!c64machine_run(3000000, [](void *d) { return ready_count(d) > 0 ? 1 : 0; }, nullptr)) {
            return;
        }
        std::copy(std::begin(timed), std::end(timed), mem_ram + 0xC000);
        console_log = &console;
        started = true;
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no machine (ROMs in " << roms << ")";
        }
        fake_monconsole_set({});
    }

    void TearDown() override
    {
        command("del");
    }
};

uint64_t hit_clock[4];
int hits;
int seen_openings;

// At the boundary where a checkpoint entered the monitor, the clock has not moved on yet.
int note_entries(void *)
{
    if (fake_monconsole_opened != seen_openings) {
        seen_openings = fake_monconsole_opened;
        if (hits < 4) {
            hit_clock[hits] = c64machine_cycles();
        }
        hits++;
    }
    return 0;
}

TEST_F(MonbreakMachine, TwoBreakpointsStopTheirInstructionsCyclesApart)
{
    type("POKE53265,11\\r");
    c64machine_run(100000, nullptr, nullptr);
    command("break c001");
    command("break c00a");
    hits = 0;
    seen_openings = fake_monconsole_opened;
    type("SYS49152\\r");
    c64machine_run(200000, note_entries, nullptr);
    ASSERT_EQ(hits, 2);
    EXPECT_EQ(hit_clock[1] - hit_clock[0], 26u);
}

// Each run starts from this process's machine in a child of its own: the cycle at which
// "PRINT 2+2" has printed its result, or 0.
uint64_t cycles_to_result(const std::vector<const char *> &checkpoints)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return 0;
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (const char *c : checkpoints) {
            command(c);
        }
        type("PRINT 2+2\\r");
        uint64_t start = c64machine_cycles();
        uint64_t result = 0;
        if (c64machine_run(2000000, [](void *) { return screen_has_row(" 4 ") ? 1 : 0; }, nullptr)) {
            result = c64machine_cycles() - start;
        }
        ssize_t n = write(fds[1], &result, sizeof result);
        _exit(n == (ssize_t)sizeof result ? 0 : 1);
    }
    close(fds[1]);
    uint64_t result = 0;
    if (pid < 0 || read(fds[0], &result, sizeof result) != (ssize_t)sizeof result) {
        result = 0;
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return result;
}

TEST_F(MonbreakMachine, UnreachedCheckpointsLeaveTheTimingAlone)
{
    const uint64_t plain = cycles_to_result({});
    ASSERT_GT(plain, 0u);
    EXPECT_EQ(cycles_to_result({"break 0340"}), plain);
    EXPECT_EQ(cycles_to_result({"watch 02f0"}), plain);
}

TEST_F(MonbreakMachine, DeletingSwitchesTheChecksOff)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    command("break fff0 0010");
    command("watch store 02f0");
    EXPECT_NE(monitor_mask[e_comp_space], 0);
    EXPECT_NE(cs->global_pending_int & IK_MONITOR, 0u);
    ASSERT_NE(breakpoints[e_comp_space], nullptr);
    const mon_checkpoint_t *cp = breakpoints[e_comp_space]->checkpt;
    EXPECT_TRUE(mon_is_in_range(cp->start_addr, cp->end_addr, 0xFFF8));
    EXPECT_TRUE(mon_is_in_range(cp->start_addr, cp->end_addr, 0x0005));
    EXPECT_FALSE(mon_is_in_range(cp->start_addr, cp->end_addr, 0x8000));

    command("del");
    EXPECT_EQ(monitor_mask[e_comp_space], 0);
    EXPECT_EQ(cs->global_pending_int & IK_MONITOR, 0u);
    EXPECT_EQ(breakpoints[e_comp_space], nullptr);
    // The machine runs on without entering the monitor.
    const int opened = fake_monconsole_opened;
    c64machine_run(100000, nullptr, nullptr);
    EXPECT_EQ(fake_monconsole_opened, opened);
}

}  // namespace
