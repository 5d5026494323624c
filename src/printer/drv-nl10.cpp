// "nl10": the Star NL-10 with its Commodore interface. Fonts come from the printer's ROM
// "nl10-cbm": draft glyphs of 11 columns for 8 pins, and two near-letter-quality fonts (upright
// and italic) of 23 columns in two passes, 16 half-pin rows. Every dot is a small mark of five or
// six band cells, so the picture shows the head's overlapping pins at 300 dpi. The band under the
// head is a ring: a line feed hands its top row to the output and reuses the row at the bottom.
//
// Not emulated: reverse paper feed, page length, horizontal alignment, auto-feed (logged).
// Where the printer's own rules would not end, this one does: a macro does not start a macro, a
// quote-mode string is not expanded again, and feeds that wait for a line number stop where a page
// ends.

#include "printer/drv-nl10.h"

#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/sysfile.h"
#include "video/palette.h"

namespace {

// Bytes from the computer pass through nl10_putc, which draws them as bit-image data, expands them
// as quote-mode strings or gathers them in the collector until command or escape can run them.
// Characters are looked up in a map from code to glyph number, built from the mode flags and the
// national set, and drawn as marks into the band at x. Line feeds move band rows out to the page
// and keep line_number, page_rows and feed_phase in step. The state is kept per printer, while
// ROM, fonts and palette are shared. drv_nl10_init must have loaded the ROM and allocated the
// download buffers before bytes arrive, and a change of a mode that affects the map must be
// followed by rebuild_map.
constexpr const char *ROM_NAME = "nl10-cbm";
constexpr const char *PALETTE_NAME = "mps803.zpl";
// Draft glyphs take 12 bytes each, so the 2400 bytes before the first NLQ table hold glyphs 0-199.
constexpr int ROM_DRAFT = 0;
// A is the upright font and B the italic one; 1 and 2 are the first and second pass of the head.
// Glyphs lie 24 bytes apart in each table: 5496 - 2400 = 3096 = 129 * 24, so they hold glyphs
// 0-128.
constexpr int ROM_NLQ_A1 = 2400;
constexpr int ROM_NLQ_B1 = 5496;
constexpr int ROM_NLQ_A2 = 8593;
constexpr int ROM_NLQ_B2 = 11689;
constexpr int ROM_ID = 15484;
constexpr int ROM_QUOTE_LOW = 17036;    // entry of code c (1-31) at + 2c
// The base lies 256 bytes before the first entry in use: code 128 is at 16844 + 256 = 17100, right
// behind the entry of code 31 at 17036 + 62 = 17098.
constexpr int ROM_QUOTE_HIGH = 16844;   // entry of code c (128-159) at + 2c
// An attribute byte and 11 columns. In the attribute, bit 7 set keeps the glyph at normal height
// and clear lowers it by one pin; bits 4-6 and 0-3 are the first column and the end column for
// proportional print.
constexpr int DRAFT_BYTES = 12;
// An attribute byte, 23 columns of the first pass and 23 of the second.
constexpr int NLQ_BYTES = 47;
constexpr int DOWNLOAD_CODES = 96;
// Two blank rows at the top of a page and 3168 rows of lines: 66 lines of 48 rows at the default
// spacing.
constexpr int PAGE_BODY_END = 3170;
// Long enough for the longest commands: an NLQ download ends at collector position 5 + 47 - 1 =
// 51, a full tab list at position 42.
constexpr int COLLECTOR_SIZE = 60;

// The identification is 19 characters and a 0xFF.
const BYTE rom_id[20] = {'S', 'T', 'A', 'R', ' ', 'N', 'L', '-', '1', '0', 'C', ' ',
                         'V', 'E', 'R', ' ', '1', '.', '1', 0xff};

BYTE rom[NL10_ROM_SIZE];
BYTE nlq_font_a[NL10_NLQ_GLYPHS][NLQ_BYTES];
BYTE nlq_font_b[NL10_NLQ_GLYPHS][NLQ_BYTES];
palette_t *palette;
log_t nl10_log = LOG_DEFAULT;
nl10_state_t states[PRINTER_COUNT];

const char *const color_names[] = {"Black", "White"};

// ---- Character map ----

void fill(BYTE *map, int from, int to, int glyph)
{
    for (int c = from; c <= to; c++) {
        map[c] = (BYTE)(glyph + c - from);
    }
}

// The high half shared by the ASCII map and the Commodore lower-case map.
void fill_high_letters(BYTE *map)
{
    map[160] = 32;
    fill(map, 161, 168, 167);
    map[169] = 199;
    fill(map, 170, 191, 176);
    map[192] = 134;
    fill(map, 193, 218, 65);
    fill(map, 219, 223, 129);
    map[224] = 32;
    fill(map, 225, 232, 167);
    map[233] = 199;
    fill(map, 234, 254, 176);
    map[255] = 132;
}

// Map 0 is ASCII, 1 Commodore upper case with graphics, 2 Commodore lower case, where codes 65-90
// give the small letters and 97-122 the capitals. Codes not filled in keep NL10_NO_GLYPH: they
// draw nothing and have width 0.
void base_map(BYTE *map, int which)
{
    memset(map, NL10_NO_GLYPH, 256);
    switch (which) {
    case 0:
        fill(map, 32, 126, 32);
        map[127] = 32;
        fill_high_letters(map);
        break;
    case 1:
        fill(map, 32, 91, 32);
        map[92] = 6;
        map[93] = 93;
        fill(map, 94, 95, 127);
        fill(map, 96, 127, 134);
        map[160] = 32;
        fill(map, 161, 191, 167);
        fill(map, 192, 223, 134);
        map[224] = 32;
        fill(map, 225, 254, 167);
        map[255] = 164;
        break;
    default:
        fill(map, 32, 64, 32);
        fill(map, 65, 90, 97);
        map[91] = 91;
        map[92] = 6;
        map[93] = 93;
        fill(map, 94, 95, 127);
        map[96] = 134;
        fill(map, 97, 122, 65);
        fill(map, 123, 127, 129);
        fill_high_letters(map);
        break;
    }
}

// The codes whose glyphs depend on the national set. The columns of the tables below run in this
// order, so a change of order here has to be made there too.
const BYTE intl_codes[14] = {35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 219, 220, 221, 222};

// One row for each national set, holding glyph numbers: in set 3, code 91 is the fourth entry of
// intl_codes and gets glyph 18.
const BYTE intl_ascii[8][14] = {
    {35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 129, 130, 131, 132},
    {35, 36, 64, 91, 92, 93, 123, 124, 125, 126, 123, 124, 125, 126},
    {35, 36, 16, 23, 24, 25, 26, 27, 28, 17, 26, 27, 28, 17},
    {35, 36, 64, 18, 20, 13, 19, 21, 14, 126, 19, 21, 14, 126},
    {35, 36, 0, 5, 15, 16, 30, 2, 1, 22, 30, 2, 1, 22},
    {35, 11, 29, 23, 24, 13, 26, 27, 14, 28, 26, 27, 14, 28},
    {35, 36, 64, 5, 92, 30, 0, 3, 1, 4, 0, 3, 1, 4},
    {12, 36, 64, 7, 9, 8, 22, 10, 125, 126, 22, 10, 125, 126},
};

// The upper-case map takes only the first six codes from a table; the other eight hold graphics
// that are the same in all sets.
const BYTE intl_cbm_upper[8][6] = {
    {35, 36, 64, 91, 6, 93}, {35, 36, 64, 91, 92, 93}, {35, 36, 16, 23, 24, 25}, {35, 36, 64, 18, 20, 13},
    {35, 36, 0, 5, 15, 16},  {35, 11, 29, 23, 24, 13}, {35, 36, 64, 5, 92, 30},  {12, 36, 64, 7, 9, 8},
};

// Set 0 in lower case needs a row of its own because code 92 shows glyph 6 there, not glyph 92 as
// in ASCII. The other sets share the ASCII rows.
const BYTE intl_cbm_lower_0[14] = {35, 36, 64, 91, 6, 93, 129, 130, 131, 132, 129, 130, 131, 132};

// ---- Band and paper ----

BYTE *band_row(nl10_state_t *s, int r)
{
    return s->band[(s->band_top + r) % NL10_BAND];
}

// Marks outside the band or the paper's width are dropped, so the drawing code can place dots near
// an edge without tests of its own.
void mark_cell(nl10_state_t *s, int r, int x)
{
    if (r >= 0 && r < NL10_BAND && x >= 0 && x < NL10_COLS) {
        band_row(s, r)[x] = 1;
    }
}

// The five-cell mark, for a dot centred on one cell column.
void mark_plus(nl10_state_t *s, int r, int x)
{
    mark_cell(s, r, x - 1);
    mark_cell(s, r, x);
    mark_cell(s, r, x + 1);
    mark_cell(s, r - 1, x);
    mark_cell(s, r + 1, x);
}

// The six-cell mark, two cells wide, for a dot whose centre falls between columns x and x + 1.
// Mixing both marks gives steps of half a cell, such as the 2.5 cells between draft columns.
void mark_block(nl10_state_t *s, int r, int x)
{
    for (int dr = -1; dr <= 1; dr++) {
        mark_cell(s, r + dr, x);
        mark_cell(s, r + dr, x + 1);
    }
}

void output_band_row(nl10_state_t *s, printer_id_t prnr)
{
    BYTE *row = band_row(s, 0);
    for (int x = 0; x < NL10_COLS; x++) {
        output_select_putc(prnr, row[x] ? '*' : ' ');
    }
    output_select_putc(prnr, '\n');
    // The row has to be blank before band_top moves on, because it then becomes the bottom row of
    // the band and takes new marks.
    memset(row, 0, NL10_COLS);
    s->band_top = (s->band_top + 1) % NL10_BAND;
}

// One row off the band onto the page; 1 when it ended the page.
int emit_row(nl10_state_t *s, printer_id_t prnr)
{
    // A page starts with two blank rows that do not come from the band.
    while (s->page_rows < 2) {
        output_select_putc(prnr, '\n');
        s->page_rows++;
    }
    output_band_row(s, prnr);
    s->page_rows++;
    // The rest of the page is filled with blank rows. The band is not emptied, so marks below the
    // row just sent appear at the top of the next page.
    if (s->page_rows >= PAGE_BODY_END) {
        for (; s->page_rows < NL10_PAGE_ROWS; s->page_rows++) {
            output_select_putc(prnr, '\n');
        }
        s->line_number = 0;
        s->feed_phase = 0;
        s->page_rows = 0;
        return 1;
    }
    return 0;
}

// ---- Fonts ----

void build_nlq_fonts(void)
{
    // The two passes of a glyph are joined into one record. The second pass has no attribute byte,
    // so 23 of its 24 bytes are copied.
    for (int k = 0; k <= 128; k++) {
        memcpy(nlq_font_a[k], rom + ROM_NLQ_A1 + 24 * k, 24);
        memcpy(nlq_font_a[k] + 24, rom + ROM_NLQ_A2 + 24 * k, 23);
        memcpy(nlq_font_b[k], rom + ROM_NLQ_B1 + 24 * k, 24);
        memcpy(nlq_font_b[k] + 24, rom + ROM_NLQ_B2 + 24 * k, 23);
    }
    // The NLQ tables stop at glyph 128, so higher glyphs are made from draft ones. Draft columns
    // 0, 2, 4 up to 10 are used: column 2m goes to NLQ columns 4m and 4m + 2 in both passes, which
    // doubles it in width and height. Upright and italic come out the same.
    for (int k = 129; k < NL10_NLQ_GLYPHS; k++) {
        const BYTE *d = rom + ROM_DRAFT + DRAFT_BYTES * k;
        BYTE g[NLQ_BYTES] = {};
        g[0] = (d[0] & 0x80) ? 0xff : 0;
        for (int m = 0; m < 6; m++) {
            const BYTE b = d[1 + 2 * m];
            g[1 + 4 * m] = g[3 + 4 * m] = g[24 + 4 * m] = g[26 + 4 * m] = b;
        }
        memcpy(nlq_font_a[k], g, NLQ_BYTES);
        memcpy(nlq_font_b[k], g, NLQ_BYTES);
    }
}

// Pin 0 is the top one, in bit 7.
int draft_pins_bit(const BYTE *g, int column, int pin)
{
    return (g[1 + column] >> (7 - pin)) & 1;
}

// The passes interlace: even rows come from the first and odd rows from the second. Row 5 is pin 2
// of the second pass, bit 5 of byte 24 + column.
int nlq_dot(const BYTE *g, int column, int row)
{
    const BYTE b = (row & 1) ? g[24 + column] : g[1 + column];
    return (b >> (7 - row / 2)) & 1;
}

// The two expanded flags count once even when both are set. With sizes of 1, 2 and 4 the factor is
// 1, 2, 4 or 8.
int width_factor(const nl10_state_t *s)
{
    return ((s->mode & (NL10_EXPANDED | NL10_EXPANDED_LINE)) ? 2 : 1) * s->size;
}

// ---- The print head ----

void draw_underline(nl10_state_t *s, int from, int to, int row)
{
    // Dots sit where the absolute position leaves 1 when divided by 4, not at a distance from the
    // character's start, so the lines under neighbouring characters join evenly.
    for (int x = from; x <= to; x++) {
        if (x % 4 == 1) {
            mark_block(s, row, x);
        }
    }
}

// Also NLQ super- and subscript, which print as draft with the NLQ-only modes taken as clear.
void draw_draft(nl10_state_t *s, const BYTE *g, int mode)
{
    // The modes come from the parameter and not from s->mode, because draw_char passes a reduced
    // set for NLQ super- and subscript. Size and expanded print still come from the state.
    const int w = width_factor(s);
    // Emphasized or double-strike print switches condensed off, and condensed takes precedence
    // over elite.
    const bool condensed = (mode & NL10_CONDENSED) && !(mode & (NL10_EMPHASIZED | NL10_DOUBLE_STRIKE));
    const bool elite = !condensed && (mode & NL10_ELITE);
    // Pins are four band rows apart, or two for super- and subscript, which halves the height. A
    // subscript starts 16 rows lower, in the bottom half of the line.
    const int pitch = (mode & (NL10_SUPERSCRIPT | NL10_SUBSCRIPT)) ? 2 : 4;
    const int offset = (mode & NL10_SUBSCRIPT) ? 16 : 0;
    const bool underline = (mode & NL10_UNDERLINE) != 0;
    int first = 0;
    int last = 10;
    // The attribute limits the columns drawn: a first column of 1 and an end of 10 print columns 1
    // to 9. The limit of 10 keeps reads inside the glyph's 12 bytes.
    if (mode & NL10_PROPORTIONAL) {
        first = (g[0] >> 4) & 7;
        last = (g[0] & 15) - 1;
        if (last > 10) {
            last = 10;
        }
    }
    // Part 1 prints the top four pins and part 2 the bottom four, for tall characters made in two
    // lines; part 0 prints the whole glyph.
    const int pin_from = s->size_part == 2 ? 4 : 0;
    const int pin_to = s->size_part == 1 ? 3 : 7;
    const int descender = (g[0] & 0x80) ? 0 : 1;
    // Emphasized print strikes each dot again a little to the right, double strike again two rows
    // lower.
    const int passes_e = (mode & NL10_EMPHASIZED) ? 2 : 1;
    const int passes_d = (mode & NL10_DOUBLE_STRIKE) ? 2 : 1;
    const int x_before = s->x;

    for (int c = first; c <= last; c++) {
        for (int p = pin_from; p <= pin_to; p++) {
            if (!draft_pins_bit(g, c, p)) {
                continue;
            }
            const int index = p + descender;
            for (int e = 0; e < passes_e; e++) {
                for (int d = 0; d < passes_d; d++) {
                    for (int v = 0; v < s->size; v++) {
                        // A lowered glyph's last pin falls on the underline's row, 8 * size *
                        // pitch + offset + 1. It is left out there, because the underline has its
                        // own dot spacing.
                        if (underline && index == 8 && v == 0) {
                            continue;
                        }
                        const int r = offset + 1 + 2 * d + (index * s->size + v) * pitch;
                        for (int h = 0; h < w; h++) {
                            if (condensed) {
                                if (w == 1 && (c + e) % 2) {
                                    mark_block(s, r, s->x + e - 1);
                                } else {
                                    mark_plus(s, r, s->x + 2 * e + 3 * h);
                                }
                            } else if (elite) {
                                mark_plus(s, r, s->x + 3 * e + 4 * h);
                            } else if (w == 1 && (c + e) % 2) {
                                mark_block(s, r, s->x + 2 * e);
                            } else {
                                mark_plus(s, r, s->x + 5 * h + 3 * e);
                            }
                        }
                    }
                }
            }
        }
        // Column steps alternate to average a fraction of a cell. At normal width steps of 2 and 3
        // make 27 cells over 11 columns, and the gap of 3 below gives 30 cells, or 10 characters
        // to an inch. Elite makes 11 * 2 + 3 = 25, or 12 to an inch.
        if (condensed) {
            s->x += w == 1 ? 2 - c % 2 : 3 * (w / 2);
        } else if (elite) {
            s->x += 2 * w;
        } else {
            s->x += w == 1 ? 2 + c % 2 : 5 * (w / 2);
        }
    }
    // Condensed columns take 17 cells at normal width; one more cell at every fifth character,
    // counted by column_count, brings the average to 17.2.
    if (condensed) {
        s->x += w / 2 + (s->column_count % 5 == 0 ? w : 0);
    } else if (elite) {
        s->x += 3 * w;
    } else {
        s->x += 3 * w - w / 2;
    }
    // Drawn last, when x has passed the gap, so the line also runs under the space between
    // characters.
    if (underline) {
        draw_underline(s, x_before, s->x, 8 * pitch * s->size + offset + 1);
    }
}

// Each glyph column is struck w times and each row size times. The 16 half-pin rows are two band
// rows apart, so the glyph is as tall as a draft one but has twice the vertical detail.
void draw_nlq(nl10_state_t *s, const BYTE *g)
{
    const int w = width_factor(s);
    const int row_from = s->size_part == 2 ? 8 : 0;
    const int row_to = s->size_part == 1 ? 7 : 15;
    const int descender = (g[0] & 0x80) ? 0 : 1;
    const bool underline = (s->mode & NL10_UNDERLINE) != 0;
    const int x_before = s->x;

    for (int j = 0; j < 23; j++) {
        for (int k = 0; k < w; k++) {
            for (int r = row_from; r <= row_to; r++) {
                if (!nlq_dot(g, j, r)) {
                    continue;
                }
                const int index = r + descender;
                for (int v = 0; v < s->size; v++) {
                    // Row index 16 is where the underline runs, at 32 * size + 1, so a lowered
                    // glyph's dot is left out there.
                    if (underline && index == 16 && v == 0) {
                        continue;
                    }
                    const int row = 2 * (index * s->size + v) + 1;
                    if (w == 1 && (j % 4 == 0 || j % 4 == 1)) {
                        mark_block(s, row, s->x);
                    } else {
                        mark_plus(s, row, s->x + k - w / 2);
                    }
                }
            }
            // One step in four is two cells: at w = 1 the 23 columns take 23 + 6 = 29 cells, and
            // the gap of w after them makes 30, the same pitch as draft.
            s->x += (k + w * j) % 4 == 1 ? 2 : 1;
        }
    }
    s->x += w;
    if (underline) {
        draw_underline(s, x_before, s->x, 32 * s->size + 1);
    }
}

void draw_reversed(nl10_state_t *s, const BYTE *g)
{
    const int w = width_factor(s);
    // White on black: the 12 struck columns lie around the glyph's 11. A background dot is printed
    // only if the glyph columns on both sides of it are empty at that pin, which keeps the strokes
    // open; the two outer columns have one neighbour. Steps of 2 and 3 make 30 cells at normal
    // width.
    for (int i = 0; i < 12; i++) {
        for (int rep = 0; rep < w; rep++) {
            for (int p = 0; p < 7; p++) {
                const BYTE bit = (BYTE)(0x80 >> p);
                bool dot;
                if (i == 0) {
                    dot = !(g[1] & bit);
                } else if (i == 11) {
                    dot = !(g[11] & bit);
                } else {
                    dot = !(g[i + 1] & bit) && !(g[i] & bit);
                }
                if (dot) {
                    if (i % 2) {
                        mark_block(s, 4 * p + 1, s->x);
                    } else {
                        mark_plus(s, 4 * p + 1, s->x);
                    }
                }
            }
            s->x += 2 + (w * i + rep) % 2;
        }
    }
}

// The pointer leads into the ROM, the built fonts or the download buffers, so callers must not
// free it. Null means that nothing is to be drawn, either because the code has no glyph or because
// the glyph number is beyond the NLQ fonts.
const BYTE *glyph_in_mode(const nl10_state_t *s, BYTE code, int mode)
{
    const BYTE g = s->char_map[code];
    if (g == NL10_NO_GLYPH) {
        return nullptr;
    }
    // Downloads replace codes 32-127 only, and this is decided after the map lookup: a code the
    // map leaves empty stays empty even when a character was downloaded for it.
    const bool downloaded = (mode & NL10_DOWNLOADED) && code >= 32 && code <= 127;
    if (mode & NL10_NLQ) {
        if (downloaded) {
            return s->download_nlq + NLQ_BYTES * (code - 32);
        }
        if (g >= NL10_NLQ_GLYPHS) {
            return nullptr;
        }
        return (mode & NL10_ITALIC) ? nlq_font_b[g] : nlq_font_a[g];
    }
    if (downloaded) {
        return s->download_draft + DRAFT_BYTES * (code - 32);
    }
    return rom + ROM_DRAFT + DRAFT_BYTES * g;
}

void draw_char(nl10_state_t *s, BYTE c)
{
    if (s->mode & NL10_NLQ) {
        if (s->mode & (NL10_SUPERSCRIPT | NL10_SUBSCRIPT)) {
            // A draft glyph, drawn as if NLQ, elite, condensed and the modes from italic up were off.
            const int draft_mode = s->mode & ~(NL10_NLQ | NL10_ELITE | NL10_CONDENSED) & 0xff;
            const BYTE *g = glyph_in_mode(s, c, draft_mode);
            if (g != nullptr) {
                draw_draft(s, g, draft_mode);
            }
        } else if (const BYTE *g = glyph_in_mode(s, c, s->mode)) {
            draw_nlq(s, g);
        }
    } else if (const BYTE *g = glyph_in_mode(s, c, s->mode)) {
        // Reverse print exists for draft only; in NLQ mode the flag has no effect.
        if (s->mode & NL10_CBM_REVERSE) {
            draw_reversed(s, g);
        } else {
            draw_draft(s, g, s->mode);
        }
    }
    // Counted even when no glyph was drawn. The count sets where condensed print adds its extra
    // cell.
    s->column_count++;
}

// n: the count before it goes down (the phase counter in mode 0x82).
void draw_bitimage(nl10_state_t *s, BYTE b, int mode, int n)
{
    auto pin_row = [](int k) { return 4 * k + 1; };
    // The counted modes use eight pins with bit 7 at the top. Here n tells the place in a
    // repeating group of columns, which decides where steps are longer and which mark fits the
    // fraction.
    if (mode >= 1 && mode <= 6) {
        for (int k = 0; k < 8; k++) {
            if (!((b >> (7 - k)) & 1)) {
                continue;
            }
            const int r = pin_row(k);
            switch (mode) {
            case 1: mark_plus(s, r, s->x); break;
            case 2: (n % 2 == 0) ? mark_block(s, r, s->x) : mark_plus(s, r, s->x); break;
            case 3: (n % 4 == 0) ? mark_block(s, r, s->x) : mark_plus(s, r, s->x); break;
            case 4: (n % 4 == 3) ? mark_block(s, r, s->x) : mark_plus(s, r, s->x); break;
            case 5:
                mark_plus(s, r, s->x);
                if (n % 6 == 0) {
                    mark_plus(s, r, s->x + 1);
                }
                break;
            default: (n % 3 == 2) ? mark_plus(s, r, s->x) : mark_block(s, r, s->x); break;
            }
        }
        // Average steps are 5 cells in mode 1, 2.5 in 2, 1.25 in 3, 3.75 in 4, 25/6 in 5 and 10/3
        // in 6. At 300 cells to an inch these are 60, 120, 240, 80, 72 and 90 columns to an inch.
        switch (mode) {
        case 1: s->x += 5; break;
        case 2: s->x += 3 - n % 2; break;
        case 3: s->x += n % 4 == 0 ? 2 : 1; break;
        case 4: s->x += n % 4 == 0 ? 3 : 4; break;
        case 5: s->x += n % 6 == 0 ? 5 : 4; break;
        default: s->x += n % 3 == 0 ? 4 : 3; break;
        }
        return;
    }
    // The open-ended modes use seven pins with bit 0 at the top, the other way round from the
    // counted ones. Mode 0xc1 prints the dots whose bits are clear.
    for (int k = 0; k < 7; k++) {
        const bool set = (b >> k) & 1;
        if (set == (mode == 0xc1)) {
            continue;
        }
        if (mode == 0x82 && n % 2 == 0) {
            mark_block(s, pin_row(k), s->x);
        } else {
            mark_plus(s, pin_row(k), s->x);
        }
    }
    if (mode == 0x82) {
        s->x += 3 - n % 2;
        // These modes have no length, so the counter is free to count columns upwards; its lowest
        // bit alternates the steps of 2 and 3.
        s->bitimage_count++;
    } else {
        s->x += 5;
    }
}

}  // namespace

