// Userport RS232: transmit sampling and framing, receive through FLAG and the serial register.
//
// Transmit: a falling transmit line starts a frame; it is sampled in the middle of each of its ten
// bits, the samples being taken lazily (at the next line change or the next alarm) from the level
// remembered. Receive: the alarm "RSUser" polls the host once per character time; a byte found
// raises FLAG at once, and the receive line that rsuser_get_status reports runs through the whole
// frame before the byte reaches the serial register one character time later.

#include "printer/rsuser.h"

#include <initializer_list>
#include <type_traits>

#include "c64/c64fanout.h"
#include "c64/c64hooks.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "printer/rs232drv.h"

namespace {

constexpr int DTR = 0x04;
constexpr int RTS = 0x02;
constexpr int FRAME_BITS = 10;
// The character time while the interface is off.
constexpr int OFF_CHAR_CYCLES = 21111;
// Faster rates are not sampled.
constexpr int MAX_SAMPLED_BAUD = 2400;

struct rsuser_t {
    int enabled;
    int baudrate = 300;
    int device;

    long clock_rate;
    int char_cycles = OFF_CHAR_CYCLES;
    int bit_cycles = OFF_CHAR_CYCLES / 10;

    int fd = -1;

    int rxstate;  // 0 idle, 1 a byte waits for delivery
    BYTE rxdata;
    CLOCK rxstart;  // clock of the received byte's start bit, 0 for none

    BYTE txbit = 1;
    CLOCK txstart;  // 0 while no frame is being sampled
    CLOCK txnext;
    CLOCK txend;
    DWORD buf = ~0u;  // newest sample in bit 0
    int bitcount;

    BYTE dtr = DTR;
    BYTE rts = RTS;

    alarm_t *alarm;
    void (*start_bit)(void);
    void (*byte_rx)(BYTE data);
    BYTE reversed[256];
};

static_assert(std::is_trivially_copyable_v<rsuser_t>);

rsuser_t rs;

void calculate_timing()
{
    if (rs.enabled) {
        rs.char_cycles = (int)((double)rs.clock_rate * 10.0 / rs.baudrate);
    } else {
        rs.char_cycles = OFF_CHAR_CYCLES;
    }
    // A rate near or above the clock rate leaves less than a cycle a bit; the receive line's bit
    // number divides by it, and a poll due at once would be due again for ever.
    if (rs.char_cycles < 1) {
        rs.char_cycles = 1;
    }
    rs.bit_cycles = (int)(rs.char_cycles / 10.0);
    if (rs.bit_cycles < 1) {
        rs.bit_cycles = 1;
    }
}

void close_device()
{
    if (rs.fd >= 0) {
        rs232drv_close(rs.fd);
    }
    rs.fd = -1;
}

void frame_check()
{
    while (rs.bitcount >= FRAME_BITS && ((rs.buf >> (rs.bitcount - 1)) & 1)) {
        rs.bitcount--;
    }
    if (rs.bitcount < FRAME_BITS) {
        return;
    }
    if (((rs.buf >> (rs.bitcount - FRAME_BITS)) & 1) == 0) {
        log_error(LOG_DEFAULT, "Frame error!");
    } else if (rs.fd >= 0) {
        // The eight bits after the start bit, the first of them at the top.
        rs232drv_putc(rs.fd, rs.reversed[(rs.buf >> (rs.bitcount - 9)) & 0xff]);
    }
    rs.bitcount -= FRAME_BITS;
}

void sample_transmit()
{
    while (rs.txstart != 0 && rs.txnext <= maincpu_clk && rs.txnext < rs.txend) {
        rs.buf = (rs.buf << 1) | rs.txbit;
        rs.bitcount++;
        if (rs.bitcount >= FRAME_BITS) {
            frame_check();
        }
        rs.txnext += (CLOCK)rs.bit_cycles;
        if (rs.txnext >= rs.txend) {
            rs.txstart = rs.txnext = rs.txend = 0;
        }
    }
}

void int_rsuser(CLOCK offset, void *data)
{
    (void)data;
    const CLOCK due = maincpu_clk - offset;
    sample_transmit();
    switch (rs.rxstate) {
    case 0:
        if (rs.fd >= 0 && rs232drv_getc(rs.fd, &rs.rxdata) != 0) {
            rs.rxstate = 1;
            rs.start_bit();
            rs.rxstart = due;
        }
        alarm_set(rs.alarm, due + (CLOCK)rs.char_cycles);
        break;
    case 1:
        // The CIA shifts bits in with the first one sent ending up at the top.
        rs.byte_rx(rs.reversed[rs.rxdata]);
        rs.rxstate = 0;
        rs.rxstart = 0;
        alarm_set(rs.alarm, due + (CLOCK)(rs.char_cycles / 8));
        break;
    default:
        break;
    }
}

void clk_overflow_callback(CLOCK sub, void *data)
{
    (void)data;
    for (CLOCK *clk : { &rs.txstart, &rs.rxstart, &rs.txnext, &rs.txend }) {
        if (*clk != 0) {
            *clk -= sub;
        }
    }
}

void no_start_bit(void)
{
}

void no_byte_rx(BYTE data)
{
    (void)data;
}

int set_enable(int value, void *param)
{
    (void)param;
    const int on = value ? 1 : 0;
    if (on && !rs.enabled) {
        rs.dtr = DTR;
        rs.rts = RTS;
        rs.fd = -1;
    } else if (!on && rs.enabled) {
        close_device();
        if (rs.alarm != nullptr) {
            alarm_unset(rs.alarm);
        }
    }
    rs.enabled = on;
    calculate_timing();
    return 0;
}

int set_baudrate(int value, void *param)
{
    (void)param;
    if (value <= 0) {
        return -1;
    }
    rs.baudrate = value;
    calculate_timing();
    return 0;
}

int set_device(int value, void *param)
{
    (void)param;
    rs.device = value;
    if (rs.fd >= 0) {
        rs232drv_close(rs.fd);
        rs.fd = rs232drv_open(rs.device);
    }
    return 0;
}

const resource_int_t resources_int[] = {
    { "RsUserEnable", 0, RES_EVENT_STRICT, 0, &rs.enabled, set_enable, nullptr },
    { "RsUserBaud", 300, RES_EVENT_NO, 0, &rs.baudrate, set_baudrate, nullptr },
    { "RsUserDev", 0, RES_EVENT_NO, 0, &rs.device, set_device, nullptr },
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-rsuser", "RsUserEnable", 1, "Enable RS232 userport emulation"),
    CMDLINE_ROW_SET("+rsuser", "RsUserEnable", 0, "Disable RS232 userport emulation"),
    CMDLINE_ROW_SET_ARG("-rsuserbaud", "RsUserBaud", "<baud>", "Set the baud rate of the RS232 userport emulation."),
    CMDLINE_ROW_SET_ARG("-rsuserdev", "RsUserDev", "<0-3>", "Specify ZUVO RS232 device for userport"),
    CMDLINE_LIST_END,
};

}  // namespace

