/*
 * Emulates the ports, interval timer and interrupt output of a MOS 6532. No tick drives the timer:
 * r_write_clk, r_N and r_divider together describe a running count, and timer reads, the snapshot
 * writer and the clock overflow callback first rebase them through update_timer. While timer
 * interrupts are on, an alarm marks the clock at which the count reaches 0, and its handler raises
 * the timer flag. Stores, reads, PA7 edges and the alarm pass their flag changes through
 * set_irqfl, which derives the output line. A context goes through setup, init and reset, in that
 * order, before it is used.
 */
#include "core/chips/riotcore.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/snapshot.h"
#include "frame/lib.h"

namespace {

// The snapshot reader refuses a different major number and accepts any minor one, so a change of
// the field layout needs a new major.
constexpr BYTE RIOT_DUMP_VER_MAJOR = 0;
constexpr BYTE RIOT_DUMP_VER_MINOR = 0;

// Address lines: A2 selects timer/edge control over the ports, A4 the timer over edge control,
// A3 the timer interrupt enable and A1-A0 the prescaler.
constexpr WORD RIOT_A_TIMER_PAGE = 0x04;
// Only writes look at A4; on reads A0 decides between the timer and the flags.
constexpr WORD RIOT_A_TIMER = 0x10;
constexpr WORD RIOT_A_IRQEN = 0x08;

// Indexed by A1-A0 of a timer write: address 0x1E has A4, A3 and A2 set and A1-A0 = 2, so it
// starts the timer with prescaler 64 and its interrupt on.
constexpr int prescaler[4] = {1, 8, 64, 1024};

void noop_port(riot_context_t *, BYTE) {}
BYTE noop_read(riot_context_t *) { return 0xff; }
void noop_reset(riot_context_t *) {}
void noop_set_irq(riot_context_t *, int, CLOCK) {}
void noop_restore_irq(riot_context_t *, int) {}

// The interrupt output follows the timer flag, and the PA7 flag while PA7 interrupts are on;
// the owner hears only changes of the output.
void set_irqfl(riot_context_t *riot, BYTE flags)
{
    // The timer flag drives the line without a further enable test, because r_irqen already
    // decides whether the flag gets raised. A PA7 flag can be set while the line stays quiet.
    int line = (flags & RIOT_IF_TIMER) || ((flags & RIOT_IF_PA7) && (riot->r_edgectrl & 0x02)) ? 1 : 0;
    if (line != riot->r_irqline) {
        riot->r_irqline = (BYTE)line;
        riot->set_irq(riot, line, *riot->clk_ptr);
    }
    // Stored after the callback, so an owner that looks at r_irqfl inside set_irq still sees the
    // previous flags.
    riot->r_irqfl = flags;
}

// Whole prescaler periods since the base are taken off r_N, modulo 256. With r_N = 9, divider 8
// and 17 clocks gone, 17 / 8 = 2 and the result is 7. Callers run update_timer first, so that a
// count already past 0 is on divider 1.
inline BYTE timer_value(const riot_context_t *riot, CLOCK clk)
{
    return (BYTE)((riot->r_N - (int)((clk - riot->r_write_clk) / (CLOCK)riot->r_divider)) & 0xff);
}

// Once the count has passed 0 the timer counts once per clock from 0xFF; the base is kept within
// 256 clocks of now so that the clock differences stay small.
void update_timer(riot_context_t *riot)
{
    CLOCK clk = *riot->clk_ptr;
    CLOCK d = clk - riot->r_write_clk;

    // True from (r_N + 1) * r_divider clocks after the base, when the last count at 0 is over as
    // well. For r_N = 9 and divider 8 that is clock 80, and the base then moves by 72, the clock
    // the alarm is set for.
    if (d / (CLOCK)riot->r_divider > (CLOCK)riot->r_N) {
        // Counting per clock already: moving the base by N + 1 keeps the value (a move by N
        // would lose one count on every read more than 256 clocks after the previous one).
        CLOCK step = riot->r_divider == 1 ? (CLOCK)riot->r_N + 1 : (CLOCK)riot->r_N * (CLOCK)riot->r_divider;
        riot->r_write_clk += step;
        riot->r_N = 255;
        riot->r_divider = 1;
        d = clk - riot->r_write_clk;
    }
    if (riot->r_divider == 1) {
        // Moving the base by a multiple of 256 leaves the value alone, as it is taken modulo 256:
        // d = 0x0212 moves the base by 0x0200 and leaves 0x12 clocks, which reads as 0xED from 255
        // either way.
        riot->r_write_clk += d & 0xff00;
    }
}

// Arms the alarm for the clock at which the count reaches 0. Callers rebase the timer first or
// have just loaded it; otherwise the result could lie in the past.
inline void set_timer_alarm(riot_context_t *riot)
{
    alarm_set(riot->alarm, riot->r_write_clk + (CLOCK)riot->r_divider * (CLOCK)riot->r_N);
}

void riotcore_timer_alarm(CLOCK, void *data)
{
    auto *riot = static_cast<riot_context_t *>(data);
    // The alarm is taken down here and armed again by a timer store, or by a read of the timer or
    // flags with the interrupt on.
    alarm_unset(riot->alarm);
    set_irqfl(riot, riot->r_irqfl | RIOT_IF_TIMER);
}

void riotcore_clk_overflow_callback(CLOCK sub, void *data)
{
    auto *riot = static_cast<riot_context_t *>(data);
    if (!riot->enabled) {
        return;
    }
    // The guard has already moved the clock: the base follows before the catch-up compares them.
    riot->r_write_clk -= sub;
    update_timer(riot);
    // Clamped at 0 rather than wrapping below it; a wrapped, huge value would make every later
    // read look like a repeat within the same clock.
    riot->read_clk = riot->read_clk > sub ? riot->read_clk - sub : 0;
}

// Hands the owner the port level with input bits as 1: output register 0x05 with direction 0x0F
// gives 0x05 | 0xF0 = 0xF5. A direction write changes this level too, so it takes the same path.
// old_pa and old_pb are updated after the callback, which can still compare with the former
// output.
void store_port(riot_context_t *riot, WORD reg, BYTE byte)
{
    riot->riot_io[reg] = byte;
    if (reg < 2) {
        BYTE out = riot->riot_io[0] | (BYTE)~riot->riot_io[1];
        riot->store_pra(riot, out);
        riot->old_pa = out;
    } else {
        BYTE out = riot->riot_io[2] | (BYTE)~riot->riot_io[3];
        riot->store_prb(riot, out);
        riot->old_pb = out;
    }
}

void store_timer(riot_context_t *riot, WORD addr, BYTE byte)
{
    CLOCK clk = *riot->clk_ptr;

    riot->r_divider = prescaler[addr & 3];
    riot->r_write_clk = clk;
    riot->r_irqen = (addr & RIOT_A_IRQEN) ? 1 : 0;
    BYTE flags = riot->r_irqfl & (BYTE)~RIOT_IF_TIMER;
    if (byte) {
        // The count starts one below the written byte: 10 with prescaler 64 gives r_N = 9 and an
        // alarm 576 clocks later. Writing 1 gives r_N = 0 and an alarm for the current clock.
        riot->r_N = byte - 1;
        if (riot->r_irqen) {
            alarm_set(riot->alarm, clk + (CLOCK)riot->r_divider * (CLOCK)(byte - 1));
        }
    } else {
        // A written 0 counts as already expired: the timer runs once per clock from 255 whatever
        // prescaler was addressed, and the flag rises at once if the interrupt is on.
        riot->r_N = 255;
        riot->r_divider = 1;
        if (riot->r_irqen) {
            flags |= RIOT_IF_TIMER;
        }
    }
    set_irqfl(riot, flags);
    if (!riot->r_irqen) {
        alarm_unset(riot->alarm);
    }
}

void store_register(riot_context_t *riot, WORD addr, BYTE byte)
{
    if (!(addr & RIOT_A_TIMER_PAGE)) {
        store_port(riot, addr & 3, byte);
    } else if (addr & RIOT_A_TIMER) {
        store_timer(riot, addr, byte);
    } else {
        // Edge control is taken from the address; the data byte is ignored. The flags are passed
        // on unchanged so that a new PA7 enable bit takes effect on the line immediately.
        riot->r_edgectrl = addr & 3;
        set_irqfl(riot, riot->r_irqfl);
    }
}

} // namespace

