// CIA2 at $DD00: VIC bank select, IEC bus, userport and the main CPU's NMI.

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64glue.h"
#include "c64/joystick.h"
#include "c64/mouse.h"
#include "c64/c64hooks.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "drive/iecbus.h"
#include "frame/lib.h"

int cia2_model;

namespace {

// Values of extra_joystick_type that need more than a port B read. Type 4 spans both chips: CIA1
// passes it its serial output, and CIA2 reads its buttons.
enum { EXTRA_JOY_CGA = 0, EXTRA_JOY_HIT = 4 };

cia_context_t *cia2;
// The two low port A bits inverted, 0 to 3: both lines high give bank 0, both low give bank 3.
int vic_bank;
// Set by cia2_store just before the core runs, and read by store_pa within that same store.
int ddra_changed;
// The byte last put on port B, kept so that pulse_pc can hand it to the printer again.
BYTE last_pb_out = 0xff;

bool adapter_is(int type)
{
    return extra_joystick_enable && extra_joystick_type == type;
}

// Takes the undump calls instead of the store path, so restoring the port is not handled as a
// fresh bus write. A value ending in binary 10 gives bank 1.
void restore_pa(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)cia;
    (void)clk;
    vic_bank = (~value) & 3;
    c64_glue_undump(vic_bank);
    iecbus_cpu_undump((BYTE)~value);
}

void restore_pb(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)cia;
    (void)clk;
    parallel_cable_cpu_undump(value);
    printer_userport_write_data(value);
    last_pb_out = value;
    if (adapter_is(EXTRA_JOY_CGA)) {
        extra_joystick_cga_store(value);
    }
}

void store_pa(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)cia;
    BYTE lines = (BYTE)~value;
    // The glue hears only of real bank changes, while the bus and the printer strobe below get
    // every store, changed or not.
    if ((lines & 3) != vic_bank) {
        vic_bank = lines & 3;
        c64_glue_set_vbank(vic_bank, ddra_changed);
    }
    iecbus_callback_write(lines, clk);
    // The strobe level is inverted PA2: 4 while the line is low, 0 while it is high.
    printer_userport_write_strobe(lines & 4);
}

void store_pb(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)cia;
    (void)clk;
    parallel_cable_cpu_write(value);
    // A direction store changes the output byte as a data store does: the printer sees both.
    printer_userport_write_data(value);
    last_pb_out = value;
    if (adapter_is(EXTRA_JOY_CGA)) {
        extra_joystick_cga_store(value);
    }
}

void store_sdr(cia_context_t *cia, BYTE value)
{
    (void)cia;
    (void)value;
}

// A peek reads the bus lines as they are: reading through the bus would run the line-level
// devices, which take every read for the computer watching the lines.
bool peeking;

BYTE read_pa(cia_context_t *cia)
{
    const BYTE lines = peeking ? iecbus.cpu_port : iecbus_callback_read(maincpu_clk);
    // The low six bits come from the port register, with input bits reading 1, and the bus lines
    // are ORed in. PRA = 0x03, DDRA = 0x3f and lines = 0x80 read as 0x83.
    BYTE value = (BYTE)(((cia->regs[CIA_PRA] | ~cia->regs[CIA_DDRA]) & 0x3f) | lines);
    if (adapter_is(EXTRA_JOY_HIT)) {
        // The adapter's button replaces bit 2 altogether, whatever PRA and DDRA say.
        value = (BYTE)((value & ~0x04) | (extra_joystick_hit_read_button1() & 0x04));
    }
    return value;
}

BYTE read_pb(cia_context_t *cia)
{
    BYTE in;
    // An enabled joystick adapter takes the place of the parallel cable, which is then not read at
    // all. Types above 4 read as 0xff, no line pulled low.
    if (extra_joystick_enable) {
        in = extra_joystick_type <= 4 ? extra_joystick_read(extra_joystick_type) : 0xff;
    } else {
        in = parallel_cable_cpu_read();
    }
    BYTE ddrb = cia->regs[CIA_DDRB];
    // Outputs read back the register, inputs the outside: in = 0xa3, DDRB = 0x0f and PRB = 0x55
    // give 0xa5.
    return (BYTE)((in & ~ddrb) | (cia->regs[CIA_PRB] & ddrb));
}

