// Host key events through the keymap into the latched matrix; RESTORE; key-set joysticks; the
// KEYBOARD snapshot module.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "core/snapshot.h"
#include "input_rig.h"

using namespace input_rig;

namespace {

// Feeds host key codes in and checks which matrix positions, joystick bits or NMIs come out. A key
// goes first to the key sets and, if none takes it, through the fixture keymap, which gives a
// matrix position and shift handling or RESTORE. Matrix changes show in keyarr (by row) and
// rev_keyarr (by column) only once a latch alarm has fired, so press and release each run a frame.
// Playback and snapshot reads change both arrays at once. The keymap is loaded once for the suite,
// and SetUp releases the keys before each test.
enum : int {
    KEY_RETURN = 13,
    KEY_1 = 49,
    KEY_2 = 50,
    KEY_EQUALS = 61,
    KEY_A = 97,
    KEY_W = 119,
    KEY_RSHIFT = 303,
    KEY_LSHIFT = 304
};

// Left shift at row 1 column 7, right shift at row 6 column 4, the virtual shift is the left one.
const char fixture_keymap[] =
    "!CLEAR\n"
    "!LSHIFT 1 7\n"
    "!RSHIFT 6 4\n"
    "!VSHIFT LSHIFT\n"
    "304 1 7 2\n"
    "303 6 4 4\n"
    "97 1 2 0\n"
    "49 7 0 1\n"   // typed with the virtual shift
    "50 7 3 32\n"  // unshifted ...
    "50 5 6 1\n"   // ... and this one while a shift key is held
    "61 6 5 16\n"  // deshifted
    "119 1 1 0\n"
    "13 -3 0\n";

bool latched(int row, int col)
{
    return (keyarr[row] >> col) & 1;
}

// Lists the positions by row and then by column, so expected lists must be in that order: {1, 7}
// comes before {7, 0}. Each latched key is also looked up in rev_keyarr, which makes every use of
// this helper a check that the two views agree.
std::vector<std::pair<int, int>> latched_keys(void)
{
    std::vector<std::pair<int, int>> keys;
    for (int r = 0; r < KBD_ROWS; r++) {
        for (int c = 0; c < KBD_COLS; c++) {
            if (latched(r, c)) {
                keys.emplace_back(r, c);
                EXPECT_TRUE((rev_keyarr[c] >> r) & 1) << "column view of " << r << "," << c;
            }
        }
    }
    return keys;
}

using keys_t = std::vector<std::pair<int, int>>;

class Keyboard : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setup_cpu();
        // Static, so the directory object lives until the program exits and not just to the end of
        // this function.
        static temp_dir dir;
        keyboard_init();
        joystick_init_resources();
        joystick_init();
        ASSERT_EQ(keyboard_parse_keymap(dir.write("fixture.zkm", fixture_keymap).c_str()), 0);
    }

    void SetUp() override
    {
        keyboard_set_random_source(fixed_rand);
        joystick_set_random_source(fixed_rand);
        // Puts the latch one cycle after the event; tests that need another delay set their own
        // value, and this undoes it.
        rand_value = 0;
        keyboard_key_clear();
        run_frames(1);
    }

    void press(int key)
    {
        keyboard_key_pressed(key);
        run_frames(1);
    }

    void release(int key)
    {
        keyboard_key_released(key);
        run_frames(1);
    }
};

} // namespace