nl10_state_t *nl10_state(printer_id_t prnr)
{
    return &states[prnr];
}

// Sets the power-on print settings. The page position (page_rows and feed_phase), the downloaded
// characters and the macro keep their values, so a reset in mid-page does not start a new page.
void nl10_reset_state(nl10_state_t *s)
{
    memset(s->band, 0, sizeof s->band);
    s->band_top = 0;
    for (int i = 0; i < 40; i++) {
        // Stops at 8, 16, 24 and so on, counted in characters from the left margin. A zero ends
        // the list, which is what 256 becomes in a BYTE, so 248 is the last stop.
        s->htabs[i] = (BYTE)(8 * (i + 1));
    }
    s->htabs[40] = 0;
    memset(s->vtabs, 0, sizeof s->vtabs);
    s->size = 1;
    // The margins are 2400 cells apart: 80 characters of 30 cells, with 16 cells free on the left.
    s->margin_left = 16;
    s->margin_right = 2416;
    s->margin_top = 0;
    s->skip_lines = 0;
    s->x = 16;
    s->column_count = 0;
    s->line_number = 1;
    s->mode = 0;
    s->bitimage_mode = 0;
    s->line_spacing = 36;
}

// The mode flags must be up to date before the call. The order of steps matters: the base map
// comes first, then the national glyphs over it, then the slashed zero, so that no earlier step
// undoes a later choice.
void nl10_select_charmap(nl10_state_t *s, int international_set)
{
    s->international_set = international_set;
    const int set = international_set & 7;
    BYTE *map = s->char_map;
    if (s->mode & NL10_ASCII) {
        base_map(map, 0);
        for (int i = 0; i < 14; i++) {
            map[intl_codes[i]] = intl_ascii[set][i];
        }
    } else if (!(s->mode & NL10_CBM_LOWERCASE)) {
        base_map(map, 1);
        for (int i = 0; i < 6; i++) {
            map[intl_codes[i]] = intl_cbm_upper[set][i];
        }
        // Codes 123-126 and 219-222 both get the graphics 161-164, whatever the national set.
        for (int i = 6; i < 14; i++) {
            map[intl_codes[i]] = (BYTE)(161 + (i - 6) % 4);
        }
    } else {
        base_map(map, 2);
        const BYTE *row = set == 0 ? intl_cbm_lower_0 : intl_ascii[set];
        for (int i = 0; i < 14; i++) {
            map[intl_codes[i]] = row[i];
        }
    }
    if (s->mode & NL10_SLASHED_ZERO) {
        map[(BYTE)'0'] = 31;
    }
}

