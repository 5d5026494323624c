/*
 * Keeps the alarms of one clock domain. A doubly linked list owns the alarms, while a dense,
 * unsorted array holds the pending ones and a cached clock and index name the earliest. The inline
 * alarm_set and alarm_unset edit that array and call back here for a rescan when the cached entry
 * may have changed. Dispatch runs the cached entry without removing it, so a callback has to move
 * or unset its own alarm, or alarm_context_run_due would keep calling it.
 */
#include "core/alarm.h"

#include <cstdlib>
#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"

alarm_context_t *alarm_context_new(const char *name)
{
    auto *context = static_cast<alarm_context_t *>(lib_calloc(1, sizeof(alarm_context_t)));
    context->name = lib_stralloc(name);
    context->alarms = nullptr;
    context->num_pending_alarms = 0;
    context->next_pending_alarm_clk = CLOCK_MAX;
    context->next_pending_alarm_idx = -1;
    return context;
}

void alarm_context_destroy(alarm_context_t *context)
{
    if (context == nullptr) {
        return;
    }
    // Each call unlinks and frees the head, so the loop ends on an empty list. Alarm pointers held
    // elsewhere dangle afterwards.
    while (context->alarms != nullptr) {
        alarm_destroy(context->alarms);
    }
    lib_free(context->name);
    lib_free(context);
}

void alarm_context_time_warp(alarm_context_t *context, CLOCK amount, int direction)
{
    if (direction == 0) {
        return;
    }
    for (unsigned int i = 0; i < context->num_pending_alarms; i++) {
        if (direction > 0) {
            context->pending_alarms[i].clk += amount;
        } else {
            context->pending_alarms[i].clk -= amount;
        }
    }
    // With nothing pending the cached clock must stay CLOCK_MAX, the idle marker.
    if (context->num_pending_alarms > 0) {
        if (direction > 0) {
            context->next_pending_alarm_clk += amount;
        } else {
            context->next_pending_alarm_clk -= amount;
        }
    }
}

alarm_t *alarm_new(alarm_context_t *context, const char *name, alarm_callback_t callback, void *data)
{
    auto *alarm = static_cast<alarm_t *>(lib_calloc(1, sizeof(alarm_t)));
    alarm->name = lib_stralloc(name);
    alarm->context = context;
    alarm->callback = callback;
    alarm->data = data;
    // Zeroed memory would read as slot 0, so the idle marker is set by hand.
    alarm->pending_idx = -1;

    alarm->prev = nullptr;
    alarm->next = context->alarms;
    if (context->alarms != nullptr) {
        context->alarms->prev = alarm;
    }
    context->alarms = alarm;
    return alarm;
}

void alarm_destroy(alarm_t *alarm)
{
    if (alarm == nullptr) {
        return;
    }
    // Must come before the free, or the pending array would keep a dangling pointer.
    alarm_unset(alarm);

    alarm_context_t *context = alarm->context;
    if (alarm->prev != nullptr) {
        alarm->prev->next = alarm->next;
    } else {
        context->alarms = alarm->next;
    }
    if (alarm->next != nullptr) {
        alarm->next->prev = alarm->prev;
    }
    lib_free(alarm->name);
    lib_free(alarm);
}

void alarm_log_too_many_alarms(void)
{
    log_error(LOG_DEFAULT, "alarm_set(): Too many alarms set!");
}

void alarm_context_update_next_pending(alarm_context_t *context)
{
    CLOCK next_clk = CLOCK_MAX;
    int next_idx = -1;

    // "<=" on purpose: among equal clocks the highest slot leads, which fixes the order of
    // alarms due in the same cycle.
    for (unsigned int i = 0; i < context->num_pending_alarms; i++) {
        if (context->pending_alarms[i].clk <= next_clk) {
            next_clk = context->pending_alarms[i].clk;
            next_idx = (int)i;
        }
    }
    context->next_pending_alarm_clk = next_clk;
    context->next_pending_alarm_idx = next_idx;
}

void alarm_context_dispatch(alarm_context_t *context, CLOCK cpu_clk)
{
    int idx = context->next_pending_alarm_idx;
    if (idx < 0) {
        return;
    }
    const pending_alarm_t &entry = context->pending_alarms[idx];
    alarm_t *alarm = entry.alarm;
    // The offset is worked out before the callback runs, as the callback may change this slot. Due
    // at 100 and run at 103 gives 3.
    alarm->callback(cpu_clk - entry.clk, alarm->data);
}
