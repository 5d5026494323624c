// PAL and NTSC television renderers: horizontal luma blur, chroma low-passed over four pixels,
// PAL's delay line averaging the chroma of two lines with the odd line's weight and phase error,
// and in double size dark scan lines blended from the lines around them. Integer arithmetic on
// the tables of the colour generation; the gamma tables give the host pixels.
//
// Two liberties keep every read inside its table: channel indices are clamped to the range the
// gamma tables cover (-256 to 511), which strong saturation with a heavy odd-line weight can
// leave; and outside a draw-buffer line (left of column 0 with the debug border, past its end)
// the filters see the line's first or last pixel repeated.

#include <algorithm>
#include <cstring>

#include "video/render.h"

namespace {

struct store16 {
    static constexpr unsigned int bytes = 2;
    static void put(uint8_t *t, uint32_t c)
    {
        auto v = (uint16_t)c;
        memcpy(t, &v, 2);
    }
};

struct store24 {
    static constexpr unsigned int bytes = 3;
    static void put(uint8_t *t, uint32_t c)
    {
        t[0] = (uint8_t)c;
        t[1] = (uint8_t)(c >> 8);
        t[2] = (uint8_t)(c >> 16);
    }
};

struct store32 {
    static constexpr unsigned int bytes = 4;
    static void put(uint8_t *t, uint32_t c) { memcpy(t, &c, 4); }
};

constexpr int32_t channel_min = -256, channel_max = 511;

int32_t clamp_channel(int64_t v)
{
    return v < channel_min ? channel_min : v > channel_max ? channel_max : (int32_t)v;
}

struct point_t {
    int32_t y, u, v;
};

struct rgb_t {
    int32_t r, g, b;
};

// 130 x V overflows 32 bits at the strongest settings, hence the wide green term.
rgb_t to_rgb(point_t p)
{
    const int64_t green_sub = (130 * (int64_t)p.v + 50 * (int64_t)p.u) >> 8;
    return {clamp_channel(((int64_t)p.y + p.v) >> 16), clamp_channel(((int64_t)p.y - green_sub) >> 16),
            clamp_channel(((int64_t)p.y + p.u) >> 16)};
}

uint32_t picture_pixel(rgb_t c)
{
    return gamma_red[c.r + 256] | gamma_grn[c.g + 256] | gamma_blu[c.b + 256];
}

// The shaded mean of this point and the one stored for the same column on the line above.
uint32_t scan_pixel(rgb_t c, const int16_t *above)
{
    return gamma_red_fac[above[0] + c.r + 512] | gamma_grn_fac[above[1] + c.g + 512]
           | gamma_blu_fac[above[2] + c.b + 512];
}

point_t mean(point_t a, point_t b)
{
    return {(a.y + b.y) >> 1, (a.u + b.u) >> 1, (a.v + b.v) >> 1};
}

// The weight of odd lines' chroma, 32 for even lines.
int32_t odd_line_weight(void)
{
    return (int32_t)((video_resources.pal_oddlines_offset * 0.00075 + 0.25) * 32);
}

// Room for the source pixels of one line's window when it has to be rebuilt at an edge.
constexpr unsigned int edge_room = VIDEO_CHROMA_LINE_PIXELS + 4;

// w[i] is the palette index of column xs - 2 + i for i up to cols + 3. Outside the line
// (pitchs pixels) the filters see its first or last pixel repeated.
const uint8_t *line_window(const uint8_t *row, unsigned int xs, unsigned int cols, unsigned int pitchs,
                           uint8_t *edge)
{
    if (xs >= 2 && (size_t)xs + cols + 2 <= pitchs) {
        return row + xs - 2;
    }
    const int last = (int)pitchs - 1;
    for (unsigned int i = 0; i < cols + 4; i++) {
        int x = (int)xs - 2 + (int)i;
        edge[i] = row[x < 0 ? 0 : x > last ? last : x];
    }
    return edge;
}

// The four-pixel chroma window walking along one line: next() gives the sums for the next column.
struct chroma_walk_t {
    const uint8_t *w;
    const int32_t *ut, *vt;
    int32_t su, sv;
    unsigned int i;

