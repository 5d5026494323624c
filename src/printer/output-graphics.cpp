// "graphics": the driver's lines of dots ("*" a dot, anything else paper) as BMP pages named after
// the printer's text device with a two-digit page number. A page opens at the first line and
// closes after the page's lines or at close, padded with paper. A page the writer cannot create is
// dropped with one error; the next page tries again.

#include <cstring>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "printer/printer.h"
#include "video/gfxoutput.h"

namespace {

// Turns a driver's bytes into picture pages. graphics_putc gathers one line of dots; at a newline
// it opens a page if none is open, and write_line passes the line to the BMP writer, which takes
// the dots through the convert_line callback. Each printer has its own state, and its filename
// also marks the session: graphics_open sets it, graphics_close frees it, and without it
// graphics_putc refuses bytes.
struct graphics_state_t {
    const gfxoutput_driver_t *writer;
    screenshot_t job;
    std::vector<BYTE> line;
    char *filename;
    int isopen;
    int dropped;
    unsigned int line_pos;
    unsigned int line_no;
};

graphics_state_t state[PRINTER_COUNT];
printer_id_t current_prnr;
log_t graphics_log = LOG_DEFAULT;

// Pages of drivers without colours are black dots on white paper.
palette_entry_t black_white_entries[2] = {{nullptr, 0, 0, 0, 0}, {nullptr, 255, 255, 255, 0}};
palette_t black_white = {2, black_white_entries};

// Indexed by printer number; the settings belong to the text output, whose device names serve here
// as the base of the page names.
const char *const text_device_settings[PRINTER_COUNT] = {
    "Printer4TextDevice", "Printer5TextDevice", "PrinterUserportTextDevice"};

// Palette mode writes one byte per dot, RGB32 four with the last one 0. In palette mode the line
// "* *" becomes 0, 1, 0.
void convert_line(screenshot_t *job, uint8_t *data, int, int mode)
{
    const BYTE *line = state[current_prnr].line.data();
    const palette_entry_t *e = job->palette->entries;
    switch (mode) {
    case SCREENSHOT_MODE_PALETTE:
        for (unsigned int i = 0; i < job->width; i++) {
            data[i] = line[i] == '*' ? 0 : 1;
        }
        break;
    case SCREENSHOT_MODE_RGB32:
        for (unsigned int i = 0; i < job->width; i++) {
            const palette_entry_t &c = e[line[i] == '*' ? 0 : 1];
            data[4 * i] = c.red;
            data[4 * i + 1] = c.green;
            data[4 * i + 2] = c.blue;
            data[4 * i + 3] = 0;
        }
        break;
    default:
        log_error(LOG_DEFAULT, "Invalid mode %i.", mode);
        break;
    }
}

// "...09" is followed by "...10"; after "...99" comes "...:0".
void next_page_name(char *name)
{
    const size_t n = strlen(name);
    if (n < 2) {
        return;
    }
    // The carry stays within the last two characters, so the name keeps its length and is changed
    // in place.
    if (++name[n - 1] > '9') {
        name[n - 1] = '0';
        name[n - 2]++;
    }
}

void open_page(graphics_state_t &s)
{
    // The number is stepped before use, so the base "prngfx" gives "prngfx01" as its first page.
    next_page_name(s.filename);
    // Set even if the writer fails: a dropped page still counts its lines, and the next page
    // begins where it would have.
    s.isopen = 1;
    s.dropped = s.writer->open(&s.job, s.filename) < 0;
    if (s.dropped) {
        log_error(graphics_log, "Cannot write printer page `%s'.", s.filename);
    }
    s.line_pos = 0;
    s.line_no = 0;
}

void write_line(printer_id_t prnr, graphics_state_t &s)
{
    // Must come before the write, since convert_line receives only the job and finds its line
    // through this number.
    current_prnr = prnr;
    if (!s.dropped) {
        s.writer->write(&s.job);
    }
    // Clears old dots from the next line, and gives finish_page its blank ones.
    std::fill(s.line.begin(), s.line.end(), ' ');
    s.line_pos = 0;
    if (++s.line_no >= s.job.height) {
        if (!s.dropped) {
            s.writer->close(&s.job);
        }
        s.isopen = 0;
    }
}

// Pads the open page with paper and closes it.
void finish_page(printer_id_t prnr, graphics_state_t &s)
{
    // Ends because write_line counts up to the page height and then clears isopen. A line begun
    // without its newline goes out first.
    while (s.isopen) {
        write_line(prnr, s);
    }
}

int graphics_open(printer_id_t prnr, output_parameter_t *param)
{
    graphics_state_t &s = state[prnr];
    // A page left open by an earlier session is completed before its job is overwritten.
    finish_page(prnr, s);
    s.writer = gfxoutput_get_driver("BMP");
    if (s.writer == nullptr) {
        return -1;
    }
    int device = 0;
    const char *base = nullptr;
    resources_get_int(text_device_settings[prnr], &device);
    // The setting counts from 0 and the names from 1: value 0 reads "PrinterTextDevice1".
    resources_get_string_sprintf("PrinterTextDevice%d", &base, device + 1);
    if (base == nullptr || *base == '\0') {
        base = "prngfx";
    }
    lib_free(s.filename);
    s.filename = lib_msprintf("%s00", base);

    s.job = screenshot_t{};
    // At least 1, because graphics_putc computes width - 1 without a sign and a width of 0 would
    // let it index past the line.
    s.job.width = param->maxcol > 0 ? param->maxcol : 1;
    s.job.height = param->maxrow > 0 ? param->maxrow : 1;
    // Only the pointer is kept, so a driver's palette must outlive the session.
    s.job.palette = param->palette != nullptr ? param->palette : &black_white;
    s.job.dpi_x = param->dpi_x;
    s.job.dpi_y = param->dpi_y;
    s.job.y_offset = 0;
    s.job.convert_line = convert_line;

    s.line.assign(s.job.width, ' ');
    s.isopen = 0;
    s.dropped = 0;
    s.line_pos = 0;
    s.line_no = 0;
    return 0;
}

int graphics_close(printer_id_t prnr)
{
    graphics_state_t &s = state[prnr];
    finish_page(prnr, s);
    lib_free(s.filename);
    s.filename = nullptr;
    return 0;
}

int graphics_putc(printer_id_t prnr, BYTE b)
{
    graphics_state_t &s = state[prnr];
    if (s.filename == nullptr) {
        return -1;
    }
    if (b != '\n') {
        s.line[s.line_pos] = b;
        // Dots beyond the edge overwrite the last column: at width 480 the 481st byte replaces
        // position 479.
        if (s.line_pos < s.job.width - 1) {
            s.line_pos++;
        }
        return 0;
    }
    // Waiting for the newline means that a session without a finished line creates no file.
    if (!s.isopen) {
        open_page(s);
    }
    write_line(prnr, s);
    return 0;
}

int graphics_getc(printer_id_t, BYTE *)
{
    return 0;
}

int graphics_flush(printer_id_t)
{
    return 0;
}

const output_select_t graphics_output = {
    .name = "graphics",
    .open = graphics_open,
    .close = graphics_close,
    .putc = graphics_putc,
    .getc = graphics_getc,
    .flush = graphics_flush,
};

}  // namespace

int output_graphics_init_resources(void)
{
    output_select_register(&graphics_output);
    return 0;
}

int output_graphics_init_cmdline_options(void)
{
    // Callers test for a negative result, so 1 passes as success.
    return 1;
}

int output_graphics_init(void)
{
    graphics_log = log_open("Graphics Output");
    for (graphics_state_t &s : state) {
        lib_free(s.filename);
        s.filename = nullptr;
        s.line.clear();
        s.line_pos = 0;
    }
    return 0;
}

void output_graphics_reset(void)
{
}