int rsuser_resources_init(void)
{
    return resources_register_int(resources_int);
}

int rsuser_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void rsuser_init(long cycles_per_sec, void (*start_bit)(void), void (*byte_rx)(BYTE data))
{
    if (rs.alarm == nullptr) {
        rs.alarm = alarm_new(maincpu_alarm_context, "RSUser", int_rsuser, nullptr);
        clk_guard_add_callback(maincpu_clk_guard, clk_overflow_callback, nullptr);
    }
    rs.clock_rate = cycles_per_sec;
    rs.start_bit = start_bit != nullptr ? start_bit : no_start_bit;
    rs.byte_rx = byte_rx != nullptr ? byte_rx : no_byte_rx;
    calculate_timing();
    for (int i = 0; i < 256; i++) {
        int r = 0;
        for (int bit = 0; bit < 8; bit++) {
            r |= ((i >> bit) & 1) << (7 - bit);
        }
        rs.reversed[i] = (BYTE)r;
    }
    rs.buf = ~0u;
    rs.fd = -1;
    rs.dtr = DTR;
    rs.rts = RTS;
    rs.bitcount = 0;
}

void rsuser_reset(void)
{
    rs.rxstate = 0;
    rs.rxstart = 0;
    rs.txstart = rs.txnext = rs.txend = 0;
    close_device();
    if (rs.alarm != nullptr) {
        alarm_unset(rs.alarm);
    }
}

BYTE rsuser_get_status(void)
{
    int level = 1;
    if (rs.rxstart != 0) {
        const CLOCK n = (maincpu_clk - rs.rxstart) / (CLOCK)rs.bit_cycles;
        if (n == 0) {
            level = 0;
        } else if (n <= 8) {
            level = (rs.rxdata >> (n - 1)) & 1;
        }
    }
    return (BYTE)(level | (rs.baudrate <= MAX_SAMPLED_BAUD ? 0x10 : 0) | 0x40);
}

void rsuser_set_lines(BYTE b)
{
    if (rs.enabled && rs.dtr && !(b & DTR)) {
        rs.rxstate = 0;
        rs.rxstart = 0;
        rs.txstart = 0;
        rs.txnext = 0;
        if (rs.fd < 0) {
            rs.fd = rs232drv_open(rs.device);
        }
        if (rs.alarm != nullptr) {
            alarm_set(rs.alarm, maincpu_clk + (CLOCK)(rs.char_cycles / 8));
        }
    }
    rs.dtr = b & DTR;
    rs.rts = b & RTS;
}

void rsuser_send_bit(int b)
{
    if (rs.fd < 0 || rs.baudrate > MAX_SAMPLED_BAUD) {
        rs.txstart = 0;
        return;
    }
    sample_transmit();
    rs.txbit = b ? 1 : 0;
    if (rs.txstart == 0 && rs.txbit == 0) {
        rs.txstart = maincpu_clk + (CLOCK)(rs.bit_cycles / 2);
        rs.txnext = rs.txstart;
        rs.txend = rs.txstart + (CLOCK)(FRAME_BITS * rs.bit_cycles);
    }
}

void rsuser_send_byte(BYTE b)
{
    rs.buf = rs.buf * 256 + b;
    rs.bitcount += 8;
    frame_check();
}