const BYTE *nl10_glyph(const nl10_state_t *s, BYTE code)
{
    return glyph_in_mode(s, code, s->mode);
}

// Width in band cells, for margins and tab stops; drawing moves x by its own steps. A code without
// a glyph returns 0 and so adds nothing at the right margin.
double nl10_char_width(const nl10_state_t *s, BYTE code, int ignore_proportional)
{
    const BYTE *g = nl10_glyph(s, code);
    if (g == nullptr) {
        return 0;
    }
    double w;
    if (s->mode & NL10_NLQ) {
        w = 30;
    } else if (s->mode & NL10_ELITE) {
        w = (s->mode & NL10_CONDENSED) ? 15 : 25;
    } else {
        w = (s->mode & NL10_CONDENSED) ? 17.5 : 30;
    }
    if ((s->mode & NL10_PROPORTIONAL) && !(s->mode & NL10_NLQ) && !ignore_proportional) {
        // The fixed pitch covers 11 columns, so a glyph gets its share of it and one cell more:
        // columns 1 to 9 take 30 / 11 * 9 + 1, about 25.5 cells.
        w = w / 11 * ((g[0] & 15) - ((g[0] >> 4) & 7)) + 1;
    }
    if (s->mode & (NL10_EXPANDED | NL10_EXPANDED_LINE)) {
        w *= 2;
    }
    return w * s->size;
}

