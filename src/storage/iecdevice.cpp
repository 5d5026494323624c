// Line-level IEC devices. The listener and talker follow the serial bus's byte handshake: the
// talker releases CLK when ready to send, the listener releases DATA when ready for data; bits go
// least significant first, valid while CLK is released; a talker that keeps CLK released for
// 200 us announces the last byte (EOI), which the listener confirms with a 60 us DATA pulse; the
// listener acknowledges each byte by pulling DATA within 1000 us.

#include "storage/iecdevice.h"

#include <cstring>

#include "c64/c64fanout.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "storage/serial.h"

namespace {

constexpr unsigned int IEC_UNITS = 16;
constexpr unsigned int IECBUS_STATUS_IECDEVICE = 2;

// Bus as read.
constexpr BYTE BUS_ATN = 0x80;
constexpr BYTE BUS_CLK = 0x04;
constexpr BYTE BUS_DATA = 0x01;

// What a unit drives (1 released).
constexpr BYTE DRIVE_RELEASE = 0xc0;
constexpr BYTE DRIVE_DATA_LOW = 0x40;
constexpr BYTE DRIVE_CLK_LOW = 0x80;
constexpr BYTE DRIVE_BOTH_LOW = 0x00;

// Listener states.
constexpr BYTE L_WAIT_SETTLE = 0;
constexpr BYTE L_WAIT_CLK_LOW = 1;
constexpr BYTE L_WAIT_READY_TO_SEND = 2;
constexpr BYTE L_WAIT_FIRST_BIT = 3;
constexpr BYTE L_EOI_PULSE = 4;
constexpr BYTE L_EOI_WAIT_BIT = 5;
// From here the state number carries the bit position: at an even distance from L_BIT0 the step
// samples bit distance / 2, at an odd one it waits for CLK low. State 10 has distance 4, so it
// samples bit 2. Eight bits need only fifteen states, 6 to 20, because the CLK-low wait after bit
// 7 is L_BYTE_DONE itself.
constexpr BYTE L_BIT0 = 6;
constexpr BYTE L_BYTE_DONE = 21;
// No branch of listener() handles this state, so the unit stays silent until attention() sets
// another one.
constexpr BYTE L_IGNORE = 22;

// Talker states.
constexpr BYTE T_TURNAROUND = 0;
constexpr BYTE T_READY = 1;
constexpr BYTE T_WAIT_LISTENER = 3;
constexpr BYTE T_EOI_WAIT_ACK = 4;
constexpr BYTE T_EOI_WAIT_RELEASE = 5;
// Two states per bit, 6 to 21: an even distance puts the bit on DATA with CLK low, an odd one
// releases CLK. T_BYTE_END therefore has to stay 16 above this value.
constexpr BYTE T_BIT0 = 6;
constexpr BYTE T_BYTE_END = 22;
constexpr BYTE T_WAIT_ACK = 23;
constexpr BYTE T_RETRY_RELEASED = 24;
constexpr BYTE T_RETRY_WAIT = 25;

// The state field holds L_ and T_ numbers, which overlap; the flags decide which set applies, so a
// change of role has to set both.
iec_line_device_t devices[IEC_UNITS];
int device_enabled[IEC_UNITS];
// Zero until serial_iec_device_init has run; a unit switched on before that is remembered in
// device_enabled and started there.
int started;
double cycles_per_us = 985248 / 1000000.0;
// The dispatcher's callback ORs into this shared byte, so it is loaded with 0 or the channel's st
// value before an open, close, read, write or unlisten and stored back afterwards. Without the
// load, one channel's error would appear on another.
BYTE iec_device_status;

void iec_device_status_cb(BYTE st)
{
    iec_device_status |= st;
}

// Rounds to the nearest cycle by adding 0.5 before truncating: at the initial rate of 0.985248, 60
// us is 59.11 cycles and gives 59, while 100 us is 98.52 and gives 99.
CLOCK after_us(CLOCK clock, unsigned int us)
{
    return clock + (CLOCK)(int)(cycles_per_us * us + 0.5);
}

// When the clock guard takes sub off the CPU clock, pending deadlines have to move with it, or
// they would lie sub cycles too far ahead. Zero means no deadline and is left alone.
void prevent_clk_overflow(CLOCK sub, void *)
{
    for (iec_line_device_t &d : devices) {
        if (d.timeout != 0) {
            d.timeout -= sub;
        }
    }
}

void clear_status_but_command_channel(iec_line_device_t *d)
{
    // Index 15, the command channel, is left out and keeps its status through start and reset.
    memset(d->st, 0, 15);
}

void unit_start(unsigned int unit)
{
    iec_line_device_t *d = &devices[unit];
    if (!started || d->active) {
        return;
    }
    d->active = 1;
    d->flags = 0;
    d->timeout = 0;
    clear_status_but_command_channel(d);
}

void unit_stop(unsigned int unit)
{
    iec_line_device_t *d = &devices[unit];
    if (!started || !d->active) {
        return;
    }
    // The lines are released before the unit goes inactive: serial_iec_device_exec skips inactive
    // units, so a line still held low would stay low.
    iecbus_device_write(unit, DRIVE_RELEASE);
    d->active = 0;
    d->timeout = 0;
}

bool is_iec_device_unit(unsigned int unit)
{
    return unit == 4 || unit == 5 || (unit >= 8 && unit <= 11);
}

int set_iec_device_enable(int value, void *param)
{
    // The unit number travels in the pointer value itself, as IEC_DEVICE_RESOURCE puts it there;
    // it is not to be dereferenced.
    unsigned int unit = (unsigned int)(intptr_t)param;
    if (!is_iec_device_unit(unit)) {
        return -1;
    }
    device_enabled[unit] = value;
    if (value) {
        unit_start(unit);
    } else {
        unit_stop(unit);
    }
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, (unsigned int)value);
    return 0;
}

#define IEC_DEVICE_RESOURCE(n) \
    {"IECDevice" #n, 0, RES_EVENT_SAME, 0, &device_enabled[n], set_iec_device_enable, (void *)(n)}

const resource_int_t resources_int[] = {
    IEC_DEVICE_RESOURCE(4), IEC_DEVICE_RESOURCE(5), IEC_DEVICE_RESOURCE(8),
    IEC_DEVICE_RESOURCE(9), IEC_DEVICE_RESOURCE(10), IEC_DEVICE_RESOURCE(11),
    RESOURCE_INT_LIST_END,
};

// The number becomes part of both names as text: "-", 8 and 1 give the option "-iecdevice8", which
// sets the resource "IECDevice8" to 1.
#define IEC_DEVICE_OPTION(sign, n, value, what) \
    {sign "iecdevice" #n, CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, RESOURCE_INT(value), \
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr, \
     what " IEC device emulation for device #" #n}
#define IEC_DEVICE_OPTIONS(n) \
    IEC_DEVICE_OPTION("-", n, 1, "Enable"), IEC_DEVICE_OPTION("+", n, 0, "Disable")

const cmdline_option_t cmdline_options[] = {
    IEC_DEVICE_OPTIONS(4), IEC_DEVICE_OPTIONS(5), IEC_DEVICE_OPTIONS(8),
    IEC_DEVICE_OPTIONS(9), IEC_DEVICE_OPTIONS(10), IEC_DEVICE_OPTIONS(11),
    CMDLINE_LIST_END,
};

// One poll of one unit: the lines as sampled on entry and the byte to drive, if any. The two flags
// have opposite senses, true for CLK pulled low but for DATA released.
struct step_t {
    iec_line_device_t *d;
    unsigned int unit;
    CLOCK clock;
    bool clk_low;
    bool data_high;
    bool written;
    BYTE drive;

    // The last write in a poll wins. attention() relies on this when it pulls DATA low for LISTEN
    // and then releases both lines because no role was taken.
    void write(BYTE value)
    {
        written = true;
        drive = value;
    }
};

unsigned int secondary_address(BYTE secondary)
{
    return secondary & 0x0f;
}

// Acts on the edges of ATN by comparing the line with IEC_DEVICE_ATTENTION. The falling edge
// prepares for new command bytes; the rising edge carries out what byte_received() collected in
// between.
void attention(step_t &s, bool atn_low)
{
    iec_line_device_t *d = s.d;
    const unsigned int u = s.unit;

    if (!(d->flags & IEC_DEVICE_ATTENTION) && atn_low) {
        d->flags |= IEC_DEVICE_ATTENTION;
        // UNLISTEN and UNTALK bring no secondary address, so the running transfer's channel is
        // kept here before secondary is cleared.
        d->secondary_prev = d->secondary;
        d->state = L_WAIT_SETTLE;
        d->primary = 0;
        d->secondary = 0;
        d->timeout = after_us(s.clock, 100);
        s.write(DRIVE_DATA_LOW);
        return;
    }
    if (!(d->flags & IEC_DEVICE_ATTENTION) || atn_low) {
        return;
    }

    d->flags &= (BYTE)~IEC_DEVICE_ATTENTION;
    const unsigned int sa = secondary_address(d->secondary);
    // For unit 8, LISTEN arrives as 0x28 and TALK as 0x48.
    if (d->primary == 0x20 + u || d->primary == 0x40 + u) {
        const bool listen = d->primary == 0x20 + u;
        // The high nibble selects the operation, the low one the channel: 0x62 uses channel 2,
        // 0xe2 closes it and 0xf2 opens it.
        switch (d->secondary & 0xf0) {
        case 0x60:
            if (listen) {
                serial_iec_bus_listen(u, d->secondary, iec_device_status_cb);
            } else {
                serial_iec_bus_talk(u, d->secondary, iec_device_status_cb);
            }
            break;
        case 0xe0:
            iec_device_status = 0;
            serial_iec_bus_close(u, d->secondary, iec_device_status_cb);
            d->st[sa] = iec_device_status;
            break;
        case 0xf0:
            iec_device_status = 0;
            serial_iec_bus_open(u, d->secondary, iec_device_status_cb);
            d->st[sa] = iec_device_status;
            break;
        default:
            break;
        }
        if (listen) {
            d->flags &= (BYTE)~IEC_DEVICE_TALKER;
            // A channel with a nonzero status, such as one whose OPEN failed, does not gain the
            // listener role. If the unit has no role at all, the release at the end of this method
            // replaces the DATA low written below.
            if (d->st[sa] == 0) {
                d->flags |= IEC_DEVICE_LISTENER;
                d->state = L_WAIT_CLK_LOW;
            }
            s.write(DRIVE_DATA_LOW);
        } else {
            // Nothing is driven yet: DATA stays as the last acknowledgement left it until
            // T_TURNAROUND sees CLK released and changes both lines in one write.
            d->state = T_TURNAROUND;
            d->flags &= (BYTE)~IEC_DEVICE_LISTENER;
            d->flags |= IEC_DEVICE_TALKER;
        }
    } else if (d->primary == 0x3f && (d->flags & IEC_DEVICE_LISTENER)) {
        const unsigned int prev = secondary_address(d->secondary_prev);
        iec_device_status = d->st[prev];
        d->flags &= (BYTE)~(IEC_DEVICE_LISTENER | IEC_DEVICE_TALKER);
        serial_iec_bus_unlisten(u, d->secondary_prev, iec_device_status_cb);
        d->st[prev] = iec_device_status;
    } else if (d->primary == 0x5f && (d->flags & IEC_DEVICE_TALKER)) {
        serial_iec_bus_untalk(u, d->secondary_prev, iec_device_status_cb);
        d->flags &= (BYTE)~IEC_DEVICE_TALKER;
    }
    if (!(d->flags & (IEC_DEVICE_LISTENER | IEC_DEVICE_TALKER))) {
        s.write(DRIVE_RELEASE);
    }
}

void byte_received(step_t &s)
{
    iec_line_device_t *d = s.d;
    if (d->flags & IEC_DEVICE_ATTENTION) {
        // Zero means not received yet, so the first byte under ATN becomes the primary and the
        // second the secondary address.
        if (d->primary == 0) {
            d->primary = d->data;
        } else if (d->secondary == 0) {
            d->secondary = d->data;
        }
        // 0x3f and 0x5f are tested by value because their low five bits are 31, which matches no
        // unit here.
        if (d->primary == 0x3f || d->primary == 0x5f || (d->primary & 0x1f) == s.unit) {
            s.write(DRIVE_DATA_LOW);
            d->state = L_WAIT_READY_TO_SEND;
        } else {
            d->state = L_IGNORE;
        }
        return;
    }
    const unsigned int sa = secondary_address(d->secondary);
    // Starting from the stored status makes an error stick: later bytes on the channel are then
    // not acknowledged either, and the missing DATA pull tells the sender.
    iec_device_status = d->st[sa];
    serial_iec_bus_write(s.unit, d->secondary, d->data, iec_device_status_cb);
    d->st[sa] = iec_device_status;
    if (iec_device_status == 0) {
        s.write(DRIVE_DATA_LOW);
        d->state = L_WAIT_READY_TO_SEND;
    } else {
        d->state = L_IGNORE;
    }
}

// Moves at most one state per call, so each line change is answered in the poll that sees it and
// the next change is awaited in a later one.
void listener(step_t &s)
{
    iec_line_device_t *d = s.d;
    const BYTE state = d->state;
    if (state == L_WAIT_SETTLE) {
        if (s.clock >= d->timeout) {
            d->state = L_WAIT_CLK_LOW;
        }
    } else if (state == L_WAIT_CLK_LOW) {
        if (s.clk_low) {
            d->state = L_WAIT_READY_TO_SEND;
        }
    } else if (state == L_WAIT_READY_TO_SEND) {
        if (!s.clk_low) {
            s.write(DRIVE_RELEASE);
            d->timeout = after_us(s.clock, 200);
            d->state = L_WAIT_FIRST_BIT;
        }
    } else if (state == L_WAIT_FIRST_BIT) {
        if (s.clk_low) {
            d->state = L_BIT0;
        } else if (!(d->flags & IEC_DEVICE_ATTENTION) && s.clock >= d->timeout) {
            s.write(DRIVE_DATA_LOW);
            d->timeout = after_us(s.clock, 60);
            d->state = L_EOI_PULSE;
        }
    } else if (state == L_EOI_PULSE) {
        if (s.clock >= d->timeout) {
            s.write(DRIVE_RELEASE);
            d->state = L_EOI_WAIT_BIT;
        }
    } else if (state == L_EOI_WAIT_BIT) {
        if (s.clk_low) {
            d->state = L_BIT0;
        }
    } else if (state >= L_BIT0 && state < L_BYTE_DONE) {
        if ((state - L_BIT0) % 2 == 0) {
            // A bit is valid while CLK is released.
            if (!s.clk_low) {
                BYTE bit = (BYTE)(1u << ((state - L_BIT0) / 2));
                // The bit is set or cleared explicitly because data still holds the previous byte.
                d->data = s.data_high ? (BYTE)(d->data | bit) : (BYTE)(d->data & ~bit);
                d->state++;
            }
        } else if (s.clk_low) {
            d->state++;
        }
    } else if (state == L_BYTE_DONE) {
        if (s.clk_low) {
            byte_received(s);
        }
    }
}

void talker(step_t &s)
{
    iec_line_device_t *d = s.d;
    const unsigned int sa = secondary_address(d->secondary);
    BYTE state = d->state;

    if (state == T_TURNAROUND) {
        if (!s.clk_low) {
            s.write(DRIVE_CLK_LOW);
            d->timeout = after_us(s.clock, 80);
            d->state = T_READY;
        }
        return;
    }
    if (state == T_READY) {
        if (s.clock >= d->timeout) {
            s.write(DRIVE_RELEASE);
            d->state = T_WAIT_LISTENER;
            return;
        }
        state = T_WAIT_LISTENER;
    }
    if (state == T_WAIT_LISTENER) {
        // The byte is fetched only once the listener has released DATA, so none is taken from the
        // channel before somebody is ready for it.
        if (s.data_high) {
            iec_device_status = d->st[sa];
            d->data = serial_iec_bus_read(s.unit, d->secondary, iec_device_status_cb);
            d->st[sa] = iec_device_status;
            if (iec_device_status == 0) {
                d->state = T_BIT0;
                // A deadline of now is already due, so the next poll puts out the first bit.
                d->timeout = s.clock;
            } else if (iec_device_status == SERIAL_ST_EOF) {
                // CLK stays released, and this silence is the EOI signal. The byte waits in data
                // until the listener has pulled DATA and let it go again.
                d->state = T_EOI_WAIT_ACK;
            } else {
                d->flags &= (BYTE)~IEC_DEVICE_TALKER;
            }
        }
    } else if (state == T_EOI_WAIT_ACK) {
        if (!s.data_high) {
            d->state = T_EOI_WAIT_RELEASE;
        }
    } else if (state == T_EOI_WAIT_RELEASE) {
        if (s.data_high) {
            d->state = T_BIT0;
            d->timeout = s.clock;
        }
    } else if (state >= T_BIT0 && state < T_BYTE_END) {
        if (s.clock >= d->timeout) {
            if ((state - T_BIT0) % 2 == 0) {
                // State 10 gives (10 - 6) / 2 = 2, so bit 2 is moved down and masked.
                BYTE bit = (BYTE)(d->data >> ((state - T_BIT0) / 2)) & 1;
                s.write(bit ? DRIVE_CLK_LOW : DRIVE_BOTH_LOW);
            } else {
                // CLK released with the bit still on DATA, as the line shows it.
                s.write(s.data_high ? DRIVE_RELEASE : DRIVE_DATA_LOW);
            }
            d->timeout = after_us(s.clock, 60);
            d->state++;
        }
    } else if (state == T_BYTE_END) {
        if (s.clock >= d->timeout) {
            s.write(DRIVE_CLK_LOW);
            d->timeout = after_us(s.clock, 1000);
            d->state = T_WAIT_ACK;
        }
    } else if (state == T_WAIT_ACK) {
        // DATA is tested before the deadline because polls may come late: an acknowledgement first
        // seen after 1000 us still counts.
        if (!s.data_high) {
            // Asked again after the last byte, the talker answers as the traps do: with the
            // device's byte past the end and EOI, until UNTALK. The Kernal's LOAD of a file
            // shorter than its load address asks, and would wait for ever on a silent bus.
            if (d->st[sa] == SERIAL_ST_EOF) {
                d->st[sa] = 0;
            }
            d->state = T_READY;
            d->timeout = s.clock;
        } else if (s.clock >= d->timeout) {
            // Not acknowledged: the byte is dropped.
            s.write(DRIVE_RELEASE);
            d->timeout = after_us(s.clock, 100);
            d->state = T_RETRY_RELEASED;
        }
    } else if (state == T_RETRY_RELEASED) {
        if (s.clock >= d->timeout) {
            s.write(DRIVE_CLK_LOW);
            d->state = T_RETRY_WAIT;
        }
    } else if (state == T_RETRY_WAIT) {
        if (!s.data_high) {
            d->state = T_READY;
            d->timeout = s.clock;
        }
    }
}

}  // namespace

void serial_iec_device_init(void)
{
    if (maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, prevent_clk_overflow, nullptr);
    }
    for (unsigned int unit = 0; unit < IEC_UNITS; unit++) {
        devices[unit].active = 0;
        iecbus_device_write(unit, DRIVE_RELEASE);
    }
    // This has to precede the loop below, since unit_start returns at once while started is zero.
    started = 1;
    for (unsigned int unit = 0; unit < IEC_UNITS; unit++) {
        if (device_enabled[unit]) {
            unit_start(unit);
        }
    }
}

void serial_iec_device_reset(void)
{
    for (unsigned int unit = 0; unit < IEC_UNITS; unit++) {
        iec_line_device_t *d = &devices[unit];
        if (!d->active) {
            continue;
        }
        iecbus_device_write(unit, DRIVE_RELEASE);
        // The state can stay as it is: without flags neither role runs, and the next falling edge
        // of ATN sets it anew.
        d->flags = 0;
        d->timeout = 0;
        clear_status_but_command_channel(d);
    }
}

void serial_iec_device_set_machine_parameter(long cycles_per_sec)
{
    cycles_per_us = (double)cycles_per_sec / 1000000.0;
}

int serial_iec_device_resources_init(void)
{
    return resources_register_int(resources_int);
}

int serial_iec_device_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int serial_iec_device_exec_unit(unsigned int unit, BYTE bus, CLOCK clock, BYTE *drive)
{
    step_t s = {&devices[unit], unit, clock, (bus & BUS_CLK) == 0, (bus & BUS_DATA) != 0, false, 0};
    // ATN comes first so that a change of role takes effect in the same poll. While ATN is low
    // even a talker runs listener(), to receive the command bytes.
    attention(s, (bus & BUS_ATN) == 0);
    iec_line_device_t *d = s.d;
    if (d->flags & (IEC_DEVICE_ATTENTION | IEC_DEVICE_LISTENER)) {
        listener(s);
    } else if (d->flags & IEC_DEVICE_TALKER) {
        talker(s);
    }
    if (s.written) {
        *drive = s.drive;
    }
    return s.written ? 1 : 0;
}

void serial_iec_device_exec(CLOCK clock)
{
    for (unsigned int unit = 0; unit < IEC_UNITS; unit++) {
        if (!devices[unit].active) {
            continue;
        }
        // Filled only when the call below returns 1. The bus is read again for each unit, so a
        // later unit sees what an earlier one has just driven.
        BYTE drive;
        if (serial_iec_device_exec_unit(unit, iecbus_device_read(), clock, &drive)) {
            iecbus_device_write(unit, drive);
        }
    }
}

// Points into the table itself, for inactive units too. The unit has to be below 16; it is not
// checked here.
iec_line_device_t *serial_iec_device_get(unsigned int unit)
{
    return &devices[unit];
}
