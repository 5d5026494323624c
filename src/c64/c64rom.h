#ifndef ZUVO_C64_C64ROM_H
#define ZUVO_C64_C64ROM_H

// Loading the Kernal, BASIC and character ROMs, their checksums and the Kernal revision patches.

#include "frame/log.h"

int mem_load(void);
int c64rom_load_kernal(const char *name);
int c64rom_load_basic(const char *name);
int c64rom_load_chargen(const char *name);
int c64rom_get_kernal_checksum(void);
int c64rom_get_basic_checksum(void);
int patch_rom(const char *revision);

// The KernalRev text consulted at every Kernal load (owned by the machine's settings).
extern char *kernal_revision;

// The "C64MEM" log (LOG_ERR until mem_load opens it).
log_t c64rom_log(void);

void machine_romset_init(void);

#endif
