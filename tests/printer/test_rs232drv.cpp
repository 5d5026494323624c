// This system's host serial driver opens nothing, so the userport RS232 interface moves no byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "printer/rs232drv.h"
#include "printer/rsuser.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The test first calls the host driver directly, then runs the userport interface over it on a
// clock it moves itself. A working device would show up as a changed byte, a log line or a FLAG
// pulse, and none may appear. The alarm context and clock guard are made before rsuser_init.
int flags;

void count_flag(void)
{
    flags++;
}

void no_byte(BYTE)
{
}

TEST(Rs232drv, NoDeviceOpensAndNoFrameIsSampled)
{
    for (int device = 0; device < 4; device++) {
        EXPECT_EQ(rs232drv_open(device), -1);
    }
    // A marker value: a failed read must leave it alone.
    BYTE b = 0x5a;
    EXPECT_EQ(rs232drv_putc(0, 0x41), -1);
    EXPECT_EQ(rs232drv_getc(0, &b), -1);
    EXPECT_EQ(b, 0x5a);

    resources_init("C64");
    log_set_logfile_name("-", nullptr);
    log_init();
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    ASSERT_EQ(rs232drv_resources_init(), 0);
    ASSERT_EQ(rsuser_resources_init(), 0);
    resources_set_defaults();
    maincpu_clk = 1000;
    rsuser_init(985248, count_flag, no_byte);
    resources_set_int("RsUserEnable", 1);
    rsuser_set_lines(4);
    // The fall from 4 to 0 asks the interface to open its device.
    rsuser_set_lines(0);

    // A frame with a 0 stop bit, which would log a frame error if it were sampled.
    CaptureStdout();
    // Start bit, 0x41 lowest bit first, the 0 stop bit, then the line high.
    const int bits[] = { 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1 };
    for (int level : bits) {
        rsuser_send_bit(level);
        // One bit at 300 baud: 985248 / 300 is about 3284 cycles.
        maincpu_clk += 3284;
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= maincpu_clk) {
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
    }
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(rsuser_get_status(), 0x51);
    rsuser_reset();
    rs232drv_resources_shutdown();
}

}  // namespace
