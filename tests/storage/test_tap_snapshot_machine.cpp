// The datasette on the whole machine. A machine snapshot with the tape inside ("TAPIMAGE"): taken
// in the middle of a Kernal LOAD from a TAP, read back after the tape has gone, it finishes the
// load and runs the program; taken while rewinding it keeps the direction; cut short it is refused
// and the machine runs on as it was. A SAVE recorded onto a new TAP decodes like the TAP
// make_tap.py writes of the same program.

#include "storage/tape_rig.h"

#include <cstdlib>
#include <cstring>

#include "c64/c64.h"
#include "c64/kbdbuf.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"
#include "support/c64machine.h"

namespace {

constexpr uint64_t second = 985248;

struct wait_t {
    std::string text;
    uint64_t next_check;
};

int text_shown(void *data)
{
    auto *w = static_cast<wait_t *>(data);
    if (c64machine_cycles() < w->next_check) {
        return 0;
    }
    w->next_check = c64machine_cycles() + 20000;
    return c64machine_count_text(w->text) > 0;
}

bool run_until(const std::string &text, uint64_t limit)
{
    wait_t w{ text, 0 };
    return c64machine_run(limit, text_shown, &w) == 1;
}

std::string log_path()
{
    return "/tmp/zuvo-tap-snapshot-" + std::to_string(getpid()) + ".log";
}

class TapSnapshotMachine : public ImageTest {
protected:
    static bool started;

    static void SetUpTestSuite()
    {
        const std::string roms = ZUVO_REFDATA "/roms";
        if (!std::filesystem::exists(roms + "/kernal")) {
            return;
        }
        setenv("ZUVO_TESTRUN_LOG", log_path().c_str(), 1);
        started = c64machine_start(roms.c_str()) == 0 && run_until("READY.", 10 * second);
    }

    static void TearDownTestSuite()
    {
        std::remove(log_path().c_str());
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "no C64 ROMs in " ZUVO_REFDATA "/roms";
        }
        ImageTest::SetUp();
    }

    // 10 PRINT"HELLO TAP" and 2000 bytes behind the program's end: about a minute of tape.
    std::string hello_tap()
    {
        const std::string prg = path("hello.prg");
        write_file(prg, print_prg("HELLO TAP") + std::string(2000, '\x55'));
        const std::string tap = path("hello.tap");
        EXPECT_TRUE(run_quiet("python3 " ZUVO_SOURCE_DIR "/tests/tools/make_tap.py " + tap + " " + prg + "=HELLO"));
        return tap;
    }
};

bool TapSnapshotMachine::started = false;

TEST_F(TapSnapshotMachine, ASnapshotTakenMidLoadFinishesTheLoad)
{
    ASSERT_EQ(tape_image_attach(1, hello_tap().c_str()), 0);
    std::string keys;
    ASSERT_EQ(c64machine_decode_text("\\x93LOAD\\rRUN\\r", keys), 0);
    ASSERT_EQ(kbdbuf_feed(keys.c_str()), 0);
    datasette_control(DATASETTE_CONTROL_START);
    ASSERT_TRUE(run_until("LOADING", 60 * second));
    c64machine_run(2 * second, nullptr, nullptr);
    ASSERT_EQ(c64machine_count_text("HELLO TAP"), 0) << "still loading";

    const std::string snap = path("mid.zsf");
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 1, 0), 0);
    const std::string whole = read_file(snap);
    ASSERT_NE(whole.find("TAPIMAGE"), std::string::npos);

    // Cut inside the tape's own bytes: refused, and the machine goes on loading as it was.
    write_file(path("cut.zsf"), whole.substr(0, whole.find("TAPIMAGE") + 4000));
    const uint64_t before = c64machine_cycles();
    const unsigned int pc = maincpu_regs.pc;
    EXPECT_EQ(machine_read_snapshot(path("cut.zsf").c_str(), 0), -1);
    EXPECT_EQ(c64machine_cycles(), before);
    EXPECT_EQ(maincpu_regs.pc, pc);
    EXPECT_NE(tape_image_dev1->name, nullptr) << "the tape stays attached";

    // Without the tape, and with the screen cleared, the snapshot brings both back.
    tape_image_detach(1);
    ASSERT_EQ(c64machine_decode_text("\\x93", keys), 0);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_NE(tape_image_dev1->name, nullptr);
    EXPECT_TRUE(run_until("HELLO TAP", 60 * second)) << c64machine_screen();
    // PLAY released while the machine runs, or the Kernal keeps the motor locked off.
    datasette_control(DATASETTE_CONTROL_STOP);
    c64machine_run(second / 20, nullptr, nullptr);
    tape_image_detach(1);
}

