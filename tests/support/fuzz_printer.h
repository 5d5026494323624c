#ifndef ZUVO_TESTS_SUPPORT_FUZZ_PRINTER_H
#define ZUVO_TESTS_SUPPORT_FUZZ_PRINTER_H

// What the printer fuzz targets share: the settings with unit 4 printing into an output "count"
// that counts bytes and rows, the search path on the scratch folder that holds the firmware file,
// and the input's head: a little-endian 16-bit length, then that many bytes (at most max).

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/resources.h"
#include "frame/sysfile.h"
#include "printer/printer.h"
#include "support/fuzz_temp.h"
#include "support/test_files.h"

inline size_t fuzz_printer_bytes;
inline size_t fuzz_printer_rows;

namespace fuzz_printer_detail {
inline int open(printer_id_t, output_parameter_t *) { return 0; }
inline int close(printer_id_t) { return 0; }
inline int putc(printer_id_t, BYTE b)
{
    fuzz_printer_bytes++;
    fuzz_printer_rows += b == '\n';
    return 0;
}
inline int getc(printer_id_t, BYTE *b)
{
    *b = 0;
    return 0;
}
inline int flush(printer_id_t) { return 0; }
inline const output_select_t count_output = {
    .name = "count", .open = open, .close = close, .putc = putc, .getc = getc, .flush = flush,
};
}  // namespace fuzz_printer_detail

// Once per process; the path of the firmware file in the scratch folder, with the printers'
// palette beside it.
inline std::string fuzz_printer_set_up(const char *firmware_name)
{
    resources_init("C64");
    sysfile_init("C64");
    sysfile_resources_init();
    printer_resources_init();
    output_select_register(&fuzz_printer_detail::count_output);
    resources_set_defaults();
    const std::string path = fuzz_temp_file(firmware_name);
    const std::string dir = path.substr(0, path.rfind('/'));
    resources_set_string("Directory", dir.c_str());
    resources_set_string("Printer4Output", "count");
    write_file(dir + "/mps803.zpl", "00 00 00 0\nFF FF FF 0\n");
    return path;
}

// The head's length, at most max and what the input holds; data and size move past the length.
inline size_t fuzz_printer_head(const uint8_t *&data, size_t &size, size_t max)
{
    size_t head = data[0] | (size_t)data[1] << 8;
    data += 2;
    size -= 2;
    head = head < size ? head : size;
    return head < max ? head : max;
}

#endif
