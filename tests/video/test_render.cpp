// The twelve plain renderers against a per-pixel reference of their rules, over widths 1-40,
// every target alignment, both parities of xt and yt and both double-scan values; nothing outside
// the target rectangle is touched. Then whole debug-size draw buffers from row 0 and column 0,
// which under ASan shows that Scale2x reads nothing outside the buffer and its spare line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "video/render.h"
#include "video/video.h"

namespace {

// The kind selects the rule in reference_pixel() and the scale: SINGLE maps one source pixel to
// one target pixel, the other two map it to two by two.
enum kind_t { SINGLE, DOUBLE, SCALE2X };

typedef void plain_fn(RENDER_ARGS);
typedef void double_fn(RENDER_ARGS, int doublescan);

// Exactly one of plain and dbl is set in each row, and call() chooses by dbl. A row with neither
// would call a null pointer.
struct renderer_t {
    const char *name;
    int depth;
    kind_t kind;
    plain_fn *plain;
    double_fn *dbl;
};

// Two of the tests loop over this table, so a renderer added here is checked by both.
const renderer_t renderers[] = {
    {"render_08_1x1_04", 8, SINGLE, render_08_1x1_04, nullptr},
    {"render_16_1x1_04", 16, SINGLE, render_16_1x1_04, nullptr},
    {"render_24_1x1_04", 24, SINGLE, render_24_1x1_04, nullptr},
    {"render_32_1x1_04", 32, SINGLE, render_32_1x1_04, nullptr},
    {"render_08_2x2_04", 8, DOUBLE, nullptr, render_08_2x2_04},
    {"render_16_2x2_04", 16, DOUBLE, nullptr, render_16_2x2_04},
    {"render_24_2x2_04", 24, DOUBLE, nullptr, render_24_2x2_04},
    {"render_32_2x2_04", 32, DOUBLE, nullptr, render_32_2x2_04},
    {"render_08_scale2x", 8, SCALE2X, render_08_scale2x, nullptr},
    {"render_16_scale2x", 16, SCALE2X, render_16_scale2x, nullptr},
    {"render_24_scale2x", 24, SCALE2X, render_24_scale2x, nullptr},
    {"render_32_scale2x", 32, SCALE2X, render_32_scale2x, nullptr},
};

// Host colours per depth; index 5 maps to the same host colour as index 1.
void set_colours(video_render_config_t *config, int depth)
{
    for (int i = 0; i < 256; i++) {
        int c = i == 5 ? 1 : i;
        // The multiplier is odd, so even the low byte differs for each c, and at 8 bits only
        // indices 1 and 5 share a colour. For c = 0 the product 0x1daa66b is cut to 0xdaa66b.
        auto value = (uint32_t)(0x9e3779u * (unsigned)(c + 3)) & 0xffffffu;
        if (depth == 32) {
            value |= 0x5a000000u;   // bits above 24 pass as they come
        }
        video_render_setphysicalcolor(config, i, value, depth);
    }
}

void store(uint8_t *t, int depth, uint32_t c)
{
    // The lowest byte goes first, and only depth / 8 bytes are written: at 24 bits 0xdaa66b
    // becomes 6b a6 da and the next pixel's first byte stays as it was.
    for (int b = 0; b < depth / 8; b++) {
        t[b] = (uint8_t)(c >> (8 * b));
    }
}

// One target pixel by the rules, with colour tables of unduplicated values.
uint32_t reference_pixel(const renderer_t &r, const uint32_t *ct, const uint8_t *src, unsigned int pitchs,
                         unsigned int x, unsigned int y, unsigned int xs, unsigned int ys, unsigned int xt,
                         unsigned int yt, int doublescan)
{
    if (r.kind == SINGLE) {
        return ct[src[(ys + y) * pitchs + xs + x]];
    }
    unsigned int line = 2 * ys + (yt & 1) + y;
    unsigned int col = 2 * xs + (xt & 1) + x;
    unsigned int sy = line / 2, sx = col / 2;
    auto at = [&](unsigned int px, unsigned int py) { return ct[src[py * pitchs + px]]; };
    if (r.kind == DOUBLE) {
        // Without double scan the upper half of each source line is drawn in colour 0. This goes
        // by the line on the doubled grid, so with an odd yt the first target row is not a dark
        // one.
        if (line % 2 == 0 && !doublescan) {
            return ct[0];
        }
        return at(sx, sy);
    }
    uint32_t e = at(sx, sy);
    // The neighbours above and to the left fall back to the pixel itself at the edge, but those
    // below and to the right do not. The last source line therefore needs a spare line under it,
    // and the last column takes its right neighbour from the start of the next line.
    uint32_t b = at(sx, sy > 0 ? sy - 1 : sy), h = at(sx, sy + 1);
    uint32_t d = at(sx > 0 ? sx - 1 : sx, sy), f = at(sx + 1, sy);
    // Each quarter of a source pixel looks at the two neighbours it touches: an odd column looks
    // right, an odd line looks down. The other two are their opposites.
    uint32_t side = col % 2 ? f : d, other = col % 2 ? d : f;
    uint32_t vert = line % 2 ? h : b, opp = line % 2 ? b : h;
    // The quarter takes the neighbours' colour only if both agree and differ from the opposite
    // sides. With 1 above and to the left and 2 elsewhere, the upper left quarter becomes 1. Host
    // colours are compared, not indices, so 1 and 5 count as equal.
    return side == vert && side != other && side != opp ? side : e;
}

void call(const renderer_t &r, const video_render_config_t &config, const uint8_t *src, uint8_t *trg,
          unsigned int w, unsigned int h, unsigned int xs, unsigned int ys, unsigned int xt, unsigned int yt,
          unsigned int pitchs, unsigned int pitcht, int doublescan)
{
    if (r.dbl != nullptr) {
        r.dbl(&config.color_tables, src, trg, w, h, xs, ys, xt, yt, pitchs, pitcht, doublescan);
    } else {
        r.plain(&config.color_tables, src, trg, w, h, xs, ys, xt, yt, pitchs, pitcht);
    }
}

// The unduplicated value a depth keeps of a physical colour.
uint32_t kept(uint32_t c, int depth)
{
    // At 8 and 16 bits the table holds the value repeated, such as 0x4545 for 0x45, so one copy is
    // cut out before comparing with pixels.
    return depth == 8 ? (c & 0xff) : depth == 16 ? (c & 0xffff) : c;
}

}  // namespace

