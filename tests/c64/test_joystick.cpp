// Joystick ports: direction rules, key sets, the latch alarm, userport adapters, snapshot.
#include <gtest/gtest.h>

#include "c64/joystick.h"
#include "core/snapshot.h"
#include "input_rig.h"

using namespace input_rig;

namespace {

// Checks how joystick changes reach the ports and what readers of the ports then see. Changes made
// through joystick_set_value_or, joystick_set_value_and or the key-set calls stay pending until a
// latch alarm copies them into joystick_value, so a test has to run the clock before it reads a
// port. The adapter and playback tests skip that path: they write joystick_value directly or
// expect it to change at once. The suite shares one global state; SetUp resets the ports, the
// random value and the two switches, but not the KeySet1 assignments.
enum : BYTE { UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, FIRE = 0x10 };

class Joystick : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setup_cpu();
        joystick_init_resources();
        joystick_init();
    }

    void SetUp() override
    {
        // The latch delay is drawn from this source, so fixing it makes the landing cycle
        // predictable; at 0 a change lands within the next run_frames(1).
        joystick_set_random_source(fixed_rand);
        rand_value = 0;
        resources_set_int("JoyOpposite", 0);
        resources_set_int("KeySetEnable", 1);
        joystick_clear_all();
        joystick_joypad_clear();
        // Lets a latch that is still pending fire now; PortsOutsideAreIgnored counts on finding no
        // alarm scheduled.
        run_frames(1);
    }

    // Port 3 and 4 values as the adapters see them.
    static void set_ports(BYTE p3, BYTE p4)
    {
        // Written straight into the latched values, so the adapters see them without a frame being
        // run.
        joystick_value[3] = p3;
        joystick_value[4] = p4;
    }
};

} // namespace

TEST_F(Joystick, OppositeDirections)
{
    // With JoyOpposite at 0 the later direction wins and only its opposite is dropped: UP | LEFT
    // is 0x05, then DOWN clears 0x01 and adds 0x02, which gives 0x06. With 1 both stay.
    const struct {
        int allow;
        BYTE first, second, result;
    } cases[] = {
        {0, UP, DOWN, DOWN},
        {0, LEFT, RIGHT, RIGHT},
        {0, UP | LEFT, DOWN, DOWN | LEFT},
        {0, UP | FIRE, DOWN | RIGHT, DOWN | RIGHT | FIRE},
        {1, UP, DOWN, UP | DOWN},
        {1, LEFT, RIGHT, LEFT | RIGHT},
    };
    for (const auto &c : cases) {
        resources_set_int("JoyOpposite", c.allow);
        joystick_clear_all();
        joystick_set_value_or(2, c.first);
        joystick_set_value_or(2, c.second);
        run_frames(1);
        EXPECT_EQ(joystick_value[2], c.result) << "allow " << c.allow << " first " << int(c.first);
        // Element 0 is not a port: it holds the number of the port that changed.
        EXPECT_EQ(joystick_value[0], 2);
    }
}

TEST_F(Joystick, PortsOutsideAreIgnored)
{
    // Valid ports are 1 to 4; 0 is refused although joystick_value has an element 0.
    for (int port : {-1, 0, 5, 100}) {
        joystick_set_value_or(port, UP);
        joystick_set_value_and(port, 0);
    }
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), CLOCK_MAX) << "no latch scheduled";
    run_frames(1);
    for (BYTE v : joystick_value) {
        EXPECT_EQ(v, 0);
    }
}

TEST_F(Joystick, LatchAtARandomCycleOfTheFrame)
{
    // 59968 modulo 19656 is 1000, so FIRE must be absent at start + 999 and present at start +
    // 1000.
    rand_value = 3 * 19656 + 1000;  // delay = rand modulo cycles per frame
    CLOCK start = maincpu_clk;
    joystick_set_value_or(1, FIRE);
    run_until(start + 999);
    EXPECT_EQ(joystick_value[1], 0);
    run_until(start + 1000);
    EXPECT_EQ(joystick_value[1], FIRE);

    // A later change moves the latch; both land together.
    start = maincpu_clk;
    joystick_set_value_and(1, (BYTE)~FIRE);
    // The first change was scheduled with the old value, for start + 1000. The second one draws
    // 5000 at start + 10 and moves the latch to start + 5010, so FIRE must still show at start +
    // 5009.
    rand_value = 5000;
    run_until(start + 10);
    joystick_set_value_or(1, LEFT);
    run_until(start + 5009);
    EXPECT_EQ(joystick_value[1], FIRE);
    run_until(start + 5010);
    EXPECT_EQ(joystick_value[1], LEFT);
}

