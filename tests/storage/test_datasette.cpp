// The datasette against a hand-run main CPU clock, counting the pulses it gives CIA 1's FLAG line,
// with what it tells the status bar recorded.
// links fake_drive_status in place of zuvo_ui
#include "storage/tape_rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/chips/ciacore.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "frame/resources.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"
#include "support/fakes.h"

namespace {

// The tests play, record and wind TAP images without a running CPU. The fixture's run moves the
// main clock from alarm to alarm and notes when CIA 1 sees a FLAG pulse; a recording test adds to
// the clock itself between two writes. tap_bytes and long_pulse build the images, and attach hands
// out the tape's own state, from which the tests read mode, head position and counter. The chips
// and the datasette are set up once, so each test must leave the motor stopped and the tape out.
const trap_t test_traps[] = {
    { nullptr, 0, 0, { 0, 0, 0 }, nullptr, nullptr, nullptr },
};

const tape_init_t test_init = {
    0xb2, 0x90, 0x93, 0x29f, 0, 0xc1, 0xae, 0x277, 0xc6, test_traps, 288, 432, 440, 584, 592, 800,
};

constexpr long pal_cycles_per_second = 985248;

// A TAP of the given version holding `data` as its pulse bytes.
std::string tap_bytes(int version, const std::string &data)
{
    // The header has 20 bytes: 12 of signature, the version, three zeros and the data size, low
    // byte first. Hence the offsets 16 and 20 where files are read back; 5000 data bytes give the
    // size 88 13 00 00.
    std::string out = "C64-TAPE-RAW";
    out += (char)version;
    out += std::string(3, '\0');
    const size_t n = data.size();
    out += (char)(n & 0xff);
    out += (char)((n >> 8) & 0xff);
    out += (char)((n >> 16) & 0xff);
    out += (char)(n >> 24);
    return out + data;
}

// A long pulse of a version 1 image.
std::string long_pulse(unsigned int cycles)
{
    // A zero byte announces a 24-bit cycle count, low byte first: 5000 becomes 00 88 13 00. Higher
    // bits of the count would be lost.
    std::string p(1, '\0');
    p += (char)(cycles & 0xff);
    p += (char)((cycles >> 8) & 0xff);
    p += (char)((cycles >> 16) & 0xff);
    return p;
}

class Datasette : public ImageTest {
protected:
    static void SetUpTestSuite()
    {
        ImageTest::SetUpTestSuite();
        // Keeps the shared parts from being created twice if the suite is set up again in one
        // process.
        static bool once = false;
        if (!once) {
            once = true;
            resources_init("C64");
            traps_resources_init();
            datasette_resources_init();
            // Alarm context, clock guard and interrupt status come first, as the CIA and the
            // datasette work with them.
            maincpu_alarm_context = alarm_context_new("MainCPU");
            maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
            maincpu_int_status = interrupt_cpu_status_new();
            interrupt_cpu_status_init(maincpu_int_status, &last_opcode_info);
            cia1_setup_context(&machine_context);
            cia1_init(machine_context.cia1);
            mem_initialize_memory();
            tape_init(&test_init);
            datasette_init();
        }
    }

    void SetUp() override
    {
        ImageTest::SetUp();
        // The clock is set back for each test, which relies on TearDown having let the motor run
        // out.
        maincpu_clk = 1000;
        flags.clear();
        // Length played for a pulse whose length the image does not tell; the pulse test expects
        // it as 20000 and 20001.
        resources_set_int("DatasetteZeroGapDelay", 20000);
        resources_set_int("DatasetteSpeedTuning", 1);
    }

    void TearDown() override
    {
        datasette_set_motor(0);
        // The motor goes on for 32000 cycles after the line is off, so this run is long enough to
        // stop it before the tape is taken out.
        run(40000);
        tape_image_detach(1);
        ImageTest::TearDown();
    }

    tap_t *attach(const std::string &file)
    {
        EXPECT_EQ(tape_image_attach(1, file.c_str()), 0);
        // Null also when the file was attached as another kind of tape, whose data is no tap_t.
        if (tape_image_dev1 == nullptr || tape_image_dev1->type != TAPE_TYPE_TAP) {
            return nullptr;
        }
        // The tape image keeps ownership: the pointer must not be used after a detach.
        return static_cast<tap_t *>(tape_image_dev1->data);
    }

    tap_t *attach_bytes(int version, const std::string &data)
    {
        const std::string p = path("t.tap");
        write_file(p, tap_bytes(version, data));
        return attach(p);
    }

