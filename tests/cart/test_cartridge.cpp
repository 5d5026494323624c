// links fake_carttypes in place of zuvo_cart
// The port framework over fake types, on the whole machine: who pushes out whom, detach orders,
// attach arguments, the reset after a change, the freeze button and its NMI, saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/c64export.h"
#include "c64/c64io.h"
#include "c64/kbdbuf.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/fake_carttypes.h"

namespace {

// The ROM images lie outside the test itself; the fixture skips its tests when the kernal cannot
// be read there.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

std::vector<int> registered_ids(void)
{
    std::vector<int> ids;
    for (export_list_t *n = c64export_query_list(nullptr); n != nullptr; n = c64export_query_list(n)) {
        ids.push_back(n->device->cartid);
    }
    return ids;
}

// Looks at the pending bit alone, without running the CPU, so a request is seen before the machine
// acts on it.
bool reset_pending(void)
{
    return (maincpu_int_status->global_pending_int & IK_RESET) != 0;
}

// A stop condition that is not met, so c64machine_run goes on for the full number of cycles.
int never(void *)
{
    return 0;
}

// The tests share one running machine. SetUp empties the port and the call log before each of
// them, but memory, clock and pending interrupts carry over.
class Cartridge : public testing::Test {
protected:
    static bool started;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) == 0) {
            // Three million cycles, about three seconds of C64 time, take the machine through its
            // start to BASIC, where run_slide can type a command.
            started = c64machine_start(roms.c_str()) == 0 && c64machine_run(3000000, never, nullptr) == 0;
        }
    }

    void SetUp() override
    {
        // This check comes before the one on started, so that absent ROMs give a skip while a
        // machine that fails to start gives a failure.
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        // The reset setting is cleared before the detach, which could otherwise request a reset.
        // The log is cleared last because the detach itself adds calls to it.
        cart_setting_reset = 0;
        cartridge_detach_image(-1);
        fake_types_calls.clear();
    }

    // The log is directed to standard output before the capture begins and back to /dev/null after
    // it ends. Expectations inside f still count for the running test.
    static std::string capture_log(const std::function<void()> &f)
    {
        resources_set_string("LogFileName", "");
        testing::internal::CaptureStdout();
        f();
        std::string log = testing::internal::GetCapturedStdout();
        resources_set_string("LogFileName", "/dev/null");
        return log;
    }
};

bool Cartridge::started = false;

TEST_F(Cartridge, MainOverMainDetachesTheOldOneFirst)
{
    ASSERT_EQ(cartridge_attach_image(1, "a.bin"), 0);
    // The fake cartridge answers in I/O 1 with 0xa0 plus its id, so 0xa1 is type 1 and 0xa5 below
    // is type 5.
    EXPECT_EQ(c64io1_read(0xde00), 0xa1);
    fake_types_calls.clear();
    std::string log = capture_log([] { EXPECT_EQ(cartridge_attach_image(5, "b.bin"), 0); });
    // With a null buffer getcwd allocates the string itself, hence the free below. The directory
    // is needed because the name is logged and stored as a full path although a relative one was
    // passed.
    char *cwd = getcwd(nullptr, 0);
    EXPECT_NE(log.find("CART: attached '" + std::string(cwd) + "/b.bin' as ID 5."), std::string::npos) << log;
    EXPECT_EQ(std::string(cart_main_file_name), std::string(cwd) + "/b.bin");
    free(cwd);
    ASSERT_GE(fake_types_calls.size(), 3u);
    EXPECT_EQ(fake_types_calls[0], "detach 1");
    EXPECT_EQ(fake_types_calls.back(), "setup 5");
    EXPECT_EQ(registered_ids(), std::vector<int>{5});
    EXPECT_EQ(c64io1_read(0xde00), 0xa5);
    EXPECT_EQ(mem_cartridge_type, 5);
    EXPECT_EQ(cart_main_attach_type, 5);
}

