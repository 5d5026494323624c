// Prints a byte stream on an NL-10 at unit 4 into a text file: the rows nl10_ref.py checks.
// usage: nl10_rows ROMDIR STREAM OUT
#include <cstdio>
#include <string>

#include "frame/resources.h"
#include "frame/sysfile.h"
#include "printer/printer.h"
#include "support/test_files.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: nl10_rows ROMDIR STREAM OUT\n");
        return 2;
    }
    resources_init("C64");
    sysfile_init("C64");
    sysfile_resources_init();
    if (printer_resources_init() < 0) {
        return 1;
    }
    resources_set_defaults();
    resources_set_string("Directory", argv[1]);
    printer_init();
    if (resources_set_string("Printer4Driver", "nl10") < 0 || resources_set_string("PrinterTextDevice1", argv[3]) < 0
        || driver_select_open(0, 0) < 0) {
        fprintf(stderr, "nl10_rows: the printer does not open\n");
        return 1;
    }
    for (unsigned char c : read_file(argv[2])) {
        driver_select_putc(0, 0, c);
    }
    printer_shutdown();
    return 0;
}
