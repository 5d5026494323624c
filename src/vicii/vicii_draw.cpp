// The VIC-II's drawing operations per video mode and for the idle state: they turn the bytes
// fetched for a line into palette indices and write the foreground mask the sprites test against.
// Character column c starts at pixel gfx_x + x_scroll + 8c; its mask byte is gfx_mask[25 + c].

#include <cstring>

#include "vicii/viciitypes.h"

namespace {

// Nine sets of drawing functions share one scheme: take the pattern bytes and colours of the
// columns, build eight pixels a cell, mostly through lookup tables, and record which pixels count
// as foreground. vicii_draw_init fills the tables and registers a set for the eight video modes
// and one for idle, so it has to run before a line is drawn. On the cached path a fill function
// compares the chip state with a record and returns the columns that differ, and the cached drawer
// redraws those. Lines with changes inside them are built in pieces, background first and
// foreground on top.
constexpr int mask_offset = 25;

// [foreground][background][nibble]: four pixels, leftmost first.
BYTE hires_table[16][16][16][4];
// Per pattern byte: its four pixel pairs, leftmost first, and its multicolour mask.
BYTE pair_table[256][4];
// A pair counts as foreground when its high bit is set, so 10 and 11 mark both their pixels, while
// 01 is background to the sprites just like 00. Pattern 0x1b holds the pairs 00, 01, 10, 11 and
// gets the mask 0x0f.
BYTE mc_mask_table[256];
// Work line of 40 cells by 8 pixels, cell c at 8 * c, without border or scroll. The whole-line and
// cached drawers build their cells here and copy the finished run to the line buffer in one go.
// Nothing in it is kept from one call to the next.
BYTE scratch[320];

// A cache record keeps its whole-line keys first, then 40-column arrays.
constexpr int cache_keys = 8;

inline raster_t &ras(void)
{
    return vicii.raster;
}

// The fine scroll is part of the address, so a cell moves with the current x_scroll: with a scroll
// of 2, column 3 starts 26 pixels right of the left border's end. No bounds are checked here.
inline BYTE *cell(int column)
{
    return ras().line_ptr + vicii.left_border_width + ras().x_scroll + 8 * column;
}

// A record that owns a mask gets it written there, so it stays with the cached line; otherwise the
// mask goes into the raster's own buffer.
inline BYTE *mask_of(raster_cache_t *cache)
{
    return cache->gfx_mask != nullptr ? cache->gfx_mask : ras().gfx_mask;
}

// Both colours index a table of 16 entries and have to be 0 to 15. Two four-pixel copies, high
// nibble first, replace a test of eight bits.
inline void draw_hires(BYTE *dst, BYTE p, int fg, int bg)
{
    memcpy(dst, hires_table[fg][bg][p >> 4], 4);
    memcpy(dst + 4, hires_table[fg][bg][p & 15], 4);
}

// The pair value is the index into the four colours, and a pair covers two pixels: 0x1b gives
// colours 0, 0, 1, 1, 2, 2, 3, 3 of the list.
inline void draw_mc(BYTE *dst, BYTE p, const int *colors)
{
    const BYTE *pairs = pair_table[p];
    for (int i = 0; i < 4; i++) {
        dst[2 * i] = dst[2 * i + 1] = (BYTE)colors[pairs[i]];
    }
}

// Only the pixels of set bits.
inline void draw_hires_fg(BYTE *dst, BYTE p, int fg)
{
    for (int i = 0; i < 8; i++) {
        if (p & (0x80 >> i)) {
            dst[i] = (BYTE)fg;
        }
    }
}

// Only the pairs other than 00.
inline void draw_mc_fg(BYTE *dst, BYTE p, const int *colors)
{
    const BYTE *pairs = pair_table[p];
    for (int i = 0; i < 4; i++) {
        if (pairs[i] != 0) {
            dst[2 * i] = dst[2 * i + 1] = (BYTE)colors[pairs[i]];
        }
    }
}

// Both ends are inclusive and clipped to the screen width, so callers may pass positions outside
// the line; a range that ends up empty paints nothing.
inline void paint(int from, int to, int color)
{
    int width = (int)ras().geometry->screen_width;
    from = from < 0 ? 0 : from;
    to = to >= width ? width - 1 : to;
    if (to >= from) {
        memset(ras().line_ptr + from, color, (size_t)(to - from + 1));
    }
}

// ---- Patterns -------------------------------------------------------------------------------------

inline BYTE text_pattern(int i)
{
    return vicii.chargen_ptr[vicii.vbuf[i] * 8 + ras().row_counter];
}

inline BYTE ecm_text_pattern(int i)
{
    return vicii.chargen_ptr[(vicii.vbuf[i] & 0x3f) * 8 + ras().row_counter];
}

// The bitmap address wraps at 8K, and its bit 12 picks one of two separately mapped 4K halves.
// With vc_base 1000, row 0 and column 30 the sum is 8240, which wraps to byte 48 of the low half.
inline BYTE bitmap_pattern(int c)
{
    int a = (vicii.vc_base * 8 + ras().row_counter + 8 * c) & 0x1fff;
    return (a & 0x1000) ? vicii.bitmap_high_ptr[a & 0xfff] : vicii.bitmap_low_ptr[a];
}

// The invalid bitmap modes fetch with address bits 9 and 10 low.
inline BYTE ecm_bitmap_pattern(int c)
{
    int a = (vicii.vc_base * 8 + ras().row_counter + 8 * c) & 0x1fff;
    return (a & 0x1000) ? vicii.bitmap_high_ptr[a & 0x9ff] : vicii.bitmap_low_ptr[a & 0x9ff];
}

// Matrix bytes are read at index i, bitmap addresses follow column c.
BYTE pattern_of_mode(int mode, int i, int c)
{
    switch (mode) {
    case VICII_NORMAL_TEXT_MODE:
    case VICII_MULTICOLOR_TEXT_MODE:
        return text_pattern(i);
    case VICII_HIRES_BITMAP_MODE:
    case VICII_MULTICOLOR_BITMAP_MODE:
        return bitmap_pattern(c);
    case VICII_EXTENDED_TEXT_MODE:
    case VICII_ILLEGAL_TEXT_MODE:
        return ecm_text_pattern(i);
    default:
        return ecm_bitmap_pattern(c);
    }
}

// For two columns after a mode change the chip still shows a pattern fetched the old way.
BYTE foreground_pattern(int mode, int i, int c)
{
    // A negative previous mode means there is no change to honour. Pairs of modes without a case
    // below fall through to the new mode's own fetch.
    int prev = ras().previous_video_mode;
    if (prev >= 0) {
        switch (mode) {
        case VICII_NORMAL_TEXT_MODE:
            if (prev == VICII_EXTENDED_TEXT_MODE) {
                return ecm_text_pattern(i);
            }
            if (prev == VICII_HIRES_BITMAP_MODE) {
                return bitmap_pattern(c);
            }
            break;
        case VICII_MULTICOLOR_TEXT_MODE:
            if (prev == VICII_MULTICOLOR_BITMAP_MODE) {
                return bitmap_pattern(c);
            }
            break;
        case VICII_HIRES_BITMAP_MODE:
            if (prev == VICII_ILLEGAL_BITMAP_MODE_1) {
                return ecm_bitmap_pattern(c);
            }
            if (prev == VICII_NORMAL_TEXT_MODE) {
                return text_pattern(i);
            }
            break;
        case VICII_MULTICOLOR_BITMAP_MODE:
            if (prev == VICII_ILLEGAL_BITMAP_MODE_2) {
                return ecm_bitmap_pattern(c);
            }
            if (prev == VICII_MULTICOLOR_TEXT_MODE || prev == VICII_ILLEGAL_TEXT_MODE) {
                return text_pattern(i);
            }
            break;
        case VICII_EXTENDED_TEXT_MODE:
            if (prev == VICII_ILLEGAL_BITMAP_MODE_1) {
                return ecm_bitmap_pattern(c);
            }
            break;
        default:
            break;
        }
    }
    return pattern_of_mode(mode, i, c);
}

inline int ecm_color(int v, int bg)
{
    int sel = v >> 6;
    return sel == 0 ? bg : vicii.bg_color_ext[sel - 1];
}

// The 40 patterns of the line as mode Mode fetches them.
template <int Mode>
void line_patterns(BYTE *out)
{
    const int rc = ras().row_counter;
    if (Mode == VICII_NORMAL_TEXT_MODE || Mode == VICII_MULTICOLOR_TEXT_MODE || Mode == VICII_EXTENDED_TEXT_MODE
        || Mode == VICII_ILLEGAL_TEXT_MODE) {
        const BYTE *chars = vicii.chargen_ptr + rc;
        // The comparison relies on the numbering of the modes, with the extended ones after the
        // plain ones. Extended modes use the top two matrix bits as a colour selector, which
        // leaves 64 characters.
        const int m = Mode >= VICII_EXTENDED_TEXT_MODE ? 0x3f : 0xff;
        for (int c = 0; c < 40; c++) {
            out[c] = chars[(vicii.vbuf[c] & m) * 8];
        }
    } else {
        const BYTE *low = vicii.bitmap_low_ptr, *high = vicii.bitmap_high_ptr;
        const int m = Mode >= VICII_ILLEGAL_BITMAP_MODE_1 ? 0x9ff : 0xfff;
        // The running address is wrapped separately for each column, because a line can cross the
        // end of the 8K bitmap partway. Bit 12 is tested before the offset mask removes it.
        int a = vicii.vc_base * 8 + rc;
        for (int c = 0; c < 40; c++, a += 8) {
            int b = a & 0x1fff;
            out[c] = (b & 0x1000) ? high[b & m] : low[b & m];
        }
    }
}

// ---- One cell by the rules of each mode -----------------------------------------------------------

struct colors_t {
    int bg, ext[3];
};

// Draws eight pixels of mode `mode` and answers the mask byte.
inline BYTE draw_cell(int mode, BYTE *dst, BYTE p, BYTE v, BYTE col, const colors_t &k)
{
    switch (mode) {
    case VICII_NORMAL_TEXT_MODE:
        draw_hires(dst, p, col, k.bg);
        return p;
    case VICII_MULTICOLOR_TEXT_MODE:
        // Bit 3 of the colour nibble switches a single cell to multicolour, which leaves three
        // bits for the colour of pair 11. Cells with the bit clear stay hires, so both kinds can
        // stand side by side in a line.
        if (col & 8) {
            const int c[4] = {k.bg, k.ext[0], k.ext[1], col & 7};
            draw_mc(dst, p, c);
            return mc_mask_table[p];
        }
        draw_hires(dst, p, col, k.bg);
        return p;
    case VICII_HIRES_BITMAP_MODE:
        draw_hires(dst, p, v >> 4, v & 15);
        return p;
    case VICII_MULTICOLOR_BITMAP_MODE: {
        const int c[4] = {k.bg, v >> 4, v & 15, col};
        draw_mc(dst, p, c);
        return mc_mask_table[p];
    }
    case VICII_EXTENDED_TEXT_MODE: {
        int sel = v >> 6;
        draw_hires(dst, p, col, sel == 0 ? k.bg : k.ext[sel - 1]);
        return p;
    }
    // The invalid modes show black, yet their mask still follows the fetched pattern, so sprites
    // meet a picture that cannot be seen. That is why the pattern is needed even though no pixel
    // depends on it.
    case VICII_ILLEGAL_TEXT_MODE:
        memset(dst, 0, 8);
        return (col & 8) ? mc_mask_table[p] : p;
    case VICII_ILLEGAL_BITMAP_MODE_1:
        memset(dst, 0, 8);
        return p;
    default:
        memset(dst, 0, 8);
        return mc_mask_table[p];
    }
}

colors_t current_colors(void)
{
    return {ras().background_color, {vicii.bg_color_ext[0], vicii.bg_color_ext[1], vicii.bg_color_ext[2]}};
}

template <int Mode>
void draw_line(void)
{
    // The colours are read once and hold for the whole line; colour changes within a line take the
    // background and foreground functions instead.
    const colors_t k = current_colors();
    BYTE *mask = ras().gfx_mask + mask_offset;
    BYTE p[40];
    line_patterns<Mode>(p);
    for (int c = 0; c < 40; c++) {
        mask[c] = draw_cell(Mode, scratch + 8 * c, p[c], vicii.vbuf[c], vicii.cbuf[c], k);
    }
    memcpy(cell(0), scratch, sizeof scratch);
}

// ---- Line cache -----------------------------------------------------------------------------------

// What each mode keeps per record: whole-line keys, whether the character set counts, and which
// column arrays (p = pattern, v = matrix byte, c = colour nibble, e = matrix bits 7-6).
struct cache_layout_t {
    int num_keys;
    bool uses_chargen;
    const char *arrays;
};

// Indexed by mode number, so the order of the entries must follow the mode constants. The position
// of a letter is also the slot of its array: in "pec" the colour nibbles start at byte 8 + 40 * 2
// = 88 of the record.
constexpr cache_layout_t layouts[8] = {
    {1, true, "pc"},   {3, true, "pc"},  {0, false, "vp"}, {1, false, "vcp"},
    {4, true, "pec"},  {0, true, "pec"}, {0, false, "vp"}, {0, false, "vcp"},
};

// Key 0 is the background colour and key n from 1 up is extra background colour n - 1. The fill
// and draw sides must agree on this order.
int key_of(int mode, int n)
{
    if (n == 0 && mode != VICII_ILLEGAL_TEXT_MODE) {
        return ras().background_color;
    }
    return vicii.bg_color_ext[n - 1];
}

template <int Mode>
void column_array(char what, BYTE *out)
{
    switch (what) {
    case 'p':
        line_patterns<Mode>(out);
        break;
    case 'v':
        memcpy(out, vicii.vbuf, 40);
        break;
    case 'c':
        memcpy(out, vicii.cbuf, 40);
        break;
    default:
        // Keeping just the selector bits means that a new character code with the same pattern and
        // the same selector does not count as a change.
        for (int c = 0; c < 40; c++) {
            out[c] = (BYTE)(vicii.vbuf[c] >> 6);
        }
        break;
    }
}

template <int Mode>
int fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    const cache_layout_t &l = layouts[Mode];
    BYTE *data = cache->mode_data;
    // A redraw request, a changed key or another character set affects the whole line, so the
    // columns are then stored without comparing them.
    bool all = rr != 0;
    for (int n = 0; n < l.num_keys; n++) {
        if (data[n] != (BYTE)key_of(Mode, n)) {
            all = true;
        }
    }
    if (l.uses_chargen && cache->mode_ptr != vicii.chargen_ptr) {
        all = true;
    }
    int lo = 40, hi = -1;
    BYTE now[40];
    for (int a = 0; l.arrays[a] != '\0'; a++) {
        BYTE *kept = data + cache_keys + 40 * a;
        column_array<Mode>(l.arrays[a], now);
        if (all) {
            memcpy(kept, now, 40);
            continue;
        }
        if (memcmp(kept, now, 40) == 0) {
            continue;
        }
        int c = 0;
        // The scan needs no limit, since the memcmp above has shown that at least one of the 40
        // bytes differs.
        while (kept[c] == now[c]) {
            c++;
        }
        for (; c < 40; c++) {
            if (kept[c] != now[c]) {
                // The record is brought up to date while the range grows over all its arrays.
                // Patterns changed at columns 5 and 12 and a colour at 3 give the range 3 to 12,
                // so unchanged columns in between are redrawn as well.
                kept[c] = now[c];
                lo = c < lo ? c : lo;
                hi = c > hi ? c : hi;
            }
        }
    }
    if (all) {
        for (int n = 0; n < l.num_keys; n++) {
            data[n] = (BYTE)key_of(Mode, n);
        }
        cache->mode_ptr = vicii.chargen_ptr;
        *xs = 0;
        *xe = 39;
        return 1;
    }
    // No column differs, so 0 tells the caller that the line needs no drawing; xs and xe are then
    // left unset.
    if (hi < 0) {
        return 0;
    }
    *xs = lo;
    *xe = hi;
    return 1;
}

