// The sound cartridges' register writes reach the sample stream at the sample of their cycle: a
// silent engine through the sound core, the cartridges' own sound hooks, a "wav" recording.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "c64/c64fanout.h"
#include "cart/digimax.h"
#include "cart/sfx_soundexpander.h"
#include "cart/sfx_soundsampler.h"
#include "sound/sound_rig.h"
#include "support/test_files.h"

using namespace rig;

namespace {

namespace fs = std::filesystem;

int silent_init(sound_t *psid, int speed, int cycles_per_sec)
{
    cartridge_sound_machine_init(psid, speed, cycles_per_sec);
    return fake_init(psid, speed, cycles_per_sec);
}

void silent_close(sound_t *psid)
{
    cartridge_sound_machine_close(psid);
}

int silent_calculate(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    for (int i = 0; i < nr; i++) {
        pbuf[i * interleave] = 0;
    }
    cartridge_sound_machine_calculate_samples(psid, pbuf, nr, interleave, delta_t);
    return nr;
}

void cart_store(sound_t *psid, WORD addr, BYTE value)
{
    cartridge_sound_machine_store(psid, addr, value);
}

const sound_host_t silent_host = [] {
    sound_host_t h = fake_host;
    h.init = silent_init;
    h.close = silent_close;
    h.calculate_samples = silent_calculate;
    h.store = cart_store;
    return h;
}();

struct device_case_t {
    const char *name;
    const char *setting;
    void (*prepare)(void);  // registers written before the timed one
    void (*timed)(void);    // the write whose cycle is checked
};

void digimax_timed(void)
{
    digimax_io_store(0, 255);
}

void sampler_timed(void)
{
    sfx_soundsampler_io_store(0, 0x40);
}

void fm_write(BYTE reg, BYTE value)
{
    sfx_soundexpander_io_store(0x40, reg);
    sfx_soundexpander_io_store(0x50, value);
}

// Channel 0's carrier at full level with an instant attack; the modulator never attacks.
void expander_prepare(void)
{
    const BYTE regs[] = {0x23, 0x21, 0x43, 0x00, 0x63, 0xF0, 0x83, 0x00, 0x60, 0x00, 0xA0, 0x44};
    for (size_t i = 0; i < sizeof regs; i += 2) {
        fm_write(regs[i], regs[i + 1]);
    }
}

void expander_timed(void)
{
    fm_write(0xB0, 0x32);
}

void nothing(void)
{
}

const device_case_t devices[] = {
    {"DigiMAX", "DIGIMAX", nothing, digimax_timed},
    {"Sampler", "SFXSoundSampler", nothing, sampler_timed},
    {"Expander", "SFXSoundExpander", expander_prepare, expander_timed},
};

class SoundCartTiming : public SoundTest, public testing::WithParamInterface<device_case_t> {
protected:
    fs::path dir, old_cwd;

    void SetUp() override
    {
        SoundTest::SetUp();
        static bool registered = false;
        if (!registered) {
            ASSERT_EQ(digimax_resources_init(), 0);
            ASSERT_EQ(sfx_soundexpander_resources_init(), 0);
            ASSERT_EQ(sfx_soundsampler_resources_init(), 0);
            registered = true;
        }
        sound_set_host(&silent_host);
        char tmpl[] = "/tmp/zuvo-cartsound-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old_cwd = fs::current_path();
        fs::current_path(dir);
        // The DigiMAX on the userport needs no I/O range.
        ASSERT_EQ(resources_set_int("DIGIMAXbase", 0xDD00), 0);
    }

    void TearDown() override
    {
        resources_set_int(GetParam().setting, 0);
        SoundTest::TearDown();
        fs::current_path(old_cwd);
        fs::remove_all(dir);
    }
};

// The store lands mid-frame, frames after the recording began; it changes the output from the sample whose time
// first reaches its cycle, give or take one.
TEST_P(SoundCartTiming, AStoreChangesTheOutputAtTheSampleOfItsCycle)
{
    const device_case_t &d = GetParam();
    ASSERT_EQ(resources_set_int(d.setting, 1), 0);
    resources_set_string("SoundRecordDeviceName", "wav");
    resources_set_string("SoundRecordDeviceArg", "t.wav");
    dev[0].space = 4608 - 512;
    frame();
    const CLOCK opened = maincpu_clk;  // the recording's first sample
    d.prepare();
    frame(CYCLES_PER_FRAME * 2);
    const CLOCK at = maincpu_clk + 12347;
    maincpu_clk = at;
    d.timed();
    frame(CYCLES_PER_FRAME * 5);
    sound_close();

    std::string wav = read_file("t.wav");
    ASSERT_GT(wav.size(), 44u);
    const double per_sample = (double)CYCLES_PER_SEC / setting("SoundSampleRate");
    const long expected = (long)((double)(at - opened) / per_sample);
    long first = -1;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        if ((int16_t)((uint8_t)wav[i] | (uint8_t)wav[i + 1] << 8) != 0) {
            first = (long)(i - 44) / 2;
            break;
        }
    }
    EXPECT_NEAR(first, expected, 1) << d.name << " stored at cycle " << at - opened;
}

INSTANTIATE_TEST_SUITE_P(Devices, SoundCartTiming, testing::ValuesIn(devices),
                         [](const testing::TestParamInfo<device_case_t> &i) { return std::string(i.param.name); });

}  // namespace
