// The printer module's entry points in the machine's order, and the driver and output registries
// with each printer's selection.

#include "printer/printer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "c64/c64fanout.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// Until a setting selects one, a printer's slot refuses everything instead of calling through null.
int none_open(printer_id_t, unsigned int) { return -1; }
// Closing succeeds although nothing was opened, so a printer without a driver can be shut down
// like the others.
int none_close(printer_id_t, unsigned int) { return 0; }
int none_putc(printer_id_t, unsigned int, BYTE) { return -1; }
// Reports no negative result and leaves the caller's byte unwritten.
int none_getc(printer_id_t, unsigned int, BYTE *) { return 0x80; }
int none_flush(printer_id_t, unsigned int) { return 0; }
int none_formfeed(printer_id_t) { return 0; }
int none_out_open(printer_id_t, output_parameter_t *) { return -1; }
int none_out_close(printer_id_t) { return 0; }
int none_out_putc(printer_id_t, BYTE) { return -1; }
int none_out_getc(printer_id_t, BYTE *) { return -1; }
// Fails where none_flush succeeds; a real driver using driver_output_flush passes this -1 on to
// its caller.
int none_out_flush(printer_id_t) { return -1; }

const driver_select_t no_driver = {
    .name = "",
    .open = none_open,
    .close = none_close,
    .putc = none_putc,
    .getc = none_getc,
    .flush = none_flush,
    .formfeed = none_formfeed,
};

const output_select_t no_output = {
    .name = "",
    .open = none_out_open,
    .close = none_out_close,
    .putc = none_out_putc,
    .getc = none_out_getc,
    .flush = none_out_flush,
};

// Searched from the front, so of two records with the same name the one registered first is found.
std::vector<driver_select_t> drivers;
std::vector<output_select_t> outputs;
// Whole copies instead of pointers into the registries: a vector moves its records as it grows,
// and shutdown empties it, yet calls through these slots keep working.
driver_select_t selected_driver[PRINTER_COUNT] = {no_driver, no_driver, no_driver};
output_select_t selected_output[PRINTER_COUNT] = {no_output, no_output, no_output};
// The selected names as the settings hold them; free_names releases them.
char *driver_name[PRINTER_COUNT];
char *output_name[PRINTER_COUNT];

log_t driver_select_log = LOG_DEFAULT;

// Names compare with their case: "ASCII" is no driver.
template <typename T>
int select_by_name(const std::vector<T> &registry, const char *name, char **setting, T *slot)
{
    // strcmp must not be given a null pointer.
    if (name == nullptr) {
        return -1;
    }
    for (const T &record : registry) {
        // The name and the slot change together and only on a match, so an unknown name leaves the
        // earlier selection working.
        if (strcmp(record.name, name) == 0) {
            util_string_set(setting, name);
            *slot = record;
            return 0;
        }
    }
    return -1;
}

int set_driver(const char *name, void *param)
{
    // The pointer is never followed; it carries the printer number that PRINTER_PARAM packed into
    // it.
    const unsigned int prnr = (unsigned int)(uintptr_t)param;
    return select_by_name(drivers, name, &driver_name[prnr], &selected_driver[prnr]);
}

int set_output(const char *name, void *param)
{
    const unsigned int prnr = (unsigned int)(uintptr_t)param;
    // Changes the slot only: the old output is not closed, and the next call for this printer goes
    // to the new one.
    return select_by_name(outputs, name, &output_name[prnr], &selected_output[prnr]);
}

#define PRINTER_PARAM(n) ((void *)(uintptr_t)(n))

const resource_string_t driver_resources[] = {
    {"Printer4Driver", "ascii", RES_EVENT_NO, nullptr, &driver_name[0], set_driver, PRINTER_PARAM(0)},
    {"Printer5Driver", "ascii", RES_EVENT_NO, nullptr, &driver_name[1], set_driver, PRINTER_PARAM(1)},
    {"PrinterUserportDriver", "ascii", RES_EVENT_NO, nullptr, &driver_name[2], set_driver, PRINTER_PARAM(2)},
    RESOURCE_STRING_LIST_END,
};

const resource_string_t output_resources[] = {
    {"Printer4Output", "text", RES_EVENT_NO, nullptr, &output_name[0], set_output, PRINTER_PARAM(0)},
    {"Printer5Output", "text", RES_EVENT_NO, nullptr, &output_name[1], set_output, PRINTER_PARAM(1)},
    {"PrinterUserportOutput", "text", RES_EVENT_NO, nullptr, &output_name[2], set_output, PRINTER_PARAM(2)},
    RESOURCE_STRING_LIST_END,
};

