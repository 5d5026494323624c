#ifndef ZUVO_DRIVE_IEEE_PARALLEL_H
#define ZUVO_DRIVE_IEEE_PARALLEL_H

// The IEEE-488 bus: eight data lines and five open-collector control lines that four drivers can
// pull, and the bus traps, a listener/talker driven by line changes through which the virtual
// devices of the serial device layer answer one byte per handshake.

#include "frame/types.h"

typedef enum parallel_driver_bit_e {
    PARALLEL_EMU = 0x01,  // the bus traps
    PARALLEL_CPU = 0x02,  // the computer
    PARALLEL_DRV0 = 0x04, // unit 8
    PARALLEL_DRV1 = 0x08, // units 9 to 11
} parallel_driver_bit_t;

typedef enum parallel_trap_state_e {
    PARALLEL_WAIT_ATN = 0,
    PARALLEL_IN1,
    PARALLEL_IN2,
    PARALLEL_OLD_PET,
    PARALLEL_OUT1,
    PARALLEL_OUT1A,
    PARALLEL_OUT2,
} parallel_trap_state_t;

// 1 = high, as everybody reads the data lines.
extern BYTE parallel_bus;
// Nonzero = pulled: the driver bits of whoever pulls the line.
extern BYTE parallel_atn;
extern BYTE parallel_dav;
extern BYTE parallel_nrfd;
extern BYTE parallel_ndac;
extern BYTE parallel_eoi;

void parallel_cpu_set_bus(BYTE b);
void parallel_drv0_set_bus(BYTE b);
void parallel_drv1_set_bus(BYTE b);

// Set ORs the mask into the line, clear ANDs it in: a driver releases with the complement of its bit.
void parallel_set_dav(BYTE mask);
void parallel_clr_dav(BYTE mask);
void parallel_set_nrfd(BYTE mask);
void parallel_clr_nrfd(BYTE mask);
void parallel_set_ndac(BYTE mask);
void parallel_clr_ndac(BYTE mask);
void parallel_set_eoi(BYTE mask);
void parallel_clr_eoi(BYTE mask);

// The computer's ATN: runs the drives up to the main clock first.
void parallel_cpu_set_atn(BYTE state);
// ATN alone, for a state restore.
void parallel_restore_set_atn(BYTE mask);
void parallel_restore_clr_atn(BYTE mask);

void parallel_bus_enable(unsigned int enable);
void parallel_trap_eof_callback_set(void (*func)(void));
void parallel_trap_attention_callback_set(void (*func)(void));

// Status in bits 7..0, the current LISTEN/TALK byte in bits 15..8.
int parallel_trap_attention(int b);
int parallel_trap_sendbyte(BYTE data);
int parallel_trap_receivebyte(BYTE *data, int fake);

// For tests and state inspection.
parallel_trap_state_t parallel_trap_state(void);
// Back to power-on: lines released, driver bytes 0xFF, traps waiting for ATN, nothing collected.
void parallel_reset(void);
// Called with the event's name ("DAV low", ...) whenever an event fires; null for none.
void parallel_event_hook_set(void (*func)(const char *event));

#endif
