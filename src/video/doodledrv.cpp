// DOODLE writer: the screen rebuilt from the VIC-II's registers and memory as a 320 x 200 map of
// colour numbers, multicolour content reduced to two colours per 8 x 8 cell, saved in the file
// format of the C64 paint program Doodle (load address $1C00, colour cells, hires bitmap).

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/event.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

constexpr unsigned int map_w = 320, map_h = 200, cells = 1000;

int oversize_handling = 0;
// Set through set_limited, which keeps it within 0 to 4; reduce_multicolour chooses its method by
// it.
int multicolor_handling = 1;
int ted_lum_handling = 0;
int crtc_text_color = 0;

// Pairs a setting with its largest value, so that one setter can serve all four resources through
// its param pointer.
struct limited_t {
    int *value;
    int max;
};
const limited_t oversize_limit = {&oversize_handling, 9}, multicolor_limit = {&multicolor_handling, 4},
                ted_lum_limit = {&ted_lum_handling, 1}, crtc_color_limit = {&crtc_text_color, 2};

int set_limited(int value, void *param)
{
    const auto *limit = static_cast<const limited_t *>(param);
    // A value out of range is refused and the old setting stays.
    if (value < 0 || value > limit->max) {
        return -1;
    }
    *limit->value = value;
    return 0;
}

