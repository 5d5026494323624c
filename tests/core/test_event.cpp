// The history against a fake machine: a clock driven through the real alarm context and clock
// guard, a snapshot that holds the clock and one state word, handlers that log what reaches them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/event.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/crc32.h"
#include "frame/lib.h"
#include "frame/resources.h"

// These globals are shared by the whole suite. SetUpTestSuite creates the alarm context and the
// guard once, and each SetUp puts the clock back to its starting value.
extern CLOCK maincpu_clk;
extern alarm_context_t *maincpu_alarm_context;
extern clk_guard_t *maincpu_clk_guard;

namespace {

typedef std::vector<BYTE> Bytes;

constexpr long cps = 985248;
// Cycles from one frame end to the next. It is also the guard's base, so a rebase subtracts whole
// frames and leaves the position within a frame unchanged.
constexpr CLOCK frame = 19656;
constexpr CLOCK guard_limit = 0xfff00000u;

// What reached a playback handler: the event type, the clock and the first data byte (for
// attaches: the unit and the file).
struct Call {
    unsigned int type;
    CLOCK clk;
    int value;
    bool operator==(const Call &o) const { return type == o.type && clk == o.clk && value == o.value; }
};

// Lets gtest print readable calls when two call lists differ.
std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << "{" << c.type << " @" << c.clk << " =" << c.value << "}";
}

// Everything the host callbacks read or log. SetUp replaces the whole struct, so nothing carries
// over between tests.
struct Fake {
    // Holds one request at a time. A second request before run_trap() overwrites the first.
    event_trap_func_t trap = nullptr;
    void *trap_data = nullptr;
    // Set by the reset callbacks and acted on later by finish_reset(), as a CPU resets between
    // instructions and not in the middle of a call.
    bool reset_pending = false;
    int hard_resets = 0;
    bool write_fails = false;
    int autostart = 0;
    DWORD state = 0;  // machine state that every key changes
    std::vector<Call> calls;
    std::vector<std::string> errors;
    std::vector<std::string> reads;  // paths given to read_snapshot
    std::vector<std::pair<unsigned int, std::string>> attached;
    std::vector<std::pair<unsigned int, unsigned int>> times;
    std::vector<std::string> offered;  // answers of get_file, in order
    // -1 means the display was never told anything, which differs from being told 0.
    int recording = -1;
    int playing = -1;
    std::string version;
    CLOCK next_frame_end = frame;
};
Fake fake;

void apply_key(int value)
{
    // The result depends on the order of keys as well as their values. From 0, keys 1 then 2 give
    // 33 while 2 then 1 give 63, so comparing states reveals lost, repeated or swapped keys.
    fake.state = fake.state * 31u + (DWORD)value;
}

int fake_write(const char *name, int, int, int event_mode)
{
    // Fails before a file is created, so an earlier snapshot of that name survives.
    if (fake.write_fails) {
        return -1;
    }
    snapshot_t *s = snapshot_create(name, 1, 0, "C64");
    if (s == nullptr) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, "FAKE", 1, 0);
    // The frame end is saved with the clock and state. Without it playback would check the guard
    // at other clocks than the recording did and rebase at a different moment.
    bool ok = m != nullptr && snapshot_module_write_dword(m, maincpu_clk) == 0
              && snapshot_module_write_dword(m, fake.state) == 0 && snapshot_module_write_dword(m, fake.next_frame_end) == 0;
    // The close stands before ok in the condition, so the module is closed even when a write has
    // failed.
    ok = m != nullptr && snapshot_module_close(m) == 0 && ok;
    ok = ok && event_snapshot_write_module(s, event_mode) == 0;
    if (!ok) {
        // A snapshot that is incomplete is aborted, not closed as if it were valid.
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

int fake_read(const char *name, int event_mode)
{
    // The path is logged before the open, so attempts on absent files show up too.
    fake.reads.push_back(name);
    BYTE major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, "C64");
    if (s == nullptr) {
        return -1;
    }
    // Values are read into locals and copied to the machine only after both modules were accepted.
    // A failed read leaves clock and state untouched.
    DWORD clk = 0, state = 0, frame_end = 0;
    snapshot_module_t *m = snapshot_module_open(s, "FAKE", &major, &minor);
    bool ok = m != nullptr && snapshot_module_read_dword(m, &clk) == 0 && snapshot_module_read_dword(m, &state) == 0
              && snapshot_module_read_dword(m, &frame_end) == 0;
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    ok = ok && event_snapshot_read_module(s, event_mode) == 0;
    snapshot_close(s);
    if (!ok) {
        return -1;
    }
    maincpu_clk = clk;
    fake.state = state;
    fake.next_frame_end = frame_end;
    return 0;
}

void log_call(unsigned int type, void *data)
{
    // Events without data are logged as -1, which no byte can equal.
    int value = data != nullptr ? static_cast<BYTE *>(data)[0] : -1;
    fake.calls.push_back({type, maincpu_clk, value});
}

