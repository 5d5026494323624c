#ifndef ZUVO_DRIVE_DRIVEMEM_H
#define ZUVO_DRIVE_DRIVEMEM_H

// Page tables of a drive CPU: plain (the family's map over defaults), watching (the monitor's
// watchpoints) and active (what the CPU uses, a copy of one of the two). All decisions are made
// when the tables are built, so an access costs one indirect call.

#include "drive/drive.h"
#include "drive/drivecpu.h"

struct mem_ioreg_list_s;

void drivemem_init(drive_context_t *drv, unsigned int type);
void drivemem_set_func(drivecpu_memory_t *cpud, unsigned int start, unsigned int stop, drive_read_func_t *read_func,
                       drive_store_func_t *store_func);
void drivemem_toggle_watchpoints(int flag, void *context);
BYTE drive_read_rom(drive_context_t *drv, WORD addr);
struct mem_ioreg_list_s *drivemem_ioreg_list_get(void *context);

#endif
