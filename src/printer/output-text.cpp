// "text": the driver's bytes appended to a host file. Three devices, each one file shared by every
// printer that selects it; the file stays open until the last of its printers closes, so closing
// one printer loses no byte of another. A name is always a file name: "|lpr" is a file.

#include <cstdint>
#include <cstdio>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "printer/printer.h"

namespace {

// Appends the printers' bytes to three host files at most. text_open ties a printer to the device
// its setting names at that moment, and text_close releases it; in between, file_of leads each
// call to that same file. device_users holds one bit per printer and decides when a shared file is
// closed. A changed device setting or file name therefore leaves running sessions alone.
constexpr int TEXT_DEVICES = 3;

// Owned by the settings and read only when a file is opened, so a new name waits until the
// device's file has been closed and is opened again.
char *device_name[TEXT_DEVICES];
// Null while no printer holds the device.
FILE *device_file[TEXT_DEVICES];
// Which printers hold each device's file open.
unsigned int device_users[TEXT_DEVICES];

int printer_device[PRINTER_COUNT];
// The device a printer opened, -1 while it holds none.
int opened_device[PRINTER_COUNT] = {-1, -1, -1};

int set_device_name(const char *name, void *param)
{
    util_string_set(&device_name[(uintptr_t)param], name);
    return 0;
}

int set_printer_device(int value, void *param)
{
    // The value indexes the device arrays without further checks, so anything outside 0 to 2 must
    // be refused here.
    if (value < 0 || value >= TEXT_DEVICES) {
        return -1;
    }
    printer_device[(uintptr_t)param] = value;
    return 0;
}

const resource_string_t resources_string[] = {
    {"PrinterTextDevice1", "print.dump", RES_EVENT_NO, nullptr, &device_name[0], set_device_name, (void *)0},
    {"PrinterTextDevice2", "|lpr", RES_EVENT_NO, nullptr, &device_name[1], set_device_name, (void *)1},
    {"PrinterTextDevice3", "|a2ps -o- |lpr", RES_EVENT_NO, nullptr, &device_name[2], set_device_name, (void *)2},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"Printer4TextDevice", 0, RES_EVENT_NO, 0, &printer_device[0], set_printer_device, (void *)0},
    {"Printer5TextDevice", 0, RES_EVENT_NO, 0, &printer_device[1], set_printer_device, (void *)1},
    {"PrinterUserportTextDevice", 0, RES_EVENT_NO, 0, &printer_device[2], set_printer_device, (void *)2},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ARG("-prtxtdev1", "PrinterTextDevice1", "<name>", "Specify name of printer text device or dump file"),
    CMDLINE_ROW_SET_ARG("-prtxtdev2", "PrinterTextDevice2", "<name>", "Specify name of printer text device or dump file"),
    CMDLINE_ROW_SET_ARG("-prtxtdev3", "PrinterTextDevice3", "<name>", "Specify name of printer text device or dump file"),
    CMDLINE_ROW_SET_ARG("-pr4txtdev", "Printer4TextDevice", "<0-2>", "Specify printer text output device for IEC printer #4"),
    CMDLINE_ROW_SET_ARG("-pr5txtdev", "Printer5TextDevice", "<0-2>", "Specify printer text output device for IEC printer #5"),
    CMDLINE_ROW_SET_ARG("-prusertxtdev", "PrinterUserportTextDevice", "<0-2>",
                        "Specify printer text output device for userport printer"),
    CMDLINE_LIST_END,
};

// The file a printer writes to: the one it opened, else that of its device.
FILE *file_of(printer_id_t prnr)
{
    // A printer opened on device 0 keeps writing there after its setting changes to 2. One that
    // has opened nothing reaches its device's file only while another printer holds it; otherwise
    // the result is null and the callers return -1.
    const int d = opened_device[prnr] >= 0 ? opened_device[prnr] : printer_device[prnr];
    return device_file[d];
}

int text_open(printer_id_t prnr, output_parameter_t *)
{
    // Opening twice succeeds without effect, even if the setting has changed since.
    if (opened_device[prnr] >= 0) {
        return 0;
    }
    const int d = printer_device[prnr];
    // A file already opened by another printer is shared, so its name is not looked at again.
    if (device_file[d] == nullptr) {
        if (util_check_null_string(device_name[d]) < 0) {
            return -1;
        }
        // Append mode keeps the output of earlier sessions, and binary mode keeps the host from
        // translating line ends.
        device_file[d] = fopen(device_name[d], "ab");
        if (device_file[d] == nullptr) {
            return -1;
        }
    }
    // Reached only with an open file, so a failed open leaves no bit behind. Printers 0 and 2 on
    // one device give 1 + 4 = 5.
    device_users[d] |= 1u << prnr;
    opened_device[prnr] = d;
    return 0;
}

int text_close(printer_id_t prnr)
{
    // Taken from the open and not from the setting, which may name another device by now.
    const int d = opened_device[prnr];
    if (d < 0) {
        return 0;
    }
    opened_device[prnr] = -1;
    device_users[d] &= ~(1u << prnr);
    // With users 5, closing printer 0 leaves 4 and the file stays open; closing printer 2 then
    // leaves 0 and ends it.
    if (device_users[d] == 0 && device_file[d] != nullptr) {
        fclose(device_file[d]);
        device_file[d] = nullptr;
    }
    return 0;
}

int text_putc(printer_id_t prnr, BYTE b)
{
    FILE *f = file_of(prnr);
    if (f == nullptr) {
        return -1;
    }
    fputc(b, f);
    return 0;
}

// Only a missing file gives -1; when fgetc returns EOF, the caller gets 0xff and the result 0.
int text_getc(printer_id_t prnr, BYTE *b)
{
    FILE *f = file_of(prnr);
    if (f == nullptr) {
        return -1;
    }
    const int c = fgetc(f);
    *b = c == EOF ? 0xff : (BYTE)c;
    return 0;
}

int text_flush(printer_id_t prnr)
{
    FILE *f = file_of(prnr);
    if (f == nullptr) {
        return -1;
    }
    // Writes out the buffered bytes of every printer sharing the file.
    fflush(f);
    return 0;
}

const output_select_t text_output = {
    .name = "text",
    .open = text_open,
    .close = text_close,
    .putc = text_putc,
    .getc = text_getc,
    .flush = text_flush,
};

}  // namespace

int output_text_init_resources(void)
{
    output_select_register(&text_output);
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int output_text_init_cmdline_options(void)
{
    return cmdline_register_options(cmdline_options);
}

int output_text_init(void)
{
    return 0;
}

void output_text_reset(void)
{
}

void output_text_shutdown_resources(void)
{
    // Frees the names only; open files are left to text_close.
    for (int d = 0; d < TEXT_DEVICES; d++) {
        lib_free(device_name[d]);
        device_name[d] = nullptr;
    }
}
