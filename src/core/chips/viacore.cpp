/*
 * Emulates a 6522 VIA against the machine clock: each timer is stored as the clock of its next
 * underflow, and a read works out the counter from the distance to that clock. Register accesses
 * and pin edges change flags, ports and handshake lines, and the owner sees the results through
 * callbacks. Alarms set the timer flags, and accesses that depend on them first run alarms that
 * are already due. The context needs viacore_setup_context, then the owner's names, pointers and
 * callbacks, then viacore_init, then viacore_reset. Snapshots store counter values instead of
 * clocks, so a state can be loaded at a different clock.
 */
#include "core/chips/viacore.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "frame/lib.h"

namespace {

// The loader compares only the major number. Since the module is a plain run of bytes and words
// without tags, a changed field order or size needs a new major number.
constexpr BYTE VIA_DUMP_VER_MAJOR = 1;
constexpr BYTE VIA_DUMP_VER_MINOR = 0;

// ACR and PCR fields
constexpr int ACR_T1_FREE_RUN = 0x40;
constexpr int ACR_T1_PB7 = 0x80;

inline bool t1_free_running(const via_context_t *via) { return (via->via[VIA_ACR] & ACR_T1_FREE_RUN) != 0; }
// True for CA2 input modes with bit 3 clear and bit 1 set, 0x02 and 0x06. In these modes a port A
// access leaves the CA2 flag alone, and only an IFR write clears it.
inline bool ca2_independent(const via_context_t *via) { return (via->via[VIA_PCR] & 0x0a) == 0x02; }
// CB2 has the same mode layout four bits higher, so the CA2 masks 0x0a and 0x02 become 0xa0 and
// 0x20.
inline bool cb2_independent(const via_context_t *via) { return (via->via[VIA_PCR] & 0xa0) == 0x20; }
// Matches modes 0x08 (handshake) and 0x0a (pulse), which differ only in bit 1. Both pull CA2 low
// on a port A access.
inline bool ca2_handshake_or_pulse(const via_context_t *via) { return (via->via[VIA_PCR] & 0x0c) == 0x08; }
inline bool cb2_handshake_or_pulse(const via_context_t *via) { return (via->via[VIA_PCR] & 0xc0) == 0x80; }

// No-op owner callbacks, so that the register paths never test for null.
void noop_port(via_context_t *, BYTE) {}
void noop_store_port(via_context_t *, BYTE, BYTE, WORD) {}
BYTE noop_store_pcr(via_context_t *, BYTE byte, WORD) { return byte; }
// With no owner callback the input pins read high.
BYTE noop_read_pra(via_context_t *, WORD) { return 0xff; }
BYTE noop_read_prb(via_context_t *) { return 0xff; }
void noop_set_int(via_context_t *, int, int, CLOCK) {}
void noop_restore_int(via_context_t *, int, int) {}
void noop_line(via_context_t *, int) {}
void noop_reset(via_context_t *) {}

inline void update_myviairq_rclk(via_context_t *via, CLOCK rclk)
{
    // The mask keeps bit 7 out of the decision, since that bit only summarises the others. The
    // owner gets irq_line while at least one enabled flag is set and 0 otherwise, stamped with
    // rclk.
    via->set_int(via, via->int_num, (via->ifr & via->ier & 0x7f) ? via->irq_line : 0, rclk);
}

inline void update_myviairq(via_context_t *via) { update_myviairq_rclk(via, *via->clk_ptr); }

// T1 reads ..., 1, 0, 0xFFFF, latch, latch - 1, ...: one extra cycle per period.
inline unsigned int viacore_t1(const via_context_t *via, CLOCK rclk)
{
    // Up to the underflow clock the distance gives the counter directly. With t1reload 100, clock
    // 98 reads 1, clock 99 reads 0 and clock 100 reads 0xFFFF.
    if (rclk <= via->t1reload) {
        return (via->t1reload - 1 - rclk) & 0xffff;
    }
    // Past the underflow the counter repeats every tal + 2 cycles, even if t1reload has not been
    // moved on. With tal 3 and t1reload 100, clock 101 reads 3, clock 104 reads 0, clock 105 reads
    // 0xFFFF and clock 106 reads 3 again.
    return (via->tal - ((rclk - via->t1reload - 1) % (via->tal + 2))) & 0xffff;
}

// T2 has no reload: after 0 it runs on through 0xFFFF, which the 16-bit mask provides. The 2
// matches the way a T2CH store sets t2zero.
inline unsigned int viacore_t2(const via_context_t *via, CLOCK rclk) { return (via->t2zero - rclk - 2) & 0xffff; }

// Brings the PB7 model up to rclk: counts the underflows since the last reload, moves the reload
// clock to the next one at or after rclk, and takes the latch from the registers (a latch change
// takes effect at the next reload).
void pb7_update(via_context_t *via, CLOCK rclk)
{
    // Both marks describe the cycle rclk only, so they are worked out afresh on each call.
    via->t1_pb7_toggle = 0;
    via->t1_pb7_reload = 0;

    if (rclk > via->t1reload) {
        CLOCK period = via->tal + 2;
        // Counts underflows strictly before rclk. With tal 3 and t1reload 100, rclk 107 gives (3 +
        // 1 + 7) / 5 = 2, for the underflows at 100 and 105.
        CLOCK n = (via->tal + 1 + rclk - via->t1reload) / period;
        if (!t1_free_running(via)) {
            // In one-shot mode the underflow that ends a running pulse (t1_pb7 is 0), or a second
            // one, forces PB7 high, and it stays so until a T1CH store starts a new pulse. The
            // carry takes off an underflow already seen by the last ACR write. This test must come
            // before t1_pb7 is flipped below.
            if ((int)n - via->t1_pb7_carry >= 2 || via->t1_pb7 == 0) {
                via->t1_pb7_force = 1;
                via->t1_pb7_carry = 0;
            }
        }
        via->t1_pb7 ^= (int)(n & 1);
        // m is the number of cycles since the last reload. Continuing with rclk 107, m is 1 and
        // the next underflow clock becomes 3 + 1 + 107 - 1 = 110. At rclk 106 m is 0, the very
        // cycle in which the latch was reloaded.
        CLOCK m = (rclk - via->t1reload - 1) % period;
        via->t1reload = via->tal + 1 + rclk - m;
        if (m == 0) {
            via->t1_pb7_reload = 1;
        }
    }
    // The underflow in progress is not yet in n, so the toggle mark flips the output for this one
    // cycle. A cycle later n counts it and t1_pb7 flips instead, which leaves the level unchanged.
    if (rclk == via->t1reload) {
        via->t1_pb7_toggle = 1;
    }
    // The latch is taken last because the sums above need the period that was in force until now.
    via->tal = via->via[VIA_T1LL] | ((unsigned int)via->via[VIA_T1LH] << 8);
}

inline int pb7_output(const via_context_t *via)
{
    return via->t1_pb7_force || (via->t1_pb7_toggle != via->t1_pb7);
}

void viacore_t1_alarm(CLOCK offset, void *data)
{
    auto *via = static_cast<via_context_t *>(data);
    // The alarm may be served late; subtracting the offset gives the clock it was due, and the
    // interrupt is stamped with that.
    CLOCK rclk = *via->clk_ptr - offset;

    if (t1_free_running(via)) {
        // Moving the reload clock on by a period takes one underflow from the PB7 model, so PB7
        // toggles here. A PB7 update between the due clock and this call may have done both
        // already; then the next alarm follows its reload clock.
        CLOCK next;
        if (via->t1reload > via->t1zero) {
            next = via->t1reload;
        } else {
            next = via->t1zero + via->tal + 2;
            via->t1_pb7 ^= 1;
        }
        via->t1zero = next;
        via->t1reload = next;
        alarm_set(via->t1_alarm, next);
    } else {
        // In one-shot mode the zero in t1zero means that no alarm is pending. t1reload stays, so
        // the counter still reads correctly as it goes on wrapping.
        alarm_unset(via->t1_alarm);
        via->t1zero = 0;
    }
    via->ifr |= VIA_IM_T1;
    update_myviairq_rclk(via, rclk);
}

void viacore_t2_alarm(CLOCK offset, void *data)
{
    auto *via = static_cast<via_context_t *>(data);
    CLOCK rclk = *via->clk_ptr - offset;

    alarm_unset(via->t2_alarm);
    // As with T1, zero marks the alarm as not pending. t2zero is kept, so T2 can still be read
    // after it has run out.
    via->t2xx00 = 0;
    via->ifr |= VIA_IM_T2;
    update_myviairq_rclk(via, rclk);
}

// Runs timer alarms that are due by the current clock; "inclusive" also takes those due exactly
// now (peek and snapshots), reads only those strictly before.
void run_pending_alarms(via_context_t *via, bool inclusive)
{
    CLOCK clk = *via->clk_ptr;
    // The offset makes a late call behave like one on time: at clock 1010 with t1zero 1005 the
    // handler gets 5 and works with clock 1005.
    if (via->t1zero && (via->t1zero < clk || (inclusive && via->t1zero == clk))) {
        viacore_t1_alarm(clk - via->t1zero, via);
    }
    if (via->t2xx00 && (via->t2xx00 < clk || (inclusive && via->t2xx00 == clk))) {
        viacore_t2_alarm(clk - via->t2xx00, via);
    }
}

void viacore_clk_overflow_callback(CLOCK sub, void *data)
{
    auto *via = static_cast<via_context_t *>(data);

    // A disabled chip does not follow the clock rebase; viacore_reset gives it new clocks before
    // enabling it again.
    if (!via->enabled) {
        return;
    }
    via->t1reload -= sub;
    via->t2zero -= sub;
    // Zero means no alarm pending. Subtracting from it would turn it into a clock that looks like
    // a real alarm.
    if (via->t1zero) {
        via->t1zero -= sub;
    }
    // Moves with the others; a stale T2 alarm clock would make the next read run the T2 alarm
    // a whole rebase amount late.
    if (via->t2xx00) {
        via->t2xx00 -= sub;
    }
    via->read_clk = via->read_clk > sub ? via->read_clk - sub : 0;
}

inline void store_port_a(via_context_t *via, WORD addr)
{
    // Input bits count as high: PRA 0x05 with DDRA 0x0f gives 0xf5. The callback gets both the new
    // and the previous output, so oldpa may change only after the call.
    BYTE out = via->via[VIA_PRA] | (BYTE)~via->via[VIA_DDRA];
    via->store_pra(via, out, via->oldpa, addr);
    via->oldpa = out;
}

inline void store_port_b(via_context_t *via, WORD addr)
{
    BYTE out = via->via[VIA_PRB] | (BYTE)~via->via[VIA_DDRB];
    via->store_prb(via, out, via->oldpb, addr);
    via->oldpb = out;
}

// Port A access side effects shared by reads and writes of PRA.
void port_a_access(via_context_t *via)
{
    via->ifr &= ~VIA_IM_CA1;
    if (!ca2_independent(via)) {
        via->ifr &= ~VIA_IM_CA2;
    }
    // CA2 goes low here as a sign to the device that the port was accessed. In handshake mode the
    // active CA1 edge in viacore_signal raises it again.
    if (ca2_handshake_or_pulse(via)) {
        via->ca2_state = 0;
        via->set_ca2(via, 0);
    }
    // Only the CA1 and CA2 flags can have changed, so the interrupt line needs no update when
    // neither is enabled.
    if (via->ier & (VIA_IM_CA1 | VIA_IM_CA2)) {
        update_myviairq(via);
    }
}

void acr_store(via_context_t *via, BYTE byte, CLOCK rclk)
{
    // Underflows up to this cycle must be counted under the old timer mode, before the register
    // changes.
    pb7_update(via, rclk);

    int x = byte ^ via->via[VIA_ACR];
    // Switching the timer output on starts PB7 high: with t1_pb7 set to the opposite of the toggle
    // mark, pb7_output finds them different either way.
    if ((x & ACR_T1_PB7) && (byte & ACR_T1_PB7)) {
        via->t1_pb7 = !via->t1_pb7_toggle;
    }
    if (x & ACR_T1_FREE_RUN) {
        via->t1_pb7 ^= via->t1_pb7_carry;
        // Covers a switch to free-running mode in the underflow cycle or the one right after it. A
        // non-zero latch forces the output high, while a zero latch drops the force and, if PB7
        // output was already on, rewrites the model as being in an underflow cycle.
        if ((byte & ACR_T1_FREE_RUN) && (via->t1_pb7_toggle || via->t1_pb7_reload)) {
            if (via->tal) {
                via->t1_pb7_force = 1;
            } else {
                via->t1_pb7_force = 0;
                if (via->via[VIA_ACR] & ACR_T1_PB7) {
                    via->t1_pb7_toggle = 1;
                    via->t1_pb7_reload = 0;
                    via->t1_pb7 = !via->t1_pb7;
                }
            }
        }
    }
    // Remembers whether an underflow was in progress at this write, so that pb7_update does not
    // count it a second time towards the one-shot limit.
    via->t1_pb7_carry = via->t1_pb7_toggle;

    via->via[VIA_ACR] = byte;
    via->store_acr(via, byte);
}

void store_register(via_context_t *via, WORD addr, BYTE byte)
{
    // Timers count from the cycle of the write itself, which lies write_offset cycles before the
    // current clock.
    CLOCK rclk = *via->clk_ptr - (CLOCK)via->write_offset;

    switch (addr) {
        case VIA_PRB:
            via->ifr &= ~VIA_IM_CB1;
            if (!cb2_independent(via)) {
                via->ifr &= ~VIA_IM_CB2;
            }
            if (cb2_handshake_or_pulse(via)) {
                via->cb2_state = 0;
                via->set_cb2(via, 0);
            }
            if (via->ier & (VIA_IM_CB1 | VIA_IM_CB2)) {
                update_myviairq(via);
            }
            via->via[VIA_PRB] = byte;
            store_port_b(via, addr);
            break;
        case VIA_DDRB:
            via->via[VIA_DDRB] = byte;
            store_port_b(via, addr);
            break;
        case VIA_PRA:
            port_a_access(via);
            [[fallthrough]];
        case VIA_PRA_NHS:
            via->via[VIA_PRA_NHS] = byte;
            via->via[VIA_PRA] = byte;
            store_port_a(via, addr);
            break;
        case VIA_DDRA:
            via->via[VIA_DDRA] = byte;
            store_port_a(via, addr);
            break;
        case VIA_T1CL:
        case VIA_T1LL:
            // T1CL and T1LL both write only the latch; the running count is not disturbed. Storing
            // the byte first is fine, since pb7_update still counts with the old tal and copies
            // the latch at its end.
            via->via[VIA_T1LL] = byte;
            pb7_update(via, rclk);
            break;
        case VIA_T1CH:
            via->via[VIA_T1LH] = byte;
            pb7_update(via, rclk);
            // With rclk 1000 and a latch of 3 the underflow falls at 1005: clock 1001 reads 3,
            // clock 1004 reads 0 and clock 1005 reads 0xFFFF and raises the flag. pb7_update must
            // run first, because it brings the full new latch into tal.
            via->t1reload = rclk + via->tal + 2;
            via->t1zero = via->t1reload;
            alarm_set(via->t1_alarm, via->t1zero);
            via->ifr &= ~VIA_IM_T1;
            // Starts the PB7 pulse: with the force off and t1_pb7 at 0 the output is low until the
            // underflow.
            via->t1_pb7 = 0;
            via->t1_pb7_force = 0;
            update_myviairq(via);
            break;
        case VIA_T1LH:
            via->via[VIA_T1LH] = byte;
            pb7_update(via, rclk);
            // Writing the high latch clears the T1 flag but, unlike T1CH, does not restart the
            // counter.
            via->ifr &= ~VIA_IM_T1;
            update_myviairq(via);
            break;
        case VIA_T2CL:
            via->t2l = byte + ((unsigned int)via->via[VIA_T2CH] << 8);
            via->via[VIA_T2CL] = byte;
            via->store_t2l(via, byte);
            break;
        case VIA_T2CH: {
            // T2CL only waits in its register until the high byte starts the timer. With T2CL
            // 0x10, byte 0x01 and rclk 1000, v is 272, so clock 1001 reads 272 and the alarm is
            // due at 1274, when the counter reads 0xFFFF.
            unsigned int v = ((unsigned int)byte << 8) + via->via[VIA_T2CL];
            via->t2zero = rclk + v + 3;
            via->t2l = v;
            via->via[VIA_T2CH] = byte;
            via->t2xx00 = rclk + v + 2;
            alarm_set(via->t2_alarm, via->t2xx00);
            via->ifr &= ~VIA_IM_T2;
            update_myviairq(via);
            break;
        }
        case VIA_SR:
            via->via[VIA_SR] = byte;
            via->store_sr(via, byte);
            break;
        case VIA_ACR:
            acr_store(via, byte, rclk);
            break;
        case VIA_PCR:
            // CA2 is low only in the fixed-low output mode, 0x0c; each other mode starts with the
            // line high. CB2 follows the same rule with its own bits.
            via->ca2_state = (byte & 0x0e) == 0x0c ? 0 : 1;
            via->set_ca2(via, via->ca2_state);
            via->cb2_state = (byte & 0xe0) == 0xc0 ? 0 : 1;
            via->set_cb2(via, via->cb2_state);
            via->store_pcr(via, byte, addr);
            via->via[VIA_PCR] = byte;
            break;
        case VIA_IFR:
            // Each 1 bit written clears its flag and 0 bits leave theirs alone.
            via->ifr &= ~byte;
            update_myviairq(via);
            break;
        case VIA_IER:
            // Bit 7 chooses between setting and clearing, and 0 bits change nothing: 0xc2 enables
            // bits 6 and 1, 0x42 disables the same two.
            if (byte & VIA_IM_IRQ) {
                via->ier |= byte & 0x7f;
            } else {
                via->ier &= ~byte;
            }
            update_myviairq(via);
            break;
        default:
            break;
    }
}

// Port B as the CPU sees it: input pins where DDRB is 0, PRB elsewhere, and the timer output
// on PB7 when ACR bit 7 selects it.
BYTE port_b_value(via_context_t *via, BYTE pins, CLOCK clk)
{
    BYTE value = (BYTE)((pins & ~via->via[VIA_DDRB]) | (via->via[VIA_PRB] & via->via[VIA_DDRB]));
    // The timer level replaces bit 7 even where DDRB makes it an input. This moves the PB7 model
    // forward in the context passed in, which is why viacore_peek hands over a copy.
    if (via->via[VIA_ACR] & ACR_T1_PB7) {
        pb7_update(via, clk);
        value = (BYTE)((value & 0x7f) | (pb7_output(via) ? 0x80 : 0));
    }
    return value;
}

// Registers without read side effects.
BYTE plain_register(const via_context_t *via, WORD addr, CLOCK clk)
{
    switch (addr) {
        case VIA_T1CL:
            return (BYTE)(viacore_t1(via, clk) & 0xff);
        case VIA_T1CH:
            return (BYTE)(viacore_t1(via, clk) >> 8);
        case VIA_T2CL:
            return (BYTE)(viacore_t2(via, clk) & 0xff);
        case VIA_T2CH:
            return (BYTE)(viacore_t2(via, clk) >> 8);
        case VIA_SR:
            return via->via[VIA_SR];
        case VIA_IFR:
            // Bit 7 is worked out at each read from the enabled flags, so it cannot disagree with
            // them.
            return (BYTE)(via->ifr | ((via->ifr & via->ier) ? VIA_IM_IRQ : 0));
        case VIA_IER:
            return (BYTE)(via->ier | VIA_IM_IRQ);
        default:
            return via->via[addr];
    }
}

} // namespace

