// The raster engine with a two-mode fake table and the recording host: what each frame hands to
// the host (cache on and off, forced repaints, skipped frames, PAL widening, clipping, no video),
// the change lists, the NTSC debug geometry, geometry changes and the video-cache setting.
// links fake_videohost in place of zuvo_ui
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/runmode.h"
#include "raster/raster.h"
#include "support/fakes.h"
#include "support/raster_modes_fake.h"
#include "vicii/vicii_color.h"
#include "video/video_rig.h"
#include "video/videoarch.h"

using namespace video_rig;
namespace fake = raster_modes_fake;

namespace {

constexpr unsigned int screen_w = 384, screen_h = 312, border_l = 8, border_r = 8;
constexpr unsigned int first_line = 16, last_line = 287;
constexpr int gfx_x = 32, gfx_y = 51;
constexpr int border = 14, background = 6;

using refresh_t = std::vector<long>;

// Declared ahead of the fixture because SetUp takes its address; the body follows the tests that
// run without sprites.
void draw_block_sprites(uint8_t *line_ptr, uint8_t *);

class Raster : public testing::Test {
protected:
    temp_dir dir;
    video_capability_t cap = vicii_capability();
    raster_t raster{};
    // Read once in SetUp, so a derived fixture has to set it before it calls Raster::SetUp.
    bool with_sprites = false;

    void SetUp() override
    {
        // These two are globals that outlive a test, so they are put back here in case an earlier
        // test left them changed.
        video_disabled_mode = 0;
        fake_video_refuse.clear();
        setup_settings(dir);
        cmdline_init();
        resources_register_int(machine_settings);
        ASSERT_EQ(video_resources_pal_init(), 0);
        fullscreen_capability(&cap.fullscreen);
        ASSERT_EQ(raster_resources_chip_init("VICII", &raster, &cap), 0);
        ASSERT_EQ(raster_cmdline_options_chip_init("VICII", &cap), 0);
        // The defaults are applied after the video, machine and chip settings have been
        // registered, since a setting has to exist before it can be given its default.
        resources_set_defaults();
        if (with_sprites) {
            raster_sprite_status_new(&raster, 8, 7);
            raster_sprite_status_set_draw_function(raster.sprite_status, draw_block_sprites);
        }
        for (unsigned int y = 0; y < fake::max_lines; y++) {
            for (unsigned int c = 0; c < fake::columns; c++) {
                fake::chip_data[y][c] = (uint8_t)((y / 8 + c) % 16);
            }
        }
        start();
    }

    // What vicii_init does with its raster.
    void start(void)
    {
        raster_line_changes_sprite_init(&raster);
        ASSERT_EQ(raster_init(&raster, 2), 0);
        fake::install(&raster);
        // The setting got its value before raster_init ran, so it is touched here to have it
        // applied again to the initialised raster.
        resources_touch("VICIIVideoCache");
        ASSERT_EQ(raster_set_geometry(&raster, 384, 272, screen_w, screen_h, 320, 200, 40, 25, gfx_x, gfx_y, 0,
                                      first_line, last_line, border_l, border_r),
                  0);
        raster.display_xstart = gfx_x;
        raster.display_xstop = gfx_x + 320;
        raster.display_ystart = gfx_y;
        raster.display_ystop = gfx_y + 200;
        raster.vertical_border = 1;
        raster.border_color = border;
        raster.background_color = background;
        video_color_set_canvas(raster.canvas);
        video_color_palette_internal(raster.canvas, &vicii_color_def_new);
        ASSERT_EQ(video_color_update_palette(raster.canvas), 0);
        raster_set_title(&raster, "C64");
        ASSERT_EQ(raster_realize(&raster), 0);
        // Drops the host calls made while setting up, so that a test counts just its own.
        fake_video_calls.clear();
    }

    // The colour code is told to forget the canvas before the raster that holds it is shut down.
    // The sprite status is destroyed for the tests that never created one too.
    void TearDown() override
    {
        video_color_set_canvas(nullptr);
        raster_shutdown(&raster);
        raster_sprite_status_destroy(&raster);
        cmdline_shutdown();
        teardown_settings();
        video_disabled_mode = 0;
    }

    // Advances from wherever the raster stands; the line number wraps at the end of the screen, so
    // n may run into the next frame.
    void run_lines(unsigned int n)
    {
        for (unsigned int i = 0; i < n; i++) {
            raster_line_emulate(&raster);
        }
    }

