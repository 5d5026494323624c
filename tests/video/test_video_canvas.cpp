// The canvas layer and the video settings against a recording host: what reaches the host and
// when, the viewport arithmetic, palettes the host refuses, clamped colour settings, the per-chip
// settings' soft refusals, a missing external palette, and the per-chip options.
// links fake_videohost in place of zuvo_ui
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/runmode.h"
#include "frame/lib.h"
#include "support/fakes.h"
#include "vicii/vicii_color.h"
#include "video/videoarch.h"
#include "video_rig.h"

using namespace video_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The VIC-II's path through the canvas layer: settings, start, palette, realisation.
class Canvas : public testing::Test {
protected:
    temp_dir dir;
    // A copy for each test, since SetUp fills in its fullscreen part.
    video_capability_t cap = vicii_capability();
    video_canvas_t *canvas = nullptr;
    // Storage behind the canvas's draw buffer after start(); a member, so that it stays valid
    // while a test uses the canvas.
    std::vector<uint8_t> pixels;

    void SetUp() override
    {
        // This flag and the fake host's refusal are global and could carry over from an earlier
        // test.
        video_disabled_mode = 0;
        fake_video_refuse.clear();
        setup_settings(dir);
        cmdline_init();
        resources_register_int(machine_settings);
        ASSERT_EQ(video_resources_pal_init(), 0);
        // The capability has to be complete before the chip's settings and options are registered
        // from it, and the canvas has to exist by then as well.
        fullscreen_capability(&cap.fullscreen);
        canvas = video_canvas_init();
        ASSERT_EQ(video_resources_chip_init("VICII", &canvas, &cap), 0);
        ASSERT_EQ(video_cmdline_options_chip_init("VICII", &cap), 0);
        // Comes after every registration so that all settings, the chip's included, get their
        // factory values. The host calls recorded up to here are then dropped.
        resources_set_defaults();
        fake_video_calls.clear();
    }

    void TearDown() override
    {
        // Detaches the canvas from the colour settings first, so that they no longer point at it
        // while it is taken apart.
        video_color_set_canvas(nullptr);
        video_resources_chip_shutdown(canvas);
        video_color_palette_free(canvas->palette);
        video_canvas_shutdown(canvas);
        cmdline_shutdown();
        teardown_settings();
        video_disabled_mode = 0;
    }

    // raster_init and raster_realize as far as the canvas sees them.
    void start(bool realize = true)
    {
        // Without this flag the settings leave the host alone, which the test of calls before the
        // start relies on.
        canvas->initialized = 1;
        canvas->viewport->update_canvas = 1;
        set_pal_geometry(canvas);
        // The colour settings need to know the canvas before they can rebuild its palette; the
        // colour definition must be in place before the update below.
        video_color_set_canvas(canvas);
        video_color_palette_internal(canvas, &vicii_color_def_new);
        ASSERT_EQ(video_color_update_palette(canvas), 0);
        // Stops with a palette but no canvas created on the host, the state between the two
        // initialisation steps.
        if (!realize) {
            return;
        }
        // Copies, because the creation takes the sizes by address.
        unsigned int w = canvas->draw_buffer->canvas_width, h = canvas->draw_buffer->canvas_height;
        ASSERT_EQ(video_canvas_create(canvas, &w, &h, 1), canvas);
        video_canvas_create_set(canvas);
        // Room for 312 lines of 504 pixels and one spare line, while the height set below stays at
        // 312.
        pixels.assign(504 * 313, 0);
        canvas->draw_buffer->draw_buffer = pixels.data();
        canvas->draw_buffer->draw_buffer_width = canvas->draw_buffer->draw_buffer_pitch = 504;
        canvas->draw_buffer->draw_buffer_height = 312;
        // Needs the geometry and the canvas sizes set above. The calls made on the way are
        // cleared, so a test sees only its own.
        video_viewport_resize(canvas);
        fake_video_calls.clear();
    }

    // Returns what was printed to standard output while the setting changed. The expected result
    // is 0 by default because a soft refusal still reports success.
    std::string logged_set(const char *name, int value, int expected_result = 0)
    {
        CaptureStdout();
        EXPECT_EQ(resources_set_int(name, value), expected_result) << name << " " << value;
        return GetCapturedStdout();
    }
};

}  // namespace

