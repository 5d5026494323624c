/*
 * Emulates a CIA chip: two interval timers, a time-of-day clock, two ports, a serial shift
 * register and the interrupt flags they feed. Timers are caught up lazily: before timer state is
 * used, update_ta or update_tb runs them, and the alarms due by then, up to the clock in question.
 * Where timer B counts timer A underflows, A is settled first and its alarm hands B the steps.
 * Flags gather in irq_flags, and check_int or signal_int drives the line through the set_int hook.
 * ciacore_init must run before ciacore_reset, which starts the TOD alarm, and loading a snapshot
 * resets the chip before it fills in the saved state.
 */
#include "core/chips/ciacore.h"

#include <cstring>

#include "core/alarm.h"
#include "core/chips/ciatimer.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

constexpr BYTE SNAP_MAJOR = 2;
constexpr BYTE SNAP_MINOR = 2;
constexpr int TIMER_SNAP_VERSION = 0x0202;
// Ages of 0 to 120 cycles are saved as 128 to 248, which fits a byte and leaves 0 free to mean no
// recent read.
constexpr CLOCK ICR_AGE_LIMIT = 121;

// Control register bits.
constexpr BYTE CR_START = 0x01;
constexpr BYTE CR_PBON = 0x02;
constexpr BYTE CR_TOGGLE = 0x04;
constexpr BYTE CR_ONESHOT = 0x08;
constexpr BYTE CR_FORCE = 0x10;
constexpr BYTE CR_CNT = 0x20;
constexpr BYTE CRA_SPOUT = 0x40;
constexpr BYTE CRA_TOD50 = 0x80;
constexpr BYTE CRB_TACHAIN = 0x40;
constexpr BYTE CRB_ALARM = 0x80;

int no_rmw_flag = 0;

void nop_port(cia_context_t *, CLOCK, BYTE) {}
void nop_sdr(cia_context_t *, BYTE) {}
BYTE nop_read(cia_context_t *)
{
    return 0xFF;
}
void nop_hook(cia_context_t *) {}
void nop_set_int(cia_context_t *, int, CLOCK) {}
void nop_restore_int(cia_context_t *, int) {}
void nop_pulse(cia_context_t *, CLOCK) {}
void nop_pre_store(cia_context_t *, WORD, BYTE) {}
void nop_pre_access(cia_context_t *, WORD) {}

// Fills only hooks that are still null, so the rest of the code can call them without a test. It
// runs in both setup and init, so hooks set between the two are kept. The shared no_rmw_flag stays
// 0, because ciacore_store writes through the pointer only when it finds a nonzero value.
void fill_default_callbacks(cia_context_t *cia)
{
    if (cia->restore_pa == nullptr) cia->restore_pa = nop_port;
    if (cia->restore_pb == nullptr) cia->restore_pb = nop_port;
    if (cia->store_pa == nullptr) cia->store_pa = nop_port;
    if (cia->store_pb == nullptr) cia->store_pb = nop_port;
    if (cia->store_sdr == nullptr) cia->store_sdr = nop_sdr;
    if (cia->read_pa == nullptr) cia->read_pa = nop_read;
    if (cia->read_pb == nullptr) cia->read_pb = nop_read;
    if (cia->read_icr_hook == nullptr) cia->read_icr_hook = nop_hook;
    if (cia->read_sdr_hook == nullptr) cia->read_sdr_hook = nop_hook;
    if (cia->set_int == nullptr) cia->set_int = nop_set_int;
    if (cia->restore_int == nullptr) cia->restore_int = nop_restore_int;
    if (cia->reset_hook == nullptr) cia->reset_hook = nop_hook;
    if (cia->pulse_pc == nullptr) cia->pulse_pc = nop_pulse;
    if (cia->pre_store == nullptr) cia->pre_store = nop_pre_store;
    if (cia->pre_read == nullptr) cia->pre_read = nop_pre_access;
    if (cia->pre_peek == nullptr) cia->pre_peek = nop_pre_access;
    if (cia->rmw_flag_ptr == nullptr) cia->rmw_flag_ptr = &no_rmw_flag;
}

inline CLOCK now(const cia_context_t *cia)
{
    return *cia->clk_ptr;
}

inline CLOCK tod_period(const cia_context_t *cia)
{
    // A zero period would make the TOD alarm due again at once, for ever.
    return cia->tod_tick_cycles != 0 ? cia->tod_tick_cycles : 1;
}

inline BYTE icr_mask(const cia_context_t *cia)
{
    return cia->regs[CIA_ICR];
}

void ta_alarm(CLOCK offset, void *data);
void tb_alarm(CLOCK offset, void *data);
void tod_tick(CLOCK offset, void *data);
void clk_overflow(CLOCK amount, void *data);

// Changes the line at exactly clk, without the model-dependent delay of check_int. Callers that
// raise it pass int_line as the value, so a chip whose int_line is 0 gets a release instead.
void signal_int(cia_context_t *cia, int value, CLOCK clk)
{
    if (value) {
        cia->set_int(cia, cia->int_line, clk);
        cia->irq_asserted = 1;
    } else {
        cia->set_int(cia, 0, clk);
        cia->irq_asserted = 0;
    }
}

// Raises the line if a flag enabled in the mask is set, with the timing of the chip model. For an
// event at clock 100 the 6526 raises it at 101; the 6526A raises it at 100, or at 101 if the ICR
// was read at 99.
void check_int(cia_context_t *cia, CLOCK clk)
{
    if (cia->model == CIA_MODEL_6526A && cia->icr_read_clk == clk - 1) {
        clk++;
    }
    if ((cia->irq_flags & 0x7F & icr_mask(cia)) == 0) {
        return;
    }
    if (cia->model == CIA_MODEL_6526) {
        // An ICR read in the event cycle swallows the interrupt.
        if (clk == cia->icr_read_clk) {
            return;
        }
        clk++;
    }
    // A timer B flag marked as lost still raises the line, but both bits go here, so a later ICR
    // read does not report timer B as the source.
    if (cia->irq_flags & CIA_IM_TBB) {
        cia->irq_flags &= ~(DWORD)(CIA_IM_TBB | CIA_IM_TB);
    }
    cia->set_int(cia, cia->int_line, clk);
    cia->irq_asserted = cia->int_line != 0;
    cia->irq_flags |= CIA_IM_SET;
}

