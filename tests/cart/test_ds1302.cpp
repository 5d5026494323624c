// The DS1302 over its three lines against a fixed host time in UTC: register writes and what
// reads back, bursts of the clock and the RAM, halt, write protect, and the owner's RAM text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/ds1302.h"
#include "cart/rtc.h"

namespace {

// Drives a DS1302 one line change at a time and compares what it stores and returns with a clock
// the tests move by hand. The fixture builds bits, then bytes, then register and burst transfers
// on top of ds1302_set_lines, and the tests mostly speak in those transfers. Chip and fixture
// share two things by pointer: the offset, which added to fake_now gives the chip's time, and the
// RAM text. The fake host must be installed before a test relies on fake_now. The last two tests
// call the rtc functions directly, without a chip.
time_t fake_now;

time_t now_fake(void)
{
    return fake_now;
}

const rtc_host_t fake_host = {now_fake};

// timegm reads the fields as UTC whatever TZ is set to, so the expected times hold in the Berlin
// test too.
time_t utc(const char *text)
{
    struct tm tm = {};
    EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M:%S", &tm), nullptr) << text;
    return timegm(&tm);
}

class Ds1302 : public testing::Test {
protected:
    // Two characters for each RAM byte, high nibble first, each 0x40 plus the nibble; 64
    // characters hold 32 bytes and the last element is the terminator.
    char ram[65];
    int64_t offset = 0;
    ds1302_t *chip = nullptr;

    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        rtc_set_host(&fake_host);
        memset(ram, 0x40, 64);
        ram[64] = '\0';
        fake_now = utc("2024-05-10 10:20:30");
        chip = ds1302_init(ram, &offset);
        idle();
    }

    void TearDown() override
    {
        ds1302_destroy(chip);
        rtc_set_host(nullptr);
    }

    // As the cartridge leaves the lines between transfers.
    void idle()
    {
        ds1302_set_lines(chip, 0, 1, 1);
    }

    // The data bit is set up with the clock low and held through the rising edge.
    void bit_out(unsigned int b)
    {
        ds1302_set_lines(chip, 1, 0, b);
        ds1302_set_lines(chip, 1, 1, b);
    }

    // The chip's bit is sampled while the clock is low; raising the clock then completes the bit.
    unsigned int bit_in()
    {
        ds1302_set_lines(chip, 1, 0, 1);
        unsigned int b = ds1302_read_data_line(chip);
        ds1302_set_lines(chip, 1, 1, 1);
        return b;
    }

    // Least significant bit first, the order recv() uses to put a byte together.
    void send(BYTE v)
    {
        for (int i = 0; i < 8; i++) {
            bit_out((v >> i) & 1);
        }
    }

    BYTE recv()
    {
        BYTE v = 0;
        for (int i = 0; i < 8; i++) {
            v = (BYTE)(v | bit_in() << i);
        }
        return v;
    }

    // A command is bit 7, the RAM select in bit 6, the register in bits 1 to 5 and the read flag
    // in bit 0: clock register 1 gives 0x83, RAM register 30 gives 0xfd.
    BYTE read_reg(int reg, bool ram_reg = false)
    {
        idle();
        send((BYTE)(0x81 | (ram_reg ? 0x40 : 0) | reg << 1));
        BYTE v = recv();
        idle();
        return v;
    }

    void write_reg(int reg, BYTE v, bool ram_reg = false)
    {
        idle();
        send((BYTE)(0x80 | (ram_reg ? 0x40 : 0) | reg << 1));
        send(v);
        idle();
    }

    // Register number 31 in the command selects a burst: 0x81 | 31 << 1 is 0xbf for the clock, and
    // 0x40 more is 0xff for the RAM.
    std::vector<BYTE> burst_read(bool ram_burst, int n)
    {
        idle();
        send(ram_burst ? 0xff : 0xbf);
        std::vector<BYTE> out;
        for (int i = 0; i < n; i++) {
            out.push_back(recv());
        }
        idle();
        return out;
    }

    void burst_write(bool ram_burst, const std::vector<BYTE> &bytes)
    {
        idle();
        send(ram_burst ? 0xfe : 0xbe);
        for (BYTE b : bytes) {
            send(b);
        }
        idle();
    }

    time_t clock_time() const
    {
        return (time_t)(fake_now + offset);
    }
};