template <int Mode>
void draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    const cache_layout_t &l = layouts[Mode];
    const BYTE *data = cache->mode_data;
    colors_t k{};
    // Colours come from the record's keys rather than from the chip, in the order key_of stored
    // them, so a drawn line matches what fill_cache recorded.
    if (Mode != VICII_ILLEGAL_TEXT_MODE) {
        k.bg = l.num_keys > 0 ? data[0] : 0;
        for (int n = 1; n < l.num_keys; n++) {
            k.ext[n - 1] = data[n];
        }
    }
    const BYTE *arr[3] = {nullptr, nullptr, nullptr};
    const BYTE *p = nullptr, *v = nullptr, *col = nullptr, *e = nullptr;
    for (int a = 0; l.arrays[a] != '\0'; a++) {
        arr[a] = data + cache_keys + 40 * a;
        switch (l.arrays[a]) {
        case 'p': p = arr[a]; break;
        case 'v': v = arr[a]; break;
        case 'c': col = arr[a]; break;
        default: e = arr[a]; break;
        }
    }
    BYTE *mask = mask_of(cache) + mask_offset;
    for (int c = xs; c <= xe; c++) {
        // The selector was stored shifted down, so it goes back to bits 7 and 6, where draw_cell
        // looks for it: a stored 2 becomes 0x80. Modes that keep neither array ignore the value.
        BYTE vv = v != nullptr ? v[c] : (BYTE)(e != nullptr ? e[c] << 6 : 0);
        mask[c] = draw_cell(Mode, scratch + 8 * c, p[c], vv, col != nullptr ? col[c] : 0, k);
    }
    if (xe >= xs) {
        memcpy(cell(xs), scratch + 8 * xs, (size_t)(8 * (xe - xs + 1)));
    }
}

