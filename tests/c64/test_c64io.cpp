// The expansion-port I/O arbiter: who answers a read, collisions and their detaching, stores and
// peeks; and the registry of expansion-port users.
// links fake_ui in place of zuvo_ui
// links fake_cart in place of zuvo_cart
// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "c64/c64export.h"
#include "c64/c64io.h"
#include "core/memaccess.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Checks the I/O arbiter with scripted devices that record how they were called, then checks the
// registry of port users. A test calls add to fill a slot of fakes and register it; the arbiter
// calls back into the template functions, which find their values and keep their records in that
// same slot. Outcomes are read from the slot, from the two vectors aliased here and from two test
// resources that a detach switches off. SetUp resets this shared state, and TearDown must have
// unregistered the nodes before the slots are wiped again.
std::vector<std::string> &ui_errors = fake_ui_errors;
std::vector<int> &detached_carts = fake_cart_detached;

// Without the VIC-II's fetches the open bus carries the byte at the top of its bank.
constexpr BYTE PHI1 = 0x5a;

// A fake device: what its read returns, whether it claims the bus, and what it saw.
struct fake_t {
    // Registered by address: tests change its read and peek after add and expect the arbiter to
    // notice, so the slot must stay in place until it is unregistered.
    io_source_t source;
    BYTE value;
    // Copied to source.answered on each read: 1 claims the bus, 0 stays silent although value is
    // still returned.
    int answers;
    std::vector<WORD> reads;
    std::vector<std::pair<WORD, BYTE>> stores;
    // Handle from c64io_register, null while the slot is not registered.
    io_source_list_t *node;
};

fake_t fakes[3];

// The callbacks get an address but no device pointer, so the slot number is a template argument
// and each slot has its own function.
template <int N>
BYTE fake_read(WORD addr)
{
    fakes[N].reads.push_back(addr);
    fakes[N].source.answered = fakes[N].answers;
    return fakes[N].value;
}

template <int N>
BYTE fake_peek(WORD addr)
{
    (void)addr;
    // One more than a read would give, so a test can tell which operation was used: value 0x30
    // peeks as 0x31.
    return (BYTE)(fakes[N].value + 1);
}

template <int N>
void fake_store(WORD addr, BYTE value)
{
    fakes[N].stores.push_back({addr, value});
}

// These tables turn the run-time index given to add into the matching template instance.
constexpr BYTE (*fake_reads[3])(WORD) = {fake_read<0>, fake_read<1>, fake_read<2>};
constexpr BYTE (*fake_peeks[3])(WORD) = {fake_peek<0>, fake_peek<1>, fake_peek<2>};
constexpr void (*fake_stores[3])(WORD, BYTE) = {fake_store<0>, fake_store<1>, fake_store<2>};

int test_device_a = 1;
int test_device_b = 1;

// The last field of a resource row arrives as param, so one setter serves both variables.
int set_test_device(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t test_resources[] = {
    {"TestDeviceA", 1, RES_EVENT_NO, 0, &test_device_a, set_test_device, &test_device_a},
    {"TestDeviceB", 1, RES_EVENT_NO, 0, &test_device_b, set_test_device, &test_device_b},
    RESOURCE_INT_LIST_END,
};

class C64Io : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64");
        resources_register_int(test_resources);
        // The log goes to standard output, where the collision test captures it.
        log_set_logfile_name("-", nullptr);
        log_init();
    }

    void SetUp() override
    {
        // With VIC bank 0 this byte is what an unanswered read returns. No fake uses 0x5a as its
        // value, so it cannot be mistaken for a device's answer.
        mem_ram[0x3fff] = PHI1;
        ui_errors.clear();
        detached_carts.clear();
        fake_cart_slotmain_id = 1;
        // A collision in an earlier test may have left these at 0.
        resources_set_int("TestDeviceA", 1);
        resources_set_int("TestDeviceB", 1);
        for (fake_t &f : fakes) {
            f = fake_t{};
        }
    }

    void TearDown() override
    {
        for (fake_t &f : fakes) {
            if (f.node != nullptr) {
                c64io_unregister(f.node);
                // Clearing the handle lets TearDown run twice, as it does in the test that calls
                // it by hand.
                f.node = nullptr;
            }
        }
    }

    // Registers fake n over first-last with the given mask; kind 2 detaches nothing.
    static void add(int n, const char *name, WORD first, WORD last, BYTE mask, BYTE value, int answers,
                    int kind = IO_DETACH_NONE, const char *setting = nullptr, int cart_id = -1, int priority = 0)
    {
        fake_t &f = fakes[n];
        f.value = value;
        f.answers = answers;
        // The peek operation starts out null, so a peek has to fall back to read unless the test
        // fills it in.
        f.source = io_source_t{name, kind, setting, first, last, mask, 0, fake_stores[n], fake_reads[n],
                               nullptr, nullptr, cart_id, priority};
        // The order of add calls matters: sources are walked, and named in a collision, in the
        // order they were registered.
        f.node = c64io_register(&f.source);
    }
};

