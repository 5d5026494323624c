#ifndef ZUVO_PRINTER_DRV_NL10_H
#define ZUVO_PRINTER_DRV_NL10_H

// The Star NL-10 with its Commodore interface: state, fonts from the printer's ROM, the print head
// and the paper motion, and the byte interpreter. The page is 2432 dots across and 3172 rows down
// at 300 dots per inch; printing goes into a band of 145 rows under the head, and a line feed
// hands the band's top rows to the output.

#include "frame/types.h"
#include "printer/printer.h"

#define NL10_COLS 2432
#define NL10_BAND 145
#define NL10_PAGE_ROWS 3172
#define NL10_ROM_SIZE 32768
#define NL10_NLQ_GLYPHS 200
#define NL10_NO_GLYPH 255

// Mode bits.
enum {
    NL10_NLQ = 0x1,
    NL10_ELITE = 0x2,
    NL10_CONDENSED = 0x4,
    NL10_EXPANDED = 0x8,
    NL10_EXPANDED_LINE = 0x10,
    NL10_UNDERLINE = 0x20,
    NL10_SUPERSCRIPT = 0x40,
    NL10_SUBSCRIPT = 0x80,
    NL10_ITALIC = 0x100,
    NL10_DOUBLE_STRIKE = 0x200,
    NL10_EMPHASIZED = 0x400,
    NL10_PROPORTIONAL = 0x800,
    NL10_DOWNLOADED = 0x1000,
    NL10_ASCII = 0x2000,
    NL10_CBM_LOWERCASE = 0x4000,
    NL10_CBM_REVERSE = 0x8000,
    NL10_QUOTE = 0x10000,
    NL10_SLASHED_ZERO = 0x20000,
};

typedef struct nl10_state_s {
    BYTE collector[60];
    BYTE collector_count;
    // Row r of the band is band[(band_top + r) % NL10_BAND]: a line feed moves the top, not the rows.
    BYTE band[NL10_BAND][NL10_COLS];
    int band_top;
    BYTE htabs[41];
    BYTE vtabs[41];
    BYTE macro[16];
    BYTE char_map[256];
    BYTE *download_draft;   // 96 x 12, codes 32-127
    BYTE *download_nlq;     // 96 x 47
    BYTE size;
    BYTE size_part;
    int margin_left;
    int margin_right;
    int margin_top;
    int skip_lines;
    int international_set;
    int x;
    int feed_phase;
    int page_rows;
    int column_count;
    int line_number;
    int open;
    int mode;
    int bitimage_mode;
    int bitimage_count;
    int line_spacing;
    // Set while a macro or a quote-mode string is being fed back: neither starts again inside.
    int in_macro;
    int in_quote;
} nl10_state_t;

// The printer's state (printers 0 to 2).
nl10_state_t *nl10_state(printer_id_t prnr);

void nl10_reset_state(nl10_state_t *s);
void nl10_select_charmap(nl10_state_t *s, int international_set);
// The glyph bytes of a code in the current mode (12 draft, 47 NLQ), null when it prints nothing.
const BYTE *nl10_glyph(const nl10_state_t *s, BYTE code);
double nl10_char_width(const nl10_state_t *s, BYTE code, int ignore_proportional);
// 1 when the page ended during the feed.
int nl10_line_feed(nl10_state_t *s, printer_id_t prnr);
void nl10_form_feed(nl10_state_t *s, printer_id_t prnr);

// The interpreter: one byte from the computer.
void nl10_putc(nl10_state_t *s, printer_id_t prnr, BYTE c);

#endif
