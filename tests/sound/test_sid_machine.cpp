// The SID glue in the booted machine on Brisk: what the CPU's own bus cycles make of a register
// read and a read-modify-write, with sound on and off.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64fanout.h"
#include "c64/kbdbuf.h"
#include "core/memaccess.h"
#include "frame/resources.h"
#include "sound/sid.h"
#include "sound/sound_rig.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

constexpr WORD PROGRAM = 0xc000;
constexpr WORD DONE = 0xc180;
constexpr WORD RESULTS = 0xc190;

struct store_t {
    WORD addr;
    BYTE value;
    CLOCK clk;
};

std::vector<store_t> stores;
CLOCK read_clk;

void record_store(sound_t *, WORD addr, BYTE value)
{
    stores.push_back({addr, value, maincpu_clk});
}

BYTE answer_read(sound_t *, WORD)
{
    read_clk = maincpu_clk;
    return 0x37;
}

sound_host_t recording_host(void)
{
    sound_host_t h = rig::fake_host;
    h.store = record_store;
    h.read = answer_read;
    h.enable = sid_sound_machine_enable;
    return h;
}

const sound_host_t recorder = recording_host();

int done(void *)
{
    return mem_read(DONE) != 0;
}

class SidMachine : public testing::Test {
protected:
    static bool started;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        char arg0[] = "-sidenginemodel", arg1[] = "0";
        char *argv[] = {arg0, arg1, nullptr};
        started = c64machine_start(roms.c_str(), 2, argv) == 0;
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
    }

    // Runs code at $C000 from BASIC until it marks itself done.
    void run(const std::vector<BYTE> &code)
    {
        for (size_t i = 0; i < code.size(); i++) {
            mem_store((WORD)(PROGRAM + i), code[i]);
        }
        mem_store(DONE, 0);
        kbdbuf_feed("SYS49152\r");
        ASSERT_EQ(c64machine_run(20000000, done, nullptr), 1);
    }
};

bool SidMachine::started = false;

TEST_F(SidMachine, BriskOscillatorThreeRunsUnderAFastSawtooth)
{
    // Voice 3 at the top frequency, sawtooth and gate; ten OSC3 reads 16 cycles apart.
    run({0xa9, 0xff, 0x8d, 0x0e, 0xd4, 0x8d, 0x0f, 0xd4, 0xa9, 0x21, 0x8d, 0x12, 0xd4, 0xa2, 0x00,
         0xad, 0x1b, 0xd4, 0x9d, 0x90, 0xc1, 0xe8, 0xe0, 0x0a, 0xd0, 0xf5,
         0xa9, 0x01, 0x8d, 0x80, 0xc1, 0x60});
    std::vector<int> seen;
    for (int i = 0; i < 10; i++) {
        seen.push_back(mem_read((WORD)(RESULTS + i)));
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen[0]), 10) << testing::PrintToString(seen);
}

TEST_F(SidMachine, SoundOffReadsPotsAsIdleAndOscillatorThreeAsTheClock)
{
    ASSERT_EQ(resources_set_int("Sound", 0), 0);
    // SEI; wait for raster line 250 (no bad lines); LDA $D41B; LDX $D41B; LDY $D419; store all.
    run({0x78, 0xad, 0x12, 0xd0, 0xc9, 0xfa, 0xd0, 0xf9, 0xad, 0x1b, 0xd4, 0xae, 0x1b, 0xd4, 0xac, 0x19, 0xd4,
         0x8d, 0x90, 0xc1, 0x8e, 0x91, 0xc1, 0x8c, 0x92, 0xc1, 0xa9, 0x01, 0x8d, 0x80, 0xc1, 0x58, 0x60});
    EXPECT_EQ((BYTE)(mem_read(RESULTS + 1) - mem_read(RESULTS)), 4);
    EXPECT_EQ(mem_read(RESULTS + 2), 0xff);
    ASSERT_EQ(resources_set_int("Sound", 1), 0);
}

TEST_F(SidMachine, IncrementStoresTheValueReadACycleBeforeTheNewOne)
{
    sound_close();
    sound_set_host(&recorder);
    stores.clear();
    // SEI; INC $D418; CLI; mark done.
    run({0x78, 0xee, 0x18, 0xd4, 0x58, 0xa9, 0x01, 0x8d, 0x80, 0xc1, 0x60});
    sound_close();
    sound_set_host(nullptr);

    std::vector<store_t> volume;
    for (const store_t &s : stores) {
        if (s.addr == 0x18) {
            volume.push_back(s);
        }
    }
    ASSERT_EQ(volume.size(), 2u);
    EXPECT_EQ(volume[0].value, 0x37);
    EXPECT_EQ(volume[1].value, 0x38);
    EXPECT_EQ(volume[1].clk, volume[0].clk + 1);
    EXPECT_GT(volume[0].clk, read_clk);
    EXPECT_EQ(sid_peek(0xd418), 0x38);
}

} // namespace