TEST_F(C64Io, NoSourceReadsTheOpenBusAndStoresGoNowhere)
{
    for (WORD addr : {0xde00, 0xde7f, 0xdeff}) {
        EXPECT_EQ(c64io1_read(addr), PHI1);
        EXPECT_EQ(c64io1_peek(addr), PHI1);
        c64io1_store(addr, 0x11);
    }
    for (WORD addr : {0xdf00, 0xdfff}) {
        EXPECT_EQ(c64io2_read(addr), PHI1);
        EXPECT_EQ(c64io2_peek(addr), PHI1);
        c64io2_store(addr, 0x11);
    }
    EXPECT_TRUE(ui_errors.empty());
}

TEST_F(C64Io, OneSourceAnswersInItsRangeWithTheMaskedAddress)
{
    add(0, "One", 0xde10, 0xde1f, 0x0f, 0x42, 1);
    EXPECT_EQ(c64io1_read(0xde13), 0x42);
    // The device gets the masked offset, not the bus address: 0xde13 & 0x0f = 0x03.
    EXPECT_EQ(fakes[0].reads, std::vector<WORD>{0x03});

    // Outside its range the source is not asked, and its claim is cleared.
    EXPECT_EQ(c64io1_read(0xde20), PHI1);
    EXPECT_EQ(fakes[0].reads.size(), 1u);
    EXPECT_EQ(fakes[0].source.answered, 0);

    // A source in page $DE is not part of page $DF.
    EXPECT_EQ(c64io2_read(0xdf13), PHI1);
    EXPECT_EQ(fakes[0].reads.size(), 1u);
}

TEST_F(C64Io, SourcesThatDoNotClaimTheBusLeaveTheAnswerToOthers)
{
    struct row_t {
        int first_answers;
        int second_answers;
        BYTE expected;
    };
    const row_t rows[] = {
        {0, 0, PHI1},
        {1, 0, 0x11},  // the answering source wins even though a silent one was read after it
        {0, 1, 0x22},
    };
    for (const row_t &r : rows) {
        add(0, "First", 0xdf00, 0xdfff, 0xff, 0x11, r.first_answers);
        add(1, "Second", 0xdf00, 0xdfff, 0xff, 0x22, r.second_answers);
        EXPECT_EQ(c64io2_read(0xdf40), r.expected) << r.first_answers << r.second_answers;
        // Both are read whatever the first one answers; stopping at the first claim would hide a
        // collision.
        EXPECT_EQ(fakes[0].reads.size(), 1u);
        EXPECT_EQ(fakes[1].reads.size(), 1u);
        // Each row needs fresh nodes and empty records. TearDown comes first because SetUp wipes
        // the handles it needs.
        TearDown();
        SetUp();
    }
    EXPECT_TRUE(ui_errors.empty());
}

// Plain has already claimed the bus with 0x11 when Priority is reached, so the priority answer has
// to override an earlier claim, not just win by coming first.
TEST_F(C64Io, PriorityAnswerIsTakenWithoutCollision)
{
    add(0, "Plain", 0xde00, 0xdeff, 0xff, 0x11, 1, IO_DETACH_RESOURCE, "TestDeviceA");
    add(1, "Priority", 0xde00, 0xdeff, 0xff, 0x22, 1, IO_DETACH_RESOURCE, "TestDeviceB", -1, 1);
    add(2, "Late", 0xde00, 0xdeff, 0xff, 0x33, 1);
    EXPECT_EQ(c64io1_read(0xde00), 0x22);
    EXPECT_TRUE(fakes[2].reads.empty());  // the walk stops at the priority answer
    EXPECT_TRUE(ui_errors.empty());
    // Either setting would have dropped to 0 if the two claims had counted as a collision.
    EXPECT_EQ(test_device_a, 1);
    EXPECT_EQ(test_device_b, 1);
}