TEST_F(TapSnapshotMachine, ASnapshotTakenWhileRewindingKeepsTheDirection)
{
    ASSERT_EQ(tape_image_attach(1, hello_tap().c_str()), 0);
    // The Kernal's interrupt starts the motor once a button is down; a moment of winding stays
    // well short of the tape's end.
    datasette_control(DATASETTE_CONTROL_FORWARD);
    c64machine_run(second / 10, nullptr, nullptr);
    ASSERT_EQ(datasette_motor_running(), 1);
    ASSERT_EQ(datasette_last_direction(), 1);
    datasette_control(DATASETTE_CONTROL_REWIND);
    c64machine_run(second / 50, nullptr, nullptr);
    ASSERT_EQ(datasette_last_direction(), -1);
    const std::string snap = path("rewind.zsf");
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 1, 0), 0);
    datasette_control(DATASETTE_CONTROL_STOP);
    tape_image_detach(1);
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    c64machine_run(second / 50, nullptr, nullptr);
    EXPECT_EQ(datasette_last_direction(), -1);
    datasette_control(DATASETTE_CONTROL_STOP);
    tape_image_detach(1);
}

struct tape_file_t {
    tape_file_record_t record;
    std::string data;
};

tape_file_t first_file(const std::string &tap_path)
{
    tape_file_t f{};
    int read_only = 1;
    tap_t *t = tap_open(tap_path.c_str(), &read_only);
    if (t == nullptr || tap_seek_to_next_file(t, 0) < 0) {
        if (t != nullptr) {
            tap_close(t);
        }
        return f;
    }
    f.record = *tap_get_current_file_record(t);
    BYTE buf[256];
    int n;
    while ((n = tap_read(t, buf, sizeof buf)) > 0) {
        f.data.append((const char *)buf, (size_t)n);
    }
    tap_close(t);
    return f;
}

TEST_F(TapSnapshotMachine, ARecordedSaveDecodesLikeTheToolsTape)
{
    const std::string prg = print_prg("RECORDED") + std::string(300, '\x21');
    write_file(path("prog.prg"), prg);
    const std::string recorded = path("new.tap");
    ASSERT_EQ(tap_create(recorded.c_str()), 0);
    ASSERT_EQ(tape_image_attach(1, recorded.c_str()), 0);
    ASSERT_EQ(c64machine_load_prg(path("prog.prg").c_str()), 0);
    std::string keys;
    ASSERT_EQ(c64machine_decode_text("\x93SAVE\"PROG\"\r", keys), 0);
    ASSERT_EQ(kbdbuf_feed(keys.c_str()), 0);
    datasette_control(DATASETTE_CONTROL_RECORD);
    c64machine_run(second, nullptr, nullptr);
    ASSERT_TRUE(run_until("READY.", 120 * second)) << c64machine_screen();
    datasette_control(DATASETTE_CONTROL_STOP);
    c64machine_run(second / 20, nullptr, nullptr);
    tape_image_detach(1);

    const std::string tape = read_file(recorded);
    const uint32_t size = (BYTE)tape[16] | (BYTE)tape[17] << 8 | (BYTE)tape[18] << 16 | (uint32_t)(BYTE)tape[19] << 24;
    EXPECT_EQ(size, tape.size() - 20);

    ASSERT_TRUE(run_quiet("python3 " ZUVO_SOURCE_DIR "/tests/tools/make_tap.py " + path("tool.tap") + " "
                          + path("prog.prg") + "=PROG"));
    const tape_file_t got = first_file(recorded);
    const tape_file_t want = first_file(path("tool.tap"));
    EXPECT_TRUE(got.data == prg.substr(2));
    EXPECT_TRUE(want.data == prg.substr(2));
    EXPECT_EQ(std::memcmp(got.record.name, want.record.name, sizeof got.record.name), 0);
    EXPECT_EQ(got.record.type, want.record.type);
    EXPECT_EQ(got.record.encoding, want.record.encoding);
    EXPECT_EQ(got.record.start_addr, want.record.start_addr);
    EXPECT_EQ(got.record.end_addr, want.record.end_addr);
}

}  // namespace