    // One frame from the current line on; the refreshes the host got during it.
    std::vector<refresh_t> frame(void)
    {
        fake_video_calls.clear();
        run_lines(screen_h);
        std::vector<refresh_t> out;
        for (const fake_video_call_t &c : fake_video_calls) {
            EXPECT_EQ(c.name, "video_canvas_refresh");
            out.push_back(c.args);
        }
        return out;
    }

    // Points at raster x 0 of raster line r, past the left border bytes, so tests index it with
    // raster coordinates. The buffer is looked up on each call because a geometry change may
    // replace it.
    uint8_t *row(unsigned int r)
    {
        const video_draw_buffer_t *db = raster.canvas->draw_buffer;
        return db->draw_buffer + (size_t)r * db->draw_buffer_width + border_l;
    }

    void parse(const char *option)
    {
        // The parser takes writable char pointers, so the option is copied into a string that
        // lives until the call returns. The count of 2 includes the program name.
        char prog[] = "zuvo";
        std::string arg = option;
        char *argv[] = {prog, arg.data(), nullptr};
        int argc = 2;
        ASSERT_EQ(cmdline_parse(&argc, argv), 0) << option;
    }
};

// Refresh arguments are the source x and y in the draw buffer, the target x and y on the canvas,
// then width and height. Source x includes the 8 border bytes, and target y is the raster line
// less the first displayed line.
const refresh_t whole_canvas = {border_l, first_line, 0, 0, 384, 272};

}  // namespace

TEST_F(Raster, StaticPictureWithTheCacheRefreshesNothingAfterTheFirstFrame)
{
    EXPECT_STREQ(raster.viewport->title, "ZUVO: C64 emulator");
    // Nothing has been drawn yet, so the first frame hands over the full canvas; later ones find
    // each line equal to its cache record.
    EXPECT_EQ(frame(), std::vector<refresh_t>{whole_canvas});
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frame(), std::vector<refresh_t>{}) << "frame " << i + 2;
    }
    // The picture is in the buffer: border, graphics, border.
    EXPECT_EQ(row(100)[0], border);
    EXPECT_EQ(row(100)[gfx_x], fake::chip_data[100][0]);
    // Column 39 starts at 32 + 312 = 344, so this is x 351, the last graphics pixel; the border
    // begins again at 352.
    EXPECT_EQ(row(100)[gfx_x + 8 * 39 + 7], fake::chip_data[100][39]);
    EXPECT_EQ(row(100)[gfx_x + 320], border);
    EXPECT_EQ(row(20)[200], border);

    // One column changes on one line: exactly its 8 pixels come back.
    fake::chip_data[120][5] ^= 1;
    // Column 5 begins 40 pixels into the window, so the refresh is {80, 120, 72, 104, 8, 1}.
    EXPECT_EQ(frame(), (std::vector<refresh_t>{{border_l + gfx_x + 40, 120, gfx_x + 40, 120 - first_line, 8, 1}}));
}

TEST_F(Raster, WithoutTheCacheEveryFrameRefreshesTheGraphicsWindow)
{
    // The signs run against intuition: the plus form switches the cache off and the minus form
    // switches it on.
    parse("+VICIIvcache");
    EXPECT_EQ(raster.cache_enabled, 0);
    EXPECT_EQ(raster.force_repaint, 1);
    EXPECT_EQ(frame(), std::vector<refresh_t>{whole_canvas});
    // Graphics are redrawn every frame without the cache, but the unchanged border is still left
    // out, which leaves {40, 51, 32, 35, 320, 200}.
    const refresh_t window = {border_l + gfx_x, gfx_y, gfx_x, gfx_y - first_line, 320, 200};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frame(), std::vector<refresh_t>{window});
    }
    parse("-VICIIvcache");
    EXPECT_EQ(raster.cache_enabled, 1);
}

TEST_F(Raster, ForcedRepaintLastsOneFrameOfDisplayedLines)
{
    frame();
    frame();
    run_lines(150);
    raster_force_repaint(&raster);
    fake_video_calls.clear();
    run_lines(screen_h - 150);
    EXPECT_EQ(fake_video_calls.size(), 1u);
    EXPECT_EQ(fake_video_calls[0].args, whole_canvas);
    // Lines 16-149 of the next frame finish the 272 displayed lines.
    run_lines(149);
    EXPECT_EQ(raster.force_repaint, 1);
    run_lines(1);
    EXPECT_EQ(raster.force_repaint, 0);
    run_lines(screen_h - raster.current_line);
    EXPECT_EQ(frame(), std::vector<refresh_t>{});
}