TEST_F(Joystick, KeySetDiagonalsReleaseOnlyTheirOwnDirections)
{
    const int N = 1001, NW = 1002, W = 1003, SE = 1004, E = 1005, FIRE_KEY = 1006;
    resources_set_int("KeySet1North", N);
    resources_set_int("KeySet1NorthWest", NW);
    resources_set_int("KeySet1West", W);
    resources_set_int("KeySet1SouthEast", SE);
    resources_set_int("KeySet1East", E);
    resources_set_int("KeySet1Fire", FIRE_KEY);

    // NW stands for UP and LEFT together. Releasing it while N is held drops only LEFT, because N
    // still claims UP.
    const struct {
        std::vector<int> held;
        int released;
        BYTE result;
    } cases[] = {
        {{N, NW}, NW, UP},
        {{W, NW}, NW, LEFT},
        {{NW}, NW, 0},
        {{N, NW}, N, LEFT},  // a straight key releases its own bit, even under a held diagonal
        {{E, SE}, SE, RIGHT},
        {{SE, FIRE_KEY}, SE, FIRE},
    };
    for (const auto &c : cases) {
        // Cases can end with a key still held, such as N in the first one, so both clears run
        // before the next.
        joystick_clear_all();
        joystick_joypad_clear();
        for (int k : c.held) {
            // The arguments are key, key set and port; 1 means that the set took the key.
            EXPECT_EQ(joystick_check_set(k, 1, 2), 1);
        }
        EXPECT_EQ(joystick_check_clr(c.released, 1, 2), 1);
        run_frames(1);
        EXPECT_EQ(joystick_value[2], c.result) << "release " << c.released;
    }

    EXPECT_EQ(joystick_check_set(0, 1, 2), 0) << "code 0 is no key";
    EXPECT_EQ(joystick_check_set(999, 1, 2), 0);
    EXPECT_EQ(joystick_check_set(N, 3, 2), 0) << "no such key set";
    resources_set_int("KeySetEnable", 0);
    EXPECT_EQ(joystick_check_set(N, 1, 2), 0);
    EXPECT_EQ(joystick_check_clr(N, 1, 2), 0);
}

TEST_F(Joystick, UserportAdapters)
{
    // The lines are active low, hence the complements. The PET adapter puts port 4 in the high
    // nibble (0x09 and 0x02 give 0x29) and shows fire as up and down together. OEM mirrors the
    // bits, so UP 0x01 becomes 0x80 and FIRE 0x10 becomes 0x08. HIT leaves fire out of this byte.
    const struct {
        const char *name;
        BYTE (*read)(void);
        BYTE p3, p4, expected;
    } cases[] = {
        {"cga port 3", extra_joystick_cga_read, UP | FIRE, LEFT | FIRE, (BYTE)~(0x01 | 0x10 | 0x20)},
        {"pet", extra_joystick_pet_read, UP | RIGHT, DOWN, (BYTE)~0x29},
        {"pet fire", extra_joystick_pet_read, FIRE, FIRE, (BYTE)~0x33},
        {"hummer", extra_joystick_hummer_read, LEFT | FIRE, UP, (BYTE)~0x14},
        {"oem", extra_joystick_oem_read, UP | RIGHT, 0, (BYTE)~0x90},
        {"oem fire", extra_joystick_oem_read, DOWN | LEFT | FIRE, 0, (BYTE)~0x68},
        {"hit", extra_joystick_hit_read, DOWN, UP | RIGHT | FIRE, (BYTE)~0x92},
    };
    // The first row needs port 3 selected: its directions show, while port 4 adds only its fire,
    // at 0x20.
    extra_joystick_cga_store(0x80);
    for (const auto &c : cases) {
        set_ports(c.p3, c.p4);
        EXPECT_EQ(c.read(), c.expected) << c.name;
    }

    set_ports(UP, LEFT);
    extra_joystick_cga_store(0x00);
    EXPECT_EQ(extra_joystick_cga_read(), (BYTE)~LEFT) << "bit 7 low selects port 4";
    extra_joystick_cga_store(0x80);
    EXPECT_EQ(extra_joystick_cga_read(), (BYTE)~UP);

    // A pressed fire reads 0 on both buttons; released, the first reads 4 and the second 0xff.
    set_ports(FIRE, FIRE);
    EXPECT_EQ(extra_joystick_hit_read_button1(), 0);
    extra_joystick_hit_store(0);
    EXPECT_EQ(extra_joystick_hit_read_button2(), 0);
    set_ports(0, 0);
    EXPECT_EQ(extra_joystick_hit_read_button1(), 4);
    extra_joystick_hit_store(0);
    EXPECT_EQ(extra_joystick_hit_read_button2(), 0xff);

    EXPECT_EQ(extra_joystick_read(2), extra_joystick_hummer_read());
    EXPECT_EQ(extra_joystick_read(5), 0xff);
    set_ports(0, 0);
}

TEST_F(Joystick, PlaybackAndSnapshot)
{
    // Element 0 is the port number and elements 1 to 4 are the ports, so this sets port 2 to UP
    // and port 3 to LEFT.
    BYTE recorded[5] = {3, 0, UP, LEFT, 0};
    joystick_event_playback(0, recorded);
    EXPECT_EQ(joystick_value[2], UP);
    EXPECT_EQ(joystick_value[3], LEFT);

    temp_dir dir;
    std::string with = dir.file("with.zsn");
    std::string without = dir.file("without.zsn");
    snapshot_t *s = snapshot_create(with.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(joystick_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    s = snapshot_create(without.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    joystick_clear_all();
    // A marker that the saved state does not contain: it must survive the file without the module
    // and be overwritten with 0 by the other.
    joystick_value[1] = FIRE;
    s = snapshot_open(without.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(joystick_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(joystick_value[1], FIRE) << "a missing module leaves the ports";
    s = snapshot_open(with.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(joystick_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(joystick_value[1], 0);
    EXPECT_EQ(joystick_value[2], UP);
    EXPECT_EQ(joystick_value[3], LEFT);
    joystick_clear_all();
}
