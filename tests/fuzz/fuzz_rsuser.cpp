// The userport RS232 interface under arbitrary sequences of line writes, clock steps, clock
// rebases, setting changes and bytes from the host, over the fake host driver on pipes. Nothing
// may divide by zero or step outside a table, and a reset leaves no alarm pending.
//
// Input: commands of an opcode byte and its argument bytes (see run_command).
// links fake_rs232drv in place of zuvo_printer
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "printer/rsuser.h"
#include "support/fake_rs232drv.h"

namespace {

const long clock_rates[] = { 985248, 1022727, 1023440, 1017440 };
const int bauds[] = { 300, 1200, 2400, 4800, 9600, 50, 1, 0, -5, 985248, 10000000, 0x7fffffff };

// A guard of the lowest limit it takes, so that a rebase is a few million cycles away; the module
// only sees the amount.
constexpr CLOCK GUARD_LIMIT = CLK_GUARD_MIN_LIMIT;
// Cycles one input may run: at the fastest rates the alarm is due every cycle.
constexpr CLOCK CYCLE_BUDGET = 3000000;

int rx[2];
int tx[2];
CLOCK budget;

void no_flag(void)
{
}

void no_byte(BYTE)
{
}

void run_to(CLOCK t)
{
    if (t <= maincpu_clk) {
        return;
    }
    if (t - maincpu_clk > budget) {
        t = maincpu_clk + budget;
    }
    budget -= t - maincpu_clk;
    while (alarm_context_next_pending_clk(maincpu_alarm_context) <= t) {
        maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    }
    maincpu_clk = t;
}

void drain(int fd)
{
    char buf[256];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

void start(long clock_rate)
{
    resources_set_int("RsUserEnable", 0);
    resources_set_int("RsUserBaud", 300);
    resources_set_int("RsUserDev", 0);
    rsuser_init(clock_rate, no_flag, no_byte);
    rsuser_reset();
}

struct reader_t {
    const uint8_t *data;
    size_t size;
    size_t pos;

    BYTE next()
    {
        return pos < size ? data[pos++] : 0;
    }
};

void run_command(reader_t &in)
{
    const BYTE op = in.next();
    const BYTE arg = in.next();
    switch (op % 12) {
    case 0:
        rsuser_set_lines(arg);
        break;
    case 1:
        rsuser_send_bit(arg & 1);
        break;
    case 2:
        rsuser_send_byte(arg);
        break;
    case 3:
        run_to(maincpu_clk + (CLOCK)(arg | in.next() << 8));
        break;
    case 4: {
        run_to(GUARD_LIMIT + arg);
        const CLOCK amount = clk_guard_prevent_overflow(maincpu_clk_guard);
        alarm_context_time_warp(maincpu_alarm_context, amount, -1);
        break;
    }
    case 5:
        resources_set_int("RsUserEnable", arg & 1);
        break;
    case 6:
        if (arg & 0x80) {
            int baud = 0;
            for (int i = 0; i < 4; i++) {
                baud = (int)((unsigned)baud << 8 | in.next());
            }
            resources_set_int("RsUserBaud", baud);
        } else {
            resources_set_int("RsUserBaud", bauds[arg % (sizeof bauds / sizeof bauds[0])]);
        }
        break;
    case 7:
        resources_set_int("RsUserDev", arg % 5);
        break;
    case 8:
        (void)!write(rx[1], &arg, 1);
        break;
    case 9:
        (void)rsuser_get_status();
        break;
    case 10:
        rsuser_reset();
        if (maincpu_alarm_context->num_pending_alarms != 0) {
            std::abort();
        }
        break;
    default:
        rsuser_init(clock_rates[arg % 4], no_flag, no_byte);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        maincpu_alarm_context = alarm_context_new("MainCPU");
        maincpu_clk_guard = clk_guard_new(&maincpu_clk, GUARD_LIMIT);
        if (rsuser_resources_init() < 0 || pipe(rx) < 0 || pipe(tx) < 0) {
            std::abort();
        }
        resources_set_defaults();
        for (int fd : { rx[0], rx[1], tx[0], tx[1] }) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
        }
        // Device 2 stays unknown: opening it fails.
        fake_rs232drv_map(0, rx[0], tx[1]);
        fake_rs232drv_map(1, rx[0], tx[1]);
        fake_rs232drv_map(3, rx[0], tx[1]);
        ready = true;
    }
    maincpu_clk = GUARD_LIMIT - 0x40000;
    budget = CYCLE_BUDGET;
    start(clock_rates[0]);
    reader_t in = { data, size, 0 };
    while (in.pos < in.size) {
        run_command(in);
    }
    rsuser_reset();
    if (maincpu_alarm_context->num_pending_alarms != 0) {
        std::abort();
    }
    drain(rx[0]);
    drain(tx[0]);
    fake_rs232drv_opened.clear();
    fake_rs232drv_closed.clear();
    return 0;
}
