// The keyboard matrix and the joystick ports as built, with every call the host input layers
// make of them recorded in order before it is passed on.
// replaces src/c64/keyboard.cpp in zuvo_c64
// replaces src/c64/joystick.cpp in zuvo_c64
#include "support/fakes.h"

#define keyboard_set_keyarr real_keyboard_set_keyarr
#define keyboard_set_keyarr_any real_keyboard_set_keyarr_any
#define keyboard_key_clear real_keyboard_key_clear
#define keyboard_set_map_any real_keyboard_set_map_any
#define keyboard_set_unmap_any real_keyboard_set_unmap_any
#include "c64/keyboard.cpp"
#undef keyboard_set_keyarr
#undef keyboard_set_keyarr_any
#undef keyboard_key_clear
#undef keyboard_set_map_any
#undef keyboard_set_unmap_any

// Both modules keep helpers of these names.
#define machine_callback_none joystick_machine_callback_none
#define SNAP_MODULE_NAME JOYSTICK_SNAP_MODULE_NAME
#define joystick_set_value_or real_joystick_set_value_or
#define joystick_set_value_and real_joystick_set_value_and
#include "c64/joystick.cpp"
#undef joystick_set_value_or
#undef joystick_set_value_and

std::vector<fake_input_call_t> fake_input_calls;

namespace {

void note(const char *name, int a, int b = 0, int c = 0, int d = 0)
{
    fake_input_calls.push_back({name, a, b, c, d});
}

}  // namespace

void keyboard_set_keyarr(int row, int column, int value)
{
    note("keyarr", row, column, value);
    real_keyboard_set_keyarr(row, column, value);
}

void keyboard_set_keyarr_any(int row, int column, int value)
{
    note("keyarr_any", row, column, value);
    real_keyboard_set_keyarr_any(row, column, value);
}

void keyboard_key_clear(void)
{
    note("key_clear", 0);
    real_keyboard_key_clear();
}

void keyboard_set_map_any(int key, int row, int column, int flags)
{
    note("map", key, row, column, flags);
    real_keyboard_set_map_any(key, row, column, flags);
}

void keyboard_set_unmap_any(int key)
{
    note("unmap", key);
    real_keyboard_set_unmap_any(key);
}

void joystick_set_value_or(int port, BYTE bits)
{
    note("joy_or", port, bits);
    real_joystick_set_value_or(port, bits);
}

void joystick_set_value_and(int port, BYTE mask)
{
    note("joy_and", port, mask);
    real_joystick_set_value_and(port, mask);
}
