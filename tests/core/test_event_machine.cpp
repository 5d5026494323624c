// The history on the booted C64: keys pressed on the matrix while recording come back on playback
// at the same clocks, so the machine arrives at the recorded end with the same registers and RAM.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "c64/keyboard.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

struct State {
    CLOCK clk = 0;
    cpu_regs_t regs{};
    std::vector<BYTE> ram;
};

State captured;
bool capture_done = false;
bool stop_after_capture = false;

void capture(WORD, void *)
{
    captured.clk = maincpu_clk;
    captured.regs = maincpu_regs;
    captured.ram.assign(mem_ram, mem_ram + 0x10000);
    capture_done = true;
    if (stop_after_capture) {
        event_record_stop();
    }
}

int never(void *)
{
    return 0;
}

int ready_count_above(void *data)
{
    return c64machine_count_text("READY.") > *(int *)data;
}

int clock_reached(void *data)
{
    return maincpu_clk >= *(CLOCK *)data;
}

int flag_set(void *data)
{
    return *(bool *)data;
}

int recording_is(void *data)
{
    return event_record_active() == *(int *)data;
}

int playback_is(void *data)
{
    return event_playback_active() == *(int *)data;
}

// The state at the first instruction boundary at or past clk, taken in a CPU trap (where the
// registers are current).
State state_at(CLOCK clk, bool then_stop)
{
    EXPECT_TRUE(c64machine_run(50000000, clock_reached, &clk));
    capture_done = false;
    stop_after_capture = then_stop;
    interrupt_maincpu_trigger_trap(capture, nullptr);
    EXPECT_TRUE(c64machine_run(1000, flag_set, &capture_done));
    return captured;
}

// Key events and other events (the initial one aside) of an end snapshot's history.
std::pair<int, int> count_events(const std::string &path, CLOCK start_clk)
{
    int keys = 0, others = 0;
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return {-1, -1};
    }
    snapshot_module_t *m = snapshot_module_open(s, "EVENT", &major, &minor);
    DWORD type, clk, size;
    while (m != nullptr && snapshot_module_read_dword(m, &type) == 0 && snapshot_module_read_dword(m, &clk) == 0
           && snapshot_module_read_dword(m, &size) == 0 && type != EVENT_LIST_END) {
        std::vector<BYTE> data(size);
        if (snapshot_module_read_byte_array(m, data.data(), size) < 0) {
            ADD_FAILURE() << "damaged history";
            break;
        }
        EXPECT_GE(clk, start_clk);
        if (type == EVENT_KEYBOARD_MATRIX) {
            keys++;
        } else if (type != EVENT_INITIAL) {
            others++;
        }
    }
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    snapshot_close(s);
    return {keys, others};
}

// Holds a matrix key down for a frame and releases it for a frame; the keyboard records both.
void tap(int row, int column)
{
    keyboard_set_keyarr(row, column, 1);
    c64machine_run(40000, never, nullptr);
    keyboard_set_keyarr(row, column, 0);
    c64machine_run(40000, never, nullptr);
}

void expect_same(const State &played, const State &recorded)
{
    EXPECT_EQ(played.clk, recorded.clk);
    EXPECT_EQ(played.regs.pc, recorded.regs.pc);
    EXPECT_EQ(played.regs.a, recorded.regs.a);
    EXPECT_EQ(played.regs.x, recorded.regs.x);
    EXPECT_EQ(played.regs.y, recorded.regs.y);
    EXPECT_EQ(played.regs.sp, recorded.regs.sp);
    EXPECT_EQ(mos6510_get_status(&played.regs), mos6510_get_status(&recorded.regs));
    ASSERT_EQ(played.ram.size(), recorded.ram.size());
    size_t differ = 0;
    for (size_t i = 0; i < played.ram.size(); i++) {
        if (played.ram[i] != recorded.ram[i] && differ++ < 8) {
            ADD_FAILURE() << "RAM differs at $" << std::hex << i;
        }
    }
    EXPECT_EQ(differ, 0u);
}

// One machine per process: booted once, shared by the tests in order.
class EventMachine : public testing::Test {
protected:
    static bool started;
    static std::string dir;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        char tmpl[] = "/tmp/zuvo-event-machine-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(c64machine_start(roms.c_str()), 0);
        int none = 0;
        ASSERT_TRUE(c64machine_run(10000000, ready_count_above, &none));
        ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
        started = true;
    }

    static void TearDownTestSuite()
    {
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
    }
};

