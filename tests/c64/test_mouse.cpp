// Mice, paddles and light pens.
#include <gtest/gtest.h>

#include <vector>

#include "c64/joystick.h"
#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "input_rig.h"

using namespace input_rig;

namespace {

// Drives the mouse, paddle and light pen code with an invented host pointer and checks what the
// C64 side would read. host_x and host_y are the pointer: a test changes them, and the mouse code
// fetches them through get_host_x and get_host_y when a POT value or port is read. Buttons are
// followed into joystick_value, which needs a frame to run first. The light pen test replaces the
// timing and trigger callbacks with recorders. Device settings persist between tests, so the mouse
// tests choose type and port through use().
int host_x;
int host_y;
int get_host_x(void)
{
    return host_x;
}
int get_host_y(void)
{
    return host_y;
}

class Mouse : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setup_cpu();
        joystick_init_resources();
        mouse_resources_init();
        lightpen_resources_init();
        joystick_init();
        mouse_init();
        lightpen_init();
    }

    // Puts back the sources and the pointer before each test, so that movement starts from 0,0 and
    // no joystick bit is left over. The mouse type and port are not reset here.
    void SetUp() override
    {
        mouse_set_host_position_source(get_host_x, get_host_y);
        joystick_set_random_source(fixed_rand);
        rand_value = 0;
        host_x = host_y = 0;
        joystick_clear_all();
    }

    // A failed ASSERT leaves only this function, not the calling test, which goes on with the old
    // device.
    static void use(int type, int port)
    {
        ASSERT_EQ(resources_set_int("Mousetype", type), 0);
        ASSERT_EQ(resources_set_int("Mouseport", port), 0);
    }
};

} // namespace

