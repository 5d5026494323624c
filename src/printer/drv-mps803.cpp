// "mps803": the Commodore MPS-803 as a 7-dot matrix printer. Characters come from the printer's
// character set (512 glyphs of 7 rows, six dot columns in bits 7-2), bit-image columns from bytes
// with bit 7 set; a printed line goes to the output as 7 rows of "*" and " ", with three blank
// lines after text. Dots outside the 480 columns of a line are never stored, also where a
// negative position (16 "-5") or a repeat reaching before column 0 would put them.

#include <cstdlib>
#include <cstring>

#include "frame/log.h"
#include "frame/sysfile.h"
#include "printer/printer.h"
#include "video/palette.h"

namespace {

// Each byte is either an argument of an earlier code, a bit-image column, a control code or a
// character, and mps803_putc tests for them in that order. Characters and columns are drawn into
// the line buffer of the printer's state at pos; a 10, a 13 or a full line sends the buffer to the
// output and empties it. The mode flags last from byte to byte and across lines. drv_mps803_init
// has to load the character set and the palette before the first open, since both are shared by
// the printers.
constexpr int MAX_COL = 480;
constexpr int MAX_ROW = 7;
constexpr int CHARSET_SIZE = 512 * 7;
constexpr const char *CHARSET_NAME = "mps803";
constexpr const char *PALETTE_NAME = "mps803.zpl";

enum {
    MPS_REVERSE = 0x01,
    MPS_SECOND_HALF = 0x02,
    MPS_BITMODE = 0x04,
    MPS_DOUBLE_WIDTH = 0x08,
    MPS_REPEAT = 0x10,
    MPS_ESC = 0x20,
};

struct mps803_state_t {
    // Indexed by column, then row, with row 0 at the top; nonzero is a printed dot.
    BYTE line[MAX_COL][MAX_ROW];
    int bitcnt;
    int repeatn;
    int pos;
    int tab;
    // Two argument bytes with zeros behind them, so that atoi finds the end of the digits.
    char tabc[4];
    int mode;
};

mps803_state_t state[PRINTER_COUNT];
BYTE charset[CHARSET_SIZE];
palette_t *palette;
log_t drv803_log = LOG_DEFAULT;

const char *const color_names[] = {"Black", "White"};

void set_dot(mps803_state_t &s, int col, int row, BYTE dot)
{
    if (col >= 0 && col < MAX_COL) {
        s.line[col][row] = dot;
    }
}

BYTE get_dot(const mps803_state_t &s, int col, int row)
{
    return col >= 0 && col < MAX_COL ? s.line[col][row] : 0;
}

// Moves the head back to column 0 but leaves the dots in the buffer: callers follow with
// clear_line, or the same dots would print again. In bit mode the blank rows are left out so that
// the strips of a picture join.
void print_line(printer_id_t prnr, mps803_state_t &s)
{
    for (int row = 0; row < MAX_ROW; row++) {
        for (int col = 0; col < MAX_COL; col++) {
            output_select_putc(prnr, s.line[col][row] ? '*' : ' ');
        }
        output_select_putc(prnr, '\n');
    }
    if (!(s.mode & MPS_BITMODE)) {
        for (int i = 0; i < 3; i++) {
            output_select_putc(prnr, '\n');
        }
    }
    s.pos = 0;
}

void clear_line(mps803_state_t &s)
{
    memset(s.line, 0, sizeof s.line);
}

void print_char(mps803_state_t &s, BYTE c)
{
    // Seven bytes a glyph, the second half 256 glyphs on: character 65 starts at 7 * 65 = 455, or
    // at 7 * 321 = 2247 in the second half.
    const BYTE *glyph = charset + 7 * (c + ((s.mode & MPS_SECOND_HALF) ? 256 : 0));
    const BYTE reverse = (s.mode & MPS_REVERSE) ? 1 : 0;
    const bool wide = (s.mode & MPS_DOUBLE_WIDTH) != 0;
    for (int r = 0; r < MAX_ROW; r++) {
        for (int j = 0; j < 6; j++) {
            const BYTE dot = (BYTE)(((glyph[r] >> (7 - j)) & 1) ^ reverse);
            if (wide) {
                set_dot(s, s.pos + 2 * j, r, dot);
                set_dot(s, s.pos + 2 * j + 1, r, dot);
            } else {
                set_dot(s, s.pos + j, r, dot);
            }
        }
    }
    s.pos += wide ? 12 : 6;
}

void bitmode_column(mps803_state_t &s, BYTE c)
{
    for (int i = 0; i < MAX_ROW; i++) {
        // Bit 6 is the top dot and bit 0 the bottom one; bit 7 only marks the byte as data.
        set_dot(s, s.pos, i, (BYTE)((c >> (6 - i)) & 1));
    }
    s.pos++;
    s.bitcnt++;
}

// Columns before the line's start repeat as paper.
void repeat_bitmode(mps803_state_t &s)
{
    if (s.repeatn == 0) {
        return;
    }
    // Each round copies the bitcnt columns just before the head and moves past them. One column
    // with a count of 3 ends as four equal columns: the drawn one and three copies.
    for (int n = 0; n < s.repeatn; n++) {
        // Only the columns that land on the line are copied: the count has no bound of its own.
        const int first = s.pos < 0 ? -s.pos : 0;
        const int last = s.bitcnt < MAX_COL - s.pos ? s.bitcnt : MAX_COL - s.pos;
        for (int k = first; k < last; k++) {
            for (int r = 0; r < MAX_ROW; r++) {
                s.line[s.pos + k][r] = get_dot(s, s.pos - s.bitcnt + k, r);
            }
        }
        s.pos += s.bitcnt;
    }
}

void end_bitmode(mps803_state_t &s)
{
    if (s.mode & MPS_BITMODE) {
        repeat_bitmode(s);
        s.mode &= ~MPS_BITMODE;
    }
}

int mps803_putc(printer_id_t prnr, unsigned int, BYTE c)
{
    mps803_state_t &s = state[prnr];

    // A full line waits for the next byte and is printed before that byte is handled, whatever it
    // is.
    if (s.pos >= MAX_COL) {
        print_line(prnr, s);
        clear_line(s);
    }
    // The two bytes after a 16 are taken here, ahead of the other tests, so they neither print nor
    // act as codes. The digits "12" give dot column 12 * 6 = 72; after ESC the bytes 1 and 44 give
    // 1 * 256 + 44 = 300.
    if (s.tab) {
        s.tabc[2 - s.tab] = (char)c;
        if (s.tab == 1) {
            if (s.mode & MPS_ESC) {
                s.pos = (BYTE)s.tabc[0] * 256 + (BYTE)s.tabc[1];
            } else {
                s.pos = atoi(s.tabc) * 6;
            }
            s.mode &= ~MPS_ESC;
        }
        s.tab--;
        return 0;
    }
    // ESC matters only directly before a 16, and then stays set until both position bytes are in.
    // Before another byte it is dropped and that byte acts as usual.
    if ((s.mode & MPS_ESC) && c != 16) {
        s.mode &= ~MPS_ESC;
    }
    if (s.mode & MPS_REPEAT) {
        s.repeatn = c;
        s.mode &= ~MPS_REPEAT;
        return 0;
    }
    // Tested before the switch because 145 and 146 are dot columns in bit mode, not commands.
    if ((s.mode & MPS_BITMODE) && (c & 0x80)) {
        bitmode_column(s, c);
        return 0;
    }
    switch (c) {
    case 8:
        s.mode |= MPS_BITMODE;
        s.bitcnt = 0;
        return 0;
    case 10:
        print_line(prnr, s);
        clear_line(s);
        return 0;
    case 13:
        s.mode &= ~MPS_SECOND_HALF;
        s.pos = 0;
        print_line(prnr, s);
        clear_line(s);
        return 0;
    case 14:
        s.mode |= MPS_DOUBLE_WIDTH;
        end_bitmode(s);
        return 0;
    case 15:
        s.mode &= ~MPS_DOUBLE_WIDTH;
        end_bitmode(s);
        return 0;
    case 16:
        s.tab = 2;
        s.tabc[0] = s.tabc[1] = s.tabc[2] = s.tabc[3] = 0;
        return 0;
    case 17:
        s.mode &= ~MPS_SECOND_HALF;
        return 0;
    case 145:
        s.mode |= MPS_SECOND_HALF;
        return 0;
    case 18:
        s.mode |= MPS_REVERSE;
        return 0;
    case 146:
        s.mode &= ~MPS_REVERSE;
        return 0;
    case 26:
        s.mode |= MPS_REPEAT;
        s.bitcnt = 0;
        s.repeatn = 0;
        return 0;
    case 27:
        s.mode |= MPS_ESC;
        return 0;
    default:
        break;
    }
    // In bit mode a code below 128 that is no command is ignored.
    if (!(s.mode & MPS_BITMODE)) {
        print_char(s, c);
    }
    return 0;
}

int mps803_open(printer_id_t prnr, unsigned int secondary)
{
    if (secondary == 7) {
        state[prnr].mode |= MPS_SECOND_HALF;
    }
    output_parameter_t page = {MAX_COL, 594, 72, 72, palette};
    return output_select_open(prnr, &page);
}

const driver_select_t mps803_driver = {
    .name = "mps803",
    .open = mps803_open,
    .close = driver_output_close,
    .putc = mps803_putc,
    .getc = driver_output_getc,
    .flush = driver_output_flush,
    .formfeed = driver_no_formfeed,
};

}  // namespace

int drv_mps803_init_resources(void)
{
    driver_select_register(&mps803_driver);
    return 0;
}

int drv_mps803_init(void)
{
    drv803_log = log_open("MPS-803");

    // Loaded aside first, so a failed load leaves the glyphs in use untouched. That failure is
    // only logged, while a missing palette makes the start fail.
    static BYTE loaded[CHARSET_SIZE];
    if (sysfile_load(CHARSET_NAME, loaded, CHARSET_SIZE, CHARSET_SIZE) < 0) {
        log_error(drv803_log, "Could not load MPS-803 charset '%s'.", CHARSET_NAME);
    } else {
        memcpy(charset, loaded, sizeof charset);
    }

    if (palette == nullptr) {
        palette = palette_create(2, color_names);
        if (palette == nullptr) {
            return -1;
        }
    }
    if (palette_load(PALETTE_NAME, palette) < 0) {
        log_error(drv803_log, "Cannot load palette file `%s'.", PALETTE_NAME);
        return -1;
    }
    return 0;
}

void drv_mps803_shutdown(void)
{
    palette_free(palette);
    palette = nullptr;
}
