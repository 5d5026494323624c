#ifndef ZUVO_MONITOR_MONBREAK_H
#define ZUVO_MONITOR_MONBREAK_H

// Checkpoints (breakpoints, temporary breakpoints, tracepoints, watchpoints), their conditions,
// the checks the CPUs make between instructions, and instruction counting for stepping.

#include "core/maincpu.h"
#include "monitor/moncond.h"
#include "monitor/monitor.h"

typedef struct mon_checkpoint_s {
    int checknum;
    MON_ADDR start_addr;
    MON_ADDR end_addr;
    int hit_count;
    int ignore_count;
    mon_cond_node_t *condition;
    char *command;
    int trace;
    int enabled;
    int watch_load;
    int watch_store;
    int temporary;
} mon_checkpoint_t;

typedef struct break_list_s break_list_t;

extern break_list_t *watchpoints_load[NUM_MEMSPACES];
extern break_list_t *watchpoints_store[NUM_MEMSPACES];

// Start state: no checkpoints, numbering from 1, no counting, watch records empty.
void mon_breakpoint_init(void);
// Frees every checkpoint without touching the CPUs (their owners are going away).
void mon_breakpoint_shutdown(void);

bool mon_is_in_range(MON_ADDR start_addr, MON_ADDR end_addr, unsigned int loc);
int mon_evaluate_conditional(mon_cond_node_t *cnode);
void mon_print_conditional(mon_cond_node_t *cnode);

#endif