// ---- Lines with changes ---------------------------------------------------------------------------

void draw_background(int x_first, int x_last)
{
    raster_t &r = ras();
    const geometry_t *g = r.geometry;
    int mode = r.video_mode;
    bool black = mode == VICII_ILLEGAL_TEXT_MODE || mode == VICII_ILLEGAL_BITMAP_MODE_1
                 || mode == VICII_ILLEGAL_BITMAP_MODE_2;
    // The window moves with the fine scroll while gfx_x stays, so the strip it uncovers on the
    // left takes x_scroll_color: with gfx_x 32 and a scroll of 3, pixels 32 to 34.
    int gx = (int)g->gfx_x + r.x_scroll;
    int gend = gx + (int)g->gfx_width;
    auto part = [&](int from, int to, int color) {
        from = from > x_first ? from : x_first;
        to = to < x_last ? to : x_last;
        if (to >= from) {
            paint(from, to, color);
        }
    };
    part(x_first, gx - 1, r.x_scroll_color);
    part(gx, gend - 1, black ? 0 : r.background_color);
    part(gend, x_last, r.x_scroll_color);

    // The fine scroll raised at x_first: the gap it opens shows the column's background.
    int n = r.x_scroll_fill;
    if (n != 0) {
        int d = x_first - (int)g->gfx_x;
        int c = d / 8;
        // The sign of d has to be tested by itself, because the division rounds towards zero and a
        // d of -4 would pass as column 0.
        if (d >= 0 && c < 40) {
            int color;
            switch (mode) {
            case VICII_HIRES_BITMAP_MODE:
                color = vicii.vbuf[c] & 0x0f;
                break;
            case VICII_EXTENDED_TEXT_MODE:
                color = ecm_color(vicii.vbuf[c], r.background_color);
                break;
            default:
                color = black ? 0 : r.background_color;
                break;
            }
            paint(x_first + 8, x_first + 8 + n - 1, color);
        }
        // The request counts once. It is dropped even when the position lay outside the 40
        // columns, or a later piece would paint the gap again.
        r.x_scroll_fill = 0;
    }
}