TEST_F(Cartridge, SlotMembersPushEachOtherOutDevicesCoexist)
{
    // The steps build on each other with no detach between them. The lists are in order of
    // registration, which is why id 1 stands last after it has replaced 5.
    struct step_t {
        int id;
        std::vector<int> after;
    };
    const step_t steps[] = {
        {5, {5}},
        {37, {5, 37}},
        {49, {5, 49}},        // slot 0 holds one
        {6, {5, 49, 6}},
        {-104, {5, 49, -104}},  // so does slot 1
        {-105, {5, 49, -104, -105}},
        {-102, {5, 49, -104, -105, -102}},  // I/O-only devices push nothing out
        {1, {49, -104, -105, -102, 1}},
    };
    for (const step_t &s : steps) {
        SCOPED_TRACE(s.id);
        ASSERT_EQ(cartridge_attach_image(s.id, "x.bin"), 0);
        EXPECT_EQ(registered_ids(), s.after);
    }
    EXPECT_EQ(cart_getid_slot0(), 49);
    EXPECT_EQ(cart_getid_slot1(), -104);
    EXPECT_EQ(cartridge_type_enabled(1), 1);
    EXPECT_EQ(cartridge_type_enabled(37), 0);
}

TEST_F(Cartridge, DetachZeroEmptiesTheMainSlotMinusOneAllMainLast)
{
    for (int id : {5, 49, 6, -105}) {
        ASSERT_EQ(cartridge_attach_image(id, "x.bin"), 0);
    }
    // Zero empties just the main slot: 5 goes, while the slot members 49 and 6 and the device -105
    // stay.
    cartridge_detach_image(0);
    EXPECT_EQ(registered_ids(), (std::vector<int>{49, 6, -105}));
    EXPECT_EQ(mem_cartridge_type, -1);
    EXPECT_EQ(cart_main_file_name, nullptr);
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    fake_types_calls.clear();
    cartridge_detach_image(-1);
    // The order is fixed and does not follow the attaching. The calls also reach 37, -104 and
    // -102, which are not attached here, so a type's detach has to cope with that.
    EXPECT_EQ(fake_types_calls,
              (std::vector<std::string>{"detach 49", "detach 37", "detach 6", "detach -104", "detach -102",
                                        "detach -105", "detach 5"}));
    EXPECT_TRUE(registered_ids().empty());
}

TEST_F(Cartridge, AttachArgumentsAndRefusals)
{
    // A null name is an error, while type -1 and an empty name count as nothing to do and return
    // 0. None of the three may reach a type's functions.
    EXPECT_EQ(cartridge_attach_image(5, nullptr), -1);
    EXPECT_EQ(cartridge_attach_image(-1, "x.bin"), 0);
    EXPECT_EQ(cartridge_attach_image(5, ""), 0);
    EXPECT_TRUE(fake_types_calls.empty());

    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    std::string log = capture_log([] { EXPECT_EQ(cartridge_attach_image(1, "/tmp/refuse.bin"), -1); });
    EXPECT_NE(log.find("CART: could not attach '/tmp/refuse.bin'."), std::string::npos) << log;
    // An id without an attach refuses too.
    EXPECT_EQ(cartridge_attach_image(4, "x.bin"), -1);

    // A file that is no CRT file costs nothing that is attached.
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    ASSERT_EQ(cartridge_attach_image(-105, "x.bin"), 0);
    fake_types_calls.clear();
    log = capture_log([] { EXPECT_EQ(cartridge_attach_image(0, "/etc/hostname"), -1); });
    EXPECT_NE(log.find("CART: could not attach '/etc/hostname'."), std::string::npos) << log;
    EXPECT_TRUE(fake_types_calls.empty());
    EXPECT_EQ(registered_ids(), (std::vector<int>{5, -105}));
}

TEST_F(Cartridge, CartridgeResetRequestsOneHardReset)
{
    // Lets a reset that is still pending from earlier take place, as it would spoil the checks
    // below.
    c64machine_run(1000, never, nullptr);
    ASSERT_FALSE(reset_pending());
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    EXPECT_FALSE(reset_pending());

    cart_setting_reset = 1;
    ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);  // a detach and an attach: two requests
    cartridge_detach_image(-1);
    EXPECT_TRUE(reset_pending());
    int resets = 0;
    // $FCE2 is the start of the KERNAL's reset routine, so each arrival there is one reset. The
    // requests made above must merge into a single one. The lambda captures nothing, so it
    // converts to a plain function pointer and the counter has to travel through data.
    c64machine_run(200000, [](void *data) {
        if ((maincpu_regs.pc & 0xffff) == 0xfce2) {
            ++*(int *)data;
        }
        return 0;
    }, &resets);
    EXPECT_EQ(resets, 1);
    cart_setting_reset = 0;
    // The reset restarts the machine, so it is run up to BASIC again for the tests that type a
    // command.
    c64machine_run(3000000, never, nullptr);
}