const event_host_t fake_host = {
    .trigger_trap =
        [](event_trap_func_t func, void *data) {
            // The request is only stored. Nothing happens until run_trap(), so tests can look at
            // the state between a request and its effect.
            fake.trap = func;
            fake.trap_data = data;
        },
    .write_snapshot = fake_write,
    .read_snapshot = fake_read,
    .trigger_reset =
        [](int mode) {
            // A hard reset powers the machine up afresh.
            if (mode == 1) {
                // Mode 1 clears the state at once, but the clock restarts only when finish_reset()
                // runs.
                fake.hard_resets++;
                fake.state = 0;
            }
            fake.reset_pending = true;
        },
    .cycles_per_second = [] { return cps; },
    .machine_name = [] { return "C64"; },
    .autostart_in_progress = [] { return fake.autostart; },
    .keyboard_playback =
        [](CLOCK, void *data) {
            // Logging alone would not do: the key must also change the state, so that playback can
            // be compared with the state at the end of recording.
            log_call(EVENT_KEYBOARD_MATRIX, data);
            apply_key(static_cast<BYTE *>(data)[0]);
        },
    .restore_playback = [](CLOCK, void *data) { log_call(EVENT_KEYBOARD_RESTORE, data); },
    .joystick_playback = [](CLOCK, void *data) { log_call(EVENT_JOYSTICK_VALUE, data); },
    .datasette_playback = [](CLOCK, void *data) { log_call(EVENT_DATASETTE, data); },
    .reset_playback =
        [](CLOCK, void *data) {
            log_call(EVENT_RESETCPU, data);
            // A replayed reset goes the same way as a recorded one, through the pending flag and
            // finish_reset().
            fake.reset_pending = true;
        },
    .disk_playback =
        [](unsigned int unit, const char *file) {
            // The file name is logged but the image is not opened; tests read the file themselves.
            fake.attached.push_back({unit, file});
            return 0;
        },
    .tape_playback =
        [](unsigned int unit, const char *file) {
            fake.attached.push_back({unit, file});
            return 0;
        },
    .display_recording = [](int on) { fake.recording = on; },
    .display_playback =
        [](int on, const char *version) {
            fake.playing = on;
            // A call without a version keeps the one shown before, so it can still be checked
            // after playback has ended.
            if (version != nullptr) {
                fake.version = version;
            }
        },
    .display_event_time = [](unsigned int current, unsigned int total) { fake.times.push_back({current, total}); },
    .get_file =
        [](const char *) -> char * {
            // An empty list stands for a user who gives no file.
            if (fake.offered.empty()) {
                return nullptr;
            }
            std::string f = fake.offered.front();
            fake.offered.erase(fake.offered.begin());
            // The string is a local, so the caller gets an allocated copy.
            return lib_stralloc(f.c_str());
        },
    .error = [](const char *text) { fake.errors.push_back(text); },
};

void rebase_alarms(CLOCK amount, void *)
{
    // Pending alarm clocks must drop by the same amount as the CPU clock, or they would all lie
    // far in the future after a rebase.
    alarm_context_time_warp(maincpu_alarm_context, amount, -1);
}

void run_trap()
{
    while (fake.trap != nullptr) {
        event_trap_func_t f = fake.trap;
        // The slot is cleared before the call, because the trap function may request another trap.
        // The loop then runs that one as well.
        fake.trap = nullptr;
        f(0, fake.trap_data);
    }
}

void finish_reset()
{
    if (fake.reset_pending) {
        fake.reset_pending = false;
        // The clock and frame end restart before the acknowledgement, so whatever the history does
        // in event_reset_ack() sees the new clock.
        maincpu_clk = 6;
        fake.next_frame_end = frame;
        event_reset_ack();
    }
}

// The machine between instructions: traps, resets, due alarms, and the clock guard at every frame
// end. A rebase moves the target with the clock.
void run_until(CLOCK target)
{
    for (;;) {
        // Traps and resets come first because they can replace the clock. They are handled again
        // after the alarms, whose callbacks may have asked for either.
        run_trap();
        finish_reset();
        alarm_context_run_due(maincpu_alarm_context, &maincpu_clk);
        run_trap();
        finish_reset();
        if (maincpu_clk >= fake.next_frame_end) {
            // The frame end moves on first and is then reduced together with the target. The
            // amount is 0 unless the guard rebased.
            fake.next_frame_end += frame;
            CLOCK sub = clk_guard_prevent_overflow(maincpu_clk_guard);
            fake.next_frame_end -= sub;
            target -= sub;
        }
        // Tested after the alarms have run, so events due exactly at the target are delivered
        // before returning.
        if (maincpu_clk >= target) {
            return;
        }
        // Jumps straight to the nearest of alarm, target and frame end. If that is not ahead of
        // the clock, it still steps by one cycle, so the loop cannot stall.
        CLOCK next = std::min({alarm_context_next_pending_clk(maincpu_alarm_context), target, fake.next_frame_end});
        maincpu_clk = next > maincpu_clk ? next : maincpu_clk + 1;
    }
}

// A key event as the keyboard records it: 16 rows of 4 bytes.
void press(CLOCK clk, int value)
{
    // Time is advanced first, so the event carries the requested clock. Then the state changes
    // just as the key handler changes it in playback.
    run_until(clk);
    Bytes rows(64, 0);
    rows[0] = (BYTE)value;
    apply_key(value);
    ASSERT_EQ(event_record(EVENT_KEYBOARD_MATRIX, rows.data(), (unsigned int)rows.size()), 0);
}

Bytes le32(DWORD v)
{
    // Lowest byte first: 2000 becomes 0xd0, 7, 0, 0.
    return {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
}

// One raw record of the EVENT module.
Bytes rec(DWORD type, DWORD clk, const Bytes &data, DWORD size_field = 0xffffffffu)
{
    // A record is type, clock and size, four bytes each, followed by the data. The default
    // size_field means the real data length; damaged files pass a length that does not match.
    Bytes b = le32(type);
    Bytes c = le32(clk);
    Bytes s = le32(size_field != 0xffffffffu ? size_field : (DWORD)data.size());
    b.insert(b.end(), c.begin(), c.end());
    b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes text(const char *s)
{
    // The extra byte keeps the terminating zero, which separates strings inside an event's data.
    return Bytes(s, s + std::strlen(s) + 1);
}

Bytes key_data(int value)
{
    // The same 64 byte layout that press() records, with the value in the first byte.
    Bytes rows(64, 0);
    rows[0] = (BYTE)value;
    return rows;
}

// A snapshot file with the fake machine's module and the given EVENT module bytes.
void write_history_file(const std::string &path, const Bytes &event_module, CLOCK clk = 1000)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "FAKE", 1, 0);
    // Clock, state and frame end, in the order in which fake_read() takes them back.
    snapshot_module_write_dword(m, clk);
    snapshot_module_write_dword(m, 0);
    snapshot_module_write_dword(m, clk + frame);
    snapshot_module_close(m);
    // The EVENT module is written byte for byte, so a test can store records that the history
    // itself would not produce.
    m = snapshot_module_create(s, "EVENT", 0, 0);
    snapshot_module_write_byte_array(m, event_module.data(), (unsigned int)event_module.size());
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
}