void note_ta_underflows(cia_context_t *cia, CLOCK n)
{
    if (n != 0) {
        // Only the parity of n matters: a toggle of 1 after three underflows is (1 + 3) & 1 = 0.
        cia->ta_toggle = (int)((cia->ta_toggle + n) & 1);
        cia->irq_flags |= CIA_IM_TA;
    }
}

// Brings timer A up to clk. Due alarms run first, in clock order, so that serial shifts, timer B
// steps and interrupts happen at their own clock and not all at clk. What is left after the last
// alarm is then counted in one go.
void update_ta(cia_context_t *cia, CLOCK clk)
{
    CLOCK last = CLOCK_MAX;
    while (cia->ta->alarm_clk <= clk) {
        last = cia->ta->alarm_clk;
        // ta_alarm subtracts this offset from the current clock again and so gets back exactly
        // last, even where clk is not the current clock.
        ta_alarm(now(cia) - last, cia);
    }
    // The last alarm has already run the timer up to this very clock.
    if (last == clk) {
        return;
    }
    note_ta_underflows(cia, cia_timer_update(cia->ta, clk));
}

// Counts timer B underflows up to clk. If the flag is to be lost, TB stays set beside the TBB
// mark: check_int can then still raise the line, while ciacore_read takes TB out of the value it
// returns. With an ICR read at 99, this happens for an update to clock 100.
void run_tb(cia_context_t *cia, CLOCK clk)
{
    CLOCK n = cia_timer_update(cia->tb, clk);
    if (n == 0) {
        return;
    }
    cia->irq_flags |= CIA_IM_TB;
    cia->tb_toggle = (int)((cia->tb_toggle + n) & 1);
    if (cia->model == CIA_MODEL_6526 && cia->icr_read_clk == clk - 1) {
        // The old chip loses a timer B flag that comes one cycle after an ICR read.
        cia->irq_flags |= CIA_IM_TBB | CIA_IM_TB;
    } else {
        // This underflow is reported normally, so a mark left by an earlier one must not hide it.
        cia->irq_flags &= ~(DWORD)CIA_IM_TBB;
    }
}

void update_tb(cia_context_t *cia, CLOCK clk)
{
    // In chain mode timer B moves only on steps that ta_alarm hands it, so timer A has to reach
    // clk first or B would miss some.
    if ((cia->regs[CIA_CRB] & (CRB_TACHAIN | CR_START)) == (CRB_TACHAIN | CR_START)) {
        update_ta(cia, clk);
    }
    CLOCK last = CLOCK_MAX;
    while (cia->tb->alarm_clk <= clk) {
        last = cia->tb->alarm_clk;
        tb_alarm(now(cia) - last, cia);
    }
    if (last == clk) {
        return;
    }
    run_tb(cia, clk);
}

// In toggle mode the output is a level that flips with each underflow; otherwise it is on only
// while the timer state shows an underflow. The timer must therefore be settled at the cycle asked
// about, as pb_with_timer_outputs does.
int timer_output(const cia_timer_t *t, BYTE ctrl, int toggle)
{
    if (ctrl & CR_TOGGLE) {
        return toggle;
    }
    return ciat_is_underflow(t);
}

// PB6 and PB7 carry the timer outputs where the control registers route them there.
BYTE pb_with_timer_outputs(cia_context_t *cia, BYTE value, CLOCK clk)
{
    if (cia->regs[CIA_CRA] & CR_PBON) {
        update_ta(cia, clk);
        value = (BYTE)((value & 0xBF) | (timer_output(cia->ta, cia->regs[CIA_CRA], cia->ta_toggle) ? 0x40 : 0));
    }
    if (cia->regs[CIA_CRB] & CR_PBON) {
        update_tb(cia, clk);
        value = (BYTE)((value & 0x7F) | (timer_output(cia->tb, cia->regs[CIA_CRB], cia->tb_toggle) ? 0x80 : 0));
    }
    return value;
}

// Fires only on an exact match of all four registers, tenths to hours, and never while the clock
// is stopped. The flag is set even when its interrupt is masked, so an ICR read can still see it.
void check_tod_alarm(cia_context_t *cia)
{
    if (cia->tod_stopped || std::memcmp(cia->regs + CIA_TOD_TEN, cia->tod_alarm_regs, 4) != 0) {
        return;
    }
    cia->irq_flags |= CIA_IM_TOD;
    if (icr_mask(cia) & CIA_IM_TOD) {
        cia->irq_flags |= CIA_IM_TOD | CIA_IM_SET;
        signal_int(cia, cia->int_line, now(cia));
    }
}

inline int bin(BYTE bcd)
{
    return (bcd >> 4) * 10 + (bcd & 0x0F);
}

// Takes 0 to 99: 59 becomes (5 << 4) | 9 = 0x59, which bin turns back into 59.
inline BYTE to_bcd(int value)
{
    return (BYTE)(((value / 10) << 4) | (value % 10));
}

// Adds a tenth of a second and carries upwards, returning at the first unit that does not wrap.
// Hours are BCD 1 to 12 in the low five bits, with PM in bit 7. PM flips on the step from 11 to
// 12, not from 12 to 1: 0x11 becomes 0x92, and 0x92 becomes 0x81.
void tod_advance_tenth(cia_context_t *cia)
{
    BYTE *r = cia->regs;
    int t = bin(r[CIA_TOD_TEN]);
    r[CIA_TOD_TEN] = (BYTE)((t + 1) % 10);
    if (t < 9) {
        return;
    }
    int s = bin(r[CIA_TOD_SEC]);
    r[CIA_TOD_SEC] = to_bcd((s + 1) % 60);
    if (s < 59) {
        return;
    }
    int m = bin(r[CIA_TOD_MIN]);
    r[CIA_TOD_MIN] = to_bcd((m + 1) % 60);
    if (m < 59) {
        return;
    }
    BYTE h = r[CIA_TOD_HR];
    BYTE pm = h & 0x80;
    BYTE hour = h & 0x1F;
    if (hour == 0x11) {
        h = (BYTE)(0x12 | (pm ^ 0x80));
    } else if (hour == 0x12) {
        h = (BYTE)(0x01 | pm);
    } else if (hour == 0x09) {
        h = (BYTE)(0x10 | pm);
    } else {
        // The mask keeps hours that are not valid BCD within five bits: 0x1F goes on to 0x00 and
        // leaves PM alone.
        h = (BYTE)(((hour + 1) & 0x1F) | pm);
    }
    r[CIA_TOD_HR] = h;
}