TEST_F(C64Io, TwoAnsweringSourcesCollideAndAreDetached)
{
    add(0, "Cart A", 0xde00, 0xdeff, 0xff, 0x11, 1, IO_DETACH_CART, nullptr, 33);
    add(1, "Device B", 0xde00, 0xde7f, 0x7f, 0x22, 1, IO_DETACH_RESOURCE, "TestDeviceB");
    CaptureStdout();
    // 0xde5a lies in both ranges, so both devices claim it and the read yields the open bus
    // instead of 0x11 or 0x22.
    EXPECT_EQ(c64io1_read(0xde5a), PHI1);
    std::string log = GetCapturedStdout();

    const std::string text = "I/O read collision at DE5A from Cart A and Device B.\nAll the named devices will be detached.";
    EXPECT_EQ(log, text + "\n");
    EXPECT_EQ(ui_errors, std::vector<std::string>{text});
    EXPECT_EQ(detached_carts, std::vector<int>{33});
    // Detaching by resource means setting the named resource to 0; the cartridge goes by its id,
    // 33, instead.
    EXPECT_EQ(test_device_b, 0);
}

TEST_F(C64Io, ThreeAnsweringSourcesAreNamedInListOrder)
{
    add(0, "A", 0xdf00, 0xdfff, 0xff, 0x11, 1, IO_DETACH_RESOURCE, "TestDeviceA");
    // A source with no way to be detached is still named in the message.
    add(1, "B", 0xdf00, 0xdfff, 0xff, 0x22, 1, IO_DETACH_NONE);
    add(2, "C", 0xdf00, 0xdfff, 0xff, 0x33, 1, IO_DETACH_CART, nullptr, -1);
    CaptureStdout();
    EXPECT_EQ(c64io2_read(0xdf01), PHI1);
    // Ends the capture, which only keeps the message out of the test output.
    GetCapturedStdout();
    EXPECT_EQ(ui_errors,
              std::vector<std::string>{"I/O read collision at DF01 from A, B and C.\nAll the named devices will be detached."});
    EXPECT_EQ(test_device_a, 0);
    EXPECT_TRUE(detached_carts.empty());  // cartridge id -1: nothing to detach
}

TEST_F(C64Io, StoreReachesEverySourceInRange)
{
    add(0, "Silent", 0xde00, 0xdeff, 0x0f, 0x00, 0);
    add(1, "Window", 0xde40, 0xde4f, 0xff, 0x00, 1);
    add(2, "Elsewhere", 0xde80, 0xdeff, 0xff, 0x00, 1);
    fakes[0].source.read = nullptr;  // a write-only device
    c64io1_store(0xde45, 0x99);
    // Each device applies its own mask to 0xde45: 0x0f gives 0x05 here and 0xff gives 0x45 for
    // Window. Elsewhere starts at 0xde80 and sees nothing. The answers setting plays no part in
    // stores.
    EXPECT_EQ(fakes[0].stores, (std::vector<std::pair<WORD, BYTE>>{{0x05, 0x99}}));
    EXPECT_EQ(fakes[1].stores, (std::vector<std::pair<WORD, BYTE>>{{0xde45 & 0xff, 0x99}}));
    EXPECT_TRUE(fakes[2].stores.empty());
}

TEST_F(C64Io, PeekTakesThePeekOperationThenTheReadAndPassesOverTheRest)
{
    add(0, "Neither", 0xdf00, 0xdfff, 0xff, 0x10, 1);
    add(1, "Read only", 0xdf00, 0xdf7f, 0xff, 0x20, 1);
    add(2, "Peeker", 0xdf00, 0xdfff, 0xff, 0x30, 1);
    fakes[0].source.read = nullptr;
    fakes[2].source.peek = fake_peeks[2];
    // Neither has no operation to call and is skipped, then the read of Read only supplies 0x20.
    // Peeker also covers this address, but a peek takes the first result and reports no collision.
    EXPECT_EQ(c64io2_peek(0xdf10), 0x20);
    // Past the end of Read only at 0xdf7f, so Peeker is reached and its peek gives 0x30 + 1.
    EXPECT_EQ(c64io2_peek(0xdf90), 0x31);
    EXPECT_TRUE(ui_errors.empty());
}

