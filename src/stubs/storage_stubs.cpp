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

// Machine control's calls into storage.

#include "core/machine.h"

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

// No flip lists yet.
void fliplist_set_current(unsigned int, const char *)
{
}

