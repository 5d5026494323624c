// The SDL window canvas under SDL's dummy driver: window sizes within the user's limits, the
// depth obtained, palette mapping, refresh clipping, host resizes, the light-pen placement, the
// full-screen operations and the canvas count.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "frame/log.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "ui/sdlcanvas.h"
#include "vicii/vicii_color.h"
#include "video/videoarch.h"
#include "video/video_rig.h"

using namespace video_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Fixture for tests that open a real window through SDL. SetUp builds the settings and one canvas
// in the first slot but no window; a test opens it with start(), which may be called again with
// other settings.
class SdlCanvas : public testing::Test {
protected:
    temp_dir dir;
    // fullscreen_capability() fills in its full-screen entries; the full-screen test calls the
    // operations through them.
    video_capability_t cap = vicii_capability();
    video_canvas_t *canvas = nullptr;
    // The draw buffer's bytes, each a palette index. The canvas keeps only the raw data pointer,
    // so a test may change the contents but not the size.
    std::vector<uint8_t> pixels;

    // The settings are registered first and get their defaults last, so that the ones added by
    // video_resources_chip_init() are covered too. That call needs the canvas, which is why the
    // canvas is made before it.
    void SetUp() override
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        video_disabled_mode = 0;
        setup_settings(dir);
        resources_register_int(machine_settings);
        ASSERT_EQ(video_resources_pal_init(), 0);
        ASSERT_EQ(video_resources_init(), 0);
        video_init();
        video_render_pal_init();
        video_render_2x2_init();
        fullscreen_capability(&cap.fullscreen);
        canvas = video_canvas_init();
        ASSERT_EQ(video_resources_chip_init("VICII", &canvas, &cap), 0);
        resources_set_defaults();
    }

    // video_canvas_destroy() leaves the struct itself in place. The palette is reached through it,
    // so video_canvas_shutdown() has to come after the palette is freed.
    void TearDown() override
    {
        video_canvas_destroy(canvas);
        video_color_set_canvas(nullptr);
        video_resources_chip_shutdown(canvas);
        video_color_palette_free(canvas->palette);
        video_canvas_shutdown(canvas);
        teardown_settings();
        SDL_Quit();
    }

    // raster_init and raster_realize as far as the canvas sees them; the log of the creation.
    std::string start(bool double_size = false)
    {
        // Marked uninitialized while the setting changes: on a running canvas a change of
        // VICIIDoubleSize re-creates the window at once, as HostResizeKeepsTheRequestedSize
        // checks.
        canvas->initialized = 0;
        EXPECT_EQ(resources_set_int("VICIIDoubleSize", double_size), 0);
        canvas->initialized = 1;
        canvas->viewport->update_canvas = 1;
        set_pal_geometry(canvas);
        video_color_set_canvas(canvas);
        video_color_palette_internal(canvas, &vicii_color_def_new);
        EXPECT_EQ(video_color_update_palette(canvas), 0);
        // One line more than the height of 312 declared below. assign() may move the storage, so
        // the pointer is taken again on each start.
        pixels.assign(504 * 313, 0);
        canvas->draw_buffer->draw_buffer = pixels.data();
        canvas->draw_buffer->draw_buffer_width = canvas->draw_buffer->draw_buffer_pitch = 504;
        canvas->draw_buffer->draw_buffer_height = 312;
        CaptureStdout();
        unsigned int w = canvas->draw_buffer->canvas_width, h = canvas->draw_buffer->canvas_height;
        EXPECT_EQ(video_canvas_create(canvas, &w, &h, 1), canvas);
        video_canvas_create_set(canvas);
        video_viewport_resize(canvas);
        return GetCapturedStdout();
    }

    // Asked for anew each time, because SDL may replace the surface when the video mode changes
    // and an older pointer would then be stale.
    static SDL_Surface *window() { return SDL_GetVideoSurface(); }
};

TEST_F(SdlCanvas, WindowFollowsTheLimitMode)
{
    struct Case {
        // Mode 0 ignores the custom size, mode 1 caps each axis on its own, and mode 2 forces the
        // size. In mode 1 a limit of 384x200 leaves the width of 384 alone and cuts the height
        // from 272 to 200.
        int mode, custom_w, custom_h;
        bool double_size;
        int w, h;
        const char *warning;   // null: none
    } cases[] = {
        {0, 800, 600, false, 384, 272, nullptr},
        {0, 800, 600, true, 768, 544, nullptr},
        {1, 800, 600, true, 768, 544, nullptr},
        {1, 640, 480, true, 640, 480, "Resolution 768x544 doesn't follow limit 640x480, resizing..."},
        {1, 384, 200, false, 384, 200, "Resolution 384x272 doesn't follow limit 384x200, resizing..."},
        {2, 800, 600, false, 800, 600, "Resolution 384x272 doesn't follow limit 800x600, resizing..."},
        {2, 384, 272, false, 384, 272, nullptr},
        // An odd limit on a doubled axis is met at the even size below it.
        {2, 801, 601, true, 800, 600, "Resolution 768x544 doesn't follow limit 800x600, resizing..."},
        // A limit of 0 would ask SDL for an empty window.
        {1, 0, 0, false, 1, 1, "doesn't follow limit 1x1"},
        {1, 0, 0, true, 2, 2, "doesn't follow limit 2x2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.custom_w << "x" << c.custom_h
                                        << (c.double_size ? " doubled" : ""));
        ASSERT_EQ(resources_set_int("SDLLimitMode", c.mode), 0);
        ASSERT_EQ(resources_set_int("SDLCustomWidth", c.custom_w), 0);
        ASSERT_EQ(resources_set_int("SDLCustomHeight", c.custom_h), 0);
        // Clears the requested size kept from the previous case, so that each case begins with the
        // plain PAL geometry.
        canvas->real_width = 0;
        set_pal_geometry(canvas);
        std::string log = start(c.double_size);
        ASSERT_NE(window(), nullptr);
        EXPECT_EQ(window()->w, c.w);
        EXPECT_EQ(window()->h, c.h);
        // width counts window pixels, doubling included, while real_width holds the undoubled
        // request.
        EXPECT_EQ(canvas->width, (unsigned int)c.w);
        if (c.warning != nullptr) {
            EXPECT_PRED2(contains, log, c.warning);
        } else {
            EXPECT_FALSE(contains(log, "doesn't follow")) << log;
        }
    }
}

