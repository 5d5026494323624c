// The 1581's CIA: the serial bus and ATN acknowledge on port B with the write-protect sensor;
// side select, device-number switches, LED and disk-change line on port A.

#include "c64/c64fanout.h"
#include "core/chips/ciacore.h"
#include "core/interrupt.h"
#include "drive/drivecpu.h"
#include "drive/iec/iec.h"
#include "drive/iec/wd1770.h"
#include "drive/iecbus.h"
#include "frame/lib.h"

namespace {

// The bus pointer may be null, and the port B functions test it before use.
struct cia1581_private_t {
    unsigned int number;
    drive_t *drive;
    iecbus_t *bus;
};

drive_context_t *ctx(cia_context_t *cia)
{
    return (drive_context_t *)cia->owner_context;
}

cia1581_private_t *prv(cia_context_t *cia)
{
    return (cia1581_private_t *)cia->owner_private;
}

// Restoring sets the LED state alone and books no lit time, unlike store_pa.
void restore_pa(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)clk;
    prv(cia)->drive->led_status = (value & 0x40) ? 1 : 0;
}

void store_pa(cia_context_t *cia, CLOCK clk, BYTE value)
{
    drive_t *drive = prv(cia)->drive;
    wd1770[prv(cia)->number & 3].side = value & 0x01;
    // The time since the last store counts as lit if the LED was on until now, so this must come
    // before led_status changes. Lit at clock 1000 and stored to at 1500, it adds 500 ticks.
    if (drive->led_status) {
        drive->led_active_ticks += clk - drive->led_last_change_clk;
    }
    drive->led_last_change_clk = clk;
    drive->led_status = (value & 0x40) ? 1 : 0;
}

void store_pb(cia_context_t *cia, CLOCK clk, BYTE value)
{
    (void)clk;
    cia1581_private_t *p = prv(cia);
    iecbus_t *bus = p->bus;
    if (bus != nullptr) {
        unsigned int dev = 8 + p->number;
        // The port value is inverted for the bus. drv_bus is computed from the new drv_data and
        // the computer's current lines, and the common port update comes last so that it sees
        // both. Unit 0 uses index 8.
        bus->drv_data[dev] = (BYTE)~value;
        bus->drv_bus[dev] = iecbus_drive_line_byte(DRIVE_TYPE_1581, bus->drv_data[dev], bus->cpu_bus);
        if (iecbus_update_ports != nullptr) {
            iecbus_update_ports();
        }
    }
    iec_fast_drive_direction(value & 0x20, p->number);
}

void store_sdr(cia_context_t *cia, BYTE byte)
{
    iec_fast_drive_write(byte, prv(cia)->number);
}

BYTE read_pa(cia_context_t *cia)
{
    // The device number sits in bits 3 and 4: unit 10 has number 2 and gives $10. Bit 7 is high as
    // long as no disk change is reported.
    BYTE inputs = (BYTE)((prv(cia)->number & 3) << 3);
    if (!wd1770_disk_change(ctx(cia))) {
        inputs |= 0x80;
    }
    BYTE ddra = cia->regs[CIA_DDRA];
    return (BYTE)((inputs & ~ddra) | (cia->regs[CIA_PRA] & ddra));
}

BYTE read_pb(cia_context_t *cia)
{
    cia1581_private_t *p = prv(cia);
    // Without a bus, $85 stands in for the port, which the XOR below turns into 0 on bits 0, 2 and
    // 7.
    BYTE port = p->bus != nullptr ? p->bus->drv_port : 0x85;
    // Bits 1, 3 and 4 are the register's own, joined with the bus port; the XOR then inverts bits
    // 0, 2 and 7. PRB $08 with port $85 gives $8D ^ $85 = $08.
    BYTE value = (BYTE)(((cia->regs[CIA_PRB] & 0x1a) | port) ^ 0x85);
    // Bit 6 is high for a writable disk and low for a protected one.
    if (!p->drive->read_only) {
        value |= 0x40;
    }
    return value;
}

void set_int(cia_context_t *cia, int value, CLOCK clk)
{
    interrupt_set_irq(ctx(cia)->cpu->int_status, cia->int_num, value, clk);
}

void restore_int(cia_context_t *cia, int value)
{
    interrupt_restore_irq(ctx(cia)->cpu->int_status, cia->int_num, value);
}

void reset_hook(cia_context_t *cia)
{
    prv(cia)->drive->led_status = 1;
}

}  // namespace

void cia1581_setup_context(drive_context_t *drv)
{
    cia1581_private_t *p = (cia1581_private_t *)lib_calloc(1, sizeof(cia1581_private_t));
    p->number = (unsigned int)drv->mynumber;
    p->drive = drv->drive;
    // The bus is looked up once here and the pointer kept, so it has to be available before setup
    // if the 1581 is to use the serial lines.
    p->bus = iecbus_drive_port();
    cia_context_t *cia = drive_cia_new(drv, "CIA1581D%d", p);
    drv->cia1581 = cia;

    cia->restore_pa = restore_pa;
    cia->store_pa = store_pa;
    cia->store_pb = store_pb;
    cia->store_sdr = store_sdr;
    cia->read_pa = read_pa;
    cia->read_pb = read_pb;
    cia->set_int = set_int;
    cia->restore_int = restore_int;
    cia->reset_hook = reset_hook;
}

void cia1581_init(drive_context_t *drv)
{
    ciacore_init(drv->cia1581, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
}

BYTE cia1581_read(drive_context_t *drv, WORD addr)
{
    return ciacore_read(drv->cia1581, addr);
}

void cia1581_store(drive_context_t *drv, WORD addr, BYTE value)
{
    ciacore_store(drv->cia1581, addr, value);
}