void tod_tick(CLOCK offset, void *data)
{
    auto *cia = static_cast<cia_context_t *>(data);
    // From the due clock, so a late run does not make the clock slow.
    cia->tod_next_clk = now(cia) - offset + tod_period(cia);
    // Set again even while the clock is stopped, so the ticks keep their rhythm and only the
    // counting pauses.
    alarm_set(cia->tod_alarm, cia->tod_next_clk);
    if (cia->tod_stopped) {
        return;
    }
    // The count has to hit the divider exactly. If CRA changes the divider from 6 to 5 while the
    // count is 5, the count runs on through 6, 7 and 0 before it matches at 5 again.
    cia->tod_tick_count = (BYTE)((cia->tod_tick_count + 1) & 7);
    BYTE ticks_per_tenth = (cia->regs[CIA_CRA] & CRA_TOD50) ? 5 : 6;
    if (cia->tod_tick_count != ticks_per_tenth) {
        return;
    }
    cia->tod_tick_count = 0;
    tod_advance_tenth(cia);
    check_tod_alarm(cia);
}

// Handles a timer A alarm at its due clock, whether the scheduler or update_ta calls it. All work
// below uses that clock and not the current one.
void ta_alarm(CLOCK offset, void *data)
{
    auto *cia = static_cast<cia_context_t *>(data);
    CLOCK clk = now(cia) - offset;
    BYTE cra = cia->regs[CIA_CRA];
    BYTE crb = cia->regs[CIA_CRB];

    note_ta_underflows(cia, cia_timer_update(cia->ta, clk));

    // Cleared before update_tb is called below. In chain mode that leads back into update_ta,
    // which would find the old clock still due and run this alarm again without end.
    alarm_unset(cia->ta_alarm);
    cia->ta->alarm_clk = CLOCK_MAX;
    // A new alarm is set only where the exact cycle of the next underflow matters: an enabled
    // interrupt not yet raised, output on PB6, the serial port or a chained timer B. Otherwise the
    // next update_ta counts the underflows in bulk, which saves callbacks.
    if ((cra & (CR_START | CR_ONESHOT | CR_CNT)) == CR_START
        && (((icr_mask(cia) & CIA_IM_TA) && !(cia->irq_flags & CIA_IM_SET)) || (cra & (CR_PBON | CRA_SPOUT))
            || (crb & CRB_TACHAIN))) {
        cia_timer_set_alarm(cia->ta);
    }

    // A byte takes 14 of these alarms to send. The one that brings sr_count to 0 passes the byte
    // to store_sdr and sets the serial flag. A waiting byte is loaded in the same pass, so it
    // follows without a gap, and a program can write the next byte while one is still going out.
    if (cra & CRA_SPOUT) {
        if (cia->sr_count > 0) {
            cia->sr_count--;
            if (cia->sr_count == 0) {
                cia->irq_flags |= CIA_IM_SDR;
                cia->store_sdr(cia, cia->shifter);
            }
        }
        if (cia->sr_count == 0 && cia->sdr_pending) {
            cia->shifter = cia->regs[CIA_SDR];
            cia->sr_count = 14;
            cia->sdr_pending = 0;
        }
    }

    if ((crb & (CRB_TACHAIN | CR_START)) == (CRB_TACHAIN | CR_START)) {
        // Timer B is settled up to this clock before it gets the step, so the step does not count
        // for earlier cycles. The alarm is set last, since the step may bring the next underflow
        // closer.
        update_tb(cia, clk);
        if (ciat_is_running(cia->tb)) {
            ciat_add_step(cia->tb);
            cia_timer_set_alarm(cia->tb);
        }
    }

    // Comes last so that one call covers both the timer flag and the serial flag set above.
    check_int(cia, clk);
}

void tb_alarm(CLOCK offset, void *data)
{
    auto *cia = static_cast<cia_context_t *>(data);
    CLOCK clk = now(cia) - offset;

    run_tb(cia, clk);
    alarm_unset(cia->tb_alarm);
    cia->tb->alarm_clk = CLOCK_MAX;
    // Only a free-running timer with its interrupt enabled sets its own next alarm. A chained
    // timer gets one from ta_alarm together with each step.
    if ((cia->regs[CIA_CRB] & (CR_START | CR_ONESHOT | CR_CNT | CRB_TACHAIN)) == CR_START
        && (icr_mask(cia) & CIA_IM_TB)) {
        cia_timer_set_alarm(cia->tb);
    }
    check_int(cia, clk);
}

void clk_overflow(CLOCK amount, void *data)
{
    auto *cia = static_cast<cia_context_t *>(data);
    if (!cia->enabled) {
        return;
    }
    // The guard has already moved the CPU clock; settle the timers in the old time first.
    CLOCK before = now(cia) + amount;
    // With an amount of 1000 and the CPU clock now at 50, before is 1050. The offsets handed to
    // the alarm callbacks are taken from the moved clock and subtracted from it again, so the
    // callbacks still work in old time.
    update_ta(cia, before);
    update_tb(cia, before);
    // Neither timer may be moved until both are settled, because in chain mode update_tb also runs
    // timer A and needs it in the old time.
    ciat_prevent_clock_overflow(cia->ta, amount);
    ciat_prevent_clock_overflow(cia->tb, amount);
    // A read from before the new time base becomes 0, the value for no recent read, instead of
    // wrapping round to a huge clock.
    cia->icr_read_clk = cia->icr_read_clk > amount ? cia->icr_read_clk - amount : 0;
    if (cia->tod_next_clk != 0) {
        cia->tod_next_clk -= amount;
    }
}

