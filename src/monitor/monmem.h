#ifndef ZUVO_MONITOR_MONMEM_H
#define ZUVO_MONITOR_MONMEM_H

// Every byte the monitor reads or writes, with the memspace's current bank and the side-effect
// setting; the completion of address ranges; and label lookups by address.

#include "monitor/monitor.h"

// False (after saying so) for a drive memspace whose drive has no CPU to reach.
bool check_drive_emu_level_ok(int mem);
BYTE mon_get_mem_val(int mem, WORD addr);
void mon_set_mem_val(int mem, WORD addr, BYTE val);
// The range's length, or -1; missing parts are filled in as the commands expect.
long mon_evaluate_address_range(MON_ADDR *start_addr, MON_ADDR *end_addr, bool must_be_range, WORD default_len);
void mon_print_bin(int val, char on, char off);
// The newest label of the address in the memspace (0: the default one), or null.
const char *mon_symbol_table_lookup_name(int mem, WORD addr);
// Empties every memspace's labels.
void mon_labels_clear_all(void);

#endif
