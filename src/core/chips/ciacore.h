#ifndef ZUVO_CORE_CHIPS_CIACORE_H
#define ZUVO_CORE_CHIPS_CIACORE_H

// MOS 6526 / 6526A Complex Interface Adapter, one core for every CIA of the system.
//
// Emulated: the sixteen registers, both interval timers with their pipeline delays (ciatimer.h),
// timer B counting timer A underflows, PB6/PB7 timer outputs (pulse and toggle), the interrupt
// control register with the different interrupt timing of the old 6526 and the 6526A (including
// the lost timer B flag of the old chip), the time-of-day clock with read latch, alarm and the
// 50/60 Hz input divider, serial output shifting on timer A underflows and serial input, the
// read-modify-write double store. Not emulated: CNT input pulses (a timer counting CNT never
// counts), serial output clocked from outside.
//
// Timers are computed lazily from stored clocks; an alarm is pending only for an event that must
// be seen at its exact cycle (an enabled, unsignalled interrupt, PB output, serial shifting,
// timer B counting timer A). Everything outside the chip goes through the owner's callbacks.

#include "core/monitor_interface.h"   // mon_out
#include "frame/log.h"
#include "frame/types.h"

struct alarm_s;
struct alarm_context_s;
struct clk_guard_t;
struct interrupt_cpu_status_s;
struct snapshot_s;
struct cia_timer_s;

// Register numbers (low four address bits).
#define CIA_PRA 0x0
#define CIA_PRB 0x1
#define CIA_DDRA 0x2
#define CIA_DDRB 0x3
#define CIA_TAL 0x4
#define CIA_TAH 0x5
#define CIA_TBL 0x6
#define CIA_TBH 0x7
#define CIA_TOD_TEN 0x8
#define CIA_TOD_SEC 0x9
#define CIA_TOD_MIN 0xA
#define CIA_TOD_HR 0xB
#define CIA_SDR 0xC
#define CIA_ICR 0xD
#define CIA_CRA 0xE
#define CIA_CRB 0xF

// irq_flags bits.
#define CIA_IM_TA 0x01
#define CIA_IM_TB 0x02
#define CIA_IM_TOD 0x04
#define CIA_IM_SDR 0x08
#define CIA_IM_FLAG 0x10
#define CIA_IM_SET 0x80
#define CIA_IM_TBB 0x100  // old 6526: the timer B flag of this interrupt is lost

#define CIA_MODEL_6526 0
#define CIA_MODEL_6526A 1

struct cia_context_s;
typedef struct cia_context_s cia_context_t;

struct cia_context_s {
    BYTE regs[16];  // bytes 4-7 unused: the timer units hold the counters and latches
    struct alarm_s *ta_alarm;
    struct alarm_s *tb_alarm;
    struct alarm_s *tod_alarm;
    DWORD irq_flags;
    BYTE irq_asserted;
    CLOCK icr_read_clk;  // 0 = none
    int ta_toggle;
    int tb_toggle;
    CLOCK tod_next_clk;
    int sr_count;  // half-bits left to shift out; a byte starts at 14
    int sdr_pending;
    BYTE shifter;
    BYTE old_pa;
    BYTE old_pb;
    BYTE tod_stopped;
    BYTE tod_latched;
    BYTE tod_alarm_regs[4];
    BYTE tod_latch[4];
    CLOCK tod_tick_cycles;
    BYTE tod_tick_count;  // 0-7 input ticks within one tenth
    log_t log;
    struct cia_timer_s *ta;
    struct cia_timer_s *tb;
    BYTE last_read;
    int int_line;  // what set_int asserts: 2 IRQ, 1 NMI
    int int_num;
    char *name;  // owned
    CLOCK *clk_ptr;
    int *rmw_flag_ptr;
    int write_offset;
    int model;
    int enabled;
    void *owner_private;  // freed by ciacore_shutdown
    void *owner_context;

    void (*restore_pa)(cia_context_t *cia, CLOCK clk, BYTE value);
    void (*restore_pb)(cia_context_t *cia, CLOCK clk, BYTE value);
    void (*store_pa)(cia_context_t *cia, CLOCK clk, BYTE value);
    void (*store_pb)(cia_context_t *cia, CLOCK clk, BYTE value);
    void (*store_sdr)(cia_context_t *cia, BYTE byte);
    BYTE (*read_pa)(cia_context_t *cia);
    BYTE (*read_pb)(cia_context_t *cia);
    void (*read_icr_hook)(cia_context_t *cia);
    void (*read_sdr_hook)(cia_context_t *cia);
    void (*set_int)(cia_context_t *cia, int value, CLOCK clk);
    void (*restore_int)(cia_context_t *cia, int value);
    void (*reset_hook)(cia_context_t *cia);
    void (*pulse_pc)(cia_context_t *cia, CLOCK clk);
    void (*pre_store)(cia_context_t *cia, WORD addr, BYTE byte);
    void (*pre_read)(cia_context_t *cia, WORD addr);
    void (*pre_peek)(cia_context_t *cia, WORD addr);
};

// Owner sequence: allocate zeroed, ciacore_setup_context, fill in name, clocks, model, interrupt
// line, owner pointers and callbacks (any left null keeps its no-op default), then ciacore_init.
void ciacore_setup_context(cia_context_t *cia);
void ciacore_init(cia_context_t *cia, struct alarm_context_s *alarm_context,
                  struct interrupt_cpu_status_s *int_status, struct clk_guard_t *clk_guard);
void ciacore_reset(cia_context_t *cia);
void ciacore_disable(cia_context_t *cia);
void ciacore_shutdown(cia_context_t *cia);

void ciacore_store(cia_context_t *cia, WORD addr, BYTE byte);
BYTE ciacore_read(cia_context_t *cia, WORD addr);
BYTE ciacore_peek(cia_context_t *cia, WORD addr);

void ciacore_set_flag(cia_context_t *cia);
void ciacore_set_sdr(cia_context_t *cia, BYTE byte);

int ciacore_dump(cia_context_t *cia);

int ciacore_snapshot_write_module(cia_context_t *cia, struct snapshot_s *s);
int ciacore_snapshot_read_module(cia_context_t *cia, struct snapshot_s *s);

#endif
