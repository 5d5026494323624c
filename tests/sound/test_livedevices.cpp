// The live devices: the SDL ring between the writer and the audio callback (with SDL faked, and
// once with SDL's own dummy driver), and the OSS device against a fake DSP.

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sound/sound_rig.h"

using namespace rig;

namespace {

// SDL: the callback runs when the test says so.
struct fake_sdl_t {
    // Zero in either override grants what was asked.
    Uint16 format_override = 0;
    int channels_override = 0;
    SDL_AudioSpec desired{};
    int closed = 0;
    int delays = 0;
    // A test that overfills the ring sets this above 0, so that each wait of the writer frees some
    // room.
    int frames_per_delay = 0;  // what the "audio thread" plays while the writer waits
    std::vector<int16_t> played;
};
fake_sdl_t sdl;

void play(int frames)
{
    // Filled with 0x5555, so a part of the buffer that the callback leaves unwritten shows up in
    // played instead of passing for silence.
    std::vector<int16_t> out((size_t)frames * sdl.desired.channels, 0x5555);
    sdl.desired.callback(nullptr, reinterpret_cast<Uint8 *>(out.data()), (int)(out.size() * sizeof(int16_t)));
    sdl.played.insert(sdl.played.end(), out.begin(), out.end());
}

int sdl_open(SDL_AudioSpec *desired, SDL_AudioSpec *obtained)
{
    // Keeps the request, callback included, so play can call it later as SDL's audio thread would.
    sdl.desired = *desired;
    *obtained = *desired;
    if (sdl.format_override != 0) {
        obtained->format = sdl.format_override;
    }
    if (sdl.channels_override != 0) {
        obtained->channels = (Uint8)sdl.channels_override;
    }
    return 0;
}
void sdl_close(void)
{
    sdl.closed++;
}
void sdl_pause(int)
{
}
// Stands for both lock and unlock in fake_sdl_host. It can be empty because the callback runs on
// the test's own thread, from play.
void sdl_lock(void)
{
}
// Takes no real time: the wait is replaced by the audio thread's share of playing.
void sdl_delay(uint32_t ms)
{
    EXPECT_EQ(ms, 5u);
    sdl.delays++;
    play(sdl.frames_per_delay);
}
const sdlsound_host_t fake_sdl_host = {sdl_open, sdl_close, sdl_pause, sdl_lock, sdl_lock, sdl_delay};

class SdlDevice : public testing::Test {
protected:
    void SetUp() override
    {
        sdl = fake_sdl_t();
        sdlsound_set_host(&fake_sdl_host);
    }
    void TearDown() override
    {
        sdlsound_set_host(nullptr);
    }
    int open(int fragsize, int fragnr, int channels)
    {
        int speed = 44100;
        return sound_device_sdl.init(nullptr, &speed, &fragsize, &fragnr, &channels);
    }
    // Takes the vector by value, since the device's write wants a pointer to samples that aren't
    // const.
    static int write(std::vector<int16_t> samples)
    {
        return sound_device_sdl.write(samples.data(), samples.size());
    }
};

TEST_F(SdlDevice, AFormatOrChannelCountSdlWouldConvertIsRefused)
{
    sdl.format_override = AUDIO_U8;
    EXPECT_EQ(open(512, 9, 1), 1);
    // The open itself succeeded, so refusing the result must also close SDL again. The fake is
    // then renewed so that closed counts from 0 for the second case.
    EXPECT_EQ(sdl.closed, 1);
    sdl = fake_sdl_t();
    sdl.channels_override = 1;
    EXPECT_EQ(open(512, 9, 2), 1);
    EXPECT_EQ(sdl.closed, 1);
    EXPECT_EQ(sdl.desired.format, AUDIO_S16LSB);
    EXPECT_EQ(sdl.desired.samples, 512);
}

TEST_F(SdlDevice, TheRingCountsFramesInStereo)
{
    ASSERT_EQ(open(512, 9, 2), 0);
    EXPECT_EQ(sound_device_sdl.bufferspace(), 4608);
    std::vector<int16_t> fragment(1024, 7);
    write(fragment);
    // 1024 samples are 512 stereo frames, so 512 of the 512 * 9 = 4608 frames are taken; playing
    // 100 leaves 412 queued.
    EXPECT_EQ(sound_device_sdl.bufferspace(), 4608 - 512);
    play(100);
    EXPECT_EQ(sound_device_sdl.bufferspace(), 4608 - 412);
    sound_device_sdl.close();
    EXPECT_EQ(sdl.closed, 1);
}

TEST_F(SdlDevice, AnEmptyRingPlaysSilenceNeverOldSamples)
{
    ASSERT_EQ(open(2, 3, 2), 0);  // 6 frames
    write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(sound_device_sdl.bufferspace(), 0);
    play(4);
    EXPECT_EQ(sound_device_sdl.bufferspace(), 4);
    // Two frames are left for the four asked, so four samples are followed by four zeros.
    play(4);
    EXPECT_EQ(sdl.played, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0}));
    sdl.played.clear();
    play(6);
    EXPECT_EQ(sdl.played, std::vector<int16_t>(12, 0));
    // Around the end of the ring.
    write({21, 22, 23, 24, 25, 26});
    sdl.played.clear();
    play(3);
    EXPECT_EQ(sdl.played, (std::vector<int16_t>{21, 22, 23, 24, 25, 26}));
    sound_device_sdl.close();
}