TEST_F(Mouse, SettingsRefuseValuesOutOfRange)
{
    const struct {
        const char *name;
        int value, result;
    } cases[] = {
        {"Mousetype", 4, -1}, {"Mousetype", -1, -1}, {"Mousetype", 3, 0},
        {"Mouseport", 0, -1}, {"Mouseport", 3, -1}, {"Mouseport", 2, 0},
        {"LightpenType", 5, -1}, {"LightpenType", -1, -1}, {"LightpenType", 4, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(resources_set_int(c.name, c.value), c.result) << c.name << " " << c.value;
    }
    int type;
    ASSERT_EQ(resources_get_int("Mousetype", &type), 0);
    // The accepted row comes after the two refused ones, so 3 is the value that must have been
    // stored.
    EXPECT_EQ(type, 3);
}

TEST_F(Mouse, PaddlesStopAtTheEnds)
{
    use(MOUSE_TYPE_PADDLE, 1);
    mouse_set_input(1);
    // The host driver steps by at most 16 and wraps at 128; far right must pin the paddle.
    BYTE last = mouse_get_x();
    // 40 steps of 16 make 640, more than the whole POT range of 0 to 255, so the end is reached
    // from any start. The pointer goes from 112 to 0 at the wrap, which must count as 16 forward
    // and not 112 back. A POT that wrapped past 0 would break the "not above the last" check.
    for (int i = 0; i < 40; i++) {
        host_x = (host_x + 16) & 127;
        BYTE pot = mouse_get_x();
        EXPECT_LE(pot, last) << "step " << i;
        last = pot;
    }
    EXPECT_EQ(last, 0);
    // One step back moves off the end at once: the steps made while pinned at 0 were not saved up.
    host_x = (host_x - 16) & 127;
    EXPECT_EQ(mouse_get_x(), 16);

    for (int i = 0; i < 40; i++) {
        host_x = (host_x - 16) & 127;
        // The value is not needed, but the read is: movement is taken from the difference between
        // reads, and several steps in one read could not be told from a wrap.
        mouse_get_x();
    }
    EXPECT_EQ(mouse_get_x(), 255) << "far left pins the other end";

    mouse_set_input(2);
    EXPECT_EQ(mouse_get_x(), 255) << "POT lines of the other port";
    EXPECT_EQ(mouse_get_y(), 255);
}

TEST_F(Mouse, Mouse1351FollowsTheSelectedPotLines)
{
    use(MOUSE_TYPE_1351, 1);
    host_x = 40;
    host_y = 62;
    // Input bit 0 selects port 1, where the mouse is. With 2 or 0 that bit is clear and both POTs
    // read 255.
    const struct {
        int input;
        BYTE x, y;
    } cases[] = {{1, 40, 62}, {3, 40, 62}, {2, 255, 255}, {0, 255, 255}};
    for (const auto &c : cases) {
        mouse_set_input(c.input);
        EXPECT_EQ(mouse_get_x(), c.x) << c.input;
        EXPECT_EQ(mouse_get_y(), c.y) << c.input;
    }
}

TEST_F(Mouse, ButtonsGoThroughTheJoystickPort)
{
    const struct {
        int type, port;
        bool right;
        int port_bits;
    } cases[] = {
        {MOUSE_TYPE_1351, 1, false, 0x10},
        {MOUSE_TYPE_1351, 2, true, 0x01},
        {MOUSE_TYPE_PADDLE, 1, false, 0x04},
        {MOUSE_TYPE_PADDLE, 2, true, 0x08},
        {MOUSE_TYPE_NEOS, 1, true, 0},
    };
    // The button is released and checked again in each round, so the next type and port start with
    // a clear joystick value.
    for (const auto &c : cases) {
        use(c.type, c.port);
        (c.right ? mouse_button_right : mouse_button_left)(1);
        run_frames(1);
        EXPECT_EQ(joystick_value[c.port], c.port_bits) << c.type << " " << c.right;
        (c.right ? mouse_button_right : mouse_button_left)(0);
        run_frames(1);
        EXPECT_EQ(joystick_value[c.port], 0);
    }
    use(MOUSE_TYPE_AMIGA, 1);
    // On this mouse the right button shows up on POT X alone: 0 while up, 255 while down. POT Y
    // reads 255 here.
    EXPECT_EQ(mouse_get_x(), 0);
    mouse_button_right(1);
    EXPECT_EQ(mouse_get_x(), 255) << "the right button on POT X";
    EXPECT_EQ(mouse_get_y(), 255);
    mouse_button_right(0);
}

TEST_F(Mouse, NeosSendsNibblesOnStrobeEdges)
{
    use(MOUSE_TYPE_NEOS, 1);
    host_x = 100;  // dx 100: sent as -50 ($CE)
    host_y = 100;  // dy 100: sent as 50 ($32)
    EXPECT_EQ(neos_mouse_read(), 0xff);
    const struct {
        BYTE store, read;
    } exchange[] = {{0x00, 0xfc}, {0x10, 0xfe}, {0x00, 0xf3}, {0x10, 0xf2}, {0x00, 0xff}, {0x10, 0xff}};
    // Bit 4 is the strobe, and each edge brings the next nibble in the low bits with the high ones
    // set. $CE goes out as $FC, $FE and $32 as $F3, $F2; after these four the port reads $FF.
    for (const auto &step : exchange) {
        neos_mouse_store(step.store);
        EXPECT_EQ(neos_mouse_read(), step.read) << "after storing " << int(step.store);
    }
    // Until the time-out no falling edge starts a sample.
    neos_mouse_store(0x00);
    EXPECT_EQ(neos_mouse_read(), 0xff);
    run_until(maincpu_clk + 100);
    host_x = 90;  // dx -10: sent as 5
    host_y = 100;
    // The strobe was left low, so it has to rise before it can fall again and start a sample. The
    // 5 is sent high nibble first, as 0 and then 5.
    neos_mouse_store(0x10);
    neos_mouse_store(0x00);
    EXPECT_EQ(neos_mouse_read(), 0xf0);
    neos_mouse_store(0x10);
    EXPECT_EQ(neos_mouse_read(), 0xf5);
    // Clocks out the y nibbles and waits past the time-out, leaving no half-sent sample behind.
    neos_mouse_store(0x00);
    neos_mouse_store(0x10);
    neos_mouse_store(0x00);
    run_until(maincpu_clk + 100);
}

TEST_F(Mouse, AmigaQuadratureSteps)
{
    use(MOUSE_TYPE_AMIGA, 1);
    // The result is dropped; this read makes the present position the one the first step is
    // measured from.
    amiga_mouse_read();
    // x signals in bits 1 and 3, y in bits 0 and 2; one Gray-code step per host step. The host y
    // counts downwards on this mouse.
    const struct {
        int dx, dy;
        BYTE bits;
    } steps[] = {
        {2, 0, 0x02}, {2, 0, 0x0a}, {2, 0, 0x08}, {2, 0, 0x00}, {-2, 0, 0x08}, {-2, 0, 0x0a},
        {0, 2, 0x0e}, {0, 2, 0x0f}, {0, -2, 0x0e}, {0, 0, 0x0e},
    };
    // Two host units move one place in the x cycle 02, 0A, 08, 00, and a step back from 00 gives
    // 08 again. The y rows keep x at 0A and add bit 2, then bit 0. The last row has no movement
    // and must hold the signals.
    for (const auto &s : steps) {
        host_x += s.dx;
        host_y += s.dy;
        EXPECT_EQ(amiga_mouse_read(), 0xf0 | s.bits) << s.dx << "," << s.dy;
    }
}

namespace {

std::vector<std::pair<int, int>> timing_calls;
std::vector<CLOCK> triggers;
// Clock that record_timing answers with and that the trigger callback should receive. Setting it
// to 0 means the beam does not reach the position.
CLOCK timing_result = 1234;

CLOCK record_timing(int x, int y)
{
    timing_calls.emplace_back(x, y);
    return timing_result;
}

void record_trigger(CLOCK clk)
{
    triggers.push_back(clk);
}

} // namespace

TEST_F(Mouse, LightPen)
{
    // Only windows 0 and 1 exist; 2 is refused.
    EXPECT_EQ(lightpen_register_timing_callback(record_timing, 2), -1);
    ASSERT_EQ(lightpen_register_timing_callback(record_timing, 0), 0);
    lightpen_register_trigger_callback(record_trigger);

    ASSERT_EQ(resources_set_int("LightpenType", 3), 0);
    lightpen_update(0, 50, 50, 0);
    EXPECT_TRUE(triggers.empty()) << "off";
    ASSERT_EQ(resources_set_int("Lightpen", 1), 0);

    lightpen_update(0, 50, 50, 0);
    // The offsets are 20 in x and -10 in y, so 50,50 is passed on as 70,40.
    EXPECT_EQ(timing_calls, (std::vector<std::pair<int, int>>{{70, 40}})) << "Magnum Light Phaser offsets";
    EXPECT_EQ(triggers, std::vector<CLOCK>{1234}) << "sensed without a button";
    EXPECT_EQ(lightpen_read_button_y(), 255);
    lightpen_update(0, 50, 50, 1);
    EXPECT_EQ(lightpen_read_button_y(), 0) << "button 1 is the POT Y button";
    EXPECT_EQ(lightpen_read_button_x(), 255);

    // The update with button 1 has triggered as well, so the list is emptied before the cases that
    // must not trigger.
    triggers.clear();
    lightpen_update(0, 50, 5, 1);   // y offset -10 leaves the picture
    lightpen_update(0, -1, 50, 1);  // pointer outside the window
    lightpen_update(1, 50, 50, 1);  // no callback for window 1
    timing_result = 0;
    lightpen_update(0, 50, 50, 1);  // the beam never gets there
    timing_result = 1234;
    EXPECT_TRUE(triggers.empty());

    ASSERT_EQ(resources_set_int("LightpenType", 0), 0);
    lightpen_update(0, 50, 50, 0);
    EXPECT_TRUE(triggers.empty()) << "a pen needs button 1";
    lightpen_update(0, 50, 50, 4);
    run_frames(1);
    EXPECT_EQ(joystick_value[1], 0x01) << "button 2 of this pen is joystick up";
    lightpen_update(0, 50, 50, 1);
    run_frames(1);
    EXPECT_EQ(joystick_value[1], 0x00);
    // Exactly one trigger: button value 4 moved the joystick line without triggering, and button 1
    // did the reverse.
    EXPECT_EQ(triggers, std::vector<CLOCK>{1234});
    resources_set_int("Lightpen", 0);
}