TEST_F(Keyboard, ShiftHandlingOfEntries)
{
    // The entry has flag 1, so the virtual shift, mapped to the left one at row 1 column 7, is
    // pressed and released along with the key.
    press(KEY_1);
    EXPECT_EQ(latched_keys(), (keys_t{{1, 7}, {7, 0}})) << "virtual shift goes down with the key";
    release(KEY_1);
    EXPECT_EQ(latched_keys(), keys_t{});

    press(KEY_2);
    EXPECT_EQ(latched_keys(), (keys_t{{7, 3}})) << "first entry without a shift held";
    release(KEY_2);

    press(KEY_LSHIFT);
    press(KEY_2);
    EXPECT_EQ(latched_keys(), (keys_t{{1, 7}, {5, 6}})) << "second entry with the left shift held";
    // The entry's virtual shift and the held left shift share position 1,7; releasing the key must
    // not release the shift that is still held.
    release(KEY_2);
    EXPECT_EQ(latched_keys(), (keys_t{{1, 7}})) << "the real shift stays down";

    press(KEY_EQUALS);
    EXPECT_EQ(latched_keys(), (keys_t{{6, 5}})) << "deshift releases the held shift";
    release(KEY_EQUALS);
    EXPECT_EQ(latched_keys(), (keys_t{{1, 7}})) << "and the release brings it back";
    release(KEY_LSHIFT);
    EXPECT_EQ(latched_keys(), keys_t{});

    // The right shift at 6,4 leaves the matrix while A is down and returns when A is released,
    // although the host key was held throughout.
    press(KEY_RSHIFT);
    press(KEY_A);
    EXPECT_EQ(latched_keys(), (keys_t{{1, 2}})) << "flags 0 types the key unshifted";
    release(KEY_A);
    EXPECT_EQ(latched_keys(), (keys_t{{6, 4}}));
    release(KEY_RSHIFT);
    EXPECT_EQ(latched_keys(), keys_t{});
}

TEST_F(Keyboard, LatchLandsWithinTheNextFrame)
{
    // delay = trunc(19656 * 2^30 / 2^31) = 9828, one cycle after the event at the earliest.
    rand_value = 1 << 30;
    // The landing cycle is the event plus the delay plus one: 9828 + 1 = 9829. The joystick latch
    // differs, taking a modulo and adding no extra cycle.
    CLOCK start = maincpu_clk;
    keyboard_key_pressed(KEY_A);
    run_until(start + 9828);
    EXPECT_FALSE(latched(1, 2));
    run_until(start + 9829);
    EXPECT_TRUE(latched(1, 2));

    // Even with a delay of 0 the change may not show in the cycle of the event itself, only in the
    // next one.
    rand_value = 0;
    start = maincpu_clk;
    keyboard_key_released(KEY_A);
    run_until(start);
    EXPECT_TRUE(latched(1, 2));
    run_until(start + 1);
    EXPECT_FALSE(latched(1, 2));
}

TEST_F(Keyboard, RestoreInOneFrameGivesOneNmi)
{
    c64keyboard_init();
    int nmis = 0;
    // Plays the CPU's part by acknowledging the NMI. If the flag stayed set, one NMI would be
    // counted again at each call.
    auto count_nmi = [&nmis] {
        if (maincpu_int_status->global_pending_int & IK_NMI) {
            nmis++;
            maincpu_int_status->global_pending_int &= ~(unsigned int)IK_NMI;  // the CPU takes it
        }
    };
    // The press would land about half a frame later, but the release follows after 100 cycles. The
    // short tap must still give its NMI, and only one.
    rand_value = 1 << 30;
    keyboard_key_pressed(KEY_RETURN);
    run_until(maincpu_clk + 100, count_nmi);
    keyboard_key_released(KEY_RETURN);
    run_until(maincpu_clk + 3 * 19656, count_nmi);
    EXPECT_EQ(nmis, 1);
    EXPECT_EQ(maincpu_int_status->nnmi, 0) << "the line is released again";

    // Held, repeated press events do not add NMIs; a new press after the release does.
    keyboard_key_pressed(KEY_RETURN);
    // A second press without a release, as key repeat sends it. The count is cumulative, so the
    // whole hold adds one NMI to the earlier one.
    keyboard_key_pressed(KEY_RETURN);
    run_until(maincpu_clk + 2 * 19656, count_nmi);
    keyboard_key_released(KEY_RETURN);
    run_until(maincpu_clk + 2 * 19656, count_nmi);
    EXPECT_EQ(nmis, 2);
    EXPECT_EQ(latched_keys(), keys_t{}) << "RESTORE is not in the matrix";
}

