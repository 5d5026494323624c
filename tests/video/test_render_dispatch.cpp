// Which renderer the dispatch picks: by render mode, depth, PAL emulation, Scale2x, double scan
// and the scan-line shade, and what it refuses with a debug message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "video/render.h"
#include "video/video.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

constexpr unsigned int src_w = 8, src_h = 4;
// Negative and far from the widths under test, so that 0 and -5 can be passed on as real widths.
constexpr int whole = -1000;   // the whole source as width

std::vector<uint8_t> untouched(unsigned int scale)
{
    // Four bytes per pixel whatever the depth, the size main() and direct() use too, so the
    // vectors can be compared whole, including the bytes not drawn.
    return std::vector<uint8_t>(src_w * scale * src_h * scale * 4, 0xee);
}

class Dispatch : public testing::Test {
protected:
    video_render_config_t config{};
    viewport_t viewport{};
    std::vector<uint8_t> src;

    void SetUp() override
    {
        video_render_pal_init();
        video_render_2x2_init();
        // These settings are global, so they are reset for each test. The shade must not be zero
        // by default, since zero changes how double scan is drawn.
        video_resources = {};
        video_resources.pal_scanlineshade = 667;
        // Index i becomes 0x10 + i, so drawn pixels never look like the 0xee filler in the
        // picture.
        for (int i = 0; i < 256; i++) {
            video_render_setphysicalcolor(&config, i, (uint32_t)(0x10 + i), 8);
        }
        src.assign(src_w * (src_h + 1), 0);
        for (unsigned int i = 0; i < src.size(); i++) {
            // Only indices 1 to 4 occur, so colour 0 in a picture can come only from a darkened
            // line.
            src[i] = (uint8_t)(1 + (i * 3) % 4);
        }
        // Pixel 0 is 1, while its right and lower neighbours are now 4, so Scale2x turns its lower
        // right quarter into 4 where plain doubling keeps 1.
        src[1] = src[src_w] = 4;   // a diagonal edge for Scale2x at the top left
        viewport.pal_mode = 1;
    }

    // The 8-bit picture video_render_main makes of the whole source, scale times.
    std::vector<uint8_t> main(int mode, unsigned int scale, int depth = 8, int width = whole)
    {
        config.rendermode = mode;
        unsigned int w = src_w * scale, h = src_h * scale;
        std::vector<uint8_t> out(w * h * 4, 0xee);
        // A width other than the marker is passed on unchanged, while the height and the pitches
        // stay those of the full picture.
        video_render_main(&config, src.data(), out.data(), width == whole ? (int)w : width, (int)h, 0, 0, 0, 0,
                          (int)src_w, (int)(w * (unsigned)depth / 8), depth, &viewport);
        return out;
    }

    // The expected picture, made by calling the 8-bit renderer itself. At scale 1 the other two
    // arguments have no effect, and with scale2x set doublescan has none.
    std::vector<uint8_t> direct(unsigned int scale, bool scale2x, int doublescan)
    {
        unsigned int w = src_w * scale, h = src_h * scale;
        std::vector<uint8_t> out(w * h * 4, 0xee);
        if (scale == 1) {
            render_08_1x1_04(&config.color_tables, src.data(), out.data(), w, h, 0, 0, 0, 0, src_w, w);
        } else if (scale2x) {
            render_08_scale2x(&config.color_tables, src.data(), out.data(), w, h, 0, 0, 0, 0, src_w, w);
        } else {
            render_08_2x2_04(&config.color_tables, src.data(), out.data(), w, h, 0, 0, 0, 0, src_w, w, doublescan);
        }
        return out;
    }
};

}  // namespace

