// The IEEE-488 bus lines and the bus traps, driven from the computer's side by the test host
// against a recording fake device on the serial slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/ieee/parallel.h"
#include "frame/log.h"
#include "storage/serial.h"
#include "support/ieee488host.h"
#include "support/serial_fake.h"

namespace {

// The event hook is a plain function pointer and cannot carry a test object, so what it records
// lives at namespace scope. The fixture empties the list before each test.
std::vector<std::string> events;
void record_event(const char *ev) { events.emplace_back(ev); }

int eof_calls;
void count_eof(void) { eof_calls++; }

// Each test starts with reset lines, the traps on and a fresh fake device at unit 8. The bus
// itself is set up once for the suite.
class Parallel : public testing::Test {
protected:
    static void SetUpTestSuite() { machine_bus_init(); }
    void SetUp() override
    {
        parallel_reset();
        parallel_bus_enable(1);
        ASSERT_EQ(serial_fake_attach(8), 0);
        events.clear();
        eof_calls = 0;
        parallel_trap_eof_callback_set(count_eof);
    }
    void TearDown() override
    {
        // The hook goes first, so nothing that the calls below do to the lines ends up in the
        // recorded events.
        parallel_event_hook_set(nullptr);
        parallel_trap_eof_callback_set(nullptr);
        ieee488host_release();
        parallel_bus_enable(0);
        machine_bus_device_detach(8);
        // One test points this entry at its own static context. Left in place, it would still be
        // there when later tests expect the traps to serve unit 8.
        drive_context[0] = nullptr;
    }
};

// A line is a byte with one bit per driver, and an event marks only the change between zero and
// non-zero. The set calls take the driver's bit, the clr calls a mask with that bit cleared. So
// the second driver adds no event, and DAV goes high only when the last bit is gone.
TEST_F(Parallel, DavPulledByTwoDriversFiresOnceEachWay)
{
    parallel_event_hook_set(record_event);
    parallel_set_dav(PARALLEL_CPU);
    parallel_set_dav(PARALLEL_DRV0);
    EXPECT_EQ(events, std::vector<std::string>{"DAV low"});
    parallel_clr_dav(static_cast<BYTE>(~PARALLEL_CPU));
    EXPECT_EQ(events.size(), 1u);
    parallel_clr_dav(static_cast<BYTE>(~PARALLEL_DRV0));
    EXPECT_EQ(events, (std::vector<std::string>{"DAV low", "DAV high"}));
    EXPECT_EQ(parallel_dav, 0);
}

// The bus holds 0xf0 & 0x3c = 0x30. A driver lets go by writing 0xff, which leaves the AND to the
// others.
TEST_F(Parallel, DataLinesAreTheAndOfTheDrivers)
{
    parallel_cpu_set_bus(0xf0);
    parallel_drv1_set_bus(0x3c);
    EXPECT_EQ(parallel_bus, 0x30);
    parallel_cpu_set_bus(0xff);
    parallel_drv1_set_bus(0xff);
    EXPECT_EQ(parallel_bus, 0xff);
}

TEST_F(Parallel, WithTrapsOffOnlyTheLineBytesChangeAndEoiNeverFires)
{
    parallel_event_hook_set(record_event);
    parallel_set_eoi(PARALLEL_CPU);
    parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_CPU));
    EXPECT_TRUE(events.empty());
    parallel_bus_enable(0);
    ieee488host_line(IEEE488HOST_ATN, 1);
    parallel_set_nrfd(PARALLEL_CPU);
    parallel_set_ndac(PARALLEL_CPU);
    parallel_set_dav(PARALLEL_CPU);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(parallel_trap_state(), PARALLEL_WAIT_ATN);
    EXPECT_EQ(parallel_atn, PARALLEL_CPU);
    // The OR shows that no bit other than the computer's is set in any of the three bytes.
    EXPECT_EQ(parallel_dav | parallel_nrfd | parallel_ndac, PARALLEL_CPU);
    ieee488host_line(IEEE488HOST_ATN, 0);
    EXPECT_TRUE(events.empty());
}