void riotcore_setup_context(riot_context_t *riot)
{
    // LOG_ERR marks the log as not yet opened, which lets riotcore_init open it just once.
    riot->log = LOG_ERR;
    riot->r_irqline = 0;
    riot->read_clk = 0;
    riot->read_offset = 0;
    riot->last_read = 0;
    riot->r_edgectrl = 0;
    riot->r_irqfl = 0;
    // The timer functions divide by this, so it must not be 0 even before the first reset.
    riot->r_divider = 1;

    riot->undump_pra = noop_port;
    riot->undump_prb = noop_port;
    riot->store_pra = noop_port;
    riot->store_prb = noop_port;
    riot->read_pra = noop_read;
    riot->read_prb = noop_read;
    riot->reset = noop_reset;
    riot->set_irq = noop_set_irq;
    riot->restore_irq = noop_restore_irq;
}

void riotcore_init(riot_context_t *riot, alarm_context_t *alarm_context, clk_guard_t *clk_guard, unsigned int)
{
    if (riot->log == LOG_ERR) {
        riot->log = log_open(riot->myname);
    }
    char *name = lib_msprintf("%sT1", riot->myname);
    // The alarm and the clock guard both get this context as their data pointer, so it must stay
    // at the same address while they can call back.
    riot->alarm = alarm_new(alarm_context, name, riotcore_timer_alarm, riot);
    lib_free(name);
    clk_guard_add_callback(clk_guard, riotcore_clk_overflow_callback, riot);
}

