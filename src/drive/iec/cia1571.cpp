// The CIA of the 1570/1571: port B is the parallel cable's data port with PC as its strobe, the
// serial register the fast serial bus to the computer.

#include "c64/c64fanout.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "drive/drivecpu.h"
#include "drive/iec/iec.h"
#include "frame/lib.h"

namespace {

struct cia1571_private_t {
    unsigned int number;
    drive_t *drive;
};

constexpr int CABLE_STANDARD = 1;

drive_context_t *ctx(cia_context_t *cia)
{
    return (drive_context_t *)cia->owner_context;
}

cia1571_private_t *prv(cia_context_t *cia)
{
    return (cia1571_private_t *)cia->owner_private;
}

// The Dolphin DOS 3 kind answers false here, since its bytes go through the PIA and not through
// this CIA.
bool has_cable(cia_context_t *cia)
{
    return prv(cia)->drive->parallel_cable == CABLE_STANDARD;
}

void store_pb(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)clk;
    if (has_cable(cia)) {
        parallel_cable_drive_write(value, 0, prv(cia)->number);
    }
}

void store_sdr(cia_context_t *cia, BYTE byte)
{
    iec_fast_drive_write(byte, prv(cia)->number);
}

BYTE read_pa(cia_context_t *cia)
{
    BYTE ddra = cia->regs[CIA_DDRA];
    return (BYTE)((cia->regs[CIA_PRA] & ddra) | ~ddra);
}

// Output bits come from the register and input bits from the cable, or 1 without one. With DDRB
// $F0, PRB $50 and $3C on the cable, the result is $50 | $0C = $5C. The cable read also strobes
// the computer's FLAG.
BYTE read_pb(cia_context_t *cia)
{
    BYTE ddrb = cia->regs[CIA_DDRB];
    BYTE in = has_cable(cia) ? parallel_cable_drive_read(1) : 0xff;
    return (BYTE)((cia->regs[CIA_PRB] & ddrb) | (in & ~ddrb));
}

void set_int(cia_context_t *cia, int value, CLOCK clk)
{
    interrupt_set_irq(ctx(cia)->cpu->int_status, cia->int_num, value, clk);
}

void restore_int(cia_context_t *cia, int value)
{
    interrupt_restore_irq(ctx(cia)->cpu->int_status, cia->int_num, value);
}

void pulse_pc(cia_context_t *cia, CLOCK clk)
{
    (void)clk;
    if (has_cable(cia)) {
        // Mode 2 strobes without storing, so the 0 passed as data never reaches the cable.
        parallel_cable_drive_write(0, 2, prv(cia)->number);
    }
}

}  // namespace

// Shared by the 1571 and 1581 CIAs. The caller gives the private data and adds its port callbacks
// afterwards; drv->cpu and drv->clk_ptr must already be set, because their pointers are kept here.
cia_context_t *drive_cia_new(drive_context_t *drv, const char *name_format, void *owner_private)
{
    cia_context_t *cia = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));
    cia->owner_private = owner_private;
    cia->owner_context = drv;
    ciacore_setup_context(cia);
    cia->name = lib_msprintf(name_format, drv->mynumber);
    cia->tod_tick_cycles = 100000;
    cia->int_line = IK_IRQ;
    cia->clk_ptr = drv->clk_ptr;
    cia->rmw_flag_ptr = &drv->cpu->rmw_flag;
    return cia;
}

void cia1571_setup_context(drive_context_t *drv)
{
    cia1571_private_t *p = (cia1571_private_t *)lib_calloc(1, sizeof(cia1571_private_t));
    p->number = (unsigned int)drv->mynumber;
    p->drive = drv->drive;
    cia_context_t *cia = drive_cia_new(drv, "CIA1571D%d", p);
    drv->cia1571 = cia;

    // Restoring can reuse the store function because it works in mode 0, which puts the byte back
    // on the cable without strobing the computer.
    cia->restore_pb = store_pb;
    cia->store_pb = store_pb;
    cia->store_sdr = store_sdr;
    cia->read_pa = read_pa;
    cia->read_pb = read_pb;
    cia->set_int = set_int;
    cia->restore_int = restore_int;
    cia->pulse_pc = pulse_pc;
}

void cia1571_init(drive_context_t *drv)
{
    ciacore_init(drv->cia1571, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
}

BYTE cia1571_read(drive_context_t *drv, WORD addr)
{
    return ciacore_read(drv->cia1571, addr);
}

void cia1571_store(drive_context_t *drv, WORD addr, BYTE value)
{
    ciacore_store(drv->cia1571, addr, value);
}

// Half tracks of side 1 follow those of side 0 at a distance of 70, so h is first brought back to
// side 0. From half track 75, side 0 gives 5 and side 1 gives 75 again.
void glue1571_side_set(int side, drive_t *drive)
{
    int h = drive->current_half_track;
    // Rotation and write-back must run while the old half track is still selected; after the move
    // they would act on the other side's track.
    rotation_rotate_disk(drive);
    drive_gcr_data_writeback(drive);
    drive->side = side;
    drive_set_half_track((h <= 70 ? h : h - 70) + 70 * side, drive);
}