void viacore_setup_context(via_context_t *via)
{
    // Overwrites callbacks and defaults, so the owner must set its own values after this call.
    via->write_offset = 1;
    via->log = LOG_ERR;
    via->read_clk = 0;
    via->read_offset = 0;
    via->last_read = 0;
    via->my_module_name_alt1 = nullptr;
    via->my_module_name_alt2 = nullptr;

    via->undump_pra = noop_port;
    via->undump_prb = noop_port;
    via->undump_pcr = noop_port;
    via->undump_acr = noop_port;
    via->store_pra = noop_store_port;
    via->store_prb = noop_store_port;
    via->store_pcr = noop_store_pcr;
    via->store_acr = noop_port;
    via->store_sr = noop_port;
    via->store_t2l = noop_port;
    via->read_pra = noop_read_pra;
    via->read_prb = noop_read_prb;
    via->set_int = noop_set_int;
    via->restore_int = noop_restore_int;
    via->set_ca2 = noop_line;
    via->set_cb2 = noop_line;
    via->reset = noop_reset;
}

void viacore_init(via_context_t *via, alarm_context_t *alarm_context, interrupt_cpu_status_t *int_status,
                  clk_guard_t *clk_guard)
{
    // LOG_ERR stands for "no log yet"; a log the owner has already opened is kept.
    if (via->log == LOG_ERR) {
        via->log = log_open(via->my_module_name);
    }

    char *name = lib_msprintf("%sT1", via->myname);
    via->t1_alarm = alarm_new(alarm_context, name, viacore_t1_alarm, via);
    lib_free(name);
    name = lib_msprintf("%sT2", via->myname);
    via->t2_alarm = alarm_new(alarm_context, name, viacore_t2_alarm, via);
    lib_free(name);

    // The number obtained here goes with each later interrupt change, and the two alarms must
    // exist before viacore_reset cancels them.
    via->int_num = interrupt_cpu_status_int_new(int_status, via->myname);
    clk_guard_add_callback(clk_guard, viacore_clk_overflow_callback, via);
}