TEST_F(Raster, SkippedFrameIsDrawnButItsAreaWaitsForTheNextShownFrame)
{
    frame();
    frame();
    fake::chip_data[60][0] = 15;
    // The flag holds until it is cleared. The line is drawn into the buffer and its cache record
    // is updated, so the dirty area has to be carried over or the host would never get the change.
    raster_skip_frame(&raster, 1);
    EXPECT_EQ(frame(), std::vector<refresh_t>{});
    EXPECT_EQ(row(60)[gfx_x], 15);
    raster_skip_frame(&raster, 0);
    EXPECT_EQ(frame(), (std::vector<refresh_t>{{border_l + gfx_x, 60, gfx_x, 60 - first_line, 8, 1}}));
}

TEST_F(Raster, EndOfFrameWidensForPalEmulationAndDropsWhatIsClippedAway)
{
    // Two frames use up the initial repaint, leaving an empty dirty area for the cases to fill by
    // hand.
    frame();
    frame();
    raster_dirty_area_t *area = raster.dirty_area;
    struct Case {
        const char *what;
        int pal;
        raster_dirty_area_t dirty;
        std::vector<refresh_t> expected;
    } cases[] = {
        {"one pixel", 0, {100, 60, 100, 60, 0}, {{border_l + 100, 60, 100, 44, 1, 1}}},
        {"one pixel, PAL", 1, {100, 60, 100, 60, 0}, {{border_l + 96, 59, 96, 43, 9, 3}}},
        {"clipped at the top left", 1, {0, 16, 3, 16, 0}, {{border_l + 0, 16, 0, 0, 8, 2}}},
        {"clipped to nothing", 0, {0, 0, 0, 10, 0}, {}},
        {"right of the canvas", 0, {390, 60, 400, 60, 0}, {}},
        {"below the canvas", 0, {10, 300, 20, 300, 0}, {}},
        {"right edge", 0, {380, 60, 400, 60, 0}, {{border_l + 380, 60, 380, 44, 4, 1}}},
    };
    for (const Case &c : cases) {
        video_resources.pal_mode = c.pal;
        *area = c.dirty;
        fake_video_calls.clear();
        raster_canvas_handle_end_of_frame(&raster);
        std::vector<refresh_t> got;
        for (const fake_video_call_t &call : fake_video_calls) {
            got.push_back(call.args);
        }
        EXPECT_EQ(got, c.expected) << c.what;
        // The area is emptied even when clipping left nothing to send; otherwise an invisible
        // change would stay and enlarge the next refresh.
        EXPECT_EQ(area->empty, 1) << c.what;
    }
    video_resources.pal_mode = 0;
}

TEST_F(Raster, WithoutVideoEveryLineIsDrawnAndNothingReachesTheHost)
{
    video_disabled_mode = 1;
    fake::chip_data[70][3] = 9;
    frame();
    frame();
    EXPECT_EQ(row(70)[gfx_x + 24], 9);
    raster_force_repaint(&raster);
    frame();
    // Video is enabled again on the next line, so from here it is the raster's own refresh switch
    // that holds back the host call while drawing goes on.
    raster_set_canvas_refresh(&raster, 0);
    video_disabled_mode = 0;
    fake::chip_data[70][3] = 10;
    EXPECT_EQ(frame(), std::vector<refresh_t>{});
    EXPECT_EQ(row(70)[gfx_x + 24], 10);
}