// A bad line that starts in mid-line while idle stores its bytes from index 0 but shows them
// further right. With a shift of 6, column 8 reads index 2; columns before the shift read index 0.
inline int shifted(int c)
{
    int i = c - vicii.vbuf_shift;
    return i < 0 ? 0 : i;
}

// The fine scroll lowered within the line: the cell at the store loses its last pixels.
inline BYTE low_bits_cleared(BYTE p)
{
    int n = ras().fg_mask_shift;
    return n > 0 ? (BYTE)(p & ~((1 << n) - 1)) : p;
}

inline void multicolor_shifted(BYTE *dst, BYTE first_before, BYTE *mask)
{
    int n = ras().fg_mask_shift;
    if (n > 0) {
        // The cell has already been drawn, so its last n pixels are put back to the colour its
        // first pixel had beforehand. With n = 2 these are pixels 6 and 7, and the mask loses its
        // two lowest bits. n must not exceed 8.
        memset(dst + 8 - n, first_before, (size_t)n);
        *mask = low_bits_cleared(*mask);
    }
}

template <int Mode>
void draw_foreground(int first, int last)
{
    raster_t &r = ras();
    BYTE *mask = r.gfx_mask + mask_offset;
    // Expects the background to be in the line already, since the text and multicolour modes write
    // just their foreground pixels. Matrix and colour bytes are taken at the shifted index, pixels
    // and mask at the real column.
    for (int c = first; c <= last; c++) {
        int i = shifted(c);
        BYTE p = foreground_pattern(Mode, i, c);
        BYTE v = vicii.vbuf[i];
        BYTE col = vicii.cbuf[i];
        BYTE *dst = cell(c);
        switch (Mode) {
        case VICII_NORMAL_TEXT_MODE:
            p = low_bits_cleared(p);
            draw_hires_fg(dst, p, col);
            mask[c] = p;
            break;
        case VICII_EXTENDED_TEXT_MODE:
            p = low_bits_cleared(p);
            // Selector 0 means the common background, which is already painted. The other three
            // cover the cell with their own colour before the character goes on top.
            if (v >> 6) {
                memset(dst, vicii.bg_color_ext[(v >> 6) - 1], 8);
            }
            draw_hires_fg(dst, p, col);
            mask[c] = p;
            break;
        case VICII_MULTICOLOR_TEXT_MODE:
            if (col & 8) {
                // Has to be read before the cell is drawn, because the drawing may overwrite this
                // pixel with a foreground colour.
                BYTE before = dst[0];
                const int k[4] = {0, vicii.bg_color_ext[0], vicii.bg_color_ext[1], col & 7};
                draw_mc_fg(dst, p, k);
                mask[c] = mc_mask_table[p];
                multicolor_shifted(dst, before, &mask[c]);
            } else {
                p = low_bits_cleared(p);
                draw_hires_fg(dst, p, col);
                mask[c] = p;
            }
            break;
        case VICII_HIRES_BITMAP_MODE:
            draw_hires(dst, p, v >> 4, v & 15);
            mask[c] = p;
            break;
        case VICII_MULTICOLOR_BITMAP_MODE: {
            BYTE before = dst[0];
            const int k[4] = {0, v >> 4, v & 15, col};
            draw_mc_fg(dst, p, k);
            mask[c] = mc_mask_table[p];
            multicolor_shifted(dst, before, &mask[c]);
            break;
        }
        case VICII_ILLEGAL_TEXT_MODE:
            memset(dst, 0, 8);
            mask[c] = (col & 8) ? mc_mask_table[p] : p;
            break;
        case VICII_ILLEGAL_BITMAP_MODE_1:
            memset(dst, 0, 8);
            mask[c] = p;
            break;
        default:
            memset(dst, 0, 8);
            mask[c] = mc_mask_table[p];
            break;
        }
    }
}

