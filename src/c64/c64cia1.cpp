// CIA1 at $DC00: keyboard matrix, control ports, light-pen line and the main CPU's IRQ.

#include <cstring>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64glue.h"
#include "c64/joystick.h"
#include "c64/mouse.h"
#include "c64/c64hooks.h"
#include "c64/keyboard.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/lib.h"

int cia1_model;

namespace {


// Set by cia1_setup_context to the same context as machine_ctx->cia1. The register functions below
// use it without a null test, so setup must come first.
cia_context_t *cia1;

// Keys of the rows whose line is driven low by m; only directly driven lines count, so several
// keys never make a ghost key appear.
BYTE keys_on_rows(BYTE m)
{
    // Keys read active low: the result starts with all bits high and each selected row clears the
    // bits of its pressed keys. With m = 0xfe and keyarr[0] = 0x02 only row 0 counts and the
    // result is 0xfd.
    BYTE v = 0xff;
    for (int r = 0; r < 8; r++) {
        if (!(m & (1 << r))) {
            v &= (BYTE)~keyarr[r];
        }
    }
    return v;
}

// The same scan the other way round, with rev_keyarr indexed by column, for programs that drive
// port B and read port A.
BYTE keys_on_columns(BYTE m)
{
    BYTE v = 0xff;
    for (int c = 0; c < 8; c++) {
        if (!(m & (1 << c))) {
            v &= (BYTE)~rev_keyarr[c];
        }
    }
    return v;
}

void check_lightpen(BYTE pa, BYTE pb)
{
    BYTE v = keys_on_rows((BYTE)(pa & ~joystick_value[2]));
    // Bit 4 of port B is the pen line. A key, a low port output or joystick_value[1] can each pull
    // it low: pb = 0xff with joystick_value[1] = 0x10 gives active = 1.
    int active = !((v & pb & (BYTE)~joystick_value[1]) & 0x10);
    vicii_set_light_pen(maincpu_clk, active);
}

void restore_port(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)cia;
    (void)clk;
    (void)value;
}

void store_pa(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)clk;
    check_lightpen(value, cia->old_pb);
    // The top two bits of port A select the mouse input, so 0x80 passes 2.
    mouse_set_input(value >> 6);
    if (_mouse_enabled && mouse_type == MOUSE_TYPE_NEOS && mouse_port == 2) {
        neos_mouse_store(value);
    }
}

void store_pb(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)clk;
    check_lightpen(cia->old_pa, value);
    if (_mouse_enabled && mouse_type == MOUSE_TYPE_NEOS && mouse_port == 1) {
        neos_mouse_store(value);
    }
}

void store_sdr(cia_context_t *cia, BYTE value)
{
    (void)cia;
    if (extra_joystick_enable && extra_joystick_type == 4) {
        extra_joystick_hit_store(value);
    }
}

// The mouse byte is ANDed in, so it can pull lines low but cannot raise one that a key or joystick
// holds down.
BYTE apply_mouse(BYTE value, int port)
{
    if (_mouse_enabled && mouse_port == port) {
        if (mouse_type == MOUSE_TYPE_NEOS) {
            value &= neos_mouse_read();
        } else if (mouse_type == MOUSE_TYPE_AMIGA) {
            value &= amiga_mouse_read();
        }
    }
    return value;
}

BYTE read_pa(cia_context_t *cia)
{
    BYTE pra = cia->regs[CIA_PRA];
    BYTE ddra = cia->regs[CIA_DDRA];
    BYTE v = keys_on_columns((BYTE)(cia->old_pb & ~joystick_value[1]));
    // Input bits start high through ~ddra, then joystick 2 and the keys pull them low. With DDRA =
    // 0, no joystick and a key on bit 7 the port reads 0x7f.
    BYTE value = (BYTE)((pra | ~ddra) & ~joystick_value[2] & v);
    return apply_mouse(value, 2);
}

BYTE read_pb(cia_context_t *cia)
{
    BYTE prb = cia->regs[CIA_PRB];
    BYTE ddrb = cia->regs[CIA_DDRB];
    BYTE ddra = cia->regs[CIA_DDRA];
    BYTE v = keys_on_rows((BYTE)(cia->old_pa & ~joystick_value[2]));
    // A bit set in PRB, DDRB and DDRA alike stays high even if a key or joystick pulls it. With
    // all three at 0x10 and joystick_value[1] = 0x10 bit 4 reads 1; with DDRA bit 4 clear it reads
    // 0.
    BYTE value = (BYTE)((prb & ddrb & ddra) | ((prb | ~ddrb) & ~joystick_value[1] & v));
    return apply_mouse(value, 1);
}

void hook_none(cia_context_t *cia)
{
    (void)cia;
}

void pulse_none(cia_context_t *cia, CLOCK clk)
{
    (void)cia;
    (void)clk;
}

void set_int(cia_context_t *cia, int value, CLOCK clk)
{
    interrupt_set_irq(maincpu_int_status, cia->int_num, value, clk);
}

void restore_int(cia_context_t *cia, int value)
{
    interrupt_restore_irq(maincpu_int_status, cia->int_num, value);
}

}  // namespace

void cia1_setup_context(machine_context_t *machine_ctx)
{
    cia_context_t *cia = c64cia_context_new("CIA1", cia1_model, IK_IRQ);
    machine_ctx->cia1 = cia;
    cia1 = cia;

    cia->restore_pa = restore_port;
    cia->restore_pb = restore_port;
    cia->store_pa = store_pa;
    cia->store_pb = store_pb;
    cia->store_sdr = store_sdr;
    cia->read_pa = read_pa;
    cia->read_pb = read_pb;
    cia->read_icr_hook = hook_none;
    cia->read_sdr_hook = hook_none;
    cia->set_int = set_int;
    cia->restore_int = restore_int;
    cia->reset_hook = hook_none;
    cia->pulse_pc = pulse_none;
}

void cia1_init(cia_context_t *cia)
{
    ciacore_init(cia, maincpu_alarm_context, maincpu_int_status, maincpu_clk_guard);
}

void cia1_update_model(void)
{
    // Before setup there is no context to update, and setup takes cia1_model itself.
    if (cia1 != nullptr) {
        cia1->model = cia1_model;
    }
}

void cia1_set_timing(cia_context_t *cia, int tickspersec)
{
    if (cia != nullptr) {
        // The value is used as main CPU cycles per time-of-day tick and replaces the 19656 set
        // when the context was made.
        cia->tod_tick_cycles = (CLOCK)tickspersec;
    }
}

// Evaluates the pen line again from the last port values, so a key or joystick change can reach
// the VIC-II without a port store.
void cia1_check_lightpen(void)
{
    if (cia1 != nullptr) {
        check_lightpen(cia1->old_pa, cia1->old_pb);
    }
}

BYTE cia1_read(WORD addr)
{
    return ciacore_read(cia1, addr);
}

void cia1_store(WORD addr, BYTE value)
{
    ciacore_store(cia1, addr, value);
}

BYTE cia1_peek(WORD addr)
{
    return ciacore_peek(cia1, addr);
}
