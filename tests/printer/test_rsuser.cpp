// The userport RS232 interface against a clock run by the test, the host driver on two pipes and
// CIA2's FLAG and serial-register inputs recorded.
// links fake_rs232drv in place of zuvo_printer
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "printer/rsuser.h"
#include "support/fake_rs232drv.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

constexpr long PAL_CLOCK = 985248;
constexpr CLOCK START = 1000;

std::vector<CLOCK> flags;
struct rx_t {
    CLOCK clk;
    BYTE byte;
};
std::vector<rx_t> received;

void record_flag(void)
{
    flags.push_back(maincpu_clk);
}

void record_byte(BYTE b)
{
    received.push_back({ maincpu_clk, b });
}

// Runs the alarms due up to t, each at its own clock.
void run_to(CLOCK t)
{
    while (alarm_context_next_pending_clk(maincpu_alarm_context) <= t) {
        maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    }
    maincpu_clk = t;
}

// The line levels of a frame: start bit, data lowest first, stop bit.
std::vector<int> frame_bits(BYTE b, int stop = 1)
{
    std::vector<int> bits{ 0 };
    for (int i = 0; i < 8; i++) {
        bits.push_back((b >> i) & 1);
    }
    bits.push_back(stop);
    return bits;
}

// Puts the frame on the transmit line from the present clock, bit_len cycles a bit, then holds
// the line high for two character times so that the stop bit is sampled.
void send_frame(const std::vector<int> &bits, CLOCK bit_len)
{
    CLOCK t = maincpu_clk;
    for (int level : bits) {
        run_to(t);
        rsuser_send_bit(level);
        t += bit_len;
    }
    run_to(t);
    rsuser_send_bit(1);
    run_to(t + 2 * 32841);
}

class RsUser : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static bool once = false;
        if (!once) {
            once = true;
            resources_init("C64");
            log_set_logfile_name("-", nullptr);
            log_init();
            cmdline_init();
            maincpu_alarm_context = alarm_context_new("MainCPU");
            maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
            ASSERT_EQ(rsuser_resources_init(), 0);
            ASSERT_EQ(rsuser_cmdline_options_init(), 0);
            resources_set_defaults();
        }
    }

    void SetUp() override
    {
        ASSERT_EQ(pipe(tx), 0);
        ASSERT_EQ(pipe(rx), 0);
        fcntl(tx[0], F_SETFL, O_NONBLOCK);
        maincpu_clk = START;
        resources_set_int("RsUserEnable", 0);
        resources_set_int("RsUserBaud", 300);
        resources_set_int("RsUserDev", 0);
        fake_rs232drv_clear();
        fake_rs232drv_map(0, rx[0], tx[1]);
        fake_rs232drv_map(1, rx[0], tx[1]);
        rsuser_init(PAL_CLOCK, record_flag, record_byte);
        rsuser_reset();
        flags.clear();
        received.clear();
    }

    void TearDown() override
    {
        rsuser_reset();
        for (int fd : { tx[0], tx[1], rx[0], rx[1] }) {
            close(fd);
        }
    }

    // Switched on, DTR dropped: the host device is open and the first poll is due.
    void open_line()
    {
        resources_set_int("RsUserEnable", 1);
        rsuser_set_lines(4);
        rsuser_set_lines(0);
    }

    std::string host_received()
    {
        std::string out;
        char c;
        while (read(tx[0], &c, 1) == 1) {
            out += c;
        }
        return out;
    }

    void host_send(const std::string &bytes)
    {
        ASSERT_EQ(write(rx[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }

    int tx[2];
    int rx[2];
};

TEST_F(RsUser, CharacterAndBitTimesFollowTheRate)
{
    struct {
        int baud;
        int enabled;
        CLOCK char_cycles;
        CLOCK bit_cycles;
    } cases[] = {
        { 300, 1, 32841, 3284 },
        { 2400, 1, 4105, 410 },
        { 300, 0, 21111, 2111 },
    };
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud, enabled " << c.enabled);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        resources_set_int("RsUserBaud", c.baud);
        host_send("\x01");
        open_line();
        const CLOCK poll = START + (c.enabled ? c.char_cycles : 32841) / 8;
        run_to(poll - 1);
        EXPECT_TRUE(flags.empty());
        run_to(poll);
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0], poll);
        if (!c.enabled) {
            // Off keeps the frame that began, timed by the off character time.
            resources_set_int("RsUserEnable", 0);
        }
        // Start bit, then data bit 0 (1), then data bit 1 (0).
        run_to(poll + c.bit_cycles - 1);
        EXPECT_EQ(rsuser_get_status() & 1, 0);
        run_to(poll + c.bit_cycles);
        EXPECT_EQ(rsuser_get_status() & 1, 1);
        run_to(poll + 2 * c.bit_cycles);
        EXPECT_EQ(rsuser_get_status() & 1, 0);
        if (c.enabled) {
            run_to(poll + c.char_cycles);
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].clk, poll + c.char_cycles);
        }
    }
}

