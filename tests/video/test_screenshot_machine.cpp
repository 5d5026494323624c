// Screenshots of the booted machine's READY screen through the front end: every writer's file
// read back by Debian's decoders equals the canvas's picture, with PAL emulation off and on; a
// failed save logs, keeps the older file and the machine runs on; a recording writer is handed
// every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "c64/c64hooks.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/file_limit.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"
#include "video/video.h"
#include "picture_tools.h"
#include "video_rig.h"

using namespace picture_tools;

namespace {

// A readable file named kernal in this directory decides whether the tests run or are skipped; the
// same path is handed to c64machine_start.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

// The canvas's visible picture as the --shot option of the test tool takes it: the screen from
// the first column, the displayed lines, colour i of a 256-entry (PAL emulation) palette being
// entry i x 16 + i.
std::string canvas_picture(unsigned int *w, unsigned int *h)
{
    const video_canvas_t *canvas = vicii_get_canvas();
    // The viewport's last_line is itself displayed, hence the + 1 in the height below. The draw
    // buffer's canvas size caps both dimensions when the window is smaller than the screen.
    const viewport_t *vp = canvas->viewport;
    const geometry_t *g = canvas->geometry;
    const video_draw_buffer_t *db = canvas->draw_buffer;
    const palette_t *pal = canvas->palette;
    *w = std::min(db->canvas_width, g->screen_width - vp->first_x);
    *h = std::min(db->canvas_height, vp->last_line - vp->first_line + 1);
    std::string rgb;
    for (unsigned int y = 0; y < *h; y++) {
        // The extra left border lies in front of the screen's column 0 in every buffer row, so it
        // is skipped before first_x is added.
        const uint8_t *src = db->draw_buffer + (size_t)(vp->first_line + y) * db->draw_buffer_width
                             + g->extra_border_left + vp->first_x;
        for (unsigned int x = 0; x < *w; x++) {
            unsigned int i = src[x];
            if (pal->num_entries == 256) {
                // Masking to four bits first keeps the index in range: colour 2 reads entry 34 and
                // colour 15 reads entry 255, the last one.
                i = (i & 15) * 17;
            }
            // Three bytes per pixel without row padding, the layout the decoded samples are
            // compared in. A 384 x 272 picture gives 313344 bytes.
            rgb += (char)pal->entries[i].red;
            rgb += (char)pal->entries[i].green;
            rgb += (char)pal->entries[i].blue;
        }
    }
    return rgb;
}

// The machine is booted once for the suite and shared by its tests, so a test that changes a
// setting, the geometry or the recording state has to put it back. Only the directory for the
// saved files is new for each test.
class ScreenshotMachine : public testing::Test {
protected:
    // Stays false when the ROMs are missing or the boot fails; SetUp tells the two cases apart.
    static bool started;
    static std::string log_file;
    video_rig::temp_dir dir;

    static void SetUpTestSuite()
    {
        // Leaving early without a failure lets SetUp report each test as skipped.
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        // Static, because the log inside has to outlast this function: tests read it long after
        // the boot.
        static video_rig::temp_dir logs;
        log_file = logs.file("zuvo.log");
        // Has to be set before the machine starts, so that the log path is in place by then.
        setenv("ZUVO_TESTRUN_LOG", log_file.c_str(), 1);
        // The callback ends the run with 1 as soon as READY. is on the screen. The limit of
        // 10000000 cycles, about ten seconds of a PAL machine, turns a hanging boot into a failed
        // start.
        started = c64machine_start(roms.c_str()) == 0
                  && c64machine_run(10000000, [](void *) { return c64machine_count_text("READY.") > 0 ? 1 : 0; },
                                    nullptr) == 1;
        // The run may stop in the middle of a frame; finishing it gives the tests a complete
        // picture.
        c64machine_finish_frame();
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        // ROMs that are there but do not boot are a failure, not a reason to skip.
        ASSERT_TRUE(started);
        ASSERT_NE(vicii_get_canvas(), nullptr);
    }

