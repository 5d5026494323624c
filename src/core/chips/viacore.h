#ifndef ZUVO_CORE_CHIPS_VIACORE_H
#define ZUVO_CORE_CHIPS_VIACORE_H

// MOS 6522 VIA, one model shared by every owner (the disk drives). Emulated: the sixteen
// registers, timer 1 in one-shot and free-running mode with its PB7 output, timer 2 as an
// interval timer, the interrupt flag and enable registers, and the CA1/CA2/CB1/CB2 edge and
// handshake logic. Not emulated: the shift register does not shift (the byte is handed to the
// owner, which also raises the SR flag if it wants one) and T2 does not count PB6 pulses.
// Timers are worked out from stored clocks when read; an alarm is pending only for the next
// timer interrupt. Checked by tests/core/chips/test_via*.cpp, which include a run of the 1541
// DOS ROM on a bare CPU (its 14850-cycle IRQ from VIA2 timer 1).
//
// The owner allocates the context zero-filled (lib_calloc), calls viacore_setup_context, fills in
// names, clock and flag pointers and the callbacks it needs, then viacore_init. set_ca2/set_cb2
// receive the context as well as the level, so that one callback can serve several chips.

#include <type_traits>

#include "frame/log.h"
#include "frame/types.h"

struct alarm_s;
struct alarm_context_s;
struct clk_guard_t;
struct interrupt_cpu_status_s;
struct snapshot_s;

// Register numbers (the low four address bits).
enum {
    VIA_PRB = 0,
    VIA_PRA = 1,
    VIA_DDRB = 2,
    VIA_DDRA = 3,
    VIA_T1CL = 4,
    VIA_T1CH = 5,
    VIA_T1LL = 6,
    VIA_T1LH = 7,
    VIA_T2CL = 8,
    VIA_T2CH = 9,
    VIA_SR = 10,
    VIA_ACR = 11,
    VIA_PCR = 12,
    VIA_IFR = 13,
    VIA_IER = 14,
    VIA_PRA_NHS = 15,
};

// Interrupt flag and enable bits.
enum {
    VIA_IM_CA2 = 0x01,
    VIA_IM_CA1 = 0x02,
    VIA_IM_SR = 0x04,
    VIA_IM_CB2 = 0x08,
    VIA_IM_CB1 = 0x10,
    VIA_IM_T2 = 0x20,
    VIA_IM_T1 = 0x40,
    VIA_IM_IRQ = 0x80,
};

// Control inputs for viacore_signal.
enum {
    VIA_SIG_CA1 = 0,
    VIA_SIG_CA2 = 1,
    VIA_SIG_CB1 = 2,
    VIA_SIG_CB2 = 3,
};

struct via_context_s;
typedef struct via_context_s via_context_t;

struct via_context_s {
    BYTE via[16];  // register file, numbered as above

    int ifr;  // interrupt flags, bits 0-6
    int ier;  // interrupt enables, same bits
    unsigned int tal;  // T1 latch (T1L-H * 256 + T1L-L)
    unsigned int t2l;  // value last loaded into T2
    CLOCK t1reload;    // cycle at which T1 reads 0xFFFF and then reloads from the latch
    CLOCK t2zero;      // T2 reads t2zero - clock - 2
    CLOCK t1zero;      // clock of the pending T1 alarm, 0 when none
    CLOCK t2xx00;      // clock of the pending T2 alarm, 0 when none

    // PB7 timer output (see pb7_update in viacore.cpp)
    int t1_pb7;           // PB7 state
    int t1_pb7_toggle;    // the update clock is the reload cycle itself
    int t1_pb7_force;     // one-shot: PB7 held high after the timeout
    int t1_pb7_reload;    // the update clock is the cycle right after a reload
    int t1_pb7_carry;     // toggle pending across an ACR change

    BYTE oldpa;  // last port A output handed to the owner (PRA | ~DDRA)
    BYTE oldpb;
    BYTE ila;    // last port A input read from the owner
    BYTE ilb;

    int ca2_state;
    int cb2_state;

    struct alarm_s *t1_alarm;
    struct alarm_s *t2_alarm;

    log_t log;

    CLOCK read_clk;
    int read_offset;
    BYTE last_read;  // stored again by the first write of a read-modify-write instruction

    int irq_line;  // int_line_kind driven while an enabled flag is set
    int int_num;   // interrupt source of the owner's CPU

    char *myname;             // chip name: alarms and interrupt source
    char *my_module_name;     // snapshot module and log name
    char *my_module_name_alt1;  // older module names accepted on read, or null
    char *my_module_name_alt2;

    CLOCK *clk_ptr;
    int *rmw_flag;
    int write_offset;  // cycles a register write lies before *clk_ptr

    int enabled;

    void *prv;      // owner data, freed by viacore_shutdown
    void *context;  // owner context

    // Owner callbacks; viacore_setup_context puts no-ops in every slot.
    void (*undump_pra)(via_context_t *via, BYTE output);
    void (*undump_prb)(via_context_t *via, BYTE output);
    void (*undump_pcr)(via_context_t *via, BYTE pcr);
    void (*undump_acr)(via_context_t *via, BYTE acr);
    void (*store_pra)(via_context_t *via, BYTE output, BYTE old_output, WORD addr);
    void (*store_prb)(via_context_t *via, BYTE output, BYTE old_output, WORD addr);
    BYTE (*store_pcr)(via_context_t *via, BYTE pcr, WORD addr);
    void (*store_acr)(via_context_t *via, BYTE acr);
    void (*store_sr)(via_context_t *via, BYTE sr);
    void (*store_t2l)(via_context_t *via, BYTE t2cl);
    BYTE (*read_pra)(via_context_t *via, WORD addr);  // complete pin levels
    BYTE (*read_prb)(via_context_t *via);             // pin levels; the core applies DDRB
    void (*set_int)(via_context_t *via, int int_num, int value, CLOCK clk);
    void (*restore_int)(via_context_t *via, int int_num, int value);
    void (*set_ca2)(via_context_t *via, int state);
    void (*set_cb2)(via_context_t *via, int state);
    void (*reset)(via_context_t *via);
};

static_assert(std::is_trivially_copyable_v<via_context_t>);

void viacore_setup_context(via_context_t *via);
void viacore_init(via_context_t *via, struct alarm_context_s *alarm_context,
                  struct interrupt_cpu_status_s *int_status, clk_guard_t *clk_guard);
void viacore_reset(via_context_t *via);
void viacore_disable(via_context_t *via);
void viacore_shutdown(via_context_t *via);

void viacore_store(via_context_t *via, WORD addr, BYTE byte);
BYTE viacore_read(via_context_t *via, WORD addr);
BYTE viacore_peek(via_context_t *via, WORD addr);

// An edge on a control input (VIA_SIG_*); edge non-zero: the line went high.
void viacore_signal(via_context_t *via, int line, int edge);

int viacore_snapshot_write_module(via_context_t *via, struct snapshot_s *s);
int viacore_snapshot_read_module(via_context_t *via, struct snapshot_s *s);

#endif
