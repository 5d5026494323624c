// The sound core between a fake engine and fake devices: how it opens, fills, flushes, paces and
// fails.

#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cmath>
#include <string>

#include "core/clkguard.h"
#include "sound/sound_rig.h"

using namespace rig;

namespace {

// Runs the sound core against a fake engine and two fake devices, dev[0] with a host buffer and
// dev[1] that acts like a file. A test sets the engine's fields and the free space a device
// reports, moves the clock by frames, and then checks the samples written, the log, the settings
// and the time a flush returns. The first frame or store opens sound, so settings come before it
// and samples are looked for after a later one. Reading the log also empties it, which is why some
// tests read it just to drop what opening wrote.
size_t count_lines(const std::string &text, const std::string &line)
{
    size_t n = 0;
    for (size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1)) {
        n++;
    }
    return n;
}

// The second group of numbers is what the device is asked for. A null log skips the check of the
// message.
struct open_case_t {
    unsigned int cycles_per_sec, cycles_per_frame;
    int rate, buffer_ms, fragment_setting;
    int fragsize, fragnr, opened_rate;
    const char *log;
};

class SoundOpen : public SoundTest, public testing::WithParamInterface<open_case_t> {};

TEST_P(SoundOpen, NegotiatesFragmentsFromRateFramesAndBuffer)
{
    const open_case_t &c = GetParam();
    // Machine timing and settings have to be in place before the frame below, which opens the
    // device with them.
    sound_set_machine_parameter(c.cycles_per_sec, c.cycles_per_frame);
    resources_set_int("SoundSampleRate", c.rate);
    resources_set_int("SoundBufferSize", c.buffer_ms);
    resources_set_int("SoundFragmentSize", c.fragment_setting);
    frame();
    EXPECT_EQ(dev[0].asked_speed, c.opened_rate);
    EXPECT_EQ(dev[0].asked_fragsize, c.fragsize);
    EXPECT_EQ(dev[0].asked_fragnr, c.fragnr);
    EXPECT_EQ(dev[0].asked_channels, 1);
    if (c.log != nullptr) {
        EXPECT_NE(log_text().find(c.log), std::string::npos);
    }
}

// First case: 1000000 / 20000 is 50 frames per second and 44100 / 50 is 882 samples per frame, for
// which setting 1 gives fragments of 512. 100 ms are 4410 samples, or 8.6 fragments, rounded up to
// 9; 9 * 512 = 4608 samples last 104 ms. Setting 2 gives 1024 for the same 882. A short buffer
// still gets 3 fragments: 1 ms at 8000 Hz is just 8 samples.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundOpen,
    testing::Values(
        open_case_t{1000000, 20000, 44100, 100, 1, 512, 9, 44100,
                    "Sound: Opened device `fake', speed 44100Hz, fragment size 11ms, buffer size 104ms\n"},
        open_case_t{1200000, 20000, 8000, 1, 0, 64, 3, 8000, nullptr},
        // Rates and buffer sizes out of range fall back to 44100 Hz and 100 ms.
        open_case_t{1000000, 20000, 7999, 0, 1, 512, 9, 44100, nullptr},
        open_case_t{1000000, 20000, 96001, 1001, 2, 1024, 5, 44100, nullptr},
        // Fewer than one frame per second counts as one; a tiny fragment is 2 frames.
        open_case_t{1000000, 2000000, 8000, 100, 2, 8192, 3, 8000, nullptr},
        open_case_t{1000000, 20000, 8000, 10, 0, 64, 3, 8000, nullptr},
        open_case_t{1000000, 1000, 8000, 100, 0, 2, 400, 8000, nullptr}));

TEST_F(SoundTest, FragmentSizeOutsideItsThreeValuesIsRefused)
{
    EXPECT_LT(resources_set_int("SoundFragmentSize", 3), 0);
    EXPECT_LT(resources_set_int("SoundFragmentSize", -1), 0);
    // A refused value leaves the old one, unlike the settings in the next test, which move a bad
    // value to the nearest bound.
    EXPECT_EQ(setting("SoundFragmentSize"), 1);
    EXPECT_EQ(resources_set_int("SoundFragmentSize", 2), 0);
}

