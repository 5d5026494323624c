#include "core/chips/ciatimer.h"

#include <array>
#include <vector>

#include "core/alarm.h"
#include "core/snapshot.h"

namespace {

constexpr WORD CT_ONESHOT_ALL = CT_ONESHOT | CT_ONESHOT1 | CT_ONESHOT2;
// Bits no transition ever sets; a state word carrying one cannot come from this machine.
constexpr WORD CT_UNUSED = (WORD)~0x1FFFU;

WORD ciat_table[CIAT_TABLE_SIZE];
// Every state the machine can reach from reset, found once with the table.
std::array<bool, CIAT_TABLE_SIZE> ciat_reachable;
bool ciat_table_built = false;

constexpr WORD next_state(WORD s)
{
    WORD n = 0;
    if (s & CT_RUN) {
        n |= CT_RUN;
    }
    if ((s & CT_RUN) && (s & CT_PHI2)) {
        n |= CT_PIPE;
    }
    if (s & CT_ONESHOT) {
        n |= CT_ONESHOT;
    }
    if (s & CT_PHI2) {
        n |= CT_PHI2;
    }
    if ((s & CT_PIPE) || ((s & CT_RUN) && (s & CT_STEP))) {
        n |= CT_COUNT;
    }
    if (s & CT_FORCE) {
        n |= CT_FORCE2;
    }
    if (s & CT_ONESHOT) {
        n |= CT_ONESHOT1;
    }
    if (s & CT_FORCE2) {
        n |= CT_LOAD;
    }
    if (s & CT_COUNT) {
        n |= CT_COUNTED;
    }
    if (s & CT_ONESHOT1) {
        n |= CT_ONESHOT2;
    }
    return n;
}

inline bool oneshot_consistent(WORD s)
{
    WORD o = s & CT_ONESHOT_ALL;
    return o == 0 || o == CT_ONESHOT_ALL;
}

inline bool is_steady(WORD s)
{
    return (s & 0x0AF3) == 0x0863 && oneshot_consistent(s);
}

inline bool runs_now(WORD s)
{
    return (s & CT_RUN) && (s & (CT_PHI2 | CT_STEP));
}

inline bool is_idle(WORD s)
{
    return !(s & (CT_COUNTED | CT_COUNT | CT_PIPE | CT_FORCE | CT_FORCE2 | CT_LOAD)) && !runs_now(s)
           && oneshot_consistent(s);
}

inline bool is_alarm_idle(WORD s)
{
    return !(s & (CT_COUNTED | CT_COUNT | CT_PIPE)) && !runs_now(s) && oneshot_consistent(s);
}

// Steps 3-5 of a cycle on the state just looked up: underflow, reload, one-shot stop.
inline WORD finish_step(WORD s, WORD &counter, WORD latch, CLOCK &underflows)
{
    if (counter == 0 && (s & CT_COUNT)) {
        s |= CT_UNDERFLOW | CT_LOAD;
        underflows++;
    }
    if (s & CT_LOAD) {
        counter = latch;
        s &= (WORD)~CT_COUNT;
    }
    if ((s & CT_UNDERFLOW) && (s & (CT_ONESHOT1 | CT_ONESHOT2))) {
        s &= (WORD)~(CT_RUN | CT_PIPE);
    }
    return s;
}

inline WORD lookup(WORD s)
{
    return ciat_table[s & (CIAT_TABLE_SIZE - 1)];
}

void build_reachable()
{
    ciat_reachable.fill(false);
    std::vector<WORD> todo;
    auto visit = [&](WORD s) {
        if (!ciat_reachable[s]) {
            ciat_reachable[s] = true;
            todo.push_back(s);
        }
    };
    visit(0);
    while (!todo.empty()) {
        WORD s = todo.back();
        todo.pop_back();
        // A cycle, with and without an underflow (which one depends on the counter).
        for (int underflow = 0; underflow < 2; underflow++) {
            WORD n = ciat_table[s];
            if (underflow) {
                if (!(n & CT_COUNT)) {
                    continue;
                }
                n |= CT_UNDERFLOW | CT_LOAD;
            }
            if (n & CT_LOAD) {
                n &= (WORD)~CT_COUNT;
            }
            if ((n & CT_UNDERFLOW) && (n & (CT_ONESHOT1 | CT_ONESHOT2))) {
                n &= (WORD)~(CT_RUN | CT_PIPE);
            }
            visit(n);
        }
        // Any control register write, and the count pulse of a chained timer.
        for (unsigned b = 0; b < 0x40; b++) {
            visit((WORD)(((b & 0x39) ^ 0x20) | (s & 0xFFC6)));
        }
        if (s & CT_RUN) {
            visit((WORD)(s | CT_STEP));
        }
    }
}

}  // namespace

void ciat_init_table(void)
{
    if (ciat_table_built) {
        return;
    }
    for (unsigned s = 0; s < CIAT_TABLE_SIZE; s++) {
        ciat_table[s] = next_state((WORD)s);
    }
    build_reachable();
    ciat_table_built = true;
}

void ciat_init(cia_timer_t *t, const char *name, CLOCK clk, alarm_t *alarm)
{
    (void)name;
    ciat_init_table();
    t->clk = clk;
    t->latch = 0xFFFF;
    t->counter = 0xFFFF;
    t->alarm_clk = CLOCK_MAX;
    t->alarm = alarm;
}

