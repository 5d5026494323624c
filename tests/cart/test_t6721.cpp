// The T6721A driven by a fake owner: commands on WR edges, the status reads, the frame reader's
// bit counts, pause and stop codes, silence frames, the ring and the resampled output.
// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "cart/t6721.h"

namespace {

constexpr int RATE = 44100;
constexpr int CPS = 985248;

struct owner_t {
    std::deque<int> bits;
    int bits_taken = 0;
    int eos_changes = 0;
    int dtrd_rises = 0;
    int dtrd_falls = 0;
};

owner_t owner;

int read_bit(t6721_state_t *, int *bit)
{
    if (owner.bits.empty()) {
        return 0;
    }
    *bit = owner.bits.front();
    owner.bits.pop_front();
    owner.bits_taken++;
    return 1;
}

void apd_changed(t6721_state_t *)
{
}

void eos_changed(t6721_state_t *)
{
    owner.eos_changes++;
}

int last_dtrd;

void dtrd_changed(t6721_state_t *chip)
{
    owner.dtrd_rises += chip->dtrd && !last_dtrd;
    owner.dtrd_falls += !chip->dtrd && last_dtrd;
    last_dtrd = chip->dtrd;
}

// Least significant bit first.
void push(int value, int width)
{
    for (int i = 0; i < width; i++) {
        owner.bits.push_back((value >> i) & 1);
    }
}

constexpr int widths[2][12] = {
    {5, 5, 5, 5, 5, 4, 4, 4, 3, 3, 3, 3},
    {7, 7, 10, 10, 10, 8, 8, 8, 7, 7, 7, 7},
};

// Energy, pitch and as many K (all 0) as the frame carries.
void push_frame(int table, int energy, int pitch)
{
    push(energy, widths[table][0]);
    push(pitch, widths[table][1]);
    int n = pitch == 0 ? 6 : 12;
    for (int i = 2; i < n; i++) {
        push(0, widths[table][i]);
    }
}

class T6721 : public testing::Test {
protected:
    t6721_state_t chip{};

    void SetUp() override
    {
        owner = owner_t{};
        last_dtrd = 0;
        chip.read_bit = read_bit;
        chip.apd_changed = apd_changed;
        chip.eos_changed = eos_changed;
        chip.dtrd_changed = dtrd_changed;
        t6721_sound_machine_init(&chip, RATE, CPS);
        t6721_reset(&chip);
        // The ring outlives the record: a STOP while playing empties it.
        nibble(1);
        nibble(2);
        t6721_reset(&chip);
    }

    void nibble(int n)
    {
        chip.wr = 0;
        t6721_store(&chip, n);
        chip.wr = 1;
        t6721_store(&chip, n);
    }

    // Powered up, condition 2 given, started and past the START delay.
    void speak(int condition2)
    {
        nibble(4);
        nibble(7);
        nibble(condition2);
        nibble(1);
        t6721_update_ticks(&chip, 65536);
    }

    // Ticks until the frame in progress ends (or a bound passes); the bits it took. The wait a
    // frame left behind outlives a STOP, so the bound covers one.
    int run_frame(void)
    {
        int taken = owner.bits_taken;
        int falls = owner.dtrd_falls;
        for (int i = 0; i < 40000 && owner.dtrd_falls == falls; i++) {
            t6721_update_ticks(&chip, 1);
        }
        return owner.bits_taken - taken;
    }

