#ifndef ZUVO_CORE_CHIPS_CIATIMER_H
#define ZUVO_CORE_CHIPS_CIATIMER_H

// One 6526 interval timer as a state machine over a precomputed transition table. The unit is
// only brought forward when its chip needs the value; plain counting, idle stretches and the
// fastest reload loops are jumped over in closed form, so an unread timer costs nothing between
// its alarms. The pipeline delays (start, force load, one-shot stop) come out of the table.

#include "frame/types.h"

struct alarm_s;
struct snapshot_module_s;

// State bits; each is valid at the unit's clk.
#define CT_RUN 0x0001U        // control bit 0 (start)
#define CT_PIPE 0x0002U       // counting enabled one cycle ahead
#define CT_STEP 0x0004U       // one external count pulse (timer A underflow for timer B)
#define CT_ONESHOT 0x0008U    // control bit 3
#define CT_FORCE 0x0010U      // control bit 4, force-load strobe
#define CT_PHI2 0x0020U       // counts CPU cycles (control bit 5 inverted)
#define CT_COUNT 0x0040U      // the counter decrements in this cycle
#define CT_FORCE2 0x0080U     // force load, second stage
#define CT_ONESHOT1 0x0100U   // one-shot, one cycle old
#define CT_LOAD 0x0200U       // the counter loads from the latch in this cycle
#define CT_UNDERFLOW 0x0400U  // the timer underflowed in this cycle
#define CT_COUNTED 0x0800U    // the counter decremented in the previous cycle
#define CT_ONESHOT2 0x1000U   // one-shot, two cycles old

#define CIAT_TABLE_SIZE 0x4000

struct cia_timer_s {
    WORD state;
    WORD latch;
    WORD counter;
    CLOCK alarm_clk;  // next underflow; CLOCK_MAX = none
    CLOCK clk;        // state and counter are valid at this clock
    struct alarm_s *alarm;
};
typedef struct cia_timer_s cia_timer_t;

void ciat_init_table(void);
void ciat_init(cia_timer_t *t, const char *name, CLOCK clk, struct alarm_s *alarm);
void ciat_reset(cia_timer_t *t, CLOCK clk);
void ciat_prevent_clock_overflow(cia_timer_t *t, CLOCK amount);

// Brings the unit to clock target; returns the number of underflows on the way.
CLOCK cia_timer_update(cia_timer_t *t, CLOCK target);
// Clock of the next underflow without a further register write, or CLOCK_MAX.
CLOCK cia_timer_alarm_clk(const cia_timer_t *t);
void cia_timer_set_alarm(cia_timer_t *t);

// Register writes; the unit must have been brought to the store clock first. Each re-arms.
void cia_timer_set_ctrl(cia_timer_t *t, BYTE byte);
void cia_timer_set_latch_lo(cia_timer_t *t, BYTE byte);
void cia_timer_set_latch_hi(cia_timer_t *t, BYTE byte);

// Snapshot: the state word goes out for version 0x0100 and later. On reading, the owner checks the
// word with ciat_state_valid before anything of the running machine changes, then loads it.
int ciat_save_snapshot(const cia_timer_t *t, CLOCK clk, struct snapshot_module_s *m, int version);
int ciat_state_valid(WORD state, WORD counter);
void ciat_load_snapshot(cia_timer_t *t, CLOCK clk, WORD counter, WORD latch, WORD state);

static inline int ciat_is_running(const cia_timer_t *t)
{
    return (t->state & CT_RUN) != 0;
}

static inline int ciat_is_underflow(const cia_timer_t *t)
{
    return (t->state & CT_UNDERFLOW) != 0;
}

static inline void ciat_add_step(cia_timer_t *t)
{
    t->state = (WORD)(t->state | CT_STEP);
}

#endif