// Carries out one register write. Timers are settled at store_clk, which lies write_offset cycles
// back: with the default offset of 1, a write at clock 100 meets the timers at 99, while the
// store_pa and store_pb hooks are given 100.
void store_internal(cia_context_t *cia, WORD addr, BYTE byte)
{
    CLOCK clk = now(cia);
    CLOCK store_clk = clk - (CLOCK)cia->write_offset;
    BYTE *regs = cia->regs;
    addr &= 0x0F;

    switch (addr) {
    case CIA_PRA:
    case CIA_DDRA: {
        regs[addr] = byte;
        // Pins set as inputs count as high: PRA 0x05 with DDRA 0x0F gives 0x05 | 0xF0 = 0xF5. A
        // write to either register can change the pins, but the hook runs only if the result
        // differs from the last one.
        BYTE value = (BYTE)(regs[CIA_PRA] | ~regs[CIA_DDRA]);
        if (value != cia->old_pa) {
            cia->store_pa(cia, clk, value);
            cia->old_pa = value;
        }
        break;
    }
    case CIA_PRB:
    case CIA_DDRB: {
        regs[addr] = byte;
        BYTE value = pb_with_timer_outputs(cia, (BYTE)(regs[CIA_PRB] | ~regs[CIA_DDRB]), store_clk);
        if (value != cia->old_pb) {
            cia->store_pb(cia, clk, value);
            cia->old_pb = value;
        }
        if (addr == CIA_PRB) {
            cia->pulse_pc(cia, store_clk);
        }
        break;
    }
    case CIA_TAL:
        // The timer runs up to the write with the old latch, or reloads that have already happened
        // would use the new value. The other latch writes below follow the same order.
        update_ta(cia, store_clk);
        cia_timer_set_latch_lo(cia->ta, byte);
        break;
    case CIA_TAH:
        update_ta(cia, store_clk);
        cia_timer_set_latch_hi(cia->ta, byte);
        break;
    case CIA_TBL:
        update_tb(cia, store_clk);
        cia_timer_set_latch_lo(cia->tb, byte);
        break;
    case CIA_TBH:
        update_tb(cia, store_clk);
        cia_timer_set_latch_hi(cia->tb, byte);
        break;
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        if (addr == CIA_TOD_HR) {
            // Keeps PM and the five hour bits: 0xFF is stored as 0x9F.
            byte &= 0x9F;
        }
        // CRB bit 7 selects whether writes go to the alarm time or to the clock. Reads return the
        // clock in both cases.
        if (regs[CIA_CRB] & CRB_ALARM) {
            cia->tod_alarm_regs[addr - CIA_TOD_TEN] = byte;
        } else {
            // Writing the hours stops the clock until the tenths are written, so a program can set
            // all four registers without a tick in between. For the clock, but not for the alarm
            // time, hour 12 is stored with PM flipped: 0x12 becomes 0x92.
            if (addr == CIA_TOD_HR) {
                cia->tod_stopped = 1;
                if ((byte & 0x1F) == 0x12) {
                    byte ^= 0x80;
                }
            }
            if (addr == CIA_TOD_TEN) {
                cia->tod_stopped = 0;
            }
            regs[addr] = byte;
        }
        // A write can complete a match by itself. A write to the tenths has already restarted the
        // clock here, so the alarm can fire at once.
        check_tod_alarm(cia);
        break;
    case CIA_SDR:
        regs[CIA_SDR] = byte;
        if (regs[CIA_CRA] & CRA_SPOUT) {
            // The byte only waits here; ta_alarm moves it to the shifter once no other byte is
            // being sent. Timer A may be running without an alarm, so one has to be set.
            cia->sdr_pending = 1;
            update_ta(cia, store_clk);
            cia_timer_set_alarm(cia->ta);
        }
        break;
    case CIA_ICR:
        // Events up to the write are judged by the old mask, so both timers are settled before it
        // changes.
        update_ta(cia, store_clk);
        update_tb(cia, store_clk);
        // Bit 7 says whether the other bits written as 1 are set or cleared in the mask. From
        // 0x01, writing 0x82 gives 0x03, and writing 0x01 after that gives 0x02.
        if (byte & 0x80) {
            regs[CIA_ICR] |= byte & 0x7F;
        } else {
            regs[CIA_ICR] &= (BYTE)~(byte & 0x7F);
        }
        // Enabling a source whose flag is already set raises the interrupt without waiting for a
        // new event.
        if (cia->irq_flags & 0x7F & regs[CIA_ICR]) {
            check_int(cia, store_clk + 1);
        }
        // While its interrupt was masked the timer may have run without an alarm, and the next
        // underflow would then raise nothing on time.
        if (regs[CIA_ICR] & CIA_IM_TA) {
            cia_timer_set_alarm(cia->ta);
        }
        if (regs[CIA_ICR] & CIA_IM_TB) {
            cia_timer_set_alarm(cia->tb);
        }
        break;
    case CIA_CRA:
        // Only a change of the start bit from 0 to 1 sets the toggle output high. Writing 1 to a
        // running timer leaves it as it is.
        if ((byte & CR_START) && !(regs[CIA_CRA] & CR_START)) {
            cia->ta_toggle = 1;
        }
        // The register is changed only after this update, because ta_alarm reads the control bits
        // from it and must see the ones valid until the write.
        update_ta(cia, store_clk);
        cia_timer_set_ctrl(cia->ta, byte);
        // Force load acts once, in cia_timer_set_ctrl, and is not kept, so it reads back as 0.
        regs[CIA_CRA] = byte & (BYTE)~CR_FORCE;
        break;
    case CIA_CRB:
        if ((byte & CR_START) && !(regs[CIA_CRB] & CR_START)) {
            cia->tb_toggle = 1;
        }
        update_ta(cia, store_clk);
        update_tb(cia, store_clk);
        if (byte & CRB_TACHAIN) {
            // ta_alarm sets a further alarm for chaining only once it runs, so the first one has
            // to be started here.
            cia_timer_set_alarm(cia->ta);
            // Timer B then counts only the steps timer A gives it.
            cia_timer_set_ctrl(cia->tb, byte | CR_CNT);
        } else {
            cia_timer_set_ctrl(cia->tb, byte);
        }
        regs[CIA_CRB] = byte & (BYTE)~CR_FORCE;
        break;
    default:
        break;
    }
}