    // The next test expects the 16-entry palette again, and the writer test ends with PAL
    // emulation on.
    void TearDown() override { resources_set_int("PALEmulation", 0); }

    // Reads the file afresh on each call, so messages logged since the last call are included.
    static std::string log_text(void) { return read_file(log_file); }
};

bool ScreenshotMachine::started = false;
std::string ScreenshotMachine::log_file;

}  // namespace

TEST_F(ScreenshotMachine, EveryWriterShowsTheCanvasWithAndWithoutPalEmulation)
{
    unsigned int w, h;
    // Taken once, before the loop touches PAL emulation; both passes are measured against this one
    // picture.
    const std::string want = canvas_picture(&w, &h);
    ASSERT_EQ(w, 384u);
    ASSERT_EQ(h, 272u);
    for (int pal : {0, 1}) {
        ASSERT_EQ(resources_set_int("PALEmulation", pal), 0);
        ASSERT_EQ(vicii_get_canvas()->palette->num_entries, pal ? 256u : 16u);
        unsigned int pw, ph;
        // Checks the palette by itself before any writer is involved, so a moved colour is not
        // blamed on a file format.
        EXPECT_EQ(canvas_picture(&pw, &ph), want) << "the palette's colour i moved";
        for (const writer_case_t &wr : writers) {
            const std::string file = dir.file(std::string("ready.") + wr.extension);
            ASSERT_EQ(screenshot_save(wr.name, file.c_str(), vicii_get_canvas()), 0) << wr.name;
            pnm_t got;
            ASSERT_TRUE(decode(wr, file, &got)) << wr.name << ": " << wr.decoder;
            EXPECT_EQ(got.width, w);
            EXPECT_EQ(got.height, h);
            // JPEG is lossy, so only the mean error is bounded; the other formats must match byte
            // for byte.
            if (std::string(wr.name) == "JPEG") {
                EXPECT_LT(mean_error(got.samples, want), 3.0);
            } else {
                EXPECT_TRUE(got.samples == want) << wr.name << " with PALEmulation " << pal;
            }
        }
        // Byte 28 of a BMP file is the low byte of its bits per pixel: 16 colours fit in 4 bits,
        // 256 need 8. The second pass has overwritten the first one's file under the same name.
        EXPECT_EQ((uint8_t)read_file(dir.file("ready.bmp"))[28], pal ? 8 : 4);
    }
}

TEST_F(ScreenshotMachine, FailedSaveLogsKeepsTheOldFileAndTheMachineRunsOn)
{
    for (const writer_case_t &wr : writers) {
        const std::string file = dir.file(std::string("old.") + wr.extension);
        std::ofstream(file, std::ios::binary) << "older";
        int r;
        {
            // The limit lasts as long as this object; the block ends it before the files are read
            // back and the next one is prepared.
            file_size_limit_t small(300);
            r = screenshot_save(wr.name, file.c_str(), vicii_get_canvas());
        }
        EXPECT_EQ(r, -1) << wr.name;
        EXPECT_EQ(read_file(file), "older") << wr.name;
    }
    // The log cannot grow under the limit either: the message is checked on a full device.
    auto failures = [] {
        std::string log = log_text();
        size_t n = 0;
        // Restarting one character after each hit finds every occurrence, and the loop ends when
        // find returns npos.
        for (size_t at = log.find("Screenshot: Error - Saving failed..."); at != std::string::npos;
             at = log.find("Screenshot: Error - Saving failed...", at + 1)) {
            n++;
        }
        return n;
    };
    // The log may already hold failures from the loop above, so only the increase is compared.
    const size_t logged = failures();
    for (const writer_case_t &wr : writers) {
        const std::string full = dir.file(std::string("full.") + wr.extension);
        // Writes to /dev/full fail for lack of space while the log, in another directory, can
        // still grow.
        std::filesystem::create_symlink("/dev/full", full);
        EXPECT_EQ(screenshot_save(wr.name, full.c_str(), vicii_get_canvas()), -1) << wr.name;
    }
    EXPECT_EQ(failures(), logged + std::size(writers));
    const uint64_t before = c64machine_cycles();
    // A callback that returns 0 never stops the run early, so the full count of cycles has to
    // pass, about five PAL frames.
    c64machine_run(100000, [](void *) { return 0; }, nullptr);
    EXPECT_GE(c64machine_cycles(), before + 100000);
    // Saving still works after the failures, and a name without an extension gets the writer's
    // own.
    EXPECT_EQ(screenshot_save("PNG", dir.file("after").c_str(), vicii_get_canvas()), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("after.png")));
}