// One register write: the time it leaves (null: unchanged) and what the register reads then.
TEST_F(Ds1302, RegisterWritesAndReadBack)
{
    // Values are BCD. In the hour register bit 7 selects 12-hour mode and bit 5 means PM, so 0xa3
    // is 15:00 and 0x92, 12 AM, is 00:00. A weekday moves the date within its week from Sunday =
    // 1: Wednesday 15 May written with 7 becomes Saturday the 18th.
    const struct {
        const char *start;
        int reg;
        BYTE value;
        const char *want;
        BYTE readback;
    } cases[] = {
        {"2024-05-10 10:00:00", 4, 0x10, "2024-10-10 10:00:00", 0x10},
        {"2024-05-10 10:00:00", 4, 0x12, "2024-12-10 10:00:00", 0x12},
        {"2024-05-10 10:00:00", 4, 0x00, nullptr, 0x05},
        {"2024-05-10 10:00:00", 4, 0x13, nullptr, 0x05},
        {"2024-04-10 10:00:00", 3, 0x31, nullptr, 0x10},
        {"2024-04-10 10:00:00", 3, 0x30, "2024-04-30 10:00:00", 0x30},
        {"2000-02-10 10:00:00", 3, 0x29, "2000-02-29 10:00:00", 0x29},
        {"2024-02-10 10:00:00", 3, 0x29, "2024-02-29 10:00:00", 0x29},
        {"2023-02-10 10:00:00", 3, 0x29, nullptr, 0x10},
        {"2024-05-10 10:20:30", 2, 0x83, "2024-05-10 03:20:30", 0x83},
        {"2024-05-10 10:20:30", 2, 0xa3, "2024-05-10 15:20:30", 0xa3},
        {"2024-05-10 10:20:30", 2, 0x92, "2024-05-10 00:20:30", 0x92},
        {"2024-05-10 10:20:30", 2, 0xb2, "2024-05-10 12:20:30", 0xb2},
        {"2024-05-10 10:20:30", 2, 0x23, "2024-05-10 23:20:30", 0x23},
        {"2024-05-10 10:20:30", 2, 0x24, nullptr, 0x10},
        {"2024-05-10 10:20:30", 1, 0x59, "2024-05-10 10:59:30", 0x59},
        {"2024-05-10 10:20:30", 1, 0x60, nullptr, 0x20},
        {"2024-01-01 00:00:00", 6, 0x99, "2099-01-01 00:00:00", 0x99},
        {"2024-05-12 08:00:00", 5, 0x01, "2024-05-12 08:00:00", 0x01},
        {"2024-05-15 08:00:00", 5, 0x01, "2024-05-12 08:00:00", 0x01},
        {"2024-05-15 08:00:00", 5, 0x07, "2024-05-18 08:00:00", 0x07},
        {"2024-05-15 08:00:00", 5, 0x08, nullptr, 0x04},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " reg " + std::to_string(c.reg) + " value " + std::to_string(c.value));
        fake_now = utc(c.start);
        offset = 0;
        // An earlier row may have left 12-hour mode on, which would change how the hour reads
        // back.
        chip->hour_12 = 0;
        write_reg(c.reg, c.value);
        EXPECT_EQ(clock_time(), c.want != nullptr ? utc(c.want) : fake_now);
        EXPECT_EQ(read_reg(c.reg), c.readback);
    }
    // 2099 is more than 2^31 seconds ahead of 2024.
    fake_now = utc("2024-01-01 00:00:00");
    offset = 0;
    write_reg(6, 0x99);
    EXPECT_GT(offset, (int64_t)INT32_MAX);
}

TEST_F(Ds1302, BurstReadLatchesOneTimeAndSingleReadsSeeTheWrap)
{
    fake_now = utc("2024-05-10 10:59:59");
    idle();
    send(0xbf);
    std::vector<BYTE> got = {recv()};
    // The clock passes to 11:00:00 after the seconds byte, yet the rest of the burst must still
    // say 10:59.
    fake_now++;
    for (int i = 1; i < 8; i++) {
        got.push_back(recv());
    }
    idle();
    EXPECT_EQ(got, (std::vector<BYTE>{0x59, 0x59, 0x10, 0x10, 0x05, 0x06, 0x24, 0x00}));
    fake_now = utc("2024-05-10 10:59:59");
    EXPECT_EQ(read_reg(0), 0x59);
    fake_now++;
    EXPECT_EQ(read_reg(1), 0x00);
    EXPECT_EQ(read_reg(2), 0x11);
    // The registers without a clock field read 0, the trickle charger what was stored.
    write_reg(8, 0xa5);
    EXPECT_EQ(read_reg(8), 0xa5);
    EXPECT_EQ(read_reg(9), 0x00);
    EXPECT_EQ(read_reg(30), 0x00);
}

TEST_F(Ds1302, ChipEnableLowMidByteAbandonsTheTransfer)
{
    idle();
    // Half a command; if these four bits were kept, the next command would be read out of step.
    for (int i = 0; i < 4; i++) {
        bit_out(1);
    }
    idle();
    EXPECT_EQ(read_reg(1), 0x20);
    // A command without bit 7 is ignored: the next byte is a command again.
    idle();
    send(0x03);
    // Sent without dropping chip enable, so only the missing bit 7 can have ended the first
    // command.
    send(0x83);
    EXPECT_EQ(recv(), 0x20);
    idle();
}

TEST_F(Ds1302, HaltFreezesAndRestartRunsOn)
{
    // Bit 7 of the seconds register is the halt flag: the clock stops at :15 and the flag reads
    // back with the seconds, 0x95.
    write_reg(0, 0x80 | 0x15);
    fake_now += 100;
    EXPECT_EQ(read_reg(0), 0x95);
    EXPECT_EQ(read_reg(1), 0x20);
    // While halted a write changes the frozen time.
    write_reg(1, 0x42);
    fake_now += 100;
    EXPECT_EQ(read_reg(1), 0x42);
    write_reg(0, 0x20);
    fake_now += 5;
    EXPECT_EQ(read_reg(0), 0x25);
    EXPECT_EQ(read_reg(1), 0x42);
}