void viacore_reset(via_context_t *via)
{
    // The loop fills the timer counter and latch registers; tal and t2l are set to match. The
    // shift register is in neither this range nor the list below, so it keeps its value.
    for (int i = VIA_T1CL; i <= VIA_T2CH; i++) {
        via->via[i] = 0xff;
    }
    via->tal = 0xffff;
    via->t2l = 0xffff;
    static constexpr int cleared[] = {VIA_PRB, VIA_PRA, VIA_DDRB, VIA_DDRA, VIA_ACR, VIA_PCR, VIA_IFR, VIA_IER, VIA_PRA_NHS};
    for (int i : cleared) {
        via->via[i] = 0;
    }
    via->t1reload = *via->clk_ptr;
    via->t2zero = *via->clk_ptr;
    via->read_clk = 0;
    via->ifr = 0;
    via->ier = 0;
    via->t1_pb7 = 0;
    via->t1_pb7_toggle = 0;
    via->t1_pb7_force = 0;
    via->t1_pb7_reload = 0;
    via->t1_pb7_carry = 0;
    via->t1zero = 0;
    via->t2xx00 = 0;
    alarm_unset(via->t1_alarm);
    alarm_unset(via->t2_alarm);
    // Runs after the flags and mask are cleared, so it releases the interrupt line.
    update_myviairq(via);

    // Equals the output for cleared data and direction registers, 0 | ~0. The owner hears of it
    // through its reset callback and not through the port stores.
    via->oldpa = 0xff;
    via->oldpb = 0xff;

    via->ca2_state = 1;
    via->cb2_state = 1;
    via->set_ca2(via, 1);
    via->set_cb2(via, 1);

    via->reset(via);
    via->enabled = 1;
}