void riotcore_reset(riot_context_t *riot)
{
    for (BYTE &r : riot->riot_io) {
        r = 0;
    }
    riot->read_clk = 0;
    alarm_unset(riot->alarm);
    riot->old_pa = 0xff;
    riot->old_pb = 0xff;
    riot->r_edgectrl = 0;
    riot->r_irqfl = 0;
    riot->r_irqline = 0;
    // Called directly because set_irqfl reports only changes and would stay silent here, with
    // r_irqline already 0.
    riot->set_irq(riot, 0, *riot->clk_ptr);
    riot->r_divider = 1;
    riot->r_write_clk = *riot->clk_ptr;
    riot->r_N = 255;
    riot->r_irqen = 0;
    // The owner's hook runs on cleared registers. store_pra and store_prb are not called during a
    // reset, so output levels outside the chip are left to this hook; the level matching the
    // cleared registers is 0xff.
    riot->reset(riot);
    riot->enabled = 1;
}

void riotcore_disable(riot_context_t *riot)
{
    alarm_unset(riot->alarm);
    // Makes the clock overflow callback skip this unit; the next reset enables it again.
    riot->enabled = 0;
}

void riotcore_shutdown(riot_context_t *riot)
{
    // The context owns prv and myname, which must be freed before the structure that holds their
    // pointers. The context pointer stays with the owner.
    lib_free(riot->prv);
    lib_free(riot->myname);
    lib_free(riot);
}

