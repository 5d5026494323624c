#ifndef ZUVO_CORE_MAINCPU_H
#define ZUVO_CORE_MAINCPU_H

// The computer's 6510: the interpreter bound to the C64 memory map and run in the loop that
// drives the whole emulation (alarms, interrupt acceptance, CPU traps, resets, monitor checks).

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/mos6510.h"
#include "frame/types.h"

struct snapshot_s;
struct monitor_interface_s;

extern CLOCK maincpu_clk;
extern int maincpu_rmw_flag;
extern unsigned int last_opcode_info;
// The running PC, kept current at every instruction boundary for modules that watch where the CPU
// is (autostart, the VIC-II's matrix fetch).
extern unsigned int reg_pc;
// Current only while the loop has exported it: in CPU traps, the monitor, BRK, the trap and JAM
// opcodes. What is left there is imported when those return (not after BRK).
extern cpu_regs_t maincpu_regs;
extern interrupt_cpu_status_t *maincpu_int_status;
extern alarm_context_t *maincpu_alarm_context;
extern clk_guard_t *maincpu_clk_guard;
extern struct monitor_interface_s *maincpu_monitor_interface;
// Cycles of each opcode from its first write to its end, for the VIC-II's cycle stealing.
extern const int maincpu_opcode_write_cycles[256];

interrupt_cpu_status_t *maincpu_early_init(void);
void maincpu_init(void);
void maincpu_shutdown(void);
struct monitor_interface_s *maincpu_monitor_interface_get(void);

// Never returns.
void maincpu_mainloop(void);

// Headless runs (the test tool): the loop's entry steps without running, then passes of the loop
// until stop(data) is non-zero at an instruction boundary. Registers persist in maincpu_regs.
void maincpu_mainloop_start(void);
void maincpu_mainloop_run(int (*stop)(void *data), void *data);

int maincpu_snapshot_write_module(struct snapshot_s *s);
int maincpu_snapshot_read_module(struct snapshot_s *s);

// What the loop calls in the monitor (the monitor defines them). Memory space 1 is the computer.
// A checkpoint list: the monitor's records in address order.
struct mon_checkpoint_s;
struct break_list_s {
    struct mon_checkpoint_s *checkpt;
    struct break_list_s *next;
};
extern int caller_space;
extern int monitor_mask[];
extern struct break_list_s *breakpoints[];
int monitor_force_import(int mem);
int monitor_breakpoint_check_checkpoint(int mem, unsigned int addr, struct break_list_s *list);
void monitor_check_icount(WORD addr);
void monitor_check_icount_interrupt(void);
void monitor_check_watchpoints(WORD addr);
void monitor_watch_push_load_addr(WORD addr, int mem);
void monitor_watch_push_store_addr(WORD addr, int mem);
void monitor_startup(void);
// Enters the monitor at the next instruction boundary, through a CPU trap.
void monitor_startup_trap(void);

#define MONITOR_MASK_BREAKPOINTS 0x01
#define MONITOR_MASK_WATCHPOINTS 0x02
#define MONITOR_MASK_STEP        0x04
#define MEM_SPACE_COMPUTER 1

#endif