TEST(Render, EveryRendererMatchesItsRuleAtEveryWidthAndAlignment)
{
    constexpr unsigned int pitchs = 64, src_lines = 12;
    std::vector<uint8_t> src(pitchs * src_lines);
    uint32_t seed = 12345;
    for (uint8_t &p : src) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so higher ones are used. The seed is
        // fixed, which makes a failure repeatable. The range 0 to 5 includes the two indices that
        // share a colour.
        p = (uint8_t)((seed >> 16) % 6);   // few colours, so Scale2x's rule fires often
    }
    video_render_config_t config{};
    constexpr unsigned int height = 5, ys = 3, xs = 5;
    for (const renderer_t &r : renderers) {
        set_colours(&config, r.depth);
        uint32_t ct[256];
        for (int i = 0; i < 256; i++) {
            ct[i] = kept(config.color_tables.physical_colors[i], r.depth);
        }
        const unsigned int bpp = (unsigned int)r.depth / 8;
        // 408 is a multiple of 8, so each row has the same alignment as the first and align alone
        // decides it.
        const unsigned int pitcht = 100 * 4 + 8;
        int failures = 0;
        for (int doublescan = 0; doublescan < (r.kind == DOUBLE ? 2 : 1); doublescan++) {
            for (unsigned int width = 1; width <= 40; width++) {
                for (unsigned int align = 0; align < 8; align++) {
                    for (unsigned int xt = 2; xt <= 3; xt++) {
                        for (unsigned int yt = 2; yt <= 3; yt++) {
                            // Both buffers start with the same filler, and only the target
                            // rectangle is drawn into want. Comparing them whole thus also catches
                            // a stray write in the margins. The 16 extra bytes make room for
                            // align.
                            std::vector<uint8_t> got(pitcht * 10 + 16, 0xee), want(got);
                            call(r, config, src.data(), got.data() + align, width, height, xs, ys, xt, yt,
                                 pitchs, pitcht, doublescan);
                            for (unsigned int y = 0; y < height; y++) {
                                for (unsigned int x = 0; x < width; x++) {
                                    store(want.data() + align + (yt + y) * pitcht + (xt + x) * bpp, r.depth,
                                          reference_pixel(r, ct, src.data(), pitchs, x, y, xs, ys, xt, yt,
                                                          doublescan));
                                }
                            }
                            // The counter rises only on a mismatch, as && stops before it
                            // otherwise. Three failures are reported in detail, the rest are only
                            // counted.
                            if (got != want && failures++ < 3) {
                                ADD_FAILURE() << r.name << " width " << width << " align " << align << " xt "
                                              << xt << " yt " << yt << " doublescan " << doublescan;
                            }
                        }
                    }
                }
            }
        }
        EXPECT_EQ(failures, 0) << r.name;
    }
}