void riotcore_store(riot_context_t *riot, WORD addr, BYTE byte)
{
    if (*riot->rmw_flag) {
        // The dummy write of a read-modify-write instruction, one clock before the real one.
        *riot->rmw_flag = 0;
        (*riot->clk_ptr)--;
        // Writes back the value of the last read. The clock itself is moved because store_timer
        // and set_irqfl fetch it through clk_ptr: a dummy timer write gets a base one clock
        // earlier than the real one.
        store_register(riot, addr, riot->last_read);
        (*riot->clk_ptr)++;
    }
    store_register(riot, addr, byte);
}

BYTE riotcore_read(riot_context_t *riot, WORD addr)
{
    CLOCK clk;
    BYTE value;

    // Several reads within one clock are taken as successive clocks.
    if (riot->read_clk < *riot->clk_ptr) {
        riot->read_clk = *riot->clk_ptr;
        riot->read_offset = 0;
        clk = riot->read_clk;
    } else {
        // Three reads at clock 100 are evaluated for clocks 100, 101 and 102. Only the timer value
        // uses the result, but port and flag reads advance the offset as well.
        riot->read_offset++;
        clk = riot->read_clk + (CLOCK)riot->read_offset;
    }

    if (!(addr & RIOT_A_TIMER_PAGE)) {
        switch (addr & 3) {
            case 0:
                value = riot->read_pra(riot);
                break;
            case 1:
                value = riot->riot_io[1];
                break;
            case 2:
                value = riot->read_prb(riot);
                break;
            default:
                value = riot->riot_io[3];
                break;
        }
    } else if (!(addr & 1)) {
        // Reading the timer acknowledges its interrupt, and A3 of the same address switches the
        // interrupt on or off for the rest of the count.
        set_irqfl(riot, riot->r_irqfl & (BYTE)~RIOT_IF_TIMER);
        update_timer(riot);
        riot->r_irqen = (addr & RIOT_A_IRQEN) ? 1 : 0;
        if (riot->r_irqen) {
            set_timer_alarm(riot);
        } else {
            alarm_unset(riot->alarm);
        }
        value = timer_value(riot, clk);
    } else {
        // Taken before the PA7 flag is cleared, so the reader sees the edge it acknowledges. The
        // timer flag survives this read.
        value = riot->r_irqfl;
        if (riot->r_irqen) {
            update_timer(riot);
            set_timer_alarm(riot);
        }
        set_irqfl(riot, riot->r_irqfl & (BYTE)~RIOT_IF_PA7);
    }
    riot->last_read = value;
    return value;
}

void riotcore_signal(riot_context_t *riot, int, int edge)
{
    // Bit 0 of r_edgectrl set asks for edge 1, clear for edge 0. The flag is recorded even with
    // PA7 interrupts off, so enabling them later can raise the line straight away.
    bool programmed = (edge == 1 && (riot->r_edgectrl & 1)) || (edge == 0 && !(riot->r_edgectrl & 1));
    BYTE flags = riot->r_irqfl;
    if (programmed) {
        flags |= RIOT_IF_PA7;
    } else {
        flags &= (BYTE)~RIOT_IF_PA7;
    }
    set_irqfl(riot, flags);
}

int riotcore_snapshot_write_module(riot_context_t *riot, snapshot_t *s)
{
    update_timer(riot);

    snapshot_module_t *m = snapshot_module_create(s, riot->myname, RIOT_DUMP_VER_MAJOR, RIOT_DUMP_VER_MINOR);
    if (m == nullptr) {
        return -1;
    }

    CLOCK clk = *riot->clk_ptr;
    int err = 0;
    err |= snapshot_module_write_byte(m, riot->riot_io[0]);
    err |= snapshot_module_write_byte(m, riot->riot_io[1]);
    err |= snapshot_module_write_byte(m, riot->riot_io[2]);
    err |= snapshot_module_write_byte(m, riot->riot_io[3]);
    err |= snapshot_module_write_byte(m, riot->r_edgectrl);
    // The flags use bits 7 and 6 only, which leaves bit 0 free to carry the line state.
    err |= snapshot_module_write_byte(m, (BYTE)(riot->r_irqfl | (riot->r_irqline ? 1 : 0)));
    // Current count and phase replace base and start count. With r_N = 20, divider 64 and 200
    // clocks gone, 17 and 8 are written; on loading, 17 * 64 - 8 = 1080 clocks remain, the same as
    // 20 * 64 - 200.
    err |= snapshot_module_write_byte(m, timer_value(riot, clk));
    err |= snapshot_module_write_word(m, (WORD)riot->r_divider);
    // The whole phase within a count: cut to 8 bits it would misplace the next count of the
    // 1024 prescaler.
    err |= snapshot_module_write_word(m, (WORD)((clk - riot->r_write_clk) % (CLOCK)riot->r_divider));
    err |= snapshot_module_write_byte(m, riot->r_irqen ? 1 : 0);

    // The module is closed even after a failed write, since the close stands first in the
    // condition.
    if (snapshot_module_close(m) < 0 || err) {
        return -1;
    }
    return 0;
}