int nl10_line_feed(nl10_state_t *s, printer_id_t prnr)
{
    int page_ended = 0;
    // Spacing units become 1, 2 and 1 rows in turn, four rows for three units, so the default 36
    // feeds 48 rows. feed_phase carries over between feeds, which keeps the ratio exact even for
    // single-unit spacings.
    for (int i = 0; i < s->line_spacing; i++) {
        const int q = s->feed_phase % 3;
        s->feed_phase++;
        for (int n = q == 1 ? 2 : 1; n > 0; n--) {
            page_ended |= emit_row(s, prnr);
        }
    }
    // Counted even with a spacing of 0, so the loops that wait for a line number still come to an
    // end. After a page end the count becomes 1.
    s->line_number++;
    return page_ended;
}

void nl10_form_feed(nl10_state_t *s, printer_id_t prnr)
{
    // Unlike a line feed, this sends the whole band, so marks still under the head land on the
    // page that is ending. The rest of the page follows as blank rows. x stays where it is.
    for (int r = 0; r < NL10_BAND; r++) {
        output_band_row(s, prnr);
    }
    for (int n = s->page_rows + NL10_BAND; n < NL10_PAGE_ROWS; n++) {
        output_select_putc(prnr, '\n');
    }
    s->line_number = 1;
    s->page_rows = 0;
    s->feed_phase = 0;
}