// Copies the running clock unless the copy is frozen. Reading the hours freezes it and reading the
// tenths frees it, so a program that reads from hours to tenths gets one consistent time even if a
// tick comes in between.
void tod_read_latch_update(cia_context_t *cia)
{
    if (!cia->tod_latched) {
        std::memcpy(cia->tod_latch, cia->regs + CIA_TOD_TEN, 4);
    }
}

// The whole module, parsed and checked before anything of the running chip changes.
struct cia_snapshot_data {
    BYTE pra, prb, ddra, ddrb;
    WORD ta_counter, tb_counter;
    BYTE regs8_15[8];
    WORD ta_latch, tb_latch;
    BYTE flags;
    // Bits 7 and 6 hold the toggle levels of timers B and A, bits 3 and 2 their underflow states.
    // Loading takes only the two levels from here.
    BYTE toggles;
    BYTE sr_count;
    BYTE tod_alarm[4];
    BYTE icr_age;
    BYTE tod_flags;
    BYTE tod_latch[4];
    // Cycles from the time of saving to the next TOD tick, so the module does not depend on the
    // absolute CPU clock.
    DWORD tod_distance;
    WORD ta_state, tb_state;
    BYTE shifter, sdr_pending;
    int has_shifter;
    BYTE irq_asserted;
    int has_irq_asserted;
    BYTE tick_count;
};

// Reads the fields in the order in which ciacore_snapshot_write_module writes them. A short read
// fails the module as far as the fields its minor version promises; the last two bytes may be
// absent.
int read_snapshot_data(snapshot_module_t *m, BYTE minor, cia_snapshot_data &d)
{
    if (snapshot_module_read_byte(m, &d.pra) < 0 || snapshot_module_read_byte(m, &d.prb) < 0
        || snapshot_module_read_byte(m, &d.ddra) < 0 || snapshot_module_read_byte(m, &d.ddrb) < 0
        || snapshot_module_read_word(m, &d.ta_counter) < 0 || snapshot_module_read_word(m, &d.tb_counter) < 0
        || snapshot_module_read_byte_array(m, d.regs8_15, 8) < 0 || snapshot_module_read_word(m, &d.ta_latch) < 0
        || snapshot_module_read_word(m, &d.tb_latch) < 0 || snapshot_module_read_byte(m, &d.flags) < 0
        || snapshot_module_read_byte(m, &d.toggles) < 0 || snapshot_module_read_byte(m, &d.sr_count) < 0
        || snapshot_module_read_byte_array(m, d.tod_alarm, 4) < 0 || snapshot_module_read_byte(m, &d.icr_age) < 0
        || snapshot_module_read_byte(m, &d.tod_flags) < 0 || snapshot_module_read_byte_array(m, d.tod_latch, 4) < 0
        || snapshot_module_read_dword(m, &d.tod_distance) < 0 || snapshot_module_read_word(m, &d.ta_state) < 0
        || snapshot_module_read_word(m, &d.tb_state) < 0) {
        return -1;
    }
    d.has_shifter = 0;
    if (minor >= 2) {
        if (snapshot_module_read_byte(m, &d.shifter) < 0 || snapshot_module_read_byte(m, &d.sdr_pending) < 0) {
            return -1;
        }
        d.has_shifter = 1;
    }
    // Bytes of later minor versions: read only when present.
    d.has_irq_asserted = snapshot_module_read_byte(m, &d.irq_asserted) == 0;
    // The tick count lies behind the line byte, so it is tried only if that byte was there.
    // Without it, counting starts from 0.
    if (!d.has_irq_asserted || snapshot_module_read_byte(m, &d.tick_count) < 0) {
        d.tick_count = 0;
    }
    return 0;
}

// Only values this chip can hold; anything else would be out of range for the timer table or
// make the chip run in a state no program could have brought about.
const char *check_snapshot_data(const cia_snapshot_data &d)
{
    if (!ciat_state_valid(d.ta_state, d.ta_counter)) {
        return "timer A state";
    }
    if (!ciat_state_valid(d.tb_state, d.tb_counter)) {
        return "timer B state";
    }
    if (d.flags & 0x60) {
        return "interrupt flags";
    }
    // The writer uses four bits: 0x80 | 0x40 | 0x08 | 0x04 = 0xCC.
    if (d.toggles & ~0xCC) {
        return "timer outputs";
    }
    // ta_alarm loads the count with 14 and only counts down from there.
    if (d.sr_count > 14) {
        return "serial shift count";
    }
    if (d.icr_age != 0 && (d.icr_age < 128 || d.icr_age >= 128 + ICR_AGE_LIMIT)) {
        return "ICR read age";
    }
    if (d.tod_flags & ~0x03) {
        return "TOD flags";
    }
    if (d.has_shifter && d.sdr_pending > 1) {
        return "serial pending flag";
    }
    if (d.has_irq_asserted && d.irq_asserted > 1) {
        return "interrupt line";
    }
    if (d.tick_count > 7) {
        return "TOD tick count";
    }
    return nullptr;
}

}  // namespace

// Gives the chip its defaults. ciacore_init does not touch the model or the write offset, so an
// owner can change them after this call.
void ciacore_setup_context(cia_context_t *cia)
{
    cia->log = LOG_ERR;
    cia->write_offset = 1;
    cia->model = CIA_MODEL_6526;
    cia->last_read = 0;
    fill_default_callbacks(cia);
}

