/*
 * Tests frame timing against a simulated host, so no real time passes and sleeps can be compared
 * exactly. Each vsync_do_vsync() call made by run() ends in frame_hook(), which adds the host time
 * and CPU cycles of one frame, and in a recorded sleep when the frame is early. The global fake
 * holds that clock and those records. Registration happens once for the suite, while settings,
 * clock and schedule are reset before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/resources.h"

extern CLOCK maincpu_clk;

namespace {

// PAL timing.
constexpr double pal_refresh = 985248.0 / 19656.0;
constexpr long pal_cycles = 985248;
constexpr int pal_period = 19950;  // (int)(1000000 / 50.1246...)

// Time stands still unless a sleep, frame_hook() or the test itself moves now. Ticks are
// microseconds, as the frequency of 1000000 tells the timing code.
struct FakeHost {
    vsyncarch_ticks_t now = 0;
    vsyncarch_ticks_t work = 0;  // host time one frame of emulation takes
    double audio_delay = 0.0;
    std::vector<long> sleeps;
    int displays = 0;
    double last_speed = 0, last_fps = 0;
};
FakeHost fake;

// The lambdas capture nothing and reach their state through the global fake, which SetUp() can
// therefore replace without installing the host again.
const vsync_host_t fake_host = {
    .frequency = [] { return 1000000ul; },
    .gettime = [] { return fake.now; },
    .sleep = [](long delay) {
        // The clock moves by exactly the requested delay, so oversleeping never disturbs the
        // expected values.
        fake.sleeps.push_back(delay);
        fake.now += (vsyncarch_ticks_t)delay;
    },
    .presync = [] {},
    .postsync = [] {},
    .display_speed = [](double speed, double fps, int) {
        fake.displays++;
        fake.last_speed = speed;
        fake.last_fps = fps;
    },
    .sound_flush = [] { return fake.audio_delay; },
};

// One PAL frame is 19656 cycles, the divisor in pal_refresh, so emulated and host time agree at
// 100 % speed.
void frame_hook()
{
    fake.now += fake.work;
    maincpu_clk += 19656;
}

struct VsyncFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        resources_init("C64");
        cmdline_init();
        vsync_resources_init();
        vsync_cmdline_options_init();
        vsync_set_host(&fake_host);
        vsync_init(frame_hook);
    }

    void SetUp() override
    {
        // The clock goes back to 0 here, so the schedule of the previous test has to be dropped as
        // well, by the suspend call at the end.
        fake = FakeHost();
        resources_set_int("Speed", 100);
        resources_set_int("RefreshRate", 1);
        resources_set_int("WarpMode", 0);
        vsync_set_machine_parameter(pal_refresh, pal_cycles);
        vsync_suspend_speed_eval();
    }

    // Runs n frames; the draw (0) / skip (1) results.
    std::vector<int> run(int n)
    {
        std::vector<int> results;
        for (int i = 0; i < n; i++) {
            results.push_back(vsync_do_vsync(nullptr, 0));
        }
        return results;
    }
};

TEST_F(VsyncFixture, RefreshRateSetting)
{
    EXPECT_EQ(resources_set_int("RefreshRate", -1), -1);
    // -5 is neither the old nor the refused value, so reading 1 proves that the setting was
    // fetched and had not changed.
    int value = -5;
    resources_get_int("RefreshRate", &value);
    EXPECT_EQ(value, 1);
}

TEST_F(VsyncFixture, Options)
{
    char arg0[] = "zuvo", a1[] = "-speed", a2[] = "250", a3[] = "-refresh", a4[] = "4", a5[] = "-warp";
    char *argv[] = {arg0, a1, a2, a3, a4, a5, nullptr};
    int argc = 6;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    int speed = 0, refresh = 0, warp = 0;
    resources_get_int("Speed", &speed);
    resources_get_int("RefreshRate", &refresh);
    resources_get_int("WarpMode", &warp);
    EXPECT_EQ(speed, 250);
    EXPECT_EQ(refresh, 4);
    EXPECT_EQ(warp, 1);

    char b1[] = "+warp";
    char *argv2[] = {arg0, b1, nullptr};
    // cmdline_parse() takes the count by pointer, so it is set afresh for the second argument
    // list.
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv2), 0);
    resources_get_int("WarpMode", &warp);
    EXPECT_EQ(warp, 0);
}

TEST_F(VsyncFixture, RefreshThreeDrawsOneFrameInThree)
{
    resources_set_int("RefreshRate", 3);
    EXPECT_EQ(run(9), (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 1, 0}));
}

TEST_F(VsyncFixture, WarpDrawsOneInElevenWithoutSleeping)
{
    resources_set_int("WarpMode", 1);
    // Ten skipped frames and then one drawn; 22 frames show the pattern twice.
    std::vector<int> expect(10, 1);
    expect.push_back(0);
    std::vector<int> twice = expect;
    twice.insert(twice.end(), expect.begin(), expect.end());
    fake.work = 1000;
    EXPECT_EQ(run(22), twice);
    EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(VsyncFixture, SpeedSetsThePeriod)
{
    struct Case {
        int speed;
        long period;
    };
    for (const Case &c : {Case{100, pal_period}, Case{200, pal_period / 2}, Case{50, 2 * pal_period}}) {
        resources_set_int("Speed", c.speed);
        // Drops the schedule of the previous speed. The first of the four frames then starts a new
        // one without sleeping, which leaves three sleeps.
        vsync_suspend_speed_eval();
        fake.sleeps.clear();
        run(4);
        // The first frame starts the schedule; each later one sleeps a whole period.
        EXPECT_EQ(fake.sleeps, (std::vector<long>{c.period, c.period, c.period})) << c.speed;
    }
}

TEST_F(VsyncFixture, SpeedZeroNeverSleeps)
{
    resources_set_int("Speed", 0);
    resources_set_int("RefreshRate", 0);
    std::vector<int> r = run(11);
    EXPECT_TRUE(fake.sleeps.empty());
    EXPECT_EQ(r.back(), 0);  // one in eleven drawn
    EXPECT_EQ(std::count(r.begin(), r.end(), 0), 1);
}

TEST_F(VsyncFixture, TooSlowDropsTheBacklog)
{
    // Two frames set up a schedule first; without one, the slow frame could not be late.
    run(2);
    fake.work = 200000;  // one frame takes 200 ms
    testing::internal::CaptureStdout();
    run(1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Your machine is too slow for current settings!"), std::string::npos) << out;

    fake.work = 0;
    fake.sleeps.clear();
    run(3);
    // Back on schedule at once: no frames rushed to make up the lost 180 ms.
    EXPECT_EQ(fake.sleeps, (std::vector<long>{pal_period, pal_period, pal_period}));
}

TEST_F(VsyncFixture, TooSlowInWarpResetsQuietly)
{
    resources_set_int("WarpMode", 1);
    run(1);
    fake.work = 200000;
    testing::internal::CaptureStdout();
    run(3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("too slow"), std::string::npos) << out;
}

TEST_F(VsyncFixture, HostTickWrapCausesNoLongSleep)
{
    // The clock starts 59850 ticks below the largest 32-bit value. The frames end at 1000, 20950,
    // 40900 and 60850 ticks from there, so the fourth one crosses it.
    fake.now = 0xffffffffu - 3 * pal_period;
    fake.work = 1000;
    run(8);
    ASSERT_EQ(fake.sleeps.size(), 7u);
    for (long s : fake.sleeps) {
        EXPECT_EQ(s, pal_period - 1000);
    }
}

TEST_F(VsyncFixture, SuspendRestartsTheSchedule)
{
    run(3);
    // Without the suspend call these ten seconds would count as a backlog and as part of the speed
    // measurement.
    fake.now += 10000000;  // ten seconds in a dialog
    vsync_suspend_speed_eval();
    fake.sleeps.clear();
    testing::internal::CaptureStdout();
    run(2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(fake.sleeps, (std::vector<long>{pal_period}));
    EXPECT_EQ(fake.displays, 0);
}

TEST_F(VsyncFixture, SpeedDisplayEveryTwoSeconds)
{
    // The first window starts with the schedule and reads a frame or two high; the second is the
    // steady state.
    run(205);
    ASSERT_EQ(fake.displays, 2);
    EXPECT_NEAR(fake.last_speed, 100.0, 0.2);
    EXPECT_NEAR(fake.last_fps, pal_refresh, 0.1);
}

TEST_F(VsyncFixture, AudioCorrectionIsClampedToOnePercent)
{
    fake.audio_delay = 0.5;  // far too much queued: the period must shrink, 1 % per window
    run(15);                 // frame 13 is the first to see 200 ms since the window began
    ASSERT_EQ(fake.sleeps.size(), 14u);  // frames 2 to 15
    // 19950 - 199 = 19751, however large the reported delay.
    const long shortened = pal_period - pal_period / 100;
    // Frame n sleeps in entry n - 2. Frame 12 sees 10 * 19950 = 199500 ticks, still under 200 ms;
    // frame 13 sees 219450 and corrects the period, but its own sleep keeps the old length. The
    // new one shows from frame 14 on.
    EXPECT_EQ(fake.sleeps[11], pal_period);
    EXPECT_EQ(fake.sleeps[12], shortened);
    EXPECT_EQ(fake.sleeps[13], shortened);
}

}  // namespace