// A custom size of 0 is accepted here; WindowFollowsTheLimitMode shows what becomes of it.
TEST_F(SdlCanvas, SettingsRefuseValuesOutsideTheirSets)
{
    struct Case {
        const char *name;
        int value, result;
    } cases[] = {
        {"SDLBitdepth", 12, -1}, {"SDLBitdepth", 15, 0}, {"SDLBitdepth", 33, -1}, {"SDLLimitMode", 3, -1},
        {"SDLLimitMode", -1, -1}, {"SDLLimitMode", 2, 0}, {"SDLCustomWidth", -1, -1}, {"SDLCustomHeight", 0, 0},
    };
    for (const Case &c : cases) {
        // Read before each attempt, because accepted rows change the setting: after 15 is taken,
        // the refused 33 has to leave 15 and not the default.
        int before = get(c.name);
        EXPECT_EQ(resources_set_int(c.name, c.value), c.result) << c.name << " " << c.value;
        EXPECT_EQ(get(c.name), c.result == 0 ? c.value : before) << c.name << " " << c.value;
    }
}

// A setting of 0 leaves the choice of depth open. Creating the window writes the real depth back
// into the setting, so a later read no longer gives 0.
TEST_F(SdlCanvas, BitdepthHoldsTheDepthObtainedAndTheLogSaysIt)
{
    ASSERT_EQ(get("SDLBitdepth"), 0);
    std::string log = start();
    int depth = window()->format->BitsPerPixel;
    EXPECT_NE(depth, 0);
    EXPECT_EQ(get("SDLBitdepth"), depth);
    EXPECT_EQ((int)canvas->depth, depth);
    EXPECT_PRED2(contains, log, "SDLVideo: 384x272 " + std::to_string(depth) + "bpp \n");
}

TEST_F(SdlCanvas, PaletteReachesTheSurfaceAtEveryDepth)
{
    for (int depth : {8, 16, 32}) {
        SCOPED_TRACE(depth);
        // Set on each pass, since creating a window overwrites the setting with the depth
        // obtained.
        ASSERT_EQ(resources_set_int("SDLBitdepth", depth), 0);
        canvas->real_width = 0;
        start();
        ASSERT_EQ(window()->format->BitsPerPixel, depth);
        const palette_entry_t &white = canvas->palette->entries[1];
        // At 8 bits a pixel is only an index, so the colour must also stand in the surface's own
        // palette, at the same index as in the canvas palette.
        if (depth == 8) {
            const SDL_Color &c = window()->format->palette->colors[1];
            EXPECT_EQ(c.r, white.red);
            EXPECT_EQ(c.g, white.green);
            EXPECT_EQ(c.b, white.blue);
        }
        // A white draw buffer refreshed whole gives white pixels in the window.
        std::fill(pixels.begin(), pixels.end(), 1);
        video_canvas_refresh_all(canvas);
        Uint8 r, g, b;
        Uint32 px = 0;
        const auto *row = static_cast<const Uint8 *>(window()->pixels) + 100 * window()->pitch;
        // Copies 1, 2 or 4 bytes depending on the depth; px starts at zero so that the bytes not
        // copied are defined.
        memcpy(&px, row + 100 * window()->format->BytesPerPixel, window()->format->BytesPerPixel);
        SDL_GetRGB(px, window()->format, &r, &g, &b);
        // A 16-bit surface keeps only 5 or 6 bits of a channel. Dropping three low bits can shift
        // a value by up to 7, hence the tolerance.
        EXPECT_NEAR(r, white.red, 8);
        EXPECT_NEAR(g, white.green, 8);
        EXPECT_NEAR(b, white.blue, 8);
    }
}

