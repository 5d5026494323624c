// Light pens and light guns on control port 1.

#include "c64/lightpen.h"

#include "c64/joystick.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "frame/translate.h"

// Turns the host pointer over one of two windows into a light pen latch. lightpen_update asks the
// window's timing callback when the beam reaches the point and hands a nonzero clock to the
// trigger callback. A table entry chosen by lightpen_type shifts the point and routes the buttons,
// either into joystick port 1 or into two flags that the POT read functions report. lightpen_init
// clears the callbacks, so it has to run before they are registered.
int lightpen_enabled;
int lightpen_type;

namespace {

constexpr int LIGHTPEN_WINDOWS = 2;
constexpr int LIGHTPEN_NUM_TYPES = 5;

// A button byte: the low nibble holds port 1 joystick bits set while the button is held.
constexpr int BUTTON_JOY_BITS = 0x0f;
constexpr int BUTTON_POT_Y = 0x20;
constexpr int BUTTON_POT_X = 0x40;
constexpr int HOST_BUTTON_1 = 0x01;
constexpr int HOST_BUTTON_2 = 0x04;

// button1 and button2 are button bytes for the two host buttons, and 0 gives a button no line of
// its own. The offsets are added to the pointer position: with 20 and -10, pointer (100, 50) is
// timed as (120, 40).
struct lightpen_type_t {
    bool sensed_without_button;
    int button1;
    int button2;
    int x_offset;
    int y_offset;
};

constexpr lightpen_type_t lightpen_types[LIGHTPEN_NUM_TYPES] = {
    {false, 0, 0x01, 0, 0},            // pen with button up
    {false, 0, 0x04, 0, 0},            // pen with button left
    {false, 0, 0x04, 20, -5},          // Datel pen
    {true, BUTTON_POT_Y, 0, 20, -10},  // Magnum Light Phaser
    {true, 0x04, 0, 20, 0},            // Stack Light Rifle
};

lightpen_timing_callback_ptr_t timing_callbacks[LIGHTPEN_WINDOWS];
lightpen_trigger_callback_ptr_t trigger_callback;
int lightpen_buttons;
bool pot_x_button;
bool pot_y_button;

int set_lightpen_enabled(int value, void *param)
{
    (void)param;
    lightpen_enabled = value;
    return 0;
}

int set_lightpen_type(int value, void *param)
{
    (void)param;
    // lightpen_update indexes lightpen_types with this value unchecked, so the range must be kept
    // here.
    if (value < 0 || value >= LIGHTPEN_NUM_TYPES) {
        return -1;
    }
    lightpen_type = value;
    return 0;
}

const resource_int_t lightpen_resources[] = {
    {"Lightpen", 0, RES_EVENT_SAME, 0, &lightpen_enabled, set_lightpen_enabled, nullptr},
    {"LightpenType", 0, RES_EVENT_SAME, 0, &lightpen_type, set_lightpen_type, nullptr},
    RESOURCE_INT_LIST_END
};

const cmdline_option_t lightpen_options[] = {
    {"-lightpen", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Lightpen", RESOURCE_INT(1),
     CMDLINE_USE_STRING, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_ENABLE_LIGHTPEN_EMULATION, nullptr, nullptr},
    {"+lightpen", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "Lightpen", RESOURCE_INT(0),
     CMDLINE_USE_STRING, CMDLINE_USE_ID, IDCLS_UNUSED, IDCLS_DISABLE_LIGHTPEN_EMULATION, nullptr, nullptr},
    {"-lightpentype", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "LightpenType", nullptr,
     CMDLINE_USE_ID, CMDLINE_USE_ID, IDCLS_P_TYPE, IDCLS_SET_LIGHTPEN_TYPE, nullptr, nullptr},
    CMDLINE_LIST_END
};

void button_to_joystick(int button, bool held)
{
    BYTE bits = (BYTE)(button & BUTTON_JOY_BITS);
    // A byte with POT bits only, such as 0x20, leaves the joystick port untouched.
    if (bits == 0) {
        return;
    }
    if (held) {
        joystick_set_value_or(1, bits);
    } else {
        joystick_set_value_and(1, (BYTE)~bits);
    }
}

} // namespace

int lightpen_resources_init(void)
{
    return resources_register_int(lightpen_resources);
}

int lightpen_cmdline_options_init(void)
{
    return cmdline_register_options(lightpen_options);
}

void lightpen_init(void)
{
    for (lightpen_timing_callback_ptr_t &cb : timing_callbacks) {
        cb = nullptr;
    }
    trigger_callback = nullptr;
}

int lightpen_register_timing_callback(lightpen_timing_callback_ptr_t timing_callback, int window)
{
    if (window < 0 || window >= LIGHTPEN_WINDOWS) {
        return -1;
    }
    timing_callbacks[window] = timing_callback;
    return 0;
}

void lightpen_register_trigger_callback(lightpen_trigger_callback_ptr_t callback)
{
    trigger_callback = callback;
}

void lightpen_update(int window, int x, int y, int buttons)
{
    if (window < 0 || window >= LIGHTPEN_WINDOWS || !lightpen_enabled || timing_callbacks[window] == nullptr
        || trigger_callback == nullptr) {
        return;
    }
    const lightpen_type_t &type = lightpen_types[lightpen_type];
    lightpen_buttons = buttons;
    bool b1 = (buttons & HOST_BUTTON_1) != 0;
    bool b2 = (buttons & HOST_BUTTON_2) != 0;
    pot_y_button = (b1 && (type.button1 & BUTTON_POT_Y)) || (b2 && (type.button2 & BUTTON_POT_Y));
    pot_x_button = (b1 && (type.button1 & BUTTON_POT_X)) || (b2 && (type.button2 & BUTTON_POT_X));
    // Buttons are passed on before the position is tested, so a release outside the picture still
    // clears its joystick bit.
    button_to_joystick(type.button1, b1);
    button_to_joystick(type.button2, b2);

    // This test must come before the offsets are added, since -1 + 20 = 19 would pass for a point
    // inside the picture.
    if (x < 0 || y < 0) {
        return;
    }
    x += type.x_offset;
    y += type.y_offset;
    // The shifted point can leave the picture too: y = 5 with offset -10 gives -5 and no latch.
    // Types not sensed without a button need host button 1 held.
    if (x >= 0 && y >= 0 && (type.sensed_without_button || b1)) {
        CLOCK clk = timing_callbacks[window](x, y);
        if (clk != 0) {
            trigger_callback(clk);
        }
    }
}

BYTE lightpen_read_button_x(void)
{
    // The flag keeps its last value while lightpen_update returns early, so the setting is tested
    // again here.
    return (lightpen_enabled && pot_x_button) ? 0 : 255;
}

BYTE lightpen_read_button_y(void)
{
    return (lightpen_enabled && pot_y_button) ? 0 : 255;
}