// ---- Idle state -----------------------------------------------------------------------------------

inline BYTE idle_pattern(void)
{
    // Inside the vertical border the pattern is zero, so the idle graphics set no foreground bits
    // there.
    return ras().vertical_border ? 0 : (BYTE)vicii.idle_byte;
}

void idle_draw_columns(BYTE *mask, int xs, int xe)
{
    raster_t &r = ras();
    BYTE q = idle_pattern();
    BYTE m;
    BYTE pixels[8];
    switch (r.video_mode) {
    case VICII_NORMAL_TEXT_MODE:
    case VICII_MULTICOLOR_TEXT_MODE:
    case VICII_EXTENDED_TEXT_MODE:
        draw_hires(pixels, q, 0, r.idle_background_color);
        m = q;
        break;
    case VICII_MULTICOLOR_BITMAP_MODE: {
        // Pair 00 shows the background colour and the other three show black, so set pixels can be
        // seen although the idle state supplies no matrix or colour bytes.
        const int c[4] = {r.background_color, 0, 0, 0};
        draw_mc(pixels, q, c);
        m = mc_mask_table[q];
        break;
    }
    case VICII_ILLEGAL_BITMAP_MODE_2:
        memset(pixels, 0, 8);
        m = mc_mask_table[q];
        break;
    default:
        memset(pixels, 0, 8);
        m = q;
        break;
    }
    for (int c = xs; c <= xe; c++) {
        memcpy(scratch + 8 * c, pixels, 8);
        mask[mask_offset + c] = m;
    }
    if (xe >= xs) {
        memcpy(cell(xs), scratch + 8 * xs, (size_t)(8 * (xe - xs + 1)));
    }
}