namespace {

// ---- The interpreter ----

bool is_ascii_mode(const nl10_state_t *s)
{
    return (s->mode & NL10_ASCII) != 0;
}

// A flag argument: 0 or "0" off, 1 or "1" on, anything else no change.
void set_flag(nl10_state_t *s, BYTE n, int bit)
{
    if (n == 0 || n == '0') {
        s->mode &= ~bit;
    } else if (n == 1 || n == '1') {
        s->mode |= bit;
    }
}

// The width of one text column in the present modes. Proportional print is ignored so that tabs
// and margins lie on a regular grid.
double space_width(const nl10_state_t *s)
{
    return nl10_char_width(s, ' ', 1);
}

void rebuild_map(nl10_state_t *s)
{
    nl10_select_charmap(s, s->international_set);
}

void feed_to_line(nl10_state_t *s, printer_id_t prnr, int line)
{
    // line_number starts again when a page ends, so the loop has to stop there or it could run on
    // through further pages.
    while (s->line_number < line) {
        if (nl10_line_feed(s, prnr)) {
            break;
        }
    }
}

void vertical_tab(nl10_state_t *s, printer_id_t prnr)
{
    // Stops are stored in rising order; the first value that is not above the one before it,
    // normally 0, ends the list.
    auto first_stop_above = [s](int value) {
        int previous = 0;
        for (int i = 0; i < 41; i++) {
            if (s->vtabs[i] <= previous) {
                break;
            }
            if (s->vtabs[i] > value) {
                return (int)s->vtabs[i];
            }
            previous = s->vtabs[i];
        }
        return -1;
    };
    int stop = first_stop_above(s->line_number);
    // Below the last stop, printing goes on at the first stop of the next page that lies under the
    // top margin. Without stops this is a plain form feed.
    if (stop < 0) {
        nl10_form_feed(s, prnr);
        stop = first_stop_above(s->margin_top);
    }
    if (stop >= 0) {
        feed_to_line(s, prnr, stop);
    }
}

void horizontal_tab(nl10_state_t *s)
{
    const double w = space_width(s);
    for (int i = 0; i < 41 && s->htabs[i] != 0; i++) {
        // Stops are held in characters, so their place on the paper follows the present pitch:
        // stop 8 is at 8 * 30 + 16 = 256 with the default settings. If no stop lies between x and
        // the right margin, the head stays.
        const int p = (int)(w * s->htabs[i]) + s->margin_left;
        if (s->x < p && p < s->margin_right) {
            s->x = p;
            return;
        }
    }
}

// The bytes after ESC "D" or ESC "B" from collector position 2 on; true when the command is over.
bool collect_tabs(nl10_state_t *s, BYTE *tabs)
{
    // i counts the stops collected before this byte. Rising values are collected; the first one
    // that does not rise, or a value after 40 stops, ends the list and is not stored. After ESC
    // "D" the bytes 5, 10, 0 give the stops 5 and 10.
    const int i = s->collector_count - 2;
    const BYTE c = s->collector[s->collector_count];
    if (i == 0 || (i < 40 && c > s->collector[s->collector_count - 1])) {
        return false;
    }
    memcpy(tabs, s->collector + 2, (size_t)i);
    tabs[i] = 0;
    return true;
}

// Fills both download buffers, draft and NLQ, whatever the mode. Glyphs are taken through the
// character map in force now, so a later change of map does not alter them. The NLQ copies are
// upright.
void copy_rom_characters(nl10_state_t *s)
{
    for (int c = 32; c <= 127; c++) {
        const BYTE g = s->char_map[c];
        BYTE *draft = s->download_draft + DRAFT_BYTES * (c - 32);
        BYTE *nlq = s->download_nlq + NLQ_BYTES * (c - 32);
        // A code without glyph gets an empty one.
        if (g == NL10_NO_GLYPH) {
            memset(draft, 0, DRAFT_BYTES);
        } else {
            memcpy(draft, rom + ROM_DRAFT + DRAFT_BYTES * g, DRAFT_BYTES);
        }
        if (g >= NL10_NLQ_GLYPHS) {
            memset(nlq, 0, NLQ_BYTES);
        } else {
            memcpy(nlq, nlq_font_a[g], NLQ_BYTES);
        }
    }
}

// A dot of a column that is also in the column before is not printable: it is taken out.
void remove_adjacent_dots(BYTE *columns, int from, int to, int skip)
{
    // Works from left to right on the columns as already changed, so a dot in three columns
    // running keeps its first and third. Column k + 1 is read too, so "to" is one below the last
    // column.
    for (int k = from; k <= to; k++) {
        if (k == skip) {
            continue;
        }
        for (int b = 0; b < 8; b++) {
            const BYTE bit = (BYTE)(1 << b);
            if ((columns[k] & bit) && (columns[k + 1] & bit)) {
                columns[k + 1] &= (BYTE)~bit;
                log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", (unsigned int)(k + 1), (unsigned int)(b + 1));
            }
        }
    }
}

// ESC "&" z first last: each character's attribute and data follow the header at position 5.
// The collector holds one character at a time, so no download overflows it. True when done.
bool collect_download(nl10_state_t *s)
{
    constexpr int HEADER = 5;
    // Positions 0-4 hold ESC, "&", z, the first and the last code. Position 3 moves on with each
    // character, so it is the code now being collected. After a character the counter is set back
    // to 4, and nl10_putc adds one, which puts the next byte at 5 again. The draft or NLQ mode
    // decides the length.
    if (s->collector_count < HEADER - 1) {
        return false;
    }
    const bool nlq = (s->mode & NL10_NLQ) != 0;
    const int length = nlq ? NLQ_BYTES : DRAFT_BYTES;
    if (s->collector_count < HEADER - 1 + length) {
        return false;
    }
    BYTE glyph[NLQ_BYTES];
    memcpy(glyph, s->collector + HEADER, (size_t)length);
    const BYTE code = s->collector[3];
    if (nlq) {
        // Index 23 is the last column of the first pass and 24 the first of the second. They are
        // not neighbours on paper, so that pair is left out.
        remove_adjacent_dots(glyph, 1, 45, 23);
    } else {
        // The end column must be 4-11 and at least 4 above the start. Otherwise the attribute
        // becomes start 0, end 10, and only the height bit is kept.
        const unsigned int e = glyph[0] & 15;
        const unsigned int start = (glyph[0] >> 4) & 7;
        bool bad = false;
        if (e < 4 || e > 11) {
            log_warning(nl10_log, "Illegal prop-end value: %u\n", e);
            bad = true;
        }
        if ((int)e - (int)start < 4) {
            log_warning(nl10_log, "Illegal character width: (s=%u, e=%u)\n", start, e);
            bad = true;
        }
        if (bad) {
            glyph[0] = (BYTE)((glyph[0] & 0x80) + 10);
        }
        remove_adjacent_dots(glyph, 1, 10, -1);
    }
    // Characters outside the buffers' range are still collected to their full length, so their
    // data bytes are not taken for text, but they are not stored.
    if (code >= 32 && code <= 127) {
        BYTE *set = nlq ? s->download_nlq : s->download_draft;
        memcpy(set + length * (code - 32), glyph, (size_t)length);
    }
    const BYTE next = (BYTE)(code + 1);
    s->collector[3] = next;
    if (next > s->collector[4]) {
        return true;
    }
    // The next character is collected at the same place.
    s->collector_count = HEADER - 1;
    return false;
}

void run_macro(nl10_state_t *s, printer_id_t prnr)
{
    BYTE macro[16];
    // Runs from a copy, because the macro can itself contain the command that defines a new macro.
    // It ends at a 30 or after 16 bytes.
    memcpy(macro, s->macro, sizeof macro);
    s->in_macro = 1;
    for (BYTE b : macro) {
        if (b == 30) {
            break;
        }
        nl10_putc(s, prnr, b);
    }
    s->in_macro = 0;
}

void warn_not_implemented(const char *what, int n, const BYTE *args)
{
    switch (n) {
    case 2: log_warning(nl10_log, "Command '%s' (%i %i) not implemented.", what, args[0], args[1]); break;
    case 3: log_warning(nl10_log, "Command '%s' (%i %i %i) not implemented.", what, args[0], args[1], args[2]); break;
    default:
        log_warning(nl10_log, "Command '%s' (%i %i %i %i) not implemented.", what, args[0], args[1], args[2], args[3]);
        break;
    }
}

void start_bitimage(nl10_state_t *s, int mode, int count)
{
    s->bitimage_count = count;
    // A picture of no columns must not switch the mode on: nl10_putc would take the next byte as
    // data before it looks at the count.
    s->bitimage_mode = count != 0 ? mode : 0;
}

// An escape sequence with its arguments in the collector; true when it is complete and done.
bool escape(nl10_state_t *s, printer_id_t prnr)
{
    // Called again for each byte of the sequence, with n the position of the newest one: a[1] is
    // the command and a[2] its first argument. Until the last argument is in, a case returns false
    // without changing anything; ESC "K" needs two and acts at n = 3.
    const int n = s->collector_count;
    if (n < 1) {
        return false;
    }
    const BYTE *a = s->collector;
    const BYTE code = a[1];
    // Arguments still to come.
    auto need = [n](int count) { return n < 1 + count; };

    if (code < 10 || code > 126) {
        log_warning(nl10_log, "Unsupported escape-sequence: %i %i", 27, code);
        return true;
    }
    switch (code) {
    case 10:
        warn_not_implemented("reverse paper one line", 2, a);
        return true;
    case 12:
        warn_not_implemented("reverse paper to top of page", 2, a);
        return true;
    case 15:
        s->mode |= NL10_EXPANDED;
        return true;
    case 16: {
        if (need(2)) {
            return false;
        }
        // The position counts steps of 5 cells, 60 to an inch, high byte first. The limit of 479
        // keeps the head on the paper, at 5 * 479 + 16 = 2411.
        int pos = 256 * a[2] + a[3];
        s->x = 5 * (pos < 479 ? pos : 479) + 16;
        return true;
    }
    case 18:
        if (!is_ascii_mode(s)) {
            s->bitimage_mode = 0xc1;
        }
        return true;
    case 25:
        if (need(1)) {
            return false;
        }
        warn_not_implemented("auto-feed mode control", 3, a);
        return true;
    case '!':
        if (need(1)) {
            return false;
        }
        s->mode &= ~(NL10_ELITE | NL10_CONDENSED | NL10_EXPANDED | NL10_UNDERLINE);
        if (a[2] & 0x01) s->mode |= NL10_ELITE;
        if (a[2] & 0x02) s->mode |= NL10_PROPORTIONAL;
        if (a[2] & 0x04) s->mode |= NL10_CONDENSED;
        if (a[2] & 0x08) s->mode |= NL10_EMPHASIZED;
        if (a[2] & 0x10) s->mode |= NL10_DOUBLE_STRIKE;
        if (a[2] & 0x20) s->mode |= NL10_EXPANDED;
        if (a[2] & 0x80) s->mode |= NL10_UNDERLINE;
        return true;
    case '%':
        if (need(2)) {
            return false;
        }
        if (a[3] == 0) {
            set_flag(s, a[2], NL10_DOWNLOADED);
        }
        return true;
    case '&':
        return need(3) ? false : collect_download(s);
    case '*': {
        if (need(3)) {
            return false;
        }
        // Turns the command's density number into draw_bitimage's mode; 1 and 2 print alike. A
        // higher number gives mode 0, so the bytes after it are handled as text. The count has its
        // low byte first: 44 and 1 are 300 columns.
        static const int modes[7] = {1, 2, 2, 3, 4, 5, 6};
        start_bitimage(s, a[2] <= 6 ? modes[a[2]] : 0, a[3] + 256 * a[4]);
        return true;
    }
    case '+':
        if (need(2)) {
            return false;
        }
        // Only a 1 as the first argument, seen when the second arrives, runs the macro. Later
        // bytes belong to a definition, which the second test ends.
        if (n == 3 && a[2] == 1) {
            // The macro's bytes go through nl10_putc and use the same collector, so it must be
            // empty before they run.
            s->collector_count = 0;
            if (!s->in_macro) {
                run_macro(s, prnr);
            }
            return true;
        }
        // A definition ends with a 30 or at its 16th byte, position 17. Sixteen bytes are copied
        // either way; what lies behind a 30 is not run.
        if (a[n] == 30 || n == 17) {
            memcpy(s->macro, a + 2, sizeof s->macro);
            return true;
        }
        return false;
    case '-':
        if (need(1)) {
            return false;
        }
        set_flag(s, a[2], NL10_UNDERLINE);
        return true;
    // Spacings of 27, 21 and 36 units feed 36, 28 and 48 rows.
    case '0': s->line_spacing = 27; return true;
    case '1': s->line_spacing = 21; return true;
    case '2': s->line_spacing = 36; return true;
    case '3':
        if (need(1)) {
            return false;
        }
        s->line_spacing = a[2];
        return true;
    case '4': s->mode |= NL10_ITALIC; return true;
    case '5': s->mode &= ~NL10_ITALIC; return true;
    case ':':
        if (need(3)) {
            return false;
        }
        if (a[2] == 0 && a[3] == 0 && a[4] == 0) {
            copy_rom_characters(s);
        }
        return true;
    case '@':
        nl10_reset_state(s);
        return true;
    case 'A':
        if (need(1)) {
            return false;
        }
        // The argument counts in threes of the spacing unit: 12 gives the default 36.
        s->line_spacing = 3 * a[2];
        return true;
    case 'B':
        return need(1) ? false : collect_tabs(s, s->vtabs);
    case 'C':
        if (need(1)) {
            return false;
        }
        // A nonzero value is the whole argument. Zero says that a second byte follows, so the
        // command has to wait for it.
        if (a[2] != 0) {
            warn_not_implemented("set page length to n lines", 3, a);
            return true;
        }
        if (need(2)) {
            return false;
        }
        warn_not_implemented("set page length to n inches", 4, a);
        return true;
    case 'D':
        return need(1) ? false : collect_tabs(s, s->htabs);
    case 'E': s->mode |= NL10_EMPHASIZED; return true;
    case 'F': s->mode &= ~NL10_EMPHASIZED; return true;
    case 'G': s->mode |= NL10_DOUBLE_STRIKE; return true;
    case 'H': s->mode &= ~NL10_DOUBLE_STRIKE; return true;
    case 'J': {
        if (need(1)) {
            return false;
        }
        // A single feed of n units; the normal spacing must be back before the next line. The feed
        // counts as a line in line_number.
        const int saved = s->line_spacing;
        s->line_spacing = a[2];
        nl10_line_feed(s, prnr);
        s->line_spacing = saved;
        return true;
    }
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
        if (need(2)) {
            return false;
        }
        start_bitimage(s, code == 'K' ? 1 : code == 'Z' ? 3 : 2, a[2] + 256 * a[3]);
        return true;
    case 'M': s->mode |= NL10_ELITE; return true;
    case 'N':
        if (need(1)) {
            return false;
        }
        s->skip_lines = a[2];
        return true;
    case 'O':
        s->skip_lines = 0;
        s->margin_top = 0;
        return true;
    case 'P': s->mode &= ~NL10_ELITE; return true;
    case 'Q': {
        if (need(1)) {
            return false;
        }
        // Counted in columns of the present pitch from the paper's left edge, not from the left
        // margin, and held to the 80-column width.
        const int right = (int)(space_width(s) * a[2]) + 16;
        s->margin_right = right < 2416 ? right : 2416;
        return true;
    }
    case 'R':
        if (need(1)) {
            return false;
        }
        // Sets above 7 have no table: the set in force stays.
        nl10_select_charmap(s, a[2] <= 7 ? a[2] : s->international_set);
        return true;
    case 'S':
        if (need(1)) {
            return false;
        }
        if (a[2] == 0 || a[2] == '0') {
            // Super- and subscript exclude each other, so setting one clears the other. Other
            // arguments leave both as they are.
            s->mode = (s->mode | NL10_SUPERSCRIPT) & ~NL10_SUBSCRIPT;
        } else if (a[2] == 1 || a[2] == '1') {
            s->mode = (s->mode | NL10_SUBSCRIPT) & ~NL10_SUPERSCRIPT;
        }
        return true;
    case 'T': s->mode &= ~(NL10_SUPERSCRIPT | NL10_SUBSCRIPT); return true;
    case 'W':
        if (need(1)) {
            return false;
        }
        set_flag(s, a[2], NL10_EXPANDED);
        return true;
    case ']':
        if (need(1)) {
            return false;
        }
        set_flag(s, a[2], NL10_ASCII);
        rebuild_map(s);
        return true;
    case 'a':
        if (need(1)) {
            return false;
        }
        warn_not_implemented("set horizontal alignment", 3, a);
        return true;
    case 'h': {
        if (need(1)) {
            return false;
        }
        // Size and part for arguments 0-6: the first three print whole characters at 1, 2 and 4
        // times the size, then the top halves at 2 and 4, then the bottom halves.
        static const BYTE sizes[7][2] = {{1, 0}, {2, 0}, {4, 0}, {2, 1}, {4, 1}, {2, 2}, {4, 2}};
        if (a[2] <= 6) {
            s->size = sizes[a[2]][0];
            s->size_part = sizes[a[2]][1];
        }
        return true;
    }
    case 'l':
        if (need(1)) {
            return false;
        }
        s->margin_left = (int)(space_width(s) * a[2]) + 16;
        return true;
    case 'p':
        if (need(1)) {
            return false;
        }
        set_flag(s, a[2], NL10_PROPORTIONAL);
        return true;
    case 'r':
        if (need(1)) {
            return false;
        }
        s->margin_top = a[2];
        return true;
    case 'x':
        if (need(1)) {
            return false;
        }
        set_flag(s, a[2], NL10_NLQ);
        return true;
    case '~':
        if (need(1)) {
            return false;
        }
        set_flag(s, a[2], NL10_SLASHED_ZERO);
        rebuild_map(s);
        return true;
    default:
        log_warning(nl10_log, "Unsupported escape-sequence: %i %i", 27, code);
        return true;
    }
}

// A command starting with the collector's first byte; true when it is complete and done.
bool command(nl10_state_t *s, printer_id_t prnr, BYTE c)
{
    const bool ascii = is_ascii_mode(s);
    // The first byte of the sequence chooses the case, so arguments that look like control codes
    // are not run. For a command of one byte, c is that same byte.
    switch (s->collector[0]) {
    case 0:
    case 7:
        return true;
    case 8:
        if (ascii) {
            s->x = (int)(s->x - space_width(s));
        } else {
            // A spacing of 21 units feeds 28 rows, seven pins of four rows, so that one strip of
            // graphics meets the next without a gap.
            s->line_spacing = 21;
            s->bitimage_mode = 0x81;
        }
        return true;
    case 9:
        if (ascii) {
            horizontal_tab(s);
        } else {
            s->line_spacing = 21;
            s->bitimage_mode = 0x82;
        }
        return true;
    case 10:
        nl10_line_feed(s, prnr);
        return true;
    case 11:
        vertical_tab(s, prnr);
        return true;
    case 12:
        nl10_form_feed(s, prnr);
        return true;
    case 13:
        // A 13 feeds a line as well as returning the head. Expanded print for one line and quote
        // mode end with the line.
        nl10_line_feed(s, prnr);
        s->mode &= ~(NL10_EXPANDED_LINE | NL10_QUOTE);
        s->x = s->margin_left;
        s->column_count = 0;
        return true;
    case 14:
    case 15:
        if (ascii) {
            s->mode |= s->collector[0] == 14 ? NL10_EXPANDED_LINE : NL10_CONDENSED;
        } else {
            if (s->collector[0] == 14) {
                s->mode |= NL10_EXPANDED;
            } else {
                s->mode &= ~NL10_EXPANDED;
            }
            // In Commodore mode 14 and 15 also leave the open-ended graphics modes, and the line
            // spacing for text comes back with them.
            if (s->bitimage_mode & 0x80) {
                s->line_spacing = 36;
                s->bitimage_mode = 0;
            }
        }
        return true;
    case 16: {
        if (s->collector_count < 2) {
            return false;
        }
        const BYTE d1 = s->collector[1];
        const BYTE d2 = s->collector[2];
        // Two decimal digits give a column of 30 cells: "12" puts x at 30 * 12 + 16 = 376. A byte
        // that is no digit counts as 0.
        int n = (d1 >= '0' && d1 <= '9') ? (d1 - '0') * 10 : 0;
        if (d2 >= '0' && d2 <= '9') {
            n += d2 - '0';
        }
        s->x = 30 * (n > 79 ? 79 : n) + 16;
        return true;
    }
    case 17:
        s->mode |= NL10_CBM_LOWERCASE;
        rebuild_map(s);
        return true;
    case 18:
        if (ascii) {
            s->mode &= ~NL10_ELITE;
        } else {
            s->mode |= NL10_CBM_REVERSE;
        }
        return true;
    case 19:
        if (!ascii) {
            s->skip_lines = 0;
            s->margin_top = 0;
        }
        return true;
    case 20:
        if (ascii) {
            s->mode |= NL10_EXPANDED | NL10_EXPANDED_LINE;
        }
        return true;
    case 26: {
        if (s->collector_count < 2) {
            return false;
        }
        const BYTE count = s->collector[1];
        const BYTE b = s->collector[2];
        // Repeats one graphics column count times. Outside the open-ended graphics modes, or for a
        // byte below 128, both arguments are taken and nothing prints.
        if ((s->bitimage_mode & 0x80) && b >= 128) {
            for (int i = 0; i < count; i++) {
                draw_bitimage(s, b, s->bitimage_mode, s->bitimage_count);
            }
        }
        return true;
    }
    case 27:
        return escape(s, prnr);
    case 145:
        s->mode &= ~NL10_CBM_LOWERCASE;
        rebuild_map(s);
        return true;
    case 146:
        s->mode &= ~NL10_CBM_REVERSE;
        return true;
    case 147:
        if (!ascii) {
            s->skip_lines = 6;
        }
        return true;
    default:
        if (c == '"') {
            s->mode ^= NL10_QUOTE;
        }
        draw_char(s, c);
        return true;
    }
}

// Valid for codes 1-31 and 128-159. Entries have the high byte first, with the top bit masked off.
// An offset of 0 means that the code has no string, and the caller then runs it as a normal
// control code.
int quote_string_offset(BYTE c)
{
    const int entry = c <= 31 ? ROM_QUOTE_LOW + 2 * c : ROM_QUOTE_HIGH + 2 * c;
    return ((rom[entry] << 8) | rom[entry + 1]) & 0x7fff;
}

}  // namespace