void ciat_reset(cia_timer_t *t, CLOCK clk)
{
    t->clk = clk;
    t->latch = 0xFFFF;
    t->counter = 0xFFFF;
    t->state = 0;
    t->alarm_clk = CLOCK_MAX;
    if (t->alarm != nullptr) {
        alarm_unset(t->alarm);
    }
}

void ciat_prevent_clock_overflow(cia_timer_t *t, CLOCK amount)
{
    t->clk -= amount;
    if (t->alarm_clk != CLOCK_MAX) {
        t->alarm_clk -= amount;
    }
}

CLOCK cia_timer_update(cia_timer_t *t, CLOCK target)
{
    CLOCK underflows = 0;

    while (t->clk < target) {
        WORD s = t->state;
        // A zero counter in a counting state is never steady: the next cycle underflows, so the
        // closed form (underflow at clk + counter) would be a cycle early. Stepping covers it.
        if (is_steady(s) && t->counter != 0) {
            CLOCK u = t->clk + t->counter;
            s = ciat_table[s];  // drops a stale step or underflow bit, as one cycle would
            if (target < u) {
                t->counter = (WORD)(u - target);
                t->clk = target;
                t->state = s;
                break;
            }
            t->clk = u;
            t->counter = 0;
            if (!(s & CT_ONESHOT_ALL) && t->latch < target - u) {
                CLOCK periods = (target - u) / ((CLOCK)t->latch + 1);
                underflows += periods;
                t->clk = u + periods * ((CLOCK)t->latch + 1);
            }
            t->state = finish_step(s, t->counter, t->latch, underflows);
        } else if (is_idle(s)) {
            t->state = ciat_table[s];
            t->clk = target;
        } else if (s == 0x0E23 && t->counter == 1 && t->latch == 1 && target - t->clk >= 2) {
            // Latch 1 reloads every second cycle and the state comes back to itself.
            CLOCK d = (target - t->clk) & ~(CLOCK)1;
            t->clk += d;
            underflows += d / 2;
        } else if (s == 0x0623 && t->counter == 0 && t->latch == 0) {
            // Latch 0 underflows in every cycle without leaving this state.
            underflows += target - t->clk;
            t->clk = target;
        } else {
            WORD c = t->counter;
            if (c != 0 && (s & CT_COUNT)) {
                c--;
            }
            s = lookup(s);
            t->clk++;
            t->state = finish_step(s, c, t->latch, underflows);
            t->counter = c;
        }
    }
    return underflows;
}

CLOCK cia_timer_alarm_clk(const cia_timer_t *t)
{
    WORD s = t->state;
    WORD c = t->counter;
    CLOCK clk = t->clk;

    // Transitional states settle within a few cycles (one-shot pipeline, force load), so this
    // loop runs at most a handful of times.
    for (;;) {
        if (is_alarm_idle(s)) {
            return CLOCK_MAX;
        }
        if (is_steady(s) && c != 0) {
            return clk + c;
        }
        if (c != 0 && (s & CT_COUNT)) {
            c--;
        }
        s = lookup(s);
        clk++;
        if (c == 0 && (s & CT_COUNT)) {
            return clk;
        }
        CLOCK none = 0;
        s = finish_step(s, c, t->latch, none);
    }
}

void cia_timer_set_alarm(cia_timer_t *t)
{
    t->alarm_clk = cia_timer_alarm_clk(t);
    if (t->alarm == nullptr) {
        return;
    }
    if (t->alarm_clk == CLOCK_MAX) {
        alarm_unset(t->alarm);
    } else {
        alarm_set(t->alarm, t->alarm_clk);
    }
}

void cia_timer_set_ctrl(cia_timer_t *t, BYTE byte)
{
    t->state = (WORD)(((byte & 0x39) ^ 0x20) | (t->state & 0xFFC6));
    cia_timer_set_alarm(t);
}

void cia_timer_set_latch_lo(cia_timer_t *t, BYTE byte)
{
    t->latch = (WORD)((t->latch & 0xFF00) | byte);
    if (t->state & CT_LOAD) {
        t->counter = (WORD)((t->counter & 0xFF00) | byte);
    }
    cia_timer_set_alarm(t);
}

void cia_timer_set_latch_hi(cia_timer_t *t, BYTE byte)
{
    t->latch = (WORD)((t->latch & 0x00FF) | (byte << 8));
    if (!(t->state & CT_RUN) || (t->state & CT_LOAD)) {
        t->counter = t->latch;
    }
    cia_timer_set_alarm(t);
}

int ciat_save_snapshot(const cia_timer_t *t, CLOCK clk, snapshot_module_t *m, int version)
{
    (void)clk;
    if (version >= 0x0100) {
        return snapshot_module_write_word(m, t->state);
    }
    return 0;
}

int ciat_state_valid(WORD state, WORD counter)
{
    ciat_init_table();
    if (state & CT_UNUSED) {
        return 0;
    }
    if (!ciat_reachable[state]) {
        return 0;
    }
    // After every cycle a zero counter has either reloaded or is not counting.
    if ((state & CT_COUNT) && counter == 0) {
        return 0;
    }
    return 1;
}

void ciat_load_snapshot(cia_timer_t *t, CLOCK clk, WORD counter, WORD latch, WORD state)
{
    t->counter = counter;
    t->clk = clk;
    t->latch = latch;
    t->state = state;
    cia_timer_set_alarm(t);
}