void idle_draw_line(void)
{
    idle_draw_columns(ras().gfx_mask, 0, 39);
}

void idle_draw_line_cached(raster_cache_t *cache, int xs, int xe)
{
    idle_draw_columns(mask_of(cache), xs, xe);
}

int idle_fill_cache(raster_cache_t *cache, int *xs, int *xe, int rr)
{
    raster_t &r = ras();
    BYTE *data = cache->mode_data;
    // One byte pattern fills the line, so there is no partial range: a difference in a key redraws
    // columns 0 to 39. The video mode is a key because a single idle entry serves all modes.
    const BYTE keys[4] = {(BYTE)vicii.idle_byte, (BYTE)r.background_color, (BYTE)r.idle_background_color,
                          (BYTE)r.video_mode};
    if (!rr && memcmp(data, keys, sizeof keys) == 0) {
        return 0;
    }
    memcpy(data, keys, sizeof keys);
    *xs = 0;
    *xe = 39;
    return 1;
}

void idle_draw_background(int x_first, int x_last)
{
    paint(x_first, x_last, ras().idle_background_color);
}

void idle_draw_foreground(int first, int last)
{
    BYTE q = low_bits_cleared(idle_pattern());
    BYTE *mask = ras().gfx_mask + mask_offset;
    for (int c = first; c <= last; c++) {
        draw_hires_fg(cell(c), q, 0);
        mask[c] = q;
    }
}

