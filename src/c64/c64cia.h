#ifndef ZUVO_C64_C64CIA_H
#define ZUVO_C64_C64CIA_H

// CIA1 ($DC00: keyboard, joysticks, IRQ) and CIA2 ($DD00: VIC bank, IEC bus, userport, NMI).

#include "frame/types.h"

struct cia_context_s;
struct machine_context_s;

extern int cia1_model;
extern int cia2_model;

// A CIA core on the main CPU's clock with what both share; the caller adds its port callbacks.
struct cia_context_s *c64cia_context_new(const char *name, int model, int int_line);

void cia1_setup_context(struct machine_context_s *machine_ctx);
void cia2_setup_context(struct machine_context_s *machine_ctx);
void cia1_init(struct cia_context_s *cia);
void cia2_init(struct cia_context_s *cia);
void cia1_update_model(void);
void cia2_update_model(void);
void cia1_set_timing(struct cia_context_s *cia, int tickspersec);
void cia2_set_timing(struct cia_context_s *cia, int tickspersec);
void cia1_check_lightpen(void);
void cia2_set_flagx(void);
void cia2_set_sdrx(BYTE received_byte);

BYTE cia1_read(WORD addr);
void cia1_store(WORD addr, BYTE value);
BYTE cia1_peek(WORD addr);
BYTE cia2_read(WORD addr);
void cia2_store(WORD addr, BYTE value);
BYTE cia2_peek(WORD addr);

#endif
