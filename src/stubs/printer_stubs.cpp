// Stand-ins for printers and RS232 until they exist.

#include "startup/init_hooks.h"

void printer_shutdown(void)
{
}

// Printer and RS232 stand-in for the C64 machine: nothing attached to the userport or the serial printer units.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int printer_resources_init(void)
{
    return 0;
}

int printer_cmdline_options_init(void)
{
    return 0;
}

void printer_resources_shutdown(void)
{
}

void printer_init(void)
{
}

void printer_reset(void)
{
}

void printer_userport_write_data(BYTE data)
{
    (void)data;
}

void printer_userport_write_strobe(int strobe)
{
    (void)strobe;
}

// What the machine's printer and RS232 fan-out calls: no printers, no userport RS232.
#include "c64/c64fanout.h"

int printer_serial_init_resources(void) { return 0; }
int printer_userport_init_resources(void) { return 0; }
int printer_serial_init_cmdline_options(void) { return 0; }
int printer_userport_init_cmdline_options(void) { return 0; }
void printer_serial_init(void) {}
void printer_userport_init(void (*)(unsigned int)) {}
void printer_serial_shutdown(void) {}
// No printers to attach to units 4 and 5.
int printer_serial_late_init(void) { return 0; }

// No printer to feed a page to.
void printer_formfeed(unsigned int) {}