const cmdline_option_t driver_options[] = {
    CMDLINE_ROW_SET_ARG("-pr4drv", "Printer4Driver", "<name>", "Specify name of printer driver for device #4"),
    CMDLINE_ROW_SET_ARG("-pr5drv", "Printer5Driver", "<name>", "Specify name of printer driver for device #5"),
    CMDLINE_ROW_SET_ARG("-pruserdrv", "PrinterUserportDriver", "<name>",
                        "Specify name of printer driver for the userport printer"),
    CMDLINE_LIST_END,
};

const cmdline_option_t output_options[] = {
    CMDLINE_ROW_SET_ARG("-pr4output", "Printer4Output", "<name>", "Specify name of output device for device #4"),
    CMDLINE_ROW_SET_ARG("-pr5output", "Printer5Output", "<name>", "Specify name of output device for device #5"),
    CMDLINE_ROW_SET_ARG("-pruseroutput", "PrinterUserportOutput", "<name>",
                        "Specify name of output device for the userport printer"),
    CMDLINE_LIST_END,
};

// A printer number from outside (the menus' form feed) is checked; the drivers' own calls are not.
bool valid(printer_id_t prnr)
{
    // The type is unsigned, so a negative number arrives as a large one and fails this same test.
    return prnr < PRINTER_COUNT;
}

void free_names(char **names)
{
    for (unsigned int i = 0; i < PRINTER_COUNT; i++) {
        lib_free(names[i]);
        // Cleared so that no setting points at freed memory.
        names[i] = nullptr;
    }
}

}  // namespace

// Copies the record but not the text of its name, which must therefore outlive the registry.
void driver_select_register(const driver_select_t *driver)
{
    drivers.push_back(*driver);
}

int driver_select_init_resources(void)
{
    return resources_register_string(driver_resources);
}

int driver_select_init_cmdline_options(void)
{
    return cmdline_register_options(driver_options);
}

void driver_select_init(void)
{
    driver_select_log = log_open("Driver Select");
}

void driver_select_shutdown(void)
{
    drivers.clear();
    // clear alone may keep the vector's memory; this asks for it to be given back.
    drivers.shrink_to_fit();
}

void driver_select_shutdown_resources(void)
{
    free_names(driver_name);
}

// The number is used as an index unchecked, here and in the calls that follow, so it must be below
// PRINTER_COUNT. The result is the driver's own.
int driver_select_open(printer_id_t prnr, unsigned int secondary)
{
    return selected_driver[prnr].open(prnr, secondary);
}

int driver_select_close(printer_id_t prnr, unsigned int secondary)
{
    return selected_driver[prnr].close(prnr, secondary);
}

int driver_select_putc(printer_id_t prnr, unsigned int secondary, BYTE b)
{
    return selected_driver[prnr].putc(prnr, secondary, (BYTE)(b & 0xff));
}

int driver_select_getc(printer_id_t prnr, unsigned int secondary, BYTE *b)
{
    return selected_driver[prnr].getc(prnr, secondary, b);
}

int driver_select_flush(printer_id_t prnr, unsigned int secondary)
{
    return selected_driver[prnr].flush(prnr, secondary);
}

int driver_select_formfeed(printer_id_t prnr)
{
    return selected_driver[prnr].formfeed(prnr);
}

// Drops the secondary address, which outputs do not know, and reports success whatever the output
// returns. The getc and flush versions pass the output's result on.
int driver_output_close(printer_id_t prnr, unsigned int)
{
    output_select_close(prnr);
    return 0;
}

int driver_output_getc(printer_id_t prnr, unsigned int, BYTE *b)
{
    return output_select_getc(prnr, b);
}

int driver_output_flush(printer_id_t prnr, unsigned int)
{
    return output_select_flush(prnr);
}

int driver_no_formfeed(printer_id_t)
{
    return 0;
}

// Has to run before a setting names this output, since set_output refuses names not yet in the
// registry.
void output_select_register(const output_select_t *output)
{
    outputs.push_back(*output);
}

int output_select_init_resources(void)
{
    return resources_register_string(output_resources);
}

int output_select_init_cmdline_options(void)
{
    return cmdline_register_options(output_options);
}

void output_select_init(void)
{
}

void output_select_shutdown(void)
{
    outputs.clear();
    outputs.shrink_to_fit();
}

void output_select_shutdown_resources(void)
{
    free_names(output_name);
}