void read_icr_hook(cia_context_t *cia)
{
    (void)cia;
    parallel_cable_cpu_execute();
}

void read_sdr_hook(cia_context_t *cia)
{
    if (adapter_is(EXTRA_JOY_HIT)) {
        // Button 2 is written into the serial register itself, so the byte held there before is
        // lost.
        cia->regs[CIA_SDR] = extra_joystick_hit_read_button2();
    }
}

void set_int(cia_context_t *cia, int value, CLOCK clk)
{
    interrupt_set_nmi(maincpu_int_status, cia->int_num, value, clk);
}

void restore_int(cia_context_t *cia, int value)
{
    interrupt_restore_nmi(maincpu_int_status, cia->int_num, value);
}

void reset_hook(cia_context_t *cia)
{
    (void)cia;
    // PA2 comes out of reset high (an input): strobe level 0, so the Kernal's first port A store
    // is no falling edge and prints nothing.
    printer_userport_write_strobe(0);
    printer_userport_write_data(0xff);
    // Matches port lines that are both high. Any later store that selects another bank then
    // differs from this value and reaches the glue.
    vic_bank = 0;
    c64_glue_reset();
}

void pulse_pc(cia_context_t *cia, CLOCK clk)
{
    (void)cia;
    (void)clk;
    parallel_cable_cpu_pulse();
    // The pulse brings no data of its own, so the last port B byte is sent along with it.
    printer_userport_write_data(last_pb_out);
}

}  // namespace

void cia2_setup_context(machine_context_t *machine_ctx)
{
    cia_context_t *cia = c64cia_context_new("CIA2", cia2_model, IK_NMI);
    machine_ctx->cia2 = cia;
    cia2 = cia;

    cia->restore_pa = restore_pa;
    cia->restore_pb = restore_pb;
    cia->store_pa = store_pa;
    cia->store_pb = store_pb;
    cia->store_sdr = store_sdr;
    cia->read_pa = read_pa;
    cia->read_pb = read_pb;
    cia->read_icr_hook = read_icr_hook;
    cia->read_sdr_hook = read_sdr_hook;
    cia->set_int = set_int;
    cia->restore_int = restore_int;
    cia->reset_hook = reset_hook;
    cia->pulse_pc = pulse_pc;
}

void cia2_init(cia_context_t *cia)
{
    ciacore_init(cia, maincpu_alarm_context, maincpu_int_status, maincpu_clk_guard);
}

void cia2_update_model(void)
{
    if (cia2 != nullptr) {
        cia2->model = cia2_model;
    }
}

void cia2_set_timing(cia_context_t *cia, int tickspersec)
{
    if (cia != nullptr) {
        cia->tod_tick_cycles = (CLOCK)tickspersec;
    }
}

void cia2_set_flagx(void)
{
    ciacore_set_flag(cia2);
}

void cia2_set_sdrx(BYTE received_byte)
{
    ciacore_set_sdr(cia2, received_byte);
}

BYTE cia2_read(WORD addr)
{
    return ciacore_read(cia2, addr);
}

// The DigiMAX on the userport watches every store.
void cia2_store(WORD addr, BYTE value)
{
    // Must come before ciacore_store, while the register still holds the old value. The mask lets
    // mirrors count too: $DD12 is treated like $DD02.
    ddra_changed = (addr & 0x0f) == CIA_DDRA && cia2->regs[CIA_DDRA] != value;
    digimax_userport_store(addr, value);
    ciacore_store(cia2, addr, value);
}

BYTE cia2_peek(WORD addr)
{
    // read_pa runs inside ciacore_peek and tests this flag. It must be cleared straight after, or
    // normal reads would stop going through the bus.
    peeking = true;
    const BYTE value = ciacore_peek(cia2, addr);
    peeking = false;
    return value;
}