TEST_F(RsUser, StatusShowsTheRateClassAndAnIdleLine)
{
    resources_set_int("RsUserBaud", 2400);
    EXPECT_EQ(rsuser_get_status(), 0x51);
    resources_set_int("RsUserBaud", 4800);
    EXPECT_EQ(rsuser_get_status(), 0x41);
}

TEST_F(RsUser, DroppingDtrOpensTheDeviceAndPolls)
{
    // Off, a falling DTR does nothing.
    rsuser_set_lines(4);
    rsuser_set_lines(0);
    EXPECT_TRUE(fake_rs232drv_opened.empty());
    EXPECT_EQ(maincpu_alarm_context->num_pending_alarms, 0u);

    resources_set_int("RsUserEnable", 1);
    rsuser_set_lines(4);
    EXPECT_TRUE(fake_rs232drv_opened.empty());
    rsuser_set_lines(0);
    EXPECT_EQ(fake_rs232drv_opened, std::vector<int>{ 0 });
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), START + 4105);
    // Polled once a character time from then on.
    run_to(START + 4105);
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), START + 4105 + 32841);
    // A second fall with the device open does not open it again.
    rsuser_set_lines(4);
    rsuser_set_lines(0);
    EXPECT_EQ(fake_rs232drv_opened.size(), 1u);
}

TEST_F(RsUser, TransmittedFramesReachTheHost)
{
    open_line();
    for (CLOCK bit_len : { 3284u, 3284u * 104 / 100, 3284u * 96 / 100 }) {
        SCOPED_TRACE(bit_len);
        send_frame(frame_bits(0x41), bit_len);
        EXPECT_EQ(host_received(), "A");
    }
    // Two frames back to back, the second's start bit right after the first's stop bit.
    std::vector<int> two = frame_bits('O');
    std::vector<int> k = frame_bits('K');
    two.insert(two.end(), k.begin(), k.end());
    send_frame(two, 3284);
    EXPECT_EQ(host_received(), "OK");
}

TEST_F(RsUser, ZeroStopBitIsAFrameError)
{
    open_line();
    CaptureStdout();
    send_frame(frame_bits(0x41, 0), 3284);
    const std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Error - Frame error!"), std::string::npos) << log;
    EXPECT_EQ(host_received(), "");
    // The line recovers for the next frame.
    send_frame(frame_bits(0x42), 3284);
    EXPECT_EQ(host_received(), "B");
}

TEST_F(RsUser, SerialRegisterBytesAreFramedAlike)
{
    open_line();
    // Idle, then start bit, 0x41 lowest bit first, stop bit, idle; as the CIA shifts them, bit 7
    // first.
    for (BYTE b : { 0xff, 0x41, 0x7f }) {
        rsuser_send_byte(b);
    }
    EXPECT_EQ(host_received(), "A");
    CaptureStdout();
    for (BYTE b : { 0xff, 0x41, 0x3f }) {
        rsuser_send_byte(b);
    }
    EXPECT_NE(GetCapturedStdout().find("Frame error!"), std::string::npos);
    EXPECT_EQ(host_received(), "");
}

TEST_F(RsUser, FastRatesAreNotSampled)
{
    resources_set_int("RsUserBaud", 4800);
    open_line();
    CaptureStdout();
    send_frame(frame_bits(0x41), 205);
    send_frame(frame_bits(0x41, 0), 205);
    EXPECT_EQ(GetCapturedStdout().find("Frame error!"), std::string::npos);
    EXPECT_EQ(host_received(), "");
}

TEST_F(RsUser, HostBytesArriveThroughFlagAndTheSerialRegister)
{
    host_send("\x41\x0f");
    open_line();
    const CLOCK poll = START + 4105;
    run_to(poll);
    ASSERT_EQ(flags.size(), 1u);
    // The receive line through the frame: start bit, 0x41 lowest bit first, then high.
    const std::vector<int> bits = frame_bits(0x41);
    for (size_t n = 0; n < bits.size(); n++) {
        SCOPED_TRACE(n);
        run_to(poll + (CLOCK)n * 3284 + 1642);
        EXPECT_EQ(rsuser_get_status(), 0x50 | bits[n]);
    }
    run_to(poll + 32841);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].clk, poll + 32841);
    EXPECT_EQ(received[0].byte, 0x82);
    EXPECT_EQ(rsuser_get_status(), 0x51);
    run_to(poll + 2 * 36946);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[1] - flags[0], 36946u);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].byte, 0xf0);
}