    // Runs the alarms up to `cycles` from now, noting the clock of every FLAG pulse.
    void run(CLOCK cycles)
    {
        const CLOCK end = maincpu_clk + cycles;
        // An alarm due exactly at the end still belongs to this run.
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= end) {
            // The clock stands at the alarm's own time, so the noted pulse times are exact to the
            // cycle.
            maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
            if (machine_context.cia1->irq_flags & CIA_IM_FLAG) {
                // Cleared at once; left set, the same pulse would be counted again at the next
                // alarm.
                machine_context.cia1->irq_flags &= ~CIA_IM_FLAG;
                flags.push_back(maincpu_clk);
            }
        }
        // However the alarms fell, the clock has moved on by exactly the cycles asked for.
        maincpu_clk = end;
    }

    std::string file_bytes(const std::string &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<CLOCK> flags;
};

TEST_F(Datasette, TheMotorStops32000CyclesAfterTheLineGoesOff)
{
    // 2000 pulses of 385 cycles last 770000 cycles, longer than the whole test, so a silent tape
    // means a stopped motor and not its end.
    tap_t *tap = attach_bytes(1, std::string(2000, '\x30'));
    ASSERT_NE(tap, nullptr);
    datasette_control(DATASETTE_CONTROL_START);
    // The processor port: bit 5 an output, low runs the motor.
    mem_store(0x00, 0x2f);
    // Bit 5 is clear in 0x17 and set in 0x37, the value used below to switch the motor off.
    mem_store(0x01, 0x17);
    EXPECT_EQ(datasette_motor_running(), 1);
    run(100000);
    const size_t played = flags.size();
    EXPECT_GT(played, 100u);
    for (int i = 0; i < 5; i++) {
        mem_store(0x01, 0x37);
        // Each pause is 1000 cycles short of the limit. Together they are far longer, so switching
        // on must cancel the pending stop and not just delay it.
        run(31000);
        mem_store(0x01, 0x17);
        run(1000);
    }
    EXPECT_EQ(datasette_motor_running(), 1);
    // Pulses went on all the time: 160000 cycles of 385-cycle pulses.
    EXPECT_GT(flags.size(), played + 400);
    mem_store(0x01, 0x37);
    // One cycle before the limit the motor must still be running.
    run(31999);
    EXPECT_EQ(datasette_motor_running(), 1);
    // It stops at the first pulse due after that.
    run(386);
    EXPECT_EQ(datasette_motor_running(), 0);
    const size_t stopped = flags.size();
    run(100000);
    EXPECT_EQ(flags.size(), stopped);
}

TEST_F(Datasette, PulsesPlayWithTheirRecordedLengths)
{
    struct {
        int version;
        std::string data;
        // Cycles between neighbouring pulses. The byte 0x30 gives 48 * 8 + 1 = 385. In version 0 a
        // zero byte stands for the set delay and gives 20001; in version 1 a long pulse plays its
        // count as it is, and a count of 0 is replaced by 20000.
        std::vector<CLOCK> gaps;
    } cases[] = {
        { 0, std::string("\x30\x00\x30\x30", 4), { 385, 20001, 385, 385 } },
        { 1, std::string("\x30", 1) + long_pulse(5000) + long_pulse(0) + "\x30\x30", { 385, 5000, 20000, 385, 385 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        flags.clear();
        tap_t *tap = attach_bytes(c.version, c.data);
        ASSERT_NE(tap, nullptr);
        datasette_control(DATASETTE_CONTROL_START);
        datasette_set_motor(1);
        run(100000);
        // There is one pulse more than there are gaps, since each gap lies between two of them.
        ASSERT_EQ(flags.size(), c.gaps.size() + 1);
        for (size_t i = 0; i < c.gaps.size(); i++) {
            EXPECT_EQ(flags[i + 1] - flags[i], c.gaps[i]) << i;
        }
        // The tape ran out: one more pulse, then stop.
        EXPECT_EQ(tap->mode, DATASETTE_CONTROL_STOP);
        datasette_set_motor(0);
        // Lets the motor stop before the next case puts in another tape.
        run(40000);
    }
}

TEST_F(Datasette, RecordedPulseBytes)
{
    struct {
        int version;
        CLOCK cycles;
        // Cycles are divided by 8 and cut: 8 gives 1, 2046 gives 255, and less than 8 writes
        // nothing. From 2047 on, version 1 writes a zero and the count, 0x0007ff as ff 07 00,
        // while version 0 has just the zero. A count too large for 24 bits is held at 0xffffff.
        std::string bytes;
    } cases[] = {
        { 1, 7, "" },
        { 1, 8, "\x01" },
        { 1, 2046, "\xff" },
        { 1, 2047, std::string("\x00\xff\x07\x00", 4) },
        { 0, 2047, std::string("\x00", 1) },
        { 1, 0x1000000 + 100, std::string("\x00\xff\xff\xff", 4) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cycles);
        const std::string p = path("rec.tap");
        write_file(p, tap_bytes(c.version, std::string(4, '\0')));
        tap_t *tap = attach(p);
        ASSERT_NE(tap, nullptr);
        datasette_control(DATASETTE_CONTROL_RECORD);
        datasette_set_motor(1);
        datasette_toggle_write_bit(1);
        // The clock is moved by hand, so the pulse from the first 1 to the second has exactly this
        // length.
        maincpu_clk += c.cycles;
        datasette_toggle_write_bit(0);
        datasette_toggle_write_bit(1);
        EXPECT_EQ(tap->current_file_seek_position, (int)c.bytes.size());
        datasette_set_motor(0);
        run(40000);
        // The file is read after the detach, when the recording has been written out to it.
        tape_image_detach(1);
        const std::string got = file_bytes(p);
        // A recording shorter than the old data leaves the rest in place: one byte is followed by
        // three of the four zeros.
        std::string want = c.bytes + std::string(4, '\0').substr(std::min<size_t>(4, c.bytes.size()));
        EXPECT_EQ(got.substr(20), want);
        // The size field follows the longer of the old data and the recording.
        const unsigned int size = (BYTE)got[16] | ((BYTE)got[17] << 8);
        EXPECT_EQ(size, std::max<size_t>(4, c.bytes.size()));
    }
}

TEST_F(Datasette, RecordingWritesAtTheTapePosition)
{
    // Playing filled the window far ahead of the head; the recording starts at the head.
    tap_t *tap = attach_bytes(1, std::string(5000, '\x30'));
    ASSERT_NE(tap, nullptr);
    datasette_control(DATASETTE_CONTROL_START);
    datasette_set_motor(1);
    run(32000 + 100 * 385);
    // Read before recording starts; the bounds below make sure that the tape has moved but is
    // still far from its end.
    const int head = tap->current_file_seek_position;
    ASSERT_GT(head, 50);
    ASSERT_LT(head, 200);
    datasette_control(DATASETTE_CONTROL_RECORD);
    datasette_toggle_write_bit(1);
    // 80 cycles are 10 units of 8, the byte 0x0a expected at the head.
    maincpu_clk += 80;
    datasette_toggle_write_bit(1);
    datasette_set_motor(0);
    run(40000);
    tape_image_detach(1);
    const std::string got = file_bytes(path("t.tap"));
    EXPECT_EQ(got[20 + head], '\x0a');
    // The byte behind the new pulse and the length of the file show that nothing was inserted or
    // cut off.
    EXPECT_EQ(got[20 + head + 1], '\x30');
    EXPECT_EQ(got.size(), 20u + 5000u);
}

TEST_F(Datasette, RecordOnAReadOnlyTapeChangesNothing)
{
    tap_t *tap = attach_bytes(1, std::string(100, '\x30'));
    ASSERT_NE(tap, nullptr);
    // Set on the open tape, so the file's own permissions play no part.
    tap->read_only = 1;
    datasette_control(DATASETTE_CONTROL_START);
    datasette_control(DATASETTE_CONTROL_RECORD);
    // The refused button leaves the tape playing.
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_START);
    datasette_set_motor(1);
    datasette_toggle_write_bit(1);
    maincpu_clk += 100;
    datasette_toggle_write_bit(1);
    // With no change noted, the two write signals have recorded nothing.
    EXPECT_EQ(tap->has_changed, 0);
}

TEST_F(Datasette, CounterFollowsTheReels)
{
    // Ten minutes of one-second pauses.
    std::string data;
    for (int i = 0; i < 600; i++) {
        data += long_pulse(pal_cycles_per_second);
    }
    tap_t *tap = attach_bytes(1, data);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->counter, 0);
    datasette_control(DATASETTE_CONTROL_START);
    datasette_set_motor(1);
    run(32000 + 60 * pal_cycles_per_second + 10);
    EXPECT_EQ(tap->counter, 21);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    run(600 * pal_cycles_per_second);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_STOP);
    // Ten minutes give 184, not ten times the 21 of the first minute: the take-up reel grows and
    // turns ever more slowly.
    EXPECT_EQ(tap->counter, 184);