TEST_F(Ds1302, WriteProtectKeepsTheClock)
{
    write_reg(7, 0x80);
    EXPECT_EQ(read_reg(7), 0x80);
    // The value 1 is valid in each of these registers, so only the protection can refuse it.
    for (int reg = 0; reg <= 6; reg++) {
        write_reg(reg, 0x01);
    }
    burst_write(false, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00});
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(burst_read(false, 8), (std::vector<BYTE>{0x30, 0x20, 0x10, 0x10, 0x05, 0x06, 0x24, 0x80}));
    write_reg(7, 0x00);
    write_reg(1, 0x33);
    EXPECT_EQ(read_reg(1), 0x33);
    // A burst sets the whole time, the weekday before the year; its control byte is not applied.
    burst_write(false, {0x45, 0x07, 0xa9, 0x29, 0x02, 0x05, 0x00, 0x80});
    EXPECT_EQ(clock_time(), utc("2000-02-29 21:07:45"));
    EXPECT_EQ(read_reg(7), 0x00);
}

TEST_F(Ds1302, RamBurstAndText)
{
    write_reg(0, 0xa5, true);
    EXPECT_EQ(ram[0], 0x4a);
    EXPECT_EQ(ram[1], 0x45);
    EXPECT_EQ(read_reg(0, true), 0xa5);
    std::vector<BYTE> bytes;
    // One byte more than the text can hold: the 33rd must neither wrap round onto the first nor
    // reach the terminator.
    for (int i = 0; i < 33; i++) {
        bytes.push_back((BYTE)(i * 7 + 1));
    }
    burst_write(true, bytes);
    std::vector<BYTE> got = burst_read(true, 32);
    EXPECT_EQ(got, std::vector<BYTE>(bytes.begin(), bytes.begin() + 32));
    EXPECT_EQ(read_reg(30, true), bytes[30]);
    EXPECT_EQ(ram[64], '\0');
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(ram[i] & 0xf0, 0x40) << i;
    }
}

TEST(Rtc, FieldsAndRanges)
{
    setenv("TZ", "UTC", 1);
    tzset();
    time_t t = utc("2024-12-31 23:05:09");
    // Days of the year count from 0, so the 366th day of a leap year is 365, or 0x365 in BCD.
    EXPECT_EQ(rtc_get_day_of_year(t, 0), 365);
    EXPECT_EQ(rtc_get_day_of_year(t, 1), 0x365);
    EXPECT_EQ(rtc_get_century(t, 0), 20);
    EXPECT_EQ(rtc_get_dst(t), 0);
    // 11 PM is BCD 0x11 with the PM flag 0x20.
    EXPECT_EQ(rtc_get_hour_am_pm(t, 1), 0x31);
    EXPECT_EQ(rtc_set_latched_day_of_year(0, t, 0), utc("2024-01-01 23:05:09"));
    EXPECT_EQ(rtc_set_latched_century(19, t, 0), utc("1924-12-31 23:05:09"));
    EXPECT_EQ(rtc_set_latched_century(21, t, 0), t);
    // Day 0 is the last day of the month before.
    EXPECT_EQ(rtc_set_latched_day_of_month(0, t, 0), utc("2024-11-30 23:05:09"));
    EXPECT_EQ(rtc_set_latched_hour_am_pm(0x13, t, 1), t);
    EXPECT_EQ(rtc_set_latched_weekday(7, t), t);
    rtc_set_host(&fake_host);
    fake_now = t;
    // The rtc_set functions take and return an offset from the host's time: from minute 5 to 30 is
    // 25 minutes. A refused value returns the offset passed in, as the 7 below shows.
    EXPECT_EQ(rtc_set_minute(0x30, 0, 1), 25 * 60);
    EXPECT_EQ(rtc_set_minute(60, 7, 0), 7);
    // Weekdays count from Sunday = 0 here, and 31 December 2024 is a Tuesday, two days later.
    EXPECT_EQ(rtc_set_weekday(0, 0), -2 * 86400);
    rtc_set_host(nullptr);
}

// A field written across a change of summer time leaves the hour as it was.
TEST(Rtc, SummerTimeKeepsTheHour)
{
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0) {
        GTEST_SKIP() << "no time zone data";
    }
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    time_t july = utc("2024-07-10 10:00:00");
    EXPECT_EQ(rtc_get_dst(july), 1);
    // 10:00 UTC in July is 12:00 in Berlin; keeping 12:00 in January means 11:00 UTC, so the UTC
    // hour has to change. Months count from 0.
    time_t january = rtc_set_latched_month(0, july, 0);
    EXPECT_EQ(rtc_get_hour(january, 0), 12);
    EXPECT_EQ(rtc_get_month(january, 0), 0);
    EXPECT_EQ(rtc_get_dst(january), 0);
    // The environment belongs to the whole process, so the zone is put back for whatever test runs
    // next.
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace
