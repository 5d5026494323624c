// CIA1 scanning the key matrix and the joysticks, CIA2 selecting the VIC bank.
#include <gtest/gtest.h>

#include <cstring>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/joystick.h"
#include "c64/c64mem.h"
#include "c64/keyboard.h"
#include "core/chips/ciacore.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "drive/iecbus.h"

namespace {

class C64Cia : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        maincpu_early_init();
        machine_early_init();
        maincpu_init();
        cia1_setup_context(&machine_context);
        cia2_setup_context(&machine_context);
        cia1_init(machine_context.cia1);
        cia2_init(machine_context.cia2);
    }

    void SetUp() override
    {
        maincpu_clk = 100;
        mem_initialize_memory();
        ciacore_reset(machine_context.cia1);
        ciacore_reset(machine_context.cia2);
        keyboard_clear_keymatrix();
        memset(joystick_value, 0, sizeof(joystick_value));
    }

    // Straight into the latched matrix, as the keyboard's latch alarm leaves it.
    static void press(int row, int col)
    {
        keyarr[row] |= 1 << col;
        rev_keyarr[col] |= 1 << row;
    }

    static void drive_rows(BYTE pa)
    {
        cia1_store(0xdc02, 0xff);
        cia1_store(0xdc03, 0x00);
        cia1_store(0xdc00, pa);
    }
};

}  // namespace

TEST_F(C64Cia, DrivenRowShowsItsKeysOnPortB)
{
    press(0, 4);
    drive_rows(0xfe);
    EXPECT_EQ(cia1_read(0xdc01), 0xef);
    drive_rows(0xfd);  // another row: nothing
    EXPECT_EQ(cia1_read(0xdc01), 0xff);
    // The chip repeats every 16 bytes.
    drive_rows(0xfe);
    EXPECT_EQ(cia1_read(0xdc11), 0xef);
}

TEST_F(C64Cia, NoGhostKeys)
{
    press(0, 0);
    press(0, 1);
    press(1, 0);
    drive_rows(0xfd);  // row 1 alone: only its own key, never (1,1)
    EXPECT_EQ(cia1_read(0xdc01), 0xfe);
    drive_rows(0xfc);
    EXPECT_EQ(cia1_read(0xdc01), 0xfc);
}

TEST_F(C64Cia, ColumnScanThroughPortA)
{
    press(3, 5);
    cia1_store(0xdc02, 0x00);
    cia1_store(0xdc03, 0xff);
    cia1_store(0xdc01, 0xdf);  // column 5 driven low
    EXPECT_EQ(cia1_read(0xdc00), 0xf7);
    cia1_store(0xdc01, 0xef);
    EXPECT_EQ(cia1_read(0xdc00), 0xff);
}

TEST_F(C64Cia, JoystickTwoSharesPortA)
{
    joystick_value[2] = 0x01;  // up
    cia1_store(0xdc02, 0x00);
    cia1_store(0xdc03, 0x00);
    EXPECT_EQ(cia1_read(0xdc00) & 0x01, 0x00);
    // The joystick pulls row 0 low, so a key of row 0 shows on port B as well.
    press(0, 2);
    cia1_store(0xdc02, 0xff);
    cia1_store(0xdc00, 0xff);
    EXPECT_EQ(cia1_read(0xdc01), 0xfb);
    // Joystick 1 pulls port B directly.
    joystick_value[1] = 0x10;
    EXPECT_EQ(cia1_read(0xdc01), 0xeb);
}

TEST_F(C64Cia, OutputBitOfPortBAgainstADrivenRow)
{
    press(0, 4);
    cia1_store(0xdc03, 0x10);  // PB4 an output ...
    cia1_store(0xdc01, 0x10);  // ... latched high
    cia1_store(0xdc02, 0xef);  // DDRA bit 4 an input
    cia1_store(0xdc00, 0xfe);  // row 0 driven low
    EXPECT_EQ(cia1_read(0xdc01) & 0x10, 0x00);
    cia1_store(0xdc02, 0xff);  // DDRA bit 4 an output
    EXPECT_EQ(cia1_read(0xdc01) & 0x10, 0x10);
}

TEST_F(C64Cia, Cia2PortASelectsTheVicBank)
{
    cia2_store(0xdd02, 0x03);
    struct {
        BYTE pa;
        int bank;
    } cases[] = {{0x03, 0}, {0x02, 1}, {0x01, 2}, {0x00, 3}, {0xff, 0}};
    for (const auto &c : cases) {
        cia2_store(0xdd00, c.pa);
        EXPECT_EQ(mem_vbank, c.bank) << (int)c.pa;
    }
    // Inputs read high: a DDRA write that turns the bank bits into inputs selects bank 0.
    cia2_store(0xdd00, 0x00);
    EXPECT_EQ(mem_vbank, 3);
    cia2_store(0xdd02, 0x00);
    EXPECT_EQ(mem_vbank, 0);
}

TEST_F(C64Cia, ScreenBaseFollowsBankAndD018)
{
    cia2_store(0xdd02, 0x03);
    cia2_store(0xdd00, 0x03);
    mem_store(0xd018, 0x15);
    WORD base;
    BYTE rows, columns;
    int bank;
    mem_get_screen_parameter(&base, &rows, &columns, &bank);
    EXPECT_EQ(base, 0x0400);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 40);
    cia2_store(0xdd00, 0x01);
    mem_get_screen_parameter(&base, &rows, &columns, &bank);
    EXPECT_EQ(base, 0x8400);
}

// A line-level device answers every bus read as the computer watching the lines; a peek (the
// monitor, the screen text of the test tool) must not be taken for one, or the device moves on
// and the computer misses a bit.
TEST_F(C64Cia, Cia2PeekShowsTheSerialLinesWithoutReadingTheBus)
{
    static int bus_reads;
    bus_reads = 0;
    BYTE (*saved)(CLOCK) = iecbus_callback_read;
    iecbus_callback_read = [](CLOCK) -> BYTE {
        bus_reads++;
        return 0x80;
    };
    const BYTE saved_port = iecbus.cpu_port;
    iecbus.cpu_port = 0x40;
    cia2_store(0xdd02, 0x3f);

    EXPECT_EQ(cia2_peek(0xdd00) & 0xc0, 0x40);
    WORD base;
    BYTE rows, columns;
    int bank;
    mem_get_screen_parameter(&base, &rows, &columns, &bank);
    EXPECT_EQ(bus_reads, 0);
    EXPECT_EQ(cia2_read(0xdd00) & 0xc0, 0x80);
    EXPECT_EQ(bus_reads, 1);

    iecbus_callback_read = saved;
    iecbus.cpu_port = saved_port;
}