void nl10_putc(nl10_state_t *s, printer_id_t prnr, BYTE c)
{
    // Bit-image data.
    if (s->bitimage_mode >= 1 && s->bitimage_mode <= 6) {
        draw_bitimage(s, c, s->bitimage_mode, s->bitimage_count);
        // Picture data can have any value, so counted bytes are taken before every other test and
        // text resumes when the count runs out.
        if (--s->bitimage_count <= 0) {
            s->bitimage_mode = 0;
        }
        return;
    }
    // With a command half collected, a high byte is its argument and not a graphics column; that
    // is why the collector must be empty here.
    if ((s->bitimage_mode & 0x80) && s->collector_count == 0 && c >= 128) {
        draw_bitimage(s, c, s->bitimage_mode, s->bitimage_count);
        return;
    }

    // Quote mode: control codes print as the ROM's strings, which are not expanded again.
    if ((s->mode & NL10_QUOTE) && !s->in_quote && ((c >= 1 && c <= 31 && c != 13) || (c >= 128 && c <= 159))) {
        // A 13 is left out above because it has to end the line and quote mode. The expansion
        // stops at a 0xff or at the end of the ROM.
        int offset = quote_string_offset(c);
        if (offset != 0) {
            s->in_quote = 1;
            for (; offset < NL10_ROM_SIZE && rom[offset] != 0xff; offset++) {
                nl10_putc(s, prnr, rom[offset]);
            }
            s->in_quote = 0;
            return;
        }
    }

    // A top margin the page ends in is no margin.
    while (s->margin_top >= s->line_number) {
        if (nl10_line_feed(s, prnr)) {
            s->margin_top = 0;
            break;
        }
    }
    // Also brings the head back when a backspace or a new margin has left it outside.
    if (s->x < s->margin_left) {
        s->x = s->margin_left;
    }
    // The character's width is added first, so one that would cross the margin starts on the next
    // line and is not cut.
    if (s->x + nl10_char_width(s, c, 0) > s->margin_right) {
        nl10_line_feed(s, prnr);
        s->column_count = 0;
        s->x = s->margin_left;
    }
    if (s->skip_lines > 0 && (s->line_spacing * 4) / 3 >= 1) {
        const int lines_per_page = 3168 / ((s->line_spacing * 4) / 3);
        if (lines_per_page - s->skip_lines < s->line_number) {
            nl10_form_feed(s, prnr);
        }
    }

    if (s->collector_count >= COLLECTOR_SIZE) {
        log_warning(nl10_log, "ESC counter overflow");
        s->collector_count = 0;
    }
    // The byte is stored before command looks at it. An unfinished sequence keeps its bytes and
    // moves the counter on; a finished one empties the collector.
    s->collector[s->collector_count] = c;
    if (command(s, prnr, c)) {
        s->collector_count = 0;
    } else {
        s->collector_count++;
    }
}