TEST_F(SoundTest, ClampingSettings)
{
    resources_set_int("SoundVolume", 150);
    EXPECT_EQ(setting("SoundVolume"), 100);
    resources_set_int("SoundVolume", -5);
    EXPECT_EQ(setting("SoundVolume"), 0);
    resources_set_int("SoundSuspendTime", -3);
    EXPECT_EQ(setting("SoundSuspendTime"), 0);
}

// SDL stands still here: open only records that it was asked.
int sdl_opened = 0;
// Copying the request into the answer tells the driver that it got exactly what it asked for, and
// 0 is SDL's success.
int fake_open_audio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained)
{
    sdl_opened++;
    *obtained = *desired;
    return 0;
}
void nothing(void)
{
}
void nothing_int(int)
{
}
void nothing_delay(uint32_t)
{
}
const sdlsound_host_t still_sdl = {fake_open_audio, nothing, nothing_int, nothing, nothing, nothing_delay};

TEST_F(SoundTest, DeviceNamesMatchWithoutCaseAndEmptyMeansTheFirst)
{
    sdlsound_set_host(&still_sdl);
    // The empty name picks the first device in the registry, which is sdl.
    for (const char *name : {"", "SDL"}) {
        sdl_opened = 0;
        resources_set_string("SoundDeviceName", name);
        frame();
        EXPECT_EQ(sdl_opened, 1) << name;
        EXPECT_NE(log_text().find("Opened device `sdl'"), std::string::npos) << name;
        // Closed so that the next name has to open the device again.
        sound_close();
    }
    sdlsound_set_host(nullptr);

    resources_set_string("SoundDeviceName", "nosuch");
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound: device 'nosuch' not found or not supported.\n");
    // A device that cannot be found switches the Sound setting off, so later frames do not try
    // again.
    EXPECT_EQ(setting("Sound"), 0);
}

TEST_F(SoundTest, RegistryListsTheTenDevicesInOrder)
{
    sound_init(CYCLES_PER_SEC, CYCLES_PER_FRAME);
    EXPECT_NE(log_text().find("Sound: Available sound devices: sdl uss dummy fs dump wav voc iff aiff soundmovie\n"),
              std::string::npos);
    ASSERT_EQ(sound_device_num(), 10);
    EXPECT_STREQ(sound_device_name(0), "sdl");
    EXPECT_STREQ(sound_device_name(9), "soundmovie");
    // One past the last device gives null, so a caller can walk the list until then.
    EXPECT_EQ(sound_device_name(10), nullptr);
    // 22 more fill the table to its 32 places. The same device may be entered repeatedly, and
    // nothing is logged until the 33rd, which is dropped with an error.
    for (int i = 10; i < 32; i++) {
        sound_register_device(&fakefile_device);
    }
    EXPECT_EQ(log_text(), "");
    sound_register_device(&fakefile_device);
    EXPECT_EQ(log_text(), "Sound: Error - available sound devices exceed ZUVOs storage\n");
    EXPECT_EQ(sound_device_num(), 32);
}

// However the stores split a second of PAL cycles, it gives a second of samples.
class SoundSplit : public SoundTest, public testing::WithParamInterface<CLOCK> {};

