// "ascii": the computer's PETSCII text as host text, one character for each, 74 to a line.
// Letters print in upper case until a 17 (or secondary address 7) selects the lower-case set.

#include "frame/charset.h"
#include "frame/log.h"
#include "printer/printer.h"

namespace {

// Bytes become lines of host text: a few control codes switch the letter case or are dropped, and
// the rest go through charset_p_toascii to the selected output. Column and case are kept for each
// printer in state, which opening does not clear, so they carry over from one job to the next.
// ascii_open selects lower case by feeding a 17 through ascii_putc.
constexpr int LINE_LENGTH = 74;

struct ascii_state_t {
    int column;
    int lowercase;
};

ascii_state_t state[PRINTER_COUNT];
log_t drv_ascii_log = LOG_DEFAULT;

output_parameter_t page(void)
{
    return {480, 594, 100, 100, nullptr};
}

int ascii_putc(printer_id_t prnr, unsigned int, BYTE c)
{
    ascii_state_t &s = state[prnr];
    switch (c) {
    case 17:
        s.lowercase = 1;
        return 0;
    case 145:
        s.lowercase = 0;
        return 0;
    case 8: case 14: case 15: case 16: case 18: case 146:
        return 0;
    default:
        break;
    }
    // Codes 96-127 stand for the same characters as 192-223; folding them first leaves one range
    // for the case step below: 97 becomes 193.
    if (c >= 96 && c <= 127) {
        c = (BYTE)(c + 96);
    }
    if (!s.lowercase) {
        // An unshifted 65 becomes 193, which converts to a capital A. Codes already in 193-218 are
        // graphics in this set and print as a dot.
        if (c >= 65 && c <= 90) {
            c = (BYTE)(c + 128);
        } else if (c >= 193 && c <= 218) {
            c = '.';
        }
    }
    const BYTE h = charset_p_toascii(c, 0);
    if (output_select_putc(prnr, h) < 0) {
        return -1;
    }
    s.column++;
    if (h == '\n') {
        s.column = 0;
        return 0;
    }
    if (s.column == LINE_LENGTH) {
        s.column = 0;
        if (output_select_putc(prnr, '\n') < 0) {
            return -1;
        }
    }
    return 0;
}

int ascii_open(printer_id_t prnr, unsigned int secondary)
{
    if (secondary == 7) {
        ascii_putc(prnr, secondary, 17);
    }
    output_parameter_t p = page();
    return output_select_open(prnr, &p);
}

const driver_select_t ascii_driver = {
    .name = "ascii",
    .open = ascii_open,
    .close = driver_output_close,
    .putc = ascii_putc,
    .getc = driver_output_getc,
    .flush = driver_output_flush,
    .formfeed = driver_no_formfeed,
};

}  // namespace

int drv_ascii_init_resources(void)
{
    driver_select_register(&ascii_driver);
    return 0;
}

int drv_ascii_init(void)
{
    drv_ascii_log = log_open("Drv-Ascii");
    return 0;
}