void viacore_disable(via_context_t *via)
{
    alarm_unset(via->t1_alarm);
    alarm_unset(via->t2_alarm);
    via->enabled = 0;
}

void viacore_shutdown(via_context_t *via)
{
    lib_free(via->prv);
    lib_free(via->myname);
    lib_free(via->my_module_name);
    lib_free(via->my_module_name_alt1);
    lib_free(via->my_module_name_alt2);
    // The context itself goes too, so the owner's pointer is dead after this. The names and prv
    // must be memory that lib_free can release.
    lib_free(via);
}

void viacore_store(via_context_t *via, WORD addr, BYTE byte)
{
    if (*via->rmw_flag) {
        // The dummy write of a read-modify-write instruction, one cycle before the real one.
        *via->rmw_flag = 0;
        (*via->clk_ptr)--;
        // The byte last read goes out again one cycle earlier: for a read of 0x10 and a result of
        // 0x11 at clock 1000, 0x10 is stored at 999 and 0x11 at 1000. The flag has to be cleared
        // before this call, or it would recurse without end.
        viacore_store(via, addr, via->last_read);
        (*via->clk_ptr)++;
    }
    store_register(via, addr & 0xf, byte);
}

BYTE viacore_read(via_context_t *via, WORD addr)
{
    CLOCK clk = *via->clk_ptr;
    BYTE value;

    addr &= 0xf;
    via->read_clk = clk;
    via->read_offset = 0;
    if (addr >= VIA_T1CL && addr <= VIA_IER) {
        // An overdue alarm must set its flag before the access looks at it. Otherwise a T1CL read
        // would clear nothing and the late alarm would raise the flag afterwards.
        run_pending_alarms(via, false);
    }

    switch (addr) {
        case VIA_PRB: {
            // A port B read clears the same flags as a write but does not pull CB2 low; port A
            // does the handshake for both directions.
            via->ifr &= ~VIA_IM_CB1;
            if (!cb2_independent(via)) {
                via->ifr &= ~VIA_IM_CB2;
            }
            if (via->ier & (VIA_IM_CB1 | VIA_IM_CB2)) {
                update_myviairq(via);
            }
            BYTE pins = via->read_prb(via);
            // Keeps the raw pin levels, before PRB and the timer output are mixed in; snapshots
            // save them.
            via->ilb = pins;
            value = port_b_value(via, pins, clk);
            break;
        }
        case VIA_PRA:
            port_a_access(via);
            [[fallthrough]];
        case VIA_PRA_NHS:
            value = via->read_pra(via, addr);
            via->ila = value;
            break;
        case VIA_T1CL:
            via->ifr &= ~VIA_IM_T1;
            update_myviairq(via);
            value = plain_register(via, addr, clk);
            break;
        case VIA_T2CL:
            via->ifr &= ~VIA_IM_T2;
            update_myviairq(via);
            value = plain_register(via, addr, clk);
            break;
        default:
            value = plain_register(via, addr, clk);
            break;
    }
    // viacore_store writes this value back as the first write of a read-modify-write instruction.
    via->last_read = value;
    return value;
}