TEST_P(SoundSplit, ASecondOfCyclesGivesASecondOfSamples)
{
    const CLOCK pal = 985248, per_frame = 19656;
    sound_set_machine_parameter(pal, per_frame);
    for (int cycle_based : {0, 1}) {
        // A fresh engine clears the counts of the first pass, so both passes can be compared with
        // a full second.
        engine = engine_t();
        engine.cycle_based = cycle_based;
        resources_set_string("SoundDeviceName", "fakefile");
        frame();
        ASSERT_EQ(engine.opened, 1);
        CLOCK done = 0, next_frame = per_frame;
        while (done < pal) {
            // The last step is cut to what is left, so the total is exact: steps of 1000 give 985
            // whole ones and one of 248.
            CLOCK step = GetParam() < pal - done ? GetParam() : pal - done;
            maincpu_clk += step;
            done += step;
            ASSERT_EQ(sound_store(0, 0, 0), 0);
            if (done >= next_frame) {
                // One flush per frame's worth of cycles empties the sample buffer, which would
                // otherwise fill up during the second.
                sound_flush();
                next_frame += per_frame;
            }
        }
        if (cycle_based) {
            // A cycle-based engine must be handed each cycle exactly once, however small the
            // steps. The other kind is asked for samples by a fractional clock step and may be one
            // off.
            EXPECT_EQ(engine.chip[0].cycles, (long long)pal);
            EXPECT_EQ(engine.chip[0].samples, (long long)pal / engine.cycles_per_sample);
        } else {
            EXPECT_NEAR((double)engine.chip[0].samples, 44100.0, 1.0);
        }
        sound_close();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SoundSplit, testing::Values(1, 7, 63, 1000, 19656));

TEST_F(SoundTest, CycleBasedOverflowWarningsFallSilentAfterTwentyFive)
{
    engine.cycle_based = 1;
    engine.jam = 1;
    // A frame of no cycles opens sound without making any samples.
    frame(0);
    log_text();
    for (int i = 0; i < 25; i++) {
        maincpu_clk += 100;
        sound_store(0, 0, 0);
    }
    std::string text = log_text();
    EXPECT_EQ(count_lines(text, "Sound: Warning - Sound buffer overflow (cycle based)\n"), 25u);
    // The 26th overflow logs the notice instead of the warning, and the 27th logs nothing.
    maincpu_clk += 100;
    sound_store(0, 0, 0);
    EXPECT_EQ(log_text(), "Sound: Warning - Buffer overflow warning repeated 25 times, will now be ignored\n");
    maincpu_clk += 100;
    sound_store(0, 0, 0);
    EXPECT_EQ(log_text(), "");
}

TEST_F(SoundTest, StoresAndReadsReachTheChipOfTheirIndex)
{
    // Set before the first store, because that store opens sound and fixes the number of chips.
    engine.channels = 2;
    EXPECT_EQ(sound_store(5, 1, 0), 0);
    EXPECT_EQ(sound_store(5, 1, 1), 0);
    // A store to a chip that does not exist reports success but reaches neither engine, while a
    // read of it below answers -1.
    EXPECT_EQ(sound_store(5, 1, 2), 0);
    EXPECT_EQ(engine.chip[0].stores, 1);
    EXPECT_EQ(engine.chip[1].stores, 1);
    EXPECT_EQ(sound_read(0x1b, 1), 0x1c);
    EXPECT_EQ(sound_read(0x1b, 2), -1);
    resources_set_int("Sound", 0);
    // With sound off, -1 from a read and a nonzero result from a store tell the caller that the
    // core did not take the access.
    EXPECT_EQ(sound_read(0x1b, 0), -1);
    EXPECT_NE(sound_store(0, 0, 0), 0);
}

TEST_F(SoundTest, StereoInterleavesBothChipsAndAMonoDeviceKeepsOne)
{
    engine.channels = 2;
    frame();
    // Free space, not fill: 512 of the buffer's 4608 frames are still waiting, so the flush sees
    // no drain.
    dev[0].space = 4608 - 512;
    frame();
    ASSERT_FALSE(dev[0].written.empty());
    // Samples alternate between the chips, chip 0 first: 1000 comes from chip 0 and -2000 from
    // chip 1.
    EXPECT_EQ(dev[0].written[0], 1000);
    EXPECT_EQ(dev[0].written[1], -2000);
    EXPECT_EQ(engine.opened, 2);
    EXPECT_NE(log_text().find(", stereo\n"), std::string::npos);
    sound_close();

    // Counts the chips of the second open alone. When the device grants one channel, the core goes
    // on with a single chip.
    engine.opened = 0;
    dev[0] = device_t();
    dev[0].force_mono = 1;
    frame();
    EXPECT_NE(log_text().find("Sound: Warning - sound device lacks stereo capability\n"), std::string::npos);
    EXPECT_EQ(engine.opened, 1);
}

TEST_F(SoundTest, DrainPadsWithTheLastSampleAndResetsPacing)
{
    frame();                 // opens
    dev[0].space = 4608 - 1024;
    frame();                 // 882 frames: one fragment written, last sample 1000
    ASSERT_EQ(dev[0].written.size(), 512u);
    dev[0].written.clear();
    dev[0].writes.clear();
    dev[0].space = 4608;     // the host buffer ran dry
    log_text();
    frame();
    // 882 - 512 + 882 = 1252 frames: two fragments; the pad fills the rest of the buffer.
    ASSERT_EQ(dev[0].written.size(), 4608u);
    // The pad goes out first: 4608 - 1024 = 3584 samples, and the two fragments of 512 fill the
    // rest. Repeating the last sample avoids a jump in the sound.
    EXPECT_EQ(dev[0].writes[0], 4608u - 1024u);
    for (size_t i = 0; i < dev[0].written.size(); i++) {
        ASSERT_EQ(dev[0].written[i], 1000) << i;
    }
    EXPECT_EQ(log_text(), "Sound: Warning - Buffer drained\n");
}

TEST_F(SoundTest, TwoDrainsInOneSecondDisableSoundForTheSuspendTime)
{
    resources_set_int("SoundSuspendTime", 3);
    frame();
    log_text();
    // Free space equal to the whole buffer means the device has run dry. It stays so, and each
    // further flush counts as a drain.
    dev[0].space = 4608;
    frame();
    EXPECT_EQ(log_text(), "Sound: Warning - Buffer drained\n");
    // The engine's time has not moved, so this second drain falls in the same second and starts
    // the suspension.
    frame();
    EXPECT_EQ(log_text(), "Sound: Warning - suspend, disabling sound for 3 secs (buffer overruns)\n");
    frame();
    EXPECT_EQ(dev[0].closed, 1);
    // Two of the three seconds have passed: the device stays closed and stores are refused. The
    // third second brings the next open.
    engine.now += 2;
    frame();
    EXPECT_EQ(dev[0].init_calls, 1);
    EXPECT_NE(sound_store(0, 0, 0), 0);
    engine.now += 1;
    frame();
    EXPECT_EQ(dev[0].init_calls, 2);
    // The suspension leaves the setting alone, which is what lets sound come back by itself.
    EXPECT_EQ(setting("Sound"), 1);
}

struct pacing_case_t {
    int adjustment;
    int cycle_based;
    int space;           // reported by the device
    double factor;       // clock step over the nominal one
    double result;       // flush's answer in seconds
};

class SoundPacing : public SoundTest, public testing::WithParamInterface<pacing_case_t> {};

// 44100 Hz at 50 frames per second: a 4608-frame host buffer of 512-frame fragments, 882
// frames per frame, so each flush has one fragment ready (w 512) and keeps 370.
TEST_P(SoundPacing, ClockStepAndTimeFollowTheHostBuffer)
{
    const pacing_case_t &c = GetParam();
    engine.cycle_based = c.cycle_based;
    resources_set_int("SoundSpeedAdjustment", c.adjustment);
    frame();
    dev[0].space = c.space;
    double result = frame();
    EXPECT_NEAR(result, c.result, 1.5 / 44100);

    const double nominal = 1000000.0 / 44100;
    // Taking the difference of two positions cancels the samples already held. At factor 0.98 a
    // million cycles give 44100 / 0.98 = 45000 samples: a shorter step makes more.
    const int before = sound_sample_position();
    maincpu_clk += 1000000;
    const int after = sound_sample_position();
    if (!c.cycle_based) {
        EXPECT_NEAR(after - before, 1000000 / (nominal * c.factor), 1.5);
    }
}

// Used is 4608 less the reported space, so 2048 gives 2560. In the exact case the 370 samples kept
// are 882 - 512. The cycle-based engine makes 1000 in a frame and keeps 488, so its answer is 1560
// / 44100, about 35 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundPacing,
    testing::Values(
        // used 2560: 0.9 + 0.12 * (2560 + 512) / 4608 = 0.98.
        pacing_case_t{0, 0, 2048, 0.98, 0.0},
        // used 512: 0.9 + 0.12 * 1024 / 4608.
        pacing_case_t{0, 0, 4096, 0.9 + 0.12 * 1024 / 4608, 0.0},
        // adjusting: (1 + 0.9 * (2560 - 0) / 4608) on top.
        pacing_case_t{1, 0, 2048, (1 + 0.9 * 2560 / 4608) * 0.98, 0.0},
        // exact: the nominal step; the time is what the device still takes, less what is held.
        pacing_case_t{2, 0, 2048, 1.0, (2048.0 - 370) / 44100},
        // a cycle-based engine: the time whatever the adjustment.
        pacing_case_t{0, 1, 2048, 1.0, (2048.0 - (1000 - 512)) / 44100}));

