// The serial trap handlers called one bus event at a time, as the Kernal's routines would reach
// them, against a recording device: name collection and channel opening, ST bits, the CPU flags
// the handlers leave, and reset.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/traps.h"
#include "storage/serial.h"
#include "support/c64machine.h"
#include "support/serial_fake.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

constexpr WORD ST = 0x90;
constexpr WORD BSOUR = 0x95;
constexpr WORD RECEIVED = 0xa4;

int eof_calls;
void count_eof(void)
{
    eof_calls++;
}

class SerialTraps : public testing::Test {
protected:
    static bool started;

    static void SetUpTestSuite()
    {
        // The machine is started but not run: the tests set maincpu_regs and memory directly and
        // call the handlers, so BASIC need not have booted.
        if (access((roms + "/kernal").c_str(), R_OK) == 0) {
            started = c64machine_start(roms.c_str()) == 0;
        }
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        serial_trap_truedrive_set(0);
        ASSERT_EQ(serial_fake_attach(8), 0);
        mem_store(ST, 0);
    }

    void TearDown() override
    {
        // The reset comes before the detach because it closes the open channels through the
        // device's own closef. Dropping the callback keeps later tests from counting.
        serial_traps_reset();
        machine_bus_device_detach(8);
        serial_trap_eof_callback_set(nullptr);
    }

    // The byte as the Kernal leaves it at $95, then the trap at the routine's address.
    static int trap(WORD addr, BYTE byte)
    {
        mem_store(BSOUR, byte);
        maincpu_regs.pc = addr;
        // Carry and interrupt disable are set first, so a test that finds them clear knows that
        // the handler cleared them.
        maincpu_regs.p |= P_CARRY | P_INTERRUPT;
        int result = traps_handler();
        // The result 1 stands for a handled trap: the handler returned 0 and moved the PC to
        // 0xedab. Otherwise the handler's own value is passed on, such as the ROM instruction it
        // returns for a unit left to the ROM.
        return result == 0 && maincpu_regs.pc == 0xedab ? 1 : result;
    }

    // Sends bytes under attention: 0x20 plus the unit is LISTEN, 0x40 plus the unit TALK and 0x3f
    // UNLISTEN; 0x60 plus the channel selects it and 0xf0 plus the channel opens it. So 0x28, 0xf2
    // opens channel 2 on unit 8. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    static void attention(std::initializer_list<BYTE> bytes)
    {
        for (BYTE b : bytes) {
            ASSERT_EQ(trap(0xed24, b), 1) << std::hex << (int)b;
        }
    }

    static void send(const std::string &bytes)
    {
        for (char c : bytes) {
            ASSERT_EQ(trap(0xed41, (BYTE)c), 1);
        }
    }

    static BYTE receive(void)
    {
        EXPECT_EQ(trap(0xee14, 0), 1);
        return maincpu_regs.a;
    }
};

bool SerialTraps::started = false;

TEST_F(SerialTraps, ListenToAnEmptyUnitSetsDeviceNotPresentAndResumes)
{
    ASSERT_EQ(trap(0xed24, 0x2c), 1);  // unit 12: nothing there
    EXPECT_EQ(mem_read(ST), 0x80);
    EXPECT_FALSE(maincpu_regs.p & (P_CARRY | P_INTERRUPT));
    // Unit 12 is still the one addressed. With ST cleared, the data byte alone accounts for 0x83,
    // which is 0x80 plus the two low bits.
    mem_store(ST, 0);
    send("A");
    EXPECT_EQ(mem_read(ST), 0x83);
}

TEST_F(SerialTraps, EmptyNameOpensCommandChannelAtUnlistenOthersAtFirstData)
{
    attention({0x28, 0xff, 0x3f});
    EXPECT_EQ(serial_fake.calls, (std::vector<std::string>{"closef 15", "openf \"\" 15", "flushf 15"}));

    serial_fake.calls.clear();
    // Channel 2 without a name: UNLISTEN only flushes, and the open waits until the TALK below
    // selects the channel.
    attention({0x28, 0xf2, 0x3f});
    EXPECT_EQ(serial_fake.calls, (std::vector<std::string>{"flushf 2"}));
    serial_fake.calls.clear();
    attention({0x48, 0x62});
    EXPECT_EQ(serial_fake.calls, (std::vector<std::string>{"openf - 2", "flushf 2", "listenf 2"}));
    EXPECT_EQ(mem_read(ST), 0);
}

TEST_F(SerialTraps, LongNameIsCutAt255Bytes)
{
    std::string name(300, 'N');
    // A running alphabet shows where the cut falls: the last byte kept has index 254, and 'A' +
    // 254 % 26 is 'U'.
    for (size_t i = 0; i < name.size(); i++) {
        name[i] = (char)('A' + i % 26);
    }
    attention({0x28, 0xf3});
    send(name);
    attention({0x3f});
    EXPECT_EQ(std::string(serial_fake.open_name.begin(), serial_fake.open_name.end()), name.substr(0, 255));
}

TEST_F(SerialTraps, FailedOpenClosesTheChannelAndReportsTheStatus)
{
    // The device's openf answers 2. The channel is closed once before the open and once more after
    // the failure, and the 2 ends up in ST.
    serial_fake.open_status = 2;
    attention({0x28, 0xf2});
    send("X");
    attention({0x3f});
    EXPECT_EQ(serial_fake.calls, (std::vector<std::string>{"closef 2", "openf \"X\" 2", "closef 2", "flushf 2"}));
    EXPECT_EQ(mem_read(ST), 2);
    EXPECT_EQ(serial_device_get(8)->isopen[2], 0);
}

