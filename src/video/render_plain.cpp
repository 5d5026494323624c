// Plain renderers: palette indices to host pixels at 8, 16, 24 and 32 bits, single size, double
// size with optional dark in-between lines, and Scale2x. The physical colours come pre-duplicated
// at 8 and 16 bits, so a doubled pixel there is one store.

#include <cstring>

#include "video/render.h"

namespace {

// Stores of one pixel and of a doubled pixel per depth; memcpy keeps unaligned stores defined.
struct depth8 {
    // align is in bytes and group in pixels; split_run uses both to cut a line into runs. bytes is
    // the step from one target pixel to the next.
    static constexpr unsigned int bytes = 1, align = 8, group = 8;
    static void one(uint8_t *t, uint32_t c) { *t = (uint8_t)c; }
    static void two(uint8_t *t, uint32_t c)
    {
        // The low 16 bits hold the colour in both bytes, so 0x0505 writes two pixels of 0x05 in
        // either byte order.
        auto v = (uint16_t)c;
        memcpy(t, &v, 2);
    }
};

struct depth16 {
    static constexpr unsigned int bytes = 2, align = 8, group = 8;
    static void one(uint8_t *t, uint32_t c)
    {
        auto v = (uint16_t)c;
        memcpy(t, &v, 2);
    }
    // All 32 bits are the same 16-bit colour twice; one() keeps just the low copy.
    static void two(uint8_t *t, uint32_t c) { memcpy(t, &c, 4); }
};

struct depth24 {
    static constexpr unsigned int bytes = 3, align = 4, group = 4;
    // Byte stores, low byte first, leave the byte after the pixel untouched; a four-byte store
    // would spill into the next pixel or past the end of the line.
    static void one(uint8_t *t, uint32_t c)
    {
        t[0] = (uint8_t)c;
        t[1] = (uint8_t)(c >> 8);
        t[2] = (uint8_t)(c >> 16);
    }
    static void two(uint8_t *t, uint32_t c)
    {
        one(t, c);
        one(t + 3, c);
    }
};

struct depth32 {
    static constexpr unsigned int bytes = 4, align = 8, group = 8;
    static void one(uint8_t *t, uint32_t c) { memcpy(t, &c, 4); }
    // A colour already fills the whole table entry here, so no duplicated form exists and the
    // pixel is stored twice.
    static void two(uint8_t *t, uint32_t c)
    {
        memcpy(t, &c, 4);
        memcpy(t + 4, &c, 4);
    }
};

// How a run of pixels splits into a head up to the alignment, whole groups and the rest; taken
// once from the first line's target address.
struct split_t {
    // Counts of pixels, except groups, which counts batches of P::group pixels; head + groups *
    // P::group + rest equals the run's length.
    unsigned int head, groups, rest;
};

template <typename P>
split_t split_run(const uint8_t *target, unsigned int count)
{
    // Too short for even one group, so the head loop draws it all; a count of 0 draws nothing.
    if (count < P::group) {
        return {count, 0, 0};
    }
    // Ranges from 1 to P::align, since a remainder of 0 gives the full P::align. With depth8, 20
    // pixels and an address remainder of 3, the head is 5, then one group of 8 and a rest of 7.
    auto head = (unsigned int)(P::align - ((uintptr_t)target % P::align));
    if (head > count) {
        head = count;
    }
    return {head, (count - head) / P::group, (count - head) % P::group};
}

template <typename P>
void render_1x1(const video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,
                unsigned int width, unsigned int height, unsigned int xs, unsigned int ys, unsigned int xt,
                unsigned int yt, unsigned int pitchs, unsigned int pitcht)
{
    const uint32_t *colortab = color_tab->physical_colors;
    // The size_t casts make the offsets multiply in the wide type, so a large buffer cannot wrap
    // them at 32 bits.
    const uint8_t *s = src + (size_t)ys * pitchs + xs;
    uint8_t *t = trg + (size_t)yt * pitcht + (size_t)xt * P::bytes;
    // The same split serves all lines whatever the pitch does to their addresses: its parts always
    // sum to width, and the stores accept unaligned targets.
    const split_t run = split_run<P>(t, width);
    for (unsigned int y = 0; y < height; y++) {
        const uint8_t *sp = s;
        uint8_t *tp = t;
        for (unsigned int i = 0; i < run.head; i++, tp += P::bytes) {
            P::one(tp, colortab[*sp++]);
        }
        for (unsigned int g = 0; g < run.groups; g++) {
            for (unsigned int i = 0; i < P::group; i++) {
                P::one(tp + i * P::bytes, colortab[sp[i]]);
            }
            sp += P::group;
            tp += P::group * P::bytes;
        }
        for (unsigned int i = 0; i < run.rest; i++, tp += P::bytes) {
            P::one(tp, colortab[*sp++]);
        }
        s += pitchs;
        t += pitcht;
    }
}

template <typename P>
void render_2x2(const video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,
                unsigned int width, unsigned int height, unsigned int xs, unsigned int ys, unsigned int xt,
                unsigned int yt, unsigned int pitchs, unsigned int pitcht, int doublescan)
{
    const uint32_t *colortab = color_tab->physical_colors;
    const uint8_t *s = src + (size_t)ys * pitchs + xs;
    uint8_t *t = trg + (size_t)yt * pitcht + (size_t)xt * P::bytes;
    // An odd xt starts on the right half of a source pixel, which is drawn once before the pairs.
    // With xt 3 and width 8 that is 1 single, 3 pairs and 1 closing left half, taking 5 source
    // pixels.
    const unsigned int first_single = xt & 1;
    // The width test keeps the unsigned subtraction from wrapping when width is 0.
    const unsigned int pair_width = width - (first_single && width > 0 ? 1 : 0);
    const unsigned int pairs = pair_width / 2;
    const unsigned int last_single = pair_width & 1;
    // Line number in the doubled picture; its low bit tells the upper half of a source line (0)
    // from the lower (1).
    unsigned int line = 2 * ys + (yt & 1);
    for (unsigned int y = 0; y < height; y++, line++) {
        uint8_t *tp = t;
        // Without doublescan the upper half of each source line is filled with colour 0. The
        // source pointer stays put, so the lower half still shows that line.
        if (!(line & 1) && !doublescan) {
            const uint32_t dark = colortab[0];
            for (unsigned int i = 0; i < width; i++, tp += P::bytes) {
                P::one(tp, dark);
            }
        } else {
            const uint8_t *sp = s;
            if (first_single && width > 0) {
                P::one(tp, colortab[*sp++]);
                tp += P::bytes;
            }
            unsigned int i = 0;
            // Eight source pixels become sixteen target pixels per pass; the loop after it
            // continues from the same i for the remaining pairs.
            for (; i + 8 <= pairs; i += 8) {
                for (unsigned int k = 0; k < 8; k++) {
                    P::two(tp + k * 2 * P::bytes, colortab[sp[k]]);
                }
                sp += 8;
                tp += 16 * P::bytes;
            }
            for (; i < pairs; i++) {
                P::two(tp, colortab[*sp++]);
                tp += 2 * P::bytes;
            }
            if (last_single) {
                P::one(tp, colortab[*sp]);
            }
        }
        if (line & 1) {
            s += pitchs;
        }
        t += pitcht;
    }
}

// Above draw-buffer row 0 and left of column 0 the rule sees the pixel itself; below the last row
// lies the buffer's spare line. One target line is the top or bottom half of a source line: its
// vertical neighbour is the line above or below, and the opposite one the other.
template <typename P>
void render_scale2x(const video_render_color_tables_t *color_tab, const uint8_t *src, uint8_t *trg,
                    unsigned int width, unsigned int height, unsigned int xs, unsigned int ys, unsigned int xt,
                    unsigned int yt, unsigned int pitchs, unsigned int pitcht)
{
    // The edge rule compares these host colours, not palette indices, so two indices with the same
    // colour count as equal.
    const uint32_t *colortab = color_tab->physical_colors;
    uint8_t *t = trg + (size_t)yt * pitcht + (size_t)xt * P::bytes;
    const unsigned int first_right = xt & 1;
    const unsigned int pair_width = width - (first_right && width > 0 ? 1 : 0);
    const unsigned int pairs = pair_width / 2;
    const unsigned int last_left = pair_width & 1;
    unsigned int line = 2 * ys + (yt & 1);
    for (unsigned int y = 0; y < height; y++, line++, t += pitcht) {
        const unsigned int sy = line >> 1;
        const uint8_t *e = src + (size_t)sy * pitchs + xs;
        const uint8_t *b = sy > 0 ? e - pitchs : e;
        const uint8_t *h = e + pitchs;
        const uint8_t *vert = (line & 1) ? h : b;
        const uint8_t *opp = (line & 1) ? b : h;
        uint8_t *tp = t;
        // D, E and F roll along the line.
        uint32_t cd = colortab[xs > 0 ? e[-1] : e[0]];
        uint32_t ce = colortab[e[0]];
        unsigned int i = 0;
        if (first_right && width > 0) {
            const uint32_t cf = colortab[e[1]], cv = colortab[vert[0]], co = colortab[opp[0]];
            // Right half: F replaces E only if it matches the vertical neighbour and differs from
            // both D and the opposite neighbour.
            P::one(tp, (cf == cv && cf != cd && cf != co) ? cf : ce);
            tp += P::bytes;
            // Rolls the window on and sets i to 1, so that the pairs start at the next source
            // column with D, E and F in step.
            cd = ce;
            ce = cf;
            i = 1;
        }
        for (unsigned int n = 0; n < pairs; n++, i++) {
            // F is read one column beyond the pixel being drawn, so the source must be readable
            // one pixel past the last column used.
            const uint32_t cf = colortab[e[i + 1]], cv = colortab[vert[i]], co = colortab[opp[i]];
            // If D and the vertical neighbour are red while E, F and the opposite one are blue,
            // the left half turns red and the right stays blue, which rounds the corner. If D
            // equals F or the opposite neighbour, the left half keeps E.
            P::one(tp, (cd == cv && cd != cf && cd != co) ? cd : ce);
            P::one(tp + P::bytes, (cf == cv && cf != cd && cf != co) ? cf : ce);
            tp += 2 * P::bytes;
            cd = ce;
            ce = cf;
        }
        // The closing pixel is a left half, so only the D side of the rule applies.
        if (last_left) {
            const uint32_t cf = colortab[e[i + 1]], cv = colortab[vert[i]], co = colortab[opp[i]];
            P::one(tp, (cd == cv && cd != cf && cd != co) ? cd : ce);
        }
    }
}

}  // namespace

// Makes the three public renderers of one depth by passing their arguments on to the templates
// with P as the store type; the signatures must match those in render.h.
#define DEFINE_PLAIN(depth, P)                                                              \
    void render_##depth##_1x1_04(RENDER_ARGS)                                               \
    {                                                                                       \
        render_1x1<P>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);  \
    }                                                                                       \
    void render_##depth##_2x2_04(RENDER_ARGS, int doublescan)                               \
    {                                                                                       \
        render_2x2<P>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,   \
                      doublescan);                                                          \
    }                                                                                       \
    void render_##depth##_scale2x(RENDER_ARGS)                                              \
    {                                                                                       \
        render_scale2x<P>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs,       \
                          pitcht);                                                          \
    }

// The depth is only pasted into function names, so 08 is never read as an octal number, which
// would be invalid.
DEFINE_PLAIN(08, depth8)
DEFINE_PLAIN(16, depth16)
DEFINE_PLAIN(24, depth24)
DEFINE_PLAIN(32, depth32)
