#ifndef ZUVO_CORE_TRAPS_H
#define ZUVO_CORE_TRAPS_H

// ROM traps: the first byte of a known ROM routine is replaced by the trap opcode $02, and the CPU
// hands the work to the trap's handler instead (the virtual drive, the tape archive). The tables
// belong to the modules that register them.

#include "frame/types.h"

typedef struct trap_s {
    const char *name;
    WORD address;        // the trapped instruction, and the trap's identity
    WORD resume_address; // where the CPU goes on after a handled trap
    BYTE check[3];       // the ROM's own bytes at address
    int (*func)(WORD address); // non-zero: handled
    BYTE (*readfunc)(WORD address);
    void (*storefunc)(WORD address, BYTE value);
} trap_t;

#define TRAP_OPCODE 0x02

int traps_init(void);
int traps_resources_init(void);
int traps_cmdline_options_init(void);
int traps_add(const trap_t *trap);
int traps_remove(const trap_t *trap);
void traps_shutdown(void);
// For the CPU at the trap opcode: -1 no trap here, 0 handled (maincpu_regs.pc moved to the
// resume address), otherwise the trapped instruction's three bytes, first byte lowest.
int traps_handler(void);

// VirtualDevices off for the guard's life and back to its value after: the trap opcodes leave
// the ROM copies (around a ROM load or a snapshot of the ROMs) and are put back into the new ones.
struct traps_off_t {
    traps_off_t();
    ~traps_off_t();
    traps_off_t(const traps_off_t &) = delete;
    traps_off_t &operator=(const traps_off_t &) = delete;

private:
    int saved = 0;
    bool valid;
};

#endif
