// The keyboard buffer: portions of at most the Kernal queue's size, each once the Kernal has
// emptied its queue, nothing before the start clock, and whole texts refused when they don't fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"

namespace {

constexpr WORD BUF = 0x0277;
constexpr WORD COUNT = 0x00c6;

std::string kernal_queue(void)
{
    return std::string((const char *)mem_ram + BUF, mem_ram[COUNT]);
}

// Lets the "Kernal" take whatever is queued.
std::string drain(void)
{
    std::string got;
    for (;;) {
        kbdbuf_flush();
        if (mem_ram[COUNT] == 0) {
            return got;
        }
        got += kernal_queue();
        mem_ram[COUNT] = 0;
    }
}

class Kbdbuf : public testing::Test {
protected:
    void SetUp() override
    {
        memset(mem_ram, 0, sizeof(mem_ram));
        mem_initialize_memory();
        kbdbuf_init(BUF, COUNT, 10, 1000);
        maincpu_clk = 1000;  // the queue outlives a test: empty it
        drain();
    }
};

}  // namespace

TEST_F(Kbdbuf, PortionsWaitForTheStartClockAndAnEmptyQueue)
{
    maincpu_clk = 0;
    ASSERT_EQ(kbdbuf_feed("ABCDEFGHIJKLMNOPQRSTUVWXY"), 0);
    EXPECT_EQ(mem_ram[COUNT], 0);  // before the start clock nothing reaches RAM

    maincpu_clk = 1000;
    kbdbuf_flush();
    EXPECT_EQ(kernal_queue(), "ABCDEFGHIJ");
    kbdbuf_flush();  // the Kernal has not taken them yet
    EXPECT_EQ(kernal_queue(), "ABCDEFGHIJ");

    mem_ram[COUNT] = 0;
    kbdbuf_flush();
    EXPECT_EQ(kernal_queue(), "KLMNOPQRST");
    mem_ram[COUNT] = 0;
    kbdbuf_flush();
    EXPECT_EQ(kernal_queue(), "UVWXY");
    mem_ram[COUNT] = 0;
    kbdbuf_flush();
    EXPECT_EQ(mem_ram[COUNT], 0);
    EXPECT_TRUE(kbdbuf_is_empty());
}

TEST_F(Kbdbuf, TooLongIsRefusedWhole)
{
    maincpu_clk = 1000;
    mem_ram[COUNT] = 1;  // the Kernal is busy: everything stays queued
    std::string big(KBDBUF_QUEUE_SIZE - 5, 'x');
    ASSERT_EQ(kbdbuf_feed(big.c_str()), 0);
    EXPECT_EQ(kbdbuf_feed("123456"), -1);
    EXPECT_EQ(kbdbuf_feed("12345"), 0);
    EXPECT_EQ(kbdbuf_feed("6"), -1);
    mem_ram[COUNT] = 0;
    EXPECT_EQ(drain(), big + "12345");
}

TEST_F(Kbdbuf, EscapesDecode)
{
    struct {
        const char *in;
        std::string out;
    } cases[] = {
        {"LOAD\\0d", "LOAD\r"},
        {"LOAD\\0D", "LOAD\r"},
        {"A\\41\\6a", "AAj"},
        {"AB\\0", "AB\\0"},      // the backslash stands in the last two positions
        {"AB\\", "AB\\"},
        {"\\zz", "\\zz"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char *decoded = kbdbuf_decode(c.in);
        EXPECT_EQ(std::string(decoded), c.out) << c.in;
        lib_free(decoded);
    }
}

TEST_F(Kbdbuf, FeedStringTypesTheDecodedText)
{
    maincpu_clk = 1000;
    ASSERT_EQ(kbdbuf_feed_string("RUN\\0d"), 0);
    EXPECT_EQ(drain(), "RUN\r");
}

// "-keybuf" stores the decoded text; the machine's kbdbuf_init types it.
TEST_F(Kbdbuf, OptionTextIsTypedAtInit)
{
    resources_init("C64");
    cmdline_init();
    ASSERT_EQ(kbdbuf_cmdline_options_init(), 0);
    char arg0[] = "zuvo", opt[] = "-keybuf", text[] = "LOAD\\0d";
    char *argv[] = {arg0, opt, text, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(drain(), "") << "the option itself feeds nothing";

    kbdbuf_init(BUF, COUNT, 10, 1000);
    EXPECT_EQ(drain(), "LOAD\r");
    kbdbuf_shutdown();
    cmdline_shutdown();
    resources_shutdown();
}