TEST_F(Canvas, ColourSettingsClampAndRebuildThePalette)
{
    start();
    struct Case {
        const char *name;
        // The value asked for and the value read back: a ColorGamma of 5000 is accepted and comes
        // back as 4000, a PALBlur of -5 as 0.
        int set, stored;
    } cases[] = {
        {"ColorGamma", 5000, 4000}, {"PALBlur", -5, 0}, {"ColorSaturation", 2001, 2000},
        {"ColorTint", -1, 0}, {"PALScanLineShade", 1001, 1000}, {"PALOddLineOffset", 99999, 2000},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the count of 1 below means one palette for each change, not a
        // running total.
        fake_video_calls.clear();
        EXPECT_EQ(resources_set_int(c.name, c.set), 0);
        EXPECT_EQ(get(c.name), c.stored) << c.name;
        EXPECT_EQ(fake_video_count("video_canvas_set_palette"), 1) << c.name;
    }
    EXPECT_EQ(video_render_get_fake_pal_state(), 0);
    EXPECT_EQ(resources_set_int("PALEmulation", 3), 0);
    EXPECT_EQ(video_render_get_fake_pal_state(), 3);
    // Turning on PAL emulation replaces the 16-entry palette with one of 256 entries.
    EXPECT_EQ(canvas->palette->num_entries, 256u);
}

TEST_F(Canvas, HwScaleAndFullscreenDeviceRefuseSoftly)
{
    start();
    // The request for 1 succeeds, but the stored value stays 0 and a message says why; once
    // HwScalePossible is set the same request goes through silently.
    std::string log = logged_set("VICIIHwScale", 1);
    EXPECT_PRED2(contains, log, "HW scale not available, forcing to disabled");
    EXPECT_EQ(get("VICIIHwScale"), 0);
    // Refused or not, the viewport is recomputed and the palette rebuilt.
    EXPECT_EQ(fake_video_count("video_canvas_set_palette"), 1);
    EXPECT_EQ(resources_set_int("HwScalePossible", 1), 0);
    EXPECT_EQ(logged_set("VICIIHwScale", 1), "");
    EXPECT_EQ(get("VICIIHwScale"), 1);

    EXPECT_EQ(resources_set_int("VICIIFullscreen", 1), 0);
    // Cleared after fullscreen is on, so the refused device change and the switch-off are all that
    // can show up below.
    fake_video_calls.clear();
    CaptureStdout();
    EXPECT_EQ(resources_set_string("VICIIFullscreenDevice", "Other"), 0);
    log = GetCapturedStdout();
    EXPECT_PRED2(contains, log, "Fullscreen (SDL) already active - disable first.");
    const char *device = nullptr;
    ASSERT_EQ(resources_get_string("VICIIFullscreenDevice", &device), 0);
    EXPECT_STREQ(device, "SDL");
    EXPECT_EQ(fake_video_count("fullscreen.device"), 0);
    EXPECT_EQ(resources_set_int("VICIIFullscreen", 0), 0);
    // Exactly two calls, in this order: the status bar is switched on before fullscreen is
    // switched off. The refused device change added none.
    ASSERT_EQ(fake_video_calls.size(), 2u);
    EXPECT_EQ(fake_video_calls[0].name, "fullscreen.statusbar");
    EXPECT_EQ(fake_video_calls[0].args[0], 1);
    EXPECT_EQ(fake_video_calls[1].name, "fullscreen.enable");
    EXPECT_EQ(fake_video_calls[1].args[0], 0);
    // With fullscreen off the same device change is accepted and reaches the host.
    EXPECT_EQ(resources_set_string("VICIIFullscreenDevice", "Other"), 0);
    EXPECT_EQ(fake_video_calls.back().text, "Other");
    EXPECT_EQ(resources_set_int("VICIISDLFullscreenMode", 1), 0);
    EXPECT_EQ(fake_video_calls.back().name, "fullscreen.mode");
    EXPECT_EQ(canvas->videoconfig->fullscreen_mode[0], 1);
}

