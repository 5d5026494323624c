// The serial EEPROM driven as a bus master would, three samples to a bit: wake-up, a write and a
// read transaction, misaligned starts, the data-out timing, and which image files get written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cart/eeprom.h"
#include "support/test_files.h"

namespace {

void sample(int clock, int data)
{
    eeprom_port_write((BYTE)clock, (BYTE)data);
}

void pulses_high(int n)
{
    sample(0, 1);
    for (int i = 0; i < n; i++) {
        sample(1, 1);
        sample(0, 1);
    }
}

void resync(void)
{
    pulses_high(16);
}

void start(void)
{
    sample(0, 1);
    sample(1, 1);
    sample(1, 0);
    sample(0, 0);
}

void stop(void)
{
    sample(0, 0);
    sample(1, 0);
    sample(1, 1);
    sample(0, 1);
}

void bit(int b)
{
    sample(0, b);
    sample(1, b);
    sample(0, b);
}

void byte(int v)
{
    for (int i = 7; i >= 0; i--) {
        bit((v >> i) & 1);
    }
}

// Eight clocked ones with the data-out bit taken while the clock is high, then the master's
// acknowledge (a clocked 0, which also keeps the wake-up count from running up).
int read_byte(void)
{
    int v = 0;
    for (int i = 0; i < 8; i++) {
        sample(0, 1);
        sample(1, 1);
        v = v << 1 | eeprom_data_read();
        sample(0, 1);
    }
    bit(0);
    return v;
}

void write_transaction(int address, int value)
{
    resync();
    start();
    byte(0xa0);
    byte(address);
    byte(value);
    stop();
}

std::vector<int> read_from_start(int n)
{
    start();
    byte(0xa1);
    std::vector<int> v;
    for (int i = 0; i < n; i++) {
        v.push_back(read_byte());
    }
    stop();
    return v;
}

// Runs first: the decoder is asleep only until its first wake-up.
TEST(Eeprom, AsleepUntilSixteenClocksWithDataHigh)
{
    ASSERT_EQ(eeprom_state(), 0);
    pulses_high(15);
    start();
    byte(0xa0);
    byte(0x10);
    byte(0x55);
    EXPECT_EQ(eeprom_state(), 0);
    EXPECT_EQ(eeprom_memory()[0x10], 0);
    resync();
    EXPECT_EQ(eeprom_state(), 1);
}

TEST(Eeprom, WriteThenReadBack)
{
    write_transaction(0x10, 0x55);
    EXPECT_EQ(eeprom_memory()[0x10], 0x55);
    EXPECT_EQ(eeprom_state(), 1);
    std::vector<int> got = read_from_start(18);
    for (int i = 0; i < 18; i++) {
        EXPECT_EQ(got[i], i == 0x10 ? 0x55 : eeprom_memory()[i]) << i;
    }
    // Reads reach the whole memory: byte $3FF, then round to 0.
    eeprom_memory()[0x3ff] = 0x81;
    eeprom_memory()[0] = 0x7e;
    start();
    byte(0xa1);
    for (int i = 0; i < 0x3ff; i++) {
        read_byte();
    }
    EXPECT_EQ(read_byte(), 0x81);
    EXPECT_EQ(read_byte(), 0x7e);
    stop();
}

TEST(Eeprom, AStartCountsOnlyWhenItFillsAWholePattern)
{
    resync();
    sample(0, 1);  // one sample too many: the start falls across two pattern bytes
    start();
    byte(0xa0);
    byte(0x20);
    byte(0x66);
    EXPECT_EQ(eeprom_memory()[0x20], 0);
    EXPECT_EQ(eeprom_state(), 1);
    // After the next wake-up the same start is seen.
    write_transaction(0x20, 0x66);
    EXPECT_EQ(eeprom_memory()[0x20], 0x66);
}

TEST(Eeprom, DataOutChangesOnlyWithBothLinesHigh)
{
    eeprom_memory()[0] = 0xff;
    resync();
    start();
    byte(0xa1);
    ASSERT_EQ(eeprom_state(), 6);
    const int wave[][2] = {{0, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 1}};
    BYTE before = eeprom_data_read();
    for (const auto &s : wave) {
        sample(s[0], s[1]);
        BYTE now = eeprom_data_read();
        if (!(s[0] && s[1])) {
            EXPECT_EQ(now, before);
        }
        before = now;
    }
    EXPECT_EQ(eeprom_data_read(), 1);
    // Outside a read the bit drops to 0 on the next high-high sample.
    stop();
    EXPECT_EQ(eeprom_state(), 1);
    resync();
    start();
    sample(1, 1);
    EXPECT_EQ(eeprom_data_read(), 0);
}

class EepromImage : public testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-eeprom-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        eeprom_close_image(0);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)system(cmd.c_str());
    }
    std::string path(const char *name) const
    {
        return dir + "/" + name;
    }
};