TEST_F(SdlDevice, AFullRingMakesTheWriterWaitForTheCallback)
{
    ASSERT_EQ(open(2, 3, 1), 0);
    write({1, 2, 3, 4, 5, 6});
    sdl.frames_per_delay = 2;
    // Three samples meet a full ring. The first wait frees two places for 7 and 8, the second
    // frees two for 9, so five samples remain and the final play of six ends in one 0.
    write({7, 8, 9});
    EXPECT_EQ(sdl.delays, 2);
    play(6);
    EXPECT_EQ(sdl.played, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(sound_device_sdl.bufferspace(), 6);
    sound_device_sdl.close();
}

TEST_F(SdlDevice, SuspendEmptiesAFullRing)
{
    ASSERT_EQ(open(2, 3, 1), 0);
    write({1, 2, 3, 4, 5, 6});
    // Queued samples are dropped, not played: the whole ring is free although no callback has run.
    EXPECT_EQ(sound_device_sdl.suspend(), 0);
    EXPECT_EQ(sound_device_sdl.bufferspace(), 6);
    EXPECT_EQ(sound_device_sdl.resume(), 0);
    sound_device_sdl.close();
}

// SDL's dummy driver runs a real audio thread that plays into nothing.
TEST(SdlDummyDriver, OpensStereoAndItsCallbackDrainsTheRing)
{
    const char *driver = getenv("SDL_AUDIODRIVER");
    if (driver == nullptr || std::string(driver) != "dummy") {
        GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
    }
    int speed = 44100, fragsize = 512, fragnr = 9, channels = 2;
    ASSERT_EQ(sound_device_sdl.init(nullptr, &speed, &fragsize, &fragnr, &channels), 0);
    EXPECT_EQ(speed, 44100);
    EXPECT_EQ(channels, 2);
    std::vector<int16_t> samples(2 * 2048, 1000);
    sound_device_sdl.write(samples.data(), samples.size());
    // 2048 frames were written, but the audio thread may already have taken some. The check allows
    // for two fragments of 512 and asks that at least 1024 frames are still queued.
    EXPECT_LE(sound_device_sdl.bufferspace(), 4608 - 1024);
    // The deadline keeps a driver that never drains from hanging the test; the check after the
    // loop then fails.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sound_device_sdl.bufferspace() < 4608 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sound_device_sdl.bufferspace(), 4608);
    sound_device_sdl.close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// OSS: a DSP that grants what the test says.
struct fake_dsp_t {
    int stat_ok = 1;
    std::string opened;
    int open_flags = -1;
    int has16 = 1;
    int has_stereo = 1;
    int only_stereo = 0;
    int fragments_granted = -1;  // -1: as asked
    int selector = 0;
    int free_fragments = 0;
    // -2 is free for this, as the system write returns -1 or a count.
    int write_result = -2;       // -2: take everything
    std::vector<uint8_t> bytes;
    int closed = 0;
};
fake_dsp_t dsp;

int dsp_stat(const char *path, struct stat *)
{
    return dsp.stat_ok && std::string(path) == "/dev/dsp" ? 0 : -1;
}
int dsp_open(const char *path, int flags, mode_t)
{
    dsp.opened = path;
    dsp.open_flags = flags;
    return 9;
}
// Grants by overwriting the argument and still returning 0, so the device has to compare what came
// back with what it asked.
int dsp_ioctl(int fd, unsigned long request, void *arg)
{
    EXPECT_EQ(fd, 9);
    int *v = static_cast<int *>(arg);
    switch (request) {
    case SNDCTL_DSP_SETFMT:
        if (*v == AFMT_S16_LE && !dsp.has16) {
            *v = AFMT_U8;
        }
        return 0;
    case SNDCTL_DSP_CHANNELS:
        if (dsp.only_stereo) {
            *v = 2;
        } else if (!dsp.has_stereo) {
            *v = 1;
        }
        return 0;
    case SNDCTL_DSP_SPEED:
        return 0;
    case SNDCTL_DSP_SETFRAGMENT:
        dsp.selector = *v;
        // The upper 16 bits carry the fragment count and the lower 16 the size as a power of two;
        // just the count is changed.
        if (dsp.fragments_granted >= 0) {
            *v = (dsp.fragments_granted << 16) | (*v & 0xffff);
        }
        return 0;
    case SNDCTL_DSP_GETOSPACE:
        static_cast<audio_buf_info *>(arg)->fragments = dsp.free_fragments;
        return 0;
    case SNDCTL_DSP_POST:
        return 0;
    }
    return -1;
}
ssize_t dsp_write(int, const void *buf, size_t count)
{
    if (dsp.write_result != -2) {
        return dsp.write_result;
    }
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    dsp.bytes.insert(dsp.bytes.end(), p, p + count);
    return (ssize_t)count;
}
int dsp_close(int)
{
    dsp.closed++;
    return 0;
}
const usssound_host_t fake_dsp_host = {dsp_stat, dsp_open, dsp_ioctl, dsp_write, dsp_close};

class UssDevice : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        dsp = fake_dsp_t();
        usssound_set_host(&fake_dsp_host);
        // A value inherited from the environment would switch to 8-bit samples and change the
        // expected fragment sizes.
        unsetenv("USS8BIT");
    }
    void TearDown() override
    {
        // The core closes the device first, while the fake DSP is still there to take the call.
        SoundTest::TearDown();
        usssound_set_host(nullptr);
        unsetenv("USS8BIT");
    }
    int open(const char *param, int *fragnr, int *channels)
    {
        int speed = 44100, fragsize = 512;
        return sound_device_uss.init(param, &speed, &fragsize, fragnr, channels);
    }
};