BYTE viacore_peek(via_context_t *via, WORD addr)
{
    CLOCK clk = *via->clk_ptr;

    addr &= 0xf;
    run_pending_alarms(via, true);

    switch (addr) {
        case VIA_PRB: {
            // The PB7 model is advanced on a copy: a peek leaves the chip as it was.
            via_context_t copy = *via;
            return port_b_value(&copy, via->read_prb(via), clk);
        }
        case VIA_PRA:
            // Passing the no-handshake address tells the owner's callback that this is not a
            // handshake access.
            return via->read_pra(via, VIA_PRA_NHS);
        case VIA_PRA_NHS:
            return via->read_pra(via, addr);
        default:
            return plain_register(via, addr, clk);
    }
}

void viacore_signal(via_context_t *via, int line, int edge)
{
    BYTE pcr = via->via[VIA_PCR];

    switch (line) {
        case VIA_SIG_CA1:
            // PCR bit 0 selects the active CA1 edge, 1 for rising; the other edge is ignored. In
            // handshake mode the active edge also ends the low phase that a port A access began.
            if ((edge ? 1 : 0) == (pcr & 0x01)) {
                if ((pcr & 0x0e) == 0x08 && via->ca2_state == 0) {
                    via->ca2_state = 1;
                    via->set_ca2(via, 1);
                }
                via->ifr |= VIA_IM_CA1;
                update_myviairq(via);
            }
            break;
        case VIA_SIG_CA2:
            // With bit 3 set CA2 is an output and edges on it mean nothing. As an input, bit 2
            // selects the active edge.
            if (!(pcr & 0x08)) {
                if ((edge & 1) == ((pcr >> 2) & 1)) {
                    via->ifr |= VIA_IM_CA2;
                }
                update_myviairq(via);
            }
            break;
        case VIA_SIG_CB1:
            if ((edge ? 1 : 0) == ((pcr >> 4) & 1)) {
                if ((pcr & 0xe0) == 0x80 && via->cb2_state == 0) {
                    via->cb2_state = 1;
                    via->set_cb2(via, 1);
                }
                via->ifr |= VIA_IM_CB1;
                update_myviairq(via);
            }
            break;
        case VIA_SIG_CB2:
            if (!(pcr & 0x80)) {
                if ((edge & 1) == ((pcr >> 6) & 1)) {
                    via->ifr |= VIA_IM_CB2;
                }
                update_myviairq(via);
            }
            break;
        default:
            break;
    }
}