namespace {

int nl10_open(printer_id_t prnr, unsigned int secondary)
{
    nl10_state_t *s = &states[prnr];
    int result = 0;
    // The page is opened once and stays open through later opens and closes, so text from several
    // channels goes on the same sheet. The letter case is set anew at each open by the secondary
    // address.
    if (!s->open) {
        s->open = 1;
        s->page_rows = 0;
        s->feed_phase = 0;
        output_parameter_t page = {NL10_COLS, NL10_PAGE_ROWS, 300, 300, palette};
        result = output_select_open(prnr, &page);
    }
    if (secondary == 7) {
        s->mode |= NL10_CBM_LOWERCASE;
    } else {
        s->mode &= ~NL10_CBM_LOWERCASE;
    }
    rebuild_map(s);
    return result;
}

// Keeps the output open so that the next job goes on where this one stopped; drv_nl10_shutdown
// closes it.
int nl10_close(printer_id_t, unsigned int)
{
    return 0;
}

int nl10_driver_putc(printer_id_t prnr, unsigned int, BYTE b)
{
    nl10_putc(&states[prnr], prnr, b);
    return 0;
}

int nl10_getc(printer_id_t, unsigned int, BYTE *)
{
    return 0x80;
}

int nl10_flush(printer_id_t, unsigned int)
{
    return 0;
}

int nl10_formfeed(printer_id_t prnr)
{
    // A printer that was not opened has no output to send a page to.
    if (states[prnr].open) {
        nl10_form_feed(&states[prnr], prnr);
    }
    return 0;
}

const driver_select_t nl10_driver = {
    .name = "nl10",
    .open = nl10_open,
    .close = nl10_close,
    .putc = nl10_driver_putc,
    .getc = nl10_getc,
    .flush = nl10_flush,
    .formfeed = nl10_formfeed,
};

void clear_downloads(nl10_state_t *s)
{
    memset(s->download_draft, 0, DOWNLOAD_CODES * DRAFT_BYTES);
    memset(s->download_nlq, 0, DOWNLOAD_CODES * NLQ_BYTES);
}

}  // namespace