struct Record {
    DWORD type;
    CLOCK clk;
    Bytes data;
};

// The records of the EVENT module in a snapshot file, read raw.
std::vector<Record> records_in(const std::string &path)
{
    std::vector<Record> out;
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        // A file that cannot be opened gives an empty list, so callers check the size before
        // indexing.
        return out;
    }
    snapshot_module_t *m = snapshot_module_open(s, "EVENT", &major, &minor);
    DWORD type, clk, size;
    // Reads until no further header fits, and so goes past end events. That makes the empty tail
    // record visible, which the history's own reader does not reach.
    while (m != nullptr && snapshot_module_read_dword(m, &type) == 0 && snapshot_module_read_dword(m, &clk) == 0
           && snapshot_module_read_dword(m, &size) == 0) {
        Bytes d(size);
        // A record whose data is cut off is dropped, and reading stops there.
        if (size > 0 && snapshot_module_read_byte_array(m, d.data(), size) < 0) {
            break;
        }
        out.push_back({type, clk, d});
    }
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    snapshot_close(s);
    return out;
}

Bytes slurp(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string &p, const Bytes &b)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

// The modules under test keep global state, so they are set up once for the suite. Each test gets
// a fresh fake machine, default settings and its own directory.
struct EventFixture : ::testing::Test {
    std::string dir;

    static void SetUpTestSuite()
    {
        resources_init("C64");
        cmdline_init();
        maincpu_alarm_context = alarm_context_new("MainCPU");
        maincpu_clk_guard = clk_guard_new(&maincpu_clk, guard_limit);
        // With the frame length as base, frame ends keep their spacing across a rebase.
        clk_guard_set_clk_base(maincpu_clk_guard, frame);
        // The machine's own warp is registered first, so it runs last, after the history's.
        clk_guard_add_callback(maincpu_clk_guard, rebase_alarms, nullptr);
        event_resources_init();
        event_cmdline_options_init();
        // The host table is installed before event_init().
        event_set_host(&fake_host);
        event_init();
    }

    void SetUp() override
    {
        fake = Fake();
        resources_set_defaults();
        char tmpl[] = "/tmp/zuvo-event-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Set after the defaults, which would otherwise put the directory back to the current one.
        resources_set_string("EventSnapshotDir", dir.c_str());
        maincpu_clk = 1000;
        fake.next_frame_end = maincpu_clk + frame;
    }