    datasette_control(DATASETTE_CONTROL_RESET_COUNTER);
    EXPECT_EQ(tap->counter, 0);
    datasette_control(DATASETTE_CONTROL_REWIND);
    // Small steps catch the first change of the counter, which has to go from 000 to 999; the
    // limit ends the loop if it stays at 0.
    for (int i = 0; i < 10000 && tap->counter == 0; i++) {
        run(1000);
    }
    EXPECT_EQ(tap->counter, 999);
    // Rewinding ends in stop at the start of the tape.
    run(600 * pal_cycles_per_second);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_STOP);
    EXPECT_EQ(tap->current_file_seek_position, 0);
    EXPECT_EQ(tap->cycle_counter, 0);
}

TEST_F(Datasette, ReversingInALongGapWindsBackWhatWasWound)
{
    tap_t *tap = attach_bytes(1, long_pulse(300000) + "\x30\x30");
    ASSERT_NE(tap, nullptr);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    datasette_set_motor(1);
    run(1000);
    // One step of the 300000-cycle gap: 100000 cycles, 12500 counter units.
    EXPECT_EQ(tap->cycle_counter, 12500);
    // The head is already behind the whole pulse although only a third of it has been wound, so
    // the position alone does not tell where the tape is.
    EXPECT_EQ(tap->current_file_seek_position, 4);
    datasette_control(DATASETTE_CONTROL_REWIND);
    run(1000);
    EXPECT_EQ(datasette_last_direction(), -1);
    // Only the step taken is wound back. Taking off the full gap, 37500 units, would bring the
    // count to -25000.
    EXPECT_EQ(tap->cycle_counter, 0);
    EXPECT_EQ(tap->current_file_seek_position, 0);
}