int riotcore_snapshot_read_module(riot_context_t *riot, snapshot_t *s)
{
    BYTE vmajor = 0, vminor = 0;
    snapshot_module_t *m = snapshot_module_open(s, riot->myname, &vmajor, &vminor);
    if (m == nullptr) {
        log_message(riot->log, "Could not find snapshot module %s", riot->myname);
        return -1;
    }
    if (vmajor != RIOT_DUMP_VER_MAJOR) {
        log_error(riot->log, "Snapshot module version (%d.%d) newer than %d.%d.", vmajor, vminor,
                  RIOT_DUMP_VER_MAJOR, RIOT_DUMP_VER_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    // Everything is read into locals and checked before the chip changes, so a short or refused
    // module leaves the running state alone.
    BYTE io[4], edgectrl, flags, n, irqen;
    WORD divider, phase;
    if (snapshot_module_read_byte_array(m, io, 4) < 0 || snapshot_module_read_byte(m, &edgectrl) < 0
        || snapshot_module_read_byte(m, &flags) < 0 || snapshot_module_read_byte(m, &n) < 0
        || snapshot_module_read_word(m, &divider) < 0 || snapshot_module_read_word(m, &phase) < 0
        || snapshot_module_read_byte(m, &irqen) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // The timer arithmetic divides by the prescaler: only the chip's four are accepted.
    if ((divider != 1 && divider != 8 && divider != 64 && divider != 1024) || phase >= divider) {
        log_error(riot->log, "Snapshot module %s: invalid timer prescaler %u or phase %u.", riot->myname,
                  divider, phase);
        snapshot_module_close(m);
        return -1;
    }

    CLOCK clk = *riot->clk_ptr;

    alarm_unset(riot->alarm);

    riot->riot_io[0] = io[0];
    riot->riot_io[1] = io[1];
    riot->old_pa = io[0] | (BYTE)~io[1];
    // The undump callbacks are used instead of the store ones, letting an owner restore a level
    // without treating it as a fresh port write.
    riot->undump_pra(riot, riot->old_pa);
    riot->riot_io[2] = io[2];
    riot->riot_io[3] = io[3];
    riot->old_pb = io[2] | (BYTE)~io[3];
    riot->undump_prb(riot, riot->old_pb);

    riot->r_edgectrl = edgectrl & 3;
    // The line is restored either way, so that a line left active before the load cannot linger.
    riot->r_irqline = flags & 1;
    riot->restore_irq(riot, riot->r_irqline);
    riot->r_irqfl = flags & 0xc0;

    riot->r_N = n;
    riot->r_divider = divider;
    riot->r_write_clk = clk - phase;
    riot->r_irqen = irqen ? 1 : 0;
    if (riot->r_irqen) {
        set_timer_alarm(riot);
    }
    // Makes the next read start from the restored clock instead of counting as a repeat of a read
    // before the load.
    riot->read_clk = 0;

    return snapshot_module_close(m);
}
