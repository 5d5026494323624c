#ifndef ZUVO_CORE_ALARM_H
#define ZUVO_CORE_ALARM_H

// Event scheduler of one CPU's time domain. The due test and alarm_set are inline: chip cores and
// CPU loops call them several times per emulated cycle.

#include "frame/types.h"

#define ALARM_CONTEXT_MAX_PENDING_ALARMS 256

struct alarm_s;
struct alarm_context_s;
typedef struct alarm_s alarm_t;
typedef struct alarm_context_s alarm_context_t;

// offset: CPU clock at the call minus the alarm's due clock (0 when on time).
typedef void (*alarm_callback_t)(CLOCK offset, void *data);

struct pending_alarm_t {
    alarm_t *alarm;
    CLOCK clk;
};

struct alarm_context_s {
    char *name;
    alarm_t *alarms;  // every alarm of the context, newest first
    pending_alarm_t pending_alarms[ALARM_CONTEXT_MAX_PENDING_ALARMS];
    unsigned int num_pending_alarms;
    CLOCK next_pending_alarm_clk;  // CLOCK_MAX when nothing is pending
    int next_pending_alarm_idx;    // -1 when nothing is pending
};

struct alarm_s {
    char *name;
    alarm_context_t *context;
    alarm_callback_t callback;
    int pending_idx;  // -1 when not pending
    void *data;
    alarm_t *next;
    alarm_t *prev;
};

alarm_context_t *alarm_context_new(const char *name);
void alarm_context_destroy(alarm_context_t *context);
void alarm_context_time_warp(alarm_context_t *context, CLOCK amount, int direction);

alarm_t *alarm_new(alarm_context_t *context, const char *name, alarm_callback_t callback, void *data);
void alarm_destroy(alarm_t *alarm);

void alarm_log_too_many_alarms(void);

// Picks the smallest pending clock; on equal clocks the highest slot wins.
void alarm_context_update_next_pending(alarm_context_t *context);

// Runs the next pending alarm once, with cpu_clk - its due clock as the offset.
void alarm_context_dispatch(alarm_context_t *context, CLOCK cpu_clk);

static inline CLOCK alarm_context_next_pending_clk(const alarm_context_t *context)
{
    return context->next_pending_alarm_clk;
}

// Both the CPU clock and the next pending clock are read again after every callback: a callback
// may steal cycles (advance *clk) or set alarms that are already due.
static inline void alarm_context_run_due(alarm_context_t *context, CLOCK *clk)
{
    while (*clk >= context->next_pending_alarm_clk) {
        // Only reachable at CLOCK_MAX with nothing pending; the clock guard keeps clocks below it.
        if (context->next_pending_alarm_idx < 0) {
            break;
        }
        alarm_context_dispatch(context, *clk);
    }
}

static inline void alarm_set(alarm_t *alarm, CLOCK clk)
{
    alarm_context_t *context = alarm->context;
    int idx = alarm->pending_idx;

    if (idx < 0) {
        unsigned int n = context->num_pending_alarms;
        if (n >= ALARM_CONTEXT_MAX_PENDING_ALARMS) {
            alarm_log_too_many_alarms();
            return;
        }
        context->pending_alarms[n].alarm = alarm;
        context->pending_alarms[n].clk = clk;
        context->num_pending_alarms = n + 1;
        alarm->pending_idx = (int)n;
        // An equal clock does not take the lead from the current next alarm.
        if (clk < context->next_pending_alarm_clk) {
            context->next_pending_alarm_clk = clk;
            context->next_pending_alarm_idx = (int)n;
        }
    } else {
        context->pending_alarms[idx].clk = clk;
        if (clk < context->next_pending_alarm_clk || idx == context->next_pending_alarm_idx) {
            alarm_context_update_next_pending(context);
        }
    }
}

static inline void alarm_unset(alarm_t *alarm)
{
    alarm_context_t *context = alarm->context;
    int idx = alarm->pending_idx;

    if (idx < 0) {
        return;
    }
    if (context->num_pending_alarms < 2) {
        context->num_pending_alarms = 0;
        context->next_pending_alarm_clk = CLOCK_MAX;
        context->next_pending_alarm_idx = -1;
        alarm->pending_idx = -1;
        return;
    }

    int last = (int)--context->num_pending_alarms;
    if (idx != last) {
        context->pending_alarms[idx] = context->pending_alarms[last];
        context->pending_alarms[idx].alarm->pending_idx = idx;
    }
    if (idx == context->next_pending_alarm_idx) {
        alarm_context_update_next_pending(context);
    } else if (context->next_pending_alarm_idx == last) {
        context->next_pending_alarm_idx = idx;
    }
    alarm->pending_idx = -1;
}

#endif