TEST_F(RsUser, RebaseKeepsFramesIntact)
{
    maincpu_clk = 0xfff00000u - 15000;
    const CLOCK base = maincpu_clk;
    host_send("\x51");
    open_line();
    const std::vector<int> bits = frame_bits('R');
    CLOCK t = base;
    CLOCK amount = 0;
    for (int level : bits) {
        run_to(t);
        if (amount == 0 && maincpu_clk >= 0xfff00000u) {
            amount = clk_guard_prevent_overflow(maincpu_clk_guard);
            alarm_context_time_warp(maincpu_alarm_context, amount, -1);
            t -= amount;
            // The byte from the host is half-way through its frame: data bit 2 (0) is on the line.
            EXPECT_EQ(rsuser_get_status() & 1, 0);
        }
        rsuser_send_bit(level);
        t += 3284;
    }
    ASSERT_NE(amount, 0u);
    run_to(t);
    rsuser_send_bit(1);
    run_to(t + 40000);
    EXPECT_EQ(host_received(), "R");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].clk, base - amount + 4105 + 32841);
    EXPECT_EQ(received[0].byte, 0x8a);
}

TEST_F(RsUser, ResetAndSwitchingOffCloseAndStop)
{
    open_line();
    rsuser_reset();
    EXPECT_EQ(fake_rs232drv_closed, std::vector<int>{ 0 });
    EXPECT_EQ(maincpu_alarm_context->num_pending_alarms, 0u);

    rsuser_set_lines(4);
    rsuser_set_lines(0);
    EXPECT_EQ(fake_rs232drv_opened.size(), 2u);
    resources_set_int("RsUserEnable", 0);
    EXPECT_EQ(fake_rs232drv_closed.size(), 2u);
    EXPECT_EQ(maincpu_alarm_context->num_pending_alarms, 0u);
    // Closed, nothing is sampled.
    send_frame(frame_bits(0x41), 3284);
    EXPECT_EQ(host_received(), "");
}

TEST_F(RsUser, ChangingTheDeviceReopens)
{
    resources_set_int("RsUserDev", 1);
    EXPECT_TRUE(fake_rs232drv_opened.empty());
    open_line();
    resources_set_int("RsUserDev", 0);
    EXPECT_EQ(fake_rs232drv_opened, (std::vector<int>{ 1, 0 }));
    EXPECT_EQ(fake_rs232drv_closed, std::vector<int>{ 1 });
    // An unknown device leaves the line closed.
    resources_set_int("RsUserDev", 3);
    send_frame(frame_bits(0x41), 3284);
    EXPECT_EQ(host_received(), "");
}

TEST_F(RsUser, RatesOfZeroAndBelowAreRefused)
{
    for (int baud : { 0, -5 }) {
        EXPECT_LT(resources_set_int("RsUserBaud", baud), 0);
        int value = 0;
        resources_get_int("RsUserBaud", &value);
        EXPECT_EQ(value, 300);
    }
    // A rate above the clock rate leaves at least one cycle a bit.
    resources_set_int("RsUserBaud", 20000000);
    host_send("\x01");
    open_line();
    run_to(START);
    EXPECT_EQ(flags.size(), 1u);
    EXPECT_EQ(rsuser_get_status(), 0x40);
    run_to(START + 1000);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(RsUser, OptionsSetTheSettings)
{
    char *argv[] = { (char *)"zuvo", (char *)"-rsuser", (char *)"-rsuserbaud", (char *)"1200",
                     (char *)"-rsuserdev", (char *)"2", nullptr };
    int argc = 6;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    int enabled = 0, baud = 0, dev = 0;
    resources_get_int("RsUserEnable", &enabled);
    resources_get_int("RsUserBaud", &baud);
    resources_get_int("RsUserDev", &dev);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(baud, 1200);
    EXPECT_EQ(dev, 2);
    char *help = cmdline_options_string();
    const std::string text = help;
    lib_free(help);
    for (const char *want : { "Enable RS232 userport emulation", "Disable RS232 userport emulation",
                              "Set the baud rate of the RS232 userport emulation.",
                              "Specify ZUVO RS232 device for userport", "<baud>", "<0-3>" }) {
        EXPECT_NE(text.find(want), std::string::npos) << want;
    }
    char *argv2[] = { (char *)"zuvo", (char *)"+rsuser", nullptr };
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv2), 0);
    resources_get_int("RsUserEnable", &enabled);
    EXPECT_EQ(enabled, 0);
}

}  // namespace
