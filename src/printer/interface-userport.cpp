// The userport printer: CIA2 port B is the data byte, port A bit 2 the strobe; the acknowledge
// goes back to CIA2's FLAG input once the byte has been printed, within the same store.

#include "frame/cmdline.h"
#include "frame/resources.h"
#include "printer/printer.h"

namespace {

constexpr unsigned int USERPORT_SECONDARY = 4;

void no_busy(unsigned int)
{
}

int userport_enabled;
BYTE latched_data;
int last_strobe;
void (*set_busy)(unsigned int busy) = no_busy;

// A printer whose driver cannot open stays off, and the caller learns it.
int set_userport_enabled(int value, void *)
{
    if (value && !userport_enabled) {
        if (driver_select_open(PRINTER_USERPORT, USERPORT_SECONDARY) < 0) {
            return -1;
        }
        userport_enabled = 1;
    } else if (!value && userport_enabled) {
        driver_select_close(PRINTER_USERPORT, USERPORT_SECONDARY);
        userport_enabled = 0;
    }
    return 0;
}

const resource_int_t resources_int[] = {
    {"PrinterUserport", 0, RES_EVENT_STRICT, 0, &userport_enabled, set_userport_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-pruser", "PrinterUserport", 1, "Enable the userport printer emulation"),
    CMDLINE_ROW_SET("+pruser", "PrinterUserport", 0, "Disable the userport printer emulation"),
    CMDLINE_LIST_END,
};

}  // namespace

int interface_userport_init_resources(void)
{
    return resources_register_int(resources_int);
}

int interface_userport_init_cmdline_options(void)
{
    return cmdline_register_options(cmdline_options);
}

void interface_userport_init(void (*busy)(unsigned int))
{
    set_busy = busy != nullptr ? busy : no_busy;
}

void interface_userport_write_data(BYTE data)
{
    latched_data = data;
}

void interface_userport_write_strobe(int strobe)
{
    if (userport_enabled && last_strobe != 0 && strobe == 0) {
        driver_select_putc(PRINTER_USERPORT, USERPORT_SECONDARY, latched_data);
        set_busy(1);
        set_busy(0);
    }
    last_strobe = strobe;
}