TEST_F(Keyboard, KeySetTakesKeysBeforeTheKeymap)
{
    // The map is indexed from 0, so element 1 is port 2; the value 2 selects key set 1.
    joystick_port_map[1] = 2;  // port 2: key set 1
    ASSERT_EQ(resources_set_int("KeySet1North", KEY_W), 0);
    press(KEY_W);
    EXPECT_EQ(joystick_value[2], 0x01);
    EXPECT_EQ(latched_keys(), keys_t{});
    release(KEY_W);
    EXPECT_EQ(joystick_value[2], 0x00);

    ASSERT_EQ(resources_set_int("KeySetEnable", 0), 0);
    press(KEY_W);
    EXPECT_EQ(joystick_value[2], 0x00);
    EXPECT_EQ(latched_keys(), (keys_t{{1, 1}}));
    // Released while the key sets are still off, so that the release takes the same path through
    // the keymap as the press.
    release(KEY_W);
    ASSERT_EQ(resources_set_int("KeySetEnable", 1), 0);
    // SetUp restores neither this nor KeySetEnable, so the test puts both back itself.
    joystick_port_map[1] = 0;
}

TEST_F(Keyboard, MatrixPositionsOutsideAreRefused)
{
    // The matrix has 16 rows and 8 columns: 15,7 is the last valid position, while row 16 and
    // column 8 are the first ones refused.
    const struct {
        int row, col, result;
    } cases[] = {{-1, 0, -1}, {0, -1, -1}, {16, 0, -1}, {0, 8, -1}, {15, 7, 0}, {0, 0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(keyboard_set_matrix_key(c.row, c.col, 1), c.result) << c.row << "," << c.col;
    }
    // Row 20 is dropped without a result to check. The accepted calls above are still pending, so
    // one frame latches 0,0 and 15,7 together with 3,3.
    keyboard_set_keyarr(20, 3, 1);
    keyboard_set_keyarr(3, 3, 1);
    run_frames(1);
    EXPECT_EQ(latched_keys(), (keys_t{{0, 0}, {3, 3}, {15, 7}}));
}

TEST_F(Keyboard, PlaybackRebuildsColumnsAndLatchesAtOnce)
{
    // Each row takes four bytes, low byte first. 0x81 in row 3 sets columns 0 and 7, and 0x02 in
    // row 9 sets column 1. Only rows are recorded, so the column view has to be derived from them.
    BYTE rows[KBD_ROWS * 4] = {};
    rows[3 * 4] = 0x81;
    rows[9 * 4] = 0x02;
    keyboard_event_playback(0, rows);
    EXPECT_EQ(latched_keys(), (keys_t{{3, 0}, {3, 7}, {9, 1}}));
    EXPECT_EQ(rev_keyarr[0], 1 << 3);
}

TEST_F(Keyboard, SnapshotModule)
{
    temp_dir dir;
    std::string with = dir.file("with.zsn");
    std::string without = dir.file("without.zsn");
    std::string short_module = dir.file("short.zsn");

    press(KEY_A);
    snapshot_t *s = snapshot_create(with.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(keyboard_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    s = snapshot_create(without.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);
    s = snapshot_create(short_module.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "KEYBOARD", 1, 0);
    ASSERT_NE(m, nullptr);
    // One dword is too little for the reader. Its bits 0, 2, 4 and 6 would show up as extra keys
    // if a failed read were applied in part.
    snapshot_module_write_dword(m, 0x55);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    release(KEY_A);

    BYTE major, minor;
    const struct {
        const std::string *path;
        int result;
        keys_t keys;
    } cases[] = {{&with, 0, {{1, 2}}}, {&without, 0, {{0, 0}}}, {&short_module, -1, {{0, 0}}}};
    for (const auto &c : cases) {
        keyboard_clear_keymatrix();
        // Marks 0,0 in both views, since latched_keys compares them. The marker survives when the
        // module is missing or short, and gives way to 1,2 when the full module is read.
        keyarr[0] = rev_keyarr[0] = 1;
        s = snapshot_open(c.path->c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(keyboard_snapshot_read_module(s), c.result) << *c.path;
        snapshot_close(s);
        EXPECT_EQ(latched_keys(), c.keys) << *c.path;
    }
    // The last case leaves its marker latched.
    keyboard_clear_keymatrix();
}
