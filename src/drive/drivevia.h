#ifndef ZUVO_DRIVE_DRIVEVIA_H
#define ZUVO_DRIVE_DRIVEVIA_H

// What every VIA of a drive shares: a core context on the drive CPU's clock and IRQ line, with
// the chip's own state behind prv. The port callbacks are the chip's.

#include "core/chips/viacore.h"
#include "drive/drive.h"

// A new context with the core's defaults; names are taken over (lib_msprintf'd by the caller).
via_context_t *drivevia_setup_context(drive_context_t *drv, void *prv, char *myname, char *module_name);
void drivevia_init(drive_context_t *drv, via_context_t *via);

#endif