TEST_F(Datasette, RewindingFindsLongPulsesWhoseCountsHoldZeros)
{
    // Count bytes 00 00 01 would look like a pulse marker four bytes before the head.
    const std::string data = std::string("\x30\x31\x32", 3) + long_pulse(0x10000) + "\x33" + long_pulse(0x20100);
    tap_t *tap = attach_bytes(1, data);
    ASSERT_NE(tap, nullptr);
    const int total = tap->cycle_counter_total;
    // Each pulse is divided by 8 and cut on its own before adding: 48 + 49 + 50 + 8192 + 51 +
    // 16416 = 24806.
    EXPECT_EQ(total, (0x30 * 8 + 1) / 8 + (0x31 * 8 + 1) / 8 + (0x32 * 8 + 1) / 8 + 0x10000 / 8 + (0x33 * 8 + 1) / 8
                         + 0x20100 / 8);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    datasette_set_motor(1);
    run(5000000);
    ASSERT_EQ(tap->current_file_seek_position, (int)data.size());
    EXPECT_EQ(tap->cycle_counter, total);
    datasette_control(DATASETTE_CONTROL_REWIND);
    run(5000000);
    EXPECT_EQ(tap->current_file_seek_position, 0);
    // Any pulse read differently backwards than forwards would leave a remainder here.
    EXPECT_EQ(tap->cycle_counter, 0);
}