TEST_F(Raster, BorderChangesTakeEffectWhereTheyAreMade)
{
    frame();
    frame();
    // A plain int that the raster knows nothing about: a change stores its value through whatever
    // pointer it was given.
    int other = 2;
    run_lines(100);
    // At x <= 0 the whole line, inside the line from x on, past its end only the next line.
    raster_changes_add_border(&raster, 0, &raster.border_color, 3);
    run_lines(1);
    EXPECT_EQ(row(100)[0], 3);
    EXPECT_EQ(row(100)[gfx_x + 320], 3);
    raster_changes_add_border(&raster, 360, &raster.border_color, 4);
    // A drawing pointer goes through the lists as well: at once, on the next line.
    uint8_t a = 0, b = 0;
    uint8_t *pointer = nullptr;
    raster_changes_add_foreground_ptr(&raster, 0, &pointer, &a);
    EXPECT_EQ(pointer, &a);
    raster_changes_add_foreground_ptr(&raster, 40, &pointer, &b);
    run_lines(1);
    // The right border starts at 352, so the line shows colour 3 up to 359 and colour 4 from 360
    // on.
    EXPECT_EQ(row(101)[359], 3);
    EXPECT_EQ(row(101)[360], 4);
    EXPECT_EQ(row(101)[gfx_x], fake::chip_data[101][0]);
    EXPECT_EQ(row(101)[gfx_x + 319], fake::chip_data[101][39]);
    EXPECT_EQ(pointer, &b);
    raster_changes_add_next_line_ptr(&raster, &pointer, &a);
    EXPECT_EQ(pointer, &b);
    raster_changes_add_border(&raster, (int)screen_w, &raster.border_color, 5);
    raster_changes_add_background(&raster, (int)screen_w + 9, &other, 7);
    run_lines(1);
    EXPECT_EQ(row(102)[383], 4);
    EXPECT_EQ(other, 7);
    EXPECT_EQ(pointer, &a);
    run_lines(1);
    EXPECT_EQ(row(103)[0], 5);

    // A change on a line that is not shown is applied without drawing.
    run_lines(screen_h - raster.current_line);
    std::vector<uint8_t> before(row(0), row(0) + screen_w);
    raster_changes_add_border(&raster, 50, &raster.border_color, 11);
    raster_changes_add_foreground(&raster, 3, &other, 8);
    raster_changes_add_sprites(&raster, -100, &other, 9);
    // A negative position counts as already passed, so the store happens inside the call. The
    // foreground change queued before it runs with the line and then overwrites the 9 with 8.
    EXPECT_EQ(other, 9);
    run_lines(1);
    EXPECT_EQ(raster.border_color, 11);
    EXPECT_EQ(other, 8);
    EXPECT_EQ(std::vector<uint8_t>(row(0), row(0) + screen_w), before);
    EXPECT_EQ(raster.changes->have_on_this_line, 0);
}

TEST_F(Raster, ThousandsOfChangesInOneLineApplyInOrder)
{
    frame();
    frame();
    run_lines(30);   // a border-only line
    std::vector<int> seen;
    for (int i = 0; i < 5000; i++) {
        // Positions run from 1 to 382, about 13 changes to a pixel. None is at or below 0 or past
        // the line end, so each one has to go through the list for this line.
        raster_changes_add_border(&raster, 1 + i * 382 / 5000, &raster.border_color, i % 16);
    }
    int mode_sink = -1, last_sprite_x = -1, last_sprite_i = -1;
    for (int i = 0; i < 5000; i++) {
        // Positions fall from 380 to 1 as i rises, so the changes arrive in reverse order and have
        // to be sorted. The winner is the latest one made at the highest position: i from 0 to 12
        // all give 380, so 12 is expected in the end, not 4999.
        int x = 1 + (4999 - i) * 380 / 5000;
        raster_changes_add_sprites(&raster, x, &mode_sink, i);
        if (x >= last_sprite_x) {
            last_sprite_x = x;
            last_sprite_i = i;
        }
    }
    run_lines(1);
    // Starts at 1 because no change reaches pixel 0. At x 1 the changes 0 to 13 share the position
    // and the last gives colour 13; at 383 change 4999 still rules, with colour 7.
    for (int x = 1; x < (int)screen_w; x++) {
        // The colour of the last change at or left of x.
        int last = -1;
        for (int i = 0; i < 5000; i++) {
            if (1 + i * 382 / 5000 <= x) {
                last = i;
            }
        }
        ASSERT_EQ(row(30)[x], last % 16) << "x " << x;
    }
    EXPECT_EQ(raster.border_color, 4999 % 16);
    // Sorted by position, equal positions in the order they were made.
    EXPECT_EQ(mode_sink, last_sprite_i);
    EXPECT_GE(raster.changes->border->capacity, 5000u);
}

