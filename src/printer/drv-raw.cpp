// "raw": the bytes as they come, less a case switch that repeats the one in force.

#include "frame/log.h"
#include "printer/printer.h"

namespace {

// Passes a printer's bytes to its selected output unchanged, except that a case switch, 17 or 145,
// is dropped when case_state already holds that state. Opening and printing share this array, so
// the 17 that raw_open sends for secondary 7 also makes a 17 at the start of the text redundant.
int case_state[PRINTER_COUNT];
log_t drv_raw_log = LOG_DEFAULT;

int raw_putc(printer_id_t prnr, unsigned int, BYTE c)
{
    // Starting from state 0, the bytes 145, 17, 17 send only the first 17.
    if ((c == 17 && case_state[prnr] == 1) || (c == 145 && case_state[prnr] == 0)) {
        return 0;
    }
    if (c == 17) {
        case_state[prnr] = 1;
    } else if (c == 145) {
        case_state[prnr] = 0;
    }
    return output_select_putc(prnr, c) < 0 ? -1 : 0;
}

int raw_open(printer_id_t prnr, unsigned int secondary)
{
    output_parameter_t page = {480, 594, 100, 100, nullptr};
    const int result = output_select_open(prnr, &page);
    if (secondary == 7 && case_state[prnr] != 1) {
        case_state[prnr] = 1;
        output_select_putc(prnr, 17);
    }
    return result;
}

const driver_select_t raw_driver = {
    .name = "raw",
    .open = raw_open,
    .close = driver_output_close,
    .putc = raw_putc,
    .getc = driver_output_getc,
    .flush = driver_output_flush,
    .formfeed = driver_no_formfeed,
};

}  // namespace

int drv_raw_init_resources(void)
{
    driver_select_register(&raw_driver);
    return 0;
}

int drv_raw_init(void)
{
    drv_raw_log = log_open("Drv-Raw");
    return 0;
}