    int frame_ticks(void) const
    {
        return chip.frame_time * CPS / 100 - (chip.table ? 960 : 480);
    }
};

TEST_F(T6721, CommandsTakeOnlyARisingWr)
{
    // Held high, nothing more is taken.
    chip.wr = 0;
    t6721_store(&chip, 12);
    EXPECT_EQ(t6721_read(&chip), 0);
    chip.wr = 1;
    t6721_store(&chip, 1);
    EXPECT_EQ(chip.playing, 1);
    t6721_store(&chip, 12);
    t6721_store(&chip, 2);
    EXPECT_EQ(chip.playing, 1);
    EXPECT_EQ(t6721_read(&chip), 0);
}

TEST_F(T6721, StatusReadsAndInvalidCommands)
{
    nibble(13);
    EXPECT_EQ(t6721_read(&chip), 8);
    nibble(8);
    EXPECT_EQ(t6721_read(&chip), 0);
    for (int n : {8, 12, 15}) {
        nibble(n);
        EXPECT_EQ(t6721_read(&chip), 0) << n;
    }
    // A parameter nibble is no command.
    nibble(8);
    nibble(5);
    nibble(8);
    EXPECT_EQ(chip.speed, 8);
    EXPECT_EQ(t6721_read(&chip), 8);
    nibble(8);
    nibble(3);
    for (int i = 0; i < 5; i++) {
        nibble(8);
    }
    EXPECT_EQ(t6721_read(&chip), 8);
    for (int n : {0, 1, 2, 4, 9, 10, 11}) {
        nibble(8);
        nibble(n);
        EXPECT_EQ(t6721_read(&chip) & 8, 8) << n;
    }
    t6721_reset(&chip);
    EXPECT_EQ(t6721_read(&chip), 0);
}

TEST_F(T6721, ConditionTwoSelectsStagesFrameTimeAndTable)
{
    // A fresh record has what condition 2 = 0 gives; the reset keeps a loaded one.
    EXPECT_EQ(chip.stages, 10);
    EXPECT_EQ(chip.frame_time, 2);
    EXPECT_EQ(chip.table, 0);
    nibble(7);
    nibble(15);
    EXPECT_EQ(chip.stages, 8);
    EXPECT_EQ(chip.cond2_bit1_clear, 0);
    EXPECT_EQ(chip.frame_time, 1);
    EXPECT_EQ(chip.table, 1);
    t6721_reset(&chip);
    EXPECT_EQ(chip.stages, 8);
    EXPECT_EQ(chip.frame_time, 1);
    EXPECT_EQ(chip.table, 1);
    EXPECT_EQ(chip.condition2, 0);
}

TEST_F(T6721, StartWaitsBeforeTheFirstRequest)
{
    nibble(4);
    nibble(1);
    t6721_update_ticks(&chip, 65536);
    EXPECT_EQ(owner.dtrd_rises, 0);
    t6721_update_ticks(&chip, 1);
    EXPECT_EQ(owner.dtrd_rises, 1);
    // Powered down, the chip asks for nothing.
    nibble(10);
    nibble(2);
    nibble(1);
    t6721_update_ticks(&chip, 70000);
    EXPECT_EQ(owner.dtrd_rises, 1);
}

TEST_F(T6721, FrameBitCountsPerTable)
{
    struct {
        int condition2, pitch, bits;
    } cases[] = {{0, 20, 49}, {0, 0, 29}, {8, 20, 96}, {8, 0, 52}};
    for (const auto &c : cases) {
        SetUp();
        speak(c.condition2);
        push_frame(c.condition2 >> 3, 3, c.pitch);
        push_frame(c.condition2 >> 3, 3, c.pitch);
        EXPECT_EQ(run_frame(), c.bits) << c.condition2 << " " << c.pitch;
        // The next frame waits one frame length less the allowance.
        int before = owner.dtrd_rises;
        t6721_update_ticks(&chip, frame_ticks());
        EXPECT_EQ(owner.dtrd_rises, before);
        EXPECT_EQ(run_frame(), c.bits);
        nibble(2);
    }
}

TEST_F(T6721, StopAndPauseCodes)
{
    speak(0);
    int before = t6721_buffered();
    push(0, 5);
    push(1, 1);
    EXPECT_EQ(run_frame(), 6);
    EXPECT_EQ(chip.eos, 1);
    EXPECT_EQ(chip.playing, 0);
    EXPECT_EQ(t6721_read(&chip) & 1, 1);
    EXPECT_EQ(owner.eos_changes, 1);
    // eos lasts one frame length of ticks.
    t6721_update_ticks(&chip, chip.frame_time * CPS / 100);
    EXPECT_EQ(chip.eos, 1);
    t6721_update_ticks(&chip, 1);
    EXPECT_EQ(chip.eos, 0);
    EXPECT_EQ(owner.eos_changes, 2);

    nibble(1);
    t6721_update_ticks(&chip, 65536);
    push(0, 5);
    push(0, 1);
    EXPECT_EQ(run_frame(), 6);
    EXPECT_EQ(chip.playing, 1);
    EXPECT_EQ(chip.eos, 0);
    EXPECT_EQ(t6721_buffered(), before);
    t6721_update_ticks(&chip, frame_ticks());
    push(0, 5);
    push(0, 1);
    EXPECT_EQ(run_frame(), 6);
    EXPECT_EQ(chip.playing, 0);
    EXPECT_EQ(chip.eos, 1);
}

TEST_F(T6721, StopCommandsLeaveEosAlone)
{
    for (int n : {2, 9, 11}) {
        SetUp();
        speak(0);
        push(0, 5);
        push(1, 1);
        run_frame();
        ASSERT_EQ(chip.eos, 1);
        nibble(n);
        EXPECT_EQ(chip.eos, 1) << n;
        nibble(1);
        EXPECT_EQ(chip.eos, 0);
        nibble(n);
        EXPECT_EQ(chip.playing, 0) << n;
        EXPECT_EQ(chip.eos, 0) << n;
    }
}

TEST_F(T6721, SilenceFramesWriteZeros)
{
    for (int condition2 : {8, 12}) {
        SetUp();
        speak(condition2);
        int before = t6721_buffered();
        push_frame(1, 1, 126);
        EXPECT_EQ(run_frame(), 96);
        EXPECT_EQ(t6721_buffered() - before, chip.frame_time * 80) << condition2;
        nibble(2);
    }
}

TEST_F(T6721, AFullRingDropsTheRestOfAFrame)
{
    speak(0);
    for (int i = 0; i < 8; i++) {
        push_frame(0, 31, 20);
        run_frame();
        EXPECT_EQ(t6721_buffered(), std::min(1023, 160 * (i + 1))) << i;
        t6721_update_ticks(&chip, frame_ticks());
    }
    EXPECT_EQ(chip.playing, 1);
    nibble(2);
    EXPECT_EQ(t6721_buffered(), 0);
}

TEST_F(T6721, OutputHoldsUntilEnoughIsBuffered)
{
    speak(0);
    int16_t out[441];
    t6721_update_output(&chip, out, 441);
    // Past the step from the sample before, the last one holds.
    for (int i = 20; i < 441; i++) {
        ASSERT_EQ(out[i], out[19]) << i;
    }
    push_frame(0, 31, 20);
    run_frame();
    ASSERT_EQ(t6721_buffered(), 160);
    // 160 samples at 8000 Hz are 882 output samples; then the last one holds.
    std::vector<int16_t> speech(1200);
    t6721_update_output(&chip, speech.data(), (int)speech.size());
    int changes = 0;
    for (size_t i = 1; i < 880; i++) {
        changes += speech[i] != speech[i - 1];
    }
    EXPECT_GT(changes, 400);
    for (size_t i = 900; i < speech.size(); i++) {
        ASSERT_EQ(speech[i], speech[899]) << i;
    }
    EXPECT_EQ(t6721_buffered(), 0);
}

// A rate below the chip's own (a low rate at a raised speed) takes two ring samples per output
// sample and stays between them.
TEST_F(T6721, OutputBelowTheChipsRate)
{
    t6721_sound_machine_init(&chip, 4000, CPS);
    speak(0);
    push_frame(0, 31, 20);
    run_frame();
    ASSERT_EQ(t6721_buffered(), 160);
    int16_t out[60];
    t6721_update_output(&chip, out, 60);
    EXPECT_NEAR(t6721_buffered(), 160 - 2 * 60, 2);
    for (int16_t v : out) {
        EXPECT_LT(std::abs(v), 4000);
    }
}

TEST_F(T6721, OutputRunsTheTicksTheOwnerHasNot)
{
    nibble(4);
    nibble(1);
    int16_t out[100];
    t6721_update_output(&chip, out, 100);
    int per100 = (int)(100.0f * ((float)CPS / (float)RATE));
    EXPECT_EQ(65536 - chip.start_delay, per100);
    t6721_update_ticks(&chip, 10);
    t6721_update_output(&chip, out, 100);
    EXPECT_EQ(65536 - chip.start_delay, 2 * per100);
    // Ahead by more than a call's worth: the carry shrinks, no tick runs.
    t6721_update_ticks(&chip, 3000);
    int left = chip.start_delay;
    t6721_update_output(&chip, out, 100);
    EXPECT_EQ(chip.start_delay, left);
    EXPECT_EQ(chip.tick_carry, -(int)(100.0f * ((float)CPS / (float)RATE) - 3000.0f));
}

TEST_F(T6721, Dump)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(t6721_dump(&chip), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "reference cycles per second: 985248\n"
              "output sample per second:    44100\n"
              "apd: 1 busy: 0 eos: 0 playing: 0\n");
}

}  // namespace