int viacore_snapshot_write_module(via_context_t *via, snapshot_t *s)
{
    // An alarm due exactly now is settled first, so the saved flags and counters agree and a
    // free-running T1 is already in its next period.
    run_pending_alarms(via, true);

    snapshot_module_t *m = snapshot_module_create(s, via->my_module_name, VIA_DUMP_VER_MAJOR, VIA_DUMP_VER_MINOR);
    if (m == nullptr) {
        return -1;
    }

    CLOCK clk = *via->clk_ptr;
    // The PB7 level has to be worked out for this clock, but on a copy, so that saving does not
    // move the running model.
    via_context_t pb7 = *via;
    pb7_update(&pb7, clk);

    // A failed write is reported: a half-written module would load as a different machine.
    int err = 0;
    err |= snapshot_module_write_byte(m, via->via[VIA_PRA]);
    err |= snapshot_module_write_byte(m, via->via[VIA_DDRA]);
    err |= snapshot_module_write_byte(m, via->via[VIA_PRB]);
    err |= snapshot_module_write_byte(m, via->via[VIA_DDRB]);
    err |= snapshot_module_write_word(m, (WORD)via->tal);
    err |= snapshot_module_write_word(m, (WORD)viacore_t1(via, clk));
    err |= snapshot_module_write_byte(m, via->via[VIA_T2CL]);
    err |= snapshot_module_write_word(m, (WORD)viacore_t2(via, clk));
    // Only whether each alarm is pending is saved; its clock is rebuilt on load from the counter
    // value.
    err |= snapshot_module_write_byte(m, (BYTE)((via->t1zero ? 0x80 : 0) | (via->t2xx00 ? 0x40 : 0)));
    err |= snapshot_module_write_byte(m, via->via[VIA_SR]);
    err |= snapshot_module_write_byte(m, via->via[VIA_ACR]);
    err |= snapshot_module_write_byte(m, via->via[VIA_PCR]);
    err |= snapshot_module_write_byte(m, (BYTE)via->ifr);
    err |= snapshot_module_write_byte(m, (BYTE)via->ier);
    err |= snapshot_module_write_byte(m, pb7_output(&pb7) ? 0x80 : 0);
    // A filler byte that the loader reads and drops; it holds the place of the fields after it.
    err |= snapshot_module_write_byte(m, 0);
    err |= snapshot_module_write_byte(m, (BYTE)((via->ca2_state ? 0x80 : 0) | (via->cb2_state ? 0x40 : 0)));
    err |= snapshot_module_write_byte(m, via->ila);
    err |= snapshot_module_write_byte(m, via->ilb);

    // The close comes first in the test, so the module is closed even after a failed write.
    if (snapshot_module_close(m) < 0 || err) {
        return -1;
    }
    return 0;
}