    void TearDown() override
    {
        // The result is ignored, since a test may end without a playback running.
        event_playback_stop();
        event_shutdown();
        // The alarm context outlives the test, so leftovers would fire in the next one. Unsetting
        // slot 0 again and again empties the table, because the last slot moves into the hole.
        while (maincpu_alarm_context->num_pending_alarms > 0) {
            alarm_unset(maincpu_alarm_context->pending_alarms[0].alarm);
        }
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string path(const char *name) const { return dir + "/" + name; }

    void start(int mode)
    {
        ASSERT_EQ(resources_set_int("EventStartMode", mode), 0);
        // A successful return only means that the start was requested. The snapshot work happens
        // in the trap, and a start by reset also needs the reset carried out.
        ASSERT_EQ(event_record_start(), 0);
        run_trap();
        finish_reset();
        ASSERT_EQ(event_record_active(), 1);
    }

    void stop()
    {
        // The end snapshot is written in the trap, so recording is still active between these two
        // lines.
        ASSERT_EQ(event_record_stop(), 0);
        run_trap();
        ASSERT_EQ(event_record_active(), 0);
    }

    // Starts playing end.zsf on a scrambled machine.
    void begin_playback()
    {
        fake.calls.clear();
        fake.times.clear();
        // Clock and state are filled with wrong values. If playback did not restore the machine,
        // the comparison of states would fail.
        fake.state = 0xdeadbeef;
        maincpu_clk = 77;
        fake.next_frame_end = 77 + frame;
        ASSERT_EQ(event_playback_start(), 0);
        run_trap();
        ASSERT_EQ(event_playback_active(), 1);
    }

    // Plays end.zsf to its end; the handler calls.
    std::vector<Call> play()
    {
        begin_playback();
        // The cap turns a playback that never ends into a failed check instead of a hang.
        for (int i = 0; i < 20000 && event_playback_active(); i++) {
            run_until(maincpu_clk + frame);
        }
        return fake.calls;
    }
};

TEST_F(EventFixture, SettingsAndOption)
{
    const char *s = nullptr;
    int mode = -1, include = -1;
    // SetUp pointed the directory at a temporary one, so the defaults are restored before they are
    // checked.
    resources_set_defaults();
    resources_get_string("EventSnapshotDir", &s);
    EXPECT_STREQ(s, "./");
    resources_get_string("EventStartSnapshot", &s);
    EXPECT_STREQ(s, "start.zsf");
    resources_get_string("EventEndSnapshot", &s);
    EXPECT_STREQ(s, "end.zsf");
    resources_get_int("EventStartMode", &mode);
    resources_get_int("EventImageInclude", &include);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(include, 1);

    struct DirCase {
        const char *in, *out;
    };
    // A slash is added only where it is missing, so a path can be built by plain joining.
    for (const DirCase &c : {DirCase{"hist", "hist/"}, DirCase{"hist/", "hist/"}, DirCase{"/a/b", "/a/b/"}}) {
        resources_set_string("EventSnapshotDir", c.in);
        resources_get_string("EventSnapshotDir", &s);
        EXPECT_STREQ(s, c.out) << c.in;
    }

    struct ModeCase {
        int value, result, after;
    };
    // Modes 0 to 3 are accepted. A refused value leaves the previous one, so the cases depend on
    // their order: 4 and -1 both leave the 3 set before them.
    for (const ModeCase &c : {ModeCase{3, 0, 3}, ModeCase{4, -1, 3}, ModeCase{-1, -1, 3}, ModeCase{1, 0, 1}}) {
        EXPECT_EQ(resources_set_int("EventStartMode", c.value), c.result) << c.value;
        resources_get_int("EventStartMode", &mode);
        EXPECT_EQ(mode, c.after) << c.value;
    }

    // The option only asks for playback; it starts in the CPU's first trap.
    char arg0[] = "zuvo", a1[] = "-playback";
    char *argv[] = {arg0, a1, nullptr};
    int argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_NE(fake.trap, nullptr);
    EXPECT_EQ(event_playback_active(), 0);
    // The request is dropped, since this test does not go on to play anything.
    fake.trap = nullptr;
}

TEST_F(EventFixture, AppendingRules)
{
    // With no recording running the call returns 1, which tells it apart from success.
    EXPECT_EQ(event_record(EVENT_KEYBOARD_MATRIX, nullptr, 0), 1);

    event_list_state_t list;
    event_list_init(&list);
    BYTE data[3] = {1, 2, 3};
    maincpu_clk = 4242;
    for (unsigned int type = 0; type <= 18; type++) {
        event_record_in_list(&list, type, data, sizeof data);
    }
    std::vector<unsigned int> kept;
    // The node at current is the empty tail and not an event, so the walk stops before it.
    for (event_node_t *n = list.base; n != list.current; n = n->next) {
        kept.push_back(n->type);
        EXPECT_EQ(n->clk, 4242u);
        EXPECT_EQ(n->size, 3u);
        // These types are kept without data even when the caller passes some.
        bool no_data = n->type == 0 || n->type == 11 || n->type == 15;
        if (no_data) {
            EXPECT_EQ(n->data, nullptr) << n->type;
        } else {
            ASSERT_NE(n->data, nullptr) << n->type;
            // The node has its own copy, so the caller may reuse its buffer.
            EXPECT_NE(n->data, (void *)data);
            EXPECT_EQ(std::memcmp(n->data, data, 3), 0);
        }
    }
    // Types 9, 13, 17 and 18 are missing: the list drops them.
    EXPECT_EQ(kept, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16}));
    // The tail is empty and ends the list.
    EXPECT_EQ(list.current->type, 0u);
    EXPECT_EQ(list.current->next, nullptr);
    event_list_clear(&list);
}

TEST_F(EventFixture, RecordThenPlayBackFromStartSnapshot)
{
    fake.state = 7;
    start(EVENT_START_MODE_FILE_SAVE);
    EXPECT_EQ(fake.recording, 1);
    press(5000, 1);
    press(300000, 2);
    BYTE joy[5] = {9, 0, 0, 0, 0};
    // This shares clock 300000 with the key before it. Playback must deliver both, in the order in
    // which they were recorded.
    event_record(EVENT_JOYSTICK_VALUE, joy, sizeof joy);
    press(1500000, 3);
    run_until(2500000);
    stop();
    EXPECT_EQ(fake.recording, 0);
    // Kept now because playback overwrites both the clock and the state.
    const CLOCK end_clk = maincpu_clk;
    const DWORD end_state = fake.state;
    // Seconds shown while recording: at 1000, 1000 + 1 s, 1000 + 2 s.
    EXPECT_EQ(fake.times, (std::vector<std::pair<unsigned int, unsigned int>>{{0, 0}, {1, 0}, {2, 0}}));

    std::vector<Call> calls = play();
    EXPECT_EQ(calls, (std::vector<Call>{{1, 5000, 1}, {1, 300000, 2}, {3, 300000, 9}, {1, 1500000, 3}}));
    EXPECT_EQ(fake.state, end_state);
    EXPECT_EQ(event_playback_active(), 0);
    EXPECT_EQ(fake.playing, 0);
    EXPECT_EQ(fake.version, "2.3");
    // In playback the total is known from the start, so it reads 2 throughout, where recording
    // showed 0.
    EXPECT_EQ(fake.times, (std::vector<std::pair<unsigned int, unsigned int>>{{0, 2}, {1, 2}, {2, 2}}));

    // The start snapshot's name and the version travel in the initial event.
    std::vector<Record> recs = records_in(path("end.zsf"));
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs[0].type, (DWORD)EVENT_INITIAL);
    // The first byte is the kind of start, 0 for a snapshot file. The snapshot's name and the
    // version follow, each ending in zero.
    EXPECT_EQ(recs[0].data, cat({{0}, text("start.zsf"), text("2.3")}));
    // The stop's end event and the empty tail are both written.
    EXPECT_EQ(recs[recs.size() - 2].type, 0u);
    EXPECT_EQ(recs[recs.size() - 2].clk, end_clk);
    EXPECT_EQ(recs.back().type, 0u);
    // The tail was never stamped, so its clock is 0.
    EXPECT_EQ(recs.back().clk, 0u);

    // A history read back holds rebuilt seconds; writing it again drops them.
    std::string again = path("again.zsf");
    // Read and write are called directly, without playback, so that only storing and reloading can
    // change the records.
    ASSERT_EQ(fake_read(path("end.zsf").c_str(), 1), 0);
    ASSERT_EQ(fake_write(again.c_str(), 1, 1, 1), 0);
    std::vector<Record> recs2 = records_in(again);
    recs.pop_back();  // the reader stops at the first end event
    ASSERT_EQ(recs2.size(), recs.size());
    for (size_t i = 0; i < recs.size(); i++) {
        EXPECT_NE(recs2[i].type, (DWORD)EVENT_TIMESTAMP);
        EXPECT_EQ(recs2[i].type, recs[i].type);
        EXPECT_EQ(recs2[i].clk, recs[i].clk);
        EXPECT_EQ(recs2[i].data, recs[i].data);
    }
}

