// Mice and paddles on a control port.

#include "c64/mouse.h"

#include "c64/inputhooks.h"
#include "c64/joystick.h"
#include "core/alarm.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "frame/translate.h"

// Feeds host mouse movement and buttons to a control port in the form the selected mouse_type
// expects. For the 1351 the POT reads return the host coordinates directly, while for paddles they
// add up movement into a clamped position. The NEOS mouse is a small state machine driven by
// writes to the port and ended by an alarm, and the Amiga mouse steps a two-bit code per axis at
// each read. Buttons become joystick bits on mouse_port, except the right button of the NEOS and
// Amiga types, which appears on POT X. mouse_set_input selects the ports that the 1351 and paddle
// reads answer for.
int _mouse_enabled;
int mouse_type;
int mouse_port = 1;

namespace {

// Bit mask of the selected ports: 1 is port 1, 2 is port 2, 3 is both.
int pot_input;
int right_button_flags;

// Index: pot_input AND mouse_port; x then y.
BYTE paddle_position[4][2] = {{0, 255}, {0, 255}, {0, 255}, {0, 255}};
BYTE paddle_host_last[4][2] = {{255, 255}, {255, 255}, {255, 255}, {255, 255}};

// 0 waits for a strobe, 1 to 4 present the high and low nibbles of neos_dx and then of neos_dy,
// and 5 has no more data until the alarm returns it to 0.
int neos_state;
BYTE neos_last_store = 0xff;
SIGNED_CHAR neos_dx;
SIGNED_CHAR neos_dy;
BYTE neos_last_x;
BYTE neos_last_y;
alarm_t *neos_alarm;
// The exchange ends this many cycles after the fourth strobe edge.
constexpr CLOCK NEOS_TIMEOUT = 100;

BYTE amiga_last_x;
BYTE amiga_last_y;
BYTE amiga_count_x;
BYTE amiga_count_y;
// Neighbouring entries, including last to first, differ in one bit, so the order of changes shows
// the direction. Only bits 0 and 2 are used, which leaves bits 1 and 3 for the other axis.
constexpr BYTE amiga_quadrature[4] = {0, 1, 5, 4};

int (*host_get_x)(void) = mousedrv_get_x;
int (*host_get_y)(void) = mousedrv_get_y;

enum : BYTE {
    JOY_UP = 0x01,
    JOY_LEFT = 0x04,
    JOY_RIGHT = 0x08,
    JOY_FIRE = 0x10
};
constexpr BYTE NEOS_STROBE = 0x10;

int set_mouse_enabled(int value, void *param)
{
    (void)param;
    // Stored before the driver is told, so the new setting is already in place during that call.
    _mouse_enabled = value;
    mousedrv_mouse_changed();
    return 0;
}

int set_mouse_type(int value, void *param)
{
    (void)param;
    if (value < MOUSE_TYPE_1351 || value > MOUSE_TYPE_PADDLE) {
        return -1;
    }
    mouse_type = value;
    return 0;
}

int set_mouse_port(int value, void *param)
{
    (void)param;
    // The port number also serves as a mask against pot_input, which works because 1 and 2 are
    // single bits.
    if (value < 1 || value > 2) {
        return -1;
    }
    mouse_port = value;
    return 0;
}

const resource_int_t mouse_resources[] = {
    {"Mouse", 0, RES_EVENT_SAME, 0, &_mouse_enabled, set_mouse_enabled, nullptr},
    {"Mousetype", MOUSE_TYPE_1351, RES_EVENT_SAME, 0, &mouse_type, set_mouse_type, nullptr},
    {"Mouseport", 1, RES_EVENT_SAME, 0, &mouse_port, set_mouse_port, nullptr},
    RESOURCE_INT_LIST_END
};

const cmdline_option_t mouse_options[] = {
    {"-mouse", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Mouse", RESOURCE_INT(1),
     CMDLINE_USE_STRING, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ENABLE_MOUSE_GRAB, nullptr, nullptr},
    {"+mouse", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Mouse", RESOURCE_INT(0),
     CMDLINE_USE_STRING, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_DISABLE_MOUSE_GRAB, nullptr, nullptr},
    {"-mousetype", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Mousetype", nullptr,
     CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_P_VALUE, IDCLS_SELECT_MOUSE_TYPE, nullptr, nullptr},
    {"-mouseport", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Mouseport", nullptr,
     CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_P_VALUE, IDCLS_SELECT_MOUSE_JOY_PORT, nullptr, nullptr},
    CMDLINE_LIST_END
};

// Host coordinates run 0-127; a jump across the ends is a wrap, not a fast move.
BYTE wrapped_delta(BYTE last, BYTE now)
{
    // From 126 to 2 the byte difference is 132, and adding 128 wraps it to 4, a small forward
    // move. From 2 to 126 it gives 252, which is -4 as a signed char.
    BYTE delta = (BYTE)(now - last);
    if ((last >= 112 && now < 16) || (last < 16 && now >= 112)) {
        delta = (BYTE)(delta + 128);
    }
    return delta;
}

// Each read uses up the movement since the last one for this port and axis, so reading changes
// state. The result is inverted: a higher position reads lower.
BYTE paddle_read(int axis)
{
    int idx = pot_input & mouse_port;
    // Returning before the host is asked leaves the stored coordinate alone, so movement meanwhile
    // counts at the next selected read.
    if (idx == 0) {
        return 255;
    }
    BYTE now = (BYTE)(axis == 0 ? host_get_x() : host_get_y());
    BYTE delta = wrapped_delta(paddle_host_last[idx][axis], now);
    paddle_host_last[idx][axis] = now;
    int pos = paddle_position[idx][axis] + (SIGNED_CHAR)delta;
    // Movement past an end is dropped: position 250 moved by 10 stays at 255 and reads 0, and
    // moving back takes effect at once.
    if (pos < 0) {
        pos = 0;
    } else if (pos > 255) {
        pos = 255;
    }
    paddle_position[idx][axis] = (BYTE)pos;
    return (BYTE)(255 - pos);
}

void neos_alarm_callback(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    alarm_unset(neos_alarm);
    // Back in state 0, the next falling strobe edge takes a new sample.
    neos_state = 0;
}

void neos_sample(void)
{
    BYTE x = (BYTE)host_get_x();
    BYTE y = (BYTE)host_get_y();
    SIGNED_CHAR dx = (SIGNED_CHAR)wrapped_delta(neos_last_x, x);
    SIGNED_CHAR dy = (SIGNED_CHAR)wrapped_delta(neos_last_y, y);
    neos_last_x = x;
    neos_last_y = y;
    // Movement is halved and x is negated. Host x going from 10 to 20 gives 10, then 5, then -5
    // (0xfb), which neos_mouse_read delivers as 0xff and 0xfb.
    neos_dy = (SIGNED_CHAR)(dy >> 1);
    neos_dx = (SIGNED_CHAR)-(dx >> 1);
}

// Gives only the direction, one step however far the mouse moved. Values are taken as a circle of
// 256: from 250 to 3 is +1, and from 0 to 255 is -1.
int amiga_step(BYTE last, BYTE now)
{
    if (last == now) {
        return 0;
    }
    if ((last < now && now - last < 128) || (last > now && last - now >= 128)) {
        return 1;
    }
    return -1;
}

void set_button(BYTE bit, int pressed)
{
    if (pressed) {
        joystick_set_value_or(mouse_port, bit);
    } else {
        joystick_set_value_and(mouse_port, (BYTE)~bit);
    }
}

} // namespace

