#ifndef ZUVO_CORE_CHIPS_TPICORE_H
#define ZUVO_CORE_CHIPS_TPICORE_H

// MOS 6525 TPI: ports A, B and C with direction registers and the control register; in
// interrupt mode port C is a five-input interrupt latch with mask, optional priority, the
// active-interrupt register and the CA/CB handshake outputs. No timers, so no alarm. Checked by
// tests/core/chips/test_tpi*.cpp.
//
// The owner allocates the context zero-filled, calls tpicore_setup_context, fills in the name,
// clock and flag pointers, the interrupt value and the callbacks it needs. set_int and
// restore_int get the owner context, the other callbacks the chip context.

#include <type_traits>

#include "core/monitor_interface.h"   // mon_out
#include "frame/log.h"
#include "frame/types.h"

struct snapshot_s;

// Register numbers (the low three address bits).
enum {
    TPI_PA = 0,
    TPI_PB = 1,
    TPI_PC = 2,  // interrupt latch in interrupt mode
    TPI_DDPA = 3,
    TPI_DDPB = 4,
    TPI_DDPC = 5,  // interrupt mask in interrupt mode
    TPI_CREG = 6,
    TPI_AIR = 7,
};

struct tpi_context_s;
typedef struct tpi_context_s tpi_context_t;

struct tpi_context_s {
    BYTE c_tpi[8];

    BYTE irq_previous;  // input levels, one bit per input 0-4: 1 = not asserted
    BYTE irq_stack;     // latched, unmasked inputs waiting
    BYTE last_read;     // stored again by the first write of a read-modify-write instruction

    void *context;  // owner context: first argument of set_int and restore_int

    BYTE oldpa;  // last port outputs handed to the owner (PR | ~DDR)
    BYTE oldpb;
    BYTE oldpc;

    BYTE ca_state;
    BYTE cb_state;

    char *myname;  // snapshot module name
    log_t log;

    int irq_line;  // value given to set_int while an interrupt is active

    CLOCK *clk_ptr;
    int *rmw_flag;

    void *prv;  // owner data, freed by tpicore_shutdown

    // Owner callbacks; tpicore_setup_context puts no-ops in every slot.
    void (*store_pa)(tpi_context_t *tpi, BYTE output);
    void (*store_pb)(tpi_context_t *tpi, BYTE output);
    void (*store_pc)(tpi_context_t *tpi, BYTE output);
    BYTE (*read_pa)(tpi_context_t *tpi);  // complete pin levels
    BYTE (*read_pb)(tpi_context_t *tpi);
    BYTE (*read_pc)(tpi_context_t *tpi);
    void (*undump_pa)(tpi_context_t *tpi, BYTE output);
    void (*undump_pb)(tpi_context_t *tpi, BYTE output);
    void (*undump_pc)(tpi_context_t *tpi, BYTE output);
    void (*reset)(tpi_context_t *tpi);
    void (*set_ca)(tpi_context_t *tpi, int level);
    void (*set_cb)(tpi_context_t *tpi, int level);
    void (*set_int)(void *owner, int value);
    void (*restore_int)(void *owner, int value);
};

static_assert(std::is_trivially_copyable_v<tpi_context_t>);

void tpicore_setup_context(tpi_context_t *tpi);
void tpicore_reset(tpi_context_t *tpi);
void tpicore_shutdown(tpi_context_t *tpi);

void tpicore_store(tpi_context_t *tpi, WORD addr, BYTE byte);
BYTE tpicore_read(tpi_context_t *tpi, WORD addr);
BYTE tpicore_peek(tpi_context_t *tpi, WORD addr);

// Interrupt input 0-4 asserted (non-zero) or released; other inputs are ignored.
void tpicore_set_int(tpi_context_t *tpi, int bit, int state);

// Register and mode listing for the monitor, printed through mon_out.
void tpicore_dump(tpi_context_t *tpi);

int tpicore_snapshot_write_module(tpi_context_t *tpi, struct snapshot_s *s);
int tpicore_snapshot_read_module(tpi_context_t *tpi, struct snapshot_s *s);

#endif