    chroma_walk_t(const uint8_t *window, const int32_t *u_table, const int32_t *v_table)
        : w(window), ut(u_table), vt(v_table), su(u_table[window[0]] + u_table[window[1]] + u_table[window[2]]),
          sv(v_table[window[0]] + v_table[window[1]] + v_table[window[2]]), i(0)
    {
    }
    void next(int32_t *u, int32_t *v)
    {
        su += ut[w[i + 3]];
        sv += vt[w[i + 3]];
        *u = su;
        *v = sv;
        su -= ut[w[i]];
        sv -= vt[w[i]];
        i++;
    }
};

int32_t luma(const video_render_color_tables_t *t, const uint8_t *w, unsigned int i)
{
    return t->ytableh[w[i + 2]] + t->ytablel[w[i + 1]] + t->ytablel[w[i + 3]];
}

// The line before ys in its own phase; without one, line ys in the odd phase.
void fill_chroma_buffer(video_render_color_tables_t *t, const uint8_t *src, unsigned int pitchs,
                        unsigned int xs, unsigned int ys, unsigned int cols, uint8_t *edge)
{
    unsigned int line = ys > 0 ? ys - 1 : 0;
    bool odd = ys > 0 ? (line & 1) != 0 : true;
    const uint8_t *w = line_window(src + (size_t)line * pitchs, xs, cols, pitchs, edge);
    chroma_walk_t walk(w, odd ? t->cbtable_odd : t->cbtable, odd ? t->crtable_odd : t->crtable);
    for (unsigned int i = 0; i < cols; i++) {
        walk.next(&t->line_yuv_0[2 * i], &t->line_yuv_0[2 * i + 1]);
    }
}

// The point of one column of a line: luma, and chroma summed with the buffered line above (PAL)
// or doubled (NTSC).
template <bool Pal>
struct line_points_t {
    video_render_color_tables_t *t;
    const uint8_t *w;
    chroma_walk_t walk;
    int32_t k;