TEST_F(SerialTraps, ReceiveSetsRegistersAndCallsEofAgainWhileStHoldsIt)
{
    serial_trap_eof_callback_set(count_eof);
    eof_calls = 0;
    // One byte for each flag case: 0x00 sets zero, 0x7f sets neither flag, 0x80 sets sign. The
    // last one also brings ST to 0x40.
    serial_fake.data = {0x00, 0x7f, 0x80};
    attention({0x28, 0xf2});
    send("F");
    attention({0x3f, 0x48, 0x62});

    EXPECT_EQ(receive(), 0x00);
    EXPECT_FALSE(maincpu_regs.p & (P_CARRY | P_INTERRUPT));
    EXPECT_TRUE(mos6510_get_flag(&maincpu_regs, P_ZERO));
    EXPECT_FALSE(mos6510_get_flag(&maincpu_regs, P_SIGN));
    EXPECT_EQ(receive(), 0x7f);
    EXPECT_FALSE(mos6510_get_flag(&maincpu_regs, P_ZERO));
    EXPECT_EQ(eof_calls, 0);
    EXPECT_EQ(receive(), 0x80);
    EXPECT_TRUE(mos6510_get_flag(&maincpu_regs, P_SIGN));
    EXPECT_EQ(mem_ram[RECEIVED], 0x80);
    EXPECT_EQ(mem_read(ST), 0x40);
    EXPECT_EQ(eof_calls, 1);
    receive();
    EXPECT_EQ(eof_calls, 2);

    maincpu_regs.p |= P_INTERRUPT;
    ASSERT_EQ(trap(0xeea9, 0), 1);
    EXPECT_EQ(maincpu_regs.a, 1);
    EXPECT_FALSE(mos6510_get_flag(&maincpu_regs, P_ZERO));
    EXPECT_FALSE(mos6510_get_flag(&maincpu_regs, P_SIGN));
    EXPECT_FALSE(maincpu_regs.p & P_INTERRUPT);
}

TEST_F(SerialTraps, TrueDriveFlagReturnsDriveUnitsToTheRomButKeepsPrinters)
{
    serial_trap_truedrive_set(1);
    // The handler hands back the three bytes of the ROM's instruction, low byte first: 0x20, 0x97,
    // 0xee is JSR 0xee97, to be run in place of the trap.
    EXPECT_EQ(trap(0xed24, 0x28), 0x20 | (0x97 << 8) | (0xee << 16));
    EXPECT_NE(trap(0xed24, 0xf2), 1);  // the secondary address follows the LISTEN to the ROM
    EXPECT_NE(trap(0xed41, 'X'), 1);
    EXPECT_TRUE(serial_fake.calls.empty());

    ASSERT_EQ(serial_fake_attach(4), 0);
    attention({0x24, 0x60});
    send("P");
    EXPECT_EQ(serial_fake.calls, (std::vector<std::string>{"flushf 0", "putf 0"}));
    machine_bus_device_detach(4);
}

TEST_F(SerialTraps, ResetClosesEveryOpenChannelAndDropsAHalfSentName)
{
    // Channel 15 is opened without a name, channel 2 with the name DATA, and channel 3 is left in
    // the middle of its name.
    attention({0x28, 0xff, 0x3f, 0x28, 0xf2});
    send("DATA");
    attention({0x3f, 0x28, 0xf3});
    send("HALF");
    serial_fake.calls.clear();
    serial_traps_reset();
    // The channels are closed in ascending order, not in the order of opening. Channel 3 is closed
    // too, although its UNLISTEN never came.
    EXPECT_EQ(serial_fake.calls, (std::vector<std::string>{"closef 2", "closef 3", "closef 15"}));
    for (int sa = 0; sa < 16; sa++) {
        EXPECT_EQ(serial_device_get(8)->isopen[sa], 0) << sa;
    }

    // Were HALF still in the name buffer, this name would arrive as HALFNEW.
    attention({0x28, 0xf4});
    send("NEW");
    attention({0x3f});
    EXPECT_EQ(std::string(serial_fake.open_name.begin(), serial_fake.open_name.end()), "NEW");
}

TEST_F(SerialTraps, AttachAndDetachBounds)
{
    EXPECT_EQ(machine_bus_device_attach(16, "X", serial_fake_getf, serial_fake_putf, serial_fake_openf,
                                        serial_fake_closef, nullptr, nullptr),
              1);
    EXPECT_EQ(machine_bus_device_detach(16), -1);

    // A unit of type 0 takes no operations but still answers 0.
    serial_device_type_set(SERIAL_DEVICE_NONE, 9);
    EXPECT_EQ(machine_bus_device_attach(9, "X", serial_fake_getf, serial_fake_putf, serial_fake_openf,
                                        serial_fake_closef, nullptr, nullptr),
              0);
    EXPECT_EQ(serial_device_get(9)->inuse, 0);

    // Detaching keeps the channel states; attaching clears them.
    attention({0x28, 0xf5});
    send("K");
    attention({0x3f});
    ASSERT_EQ(serial_device_get(8)->isopen[5], 2);
    machine_bus_device_detach(8);
    EXPECT_EQ(serial_device_get(8)->isopen[5], 2);
    EXPECT_EQ(serial_device_get(8)->name, nullptr);
    ASSERT_EQ(serial_fake_attach(8), 0);
    EXPECT_EQ(serial_device_get(8)->isopen[5], 0);
    EXPECT_STREQ(serial_device_get(8)->name, "Fake device");
}

}  // namespace