void ciacore_init(cia_context_t *cia, alarm_context_t *alarm_context, interrupt_cpu_status_t *int_status,
                  clk_guard_t *clk_guard)
{
    fill_default_callbacks(cia);
    ciat_init_table();
    cia->ta = static_cast<cia_timer_t *>(lib_calloc(1, sizeof(cia_timer_t)));
    cia->tb = static_cast<cia_timer_t *>(lib_calloc(1, sizeof(cia_timer_t)));
    cia->log = log_open(cia->name);

    char *ta_name = lib_msprintf("%s_TA", cia->name);
    char *tb_name = lib_msprintf("%s_TB", cia->name);
    char *tod_name = lib_msprintf("%s_TOD", cia->name);
    // The alarms must exist before the ciat_init calls, which hand each timer its own alarm. The
    // chip is their callback data, so it must stay at this address.
    cia->ta_alarm = alarm_new(alarm_context, ta_name, ta_alarm, cia);
    cia->tb_alarm = alarm_new(alarm_context, tb_name, tb_alarm, cia);
    cia->tod_alarm = alarm_new(alarm_context, tod_name, tod_tick, cia);

    cia->int_num = interrupt_cpu_status_int_new(int_status, cia->name);
    clk_guard_add_callback(clk_guard, clk_overflow, cia);

    ciat_init(cia->ta, ta_name, now(cia), cia->ta_alarm);
    ciat_init(cia->tb, tb_name, now(cia), cia->tb_alarm);
    lib_free(ta_name);
    lib_free(tb_name);
    lib_free(tod_name);
}

void ciacore_reset(cia_context_t *cia)
{
    CLOCK clk = now(cia);

    std::memset(cia->regs, 0, sizeof(cia->regs));
    cia->icr_read_clk = 0;
    cia->sr_count = 0;
    ciat_reset(cia->ta, clk);
    ciat_reset(cia->tb, clk);
    cia->sdr_pending = 0;
    std::memset(cia->tod_alarm_regs, 0, sizeof(cia->tod_alarm_regs));
    std::memset(cia->tod_latch, 0, sizeof(cia->tod_latch));
    // With the other registers at 0 the clock shows 1:00:00.0. It stands still until a program
    // writes the tenths, though its tick alarm already runs.
    cia->regs[CIA_TOD_HR] = 1;
    cia->tod_stopped = 1;
    cia->tod_latched = 0;
    cia->tod_next_clk = clk + tod_period(cia);
    alarm_set(cia->tod_alarm, cia->tod_next_clk);
    cia->tod_tick_count = 0;
    cia->irq_flags = 0;
    cia->set_int(cia, 0, clk);
    // With both data direction registers at 0 all pins count as high, 0x00 | 0xFF = 0xFF, so a
    // first store that leaves them high does not call the port hook.
    cia->old_pa = 0xFF;
    cia->old_pb = 0xFF;
    cia->irq_asserted = 0;
    cia->reset_hook(cia);
    // Until this is set, and again after ciacore_disable, clk_overflow leaves the chip alone.
    cia->enabled = 1;
}

void ciacore_disable(cia_context_t *cia)
{
    alarm_unset(cia->ta_alarm);
    alarm_unset(cia->tb_alarm);
    alarm_unset(cia->tod_alarm);
    // Unsetting the alarm only takes it off the scheduler. With a clock left in alarm_clk, a later
    // update_ta would still run the alarm.
    cia->ta->alarm_clk = CLOCK_MAX;
    cia->tb->alarm_clk = CLOCK_MAX;
    cia->enabled = 0;
}

// Frees the chip itself along with its name and private data, so the pointer is invalid
// afterwards. The three alarms belong to their alarm context and must not be dispatched once the
// chip is gone.
void ciacore_shutdown(cia_context_t *cia)
{
    lib_free(cia->owner_private);
    lib_free(cia->ta);
    lib_free(cia->tb);
    lib_free(cia->name);
    lib_free(cia);
}

void ciacore_store(cia_context_t *cia, WORD addr, BYTE byte)
{
    cia->pre_store(cia, addr, byte);
    if (*cia->rmw_flag_ptr) {
        // A read-modify-write instruction writes the unmodified byte one cycle before the new one.
        *cia->rmw_flag_ptr = 0;
        (*cia->clk_ptr)--;
        // The clock is set back so that both writes land on their own cycle: with the CPU clock at
        // 100, the last value read is stored at 99 and the new byte at 100. The first write takes
        // full effect, for instance on the interrupt mask or a timer latch.
        store_internal(cia, addr, cia->last_read);
        (*cia->clk_ptr)++;
    }
    store_internal(cia, addr, byte);
}

BYTE ciacore_read(cia_context_t *cia, WORD addr)
{
    cia->pre_read(cia, addr);
    CLOCK clk = now(cia);
    BYTE value = 0xFF;
    addr &= 0x0F;

    switch (addr) {
    case CIA_PRA:
        value = cia->read_pa(cia);
        break;
    case CIA_PRB:
        value = cia->read_pb(cia);
        cia->pulse_pc(cia, clk);
        // Timer outputs are laid over the port value last, so they replace whatever read_pb gave
        // for PB6 and PB7.
        value = pb_with_timer_outputs(cia, value, clk);
        break;
    case CIA_DDRA:
    case CIA_DDRB:
        value = cia->regs[addr];
        break;
    case CIA_TAL:
        update_ta(cia, clk);
        value = (BYTE)(cia->ta->counter & 0xFF);
        break;
    case CIA_TAH:
        update_ta(cia, clk);
        value = (BYTE)(cia->ta->counter >> 8);
        break;
    case CIA_TBL:
        update_tb(cia, clk);
        value = (BYTE)(cia->tb->counter & 0xFF);
        break;
    case CIA_TBH:
        update_tb(cia, clk);
        value = (BYTE)(cia->tb->counter >> 8);
        break;
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        // The copy is refreshed before the latch state changes. A tenths read that ends the freeze
        // therefore still returns the frozen tenths, and the next read follows the running clock.
        tod_read_latch_update(cia);
        if (addr == CIA_TOD_TEN) {
            cia->tod_latched = 0;
        } else if (addr == CIA_TOD_HR) {
            cia->tod_latched = 1;
        }
        value = cia->tod_latch[addr - CIA_TOD_TEN];
        break;
    case CIA_SDR:
        cia->read_sdr_hook(cia);
        value = cia->regs[CIA_SDR];
        break;
    case CIA_ICR:
        // Set before the timers are settled, because check_int compares against it: on the 6526, a
        // timer alarm in this very cycle then does not raise the line.
        cia->icr_read_clk = clk;
        update_ta(cia, clk);
        update_tb(cia, clk);
        cia->read_icr_hook(cia);
        // ta_alarm sets no alarm for the interrupt while one is already signalled. This read ends
        // that state, so both timers need an alarm for their next underflow.
        cia_timer_set_alarm(cia->ta);
        cia_timer_set_alarm(cia->tb);
        value = (BYTE)(cia->irq_flags & 0xFF);
        if (cia->irq_flags & CIA_IM_TBB) {
            value &= (BYTE)~CIA_IM_TB;
        }
        // Reading acknowledges every source at once and releases the line, so the value has to be
        // taken beforehand.
        cia->irq_flags = 0;
        signal_int(cia, 0, clk);
        break;
    case CIA_CRA:
        update_ta(cia, clk);
        // Bit 0 comes from the timer and not from the stored register, so a one-shot timer that
        // has run out reads as stopped.
        value = (BYTE)((cia->regs[CIA_CRA] & 0xFE) | ciat_is_running(cia->ta));
        break;
    case CIA_CRB:
        update_tb(cia, clk);
        value = (BYTE)((cia->regs[CIA_CRB] & 0xFE) | ciat_is_running(cia->tb));
        break;
    default:
        break;
    }
    // Kept for ciacore_store, which writes it back as the first write of a read-modify-write
    // instruction.
    cia->last_read = value;
    return value;
}

