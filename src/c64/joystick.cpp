// Joystick ports, key-set joysticks, the latch alarm, userport adapters and the JOYSTICK
// snapshot module.

#include "c64/joystick.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "c64/inputhooks.h"
#include "core/alarm.h"
#include "core/snapshot.h"
#include "frame/resources.h"

// Turns key-set and joystick changes into port bytes and builds the bytes of five userport
// adapters from them. joystick_check_set and joystick_check_clr look a key up in a set and pass
// its bits to joystick_set_value_or and joystick_set_value_and, which edit a pending array and arm
// an alarm. The alarm callback copies that array to joystick_value, then informs the machine, the
// display and the event history. Playback and joystick_clear_all latch at once instead.
// joystick_init creates the alarm, and until then changes stay pending.
BYTE joystick_value[JOYSTICK_NUM_PORTS + 1];
int joystick_key_sets[JOYSTICK_KEYSET_NUM][JOYSTICK_KEYSET_NUM_KEYS];
int extra_joystick_enable;
int extra_joystick_type;

namespace {

// Same layout as joystick_value. Changes pile up here, so a press and a release that both come
// before the alarm leave only the end result visible.
BYTE pending_joystick_value[JOYSTICK_NUM_PORTS + 1];
BYTE delayed_joystick_value[JOYSTICK_NUM_PORTS + 1];
unsigned int joystick_playback_delay;
// Indexed like joystick_key_sets, 1 while the key is down. release_bits needs it to decide what a
// diagonal key may let go.
int joystick_keys_held[JOYSTICK_KEYSET_NUM][JOYSTICK_KEYSET_NUM_KEYS];

int keyset_enable = 1;
// Zero makes a new direction cancel its opposite; any other value lets both stay set.
int joy_opposite;

// 1 makes the CGA adapter show the directions of port 4, 0 those of port 3.
int cga_port_select;
// Holds the port 4 fire state as of the last extra_joystick_hit_store; 0xff means not pressed.
BYTE hit_fire2_state = 0xff;

alarm_t *joystick_alarm;

void machine_callback_none(void)
{
}

// Not null at any time: the register function puts the empty callback in place of a null, so the
// alarm calls it unchecked.
void (*joystick_machine_func)(void) = machine_callback_none;
int (*joystick_rand)(void) = rand;

// Goes into the same history as the keyboard's event types 1 and 2, so it must differ from both.
constexpr int EVENT_JOYSTICK_VALUE = 3;
constexpr const char *SNAP_MODULE_NAME = "JOYSTICK";

enum : BYTE {
    JOY_UP = 0x01,
    JOY_DOWN = 0x02,
    JOY_LEFT = 0x04,
    JOY_RIGHT = 0x08,
    JOY_FIRE = 0x10,
    JOY_DIRECTIONS = 0x0f
};

// Must stay in the order of the JOYSTICK_KEYSET_ entries, because the entry number is the index.
// Diagonals carry two bits, such as 0x06 for SW.
constexpr BYTE keyset_direction_bits[JOYSTICK_KEYSET_NUM_KEYS] = {
    JOY_FIRE, JOY_DOWN | JOY_LEFT, JOY_DOWN, JOY_DOWN | JOY_RIGHT, JOY_LEFT, JOY_RIGHT,
    JOY_UP | JOY_LEFT, JOY_UP, JOY_UP | JOY_RIGHT};

// By the direction nibble of newly set bits: the bits they cancel.
constexpr BYTE joystick_opposite_bits[16] = {0, 2, 1, 3, 8, 10, 9, 11, 4, 6, 5, 7, 12, 14, 13, 15};

// Index 0 is refused because that byte holds a port number, not a stick.
bool valid_port(int port)
{
    return port >= 1 && port <= JOYSTICK_NUM_PORTS;
}

void joystick_latch(void)
{
    memcpy(joystick_value, pending_joystick_value, sizeof joystick_value);
}

void joystick_alarm_callback(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    // The latch is one-shot: the alarm stays off until the next change arms it.
    alarm_unset(joystick_alarm);
    joystick_latch();
    // Runs after the latch so that the machine sees the new values.
    joystick_machine_func();
    ui_display_joyport(joystick_value);
    event_record(EVENT_JOYSTICK_VALUE, joystick_value, sizeof joystick_value);
}

// A further change before the alarm fires sets it again, and one latch then delivers both changes.
void joystick_schedule_latch(void)
{
    if (joystick_alarm == nullptr) {
        return;
    }
    CLOCK frame = (CLOCK)machine_get_cycles_per_frame();
    // With a frame of 20000 cycles and a random value of 50000 the delay is 10000. A frame length
    // of 0 would divide by zero, so it gives no delay.
    CLOCK delay = frame != 0 ? (CLOCK)joystick_rand() % frame : 0;
    alarm_set(joystick_alarm, maincpu_clk + delay);
}

int set_int_value(int value, void *param)
{
    *(int *)param = value;
    return 0;
}

// The element's address is passed twice, as the value's location and as the parameter through
// which set_int_value writes it. The default 0 leaves the entry without a key.
#define KEYSET_ROW(name, set, entry) \
    {name, 0, RES_EVENT_NO, 0, &joystick_key_sets[set][entry], set_int_value, &joystick_key_sets[set][entry]}

// The number serves both as text in the setting's name and as the set index, so KeySet1 settings
// fill joystick_key_sets[1]. Set 0 has no settings; joystick_init fills it.
#define KEYSET_ROWS(n) \
    KEYSET_ROW("KeySet" #n "NorthWest", n, JOYSTICK_KEYSET_NW), \
    KEYSET_ROW("KeySet" #n "North", n, JOYSTICK_KEYSET_N), \
    KEYSET_ROW("KeySet" #n "NorthEast", n, JOYSTICK_KEYSET_NE), \
    KEYSET_ROW("KeySet" #n "East", n, JOYSTICK_KEYSET_E), \
    KEYSET_ROW("KeySet" #n "SouthEast", n, JOYSTICK_KEYSET_SE), \
    KEYSET_ROW("KeySet" #n "South", n, JOYSTICK_KEYSET_S), \
    KEYSET_ROW("KeySet" #n "SouthWest", n, JOYSTICK_KEYSET_SW), \
    KEYSET_ROW("KeySet" #n "West", n, JOYSTICK_KEYSET_W), \
    KEYSET_ROW("KeySet" #n "Fire", n, JOYSTICK_KEYSET_FIRE)

const resource_int_t joystick_resources[] = {
    KEYSET_ROWS(1),
    KEYSET_ROWS(2),
    {"KeySetEnable", 1, RES_EVENT_NO, 0, &keyset_enable, set_int_value, &keyset_enable},
    {"JoyOpposite", 0, RES_EVENT_NO, 0, &joy_opposite, set_int_value, &joy_opposite},
    {"ExtraJoy", 0, RES_EVENT_NO, 0, &extra_joystick_enable, set_int_value, &extra_joystick_enable},
    {"ExtraJoyType", 0, RES_EVENT_NO, 0, &extra_joystick_type, set_int_value, &extra_joystick_type},
    RESOURCE_INT_LIST_END
};

bool keyset_in_range(int keyset)
{
    return keyset >= 0 && keyset < JOYSTICK_KEYSET_NUM;
}

// The entry of the key in the set; -1 when none (a code of 0 is no key).
int keyset_entry(int key, int keyset)
{
    // Unassigned entries hold 0, so a key of 0 would match the first of them.
    if (key == 0) {
        return -1;
    }
    // A key assigned to several entries counts for the lowest one, on press and release alike.
    for (int i = 0; i < JOYSTICK_KEYSET_NUM_KEYS; i++) {
        if (joystick_key_sets[keyset][i] == key) {
            return i;
        }
    }
    return -1;
}

// Bits to release for a key-set entry: a diagonal keeps a direction whose straight key is
// still held.
BYTE release_bits(int keyset, int entry)
{
    const int *held = joystick_keys_held[keyset];
    int straight_x;
    int straight_y;
    switch (entry) {
    case JOYSTICK_KEYSET_SW:
        straight_x = JOYSTICK_KEYSET_W;
        straight_y = JOYSTICK_KEYSET_S;
        break;
    case JOYSTICK_KEYSET_SE:
        straight_x = JOYSTICK_KEYSET_E;
        straight_y = JOYSTICK_KEYSET_S;
        break;
    case JOYSTICK_KEYSET_NW:
        straight_x = JOYSTICK_KEYSET_W;
        straight_y = JOYSTICK_KEYSET_N;
        break;
    case JOYSTICK_KEYSET_NE:
        straight_x = JOYSTICK_KEYSET_E;
        straight_y = JOYSTICK_KEYSET_N;
        break;
    default:
        // Fire and the straight keys release just their own bit, whatever else is held.
        return keyset_direction_bits[entry];
    }
    // Releasing NW while N is held yields only left, 0x04. The caller's mask is then 0xfb, which
    // turns a port value of 0x05 into 0x01, still up.
    BYTE bits = 0;
    if (!held[straight_x]) {
        bits |= keyset_direction_bits[straight_x];
    }
    if (!held[straight_y]) {
        bits |= keyset_direction_bits[straight_y];
    }
    return bits;
}

} // namespace

int joystick_init_resources(void)
{
    if (resources_register_int(joystick_resources) < 0) {
        return -1;
    }
    return joystick_arch_init_resources();
}

int joystick_init(void)
{
    // Created once, so a repeated call keeps the alarm. Without a CPU alarm context there is none,
    // and joystick_schedule_latch does nothing.
    if (joystick_alarm == nullptr && maincpu_alarm_context != nullptr) {
        joystick_alarm = alarm_new(maincpu_alarm_context, "Joystick", joystick_alarm_callback, nullptr);
    }
    kbd_initialize_numpad_joykeys(joystick_key_sets[0]);
    return joy_arch_init(joystick_key_sets);
}

void joystick_register_machine(void (*func)(void))
{
    joystick_machine_func = func != nullptr ? func : machine_callback_none;
}

void joystick_set_random_source(int (*func)(void))
{
    joystick_rand = func != nullptr ? func : rand;
}

void joystick_set_value_or(int port, BYTE bits)
{
    // During playback the recorded values drive the ports, so host input is dropped.
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    pending_joystick_value[port] |= bits;
    // If the port holds up (0x01) and down (0x02) arrives, the value is briefly 0x03; table entry
    // 2 is 1, which removes up and leaves 0x02.
    if (!joy_opposite) {
        pending_joystick_value[port] &= (BYTE)~joystick_opposite_bits[bits & JOY_DIRECTIONS];
    }
    pending_joystick_value[0] = (BYTE)port;
    joystick_schedule_latch();
}

void joystick_set_value_and(int port, BYTE mask)
{
    if (event_playback_active() || !valid_port(port)) {
        return;
    }
    // Bits that are 1 in the mask survive, so 0xef releases fire alone.
    pending_joystick_value[port] &= mask;
    pending_joystick_value[0] = (BYTE)port;
    joystick_schedule_latch();
}

int joystick_check_set(int key, int keyset, int port)
{
    if (!keyset_enable || !keyset_in_range(keyset)) {
        return 0;
    }
    int entry = keyset_entry(key, keyset);
    if (entry < 0) {
        return 0;
    }
    joystick_keys_held[keyset][entry] = 1;
    joystick_set_value_or(port, keyset_direction_bits[entry]);
    // Reports a match in the set, even when the port was refused.
    return 1;
}

int joystick_check_clr(int key, int keyset, int port)
{
    if (!keyset_enable || !keyset_in_range(keyset)) {
        return 0;
    }
    int entry = keyset_entry(key, keyset);
    if (entry < 0) {
        return 0;
    }
    // For a diagonal, release_bits looks at the straight keys' flags and not at the key's own, so
    // that flag can be cleared afterwards.
    joystick_set_value_and(port, (BYTE)~release_bits(keyset, entry));
    joystick_keys_held[keyset][entry] = 0;
    return 1;
}

// Forgets which keys are down without changing a port value.
void joystick_joypad_clear(void)
{
    memset(joystick_keys_held, 0, sizeof joystick_keys_held);
}

void joystick_clear_all(void)
{
    // Clearing the pending bytes too keeps an alarm that is already armed from bringing old values
    // back.
    memset(pending_joystick_value, 0, sizeof pending_joystick_value);
    joystick_latch();
}

void joystick_event_playback(CLOCK offset, void *data)
{
    (void)offset;
    // Expects the five bytes that the alarm callback recorded. They go through the pending array
    // so that later host changes start from the played state.
    memcpy(pending_joystick_value, data, sizeof pending_joystick_value);
    joystick_latch();
}

void joystick_register_delay(unsigned int cycles)
{
    joystick_playback_delay = cycles;
}

// Network play only, which this system does not have: the bytes are kept and the latch moved.
void joystick_event_delayed_playback(void *data)
{
    memcpy(delayed_joystick_value, data, sizeof delayed_joystick_value);
    if (joystick_alarm != nullptr) {
        alarm_set(joystick_alarm, maincpu_clk + joystick_playback_delay);
    }
}

int joystick_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE_NAME, 1, 0);
    if (m == nullptr) {
        return -1;
    }
    // Saves the latched bytes, index 0 included; changes still pending are not saved.
    if (snapshot_module_write_byte_array(m, joystick_value, sizeof joystick_value) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// A missing module leaves the ports as they are; a short one changes nothing and fails.
int joystick_snapshot_read_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE_NAME, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    // A local buffer takes the read, so a failure part way cannot leave the ports half changed.
    BYTE values[sizeof joystick_value];
    if (snapshot_module_read_byte_array(m, values, sizeof values) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    memcpy(joystick_value, values, sizeof joystick_value);
    return 0;
}

// Directions come from the selected port, but both fire buttons show: port 3 in bit 4, port 4 in
// bit 5. With port 3 selected at 0x11 and fire on port 4, v is 0x31 and the result 0xce.
BYTE extra_joystick_cga_read(void)
{
    BYTE dirs = joystick_value[cga_port_select ? 4 : 3] & JOY_DIRECTIONS;
    BYTE v = (BYTE)(((joystick_value[4] & JOY_FIRE) << 1) | dirs | (joystick_value[3] & JOY_FIRE));
    return v ^ 0xff;
}

void extra_joystick_cga_store(BYTE value)
{
    // Bit 7 set selects port 3, clear selects port 4.
    cga_port_select = (value & 0x80) ? 0 : 1;
}

BYTE extra_joystick_pet_read(void)
{
    BYTE v = (BYTE)((joystick_value[3] & JOY_DIRECTIONS) | ((joystick_value[4] & JOY_DIRECTIONS) << 4));
    // The two nibbles leave no bit for fire, so it shows as up and down together. Left with fire
    // on port 3 gives 0x07, read as 0xf8.
    if (joystick_value[3] & JOY_FIRE) {
        v |= 0x03;
    }
    if (joystick_value[4] & JOY_FIRE) {
        v |= 0x30;
    }
    return v ^ 0xff;
}

BYTE extra_joystick_hummer_read(void)
{
    return (joystick_value[3] & 0x1f) ^ 0xff;
}

BYTE extra_joystick_oem_read(void)
{
    BYTE j = joystick_value[3];
    // Reverses the bit order: up goes to bit 7, down to 6, left to 5, right to 4 and fire to 3. Up
    // with fire, 0x11, becomes 0x88 and reads as 0x77.
    BYTE v = (BYTE)(((j & JOY_UP) << 7) | ((j & JOY_DOWN) << 5) | ((j & JOY_LEFT) << 3)
                    | ((j & JOY_RIGHT) << 1) | ((j & JOY_FIRE) >> 1));
    return (v & 0xf8) ^ 0xff;
}

// Carries directions only; the fire buttons have their own two read functions.
BYTE extra_joystick_hit_read(void)
{
    BYTE v = (BYTE)((joystick_value[3] & JOY_DIRECTIONS) | ((joystick_value[4] & JOY_DIRECTIONS) << 4));
    return v ^ 0xff;
}

BYTE extra_joystick_hit_read_button1(void)
{
    // Taken from the current port value, unlike button 2, which keeps a stored sample.
    return (joystick_value[3] & JOY_FIRE) ? 0 : 4;
}

BYTE extra_joystick_hit_read_button2(void)
{
    return hit_fire2_state;
}

void extra_joystick_hit_store(BYTE value)
{
    (void)value;
    // The written value does not matter; the write is the moment at which port 4's fire button is
    // sampled.
    hit_fire2_state = (joystick_value[4] & JOY_FIRE) ? 0 : 0xff;
}

BYTE extra_joystick_read(int type)
{
    switch (type) {
    case 0:
        return extra_joystick_cga_read();
    case 1:
        return extra_joystick_pet_read();
    case 2:
        return extra_joystick_hummer_read();
    case 3:
        return extra_joystick_oem_read();
    case 4:
        return extra_joystick_hit_read();
    default:
        return 0xff;
    }
}