TEST(Render, Scale2xShapes)
{
    // A uniform area stays uniform; a one-pixel diagonal becomes a staircase whose rows are
    // unbroken runs; indices that map to one host colour draw as that colour.
    constexpr unsigned int n = 6;
    video_render_config_t config{};
    set_colours(&config, 8);
    const uint8_t line = (uint8_t)config.color_tables.physical_colors[1];
    const uint8_t back = (uint8_t)config.color_tables.physical_colors[2];
    auto render = [&](bool mixed) {
        // One line more than is drawn, for the neighbour below the last line.
        std::vector<uint8_t> src((n + 1) * n, 2);
        for (unsigned int i = 0; i < n; i++) {
            src[i * n + i] = (mixed && i % 2) ? 5 : 1;
        }
        std::vector<uint8_t> out(2 * n * 2 * n);
        render_08_scale2x(&config.color_tables, src.data(), out.data(), 2 * n, 2 * n, 0, 0, 0, 0, n, 2 * n);
        return out;
    };
    std::vector<uint8_t> out = render(false);
    // With mixed set, the diagonal alternates between 1 and 5, so a renderer comparing indices
    // would leave gaps here.
    EXPECT_EQ(render(true), out);
    // Away from the buffer's edges every row is one run of three, one step further right.
    for (unsigned int y = 2; y < 2 * n - 2; y++) {
        // These start values make a row without any line pixel fail the ASSERT, as first stays 12
        // and last 0.
        unsigned int first = 2 * n, last = 0;
        for (unsigned int x = 0; x < 2 * n; x++) {
            if (out[y * 2 * n + x] == line) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
        ASSERT_LE(first, last) << "row " << y;
        for (unsigned int x = first; x <= last; x++) {
            EXPECT_EQ(out[y * 2 * n + x], line) << "gap in row " << y;
        }
        // Row 2 is the upper half of source row 1, whose line pixel fills columns 2 and 3. Column
        // 1 joins them because the pixels above and to the right of it are both line, giving 1 to
        // 3.
        EXPECT_EQ(first, y - 1) << "row " << y;
        EXPECT_EQ(last, y + 1) << "row " << y;
    }
    EXPECT_EQ(out[2 * n - 1], back);
    EXPECT_EQ(out[(2 * n - 1) * 2 * n], back);

    std::vector<uint8_t> flat(n * (n + 1), 3), flat_out(4 * n * n);
    render_08_scale2x(&config.color_tables, flat.data(), flat_out.data(), 2 * n, 2 * n, 0, 0, 0, 0, n, 2 * n);
    for (uint8_t p : flat_out) {
        EXPECT_EQ(p, (uint8_t)config.color_tables.physical_colors[3]);
    }
}

TEST(Render, WholeDebugSizeBufferFromRowAndColumnZero)
{
    // A debug-border draw buffer: 520 x 312 lines and the spare line, allocated exactly.
    constexpr unsigned int w = 520, h = 312;
    std::unique_ptr<uint8_t[]> src(new uint8_t[w * (h + 1)]);
    for (unsigned int i = 0; i < w * (h + 1); i++) {
        // As 520 is a multiple of 5, i * 7 alone would repeat the same row throughout; adding i /
        // w makes neighbouring rows differ.
        src[i] = (uint8_t)((i * 7 + i / w) % 5);
    }
    video_render_config_t config{};
    for (const renderer_t &r : renderers) {
        set_colours(&config, r.depth);
        const unsigned int scale = r.kind == SINGLE ? 1 : 2;
        // Rows are packed without padding, so a write past the last row leaves the allocation.
        const unsigned int pitcht = w * scale * (unsigned int)r.depth / 8;
        std::unique_ptr<uint8_t[]> trg(new uint8_t[pitcht * h * scale]);
        // Double scan is on, as otherwise the first row would be colour 0 and not the corner
        // source pixel.
        call(r, config, src.get(), trg.get(), w * scale, h * scale, 0, 0, 0, 0, w, pitcht, 1);
        // The corner pixels come from the corner source pixels.
        uint32_t first = 0, last = 0;
        memcpy(&first, trg.get(), (size_t)r.depth / 8);
        memcpy(&last, trg.get() + pitcht * h * scale - r.depth / 8, (size_t)r.depth / 8);
        EXPECT_EQ(first, kept(config.color_tables.physical_colors[src[0]], r.depth)) << r.name;
        // Scale2x may take the bottom right pixel from a neighbour. At the top left the missing
        // neighbours equal the pixel itself, so its colour is certain there.
        if (r.kind != SCALE2X) {
            EXPECT_EQ(last, kept(config.color_tables.physical_colors[src[w * h - 1]], r.depth)) << r.name;
        }
    }
}

TEST(Render, PhysicalColoursAreStoredForTheirDepth)
{
    video_render_config_t config{};
    // 8-bit and 16-bit values are cut to their depth and repeated, so 0x345 becomes 0x45 and then
    // 0x4545. The deeper ones are stored unchanged, top byte included.
    struct Case {
        int depth;
        uint32_t value, stored;
    } cases[] = {
        {8, 0x345, 0x4545}, {16, 0x12345678, 0x56785678}, {24, 0xff123456, 0xff123456}, {32, 0xdeadbeef, 0xdeadbeef},
    };
    for (const Case &c : cases) {
        video_render_setphysicalcolor(&config, 7, c.value, c.depth);
        EXPECT_EQ(config.color_tables.physical_colors[7], c.stored) << c.depth;
    }
}