TEST_F(EventFixture, HistoryBeginningWithHardReset)
{
    start(EVENT_START_MODE_RESET);
    EXPECT_EQ(fake.hard_resets, 1);
    EXPECT_EQ(maincpu_clk, 6u);
    press(50000, 1);
    run_until(100000);
    // A reset as machine_trigger_reset records it, then the CPU resets.
    BYTE mode[4] = {0, 0, 0, 0};
    ASSERT_EQ(event_record(EVENT_RESETCPU, mode, sizeof mode), 0);
    // The next press() carries the reset out before it runs to its clock. Clocks in this history
    // therefore go down, from 100000 to 70000.
    fake.reset_pending = true;
    press(70000, 2);
    run_until(90000);
    stop();
    const DWORD end_state = fake.state;

    std::vector<Call> calls = play();
    // One hard reset came from starting the recording and one from starting playback.
    EXPECT_EQ(fake.hard_resets, 2);
    EXPECT_EQ(calls, (std::vector<Call>{{1, 50000, 1}, {8, 100000, 0}, {1, 70000, 2}}));
    EXPECT_EQ(fake.state, end_state);
    EXPECT_EQ(event_playback_active(), 0);
    std::vector<Record> recs = records_in(path("end.zsf"));
    ASSERT_FALSE(recs.empty());
    // Start kind 2 has no snapshot to name, so the version follows the first byte directly.
    EXPECT_EQ(recs[0].data, cat({{2}, text("2.3")}));
}

TEST_F(EventFixture, HistoryAcrossClockRebase)
{
    // Starts a little over two seconds below the limit, so that seconds and keys fall on both
    // sides of the rebase.
    maincpu_clk = guard_limit - 2 * (CLOCK)cps - 12345;
    fake.next_frame_end = maincpu_clk + frame;
    const CLOCK t0 = maincpu_clk;
    start(EVENT_START_MODE_FILE_SAVE);
    press(t0 + 1000, 1);
    press(t0 + 1500000, 2);
    run_until(guard_limit + frame);  // the frame end past the limit rebases
    // Shows that the rebase took place; without it the rest would test an ordinary recording.
    ASSERT_LT(maincpu_clk, 0x200000u);
    const CLOCK low = maincpu_clk;
    press(low + 5000, 3);
    press(low + 1200000, 4);
    run_until(low + 1300000);
    stop();
    const size_t recorded_seconds = fake.times.size();
    ASSERT_GE(recorded_seconds, 3u);

    std::vector<Record> recs = records_in(path("end.zsf"));
    // The history marks the rebase with an event of its own, since clocks after it are lower than
    // those before.
    EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [](const Record &r) { return r.type == EVENT_OVERFLOW; }));

    // Start from the same machine: playback rebases at the same frame end.
    std::vector<Call> calls = play();
    // Keys after the rebase come back at their low clocks, so playback has to cross the rebase
    // before it delivers them.
    EXPECT_EQ(calls, (std::vector<Call>{{1, t0 + 1000, 1}, {1, t0 + 1500000, 2}, {1, low + 5000, 3},
                                        {1, low + 1200000, 4}}));
    EXPECT_EQ(event_playback_active(), 0);
    // Every recorded second comes back once, numbered in order, with the total rebuilt.
    ASSERT_EQ(fake.times.size(), recorded_seconds);
    for (size_t i = 0; i < fake.times.size(); i++) {
        EXPECT_EQ(fake.times[i].first, i);
        EXPECT_EQ(fake.times[i].second, recorded_seconds - 1);
    }
}

TEST_F(EventFixture, FailedEndSnapshotKeepsRecording)
{
    start(EVENT_START_MODE_FILE_SAVE);
    press(5000, 1);
    fake.write_fails = true;
    // Still succeeds, because the write is attempted only in the trap.
    ASSERT_EQ(event_record_stop(), 0);
    run_trap();
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0], "Could not create end snapshot file " + dir + "/end.zsf.");
    EXPECT_EQ(event_record_active(), 1);
    EXPECT_EQ(fake.recording, 1);
    // Seconds go on after the failed stop.
    size_t seconds = fake.times.size();
    fake.write_fails = false;
    // Running to 2100000 passes the marks at 986248 and 1971496, so the seconds must have been
    // shown again.
    press(2100000, 2);
    EXPECT_GT(fake.times.size(), seconds);
    run_until(2200000);
    stop();

    std::vector<Call> calls = play();
    // The second key is reached, so the failed stop left nothing in the history that ends playback
    // early.
    EXPECT_EQ(calls, (std::vector<Call>{{1, 5000, 1}, {1, 2100000, 2}}));
    EXPECT_EQ(event_playback_active(), 0);
}