TEST_F(Canvas, MissingExternalPaletteFailsAndKeepsThePalette)
{
    start();
    // Succeeds although the file does not exist, because the external palette is still off and
    // nothing is loaded yet.
    ASSERT_EQ(resources_set_string("VICIIPaletteFile", "nosuch"), 0);
    const palette_t *before = canvas->palette;
    // A copy of the entry: comparing the pointer alone would miss a palette overwritten in place.
    const palette_entry_t red = before->entries[2];
    fake_video_calls.clear();
    EXPECT_EQ(resources_set_int("VICIIExternalPalette", 1), -1);
    // The failed call still leaves the setting at 1, so the next palette rebuild looks for the
    // missing file again.
    EXPECT_EQ(get("VICIIExternalPalette"), 1);
    EXPECT_EQ(canvas->palette, before);
    EXPECT_EQ(canvas->palette->entries[2].red, red.red);
    // Fails for that reason, but here the setting returns to 0 and the old palette stays in use.
    EXPECT_EQ(resources_set_int("PALEmulation", 1), -1);
    EXPECT_EQ(get("PALEmulation"), 0);
    EXPECT_EQ(canvas->palette, before);
    EXPECT_EQ(fake_video_count("video_canvas_set_palette"), 0);
}

TEST_F(Canvas, ExternalPaletteIsShownAsInTheFile)
{
    // Set before the palette is asked for, so that it can be found in this directory.
    ASSERT_EQ(resources_set_string("Directory", ZUVO_BINARY_DIR "/C64"), 0);
    start();
    // Moves the internal red away from the factory value; otherwise the file's palette and the
    // internal one could not be told apart.
    EXPECT_EQ(resources_set_int("ColorGamma", 4000), 0);
    const palette_entry_t internal_red = canvas->palette->entries[2];
    EXPECT_EQ(resources_set_int("VICIIExternalPalette", 1), 0);
    // default.zpl holds the factory palette, not the one this gamma makes.
    EXPECT_EQ(canvas->palette->entries[2].red, 0x92);
    EXPECT_EQ(canvas->palette->entries[2].green, 0x4a);
    EXPECT_NE(internal_red.red, 0x92);
    // The odd lines carry the file's chroma.
    const video_render_color_tables_t &t = canvas->videoconfig->color_tables;
    // Guards the comparisons that follow: two zero entries would be equal without proving
    // anything.
    EXPECT_NE(t.cbtable[2], 0);
    EXPECT_EQ(t.cbtable_odd[2], t.cbtable[2]);
    EXPECT_EQ(t.crtable_odd[2], t.crtable[2]);
}

TEST_F(Canvas, RefusedPaletteKeepsTheOldOne)
{
    start();
    const palette_t *before = canvas->palette;
    // From here on the fake host turns down every palette, so the change of contrast fails as a
    // whole and the canvas keeps both its palette and its picture.
    fake_video_refuse = "video_canvas_set_palette";
    EXPECT_EQ(resources_set_int("ColorContrast", 0), -1);
    EXPECT_EQ(canvas->palette, before);
    EXPECT_NE(canvas->palette->entries[1].red, 0);
    EXPECT_EQ(fake_video_count("video_canvas_refresh"), 0);
    // Returns 0 while the host still refuses palettes, so a null palette counts as nothing to do.
    EXPECT_EQ(video_canvas_palette_set(canvas, nullptr), 0);
}

TEST_F(Canvas, PaletteBeforeCreationIsOnlyStored)
{
    start(false);
    EXPECT_NE(canvas->palette, nullptr);
    EXPECT_EQ(resources_set_int("ColorTint", 2000), 0);
    // The change of tint succeeds, yet no palette goes to a host that has no canvas.
    EXPECT_EQ(fake_video_calls.size(), 0u);
}

TEST_F(Canvas, ViewportFitsTheScreenIntoTheCanvas)
{
    start();
    const viewport_t *vp = canvas->viewport;
    // The screen's size: no offsets, then the displayed lines.
    EXPECT_EQ(vp->x_offset, 0);
    EXPECT_EQ(vp->first_x, 0u);
    EXPECT_EQ(vp->first_line, 16u);
    EXPECT_EQ(vp->last_line, 287u);

    video_canvas_redraw_size(canvas, 400, 272);
    // The 384 columns of the screen are centred in 400: (400 - 384) / 2 = 8.
    EXPECT_EQ(vp->x_offset, 8);
    ASSERT_EQ(fake_video_count("video_canvas_resize"), 1);
    EXPECT_EQ(fake_video_calls[0].args, (std::vector<long>{400, 272}));
    const fake_video_call_t &refresh = fake_video_calls.back();
    EXPECT_EQ(refresh.name, "video_canvas_refresh");
    EXPECT_EQ(refresh.args, (std::vector<long>{104, 16, 8, 0, 384, 272}));

    // A canvas narrower than the screen follows the graphics window.
    video_canvas_redraw_size(canvas, 320, 200);
    EXPECT_EQ(vp->x_offset, 0);
    EXPECT_EQ(vp->first_x, 32u);
    EXPECT_EQ(vp->first_line, 51u);
    EXPECT_EQ(vp->last_line, 250u);

    // The same size again only refreshes.
    fake_video_calls.clear();
    video_canvas_redraw_size(canvas, 320, 200);
    ASSERT_EQ(fake_video_calls.size(), 1u);
    EXPECT_EQ(fake_video_calls[0].name, "video_canvas_refresh");

    // Double size along x halves the window width, an odd one losing its last pixel.
    EXPECT_EQ(resources_set_int("VICIIDoubleSize", 1), 0);
    EXPECT_EQ(canvas->videoconfig->rendermode, VIDEO_RENDER_PAL_2X2);
    video_canvas_redraw_size(canvas, 769, 545);
    // Integer halves: 769 / 2 = 384 and 545 / 2 = 272.
    EXPECT_EQ(canvas->draw_buffer->canvas_width, 384u);
    EXPECT_EQ(canvas->draw_buffer->canvas_height, 272u);
    fake_video_calls.clear();
    // Storing the value it already has must not resize the window again.
    EXPECT_EQ(resources_set_int("VICIIDoubleSize", 1), 0);
    EXPECT_EQ(fake_video_count("video_canvas_resize"), 0);
}