struct grant_case_t {
    int granted;
    int result;
    int fragnr;
    const char *log;
};

class UssGrant : public UssDevice, public testing::WithParamInterface<grant_case_t> {};

TEST_P(UssGrant, FragmentCountsBelowThreeOrAboveTheRequestFail)
{
    dsp.fragments_granted = GetParam().granted;
    int fragnr = 4, channels = 1;
    EXPECT_EQ(open(nullptr, &fragnr, &channels), GetParam().result);
    // 512 frames of 16-bit mono: 2^10 bytes per fragment.
    EXPECT_EQ(dsp.selector, (4 << 16) | 10);
    EXPECT_EQ(fragnr, GetParam().fragnr);
    EXPECT_EQ(log_text(), GetParam().log);
    // The result doubles as the number of closes: a failed init (1) has closed the descriptor
    // once, a good one (0) still holds it.
    EXPECT_EQ(dsp.closed, GetParam().result);
    sound_device_uss.close();
}

INSTANTIATE_TEST_SUITE_P(Cases, UssGrant,
                         testing::Values(grant_case_t{2, 1, 4, "SNDCTL_DSP_SETFRAGMENT: too few fragments\n"},
                                         grant_case_t{3, 0, 3, ""}, grant_case_t{4, 0, 4, ""},
                                         grant_case_t{5, 1, 4, "SNDCTL_DSP_SETFRAGMENT: too many fragments\n"}));

