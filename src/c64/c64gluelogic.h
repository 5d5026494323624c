#ifndef ZUVO_C64_C64GLUELOGIC_H
#define ZUVO_C64_C64GLUELOGIC_H

// The logic between CIA2's port A and the VIC bank the memory map and the VIC-II use: the board's
// discrete logic, or the later custom glue IC with its one-cycle intermediate bank. Also the
// placement of the second SID in the expansion-port I/O area.

#include "frame/types.h"

struct snapshot_s;

#define GLUE_LOGIC_DISCRETE 0
#define GLUE_LOGIC_CUSTOM_IC 1

extern int glue_logic_type;

int c64_glue_resources_init(void);
int c64_glue_cmdline_options_init(void);
void c64_glue_init(void);

// A bank change from CIA2's port A store; ddr_changed: the store was a DDRA write that changed it.
void c64_glue_set_vbank(int vbank, int ddr_changed);
// Applies the bank at once and remembers it (CIA2's snapshot restore).
void c64_glue_undump(int vbank);
void c64_glue_reset(void);

int c64_glue_snapshot_write_module(struct snapshot_s *s);
int c64_glue_snapshot_read_module(struct snapshot_s *s);

// The check behind "SidStereoAddressStart": 0 when the address can hold the second SID, else -1
// and nothing changes.
int machine_sid2_check_range(unsigned int sid2_address);
void machine_sid2_enable(int on);

// What the placement needs of the sound subsystem.
extern int sid_stereo;
BYTE sid2_read(WORD addr);
void sid2_store(WORD addr, BYTE value);

#endif