TEST_F(Canvas, NothingReachesTheHostBeforeStartOrWithoutVideo)
{
    set_pal_geometry(canvas);
    // The geometry is known but the canvas is not initialised, so the call succeeds without
    // computing anything and last_line stays 0.
    EXPECT_EQ(video_viewport_resize(canvas), 0);
    EXPECT_EQ(resources_set_int("VICIIDoubleSize", 1), 0);
    EXPECT_EQ(resources_set_int("VICIIScale2x", 1), 0);
    EXPECT_EQ(fake_video_calls.size(), 0u);
    EXPECT_EQ(canvas->viewport->last_line, 0u);

    start();
    video_disabled_mode = 1;
    video_canvas_redraw_size(canvas, 800, 600);
    video_canvas_refresh_all(canvas);
    EXPECT_EQ(fake_video_calls.size(), 0u);
    // The viewport is still computed without video. Double size is on from above, so 800 becomes
    // 400 and the offset is (400 - 384) / 2 = 8.
    EXPECT_EQ(canvas->viewport->x_offset, 8);
}

TEST_F(Canvas, OptionsSetTheirSettings)
{
    start();
    struct Case {
        const char *option;
        const char *setting;
        int value;
    } cases[] = {
        {"-VICIIdsize", "VICIIDoubleSize", 1}, {"+VICIIdsize", "VICIIDoubleSize", 0},
        {"+VICIIdscan", "VICIIDoubleScan", 0}, {"-VICIIdscan", "VICIIDoubleScan", 1},
        {"-VICIIscale2x", "VICIIScale2x", 1}, {"+VICIIscale2x", "VICIIScale2x", 0},
        {"-VICIIhwscale", "VICIIHwScale", 0}, {"+VICIIhwscale", "VICIIHwScale", 0},
        {"-VICIIfull", "VICIIFullscreen", 1}, {"+VICIIfull", "VICIIFullscreen", 0},
    };
    for (const Case &c : cases) {
        char prog[] = "zuvo";
        std::string arg = c.option;
        // The parser takes writable strings and the address of argc, so both are built anew for
        // each option.
        char *argv[] = {prog, arg.data(), nullptr};
        int argc = 2;
        EXPECT_EQ(cmdline_parse(&argc, argv), 0) << c.option;
        EXPECT_EQ(get(c.setting), c.value) << c.option;
    }
    // The ten options in the table and the five looked for in the help text.
    EXPECT_EQ(cmdline_get_num_options(), 15);
    char *help = cmdline_options_string();
    std::string text = help;
    // The help string belongs to the caller; it is copied first and then freed with lib_free.
    lib_free(help);
    for (const char *name : {"-VICIIintpal", "-VICIIextpal", "-VICIIpalette <name>", "-VICIIfulldevice <device>",
                             "-VICIISDLfullmode <mode>"}) {
        EXPECT_PRED2(contains, text, name);
    }
    EXPECT_FALSE(contains(text, "+VICIIintpal"));
    EXPECT_FALSE(contains(text, "DoubleBuffer"));
    // A negative type means that no such setting is registered, in line with the option missing
    // from the help.
    EXPECT_LT(resources_query_type("VICIIDoubleBuffer"), 0);
}