TEST_F(Dispatch, PlainModesPickThePlainRenderers)
{
    EXPECT_EQ(main(VIDEO_RENDER_RGB_1X1, 1), direct(1, false, 0));
    // PAL emulation does nothing at 8 bits.
    video_resources.pal_mode = 1;
    EXPECT_EQ(main(VIDEO_RENDER_PAL_1X1, 1), direct(1, false, 0));
    config.scale2x = 1;
    EXPECT_EQ(main(VIDEO_RENDER_PAL_2X2, 2), direct(2, true, 0));
    // Shows that the source tells the two renderers apart; otherwise the check above would pass
    // with either.
    EXPECT_NE(direct(2, true, 0), direct(2, false, 1));
    config.scale2x = 0;
    // Nothing to draw: no width, mode 0, an empty slot, a mode from 9 on, a depth without renderer.
    for (int mode : std::initializer_list<int>{VIDEO_RENDER_NULL, VIDEO_RENDER_RGB_1X2, VIDEO_RENDER_CRT_1X1, 9, -1}) {
        EXPECT_EQ(main(mode, 2), untouched(2)) << mode;
    }
    for (int mode : std::initializer_list<int>{VIDEO_RENDER_PAL_1X1, VIDEO_RENDER_PAL_2X2, VIDEO_RENDER_RGB_1X1,
                                              VIDEO_RENDER_RGB_2X2}) {
        EXPECT_EQ(main(mode, 2, 8, 0), untouched(2)) << mode;
        EXPECT_EQ(main(mode, 2, 8, -5), untouched(2)) << mode;
    }
    video_resources.pal_mode = 0;
    EXPECT_EQ(main(VIDEO_RENDER_PAL_1X1, 1, 15), untouched(1));
    EXPECT_EQ(main(VIDEO_RENDER_RGB_1X1, 1, 12), untouched(1));
}

TEST_F(Dispatch, ScanLineShadeZeroDarkensDoubleScanOnlyInThePalModes)
{
    config.doublescan = 1;
    EXPECT_EQ(main(VIDEO_RENDER_PAL_2X2, 2), direct(2, false, 1));
    video_resources.pal_scanlineshade = 0;
    std::vector<uint8_t> dark = main(VIDEO_RENDER_PAL_2X2, 2);
    // Shade 0 gives the picture of double scan switched off, although config.doublescan is still
    // 1.
    EXPECT_EQ(dark, direct(2, false, 0));
    // Row 0 is the upper half of the first source line, the half left dark without double scan.
    for (unsigned int x = 0; x < src_w * 2; x++) {
        EXPECT_EQ(dark[x], (uint8_t)config.color_tables.physical_colors[0]);
    }
    // The double-size dispatcher of mode 5 has no such condition.
    EXPECT_EQ(main(VIDEO_RENDER_RGB_2X2, 2), direct(2, false, 1));
    config.scale2x = 1;
    // Scale2x wins over double scan when both are set.
    EXPECT_EQ(main(VIDEO_RENDER_RGB_2X2, 2), direct(2, true, 0));
}

TEST_F(Dispatch, UnsupportedCombinationsAreLogged)
{
    video_resources.pal_mode = 1;
    // The first two cases have a depth that is drawn elsewhere but a PAL flag other than 1; the
    // third has flag 1 and a depth without a renderer. All three give the same message, so the
    // failure text adds depth and flag.
    struct Case {
        int mode, depth, pal_flag;
    } cases[] = {
        {VIDEO_RENDER_PAL_2X2, 16, 2},
        {VIDEO_RENDER_PAL_2X2, 32, -1},
        {VIDEO_RENDER_PAL_2X2, 12, 1},
    };
    for (const Case &c : cases) {
        viewport.pal_mode = c.pal_flag;
        CaptureStdout();
        // The picture is ignored here; only the log counts.
        main(c.mode, 2, c.depth);
        EXPECT_EQ(GetCapturedStdout(), "video_render_pal_main unsupported rendermode (2)\n\n")
            << c.depth << " " << c.pal_flag;
    }
    video_resources.pal_mode = 0;
    CaptureStdout();
    // With PAL emulation off, an unknown depth still ends in the same message.
    main(VIDEO_RENDER_PAL_2X2, 2, 12);
    EXPECT_EQ(GetCapturedStdout(), "video_render_pal_main unsupported rendermode (2)\n\n");
    // An empty slot draws nothing and says nothing.
    video_render_palfunc_set(nullptr);
    CaptureStdout();
    // Depth 16 has a renderer, so the silence comes from the empty slot and not from a refused
    // depth.
    main(VIDEO_RENDER_PAL_2X2, 2, 16);
    EXPECT_EQ(GetCapturedStdout(), "");
}