// Mode is fixed at compile time for the functions of a row, except for draw_background, which is
// shared and looks up the current mode when it runs.
template <int Mode>
void set_row(void)
{
    raster_modes_set(ras().modes, Mode, fill_cache<Mode>, draw_line_cached<Mode>, draw_line<Mode>, draw_background,
                     draw_foreground<Mode>);
}

}  // namespace

void vicii_draw_init(void)
{
    for (int f = 0; f < 16; f++) {
        for (int b = 0; b < 16; b++) {
            for (int n = 0; n < 16; n++) {
                for (int i = 0; i < 4; i++) {
                    // Bit 3 of the nibble is the leftmost pixel: nibble 1010 with foreground 1 and
                    // background 6 gives 1, 6, 1, 6.
                    hires_table[f][b][n][i] = (BYTE)((n & (8 >> i)) ? f : b);
                }
            }
        }
    }
    for (int k = 0; k < 256; k++) {
        BYTE m = 0;
        for (int i = 0; i < 4; i++) {
            int pair = (k >> (6 - 2 * i)) & 3;
            pair_table[k][i] = (BYTE)pair;
            if (pair & 2) {
                m |= (BYTE)(0xc0 >> (2 * i));
            }
        }
        mc_mask_table[k] = m;
    }

    set_row<VICII_NORMAL_TEXT_MODE>();
    set_row<VICII_MULTICOLOR_TEXT_MODE>();
    set_row<VICII_HIRES_BITMAP_MODE>();
    set_row<VICII_MULTICOLOR_BITMAP_MODE>();
    set_row<VICII_EXTENDED_TEXT_MODE>();
    set_row<VICII_ILLEGAL_TEXT_MODE>();
    set_row<VICII_ILLEGAL_BITMAP_MODE_1>();
    set_row<VICII_ILLEGAL_BITMAP_MODE_2>();
    raster_modes_set(ras().modes, VICII_IDLE_MODE, idle_fill_cache, idle_draw_line_cached, idle_draw_line,
                     idle_draw_background, idle_draw_foreground);
}