int drv_nl10_init_resources(void)
{
    driver_select_register(&nl10_driver);
    return 0;
}

int drv_nl10_init(void)
{
    nl10_log = log_open("NL10");
    for (nl10_state_t &s : states) {
        // The buffers are allocated once and kept, so a second start neither leaks them nor loses
        // their characters.
        if (s.download_draft == nullptr) {
            s.download_draft = static_cast<BYTE *>(lib_calloc(DOWNLOAD_CODES, DRAFT_BYTES));
            s.download_nlq = static_cast<BYTE *>(lib_calloc(DOWNLOAD_CODES, NLQ_BYTES));
        }
        nl10_reset_state(&s);
        s.open = 0;
    }
    memset(nlq_font_a, 0, sizeof nlq_font_a);
    memset(nlq_font_b, 0, sizeof nlq_font_b);

    if (sysfile_load(ROM_NAME, rom, NL10_ROM_SIZE, NL10_ROM_SIZE) < 0) {
        // A ROM of zeros has blank glyphs, and quote_string_offset finds no strings in it.
        memset(rom, 0, sizeof rom);
        log_error(nl10_log, "Could not load NL-10 ROM file '%s'.", ROM_NAME);
        return -1;
    }
    // Other contents at the identification are only reported, and the ROM is used as it is.
    if (memcmp(rom + ROM_ID, rom_id, sizeof rom_id) != 0) {
        log_warning(nl10_log, "Invalid NL-10 ROM file.");
    }
    // Copies glyphs out of the ROM, so it has to come after the load.
    build_nlq_fonts();

    if (palette == nullptr) {
        palette = palette_create(2, color_names);
        if (palette == nullptr) {
            return -1;
        }
    }
    if (palette_load(PALETTE_NAME, palette) < 0) {
        log_error(nl10_log, "Cannot load palette file `%s'.", PALETTE_NAME);
        return -1;
    }
    log_message(nl10_log, "Printer driver initialized.");
    return 0;
}

void drv_nl10_reset(void)
{
    for (nl10_state_t &s : states) {
        nl10_reset_state(&s);
        // A reset can come before the buffers exist. Printers keep their open output and their
        // place on the page.
        if (s.download_draft != nullptr) {
            clear_downloads(&s);
        }
    }
}

void drv_nl10_shutdown(void)
{
    palette_free(palette);
    palette = nullptr;
    for (printer_id_t prnr = 0; prnr < PRINTER_COUNT; prnr++) {
        nl10_state_t &s = states[prnr];
        if (s.open) {
            output_select_close(prnr);
            s.open = 0;
        }
        lib_free(s.download_draft);
        lib_free(s.download_nlq);
        // Cleared so that a later drv_nl10_init allocates new buffers and a reset in between
        // leaves them alone.
        s.download_draft = nullptr;
        s.download_nlq = nullptr;
    }
}