TEST_F(EventFixture, ContinueFromEndSnapshotAndMilestones)
{
    start(EVENT_START_MODE_FILE_SAVE);
    press(5000, 1);
    run_until(6000);
    stop();

    maincpu_clk = 99;  // mode 1 takes the machine from the end snapshot
    start(EVENT_START_MODE_FILE_LOAD);
    // 6000 is where the first recording stopped, not the 99 set above.
    EXPECT_EQ(maincpu_clk, 6000u);
    press(8000, 2);
    ASSERT_EQ(event_record_set_milestone(), 0);
    run_trap();
    const DWORD milestone_state = fake.state;
    press(9000, 3);  // undone by going back to the milestone
    ASSERT_EQ(event_record_reset_milestone(), 0);
    run_trap();
    ASSERT_EQ(event_record_active(), 1);
    // Going back restores the clock and state of the milestone and keeps recording from there.
    EXPECT_EQ(maincpu_clk, 8000u);
    EXPECT_EQ(fake.state, milestone_state);
    press(12000, 4);
    run_until(13000);
    stop();
    const DWORD end_state = fake.state;

    std::vector<Call> calls = play();
    // Keys from both recordings are in one history, and key 3, pressed after the milestone, is
    // gone.
    EXPECT_EQ(calls, (std::vector<Call>{{1, 5000, 1}, {1, 8000, 2}, {1, 12000, 4}}));
    EXPECT_EQ(fake.state, end_state);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(EventFixture, RecordingOverPlaybackFromItsPosition)
{
    start(EVENT_START_MODE_FILE_SAVE);
    press(5000, 1);
    press(20000, 2);
    press(30000, 3);
    run_until(40000);
    stop();

    begin_playback();
    // Far enough for the first key but short of the second at 20000.
    run_until(10000);
    ASSERT_EQ(fake.calls.size(), 1u);
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_PLAYBACK), 0);
    ASSERT_EQ(event_record_start(), 0);
    // Playback ends inside the call, while recording begins only in the trap.
    EXPECT_EQ(event_playback_active(), 0);
    run_trap();
    ASSERT_EQ(event_record_active(), 1);
    press(15000, 4);
    run_until(16000);
    stop();

    std::vector<Call> calls = play();
    // The keys at 20000 and 30000 lay after the takeover and are cut off; the new key takes their
    // place.
    EXPECT_EQ(calls, (std::vector<Call>{{1, 5000, 1}, {1, 15000, 4}}));
    EXPECT_EQ(event_playback_active(), 0);
}

TEST_F(EventFixture, RefusedInTheWrongState)
{
    EXPECT_EQ(event_record_stop(), -1);
    EXPECT_EQ(event_record_set_milestone(), -1);
    EXPECT_EQ(event_record_reset_milestone(), -1);
    EXPECT_EQ(event_playback_stop(), -1);
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_PLAYBACK), 0);
    EXPECT_EQ(event_record_start(), -1);  // mode 3 needs a playback
    ASSERT_EQ(resources_set_int("EventStartMode", EVENT_START_MODE_FILE_SAVE), 0);
    fake.autostart = 1;
    EXPECT_EQ(event_record_start(), -1);
    EXPECT_EQ(event_playback_start(), -1);
    fake.autostart = 0;
    // None of the refused calls left a trap behind that would take effect later.
    EXPECT_EQ(fake.trap, nullptr);
    start(EVENT_START_MODE_FILE_SAVE);
    EXPECT_EQ(event_record_start(), -1);
    EXPECT_EQ(event_playback_start(), -1);
    ASSERT_EQ(event_record_stop(), 0);
    EXPECT_EQ(event_record_stop(), -1);  // one stop at a time
    // Carries out the accepted stop, so that the test does not end halfway through it.
    run_trap();
}