TEST_F(Raster, NtscDebugGeometryWrapsTheFirstLinesBelowTheLast)
{
    ASSERT_EQ(raster_set_geometry(&raster, 520, 263, 416, 263, 320, 200, 40, 25, 56, 51, 0, 20, 282, 48, 56), 0);
    raster.current_line = 0;
    const video_draw_buffer_t *db = raster.canvas->draw_buffer;
    EXPECT_EQ(db->draw_buffer_width, 520u);
    EXPECT_EQ(db->draw_buffer_height, 283u);
    EXPECT_EQ(db->draw_buffer_pitch, 520u);
    db->draw_buffer[520 * 284 - 1] = 1;   // the spare line exists
    raster_draw_buffer_ptr_update(&raster);
    EXPECT_EQ(raster.line_ptr, db->draw_buffer + 48 + 263 * 520);
    raster.current_line = 19;
    raster_draw_buffer_ptr_update(&raster);
    EXPECT_EQ(raster.line_ptr, db->draw_buffer + 48 + 282 * 520);
    raster.current_line = 20;
    raster_draw_buffer_ptr_update(&raster);
    EXPECT_EQ(raster.line_ptr, db->draw_buffer + 48 + 20 * 520);

    // A frame ends after line 19, not at the wrap from line 262 to 0.
    raster.current_line = 0;
    // A frame without changes sends no refresh, so a repaint is forced to make the frame ends
    // visible as host calls.
    raster_force_repaint(&raster);
    fake_video_calls.clear();
    run_lines(20);
    EXPECT_EQ(fake_video_count("video_canvas_refresh"), 1);
    run_lines(262);
    EXPECT_EQ(raster.current_line, 19u);
    EXPECT_EQ(fake_video_count("video_canvas_refresh"), 1);
    run_lines(1);
    EXPECT_EQ(fake_video_count("video_canvas_refresh"), 2);
}

TEST_F(Raster, GeometryChangesKeepOrRebuildTheCaches)
{
    frame();
    const raster_cache_t *cache = raster.cache;
    const uint8_t *buffer = raster.canvas->draw_buffer->draw_buffer;
    EXPECT_EQ(cache[100].is_dirty, 0);
    // The screen size and borders are unchanged; the canvas size, displayed range and centring
    // differ. Cache and buffer are therefore kept, and clean lines stay clean.
    ASSERT_EQ(raster_set_geometry(&raster, 320, 200, screen_w, screen_h, 320, 200, 40, 25, gfx_x, gfx_y, 1,
                                  first_line + 1, last_line - 1, border_l, border_r),
              0);
    EXPECT_EQ(raster.cache, cache);
    EXPECT_EQ(raster.canvas->draw_buffer->draw_buffer, buffer);
    EXPECT_EQ(cache[100].is_dirty, 0);
    EXPECT_EQ(raster.canvas->draw_buffer->canvas_width, 320u);
    EXPECT_EQ(raster.geometry->screen_centered, 1);

    // The screen height drops from 312 to 263, which invalidates every cache line. The canvas
    // height is 262 - 16 + 1 = 247.
    ASSERT_EQ(raster_set_geometry(&raster, 384, 247, screen_w, 263, 320, 200, 40, 25, gfx_x, gfx_y, 0, 16, 262,
                                  border_l, border_r),
              0);
    // Reads through raster.cache, as the pointer saved at the start may no longer be valid after
    // the rebuild.
    for (unsigned int i = 0; i < 263; i++) {
        ASSERT_EQ(raster.cache[i].is_dirty, 1) << i;
    }
    EXPECT_EQ(raster.canvas->draw_buffer->draw_buffer_height, 263u);
}