TEST_F(Datasette, SnapshotKeepsTheRewindingTape)
{
    std::string data;
    for (int i = 0; i < 50; i++) {
        data += long_pulse(400000);
    }
    tap_t *tap = attach_bytes(1, data);
    ASSERT_NE(tap, nullptr);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    datasette_set_motor(1);
    run(300000);
    datasette_control(DATASETTE_CONTROL_REWIND);
    // Long enough for the direction to turn, so the snapshot catches a tape in the middle of
    // rewinding.
    run(3000);
    ASSERT_EQ(datasette_last_direction(), -1);
    const int pos = tap->current_file_seek_position;
    const int cycles = tap->cycle_counter;

    const std::string snap = path("s.vsf");
    snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    // The 1 puts the tape image itself into the snapshot, which is what the unpacked file is
    // compared with below.
    ASSERT_EQ(tape_snapshot_write_module(s, 1), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    datasette_control(DATASETTE_CONTROL_STOP);
    // With the tape gone, whatever is found after reading must come from the snapshot.
    tape_image_detach(1);
    BYTE major, minor;
    s = snapshot_open(snap.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(tape_snapshot_read_module(s), 0);
    snapshot_close(s);
    ASSERT_NE(tape_image_dev1, nullptr);
    ASSERT_EQ(tape_image_dev1->type, TAPE_TYPE_TAP);
    // The old pointer ended with the detach; reading the snapshot has made a new tape.
    tap = static_cast<tap_t *>(tape_image_dev1->data);
    EXPECT_EQ(tap->mode, DATASETTE_CONTROL_REWIND);
    EXPECT_EQ(tap->current_file_seek_position, pos);
    EXPECT_EQ(tap->cycle_counter, cycles);
    EXPECT_EQ(datasette_last_direction(), -1);
    // Copied, because the name is needed after the image that holds it has been detached.
    const std::string unpacked = tape_image_dev1->name;
    EXPECT_EQ(file_bytes(unpacked), tap_bytes(1, data));
    // It winds on to the start.
    run(20000000);
    EXPECT_EQ(tap->current_file_seek_position, 0);
    tape_image_detach(1);
    // The unpacked file is temporary and goes away with its tape.
    EXPECT_FALSE(std::ifstream(unpacked).good());
}

TEST_F(Datasette, CutModulesAreRefused)
{
    tap_t *tap = attach_bytes(1, std::string(100, '\x30'));
    ASSERT_NE(tap, nullptr);
    // A mode other than stop, so that a reset of the tape by the failed read would show.
    datasette_control(DATASETTE_CONTROL_REWIND);
    const std::string snap = path("s.vsf");
    for (const char *name : { "DATASETTE", "TAPE" }) {
        SCOPED_TRACE(name);
        snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        // A complete TAPE module goes first here, so the reader gets as far as the cut DATASETTE
        // module.
        if (std::strcmp(name, "DATASETTE") == 0) {
            snapshot_module_t *t = snapshot_module_create(s, "TAPE", 1, 0);
            snapshot_module_write_byte(t, 0);
            snapshot_module_write_byte(t, 1);
            for (int i = 0; i < 11; i++) {
                // The fields at index 1 and 2 are single bytes, the other nine are dwords; a wrong
                // width would shift what follows.
                i == 1 || i == 2 ? snapshot_module_write_byte(t, 1) : snapshot_module_write_dword(t, 0);
            }
            snapshot_module_close(t);
        }
        snapshot_module_t *m = snapshot_module_create(s, name, 1, 0);
        snapshot_module_write_byte(m, 1);
        snapshot_module_write_byte(m, 1);
        // The module ends after this dword, before the fields that should come next.
        snapshot_module_write_dword(m, 7);
        snapshot_module_close(m);
        ASSERT_EQ(snapshot_close(s), 0);
        BYTE major, minor;
        s = snapshot_open(snap.c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(tape_snapshot_read_module(s), -1);
        snapshot_close(s);
        // A refused module must leave the attached tape as it was.
        EXPECT_EQ(tap->mode, DATASETTE_CONTROL_REWIND);
        EXPECT_EQ(tap->size, 100);
    }
}

// The status bar hears of the tape, the buttons, the motor and the counter as they change.
TEST_F(Datasette, TheStatusBarFollowsTapeButtonsMotorAndCounter)
{
    fake_status_tape.clear();
    std::string data;
    for (int i = 0; i < 120; i++) {
        data += long_pulse(pal_cycles_per_second);
    }
    tap_t *tap = attach_bytes(1, data);
    ASSERT_NE(tap, nullptr);
    auto seen = [&](const char *what, int value) {
        // Looks for a message anywhere in the list, so it says nothing about order.
        return std::any_of(fake_status_tape.begin(), fake_status_tape.end(),
                           [&](const fake_tape_status_t &e) { return e.what == what && e.value == value; });
    };
    EXPECT_TRUE(seen("attached", 1));
    // The motor may still run from an earlier test; let it stop first.
    datasette_control(DATASETTE_CONTROL_START);
    datasette_set_motor(0);
    run(40000);
    datasette_control(DATASETTE_CONTROL_STOP);
    EXPECT_TRUE(seen("motor", 0));
    // Cleared again, so that the checks at the end see only messages from the playing below.
    fake_status_tape.clear();

    datasette_control(DATASETTE_CONTROL_START);
    datasette_set_motor(1);
    // Ten seconds past the minute, so the counter goes through 21 on the way and need not end
    // there.
    run(70 * pal_cycles_per_second);
    datasette_control(DATASETTE_CONTROL_STOP);
    tape_image_detach(1);

    EXPECT_TRUE(seen("control", DATASETTE_CONTROL_START));
    EXPECT_TRUE(seen("motor", 1));
    EXPECT_TRUE(seen("counter", 21)) << "the counter after a minute of tape";
    EXPECT_TRUE(seen("control", DATASETTE_CONTROL_STOP));
    ASSERT_FALSE(fake_status_tape.empty());
    // Here the order matters: the removal of the tape has to be the last message.
    EXPECT_EQ(fake_status_tape.back().what, "attached");
    EXPECT_EQ(fake_status_tape.back().value, 0);
}

}  // namespace