TEST_F(UssDevice, OpensTheDeviceWriteOnlyWithoutCreatingIt)
{
    int fragnr = 4, channels = 2;
    ASSERT_EQ(open(nullptr, &fragnr, &channels), 0);
    EXPECT_EQ(dsp.opened, "/dev/dsp");
    EXPECT_EQ(dsp.open_flags, O_WRONLY);
    // A stereo fragment of 512 frames is 2^11 bytes; free space counts in frames.
    EXPECT_EQ(dsp.selector, (4 << 16) | 11);
    dsp.free_fragments = 3;
    EXPECT_EQ(sound_device_uss.bufferspace(), 3 * 512);
    sound_device_uss.close();

    // dsp_stat would refuse this path, so the open shows that a named device doesn't depend on
    // that lookup.
    ASSERT_EQ(open("/tmp/mydsp", &fragnr, &channels), 0);
    EXPECT_EQ(dsp.opened, "/tmp/mydsp");
    sound_device_uss.close();

    dsp.stat_ok = 0;
    EXPECT_EQ(open(nullptr, &fragnr, &channels), 1);
    EXPECT_EQ(log_text(), "Did not find any uss device\n");
}

TEST_F(UssDevice, EightBitOnRequestPlaysUnsignedHighBytes)
{
    setenv("USS8BIT", "1", 1);
    int fragnr = 4, channels = 1;
    ASSERT_EQ(open(nullptr, &fragnr, &channels), 0);
    EXPECT_EQ(log_text(), "Playing 8bit sample\n");
    EXPECT_EQ(dsp.selector, (4 << 16) | 9);
    std::vector<int16_t> s = {-32768, -256, -255, -1, 0, 255, 256, 32767};
    ASSERT_EQ(sound_device_uss.write(s.data(), s.size()), 0);
    // The byte is the sample / 256 + 128 with division towards zero: -256 gives 127, -255 gives 0
    // + 128 = 128, and 32767 gives 127 + 128 = 255. Rounding down instead would turn -255 and -1
    // into 127.
    EXPECT_EQ(dsp.bytes, (std::vector<uint8_t>{0, 127, 128, 128, 128, 128, 129, 255}));
    // The caller's samples must survive the conversion.
    EXPECT_EQ(s[0], -32768);
    sound_device_uss.close();
}

TEST_F(UssDevice, AStereoOnlyDeviceGetsEveryMonoSampleTwice)
{
    int fragnr = 4, channels = 1;
    dsp.only_stereo = 1;
    ASSERT_EQ(open(nullptr, &fragnr, &channels), 0);
    // The doubling stays inside the device, so the caller still sees the one channel it asked for.
    EXPECT_EQ(channels, 1);
    // Stereo on the device: a fragment of 512 frames is 2^11 bytes there.
    EXPECT_EQ(dsp.selector, (4 << 16) | 11);
    std::vector<int16_t> s = {0x0102, -2};
    ASSERT_EQ(sound_device_uss.write(s.data(), s.size()), 0);
    // Low byte first: 0x0102 goes out as 2, 1 and -2 (0xfffe) as 0xfe, 0xff, each pair sent twice.
    EXPECT_EQ(dsp.bytes, (std::vector<uint8_t>{2, 1, 2, 1, 0xfe, 0xff, 0xfe, 0xff}));
    sound_device_uss.close();
}

TEST_F(UssDevice, AFailedSystemWriteFails)
{
    int fragnr = 4, channels = 1;
    ASSERT_EQ(open(nullptr, &fragnr, &channels), 0);
    std::vector<int16_t> s(8, 1);
    // A write of 0 bytes counts as a failure just like -1; the message is checked for the second
    // case alone.
    dsp.write_result = 0;
    EXPECT_EQ(sound_device_uss.write(s.data(), s.size()), 1);
    dsp.write_result = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sound_device_uss.write(s.data(), s.size()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("uss_write"), std::string::npos);
    sound_device_uss.close();
}

// Through the core: stereo asked of a mono-only DSP gives mono output and one chip.
TEST_F(UssDevice, AMonoOnlyDeviceMakesTheCoreGoMono)
{
    dsp.has_stereo = 0;
    dsp.free_fragments = 9;
    engine.channels = 2;
    resources_set_string("SoundDeviceName", "uss");
    // The device name is set before this first flush, which opens the device and tells the core
    // how many channels it has.
    frame();
    const std::string log = log_text();
    EXPECT_NE(log.find("SNDCTL_DSP_CHANNELS failed\n"), std::string::npos);
    EXPECT_NE(log.find("Sound: Warning - sound device lacks stereo capability\n"), std::string::npos);
    EXPECT_EQ(engine.opened, 1);
    EXPECT_EQ(setting("Sound"), 1);
}

} // namespace
