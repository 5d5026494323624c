// What a true 1541 tells the status bar while the booted machine loads ZLOADTEST from a disk image:
// the head on the directory track, then on the file's tracks, the LED lit while loading and dark
// after.
// links fake_drive_status in place of zuvo_ui
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "c64/kbdbuf.h"
#include "support/c64machine.h"
#include "support/fakes.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string prg = std::string(ZUVO_BINARY_DIR) + "/asm/zloadtest.prg";

// One wait for a text on the screen: baseline is the number of copies already there, and
// next_check is the cycle before which the screen is not searched again.
struct wait_text_t {
    std::string text;
    int baseline;
    uint64_t next_check;
};

// Called by c64machine_run until it returns nonzero. Searching the screen is limited to once per
// 20000 cycles, and only a count above the baseline ends the wait, so old copies do not count.
int text_appeared(void *data)
{
    auto *w = static_cast<wait_text_t *>(data);
    if (c64machine_cycles() < w->next_check) {
        return 0;
    }
    w->next_check = c64machine_cycles() + 20000;
    return c64machine_count_text(w->text) > w->baseline;
}

TEST(DriveStatusMachine, ALoadShowsTheHeadAndTheLed)
{
    // ROMs and cc1541 come from outside the build, so without them the test is skipped. The
    // program file is a build product, so its absence is a failure.
    if (access((roms + "/dos1541").c_str(), R_OK) != 0 || access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    if (std::system("command -v cc1541 > /dev/null") != 0) {
        GTEST_SKIP() << "cc1541 is not installed";
    }
    ASSERT_EQ(access(prg.c_str(), R_OK), 0) << prg;
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zuvo-status-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string d64 = dir + "/zuvo.d64";
    ASSERT_EQ(std::system(("cc1541 -n \"ZUVO TEST\" -i \"zt 2a\" -f zloadtest -w " + prg + " " + d64 + " > /dev/null").c_str()),
              0);

    std::string image = d64;
    char *argv[] = { const_cast<char *>("-8"), image.data() };
    ASSERT_EQ(c64machine_start_windowed(roms.c_str(), 2, argv), 0);
    wait_text_t ready = { "READY.", 0, 0 };
    // The limit of 5000000 cycles is about five seconds of PAL machine time.
    ASSERT_TRUE(c64machine_run(5000000, text_appeared, &ready));
    ASSERT_FALSE(fake_status_tracks.empty());
    EXPECT_EQ(fake_status_tracks.back().unit, 0u);
    EXPECT_EQ(fake_status_tracks.back().half_track, 36u) << "the head rests on the directory track";

    fake_status_tracks.clear();
    fake_status_leds.clear();
    std::string keys;
    // The doubled backslash hands the decoder a backslash and an r, not a carriage return
    // character.
    ASSERT_EQ(c64machine_decode_text("LOAD\"ZLOADTEST\",8\\r", keys), 0);
    ASSERT_EQ(kbdbuf_feed(keys.c_str()), 0);
    // The first READY. is still on the screen, so the count is taken now and the wait ends only
    // when another one appears.
    wait_text_t loaded = { "READY.", c64machine_count_text("READY."), 0 };
    ASSERT_TRUE(c64machine_run(100000000, text_appeared, &loaded)) << c64machine_screen();

    // cc1541 put the file's 33 blocks beside the directory, from track 17 down.
    bool file_track = false;
    for (const fake_track_t &t : fake_status_tracks) {
        EXPECT_EQ(t.unit, 0u);
        // With 21 sectors a track the 33 blocks need 21 on one track and 12 on the next, which are
        // half tracks 34 and 32. The range reaches down to 30, track 15.
        file_track = file_track || (t.half_track >= 30 && t.half_track <= 34);
    }
    EXPECT_TRUE(file_track);
    const bool lit = std::any_of(fake_status_leds.begin(), fake_status_leds.end(),
                                 [](const fake_led_t &l) { return l.unit == 0 && l.duty > 500; });
    EXPECT_TRUE(lit);

    fake_status_leds.clear();
    // Three seconds with no stop condition give the drive time to finish and put its LED out.
    c64machine_run(3 * 985248, nullptr, nullptr);
    ASSERT_FALSE(fake_status_leds.empty());
    EXPECT_EQ(fake_status_leds.back().duty, 0u) << "dark once the load is over";
    std::error_code ec;
    // The error_code form does not throw, so a failed clean-up cannot fail the test.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