// The page description comes from the driver. An output may keep its palette pointer, as the
// graphics one does, so the palette has to last until the close.
int output_select_open(printer_id_t prnr, output_parameter_t *param)
{
    return selected_output[prnr].open(prnr, param);
}

int output_select_close(printer_id_t prnr)
{
    return selected_output[prnr].close(prnr);
}

// What a byte means depends on the output: the text one writes it to the file as it is, the
// graphics one takes it as a dot or the end of a line.
int output_select_putc(printer_id_t prnr, BYTE b)
{
    return selected_output[prnr].putc(prnr, b);
}

int output_select_getc(printer_id_t prnr, BYTE *b)
{
    return selected_output[prnr].getc(prnr, b);
}

int output_select_flush(printer_id_t prnr)
{
    return selected_output[prnr].flush(prnr);
}

int printer_resources_init(void)
{
    // Outputs are registered before the output settings and drivers before the driver settings,
    // because select_by_name finds only what is already there. The first failure skips the rest.
    if (output_graphics_init_resources() < 0 || output_text_init_resources() < 0
        || output_select_init_resources() < 0 || drv_ascii_init_resources() < 0
        || drv_mps803_init_resources() < 0 || drv_nl10_init_resources() < 0 || drv_raw_init_resources() < 0
        || driver_select_init_resources() < 0 || machine_printer_resources_init() < 0) {
        return -1;
    }
    return 0;
}

// The interfaces' options come first: "-pruser" is the start of three longer names, and a name
// given in full is found only when no two of those were registered before it.
int printer_cmdline_options_init(void)
{
    if (machine_printer_cmdline_options_init() < 0 || output_graphics_init_cmdline_options() < 0
        || output_text_init_cmdline_options() < 0 || output_select_init_cmdline_options() < 0
        || driver_select_init_cmdline_options() < 0) {
        return -1;
    }
    return 0;
}

void printer_init(void)
{
    // Frees the graphics page names of all printers, so a graphics session opened before this
    // point would refuse further bytes.
    output_graphics_init();
    output_text_init();
    output_select_init();
    drv_ascii_init();
    drv_mps803_init();
    drv_nl10_init();
    drv_raw_init();
    driver_select_init();
    machine_printer_init();
}

// Closes no printer and changes no selection. The graphics and text resets have empty bodies, so
// open files and half-filled pages survive.
void printer_reset(void)
{
    output_graphics_reset();
    output_text_reset();
    drv_nl10_reset();
}

// The registries are emptied here, but the names and the selected copies remain; the names go in
// printer_resources_shutdown.
void printer_shutdown(void)
{
    output_select_shutdown();
    drv_mps803_shutdown();
    drv_nl10_shutdown();
    driver_select_shutdown();
    machine_printer_shutdown();
}

// Has to follow the last open, because text_open reads the device names freed here.
void printer_resources_shutdown(void)
{
    output_text_shutdown_resources();
    output_select_shutdown_resources();
    driver_select_shutdown_resources();
}

void printer_formfeed(unsigned int prnr)
{
    // A number of 3 or more is ignored without a message.
    if (valid(prnr)) {
        driver_select_formfeed(prnr);
    }
}

int printer_serial_init_resources(void)
{
    return interface_serial_init_resources();
}

int printer_serial_init_cmdline_options(void)
{
    return interface_serial_init_cmdline_options();
}

// Opens the serial interface's log; until then its messages go to LOG_DEFAULT.
void printer_serial_init(void)
{
    interface_serial_init();
}

// Needs the settings in place, as it attaches the units whose type is not 0 when it is called. A
// failure to attach gives -1.
int printer_serial_late_init(void)
{
    return interface_serial_late_init();
}

void printer_serial_shutdown(void)
{
    interface_serial_shutdown();
}

int printer_userport_init_resources(void)
{
    return interface_userport_init_resources();
}

int printer_userport_init_cmdline_options(void)
{
    return interface_userport_init_cmdline_options();
}

// Null is allowed and stands for a callback that does nothing. The pointer is kept and called at
// later strobes, so it must stay valid.
void printer_userport_init(void (*set_busy)(unsigned int busy))
{
    interface_userport_init(set_busy);
}

// Only stores the byte; it is printed by a later strobe, and a second write before that replaces
// it.
void printer_userport_write_data(BYTE data)
{
    interface_userport_write_data(data);
}

// Prints when the strobe goes from nonzero to 0, so the data must be written first. The sequence
// 1, 0, 0 prints once, and the level is remembered even while the printer is off.
void printer_userport_write_strobe(int strobe)
{
    interface_userport_write_strobe(strobe);
}