// Port B, the TOD clock and the ICR have their own cases: no pulse is sent, the TOD latch does not
// change, and flags and line stay as they are. TOD values come from the running clock, even while
// a program has the copy frozen.
BYTE ciacore_peek(cia_context_t *cia, WORD addr)
{
    cia->pre_peek(cia, addr);
    CLOCK clk = now(cia);
    addr &= 0x0F;

    switch (addr) {
    case CIA_PRB:
        return pb_with_timer_outputs(cia, cia->read_pb(cia), clk);
    case CIA_TOD_TEN:
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        return cia->regs[addr];
    case CIA_ICR:
        update_ta(cia, clk);
        update_tb(cia, clk);
        cia_timer_set_alarm(cia->ta);
        cia_timer_set_alarm(cia->tb);
        return (BYTE)(cia->irq_flags & 0xFF);
    default:
        return ciacore_read(cia, addr);
    }
}

// The flag stays set even while masked, so enabling it later through the ICR raises the interrupt
// then.
void ciacore_set_flag(cia_context_t *cia)
{
    cia->irq_flags |= CIA_IM_FLAG;
    if (icr_mask(cia) & CIA_IM_FLAG) {
        cia->irq_flags |= CIA_IM_FLAG | CIA_IM_SET;
        signal_int(cia, cia->int_line, now(cia));
    }
}

// Takes a whole received byte at once. In output mode the byte is dropped, so it cannot overwrite
// one that waits to be sent.
void ciacore_set_sdr(cia_context_t *cia, BYTE byte)
{
    if (cia->regs[CIA_CRA] & CRA_SPOUT) {
        return;
    }
    cia->regs[CIA_SDR] = byte;
    cia->irq_flags |= CIA_IM_SDR;
    if (icr_mask(cia) & CIA_IM_SDR) {
        cia->irq_flags |= CIA_IM_SDR | CIA_IM_SET;
        signal_int(cia, cia->int_line, now(cia));
    }
}

// Goes through ciacore_peek, so looking at the chip neither acknowledges an interrupt nor freezes
// the TOD copy.
int ciacore_dump(cia_context_t *cia)
{
    mon_out("ICR: %02x CTRLA: %02x CTRLB: %02x\n\n", ciacore_peek(cia, CIA_ICR), ciacore_peek(cia, CIA_CRA),
            ciacore_peek(cia, CIA_CRB));
    mon_out("Port A:  %02x DDR: %02x\n", ciacore_peek(cia, CIA_PRA), ciacore_peek(cia, CIA_DDRA));
    mon_out("Port B:  %02x DDR: %02x\n", ciacore_peek(cia, CIA_PRB), ciacore_peek(cia, CIA_DDRB));
    mon_out("Timer A: %04x\n", ciacore_peek(cia, CIA_TAL) | (ciacore_peek(cia, CIA_TAH) << 8));
    mon_out("Timer B: %04x\n", ciacore_peek(cia, CIA_TBL) | (ciacore_peek(cia, CIA_TBH) << 8));
    mon_out("TOD:     %d:%d:%d:%d\n", ciacore_peek(cia, CIA_TOD_HR), ciacore_peek(cia, CIA_TOD_MIN),
            ciacore_peek(cia, CIA_TOD_SEC), ciacore_peek(cia, CIA_TOD_TEN));
    mon_out("\nSynchronous Serial I/O Data Buffer: %02x\n", ciacore_peek(cia, CIA_SDR));
    return 0;
}