    line_points_t(video_render_color_tables_t *tables, const uint8_t *window, bool odd, int32_t weight)
        : t(tables), w(window),
          walk(window, Pal && odd ? tables->cbtable_odd : tables->cbtable,
               Pal && odd ? tables->crtable_odd : tables->crtable),
          k(weight)
    {
    }
    point_t next(void)
    {
        const unsigned int i = walk.i;
        int32_t su, sv;
        walk.next(&su, &sv);
        point_t p;
        p.y = luma(t, w, i);
        if (Pal) {
            int32_t *buffered = &t->line_yuv_0[2 * i];
            p.u = k * (su + buffered[0]);
            p.v = k * (sv + buffered[1]);
            buffered[0] = su;
            buffered[1] = sv;
        } else {
            p.u = su * 64;
            p.v = sv * 64;
        }
        return p;
    }
};

template <typename S, bool Pal>
void render_1x1(video_render_color_tables_t *t, const uint8_t *src, uint8_t *trg, unsigned int width,
                unsigned int height, unsigned int xs, unsigned int ys, unsigned int xt, unsigned int yt,
                unsigned int pitchs, unsigned int pitcht)
{
    // Pixels come in pairs from an even target column.
    if ((xt & 1) && xs > 0) {
        xs--;
        xt--;
        width++;
    }
    const unsigned int cols = std::min(width, (unsigned int)VIDEO_CHROMA_LINE_PIXELS) & ~1u;
    if (cols == 0 || height == 0) {
        return;
    }
    uint8_t edge[edge_room];
    const int32_t m = odd_line_weight();
    if (Pal) {
        fill_chroma_buffer(t, src, pitchs, xs, ys, cols, edge);
    }
    uint8_t *row = trg + (size_t)yt * pitcht + (size_t)(xt & ~1u) * S::bytes;
    for (unsigned int y = ys; y < ys + height; y++, row += pitcht) {
        const bool odd = (y & 1) != 0;
        const uint8_t *w = line_window(src + (size_t)y * pitchs, xs, cols, pitchs, edge);
        line_points_t<Pal> points(t, w, odd, odd ? m : 32);
        uint8_t *tp = row;
        for (unsigned int i = 0; i < cols; i++, tp += S::bytes) {
            S::put(tp, picture_pixel(to_rgb(points.next())));
        }
    }
}

template <typename S, bool Pal>
void render_2x2(video_render_color_tables_t *t, const uint8_t *src, uint8_t *trg, unsigned int width,
                unsigned int height, unsigned int xs, unsigned int ys, unsigned int xt, unsigned int yt,
                unsigned int pitchs, unsigned int pitcht, const viewport_t *viewport)
{
    width = std::min(width, (unsigned int)VIDEO_TARGET_LINE_PIXELS);
    if (width == 0 || height == 0) {
        return;
    }
    const unsigned int odd_x = xt & 1;
    const unsigned int pairs = (width - odd_x) >> 1;
    const unsigned int last = (width - odd_x) & 1;
    const unsigned int cols = odd_x + pairs + 1;
    uint8_t edge[edge_room];
    const int32_t m = odd_line_weight();
    if (Pal) {
        fill_chroma_buffer(t, src, pitchs, xs, ys, cols, edge);
    }
    uint8_t *scratch = t->rgbscratchbuffer;
    const unsigned int j0 = 2 * ys + (yt & 1);
    const unsigned int scan_from = 2 * viewport->first_line, scan_to = 2 * viewport->last_line;
    for (unsigned int j = j0; j < j0 + height + 1; j += 2) {
        const bool scan_shown = j != j0 && j > scan_from && j <= scan_to;
        const bool beyond = j == j0 + height;   // only the scan line of this step is inside
        if (beyond && !scan_shown) {
            break;
        }
        const unsigned int line = ys + (j - j0) / 2;
        const unsigned int row = yt + (j - j0);
        uint8_t *pic = beyond ? scratch : trg + (size_t)row * pitcht + (size_t)xt * S::bytes;
        uint8_t *scan = scan_shown ? trg + (size_t)(row - 1) * pitcht + (size_t)xt * S::bytes : scratch;
        const bool odd = (line & 1) != 0;
        const uint8_t *w = line_window(src + (size_t)line * pitchs, xs, cols, pitchs, edge);
        line_points_t<Pal> points(t, w, odd, odd ? m : 32);
        int16_t *above = t->prevrgbline;
        auto emit = [&](point_t p) {
            const rgb_t c = to_rgb(p);
            S::put(pic, picture_pixel(c));
            S::put(scan, scan_pixel(c, above));
            above[0] = (int16_t)c.r;
            above[1] = (int16_t)c.g;
            above[2] = (int16_t)c.b;
            pic += S::bytes;
            scan += S::bytes;
            above += 3;
        };
        point_t prev = points.next();
        if (odd_x) {
            point_t cur = points.next();
            emit(mean(prev, cur));
            prev = cur;
        }
        for (unsigned int p = 0; p < pairs; p++) {
            point_t cur = points.next();
            emit(prev);
            emit(mean(prev, cur));
            prev = cur;
        }
        if (last) {
            emit(prev);
        }
    }
}

}  // namespace

#define DEFINE_TV(depth, S)                                                                        \
    void render_##depth##_1x1_pal(RENDER_ARGS_TV)                                                  \
    {                                                                                              \
        render_1x1<S, true>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);   \
    }                                                                                              \
    void render_##depth##_1x1_ntsc(RENDER_ARGS_TV)                                                 \
    {                                                                                              \
        render_1x1<S, false>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht);  \
    }                                                                                              \
    void render_##depth##_2x2_pal(RENDER_ARGS_TV, viewport_t *viewport)                            \
    {                                                                                              \
        render_2x2<S, true>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,    \
                            viewport);                                                             \
    }                                                                                              \
    void render_##depth##_2x2_ntsc(RENDER_ARGS_TV, viewport_t *viewport)                           \
    {                                                                                              \
        render_2x2<S, false>(color_tab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht,   \
                             viewport);                                                            \
    }

DEFINE_TV(16, store16)
DEFINE_TV(24, store24)
DEFINE_TV(32, store32)