// With the traps on, an ordinary ATN change is reported and can move the trap state. The restore
// calls must do neither, so that setting the line back does not start a bus transaction.
TEST_F(Parallel, RestoreChangesAtnAlone)
{
    parallel_event_hook_set(record_event);
    parallel_restore_set_atn(PARALLEL_CPU);
    EXPECT_EQ(parallel_atn, PARALLEL_CPU);
    parallel_restore_clr_atn(static_cast<BYTE>(~PARALLEL_CPU));
    EXPECT_EQ(parallel_atn, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(parallel_trap_state(), PARALLEL_WAIT_ATN);
}

TEST_F(Parallel, OpenPassesTheNameAtUnlistenAndKeeps255Bytes)
{
    // The letters repeat every 26 bytes, so a shifted or reordered name would not compare equal.
    // Of the 300 bytes the last 45 are dropped, and the open still succeeds.
    std::string name(300, 'A');
    for (size_t i = 0; i < name.size(); i++) {
        name[i] = static_cast<char>('A' + i % 26);
    }
    ASSERT_EQ(ieee488host_open(8, 2, name), 0);
    EXPECT_EQ(serial_fake.open_name, std::vector<BYTE>(name.begin(), name.begin() + 255));
    EXPECT_EQ(serial_device_get(8)->isopen[2], 2);
    EXPECT_EQ(parallel_trap_state(), PARALLEL_WAIT_ATN);
    EXPECT_EQ(parallel_ndac | parallel_nrfd | parallel_dav | parallel_eoi, 0);
}

// The folded call list has five getf calls for five bytes although bytes are also peeked, so a
// peek must keep its byte instead of fetching again. The first getf stands apart because it comes
// before the talk's own listenf 2.
TEST_F(Parallel, TalkDeliversEveryByteWithEoiOnTheLast)
{
    serial_fake.data = {'H', 'E', 'L', 'L', 'O'};
    ASSERT_EQ(ieee488host_open(8, 2, "F"), 0);
    ASSERT_EQ(ieee488host_talk(8, 2), 0);
    bool eoi = false;
    // The limit of 100 is far above the five bytes, so it is EOI that ends the read.
    std::vector<BYTE> got = ieee488host_read(100, &eoi);
    EXPECT_EQ(got, serial_fake.data);
    EXPECT_TRUE(eoi);
    EXPECT_EQ(eof_calls, 2);  // the peek of the last byte and its taking
    EXPECT_EQ(ieee488host_untalk(), 0);
    ASSERT_EQ(ieee488host_close(8, 2), 0);
    EXPECT_EQ(serial_fake_calls_folded(),
              (std::vector<std::string>{"listenf 0", "closef 2", "openf \"F\" 2", "flushf 2", "listenf 2",
                                        "listenf 0", "flushf 2", "getf 2 x1", "listenf 2", "getf 2 x4",
                                        "listenf 0", "closef 2", "listenf 2"}));
}

TEST_F(Parallel, ListenerReleasingNrfdInOut1GetsTheLastByteWithEoi)
{
    serial_fake.data = {'X', 'Y'};
    ASSERT_EQ(ieee488host_open(8, 3, "F"), 0);
    ASSERT_EQ(ieee488host_talk(8, 3), 0);
    EXPECT_EQ(parallel_trap_state(), PARALLEL_OUT1);
    BYTE b;
    bool eoi;
    ASSERT_EQ(ieee488host_receive(&b, &eoi), 0);
    EXPECT_EQ(b, 'X');
    EXPECT_FALSE(eoi);
    EXPECT_EQ(parallel_trap_state(), PARALLEL_OUT1);
    ASSERT_EQ(ieee488host_receive(&b, &eoi), 0);
    EXPECT_EQ(b, 'Y');
    EXPECT_TRUE(eoi);
    EXPECT_EQ(parallel_trap_state(), PARALLEL_WAIT_ATN);
    // After the last byte the traps are back in WAIT_ATN and no talker is left, so a further
    // receive fails.
    EXPECT_EQ(ieee488host_receive(&b, &eoi), -1);
}

TEST_F(Parallel, FailingOpenLogsTheStatusAndClosesTheChannel)
{
    serial_fake.open_status = 0x02;
    // The host call returns 0 because the bus transfer itself worked. The failure shows only in
    // isopen staying 0 and in the second closef; the closef before openf is also there when an
    // open succeeds.
    ASSERT_EQ(ieee488host_open(8, 4, "NOPE"), 0);
    EXPECT_EQ(serial_device_get(8)->isopen[4], 0);
    EXPECT_EQ(serial_fake_calls_folded(),
              (std::vector<std::string>{"listenf 0", "closef 4", "openf \"NOPE\" 4", "closef 4", "flushf 4",
                                        "listenf 4"}));
}

// The low four bits of the secondary are the channel: 0x6f gives 15, 0x65 and 0xe5 both give 5.
// All three cases end with a listenf for that channel, and only channel 15 has a flushf before it.
TEST_F(Parallel, UnlistenCompletesOnlyAnOpenOrTheCommandChannel)
{
    struct {
        std::vector<BYTE> attention;
        bool opens;
    } cases[] = {
        {{0x28, 0x6f}, true},   // secondary 15: opens at the secondary, UNLISTEN flushes again
        {{0x28, 0x65}, false},  // a data channel: UNLISTEN does nothing
        {{0x28, 0xe5}, false},  // CLOSE: nothing more at UNLISTEN
    };
    for (const auto &c : cases) {
        ASSERT_EQ(serial_fake_attach(8), 0);
        ASSERT_EQ(ieee488host_attention(c.attention), 0);
        // Counting the calls made so far lets the comparison cover only what UNLISTEN adds.
        size_t before = serial_fake.calls.size();
        ASSERT_EQ(ieee488host_unlisten(), 0);
        std::vector<std::string> after(serial_fake.calls.begin() + before, serial_fake.calls.end());
        std::vector<std::string> want;
        if (c.opens) {
            want.push_back("flushf 15");
        }
        want.push_back(c.opens ? "listenf 15" : std::string("listenf ").append(std::to_string(c.attention[1] & 0x0f)));
        EXPECT_EQ(after, want) << std::hex << int(c.attention[1]);
    }
    // An OPEN with a name on channel 15 is a command: the name goes to the open operation.
    ASSERT_EQ(serial_fake_attach(8), 0);
    ASSERT_EQ(ieee488host_open(8, 15, "I0"), 0);
    EXPECT_EQ(serial_fake.open_name, (std::vector<BYTE>{'I', '0'}));
}

TEST_F(Parallel, UnitWithAnEnabledTrueDriveIsLeftToTheDrive)
{
    // Both are static, so they start zeroed and the pointer stored in drive_context stays valid
    // until TearDown clears it.
    static drive_t drive;
    static drive_context_t ctx;
    drive.enable = 0;
    ctx.drive = &drive;
    drive_context[0] = &ctx;
    // Not enabled: the traps serve the unit.
    EXPECT_EQ(parallel_trap_attention(0x28) & 0xff, 0);
    EXPECT_EQ(parallel_trap_attention(0x3f) & 0xff, 0);
    drive.enable = 1;
    ASSERT_EQ(serial_fake_attach(8), 0);
    // The low byte 0x83 is the status, and the high byte is the address byte 0x28. The secondary
    // 0x62 and the data calls report the same value, so the high byte keeps the addressed unit.
    EXPECT_EQ(parallel_trap_attention(0x28), 0x2883);
    EXPECT_EQ(parallel_trap_attention(0x62), 0x2883);
    EXPECT_EQ(parallel_trap_sendbyte('X'), 0x2883);
    BYTE b;
    EXPECT_EQ(parallel_trap_receivebyte(&b, 1), 0x2883);
    EXPECT_EQ(parallel_trap_attention(0x3f) & 0xff, 0x83);
    EXPECT_TRUE(serial_fake.calls.empty());
    drive.enable = 0;
}

TEST_F(Parallel, ListenInOldPetRunsTalkIfReadyFirst)
{
    serial_fake.data = {'Q', 'R'};
    ASSERT_EQ(ieee488host_open(8, 2, "F"), 0);
    // A talk without a listener on the bus: the traps wait in OldPet.
    ieee488host_line(IEEE488HOST_ATN, 1);
    // With NRFD and NDAC both released nobody appears to be listening. 0x48 then addresses unit 8
    // as talker and 0x62 selects channel 2.
    ieee488host_line(IEEE488HOST_NRFD, 0);
    ieee488host_line(IEEE488HOST_NDAC, 0);
    ASSERT_EQ(ieee488host_send(0x48, false), 0);
    ASSERT_EQ(ieee488host_send(0x62, false), 0);
    ieee488host_line(IEEE488HOST_ATN, 0);
    ASSERT_EQ(parallel_trap_state(), PARALLEL_OLD_PET);
    // Hooked only now, so the list holds just the reaction to the next ATN.
    parallel_event_hook_set(record_event);
    ieee488host_line(IEEE488HOST_ATN, 1);
    // The DAV pair is a byte offered and withdrawn again before ATN is handled. Afterwards the
    // data lines and EOI must be free.
    EXPECT_EQ(events, (std::vector<std::string>{"ATN low", "NDAC low", "DAV low", "DAV high"}));
    EXPECT_EQ(parallel_trap_state(), PARALLEL_IN1);
    EXPECT_EQ(parallel_bus, 0xff);
    EXPECT_EQ(parallel_eoi, 0);
    // The byte was only looked at: it is still the next one.
    BYTE b;
    EXPECT_EQ(parallel_trap_receivebyte(&b, 0) & 0xff, 0);
    EXPECT_EQ(b, 'Q');
    ieee488host_line(IEEE488HOST_ATN, 0);
}

TEST_F(Parallel, UnknownSecondaryTypeAndMissingDeviceAreReported)
{
    // Unit 9 must be empty for this test. The 0x29 then comes back in the high byte with status
    // 0x80, while UNLISTEN reports 0x80 with no unit.
    machine_bus_device_detach(9);
    EXPECT_EQ(parallel_trap_attention(0x29), 0x2980);
    EXPECT_EQ(parallel_trap_sendbyte('X') & 0xff, 0x83);
    BYTE b;
    EXPECT_EQ(parallel_trap_receivebyte(&b, 0) & 0xff, 0x83);
    EXPECT_EQ(parallel_trap_attention(0x3f), 0x0080);
    // Without the traps nobody listens: the host sees no listener.
    parallel_bus_enable(0);
    ieee488host_line(IEEE488HOST_ATN, 1);
    EXPECT_EQ(ieee488host_send(0x29, false), -1);
    ieee488host_line(IEEE488HOST_ATN, 0);
}

}  // namespace