TEST_F(Raster, VideoCacheSettingAndIdleMode)
{
    int value = 0;
    // The setter reduces its input to 0 or 1: 99 is accepted and reads back as 1, and -5 further
    // down as 0.
    ASSERT_EQ(resources_set_int("VICIIVideoCache", 99), 0);
    ASSERT_EQ(resources_get_int("VICIIVideoCache", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(raster.cache_enabled, 1);
    ASSERT_EQ(resources_set_int("VICIIVideoCache", 0), 0);
    frame();
    frame();
    EXPECT_EQ(raster.force_repaint, 0);
    // The setting is already 0 and the two frames have used up the repaint, so the flag checked
    // below shows that setting it forces a repaint even without a change of value.
    EXPECT_EQ(resources_set_int("VICIIVideoCache", -5), 0);
    ASSERT_EQ(resources_get_int("VICIIVideoCache", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(raster.cache_enabled, 0);
    EXPECT_EQ(raster.force_repaint, 1);

    // The table has modes 0 and 1, so 2 is refused and the idle mode keeps its old value.
    EXPECT_EQ(raster_modes_set_idle_mode(raster.modes, 2), -1);
    EXPECT_EQ(raster.modes->idle_mode, 1u);
    EXPECT_EQ(raster_modes_set_idle_mode(raster.modes, 0), 0);
    EXPECT_EQ(raster.modes->idle_mode, 0u);
}

TEST_F(Raster, ScreenshotDescribesTheDrawBuffer)
{
    screenshot_t shot{};
    raster_screenshot(&raster, &shot);
    EXPECT_EQ(shot.palette, raster.canvas->palette);
    EXPECT_EQ(shot.draw_buffer, raster.canvas->draw_buffer->draw_buffer);
    EXPECT_EQ(shot.draw_buffer_line_size, screen_w + border_l + border_r);
    // The maximum size is that of the whole raster screen, not of the 384 by 272 canvas.
    EXPECT_EQ(shot.max_width, screen_w);
    EXPECT_EQ(shot.max_height, screen_h);
    EXPECT_EQ(shot.first_displayed_line, first_line);
    EXPECT_EQ(shot.last_displayed_line, last_line);
    EXPECT_EQ(shot.x_offset, border_l);
    EXPECT_EQ(shot.first_displayed_col, border_l);
    EXPECT_EQ(shot.size_width + shot.size_height, 2u);
    EXPECT_EQ(shot.dpi_x + shot.dpi_y, 200u);
}

namespace {

class RasterSprites : public Raster {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which creates the sprite status and installs the draw
        // function when it sees the flag.
        with_sprites = true;
        Raster::SetUp();
    }
};

// Sprites as solid blocks of their colour on lines 120-129, drawn over the line.
void draw_block_sprites(uint8_t *line_ptr, uint8_t *)
{
    // The callback gets no raster argument, so it takes the one the fake modes were installed on.
    raster_t *r = fake::raster;
    if (r->current_line < 120 || r->current_line >= 130) {
        return;
    }
    const raster_sprite_status_t *s = r->sprite_status;
    // Goes upwards, so where sprites overlap the higher number ends up on top.
    for (unsigned int i = 0; i < s->count; i++) {
        if (s->visible_mask & (1u << i)) {
            const raster_sprite_t &sp = s->sprites[i];
            // There is no clipping here: a test that runs lines must keep 24 or 48 pixels from
            // sp.x inside the buffer line.
            memset(line_ptr + sp.x, sp.color, sp.x_expanded ? 48 : 24);
        }
    }
}

}  // namespace

TEST_F(RasterSprites, SpritesOnCachedLines)
{
    raster_sprite_status_t *s = raster.sprite_status;
    EXPECT_EQ(s->data, s->data_buffer_1);
    // 7 is the start position that SetUp passed to raster_sprite_status_new.
    EXPECT_EQ(s->sprites[3].x, 7);
    s->sprites[0].x = 100;
    s->sprites[0].color = 2;
    s->sprites[1].x = 200;
    s->sprites[1].color = 3;
    s->sprites[1].x_expanded = 1;
    // Sprite DMA for lines 120-129, as the chip would set it on the line before.
    auto sprite_frame = [&](uint8_t mask) {
        fake_video_calls.clear();
        for (unsigned int i = 0; i < screen_h; i++) {
            unsigned int next = raster.current_line + 1;
            s->dma_mask = next >= 120 && next < 130 ? mask : 0;
            raster_line_emulate(&raster);
        }
        std::vector<refresh_t> out;
        for (const fake_video_call_t &c : fake_video_calls) {
            out.push_back(c.args);
        }
        return out;
    };
    sprite_frame(3);
    sprite_frame(3);
    EXPECT_EQ(sprite_frame(3), std::vector<refresh_t>{});
    EXPECT_EQ(row(125)[100], 2);
    // Sprite 1 is expanded, so it covers x 200 to 247 and this is its last pixel.
    EXPECT_EQ(row(125)[247], 3);
    EXPECT_EQ(row(119)[100], fake::chip_data[119][(100 - gfx_x) / 8]);

    // A moved sprite redraws its lines; the text modes report all columns then.
    s->sprites[0].x = 110;
    const refresh_t lines = {border_l + gfx_x, 120, gfx_x, 120 - first_line, 320, 10};
    EXPECT_EQ(sprite_frame(3), std::vector<refresh_t>{lines});
    EXPECT_EQ(row(125)[110], 2);
    EXPECT_EQ(row(125)[105], fake::chip_data[125][(105 - gfx_x) / 8]);
    EXPECT_EQ(sprite_frame(1), std::vector<refresh_t>{lines});
    EXPECT_EQ(row(125)[220], fake::chip_data[125][(220 - gfx_x) / 8]);

    // The range a sprite change adds: both extents of a move, 48 pixels for an expanded one.
    raster_cache_t rec{};
    // A separate record lets the comparison be called directly, without drawing a line. Each call
    // that finds a change also stores the new sprite state, so the next call compares against it.
    raster_cache_new(&rec, s);
    s->visible_mask = 2;
    int xs = 0, xe = 0;
    EXPECT_EQ(raster.update_sprite_cache(&raster, &rec, &xs, &xe), 1);
    EXPECT_EQ(xs, 200);
    EXPECT_EQ(xe, 248);
    EXPECT_EQ(raster.update_sprite_cache(&raster, &rec, &xs, &xe), 0);
    s->sprites[1].x = 230;
    EXPECT_EQ(raster.update_sprite_cache(&raster, &rec, &xs, &xe), 1);
    // The old extent 200 to 248 has to be erased and the new one 230 to 278 drawn, so the range
    // spans both. The end is exclusive here.
    EXPECT_EQ(xs, 200);
    EXPECT_EQ(xe, 278);
    s->visible_mask = 0;
    EXPECT_EQ(raster.update_sprite_cache(&raster, &rec, &xs, &xe), 1);
    // A sprite that has gone still reports its last extent, or its pixels would stay on screen.
    EXPECT_EQ(xs, 230);
    EXPECT_EQ(xe, 278);
    s->sprites[0].x = -30;
    s->visible_mask = 1;
    EXPECT_EQ(raster.update_sprite_cache(&raster, &rec, &xs, &xe), 1);
    // Sprite 0 would span -30 to -6, left of the line, so both ends are clamped to 0. The call
    // still reports a change, as the visible mask differs.
    EXPECT_EQ(xs, 0);
    EXPECT_EQ(xe, 0);
    raster_cache_destroy(&rec, s);

    // Reset keeps the chip's shift state of every sprite.
    s->sprites[2].x_shift = 5;
    s->sprites[2].color = 9;
    raster_sprite_status_reset(s, 30);
    EXPECT_EQ(s->sprites[2].x, 30);
    EXPECT_EQ(s->sprites[2].color, 0);
    EXPECT_EQ(s->sprites[2].x_shift, 5);
    EXPECT_EQ(s->visible_mask, 0);
}

TEST_F(Raster, VideoStandardChangeReappliesThePaletteAndRepaints)
{
    frame();
    frame();
    fake_video_calls.clear();
    // Takes no raster, so it finds the ones to update by itself. The palette is applied first,
    // since a refusal there must stop the resize and the repaint.
    raster_mode_change();
    ASSERT_GE(fake_video_calls.size(), 3u);
    EXPECT_EQ(fake_video_calls[0].name, "video_canvas_set_palette");
    EXPECT_EQ(fake_video_calls[1].name, "video_canvas_resize");
    EXPECT_EQ(fake_video_calls[1].args, (std::vector<long>{384, 272}));
    EXPECT_EQ(raster.force_repaint, 1);

    // A raster whose palette the host refuses is left as it was.
    frame();
    frame();
    fake_video_refuse = "video_canvas_set_palette";
    fake_video_calls.clear();
    raster_mode_change();
    // The refused palette call is recorded, and no resize or refresh follows it.
    EXPECT_EQ(fake_video_calls.size(), 1u);
    EXPECT_EQ(raster.force_repaint, 0);
    fake_video_refuse.clear();

    canvas_refresh_t refresh{};
    raster_async_refresh(&raster, &refresh);
    EXPECT_EQ(refresh.draw_buffer, raster.canvas->draw_buffer->draw_buffer);
    // The origin is given in draw buffer coordinates: past the left border and down to the first
    // displayed line.
    EXPECT_EQ(refresh.x, (int)border_l);
    EXPECT_EQ(refresh.y, (int)first_line);
}