const resource_int_t doodle_settings[] = {
    {"DoodleOversizeHandling", 0, RES_EVENT_NO, 0, &oversize_handling, set_limited, (void *)&oversize_limit},
    {"DoodleMultiColorHandling", 1, RES_EVENT_NO, 0, &multicolor_handling, set_limited, (void *)&multicolor_limit},
    {"DoodleTEDLumHandling", 0, RES_EVENT_NO, 0, &ted_lum_handling, set_limited, (void *)&ted_lum_limit},
    {"DoodleCRTCTextColor", 0, RES_EVENT_NO, 0, &crtc_text_color, set_limited, (void *)&crtc_color_limit},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t doodle_options[] = {
    CMDLINE_ROW_SET_ARG("-doodleoversize", "DoodleOversizeHandling", "<method>",
                        "Select the way the oversized input should be handled, (0: scale down, 1: crop left top, "
                        "2: crop center top,  3: crop right top, 4: crop left center, 5: crop center, 6: crop "
                        "right center, 7: crop left bottom, 8: crop center bottom, 9:  crop right bottom)"),
    CMDLINE_ROW_SET_ARG("-doodlemc", "DoodleMultiColorHandling", "<method>",
                        "Select the way the multicolor to hires should be handled, (0: b&w, 1: 2 colors, 2: 4 "
                        "colors, 3: gray scale,  4: best cell colors)"),
    CMDLINE_ROW_SET_ARG("-doodletedlum", "DoodleTEDLumHandling", "<method>",
                        "Select the way the TED luminosity should be handled, (0: ignore, 1: dither)"),
    CMDLINE_ROW_SET_ARG("-doodlecrtctextcolor", "DoodleCRTCTextColor", "<color>",
                        "Select the CRTC text color (0: white, 1: amber, 2: green)"),
    CMDLINE_LIST_END,
};

// Indexed by colour number, giving 0 for black or 1 for white: colour 6 becomes 0, colour 7
// becomes 1.
const uint8_t black_and_white[16] = {0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1};
// Maps every colour to one of four numbers, 0, 11, 12 or 15, so a cell can still hold more than
// two afterwards.
const uint8_t grey_scale[16] = {0, 15, 11, 12, 12, 11, 11, 12, 12, 11, 12, 11, 12, 15, 12, 15};
// For each colour the colours to try in its place, the most alike first.
const uint8_t similar[16][16] = {
    {0, 9, 11, 2, 6, 8, 5, 12, 4, 10, 14, 3, 13, 15, 7, 1},
    {1, 15, 13, 7, 3, 10, 14, 12, 4, 5, 11, 8, 6, 2, 9, 0},
    {2, 8, 9, 11, 0, 10, 12, 5, 4, 6, 7, 14, 15, 3, 13, 1},
    {3, 13, 14, 15, 12, 10, 5, 7, 4, 11, 1, 6, 8, 9, 2, 0},
    {4, 10, 12, 11, 15, 14, 6, 8, 2, 3, 13, 9, 7, 5, 1, 0},
    {5, 11, 12, 8, 9, 3, 10, 2, 13, 7, 14, 15, 0, 4, 6, 1},
    {6, 11, 9, 0, 4, 12, 14, 2, 8, 10, 3, 5, 13, 15, 7, 1},
    {7, 13, 15, 10, 3, 12, 1, 5, 8, 4, 14, 11, 2, 9, 6, 0},
    {8, 2, 9, 11, 10, 5, 12, 4, 0, 7, 6, 15, 3, 14, 13, 1},
    {9, 11, 2, 0, 8, 6, 5, 12, 4, 10, 14, 3, 15, 13, 7, 1},
    {10, 12, 4, 15, 7, 8, 3, 11, 13, 14, 2, 5, 9, 1, 6, 0},
    {11, 9, 12, 6, 2, 8, 5, 0, 4, 10, 14, 3, 15, 13, 7, 1},
    {12, 10, 4, 3, 14, 11, 15, 5, 13, 8, 9, 6, 7, 2, 1, 0},
    {13, 3, 15, 7, 12, 15, 1, 10, 5, 4, 11, 8, 9, 2, 6, 0},
    {14, 3, 12, 11, 4, 13, 6, 11, 10, 5, 9, 1, 7, 8, 2, 0},
    {15, 13, 3, 12, 14, 10, 7, 1, 4, 5, 11, 8, 6, 9, 2, 0},
};

typedef std::vector<uint8_t> colour_map_t;   // map_w x map_h colour numbers

// Parallel arrays: count[i] belongs to colour[i], and both must be swapped together.
struct sorted_t {
    uint8_t colour[16];
    unsigned int count[16];
};

// Colours by how often they occur, the most frequent first; among equals the later position.
template <typename Pixels>
sorted_t sort_colours(Pixels pixels)
{
    sorted_t s{};
    for (int c = 0; c < 16; c++) {
        s.colour[c] = (uint8_t)c;
    }
    // The caller passes a function that walks its pixels and hands each one to this counter, so
    // the same sort serves the whole map and a single cell.
    pixels([&](uint8_t c) { s.count[c & 15]++; });
    // Selection sort, where >= lets the later position win a tie: with 32 pixels each of colours 2
    // and 5, colour 5 comes first and colour 2 second.
    for (int i = 0; i < 16; i++) {
        int best = i;
        for (int j = i; j < 16; j++) {
            if (s.count[j] >= s.count[best]) {
                best = j;
            }
        }
        std::swap(s.colour[i], s.colour[best]);
        std::swap(s.count[i], s.count[best]);
    }
    return s;
}

// Each row of the table starts with the colour itself, so an allowed colour is returned unchanged.
// If no candidate of the row is allowed, the colour also stays as it is.
uint8_t nearest(uint8_t c, const bool allowed[16])
{
    for (uint8_t candidate : similar[c & 15]) {
        if (allowed[candidate]) {
            return candidate;
        }
    }
    return c;
}

// Clears the whole set before allowing the n most frequent colours. If fewer than n occur, unused
// ones are allowed too, which changes nothing for the used ones, as nearest keeps these. n must
// not exceed 16.
void allow_first(const sorted_t &s, int n, bool allowed[16])
{
    std::fill(allowed, allowed + 16, false);
    for (int i = 0; i < n; i++) {
        allowed[s.colour[i]] = true;
    }
}

// Counts over the whole picture, then replaces each colour outside the n most frequent by its
// nearest allowed one. With n = 16 every colour is allowed and the map stays as it was.
void reduce_map(colour_map_t &map, int n)
{
    sorted_t s = sort_colours([&](auto count) {
        for (uint8_t c : map) {
            count(c);
        }
    });
    bool allowed[16];
    allow_first(s, n, allowed);
    for (uint8_t &c : map) {
        c = nearest(c, allowed);
    }
}

// Cells of more than two colours keep their two most frequent.
void reduce_cells(colour_map_t &map)
{
    for (unsigned int cy = 0; cy < map_h; cy += 8) {
        for (unsigned int cx = 0; cx < map_w; cx += 8) {
            // Passes the 64 pixels by reference, so the same walk serves for counting and for
            // rewriting them.
            auto each = [&](auto fn) {
                for (unsigned int y = cy; y < cy + 8; y++) {
                    for (unsigned int x = cx; x < cx + 8; x++) {
                        fn(map[y * map_w + x]);
                    }
                }
            };
            sorted_t s = sort_colours([&](auto count) { each([&](uint8_t &c) { count(c); }); });
            // The counts are in descending order, so a zero in third place means at most two
            // colours. A cell with 40 pixels of colour 6, 16 of 14 and 8 of 3 goes on, and its 3s
            // become 14, the first allowed entry in row 3.
            if (s.count[2] == 0) {
                continue;
            }
            bool allowed[16];
            allow_first(s, 2, allowed);
            each([&](uint8_t &c) { c = nearest(c, allowed); });
        }
    }
}

void reduce_multicolour(colour_map_t &map)
{
    switch (multicolor_handling) {
    case 0:
        for (uint8_t &c : map) {
            c = black_and_white[c & 15];
        }
        // Only 0 and 1 are left in the map, so no cell can need a further reduction.
        return;
    case 1:
        reduce_map(map, 2);
        break;
    case 2:
        reduce_map(map, 4);
        break;
    case 3:
        for (uint8_t &c : map) {
            c = grey_scale[c & 15];
        }
        break;
    default:
        // Leaves the map's colours alone, so that the choice falls to reduce_cells, cell by cell.
        reduce_map(map, 16);
        break;
    }
    reduce_cells(map);
}

// The VIC-II's picture as colour numbers; -1 with a message box for a blank screen or an invalid
// mode, -1 without one when the job lacks the memory a mode reads.
int vicii_to_map(const screenshot_t *s, colour_map_t &map)
{
    const uint8_t *regs = s->video_regs;
    if (regs == nullptr || s->screen_ptr == nullptr || s->color_ram_ptr == nullptr) {
        return -1;
    }
    const uint8_t r11 = regs[0x11], r16 = regs[0x16];
    if (!(r11 & 0x10)) {
        ui_error("Screen is blanked, no picture to save");
        return -1;
    }
    // The numbering is local and differs from vicii_video_mode_t: multicolour weighs 4, extended
    // colour 2 and bitmap 1. Register 0x11 = 0x3b with 0x16 = 0x18 gives 5, multicolour bitmap.
    // The refused modes 3, 6 and 7 are those that join extended colour with another bit.
    const int mode = 4 * ((r16 >> 4) & 1) + 2 * ((r11 >> 6) & 1) + ((r11 >> 5) & 1);
    if (mode == 3 || mode == 6 || mode == 7) {
        ui_error("Illegal mode, no saving will be done");
        return -1;
    }
    const bool bitmap = mode == 1 || mode == 5;
    if (bitmap ? (s->bitmap_low_ptr == nullptr || s->bitmap_high_ptr == nullptr) : s->chargen_ptr == nullptr) {
        return -1;
    }
    const uint8_t *screen = s->screen_ptr, *colour = s->color_ram_ptr;
    const uint8_t back0 = regs[0x21] & 15;
    // Set once a text cell really uses multicolour; a mode 4 picture without such a cell needs no
    // reduction.
    bool multicolour = false;
    map.assign((size_t)map_w * map_h, 0);
    for (unsigned int n = 0; n < cells; n++) {
        const unsigned int cx = n % 40 * 8, cy = n / 40 * 8;
        for (unsigned int y = 0; y < 8; y++) {
            uint8_t *out = &map[(cy + y) * map_w + cx];
            uint8_t pattern;
            // The bitmap is stored cell by cell, 8 bytes each, so the high half begins with cell
            // 512, at column 32 of row 12.
            const unsigned int b = n * 8 + y;
            if (bitmap) {
                pattern = b < 4096 ? s->bitmap_low_ptr[b] : s->bitmap_high_ptr[b - 4096];
            } else {
                // Extended colour text has only 64 glyphs, as the top two bits of the code choose
                // the background: code 0x85 is glyph 5 on the colour of register 0x23.
                pattern = s->chargen_ptr[(mode == 2 ? (screen[n] & 63) : screen[n]) * 8 + y];
            }
            // Pairs of bits, two pixels each: multicolour cells.
            auto pairs = [&](const uint8_t colours[4]) {
                for (unsigned int x = 0; x < 8; x += 2) {
                    // The leftmost pair is in the top bits: pattern 0x1b yields colours 0, 1, 2, 3
                    // from left to right, each two pixels wide.
                    out[x] = out[x + 1] = colours[(pattern >> (6 - x)) & 3];
                }
            };
            auto hires = [&](uint8_t set, uint8_t clear) {
                for (unsigned int x = 0; x < 8; x++) {
                    out[x] = (pattern & (0x80 >> x)) ? set : clear;
                }
            };
            switch (mode) {
            case 0:
                hires(colour[n] & 15, back0);
                break;
            case 1:
                hires(screen[n] >> 4, screen[n] & 15);
                break;
            case 2:
                hires(colour[n] & 15, regs[0x21 + (screen[n] >> 6)] & 15);
                break;
            case 4:
                // Bit 3 of the colour cell switches multicolour on for this cell alone, which
                // leaves colours 0 to 7 for the cell's own colour.
                if (colour[n] & 8) {
                    const uint8_t c[4] = {back0, (uint8_t)(regs[0x22] & 15), (uint8_t)(regs[0x23] & 15),
                                          (uint8_t)(colour[n] & 7)};
                    pairs(c);
                    multicolour = true;
                } else {
                    hires(colour[n] & 15, back0);
                }
                break;
            default: {
                const uint8_t c[4] = {back0, (uint8_t)(screen[n] >> 4), (uint8_t)(screen[n] & 15),
                                      (uint8_t)(colour[n] & 15)};
                pairs(c);
                break;
            }
            }
        }
    }
    const uint8_t border = regs[0x20] & 15;
    // With 38 columns the border covers 16 pixels of each line. The map holds the content
    // unscrolled, so the scroll value shifts the covered part instead: scroll 0 covers 7 on the
    // left and 9 on the right, scroll 7 covers 0 and 16.
    if (!(r16 & 8)) {
        const unsigned int left = 7 - (r16 & 7), right = 9 + (r16 & 7);
        for (unsigned int y = 0; y < map_h; y++) {
            std::fill_n(&map[y * map_w], left, border);
            std::fill_n(&map[y * map_w + map_w - right], right, border);
        }
    }
    // The same for 24 rows, where 8 lines are covered in all: scroll 3 covers 4 at the top and 4
    // at the bottom.
    if (!(r11 & 8)) {
        const unsigned int top = 7 - (r11 & 7), bottom = 1 + (r11 & 7);
        std::fill_n(map.begin(), top * map_w, border);
        std::fill_n(map.end() - (long)(bottom * map_w), bottom * map_w, border);
    }
    // Runs after the border is painted, so that border pixels count among a cell's colours.
    if (mode == 5 || (mode == 4 && multicolour)) {
        reduce_multicolour(map);
    }
    return 0;
}

// Builds the map first and opens the output only when the file is complete in memory, so a picture
// that vicii_to_map refuses leaves the output untouched.
int doodle_save(screenshot_t *s, const char *filename)
{
    colour_map_t map;
    if (vicii_to_map(s, map) < 0) {
        return -1;
    }
    // 2 bytes of load address, 1024 for the colour cells and 8192 for the bitmap. The 1000 cells
    // fill only 1000 and 8000 bytes of these areas; the rest stays zero.
    std::vector<uint8_t> file(9218, 0);
    file[0] = 0x00;
    file[1] = 0x1c;
    for (unsigned int n = 0; n < cells; n++) {
        const unsigned int cx = n % 40 * 8, cy = n / 40 * 8;
        // The cell's top left pixel decides the foreground, and any other colour found becomes the
        // background. A cell of colour 6 alone keeps background 15, so its bitmap bytes are 0xff
        // and its colour byte is 0x6f.
        const uint8_t fg = map[cy * map_w + cx];
        uint8_t bg = 15;
        for (unsigned int y = 0; y < 8; y++) {
            uint8_t bits = 0;
            for (unsigned int x = 0; x < 8; x++) {
                const uint8_t c = map[(cy + y) * map_w + cx + x];
                if (c == fg) {
                    bits |= (uint8_t)(0x80 >> x);
                } else {
                    bg = c;
                }
            }
            file[1026 + n * 8 + y] = bits;
        }
        // Foreground in the high four bits, background in the low four; both fit because the map
        // holds only colour numbers 0 to 15.
        file[2 + n] = (uint8_t)(fg << 4 | bg);
    }
    picture_file_t out;
    if (out.open(filename, "dd") < 0) {
        return -1;
    }
    out.write(file.data(), file.size());
    return out.commit();
}

int doodle_resources_init(void)
{
    return resources_register_int(doodle_settings);
}

int doodle_cmdline_options_init(void)
{
    return cmdline_register_options(doodle_options);
}

// The line callbacks stay null: savenative takes the picture from the registers and memory in the
// job, not from drawn lines.
const gfxoutput_driver_t doodle_driver = {
    .name = "DOODLE",
    .displayname = "C64 doodle screenshot",
    .default_extension = "dd",
    .formatlist = nullptr,
    .open = nullptr,
    .close = nullptr,
    .write = nullptr,
    .save = nullptr,
    .savenative = doodle_save,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = doodle_resources_init,
    .cmdline_options_init = doodle_cmdline_options_init,
};

}  // namespace

int gfxoutput_init_doodle(void)
{
    return gfxoutput_register(&doodle_driver);
}