TEST_F(SoundTest, TooManySamplesPerFrameForTheBufferIsTooSlow)
{
    // 1 MHz at 5 frames per second, 8000 Hz and 1 ms: 3 x 512 frames, 1600 per frame.
    sound_set_machine_parameter(1000000, 200000);
    resources_set_int("SoundSampleRate", 8000);
    resources_set_int("SoundBufferSize", 1);
    resources_set_int("SoundFragmentSize", 0);
    resources_set_int("SoundSpeedAdjustment", 2);
    // The step is given because this machine's frame is longer than the rig's usual one. Its 1600
    // samples can never fit the 1536 of the buffer.
    frame(200000);
    dev[0].space = 1024;
    testing::internal::CaptureStderr();
    frame(200000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound: running too slow.\n");
    EXPECT_EQ(setting("Sound"), 0);
}

TEST_F(SoundTest, WarpDropsSamplesUnlessRecording)
{
    resources_set_string("SoundDeviceName", "fakefile");
    frame();
    sound_set_warp_mode(1);
    frame();
    frame();
    // Two whole frames of samples were dropped, since nothing is recording.
    EXPECT_TRUE(dev[1].written.empty());
    sound_set_warp_mode(0);
    frame();
    EXPECT_FALSE(dev[1].written.empty());
    sound_close();

    dev[0] = device_t();
    dev[1] = device_t();
    resources_set_string("SoundDeviceName", "fake");
    resources_set_string("SoundRecordDeviceName", "fakefile");
    frame();
    EXPECT_NE(log_text().find("Sound: Opened recording device device `fakefile'\n"), std::string::npos);
    sound_set_warp_mode(1);
    // Room for the fragments, so that playback does not drain while the recording is checked.
    dev[0].space = 4608 - 512;
    frame();
    frame();
    // Two frames make 1764 samples. The first flush writes one fragment and keeps 370; the second
    // has 1252 and writes two.
    EXPECT_EQ(dev[1].written.size(), 512u + 1024u);
    EXPECT_EQ(dev[1].asked_fragsize, 512);
}

TEST_F(SoundTest, RecordingDeviceProblemsKeepPlaybackGoing)
{
    resources_set_string("SoundRecordDeviceName", "nosuch");
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recording device nosuch doesn't exist!\n");
    // An unknown recording device keeps its name in the setting; the one equal to the playback
    // device, matched without case, is cleared.
    EXPECT_EQ(text_setting("SoundRecordDeviceName"), "nosuch");
    sound_close();

    resources_set_string("SoundRecordDeviceName", "FAKE");
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recording device must be different from playback device\n");
    EXPECT_EQ(text_setting("SoundRecordDeviceName"), "");
    EXPECT_EQ(setting("Sound"), 1);
    // The cleared name reopens sound without recording at the next flush.
    frame();
    // Three opens: with the unknown name, with the refused one, and again after the name was
    // cleared.
    EXPECT_EQ(dev[0].init_calls, 3);
}

struct volume_case_t {
    int volume;
    int16_t sample;
};

class SoundVolume : public SoundTest, public testing::WithParamInterface<volume_case_t> {};

// The divisor is 100 / volume in whole numbers: 75 and 51 give 1 and change nothing, 50 gives 2,
// and 33 gives 3, so 1000 becomes 333. Volume 0 has no quotient and gives silence.
TEST_P(SoundVolume, DividesByTheWholeQuotient)
{
    resources_set_string("SoundDeviceName", "fakefile");
    resources_set_int("SoundVolume", GetParam().volume);
    // The first frame opens the device, and the second gives it samples.
    frame();
    frame();
    ASSERT_FALSE(dev[1].written.empty());
    for (int16_t s : dev[1].written) {
        ASSERT_EQ(s, GetParam().sample);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundVolume,
                         testing::Values(volume_case_t{100, 1000}, volume_case_t{75, 1000}, volume_case_t{51, 1000},
                                         volume_case_t{50, 500}, volume_case_t{33, 333}, volume_case_t{0, 0}));

TEST_F(SoundTest, SuspendFadesOutAndResumeFadesIn)
{
    frame();
    dev[0].space = 4608 - 512;
    frame();
    dev[0].written.clear();
    sound_suspend();
    EXPECT_EQ(dev[0].suspended, 1);
    ASSERT_EQ(dev[0].written.size(), 512u);
    EXPECT_EQ(dev[0].written[0], 1000);
    // The fade spans one fragment, falling from the last sample 1000 in steps of 1/512: the final
    // value is 1000 * 1 / 512, which is 1. The fade in rises from 0 to 998 in the same way.
    EXPECT_EQ(dev[0].written[511], 1000 / 512);
    dev[0].written.clear();
    sound_resume();
    EXPECT_EQ(dev[0].suspended, 0);
    ASSERT_EQ(dev[0].written.size(), 512u);
    EXPECT_EQ(dev[0].written[0], 0);
    EXPECT_EQ(dev[0].written[511], 1000 * 511 / 512);
}

TEST_F(SoundTest, ClockRebaseMovesEverySoundClock)
{
    sound_close();
    clk_guard_t *guard = clk_guard_new(&maincpu_clk, 0x20000000);
    ASSERT_NE(guard, nullptr);
    // The guard has to be in place before sound_init, so that the core can hook its clocks onto
    // it.
    maincpu_clk_guard = guard;
    sound_init(CYCLES_PER_SEC, CYCLES_PER_FRAME);
    // sound_init sets up its own ten devices, so the two fakes are entered again.
    sound_register_device(&fake_device);
    sound_register_device(&fakefile_device);
    resources_set_string("SoundDeviceName", "fakefile");

    // 500000 cycles short of the guard's limit, which the 50 frames of 20000 cycles cross about
    // halfway.
    maincpu_clk = 0x20000000 - 500000;
    frame(0);
    CLOCK sub = 0;
    for (int i = 0; i < 50; i++) {
        frame();
        // Gives the cycles taken off the clock, or 0 when it was still below the limit. The engine
        // must have been told the same total.
        sub += clk_guard_prevent_overflow(guard);
    }
    EXPECT_NE(sub, 0u);
    EXPECT_EQ(engine.chip[0].rebased, (long long)sub);
    // Had a clock in the core missed the shift, the count of samples for these million cycles
    // would jump or stall.
    EXPECT_NEAR((double)engine.chip[0].samples, 50 * 20000 / (1000000.0 / 44100), 1.0);

    sound_close();
    // The guard is unhooked before it is destroyed, so the global does not keep a dangling
    // pointer.
    maincpu_clk_guard = nullptr;
    clk_guard_destroy(guard);
}

TEST_F(SoundTest, AClockThatWentBackFillsNothing)
{
    resources_set_string("SoundDeviceName", "fakefile");
    maincpu_clk = 1000000;
    frame();
    frame();
    const long long before = engine.chip[0].samples;
    // A snapshot of an earlier moment: the clock is behind the next sample.
    maincpu_clk -= 100000;
    EXPECT_EQ(sound_store(0, 0, 0), 0);
    EXPECT_EQ(engine.chip[0].samples, before);
    // Brings the core's sample clock back to the CPU's. From there 22676 cycles at 22.676 each
    // give 1000 samples.
    sound_snapshot_finish();
    frame(22676);
    EXPECT_NEAR((double)(engine.chip[0].samples - before), 1000.0, 1.0);
    EXPECT_EQ(setting("Sound"), 1);
}

TEST_F(SoundTest, SpeedScalesTheEngineRateAndUnlimitedDropsTheRest)
{
    sound_set_relative_speed(200);
    frame();
    // At double speed a second of output covers two seconds of emulated time, so the engine is
    // told 44100 * 100 / 200.
    EXPECT_EQ(engine.chip[0].speed, 22050);
    // 0 means no limit, and the engine gets the plain rate.
    sound_set_relative_speed(0);
    resources_set_string("SoundDeviceName", "fakefile");
    frame();
    frame();
    EXPECT_EQ(engine.chip[0].speed, 44100);
    // Whole fragments are written and the remainder is dropped, which leaves position 0; at a
    // limited speed 370 samples would have been kept.
    EXPECT_EQ(dev[1].written.size() % 512, 0u);
    EXPECT_EQ(sound_sample_position(), 0);
}

} // namespace