int ciacore_snapshot_write_module(cia_context_t *cia, snapshot_t *s)
{
    CLOCK clk = now(cia);
    // The counters, flags and toggles saved below must all belong to the same clock.
    update_ta(cia, clk);
    update_tb(cia, clk);

    snapshot_module_t *m = snapshot_module_create(s, cia->name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }

    BYTE toggles = (BYTE)((cia->tb_toggle ? 0x80 : 0) | (cia->ta_toggle ? 0x40 : 0)
                          | (ciat_is_underflow(cia->tb) ? 0x08 : 0) | (ciat_is_underflow(cia->ta) ? 0x04 : 0));
    BYTE icr_age = 0;
    // A read 5 cycles ago is saved as 128 + 5 = 133, one 121 or more cycles ago as 0.
    if (cia->icr_read_clk != 0 && clk - cia->icr_read_clk < ICR_AGE_LIMIT) {
        icr_age = (BYTE)(128 + (clk - cia->icr_read_clk));
    }
    BYTE tod_flags = (BYTE)((cia->tod_stopped ? 2 : 0) | (cia->tod_latched ? 1 : 0));

    // Order and widths are the format of the module and must match read_snapshot_data. The last
    // two bytes are optional for the reader, so they have to stay at the end.
    if (snapshot_module_write_byte(m, cia->regs[CIA_PRA]) < 0 || snapshot_module_write_byte(m, cia->regs[CIA_PRB]) < 0
        || snapshot_module_write_byte(m, cia->regs[CIA_DDRA]) < 0
        || snapshot_module_write_byte(m, cia->regs[CIA_DDRB]) < 0
        || snapshot_module_write_word(m, cia->ta->counter) < 0 || snapshot_module_write_word(m, cia->tb->counter) < 0
        || snapshot_module_write_byte_array(m, cia->regs + CIA_TOD_TEN, 8) < 0
        || snapshot_module_write_word(m, cia->ta->latch) < 0 || snapshot_module_write_word(m, cia->tb->latch) < 0
        || snapshot_module_write_byte(m, (BYTE)(cia->irq_flags & 0xFF)) < 0
        || snapshot_module_write_byte(m, toggles) < 0 || snapshot_module_write_byte(m, (BYTE)cia->sr_count) < 0
        || snapshot_module_write_byte_array(m, cia->tod_alarm_regs, 4) < 0
        || snapshot_module_write_byte(m, icr_age) < 0 || snapshot_module_write_byte(m, tod_flags) < 0
        || snapshot_module_write_byte_array(m, cia->tod_latch, 4) < 0
        || snapshot_module_write_dword(m, cia->tod_next_clk - clk) < 0
        || ciat_save_snapshot(cia->ta, clk, m, TIMER_SNAP_VERSION) < 0
        || ciat_save_snapshot(cia->tb, clk, m, TIMER_SNAP_VERSION) < 0
        || snapshot_module_write_byte(m, cia->shifter) < 0 || snapshot_module_write_byte(m, (BYTE)cia->sdr_pending) < 0
        || snapshot_module_write_byte(m, cia->irq_asserted) < 0
        || snapshot_module_write_byte(m, cia->tod_tick_count) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int ciacore_snapshot_read_module(cia_context_t *cia, snapshot_t *s)
{
    BYTE major = 0;
    BYTE minor = 0;
    CLOCK clk = now(cia);

    snapshot_module_t *m = snapshot_module_open(s, cia->name, &major, &minor);
    if (m == nullptr) {
        log_error(cia->log, "Could not find snapshot module %s", cia->name);
        return -1;
    }
    if (major != SNAP_MAJOR) {
        log_error(cia->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    cia_snapshot_data d{};
    if (read_snapshot_data(m, minor, d) < 0) {
        log_error(cia->log, "Snapshot module %s is truncated.", cia->name);
        snapshot_module_close(m);
        return -1;
    }
    if (const char *bad = check_snapshot_data(d)) {
        log_error(cia->log, "Snapshot module %s: invalid %s.", cia->name, bad);
        snapshot_module_close(m);
        return -1;
    }

    // Up to this point a failure leaves the chip as it was. The reset also gives fields that an
    // older module lacks, such as the pending serial byte, a defined value.
    ciacore_reset(cia);
    cia_timer_set_ctrl(cia->ta, 0);
    cia_timer_set_ctrl(cia->tb, 0);
    // The reset has set this alarm a full period ahead; it is set again below from the saved
    // distance.
    alarm_unset(cia->tod_alarm);

    BYTE *regs = cia->regs;
    regs[CIA_PRA] = d.pra;
    regs[CIA_PRB] = d.prb;
    regs[CIA_DDRA] = d.ddra;
    regs[CIA_DDRB] = d.ddrb;
    // Worked out as in store_internal, so the next port write is compared with the loaded pin
    // levels and not with those of the reset.
    cia->old_pa = (BYTE)(d.pra | ~d.ddra);
    cia->old_pb = (BYTE)(d.prb | ~d.ddrb);
    cia->restore_pa(cia, clk, cia->old_pa);
    cia->restore_pb(cia, clk, cia->old_pb);

    // Registers 8 to 15 include the interrupt mask and both control registers. They are copied
    // directly, since going through ciacore_store would start timers and raise interrupts.
    std::memcpy(regs + CIA_TOD_TEN, d.regs8_15, 8);
    cia->irq_flags = d.flags;
    cia->ta_toggle = (d.toggles >> 6) & 1;
    cia->tb_toggle = (d.toggles >> 7) & 1;
    cia->sr_count = d.sr_count;
    std::memcpy(cia->tod_alarm_regs, d.tod_alarm, 4);
    // Reverses the saved form: with a clock of 1000 and a byte of 133, the read was at 1000 + 128
    // - 133 = 995.
    cia->icr_read_clk = d.icr_age != 0 ? clk + 128 - d.icr_age : 0;
    cia->tod_stopped = (d.tod_flags >> 1) & 1;
    cia->tod_latched = d.tod_flags & 1;
    std::memcpy(cia->tod_latch, d.tod_latch, 4);
    cia->tod_next_clk = clk + d.tod_distance;
    alarm_set(cia->tod_alarm, cia->tod_next_clk);

    ciat_load_snapshot(cia->ta, clk, d.ta_counter, d.ta_latch, d.ta_state);
    ciat_load_snapshot(cia->tb, clk, d.tb_counter, d.tb_latch, d.tb_state);

    if (d.has_shifter) {
        cia->shifter = d.shifter;
        cia->sdr_pending = d.sdr_pending;
    }
    // Older modules lack the line byte; the signalled bit of the flags stands in for it.
    cia->irq_asserted = d.has_irq_asserted ? d.irq_asserted : (BYTE)((d.flags & CIA_IM_SET) ? 1 : 0);
    cia->restore_int(cia, cia->irq_asserted ? cia->int_line : 0);
    cia->tod_tick_count = d.tick_count;

    // If closing fails the caller gets an error, although the chip already holds the loaded state.
    return snapshot_module_close(m) < 0 ? -1 : 0;
}
