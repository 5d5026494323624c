// The serial printers at units 4 and 5: devices of the serial-bus device layer whose bytes go to
// the printer's driver. Bus OPEN and CLOSE open and close the printer as a whole; a byte sent to a
// closed printer opens it first.

#include <cstdint>

#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "printer/printer.h"
#include "storage/serial.h"

namespace {

// Connects two units of the serial bus to the printer drivers. The bus layer calls the op_
// functions, which carry their printer number as a template argument and hand it to the open,
// write, close and flush functions above them. Those share printer_open, so a driver gets one open
// and one close per session however often the bus repeats them. Units are attached by
// set_printer_type when the setting changes and by interface_serial_late_init at start-up; detach
// undoes either.
constexpr unsigned int SERIAL_PRINTERS = 2;
// Unit number less this is the array index: unit 5 is printer 1.
constexpr unsigned int FIRST_UNIT = 4;

// Setting values: none, the emulated printer, a real device (stored only).
constexpr int PRINTER_NONE = 0;
constexpr int PRINTER_EMULATED = 1;
constexpr int PRINTER_TYPES = 3;

int printer_type[SERIAL_PRINTERS];
// Kept apart from printer_type because the setting 2 does not decide it: found at start-up it
// attaches the unit, chosen later in place of 0 it does not.
int printer_attached[SERIAL_PRINTERS];
// One flag for the whole unit, whatever the secondary address.
int printer_open[SERIAL_PRINTERS];
log_t interface_serial_log = LOG_DEFAULT;

// A repeated open counts as success and leaves the running session with its first secondary
// address. A failed one leaves the flag at 0, so the next byte tries again.
int open_printer(unsigned int prnr, unsigned int secondary)
{
    if (printer_open[prnr]) {
        log_error(interface_serial_log, "Open printer #%i while still open - ignoring.", prnr + FIRST_UNIT);
        return 0;
    }
    if (driver_select_open(prnr, secondary) < 0) {
        log_error(interface_serial_log, "Couldn't open device #%i.", prnr + FIRST_UNIT);
        return -1;
    }
    printer_open[prnr] = 1;
    return 0;
}

// When the automatic open fails, the byte is dropped and the bus gets the negative result.
int write_printer(unsigned int prnr, BYTE byte, unsigned int secondary)
{
    if (!printer_open[prnr]) {
        log_message(interface_serial_log, "Auto-opening printer #%i.", prnr + FIRST_UNIT);
        const int result = open_printer(prnr, secondary);
        if (result < 0) {
            return result;
        }
    }
    return driver_select_putc(prnr, secondary, byte);
}

// Returns 0 even when nothing was open or the driver's close failed; the flag is cleared in both
// cases.
int close_printer(unsigned int prnr, unsigned int secondary)
{
    if (printer_open[prnr]) {
        driver_select_close(prnr, secondary);
        printer_open[prnr] = 0;
    } else {
        log_error(interface_serial_log, "Close printer #%i while being closed - ignoring.", prnr + FIRST_UNIT);
    }
    return 0;
}

void flush_printer(unsigned int prnr, unsigned int secondary)
{
    if (printer_open[prnr]) {
        driver_select_flush(prnr, secondary);
    } else {
        log_error(interface_serial_log, "Flush printer #%i while being closed - ignoring.", prnr + FIRST_UNIT);
    }
}

// The device layer's context is the drive record of a disk unit; a printer knows itself by the
// operation it was given.
template <unsigned int N>
int op_getf(struct vdrive_s *, BYTE *, unsigned int)
{
    // A read from the bus ends here and does not reach the driver's getc.
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

template <unsigned int N>
int op_putf(struct vdrive_s *, BYTE data, unsigned int secondary)
{
    return write_printer(N, data, secondary);
}

template <unsigned int N>
int op_openf(struct vdrive_s *, const BYTE *, unsigned int, unsigned int secondary, struct cbmdos_cmd_parse_s *)
{
    return open_printer(N, secondary);
}

template <unsigned int N>
int op_closef(struct vdrive_s *, unsigned int secondary)
{
    return close_printer(N, secondary);
}

template <unsigned int N>
void op_flushf(struct vdrive_s *, unsigned int secondary)
{
    flush_printer(N, secondary);
}

// Template arguments must be constants, so each printer number has its own branch. Any other
// number keeps the starting value 1 and fails.
int attach(unsigned int prnr)
{
    int result = 1;
    if (prnr == 0) {
        printer_open[0] = 0;
        result = machine_bus_device_attach(4, "Printer #4 device", op_getf<0>, op_putf<0>, op_openf<0>,
                                           op_closef<0>, op_flushf<0>, nullptr);
    } else if (prnr == 1) {
        printer_open[1] = 0;
        result = machine_bus_device_attach(5, "Printer #5 device", op_getf<1>, op_putf<1>, op_openf<1>,
                                           op_closef<1>, op_flushf<1>, nullptr);
    }
    if (result != 0) {
        log_error(interface_serial_log, "Cannot attach serial printer #%i.", prnr + FIRST_UNIT);
        return -1;
    }
    printer_attached[prnr] = 1;
    return 0;
}

int detach(unsigned int prnr)
{
    // Bytes are flushed before the driver closes, and both happen before the unit leaves the bus.
    // The test spares a closed printer the two "ignoring" messages.
    if (printer_open[prnr]) {
        flush_printer(prnr, 0);
        close_printer(prnr, 0);
    }
    machine_bus_device_detach(prnr + FIRST_UNIT);
    printer_attached[prnr] = 0;
    return 0;
}

// Leaving the emulated printer detaches it, and so does 0 whatever attached it: start-up attaches
// the emulated printer for the value 2 as well.
int set_printer_type(int value, void *param)
{
    const unsigned int prnr = (unsigned int)(uintptr_t)param;
    // The cast turns negative values into large ones, so this one comparison refuses both -1 and
    // 3.
    if ((unsigned int)value >= PRINTER_TYPES) {
        return -1;
    }
    const int old = printer_type[prnr];
    if (value == PRINTER_EMULATED) {
        // A failed attach returns before printer_type is stored, so the old setting stays in
        // force.
        if (!printer_attached[prnr] && attach(prnr) < 0) {
            return -1;
        }
    } else if (printer_attached[prnr] && (old == PRINTER_EMULATED || value == PRINTER_NONE)) {
        detach(prnr);
    }
    // Stored last, because the branches above depend on the old value: 1 to 2 detaches, while 2 to
    // 2 leaves an attached unit alone.
    printer_type[prnr] = value;
    return 0;
}

const resource_int_t resources_int[] = {
    {"Printer4", PRINTER_NONE, RES_EVENT_STRICT, PRINTER_NONE, &printer_type[0], set_printer_type, (void *)0},
    {"Printer5", PRINTER_NONE, RES_EVENT_STRICT, PRINTER_NONE, &printer_type[1], set_printer_type, (void *)1},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ARG("-device4", "Printer4", "<type>", "Set device type for device #4 (0: NONE, 1: FS, 2: REAL)"),
    CMDLINE_ROW_SET_ARG("-device5", "Printer5", "<type>", "Set device type for device #5 (0: NONE, 1: FS, 2: REAL)"),
    CMDLINE_LIST_END,
};

}  // namespace

int interface_serial_init_resources(void)
{
    return resources_register_int(resources_int);
}

int interface_serial_init_cmdline_options(void)
{
    return cmdline_register_options(cmdline_options);
}

void interface_serial_init(void)
{
    interface_serial_log = log_open("Serial Interface");
}

int interface_serial_late_init(void)
{
    for (unsigned int prnr = 0; prnr < SERIAL_PRINTERS; prnr++) {
        // The first failure ends the loop: if unit 4 cannot be attached, unit 5 is not tried.
        if (printer_type[prnr] != PRINTER_NONE && attach(prnr) < 0) {
            return -1;
        }
    }
    return 0;
}

void interface_serial_shutdown(void)
{
    for (unsigned int prnr = 0; prnr < SERIAL_PRINTERS; prnr++) {
        // Going through detach flushes and closes a printer that is still open.
        detach(prnr);
    }
}

int interface_serial_close(unsigned int unit)
{
    // Other units are ignored with result 0. The printer stays attached, so a later byte opens it
    // again.
    if (unit == 4 || unit == 5) {
        close_printer(unit - FIRST_UNIT, 0);
    }
    return 0;
}