TEST_F(EventFixture, StartFailuresAreReported)
{
    // One failing start: what is missing, how it is begun and the exact message expected.
    struct Case {
        const char *name;
        int mode;          // -1: playback
        bool make_end;     // a valid end.zsf exists
        bool write_fails;
        std::string message;
    };
    const std::string d = dir + "/";
    const Case cases[] = {
        {"start snapshot", EVENT_START_MODE_FILE_SAVE, false, true, "Could not create start snapshot file " + d + "start.zsf."},
        {"end snapshot to continue", EVENT_START_MODE_FILE_LOAD, false, false, "Error reading end snapshot file " + d + "end.zsf."},
        {"end snapshot to play", -1, false, false, "Could not open end snapshot file " + d + "end.zsf."},
        {"start snapshot to play", -1, true, false,
         "Error reading start snapshot file. Tried " + d + "gone.zsf and " + d + "start.zsf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.errors.clear();
        // Each case sees an end.zsf only if it makes one itself.
        std::remove((d + "end.zsf").c_str());
        if (c.make_end) {
            // The history names gone.zsf, which does not exist, and there is no start.zsf either.
            // The message must list both attempts.
            write_history_file(d + "end.zsf", cat({rec(5, 1000, cat({{0}, text("gone.zsf"), text("2.3")})),
                                                   rec(0, 2000, {})}));
        }
        fake.write_fails = c.write_fails;
        if (c.mode >= 0) {
            resources_set_int("EventStartMode", c.mode);
            // The request succeeds in each case; the failure comes from the trap and is reported
            // through the error callback.
            ASSERT_EQ(event_record_start(), 0);
        } else {
            ASSERT_EQ(event_playback_start(), 0);
        }
        run_trap();
        ASSERT_EQ(fake.errors.size(), 1u);
        EXPECT_EQ(fake.errors[0], c.message);
        EXPECT_EQ(event_record_active(), 0);
        EXPECT_EQ(event_playback_active(), 0);
        // -1 and 0 both pass: the display was either never told or was switched off again.
        EXPECT_TRUE(fake.recording <= 0 && fake.playing <= 0);
    }
}

TEST_F(EventFixture, RecordedStartSnapshotNameStaysInTheDirectory)
{
    fake_write(path("start.zsf").c_str(), 1, 1, 0);
    write_history_file(path("end.zsf"), cat({rec(5, 1000, cat({{0}, text("../evil.zsf"), text("2.3")})),
                                             rec(1, 3000, key_data(5)), rec(0, 4000, {})}));
    std::vector<Call> calls = play();
    // The only path tried is start.zsf in the history directory. A recorded name that climbs out
    // of it never reaches read_snapshot.
    EXPECT_EQ(fake.reads, (std::vector<std::string>{path("start.zsf")}));
    EXPECT_EQ(calls, (std::vector<Call>{{1, 3000, 5}}));
}

TEST_F(EventFixture, ImageIncludedOnceAndRestoredOnPlayback)
{
    const std::string a = path("a.d64"), b = path("b.d64");
    Bytes bytes_a(300), bytes_b(40, 0x5a);
    for (size_t i = 0; i < bytes_a.size(); i++) {
        // A varied pattern, so that shifted or cut contents would not compare equal.
        bytes_a[i] = (BYTE)(i * 7);
    }
    spit(a, bytes_a);
    spit(b, bytes_b);

    start(EVENT_START_MODE_FILE_SAVE);
    run_until(2000);
    event_record_attach_image(8, a.c_str(), 0);
    run_until(3000);
    // The same file in a second unit, to check that its contents are not stored again.
    event_record_attach_image(9, a.c_str(), 1);
    event_record_attach_image(1, b.c_str(), 0);
    run_until(4000);
    stop();

    std::vector<Record> attaches;
    for (const Record &r : records_in(path("end.zsf"))) {
        if (r.type == EVENT_ATTACHIMAGE) {
            attaches.push_back(r);
        }
    }
    ASSERT_EQ(attaches.size(), 3u);
    // Unit and the flag passed in, then the path with its zero, then the file's bytes. The second
    // attach ends after the path.
    EXPECT_EQ(attaches[0].data, cat({{8, 0}, text(a.c_str()), bytes_a}));
    EXPECT_EQ(attaches[1].data, cat({{9, 1}, text(a.c_str())}));
    EXPECT_EQ(attaches[2].data, cat({{1, 0}, text(b.c_str()), bytes_b}));

    // Playback works from its own copies, so the originals may be gone.
    std::remove(a.c_str());
    std::remove(b.c_str());
    play();
    ASSERT_EQ(fake.attached.size(), 3u);
    EXPECT_EQ(fake.attached[0].first, 8u);
    EXPECT_EQ(fake.attached[1].first, 9u);
    EXPECT_EQ(fake.attached[2].first, 1u);
    // The attach without contents is given the copy restored for the first one.
    EXPECT_EQ(fake.attached[0].second, fake.attached[1].second);
    EXPECT_EQ(slurp(fake.attached[0].second), bytes_a);
    EXPECT_EQ(slurp(fake.attached[2].second), bytes_b);
    const std::string temp = fake.attached[0].second;
    // Shutting down deletes the restored copies. TearDown calls it once more, so it has to
    // tolerate a repeated call.
    event_shutdown();
    EXPECT_NE(access(temp.c_str(), F_OK), 0);
}

TEST_F(EventFixture, ImageByChecksum)
{
    const std::string a = path("disk.d64"), other = path("other.d64");
    spit(a, Bytes(100, 0x11));
    spit(other, Bytes(100, 0x22));
    const DWORD crc = crc32_file(a.c_str());
    resources_set_int("EventImageInclude", 0);

    start(EVENT_START_MODE_FILE_SAVE);
    run_until(2000);
    event_record_attach_image(8, a.c_str(), 1);
    run_until(3000);
    stop();
    std::vector<Record> recs = records_in(path("end.zsf"));
    auto it = std::find_if(recs.begin(), recs.end(), [](const Record &r) { return r.type == EVENT_ATTACHIMAGE; });
    ASSERT_NE(it, recs.end());
    // A zero byte stands where the path would be, followed by the checksum, lowest byte first, and
    // the file name without its directory.
    EXPECT_EQ(it->data, cat({{8, 1, 0}, le32(crc), text("disk.d64")}));

    // The user is asked until the file's checksum matches.
    fake.offered = {other, a};
    play();
    EXPECT_EQ(fake.attached, (std::vector<std::pair<unsigned int, std::string>>{{8, a}}));
    EXPECT_TRUE(fake.errors.empty());

    fake.attached.clear();
    fake.offered.clear();
    // No file is offered this time. The image is left out with an error, and nothing is attached
    // in its place.
    play();
    EXPECT_TRUE(fake.attached.empty());
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(fake.errors[0], "Image wasn't attached. Playback will probably get out of sync.");
}

TEST_F(EventFixture, UnknownTypesAreLoggedAndSkipped)
{
    fake_write(path("start.zsf").c_str(), 1, 1, 0);
    write_history_file(path("end.zsf"), cat({rec(5, 1000, cat({{0}, text("start.zsf"), text("2.3")})),
                                             rec(12, 2000, {1, 2}), rec(1, 3000, key_data(4)), rec(0, 4000, {})}));
    testing::internal::CaptureStdout();
    std::vector<Call> calls = play();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unknow event type 12."), std::string::npos) << out;
    // The key after the unknown event still arrives at its own clock.
    EXPECT_EQ(calls, (std::vector<Call>{{1, 3000, 4}}));
    EXPECT_EQ(event_playback_active(), 0);
}

// Damaged EVENT modules are refused whole: the history in memory stays as it was.
TEST_F(EventFixture, DamagedHistoriesAreRefused)
{
    const Bytes init = rec(5, 1000, cat({{0}, text("start.zsf"), text("2.3")}));
    const Bytes end = rec(0, 9000, {});
    Bytes many_resets;
    // Each reset closes a stretch of about 4.29 billion cycles, or 4359 seconds. A thousand of
    // them would mean rebuilding over four million seconds from a small file.
    for (int i = 0; i < 1000; i++) {
        many_resets = cat({many_resets, rec(8, 0xfffffff0u, {1, 0, 0, 0})});
    }
    struct Case {
        const char *name;
        Bytes module;
    };
    // Each module breaks one rule: a missing end, a header or data that does not fit, data too
    // short for its type, or a string without its zero. In the cut header the clock stops after
    // two of its four bytes.
    const Case cases[] = {
        {"no end event", cat({init, rec(1, 2000, key_data(1))})},
        {"cut in a record header", cat({init, Bytes{1, 0, 0, 0, 0xd0, 7}})},
        {"huge size field", cat({init, rec(1, 2000, Bytes(10, 1), 0xfffffff0u), end})},
        {"data past the end", cat({init, rec(1, 2000, Bytes(50, 1), 100)})},
        {"short keyboard event", cat({init, rec(1, 2000, {1, 2, 3, 4}), end})},
        {"short reset event", cat({init, rec(8, 2000, {1, 0}), end})},
        {"short joystick event", cat({init, rec(3, 2000, {1, 2}), end})},
        {"image path without zero", cat({init, rec(10, 2000, {8, 0, 'a', 'b', 'c'}), end})},
        {"checksum record without name end", cat({init, rec(10, 2000, {8, 0, 0, 1, 2, 3, 4, 'x'}), end})},
        {"detach name without zero", cat({init, rec(6, 2000, {8, 'a', 'b'}), end})},
        {"seconds without end", cat({init, many_resets, end})},
    };

    // A good history first, to see that it survives.
    const std::string good = path("good.zsf");
    write_history_file(good, cat({init, rec(1, 2000, key_data(1)), end}));
    ASSERT_EQ(fake_read(good.c_str(), 1), 0);
    const std::string before = path("before.zsf");
    ASSERT_EQ(fake_write(before.c_str(), 1, 1, 1), 0);
    // The list in memory is not compared directly. It is written out and read back raw, and this
    // copy is the reference for each case.
    const std::vector<Record> kept = records_in(before);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = path("bad.zsf");
        write_history_file(bad, c.module);
        testing::internal::CaptureStdout();
        BYTE major, minor;
        snapshot_t *s = snapshot_open(bad.c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr);
        // Calls the module reader itself, without fake_read(), so the result can only come from
        // the EVENT module.
        EXPECT_EQ(event_snapshot_read_module(s, 1), -1);
        snapshot_close(s);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Event"), std::string::npos) << out;

        const std::string after = path("after.zsf");
        ASSERT_EQ(fake_write(after.c_str(), 1, 1, 1), 0);
        std::vector<Record> now = records_in(after);
        ASSERT_EQ(now.size(), kept.size());
        // The same history must survive all cases, including the failed playback that ends the
        // previous round.
        for (size_t i = 0; i < now.size(); i++) {
            EXPECT_EQ(now[i].type, kept[i].type);
            EXPECT_EQ(now[i].data, kept[i].data);
        }

        // As an end snapshot it does not play.
        fake.errors.clear();
        // The same bad file is now used as the end snapshot, to check the message a user would
        // get.
        std::rename(bad.c_str(), path("end.zsf").c_str());
        testing::internal::CaptureStdout();
        ASSERT_EQ(event_playback_start(), 0);
        run_trap();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(event_playback_active(), 0);
        ASSERT_EQ(fake.errors.size(), 1u);
        EXPECT_EQ(fake.errors[0], "Could not find event section in end snapshot file.");
    }

    // A snapshot without the module leaves the history alone.
    snapshot_t *s = snapshot_create(path("plain.zsf").c_str(), 1, 0, "C64");
    snapshot_close(s);
    BYTE major, minor;
    s = snapshot_open(path("plain.zsf").c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    // An absent module counts as success, unlike a damaged one.
    EXPECT_EQ(event_snapshot_read_module(s, 1), 0);
    snapshot_close(s);
    ASSERT_EQ(fake_write(before.c_str(), 1, 1, 1), 0);
    EXPECT_EQ(records_in(before).size(), kept.size());
}

TEST_F(EventFixture, TruncatedAndCorruptEndSnapshots)
{
    start(EVENT_START_MODE_FILE_SAVE);
    press(5000, 1);
    run_until(6000);
    stop();
    const Bytes whole = slurp(path("end.zsf"));
    ASSERT_GT(whole.size(), 100u);

    struct Case {
        const char *name;
        Bytes file;
        const char *message;
    };
    // As long as the real file, so length alone does not give it away.
    Bytes garbage(whole.size());
    for (size_t i = 0; i < garbage.size(); i++) {
        garbage[i] = (BYTE)(i * 37 + 11);
    }
    // The top byte of the end event's size field (the file ends with the end event and the tail).
    Bytes flipped = whole;
    // The last 24 bytes are two records of 12 bytes without data. The size field starts 8 bytes
    // into the first, and its top byte is 3 further. Flipping it turns size 0 into 0xff000000.
    flipped[whole.size() - 24 + 8 + 3] ^= 0xff;
    const std::string cannot_open = "Could not open end snapshot file " + dir + "/end.zsf.";
    // A file that is cut, empty or garbage already fails to open. The flipped size gets past the
    // open and is noticed only when the EVENT module is read, hence the other message.
    const Case cases[] = {
        {"cut in the EVENT module", Bytes(whole.begin(), whole.end() - 30), cannot_open.c_str()},
        {"cut in the file header", Bytes(whole.begin(), whole.begin() + 10), cannot_open.c_str()},
        {"empty", Bytes{}, cannot_open.c_str()},
        {"garbage", garbage, cannot_open.c_str()},
        {"size field flipped", flipped, "Could not find event section in end snapshot file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the good file for this case; whole stays in memory as the source of the damaged
        // copies.
        spit(path("end.zsf"), c.file);
        fake.errors.clear();
        testing::internal::CaptureStdout();
        ASSERT_EQ(event_playback_start(), 0);
        run_trap();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(event_playback_active(), 0);
        ASSERT_EQ(fake.errors.size(), 1u);
        EXPECT_EQ(fake.errors[0], c.message);
    }
}

} // namespace