TEST_F(SdlCanvas, RefreshPastTheEdgeDrawsNothing)
{
    // The pixel reader below indexes the surface as 32-bit words, so the depth is fixed.
    ASSERT_EQ(resources_set_int("SDLBitdepth", 32), 0);
    start(true);
    std::fill(pixels.begin(), pixels.end(), 1);
    auto pixel = [](int x, int y) {
        return static_cast<const Uint32 *>(window()->pixels)[y * window()->pitch / 4 + x];
    };
    // The reference colour, read before the first refresh with the white buffer.
    Uint32 black = pixel(0, 0);
    // Doubled, 10 pixels at x 380 reach 780 > 768: no partial copy.
    video_canvas_refresh(canvas, 104, 16, 380, 0, 10, 10);
    EXPECT_EQ(pixel(767, 0), black);
    EXPECT_EQ(pixel(760, 0), black);
    // The same at the bottom: 268 + 10 lines double to 556, past 544.
    video_canvas_refresh(canvas, 104, 16, 0, 268, 10, 10);
    EXPECT_EQ(pixel(0, 543), black);
    // Inside it is copied, doubled.
    video_canvas_refresh(canvas, 104, 16, 374, 262, 10, 10);
    // 374 + 10 and 262 + 10 end exactly on the edge. Doubled, the block covers x 748 to 767 and y
    // 524 to 543, so 747,523 is the first pixel diagonally outside it.
    EXPECT_NE(pixel(767, 543), black);
    EXPECT_NE(pixel(748, 524), black);
    EXPECT_EQ(pixel(747, 523), black);
}

TEST_F(SdlCanvas, HostResizeKeepsTheRequestedSize)
{
    start(true);
    sdl_video_resize(500, 400);
    EXPECT_EQ(window()->w, 500);
    EXPECT_EQ(window()->h, 400);
    EXPECT_EQ(canvas->real_width, 384u);
    EXPECT_EQ(canvas->real_height, 272u);
    // The picture is centred: the light pen's offsets follow.
    EXPECT_EQ(sdl_lightpen_adjust.offset_x, (500 - 768) / 2);
    // The offset is -134 here, as the picture is wider than the window; its extent stays 768 and
    // does not shrink to 500.
    EXPECT_EQ(sdl_lightpen_adjust.max_x, 768);
    EXPECT_EQ(sdl_lightpen_adjust.scale_x, 0.5);
    // A size of 0 by 0 brings back the requested size, doubled.
    sdl_video_resize(0, 0);
    EXPECT_EQ(window()->w, 768);
    EXPECT_EQ(window()->h, 544);
    // Double size off: re-created at the requested size.
    ASSERT_EQ(resources_set_int("VICIIDoubleSize", 0), 0);
    EXPECT_EQ(window()->w, 384);
    EXPECT_EQ(window()->h, 272);
    EXPECT_EQ(sdl_lightpen_adjust.offset_x, 0);
    EXPECT_EQ(sdl_lightpen_adjust.scale_y, 1.0);
}

TEST_F(SdlCanvas, FullScreenNeedsTheSdlDeviceAndModeOneFixesTheSize)
{
    start();
    // Another device: switching on changes nothing.
    EXPECT_EQ(cap.fullscreen.device(canvas, "XVidMode"), -1);
    // Switching on returns 0 even though nothing happens, so only the surface flag tells the two
    // outcomes apart.
    EXPECT_EQ(cap.fullscreen.enable(canvas, 1), 0);
    EXPECT_FALSE(window()->flags & SDL_FULLSCREEN);
    EXPECT_EQ(cap.fullscreen.device(canvas, "SDL"), 0);
    EXPECT_EQ(cap.fullscreen.mode[0](canvas, 1), 0);
    CaptureStdout();
    EXPECT_EQ(cap.fullscreen.enable(canvas, 1), 0);
    std::string log = GetCapturedStdout();
    EXPECT_TRUE(window()->flags & SDL_FULLSCREEN);
    EXPECT_EQ(window()->w, 800);   // limit mode 0, but mode 1 asks for the custom size
    EXPECT_EQ(window()->h, 600);
    EXPECT_PRED2(contains, log, "800x600 ");
    EXPECT_PRED2(contains, log, "(fullscreen)");
    // Leaving full screen drops the custom size and returns to the requested 384.
    EXPECT_EQ(cap.fullscreen.enable(canvas, 0), 0);
    EXPECT_FALSE(window()->flags & SDL_FULLSCREEN);
    EXPECT_EQ(window()->w, 384);
}

TEST_F(SdlCanvas, ACanvasPerSlotAndNoThird)
{
    video_canvas_t *second = video_canvas_init();
    EXPECT_EQ(second->index, 1u);
    EXPECT_EQ(sdl_active_canvas, canvas);
    // The exit happens in a child process of the death test, so the two canvases here stay as they
    // are.
    EXPECT_EXIT(video_canvas_init(), testing::ExitedWithCode(255), "");
    // A destroyed canvas gives its slot back.
    video_canvas_destroy(second);
    video_canvas_t *again = video_canvas_init();
    EXPECT_EQ(again->index, 1u);
    video_canvas_destroy(again);
    // Destroying gave back the slot but not the struct, so both structs still need their shutdown.
    video_canvas_shutdown(second);
    video_canvas_shutdown(again);
}

}  // namespace
