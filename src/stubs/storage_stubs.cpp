// Stand-ins for storage media until they exist: nothing can be attached or autostarted.

#include "startup/init_hooks.h"

int autostart_resources_init(void)
{
    return 0;
}

int autostart_cmdline_options_init(void)
{
    return 0;
}

int autostart_autodetect(const char *, const char *, unsigned int, unsigned int)
{
    return -1;
}

void autostart_shutdown(void)
{
}

void autostart_resources_shutdown(void)
{
}

int fliplist_resources_init(void)
{
    return 0;
}

int fliplist_cmdline_options_init(void)
{
    return 0;
}

void fliplist_shutdown(void)
{
}

void fliplist_resources_shutdown(void)
{
}

int fsdevice_resources_init(void)
{
    return 0;
}

int fsdevice_cmdline_options_init(void)
{
    return 0;
}

void fsdevice_shutdown(void)
{
}

void fsdevice_resources_shutdown(void)
{
}

// Machine control's calls into storage.

#include "core/machine.h"

int fsdevice_init(void)
{
    return 0;
}

void autostart_reset(void)
{
}

// The history's calls: no autostart runs.
#include "core/event.h"

int autostart_in_progress(void)
{
    return 0;
}


// Storage stand-in for the C64 machine: no autostart.

// No autostart resets the machine, so every reset rewinds the tape.
int autostart_ignore_reset = 0;

#include "c64/c64hooks.h"
#include "c64/c64mem.h"


void autostart_init(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx)
{
    (void)min_cycles;
    (void)handle_drive_true_emulation;
    (void)blnsw;
    (void)pnt;
    (void)pntr;
    (void)lnmx;
}

void autostart_advance(void)
{
}

// The file-system device is not built yet: its units answer "device not present" from a slot
// that is in use, so that a unit keeps a device. Reads also time out, so that the Kernal's LOAD
// stops ("FILE NOT FOUND") instead of reading forever.
#include "storage/attach.h"
#include "storage/serial.h"

namespace {

int not_available_get(struct vdrive_s *, BYTE *, unsigned int)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT | SERIAL_ST_READ_TIMEOUT;
}

int not_available_put(struct vdrive_s *, BYTE, unsigned int)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int not_available_open(struct vdrive_s *, const BYTE *, unsigned int, unsigned int, struct cbmdos_cmd_parse_s *)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int not_available_close(struct vdrive_s *, unsigned int)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int attach_not_available(unsigned int unit, const char *name)
{
    return machine_bus_device_attach(unit, name, not_available_get, not_available_put, not_available_open,
                                     not_available_close, nullptr, nullptr);
}

}  // namespace

int fsdevice_attach(unsigned int unit, const char *name)
{
    return attach_not_available(unit, name);
}

// No flip lists yet.
void fliplist_set_current(unsigned int, const char *)
{
}