// A CRT of a type with a reader is the default as a CRT file (type 0), the type from its header.
TEST_F(Cartridge, DefaultCrtAttachesAsTypeZero)
{
    std::string path = testing::TempDir() + "/fake5.crt";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A header without chips is enough here, because the fake type 5 does the reading.
    ASSERT_EQ(crt_write_header(f, 5, 0, 0, "FAKE"), 0);
    fclose(f);
    ASSERT_EQ(resources_set_string("CartridgeFile", path.c_str()), 0);
    int type = -1;
    resources_get_int("CartridgeType", &type);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(mem_cartridge_type, 5);
    EXPECT_EQ(cart_main_attach_type, 0);
    EXPECT_EQ(fake_types_calls.front(), "attach 5");
    resources_set_string("CartridgeFile", "");
}

TEST_F(Cartridge, IsSlotmain)
{
    // The range goes past both ends of the known ids, so unused ones are covered too; -113 to -115
    // count as main although they lie between device ids.
    for (int id = -117; id <= 60; id++) {
        bool device = id == 6 || id == 37 || id == 41 || id == 49 || (id >= -112 && id <= -100) || id == -116
                      || id == -117;
        EXPECT_EQ(cart_is_slotmain(id), device ? 0 : 1) << id;
    }
}

TEST_F(Cartridge, SaveGoesByTheExactExtension)
{
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    fake_types_calls.clear();
    // Just the lower case .crt selects the CRT writer; .CRT and a name without an extension both
    // go to the binary one.
    EXPECT_EQ(cartridge_save_image(5, "x.crt"), 0);
    EXPECT_EQ(cartridge_save_image(5, "x.CRT"), 0);
    EXPECT_EQ(cartridge_save_image(5, "x"), 0);
    EXPECT_EQ(fake_types_calls, (std::vector<std::string>{"crt_save 5", "bin_save 5", "bin_save 5"}));
    std::string none = testing::TempDir() + "/unsaved.crt";
    EXPECT_EQ(cartridge_save_image(1, none.c_str()), -1);
    EXPECT_EQ(cartridge_flush_image(5), -1);
    // The failed save must not leave an empty or partial file behind.
    EXPECT_NE(access(none.c_str(), F_OK), 0);
}

// A program at $C000 of copies of one instruction and a JMP back, with the screen blanked so
// that no bad line stalls the CPU; the first call starts it from BASIC, later ones replace it.
void run_slide(BYTE opcode, int length)
{
    // $0B is the usual $1B with bit 4, the display enable, cleared.
    mem_store(0xd011, 0x0b);
    WORD a = 0xc000;
    for (int i = 0; i < 60; i++) {
        mem_store(a++, opcode);
        for (int b = 1; b < length; b++) {
            mem_store(a++, 0xc1);  // LDA $C1C1 when length 3
        }
    }
    mem_store(a++, 0x4c);
    mem_store(a++, 0x00);
    mem_store(a++, 0xc0);
    // 49152 is $C000. Once the slide is running BASIC no longer reads the keys, but the JMP leads
    // to the same address, so the new instructions are picked up there.
    kbdbuf_feed("SYS49152\r");
    c64machine_run(500000, never, nullptr);
}

// Random values go up to 0x7fffffff, so this one scales to half of a frame and makes the delay
// predictable.
int fixed_random(void)
{
    return 1 << 30;  // half a frame
}

TEST_F(Cartridge, NoFreezerNoNmi)
{
    ASSERT_EQ(cartridge_attach_image(5, "x.bin"), 0);
    int nmis = maincpu_int_status->nnmi;
    cartridge_trigger_freeze();
    // 40000 cycles are more than two PAL frames of 19656, longer than a freeze could be delayed,
    // so an NMI would have shown by then.
    c64machine_run(2 * 20000, never, nullptr);
    EXPECT_EQ(maincpu_int_status->nnmi, nmis);
    EXPECT_EQ(cart_freeze_alarm_time, CLOCK_MAX);
    EXPECT_TRUE(fake_types_calls.empty() || fake_types_calls.back() != "freeze 1");
}

