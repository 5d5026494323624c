// The "ascii", "raw" and "mps803" drivers on arbitrary bytes. Input: a little-endian 16-bit length
// L, then L bytes laid over an empty MPS-803 character set (the rest of it stays 0), then the byte
// stream, which each driver prints in turn into an output that only counts. Whatever the stream,
// no dot lands outside the line and the output stays within a fixed multiple of the input: a
// byte prints at most one dot line of 7 rows and 3 blank lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/resources.h"
#include "frame/sysfile.h"
#include "printer/printer.h"
#include "support/fuzz_temp.h"
#include "support/test_files.h"

namespace {

constexpr size_t CHARSET_SIZE = 3584;
constexpr size_t MAX_PER_BYTE = 10 * 481;

size_t counted;

int count_open(printer_id_t, output_parameter_t *) { return 0; }
int count_close(printer_id_t) { return 0; }
int count_putc(printer_id_t, BYTE) { counted++; return 0; }
int count_getc(printer_id_t, BYTE *b) { *b = 0; return 0; }
int count_flush(printer_id_t) { return 0; }

const output_select_t count_output = {
    .name = "count",
    .open = count_open,
    .close = count_close,
    .putc = count_putc,
    .getc = count_getc,
    .flush = count_flush,
};

std::string charset_path;

void set_up(void)
{
    resources_init("C64");
    sysfile_init("C64");
    sysfile_resources_init();
    printer_resources_init();
    output_select_register(&count_output);
    resources_set_defaults();
    charset_path = fuzz_temp_file("mps803");
    const std::string dir = charset_path.substr(0, charset_path.rfind('/'));
    resources_set_string("Directory", dir.c_str());
    resources_set_string("Printer4Output", "count");
    write_file(dir + "/mps803.zpl", "00 00 00 0\nFF FF FF 0\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (set_up(), true);
    (void)ready;
    if (size < 2) {
        return 0;
    }
    size_t set_length = data[0] | (size_t)data[1] << 8;
    data += 2;
    size -= 2;
    if (set_length > size) {
        set_length = size;
    }
    if (set_length > CHARSET_SIZE) {
        set_length = CHARSET_SIZE;
    }
    std::vector<BYTE> charset(CHARSET_SIZE, 0);
    memcpy(charset.data(), data, set_length);
    write_bytes(charset_path, charset);
    data += set_length;
    size -= set_length;

    for (const char *driver : {"ascii", "raw", "mps803"}) {
        resources_set_string("Printer4Driver", driver);
        if (strcmp(driver, "mps803") == 0) {
            drv_mps803_init();
        }
        driver_select_open(0, size > 0 ? data[0] & 7 : 0);
        // What an earlier input left pending (position bytes, a repeat count, bit-image mode) ends.
        for (BYTE b : {0, 0, 0, 15, 146, 17, 13}) {
            driver_select_putc(0, 0, b);
        }
        counted = 0;
        for (size_t i = 0; i < size; i++) {
            driver_select_putc(0, 0, data[i]);
        }
        if (counted > MAX_PER_BYTE * (size + 1)) {
            abort();
        }
        driver_select_close(0, 0);
    }
    return 0;
}