TEST_F(ScreenshotMachine, JobsAndRefusals)
{
    // Unknown writers and canvases other than the VIC-II's.
    EXPECT_EQ(screenshot_save("png", dir.file("x").c_str(), vicii_get_canvas()), -1);
    video_canvas_t other{};
    EXPECT_EQ(screenshot_save("PNG", dir.file("x").c_str(), &other), -1);
    EXPECT_NE(log_text().find("Screenshot: Error - Retrieving screen geometry failed."), std::string::npos);
    // Neither refusal may leave a file behind, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));

    // A screen 386 pixels wide gives pictures 384 wide.
    geometry_t *g = vicii_get_canvas()->geometry;
    const unsigned int width = g->screen_width;
    g->screen_width = 386;
    ASSERT_EQ(screenshot_save("PPM", dir.file("wide").c_str(), vicii_get_canvas()), 0);
    // The geometry belongs to the shared machine, so the old width goes back before later tests
    // use it.
    g->screen_width = width;
    EXPECT_EQ(read_file(dir.file("wide.ppm")).substr(35, 8), "384 272\n");
}

TEST_F(ScreenshotMachine, RecordingWriterGetsEveryFrame)
{
    // Static, because only lambdas without captures convert to the driver's function pointers, and
    // those can still reach static locals.
    static int saves = 0, records = 0, closes = 0;
    static unsigned int record_width = 0;
    // Static, as registration passes a pointer to it. The recorder's close counts only calls with
    // a null screenshot.
    static const gfxoutput_driver_t recorder = {
        .name = "REC", .displayname = "Recorder", .default_extension = "rec", .formatlist = nullptr,
        .open = nullptr, .close = [](screenshot_t *s) { closes += s == nullptr; return 0; }, .write = nullptr,
        .save = [](screenshot_t *, const char *) { saves++; return 0; }, .savenative = nullptr,
        .record = [](screenshot_t *s) { records++; record_width = s->width; return 0; }, .shutdown = nullptr,
        .resources_init = nullptr, .cmdline_options_init = nullptr};
    gfxoutput_register(&recorder);
    ASSERT_EQ(screenshot_save("REC", "movie", vicii_get_canvas()), 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(screenshot_is_recording(), 1);
    // A PAL frame takes 312 lines of 63 cycles, 19656 in all. Asking for two records from three
    // frames' time allows for a run that starts or ends inside a frame.
    c64machine_run(3 * 19656, [](void *) { return 0; }, nullptr);
    EXPECT_GE(records, 2);
    EXPECT_EQ(record_width, 384u);

    testing::internal::CaptureStderr();
    // The refused save must not reach the driver either: the count of 2 after the reopening below
    // would otherwise be 3.
    EXPECT_EQ(screenshot_save("REC", "again", vicii_get_canvas()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Sorry. Multiple recording is not supported."),
              std::string::npos);

    // Around a snapshot load: stopped, then started again under the remembered names.
    screenshot_prepare_reopen();
    screenshot_stop_recording();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(screenshot_is_recording(), 0);
    // Reopening goes through the driver's save once more, which takes the count from 1 to 2.
    EXPECT_EQ(screenshot_try_reopen(), 0);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(screenshot_is_recording(), 1);
    EXPECT_EQ(screenshot_try_reopen(), 1);
    // Ends the recording so that the shared machine does not keep feeding the recorder.
    screenshot_stop_recording();
    EXPECT_EQ(screenshot_record(), 0);
}