TEST_F(EepromImage, OnlyAWholeImageOpenedWritableIsWrittenBack)
{
    std::string image(1024, '\0');
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = (char)(i * 3);
    }
    const std::string shorter = image.substr(0, 1000);
    const std::string longer = image + std::string(6, 'x');
    ASSERT_TRUE(write_file(path("short.bin"), shorter));
    ASSERT_TRUE(write_file(path("long.bin"), longer));
    ASSERT_TRUE(write_file(path("real.bin"), image));
    ASSERT_EQ(symlink("real.bin", path("link.bin").c_str()), 0);

    memset(eeprom_memory(), 0x42, EEPROM_SIZE);
    ASSERT_EQ(eeprom_open_image(path("short.bin").c_str(), 1), 0);
    EXPECT_EQ(eeprom_memory()[0], 0x42) << "a short image keeps the memory";
    eeprom_memory()[5] = 1;
    eeprom_close_image(1);
    EXPECT_EQ(read_file(path("short.bin")), shorter);

    ASSERT_EQ(eeprom_open_image(path("long.bin").c_str(), 1), 0);
    eeprom_memory()[5] = 1;
    eeprom_close_image(1);
    EXPECT_EQ(read_file(path("long.bin")), longer);

    ASSERT_EQ(eeprom_open_image(path("link.bin").c_str(), 1), 0);
    EXPECT_EQ(memcmp(eeprom_memory(), image.data(), EEPROM_SIZE), 0);
    eeprom_memory()[5] = 1;
    eeprom_close_image(1);
    std::string want = image;
    want[5] = 1;
    EXPECT_EQ(read_file(path("real.bin")), want);
    char target[64] = {};
    ASSERT_GT(readlink(path("link.bin").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "real.bin");

    // Read-only, or closed without the flag: the file stays.
    ASSERT_EQ(eeprom_open_image(path("real.bin").c_str(), 0), 0);
    eeprom_memory()[6] = 2;
    eeprom_close_image(1);
    ASSERT_EQ(eeprom_open_image(path("real.bin").c_str(), 1), 0);
    eeprom_memory()[6] = 2;
    eeprom_close_image(0);
    EXPECT_EQ(read_file(path("real.bin")), want);

    EXPECT_EQ(eeprom_open_image(path("missing.bin").c_str(), 1), -1);
    EXPECT_EQ(eeprom_open_image("", 1), 0);
    EXPECT_EQ(eeprom_open_image(nullptr, 1), 0);
}

TEST_F(EepromImage, ANewWritableImageWritesTheOldOneFirst)
{
    ASSERT_TRUE(write_file(path("a.bin"), std::string(1024, 'a')));
    ASSERT_TRUE(write_file(path("b.bin"), std::string(1024, 'b')));
    ASSERT_EQ(eeprom_open_image(path("a.bin").c_str(), 1), 0);
    eeprom_memory()[0] = 'X';
    ASSERT_EQ(eeprom_open_image(path("b.bin").c_str(), 1), 0);
    EXPECT_EQ(read_file(path("a.bin")), "X" + std::string(1023, 'a'));
    EXPECT_EQ(eeprom_memory()[0], 'b');
}

}  // namespace