int mouse_resources_init(void)
{
    if (resources_register_int(mouse_resources) < 0) {
        return -1;
    }
    return mousedrv_resources_init();
}

int mouse_cmdline_options_init(void)
{
    if (cmdline_register_options(mouse_options) < 0) {
        return -1;
    }
    return mousedrv_cmdline_options_init();
}

void mouse_init(void)
{
    right_button_flags = 0;
    neos_last_store = 0xff;
    // The alarm is created once and kept over later calls. It needs the main CPU's alarm context,
    // so that has to exist before this call for the NEOS timeout to work.
    if (neos_alarm == nullptr && maincpu_alarm_context != nullptr) {
        neos_alarm = alarm_new(maincpu_alarm_context, "NEOSMOUSEAlarm", neos_alarm_callback, nullptr);
    }
    mousedrv_init();
}

void mouse_set_host_position_source(int (*get_x)(void), int (*get_y)(void))
{
    // A null function brings back the host driver's own source for that axis.
    host_get_x = get_x != nullptr ? get_x : mousedrv_get_x;
    host_get_y = get_y != nullptr ? get_y : mousedrv_get_y;
}

void mouse_set_input(int input)
{
    // The mask keeps the value within the four entries of the paddle arrays.
    pot_input = input & 3;
}

BYTE mouse_get_x(void)
{
    switch (mouse_type) {
    case MOUSE_TYPE_1351:
        return (pot_input == mouse_port || pot_input == 3) ? (BYTE)host_get_x() : 255;
    case MOUSE_TYPE_NEOS:
    case MOUSE_TYPE_AMIGA:
        // The right button sits on POT X here: 255 while held, 0 when released, whatever pot_input
        // selects.
        return (right_button_flags & 1) ? 255 : 0;
    case MOUSE_TYPE_PADDLE:
        return paddle_read(0);
    default:
        return 255;
    }
}

BYTE mouse_get_y(void)
{
    switch (mouse_type) {
    case MOUSE_TYPE_1351:
        return (pot_input == mouse_port || pot_input == 3) ? (BYTE)host_get_y() : 255;
    case MOUSE_TYPE_PADDLE:
        return paddle_read(1);
    default:
        return 255;
    }
}

void mouse_button_left(int pressed)
{
    set_button(mouse_type == MOUSE_TYPE_PADDLE ? JOY_LEFT : JOY_FIRE, pressed);
}

void mouse_button_right(int pressed)
{
    switch (mouse_type) {
    case MOUSE_TYPE_1351:
        set_button(JOY_UP, pressed);
        break;
    case MOUSE_TYPE_NEOS:
    case MOUSE_TYPE_AMIGA:
        if (pressed) {
            right_button_flags |= 1;
        } else {
            right_button_flags &= ~1;
        }
        break;
    case MOUSE_TYPE_PADDLE:
        set_button(JOY_RIGHT, pressed);
        break;
    default:
        break;
    }
}

// States 0 to 3 advance only on a strobe edge of the expected direction, so writes that leave bit
// 4 unchanged do nothing there. The previous value is saved last because the edge test needs it.
void neos_mouse_store(BYTE value)
{
    bool was_high = (neos_last_store & NEOS_STROBE) != 0;
    bool now_high = (value & NEOS_STROBE) != 0;
    switch (neos_state) {
    case 0:
        if (was_high && !now_high) {
            // Both axes are sampled at the first edge, so all four nibbles belong to the same
            // movement.
            neos_sample();
            neos_state = 1;
        }
        break;
    case 1:
        if (!was_high && now_high) {
            neos_state = 2;
        }
        break;
    case 2:
        if (was_high && !now_high) {
            neos_state = 3;
        }
        break;
    case 3:
        if (!was_high && now_high) {
            neos_state = 4;
            if (neos_alarm != nullptr) {
                alarm_set(neos_alarm, maincpu_clk + NEOS_TIMEOUT);
            }
        }
        break;
    case 4:
        // After the last nibble, the next write of any value ends the data, and reads return 0xff.
        neos_state = 5;
        break;
    default:
        break;
    }
    neos_last_store = value;
}

// Reading does not advance the exchange, so a nibble can be read repeatedly until the next write
// or the alarm moves the state on.
BYTE neos_mouse_read(void)
{
    switch (neos_state) {
    case 1:
        return (BYTE)((((BYTE)neos_dx >> 4) & 0x0f) | 0xf0);
    case 2:
        return (BYTE)(((BYTE)neos_dx & 0x0f) | 0xf0);
    case 3:
        return (BYTE)((((BYTE)neos_dy >> 4) & 0x0f) | 0xf0);
    case 4:
        return (BYTE)(((BYTE)neos_dy & 0x0f) | 0xf0);
    default:
        return 0xff;
    }
}

BYTE amiga_mouse_read(void)
{
    BYTE x = (BYTE)host_get_x();
    // Negating y reverses its direction; host y from 0 to 1 becomes 0 to 255, which amiga_step
    // counts as -1.
    BYTE y = (BYTE)-host_get_y();
    amiga_count_x = (BYTE)(amiga_count_x + amiga_step(amiga_last_x, x));
    amiga_count_y = (BYTE)(amiga_count_y + amiga_step(amiga_last_y, y));
    amiga_last_x = x;
    amiga_last_y = y;
    // Counts wrap at 256, a multiple of 4, so the code sequence stays unbroken. With count_y 1 and
    // count_x 2 the parts are 1 and 5 << 1 = 10, giving 0xfb.
    return (BYTE)(amiga_quadrature[amiga_count_y & 3] | (amiga_quadrature[amiga_count_x & 3] << 1) | 0xf0);
}
