// The PAL and NTSC television renderers on tables the colour generation makes for the VIC-II's
// colours. The gamma is set to a straight line and the host colours to red << 16 | green << 8 |
// blue, so a 32-bit target pixel shows the renderer's channel indices (clamped to 0-255).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/resources.h"
#include "vicii/vicii_color.h"
#include "video/render.h"
#include "video/video.h"
#include "video/videoarch.h"
#include "video_rig.h"

namespace {

typedef void tv_single_fn(RENDER_ARGS_TV);
typedef void tv_double_fn(RENDER_ARGS_TV, viewport_t *viewport);

struct rgb {
    int r, g, b;
    bool operator==(const rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

rgb unpack(uint32_t p)
{
    return {(int)((p >> 16) & 0xff), (int)((p >> 8) & 0xff), (int)(p & 0xff)};
}

std::ostream &operator<<(std::ostream &os, const rgb &c)
{
    return os << c.r << "," << c.g << "," << c.b;
}

bool within_one(const rgb &a, const rgb &b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

class TvRender : public testing::Test {
protected:
    video_canvas_t *canvas = nullptr;
    viewport_t viewport{};

    void SetUp() override
    {
        resources_init("C64");
        resources_register_int(video_rig::machine_settings);
        ASSERT_EQ(video_resources_pal_init(), 0);
        resources_set_defaults();
        // NTSC's gamma exponent is ColorGamma / 2200: a straight line at the factory value.
        resources_set_int("MachineVideoStandard", -2);
        for (unsigned int i = 0; i < 256; i++) {
            video_render_setrawrgb(i, i << 16, i << 8, i);
        }
        canvas = video_canvas_init();
        video_color_palette_internal(canvas, &vicii_color_def_new);
        update();
        viewport.first_line = 0;
        viewport.last_line = 1000;
    }

    void TearDown() override
    {
        palette_free(canvas->palette);
        canvas->palette = nullptr;
        video_canvas_destroy(canvas);
        video_canvas_shutdown(canvas);
        resources_shutdown();
    }

    void update() { ASSERT_EQ(video_color_update_palette(canvas), 0); }

    void set(const char *name, int value)
    {
        ASSERT_EQ(resources_set_int(name, value), 0) << name;
        update();
    }

    video_render_color_tables_t *tables() { return &canvas->videoconfig->color_tables; }
};

// A source of w x h pixels (plus the spare line) and a 32-bit target of tw x th, filled with a
// value no renderer makes.
struct picture_t {
    unsigned int w, h, tw, th;
    std::vector<uint8_t> src;
    std::vector<uint32_t> trg;
    static constexpr uint32_t untouched = 0xee000000u;

    picture_t(unsigned int sw, unsigned int sh, unsigned int scale, uint8_t colour)
        : w(sw), h(sh), tw(sw * scale), th(sh * scale), src((size_t)sw * (sh + 1), colour),
          trg((size_t)tw * th, untouched)
    {
    }
    uint8_t &at(unsigned int x, unsigned int y) { return src[(size_t)y * w + x]; }
    uint32_t out(unsigned int x, unsigned int y) const { return trg[(size_t)y * tw + x]; }
    rgb colour(unsigned int x, unsigned int y) const { return unpack(out(x, y)); }
    uint8_t *target() { return reinterpret_cast<uint8_t *>(trg.data()); }
    unsigned int pitcht() const { return tw * 4; }
};

}  // namespace

// A uniform NTSC area: luma 255/256 of the colour's, the colour's U and V, every colour.
TEST_F(TvRender, NtscUniformAreaShowsTheColourItself)
{
    const video_color_def_t &def = vicii_color_def_new;
    for (int c = 0; c < 16; c++) {
        picture_t p(16, 4, 1, (uint8_t)c);
        render_32_1x1_ntsc(tables(), p.src.data(), p.target(), 8, 2, 4, 1, 4, 1, p.w, p.pitcht());
        const video_color_def_entry_t &e = def.entries[c];
        double a = (def.phase + e.angle) * M_PI / 180.0;
        double u = e.direction * def.saturation * cos(a) / 0.493111;
        double v = e.direction * def.saturation * sin(a) / 0.877283;
        double y = e.luminance * 255.0 / 256.0;
        auto channel = [](double x) { return std::clamp((int)std::floor(x), 0, 255); };
        rgb want = {channel(y + v), channel(y - (130.0 * v + 50.0 * u) / 256.0), channel(y + u)};
        for (unsigned int x = 4; x < 12; x++) {
            EXPECT_PRED2(within_one, p.colour(x, 1), want) << "colour " << c << " column " << x;
            EXPECT_EQ(p.out(x, 2), p.out(x, 1)) << "colour " << c;
        }
        EXPECT_EQ(p.out(3, 1), picture_t::untouched);
        EXPECT_EQ(p.out(12, 1), picture_t::untouched);
    }
}

// PAL's odd lines at phase 180 degrees and full weight carry the even lines' chroma: every line
// matches NTSC within one unit. At the factory values the odd lines differ.
TEST_F(TvRender, PalOddLinesMatchEvenLinesAtFullPhaseAndWeight)
{
    auto render_both = [&](picture_t &pal, picture_t &ntsc) {
        render_32_1x1_pal(tables(), pal.src.data(), pal.target(), 8, 4, 4, 1, 4, 1, pal.w, pal.pitcht());
        render_32_1x1_ntsc(tables(), ntsc.src.data(), ntsc.target(), 8, 4, 4, 1, 4, 1, ntsc.w, ntsc.pitcht());
    };
    set("PALOddLinePhase", 1000);
    set("PALOddLineOffset", 1000);
    for (uint8_t c = 0; c < 16; c++) {
        picture_t pal(16, 6, 1, c), ntsc(16, 6, 1, c);
        render_both(pal, ntsc);
        for (unsigned int y = 1; y < 5; y++) {
            EXPECT_PRED2(within_one, pal.colour(8, y), ntsc.colour(8, y)) << "colour " << (int)c << " line " << y;
        }
    }
    set("PALOddLinePhase", 1250);
    set("PALOddLineOffset", 750);
    picture_t pal(16, 6, 1, 2), ntsc(16, 6, 1, 2);
    render_both(pal, ntsc);
    EXPECT_FALSE(within_one(pal.colour(8, 1), pal.colour(8, 2)));
}

// Blur weights 127/64/64 at 1000, none at 0, on white among black (greys carry no chroma).
TEST_F(TvRender, BlurSpreadsLumaToTheNeighbours)
{
    struct {
        int blur;
        int centre, side;
    } cases[] = {{0, 255, 0}, {1000, 127, 64}};
    for (const auto &k : cases) {
        set("PALBlur", k.blur);
        for (tv_single_fn *fn : {render_32_1x1_pal, render_32_1x1_ntsc}) {
            picture_t p(16, 3, 1, 0);
            p.at(7, 1) = 1;
            fn(tables(), p.src.data(), p.target(), 8, 1, 4, 1, 4, 1, p.w, p.pitcht());
            EXPECT_EQ(p.colour(7, 1), (rgb{k.centre, k.centre, k.centre})) << "blur " << k.blur;
            EXPECT_EQ(p.colour(6, 1), (rgb{k.side, k.side, k.side})) << "blur " << k.blur;
            EXPECT_EQ(p.colour(8, 1), (rgb{k.side, k.side, k.side})) << "blur " << k.blur;
            EXPECT_EQ(p.colour(5, 1), (rgb{0, 0, 0}));
        }
    }
}

// Single size: pairs from an even target column; an odd last column stays undrawn.
TEST_F(TvRender, SingleSizeDrawsPairsFromAnEvenColumn)
{
    set("PALBlur", 0);
    struct {
        unsigned int xs, xt, width;
        unsigned int first, last;   // target columns drawn
        unsigned int source_of_first;
    } cases[] = {
        {4, 4, 7, 4, 9, 4},    // odd width: column 10 stays
        {5, 5, 4, 4, 7, 4},    // odd xt, xs > 0: one further left in source and target
        {0, 3, 4, 2, 5, 0},    // odd xt, xs = 0: one target column further left
    };
    for (const auto &k : cases) {
        for (tv_single_fn *fn : {render_32_1x1_pal, render_32_1x1_ntsc}) {
            picture_t p(16, 3, 1, 0);
            // A ramp of greys shows which source column landed where.
            const uint8_t greys[] = {15, 11, 12, 0, 1, 0, 11, 12, 15, 1, 0, 11, 12, 15, 1, 0};
            for (unsigned int x = 0; x < 16; x++) {
                p.at(x, 1) = greys[x];
            }
            fn(tables(), p.src.data(), p.target(), k.width, 1, k.xs, 1, k.xt, 1, p.w, p.pitcht());
            for (unsigned int x = 0; x < 16; x++) {
                bool drawn = x >= k.first && x <= k.last;
                EXPECT_EQ(p.out(x, 1) != picture_t::untouched, drawn) << "xs " << k.xs << " xt " << k.xt << " x " << x;
            }
            int d = (int)(vicii_color_def_new.entries[greys[k.source_of_first]].luminance * 256.0f);
            int want = (255 * d) >> 16;
            EXPECT_EQ(p.colour(k.first, 1), (rgb{want, want, want})) << "xs " << k.xs << " xt " << k.xt;
        }
    }
}

// Double size, greys without blur: even target columns are a source pixel's own point, odd ones
// the mean with the next; the same from an odd xt and for odd widths.
TEST_F(TvRender, DoubleSizeColumnsAreOwnPointsAndMeans)
{
    set("PALBlur", 0);
    const uint8_t greys[] = {1, 0, 12, 1, 11, 15, 0, 1, 12, 11, 1, 0, 15, 12, 1, 0};
    auto y_of = [&](unsigned int x) { return 255 * (int)(vicii_color_def_new.entries[greys[x]].luminance * 256.0f); };
    for (tv_double_fn *fn : {render_32_2x2_pal, render_32_2x2_ntsc}) {
        for (unsigned int xt : {8u, 9u}) {
            for (unsigned int width : {8u, 9u}) {
                picture_t p(16, 4, 2, 0);
                for (unsigned int y = 0; y < 5; y++) {
                    for (unsigned int x = 0; x < 16; x++) {
                        p.at(x, y) = greys[x];
                    }
                }
                const unsigned int xs = 4;
                fn(tables(), p.src.data(), p.target(), width, 3, xs, 1, xt, 2, p.w, p.pitcht(), &viewport);
                for (unsigned int t = xt; t < xt + width; t++) {
                    unsigned int q = t - xt + (xt & 1);
                    int y = q % 2 == 0 ? y_of(xs + q / 2) : (y_of(xs + q / 2) + y_of(xs + q / 2 + 1)) >> 1;
                    int want = y >> 16;
                    EXPECT_EQ(p.colour(t, 2), (rgb{want, want, want})) << "xt " << xt << " width " << width << " t " << t;
                }
                EXPECT_EQ(p.out(xt - 1, 2), picture_t::untouched);
                EXPECT_EQ(p.out(xt + width, 2), picture_t::untouched);
            }
        }
    }
}

// Scan lines: black at shade 0, equal to their equal neighbours at 1000; none above a
// rectangle's first row, none outside (2 x first line, 2 x last line] of the viewport.
TEST_F(TvRender, DoubleSizeScanLines)
{
    set("PALBlur", 0);
    for (tv_double_fn *fn : {render_32_2x2_pal, render_32_2x2_ntsc}) {
        set("PALScanLineShade", 0);
        picture_t p(8, 8, 2, 15);
        viewport.first_line = 0;
        viewport.last_line = 1000;
        fn(tables(), p.src.data(), p.target(), 8, 6, 0, 2, 0, 4, p.w, p.pitcht(), &viewport);
        const rgb grey = p.colour(2, 4);
        EXPECT_NE(grey, (rgb{0, 0, 0}));
        EXPECT_EQ(p.out(2, 3), picture_t::untouched);   // above the first row
        EXPECT_EQ(p.colour(2, 5), (rgb{0, 0, 0}));
        EXPECT_EQ(p.colour(2, 6), grey);
        EXPECT_EQ(p.colour(2, 9), (rgb{0, 0, 0}));      // the even height's last row is a scan line
        EXPECT_EQ(p.out(2, 10), picture_t::untouched);

        set("PALScanLineShade", 1000);
        picture_t q(8, 8, 2, 15);
        fn(tables(), q.src.data(), q.target(), 8, 6, 0, 2, 0, 4, q.w, q.pitcht(), &viewport);
        for (unsigned int row : {5u, 7u, 9u}) {
            EXPECT_EQ(q.colour(3, row), grey) << "row " << row;
        }

        // The steps j = 4, 6, 8 and 10 put their scan lines in rows 3, 5, 7 and 9; with the
        // viewport's lines 3 to 4 only j = 8 lies inside (6, 8].
        picture_t r(8, 8, 2, 15);
        viewport.first_line = 3;
        viewport.last_line = 4;
        fn(tables(), r.src.data(), r.target(), 8, 6, 0, 2, 0, 4, r.w, r.pitcht(), &viewport);
        EXPECT_EQ(r.out(1, 5), picture_t::untouched);
        EXPECT_EQ(r.colour(1, 7), grey);
        EXPECT_EQ(r.out(1, 9), picture_t::untouched);
        EXPECT_EQ(r.colour(1, 8), grey);
    }
}

// The line buffer carries the line above into a rectangle: one drawn in two pieces (as the
// refresh of two dirty areas does) shows what one drawn whole shows; its picture rows in double
// size too. At line 0 the line itself stands in for the missing one.
TEST_F(TvRender, RectanglesDrawnInPiecesMatchOneDrawnWhole)
{
    std::vector<uint8_t> src(24 * 13);
    for (unsigned int i = 0; i < src.size(); i++) {
        src[i] = (uint8_t)((i * 7 + i / 24 * 3) % 16);
    }
    std::vector<uint32_t> whole(24 * 12), pieces(24 * 12);
    auto *w8 = reinterpret_cast<uint8_t *>(whole.data());
    auto *p8 = reinterpret_cast<uint8_t *>(pieces.data());
    render_32_1x1_pal(tables(), src.data(), w8, 16, 10, 4, 1, 4, 1, 24, 24 * 4);
    render_32_1x1_pal(tables(), src.data(), p8, 16, 4, 4, 1, 4, 1, 24, 24 * 4);
    render_32_1x1_pal(tables(), src.data(), p8, 16, 6, 4, 5, 4, 5, 24, 24 * 4);
    EXPECT_EQ(pieces, whole);

    std::vector<uint32_t> dwhole(48 * 24), dpieces(48 * 24);
    auto *dw8 = reinterpret_cast<uint8_t *>(dwhole.data());
    auto *dp8 = reinterpret_cast<uint8_t *>(dpieces.data());
    render_32_2x2_pal(tables(), src.data(), dw8, 32, 20, 4, 1, 8, 2, 24, 48 * 4, &viewport);
    render_32_2x2_pal(tables(), src.data(), dp8, 32, 8, 4, 1, 8, 2, 24, 48 * 4, &viewport);
    render_32_2x2_pal(tables(), src.data(), dp8, 32, 12, 4, 5, 8, 10, 24, 48 * 4, &viewport);
    for (unsigned int row = 2; row < 22; row += 2) {
        for (unsigned int x = 8; x < 40; x++) {
            ASSERT_EQ(dpieces[row * 48 + x], dwhole[row * 48 + x]) << "row " << row << " x " << x;
        }
    }

    set("PALOddLinePhase", 1000);
    set("PALOddLineOffset", 1000);
    picture_t pal(16, 3, 1, 5), ntsc(16, 3, 1, 5);
    render_32_1x1_pal(tables(), pal.src.data(), pal.target(), 8, 1, 4, 0, 4, 0, pal.w, pal.pitcht());
    render_32_1x1_ntsc(tables(), ntsc.src.data(), ntsc.target(), 8, 1, 4, 0, 4, 0, ntsc.w, ntsc.pitcht());
    EXPECT_PRED2(within_one, pal.colour(6, 0), ntsc.colour(6, 0));
    // Elsewhere the line above counts: red above green moves green's chroma.
    picture_t mixed(16, 3, 1, 5);
    for (unsigned int x = 0; x < 16; x++) {
        mixed.at(x, 0) = 2;
    }
    render_32_1x1_pal(tables(), mixed.src.data(), mixed.target(), 8, 1, 4, 1, 4, 1, mixed.w, mixed.pitcht());
    render_32_1x1_pal(tables(), pal.src.data(), pal.target(), 8, 1, 4, 1, 4, 1, pal.w, pal.pitcht());
    EXPECT_FALSE(within_one(mixed.colour(6, 1), pal.colour(6, 1)));
}

// The members of one kind differ only in the store.
TEST_F(TvRender, DepthsStoreTheSameColour)
{
    struct member {
        tv_single_fn *single[3];
        tv_double_fn *dbl[3];
    } members[] = {
        {{render_16_1x1_pal, render_24_1x1_pal, render_32_1x1_pal},
         {render_16_2x2_pal, render_24_2x2_pal, render_32_2x2_pal}},
        {{render_16_1x1_ntsc, render_24_1x1_ntsc, render_32_1x1_ntsc},
         {render_16_2x2_ntsc, render_24_2x2_ntsc, render_32_2x2_ntsc}},
    };
    for (const member &m : members) {
        for (int dbl = 0; dbl < 2; dbl++) {
            const unsigned int scale = dbl ? 2 : 1, w = 12 * scale, h = 6 * scale;
            std::vector<uint8_t> src(12 * 7);
            for (unsigned int i = 0; i < src.size(); i++) {
                src[i] = (uint8_t)((i * 7 + i / 12) % 16);
            }
            std::vector<uint8_t> out[3];
            for (int d = 0; d < 3; d++) {
                const unsigned int bytes = (unsigned int)d + 2;
                out[d].assign((size_t)w * h * bytes, 0);
                if (dbl) {
                    m.dbl[d](tables(), src.data(), out[d].data(), w, h, 0, 0, 0, 0, 12, w * bytes, &viewport);
                } else {
                    m.single[d](tables(), src.data(), out[d].data(), w, h, 0, 0, 0, 0, 12, w * bytes);
                }
            }
            for (size_t i = 0; i < (size_t)w * h; i++) {
                uint32_t p32;
                memcpy(&p32, &out[2][4 * i], 4);
                uint32_t p24 = out[1][3 * i] | out[1][3 * i + 1] << 8 | out[1][3 * i + 2] << 16;
                uint32_t p16 = out[0][2 * i] | out[0][2 * i + 1] << 8;
                ASSERT_EQ(p24, p32) << "pixel " << i;
                ASSERT_EQ(p16, p32 & 0xffff) << "pixel " << i;
            }
        }
    }
}

// A debug-border buffer allocated to the byte, drawn from column 0 of row 0 at the strongest
// saturation and odd-line weight: nothing is read outside the buffer or the tables (ASan), the
// left and right edges repeat the line's first and last pixels.
TEST_F(TvRender, WholeDebugBufferFromRowAndColumnZero)
{
    set("ColorSaturation", 2000);
    set("PALOddLineOffset", 2000);
    constexpr unsigned int w = 520, h = 312;
    for (uint8_t colour : {(uint8_t)4, (uint8_t)7}) {
        std::vector<uint8_t> src((size_t)w * (h + 1), colour);
        std::vector<uint32_t> single((size_t)w * h), dbl((size_t)2 * w * 2 * h);
        auto *s8 = reinterpret_cast<uint8_t *>(single.data());
        auto *d8 = reinterpret_cast<uint8_t *>(dbl.data());
        for (tv_single_fn *fn : {render_32_1x1_pal, render_32_1x1_ntsc}) {
            fn(tables(), src.data(), s8, w, h, 0, 0, 0, 0, w, w * 4);
            for (unsigned int y : {0u, 1u, h - 1}) {
                EXPECT_EQ(single[(size_t)y * w], single[(size_t)y * w + w / 2]) << "row " << y;
                EXPECT_EQ(single[(size_t)y * w + w - 1], single[(size_t)y * w + w / 2]) << "row " << y;
            }
        }
        for (tv_double_fn *fn : {render_32_2x2_pal, render_32_2x2_ntsc}) {
            fn(tables(), src.data(), d8, 2 * w, 2 * h, 0, 0, 0, 0, w, 2 * w * 4, &viewport);
            EXPECT_EQ(dbl[0], dbl[w]);
        }
        render_16_2x2_pal(tables(), src.data(), d8, 2 * w, 2 * h, 0, 0, 0, 0, w, 2 * w * 2, &viewport);
        render_24_1x1_pal(tables(), src.data(), s8, w, h, 0, 0, 0, 0, w, w * 3);
    }
    // A colour whose chroma takes blue far past 511 and red far below -256 (no VIC-II colour
    // does): the channels show the tables' last and first entries.
    tables()->cbtable[9] = tables()->cbtable_odd[9] = 1 << 20;
    tables()->crtable[9] = tables()->crtable_odd[9] = -(1 << 20);
    std::vector<uint8_t> src((size_t)w * (h + 1), 9);
    std::vector<uint32_t> out((size_t)w * h);
    for (tv_single_fn *fn : {render_32_1x1_pal, render_32_1x1_ntsc}) {
        fn(tables(), src.data(), reinterpret_cast<uint8_t *>(out.data()), w, 4, 0, 0, 0, 0, w, w * 4);
        EXPECT_EQ(unpack(out[(size_t)w + 8]).b, 255);
        EXPECT_EQ(unpack(out[(size_t)w + 8]).r, 0);
    }
}