bool EventMachine::started = false;
std::string EventMachine::dir;

TEST_F(EventMachine, RecordedKeysPlayBackToTheRecordedEnd)
{
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE), 0);

    // Text through the keyboard buffer goes straight into RAM and is no event: it belongs to the
    // start state, and the recording holds only the matrix keys.
    ASSERT_EQ(kbdbuf_feed("PRINT 6*7"), 0);
    c64machine_run(500000, never, nullptr);

    ASSERT_EQ(event_record_start(), 0);
    int on = 1, off = 0;
    ASSERT_TRUE(c64machine_run(1000, recording_is, &on));
    const CLOCK start_clk = maincpu_clk;

    // A (row 1, column 2), B (row 3, column 4), RETURN (row 0, column 1).
    tap(1, 2);
    tap(3, 4);
    tap(0, 1);
    c64machine_run(300000, never, nullptr);
    const CLOCK end_clk = maincpu_clk + 1000;
    const State recorded = state_at(end_clk, true);
    ASSERT_TRUE(c64machine_run(1000, recording_is, &off));

    // The end snapshot holds six key events (three presses, three releases) and nothing else
    // from outside.
    EXPECT_EQ(count_events(dir + "/end.zsf", start_clk), (std::pair<int, int>{6, 0}));

    // Wander off: more keys and time, so that playback has something to undo.
    tap(2, 1);
    c64machine_run(2000000, never, nullptr);

    ASSERT_EQ(event_playback_start(), 0);
    ASSERT_TRUE(c64machine_run(1000, playback_is, &on));
    EXPECT_EQ(maincpu_clk, start_clk);
    const State played = state_at(end_clk, false);
    expect_same(played, recorded);
    // "AB" typed on the matrix after the buffered text: BASIC answers the line.
    EXPECT_GE(c64machine_count_text("PRINT 6*7AB"), 1) << c64machine_screen();

    // The end event closes the playback.
    ASSERT_TRUE(c64machine_run(1000000, playback_is, &off));

    // The keyboard buffer records nothing while a recording runs.
    ASSERT_EQ(event_record_start(), 0);
    ASSERT_TRUE(c64machine_run(1000, recording_is, &on));
    const CLOCK second_start = maincpu_clk;
    ASSERT_EQ(kbdbuf_feed("PRINT 1\r"), 0);
    c64machine_run(500000, never, nullptr);
    EXPECT_GE(c64machine_count_text("PRINT 1"), 1);
    ASSERT_EQ(event_record_stop(), 0);
    ASSERT_TRUE(c64machine_run(1000, recording_is, &off));
    EXPECT_EQ(count_events(dir + "/end.zsf", second_start), (std::pair<int, int>{0, 0}));
}

// A history that begins with a hard reset: playback resets the machine the same way, and the
// first key arrives at its recorded clock counted from that reset.
TEST_F(EventMachine, HistoryBeginningWithHardReset)
{
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_RESET), 0);
    ASSERT_EQ(event_record_start(), 0);
    int on = 1, off = 0;
    ASSERT_TRUE(c64machine_run(1000, recording_is, &on));
    int none = 0;
    ASSERT_TRUE(c64machine_run(10000000, ready_count_above, &none));
    tap(1, 2);
    tap(0, 1);
    c64machine_run(200000, never, nullptr);
    const CLOCK end_clk = maincpu_clk + 1000;
    const State recorded = state_at(end_clk, true);
    ASSERT_TRUE(c64machine_run(1000, recording_is, &off));
    EXPECT_EQ(count_events(dir + "/end.zsf", 0), (std::pair<int, int>{4, 0}));

    kbdbuf_feed("PRINT 3\r");
    c64machine_run(1000000, never, nullptr);

    ASSERT_EQ(event_playback_start(), 0);
    ASSERT_TRUE(c64machine_run(1000, playback_is, &on));
    const State played = state_at(end_clk, false);
    expect_same(played, recorded);
    ASSERT_TRUE(c64machine_run(1000000, playback_is, &off));
    resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE);
}

}  // namespace