// The NMI rises d + 1 cycles after the press; the freezer switches three cycles after it, or at
// the NMI's vector fetch when a two-cycle instruction lets the CPU take the NMI sooner.
TEST_F(Cartridge, FreezeRaisesTheNmiAndFreezesOnce)
{
    struct case_t {
        BYTE opcode;
        int length;
        CLOCK freeze_after;  // cycles from the raise
    };
    for (const case_t &c : {case_t{0xea, 1, 2}, case_t{0xad, 3, 4}}) {
        SCOPED_TRACE(c.opcode);
        cartridge_detach_image(-1);
        ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);
        run_slide(c.opcode, c.length);
        // The delay is drawn when the button is pressed, so the source has to be in place before
        // the trigger.
        cartridge_set_random_source(fixed_random);
        fake_types_calls.clear();
        CLOCK pressed = maincpu_clk;
        cartridge_trigger_freeze();
        // With 19656 cycles in a frame, d is 9828 and the alarm is set for 9829 cycles after the
        // press.
        CLOCK d = (CLOCK)(machine_get_cycles_per_frame() / 2);
        EXPECT_EQ(cart_freeze_alarm_time, pressed + 1 + d);
        c64machine_run(d + 20, never, nullptr);
        CLOCK raised = maincpu_int_status->nmi_clk;
        // The CPU may be inside an instruction when the alarm falls due, so the raise may come up
        // to three cycles late. The freeze is therefore measured from the recorded raise and not
        // from the alarm.
        EXPECT_GE(raised, pressed + 1 + d);
        EXPECT_LT(raised, pressed + 1 + d + 4);
        EXPECT_EQ(fake_types_calls, std::vector<std::string>{"freeze 1"});
        EXPECT_EQ(fake_types_freeze_clk, raised + c.freeze_after);
        // Held until the cartridge lets go.
        c64machine_run(20000, never, nullptr);
        EXPECT_EQ(maincpu_int_status->nnmi, 1);
        cartridge_release_freeze();
        EXPECT_EQ(maincpu_int_status->nnmi, 0);
        cartridge_set_random_source(nullptr);
    }
    mem_store(0xd011, 0x1b);
}

// The largest value the source can give, where a rounding error in the scaling would push the
// delay to a whole frame.
int max_random(void)
{
    return 0x7fffffff;
}

TEST_F(Cartridge, DelayStaysWithinAFrameAndNmiOnlyCallsNoFreeze)
{
    ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);
    cartridge_set_random_source(max_random);
    CLOCK pressed = maincpu_clk;
    cartridge_trigger_freeze();
    EXPECT_LT(cart_freeze_alarm_time - pressed - 1, (CLOCK)machine_get_cycles_per_frame());
    cartridge_set_random_source(nullptr);
    // A reset drops a freeze that is still waiting, so the button pressed before it has no effect
    // afterwards.
    cartridge_reset();
    EXPECT_EQ(cart_freeze_alarm_time, CLOCK_MAX);

    fake_types_calls.clear();
    cart_trigger_nmi();
    c64machine_run(100, never, nullptr);
    EXPECT_EQ(maincpu_int_status->nnmi, 1);
    EXPECT_TRUE(fake_types_calls.empty());
    // The NMI line stays held until it is released and would carry over into the next test.
    cartridge_release_freeze();
}

// Last: it moves the machine's clock to the guard's limit.
TEST_F(Cartridge, ZRebaseMovesTheStoredClocksWithTheAlarms)
{
    ASSERT_EQ(cartridge_attach_image(1, "x.bin"), 0);
    cartridge_set_random_source(fixed_random);
    CLOCK delta = 0xfff00000u - maincpu_clk;
    // Alarms and clock move by the same delta, so pending alarms keep their distance; moving the
    // clock alone would make them all overdue.
    alarm_context_time_warp(maincpu_alarm_context, delta, 1);
    maincpu_clk += delta;
    cartridge_trigger_freeze();
    ASSERT_NE(cart_freeze_alarm_time, CLOCK_MAX);
    CLOCK before = cart_freeze_alarm_time - maincpu_clk;
    // The guard takes the same amount off the clock and whatever is registered with it. A positive
    // amount proves that a rebase took place, without which the next check would mean nothing.
    CLOCK amount = clk_guard_prevent_overflow(maincpu_clk_guard);
    ASSERT_GT(amount, 0u);
    EXPECT_EQ(cart_freeze_alarm_time - maincpu_clk, before);
    bool found = false;
    // The stored freeze time and the entry in the alarm context are separate copies, so finding an
    // equal clock among the pending alarms shows that both were moved alike.
    for (unsigned int i = 0; i < maincpu_alarm_context->num_pending_alarms; i++) {
        found = found || maincpu_alarm_context->pending_alarms[i].clk == cart_freeze_alarm_time;
    }
    EXPECT_TRUE(found);
    cartridge_set_random_source(nullptr);
}

}  // namespace
