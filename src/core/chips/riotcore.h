#ifndef ZUVO_CORE_CHIPS_RIOTCORE_H
#define ZUVO_CORE_CHIPS_RIOTCORE_H

// MOS 6532 RIOT: two ports with direction registers, the 8-bit interval timer with prescalers of
// 1, 8, 64 and 1024 (counting once per clock after it has passed 0), the timer interrupt and the
// PA7 edge interrupt. The 128 bytes of RAM and the address decoding belong to the owner. The
// timer is worked out from its base clock when read; an alarm is pending only for the timer
// interrupt. Checked by tests/core/chips/test_riot*.cpp.
//
// The owner allocates the context zero-filled, calls riotcore_setup_context, fills in the name,
// clock and flag pointers and callbacks (reset is required by the owners; a no-op is installed),
// then riotcore_init. riotcore_init takes the drive unit for the drive owners; the core itself
// needs only the name, so other owners pass 0. The owner maps set_int to its CPU's interrupt
// source.

#include <type_traits>

#include "frame/log.h"
#include "frame/types.h"

struct alarm_s;
struct alarm_context_s;
struct clk_guard_t;
struct snapshot_s;

// Interrupt flag bits
enum {
    RIOT_IF_TIMER = 0x80,
    RIOT_IF_PA7 = 0x40,
};

struct riot_context_s;
typedef struct riot_context_s riot_context_t;

struct riot_context_s {
    BYTE riot_io[4];  // ORA, DDRA, ORB, DDRB
    BYTE old_pa;      // last port outputs handed to the owner (OR | ~DDR)
    BYTE old_pb;

    log_t log;
    struct alarm_s *alarm;

    CLOCK read_clk;
    int read_offset;
    BYTE last_read;  // stored again by the first write of a read-modify-write instruction

    BYTE r_edgectrl;  // bit 0: PA7 rising edge (else falling); bit 1: PA7 interrupt enabled
    BYTE r_irqfl;     // RIOT_IF_* flags
    BYTE r_irqline;   // 1 while the interrupt output is active

    CLOCK r_write_clk;  // timer base clock
    int r_N;            // count the timer runs down from
    int r_divider;      // clocks per count: 1, 8, 64 or 1024
    int r_irqen;        // timer interrupt enabled

    char *myname;  // alarm, log and snapshot module name

    CLOCK *clk_ptr;
    int *rmw_flag;

    int enabled;

    void *prv;      // owner data, freed by riotcore_shutdown
    void *context;  // owner context

    // Owner callbacks; riotcore_setup_context puts no-ops in every slot.
    void (*undump_pra)(riot_context_t *riot, BYTE output);
    void (*undump_prb)(riot_context_t *riot, BYTE output);
    void (*store_pra)(riot_context_t *riot, BYTE output);
    void (*store_prb)(riot_context_t *riot, BYTE output);
    BYTE (*read_pra)(riot_context_t *riot);  // complete pin levels
    BYTE (*read_prb)(riot_context_t *riot);
    void (*reset)(riot_context_t *riot);
    void (*set_irq)(riot_context_t *riot, int value, CLOCK clk);
    void (*restore_irq)(riot_context_t *riot, int value);
};

static_assert(std::is_trivially_copyable_v<riot_context_t>);

void riotcore_setup_context(riot_context_t *riot);
void riotcore_init(riot_context_t *riot, struct alarm_context_s *alarm_context, clk_guard_t *clk_guard,
                   unsigned int unit);
void riotcore_reset(riot_context_t *riot);
void riotcore_disable(riot_context_t *riot);
void riotcore_shutdown(riot_context_t *riot);

void riotcore_store(riot_context_t *riot, WORD addr, BYTE byte);
BYTE riotcore_read(riot_context_t *riot, WORD addr);

// An edge on PA7 (line is not used); edge 1: PA7 went high.
void riotcore_signal(riot_context_t *riot, int line, int edge);

int riotcore_snapshot_write_module(riot_context_t *riot, struct snapshot_s *s);
int riotcore_snapshot_read_module(riot_context_t *riot, struct snapshot_s *s);

#endif