TEST_F(C64Io, MonitorListShowsTheSpanTheMaskDecodes)
{
    // Start plus mask would end this one at 0xdf80, yet the list must show 0xdfff. For Window,
    // 0xde00 + 0x7f does give 0xde7f, and a zero mask leaves a single address.
    add(0, "Page", 0xdf00, 0xdfff, 0x80, 0, 1);
    add(1, "Window", 0xde00, 0xde7f, 0x7f, 0, 1);
    add(2, "Single", 0xde90, 0xde90, 0x00, 0, 1);
    mon_ioreg_list_t *list = nullptr;
    c64io_ioreg_add_list(&list);
    ASSERT_NE(list, nullptr);
    std::vector<mon_ioreg_list_t> ioregs;
    // The array carries no count; an entry's more flag tells whether another follows. Testing for
    // empty first keeps back() from being called before the first entry is copied.
    for (size_t i = 0; ioregs.empty() || ioregs.back().more; i++) {
        ioregs.push_back(list[i]);
    }
    lib_free(list);
    ASSERT_EQ(ioregs.size(), 3u);
    // IO1 first, then IO2.
    EXPECT_STREQ(ioregs[0].name, "Window");
    EXPECT_EQ(ioregs[0].end, 0xde7f);
    EXPECT_STREQ(ioregs[1].name, "Single");
    EXPECT_EQ(ioregs[1].end, 0xde90);
    EXPECT_STREQ(ioregs[2].name, "Page");
    EXPECT_EQ(ioregs[2].end, 0xdfff);
}

TEST_F(C64Io, ExportRegistryListsAddsAndRemoves)
{
    // The registry hands back the very addresses it was given, so both devices must be removed
    // before these locals go out of scope.
    io_source_t io1 = {"IO1 part", IO_DETACH_NONE, nullptr, 0xde00, 0xdeff, 0xff, 0,
                       nullptr, nullptr, nullptr, nullptr, -1, 0};
    io_source_t io2 = {"IO2 part", IO_DETACH_NONE, nullptr, 0xdf80, 0xdfff, 0x7f, 0,
                       nullptr, nullptr, nullptr, nullptr, -1, 0};
    const export_t main_cart = {"Main", 1, 1, &io1, nullptr, 1};
    const export_t side = {"Side", 0, 1, nullptr, &io2, 42};
    const export_t never = {"Never", 0, 0, nullptr, nullptr, 7};

    CaptureStdout();
    c64export_dump();
    EXPECT_EQ(GetCapturedStdout(), "No expansion port devices.\n");

    ASSERT_EQ(c64export_add(&main_cart), 0);
    ASSERT_EQ(c64export_add(&side), 0);
    EXPECT_EQ(c64export_remove(&never), -1);

    CaptureStdout();
    c64export_dump();
    // A line that is not driven prints as a dash: Side has 0 for GAME. The asterisk is on the row
    // whose id equals the 1 that SetUp puts in fake_cart_slotmain_id.
    EXPECT_EQ(GetCapturedStdout(),
              "*     1 GAME EXROM IO1:de00-deff               Main\n"
              "     42    - EXROM               IO2:df80-dfff Side\n");

    // Null asks for the first entry, an entry asks for the one after it, and null comes back at
    // the end.
    export_list_t *first = c64export_query_list(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->device, &main_cart);
    ASSERT_NE(c64export_query_list(first), nullptr);
    EXPECT_EQ(c64export_query_list(first)->device, &side);
    EXPECT_EQ(c64export_query_list(c64export_query_list(first)), nullptr);

    EXPECT_EQ(c64export_remove(&main_cart), 0);
    // A second removal finds nothing and reports -1, the same as for a device that was never
    // added.
    EXPECT_EQ(c64export_remove(&main_cart), -1);
    EXPECT_EQ(c64export_query_list(nullptr)->device, &side);
    EXPECT_EQ(c64export_remove(&side), 0);
    EXPECT_EQ(c64export_query_list(nullptr), nullptr);
}

}  // namespace