int viacore_snapshot_read_module(via_context_t *via, snapshot_t *s)
{
    BYTE vmajor = 0, vminor = 0;
    snapshot_module_t *m = snapshot_module_open(s, via->my_module_name, &vmajor, &vminor);
    // The alternative names are tried in turn, and a null one is skipped.
    if (m == nullptr && via->my_module_name_alt1) {
        m = snapshot_module_open(s, via->my_module_name_alt1, &vmajor, &vminor);
    }
    if (m == nullptr && via->my_module_name_alt2) {
        m = snapshot_module_open(s, via->my_module_name_alt2, &vmajor, &vminor);
    }
    if (m == nullptr) {
        return -1;
    }
    if (vmajor != VIA_DUMP_VER_MAJOR) {
        log_error(via->log, "Snapshot module version (%d.%d) newer than %d.%d.", vmajor, vminor,
                  VIA_DUMP_VER_MAJOR, VIA_DUMP_VER_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    // Read everything first: a short module leaves the chip untouched.
    BYTE pra, ddra, prb, ddrb, t2cl, timers, sr, acr, pcr, ifr, ier, pb7, skip, ctrl, ila, ilb;
    WORD tal, t1, t2;
    // The order must match the writer exactly. The chain stops at the first failed read.
    if (snapshot_module_read_byte(m, &pra) < 0 || snapshot_module_read_byte(m, &ddra) < 0
        || snapshot_module_read_byte(m, &prb) < 0 || snapshot_module_read_byte(m, &ddrb) < 0
        || snapshot_module_read_word(m, &tal) < 0 || snapshot_module_read_word(m, &t1) < 0
        || snapshot_module_read_byte(m, &t2cl) < 0 || snapshot_module_read_word(m, &t2) < 0
        || snapshot_module_read_byte(m, &timers) < 0 || snapshot_module_read_byte(m, &sr) < 0
        || snapshot_module_read_byte(m, &acr) < 0 || snapshot_module_read_byte(m, &pcr) < 0
        || snapshot_module_read_byte(m, &ifr) < 0 || snapshot_module_read_byte(m, &ier) < 0
        || snapshot_module_read_byte(m, &pb7) < 0 || snapshot_module_read_byte(m, &skip) < 0
        || snapshot_module_read_byte(m, &ctrl) < 0 || snapshot_module_read_byte(m, &ila) < 0
        || snapshot_module_read_byte(m, &ilb) < 0) {
        snapshot_module_close(m);
        return -1;
    }

    CLOCK clk = *via->clk_ptr;

    alarm_unset(via->t1_alarm);
    alarm_unset(via->t2_alarm);

    via->via[VIA_PRA] = pra;
    via->via[VIA_DDRA] = ddra;
    via->via[VIA_PRB] = prb;
    via->via[VIA_DDRB] = ddrb;
    via->oldpa = pra | (BYTE)~ddra;
    via->undump_pra(via, via->oldpa);
    via->oldpb = prb | (BYTE)~ddrb;
    via->undump_prb(via, via->oldpb);

    via->tal = tal;
    // The latch bytes are not saved on their own; tal supplies them, as pb7_update keeps the two
    // equal.
    via->via[VIA_T1LL] = (BYTE)(tal & 0xff);
    via->via[VIA_T1LH] = (BYTE)(tal >> 8);
    // Reverses viacore_t1: a counter of 3 loaded at clock 5000 puts the underflow at 5004, and
    // 5004 - 1 - 5000 gives 3 again.
    via->t1reload = clk + t1 + 1;
    via->t1zero = via->t1reload;

    via->via[VIA_T2CL] = t2cl;
    // Reverses viacore_t2 in the same way and keeps the alarm one cycle before t2zero, as a T2CH
    // store does.
    via->t2xx00 = clk + t2 + 1;
    via->t2zero = clk + t2 + 2;

    if (timers & 0x80) {
        alarm_set(via->t1_alarm, via->t1zero);
    } else {
        via->t1zero = 0;
    }
    if (timers & 0x40) {
        alarm_set(via->t2_alarm, via->t2xx00);
    } else {
        via->t2xx00 = 0;
    }

    via->via[VIA_SR] = sr;
    via->via[VIA_ACR] = acr;
    via->via[VIA_PCR] = pcr;
    via->ifr = ifr;
    via->ier = ier;
    // restore_int gets the mask of pending enabled flags, non-zero when the interrupt is active,
    // and not irq_line as set_int does.
    via->restore_int(via, via->int_num, via->ifr & via->ier & 0x7f);

    // The PB7 model restarts from the saved output level.
    via->t1_pb7 = pb7 ? 1 : 0;
    via->t1_pb7_toggle = 0;
    via->t1_pb7_force = 0;
    via->t1_pb7_reload = 0;
    via->t1_pb7_carry = 0;
    (void)skip;

    // Levels are 0 or 1 everywhere else; the owners compare them with 1.
    via->ca2_state = (ctrl & 0x80) ? 1 : 0;
    via->cb2_state = (ctrl & 0x40) ? 1 : 0;

    via->undump_pcr(via, pcr);
    // The shift register has no undump callback, so the owner receives it through the ordinary
    // store callback.
    via->store_sr(via, sr);
    via->undump_acr(via, acr);

    via->ila = ila;
    via->ilb = ilb;

    // A failed close is passed on as the result even though the chip already holds the loaded
    // state.
    return snapshot_module_close(m);
}
