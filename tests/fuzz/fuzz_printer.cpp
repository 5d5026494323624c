// The "ascii", "raw" and "mps803" drivers on arbitrary bytes. Input: a little-endian 16-bit length
// L, then L bytes laid over an empty MPS-803 character set (the rest of it stays 0), then the byte
// stream, which each driver prints in turn into an output that only counts. Whatever the stream,
// no dot lands outside the line and the output stays within a fixed multiple of the input: a
// byte prints at most one dot line of 7 rows and 3 blank lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/fuzz_printer.h"

namespace {

constexpr size_t CHARSET_SIZE = 3584;
constexpr size_t MAX_PER_BYTE = 10 * 481;

std::string charset_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (charset_path = fuzz_printer_set_up("mps803"), true);
    (void)ready;
    if (size < 2) {
        return 0;
    }
    const size_t set_length = fuzz_printer_head(data, size, CHARSET_SIZE);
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
        fuzz_printer_bytes = 0;
        for (size_t i = 0; i < size; i++) {
            driver_select_putc(0, 0, data[i]);
        }
        if (fuzz_printer_bytes > MAX_PER_BYTE * (size + 1)) {
            abort();
        }
        driver_select_close(0, 0);
    }
    return 0;
}
