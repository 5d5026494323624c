// The MC6821 PIA of the Dolphin DOS 3 cable at $5000-$5FFF: port A is the cable, its four
// registers repeat every 4 bytes. Bit 2 of a control register selects the data register over the
// data direction register.

#include "drive/drivemem.h"
#include "drive/iec/c64exp/c64exp.h"
#include "drive/iec/iec.h"

mc6821_t mc6821[DRIVE_NUM];

namespace {

constexpr BYTE CR_DATA = 0x04;
constexpr BYTE CR_IRQ1 = 0x80;
constexpr BYTE CR_IRQ2 = 0x40;

mc6821_t *pia(const drive_context_t *drv)
{
    // The mask keeps the index within 0 to 3, one PIA for each unit.
    return &mc6821[drv->mynumber & 3];
}

bool dd3_cable(const drive_context_t *drv)
{
    return drv->drive->parallel_cable == PARALLEL_CABLE_DD3;
}

}  // namespace

void mc6821_init(drive_context_t *drv)
{
    pia(drv)->drive = drv->drive;
}

void mc6821_reset(drive_context_t *drv)
{
    mc6821_t *p = pia(drv);
    p->pra = p->ddra = p->cra = 0;
    p->prb = p->ddrb = p->crb = 0;
}

// The flags set here stay until software clears them: reading a port's data register drops bit 7
// of its control register, while bit 6 survives that read.
void mc6821_set_signal(drive_context_t *drv, int line)
{
    mc6821_t *p = pia(drv);
    switch (line) {
    case 0:
        p->cra |= CR_IRQ1;
        break;
    case 1:
        p->cra |= CR_IRQ2;
        break;
    case 2:
        p->crb |= CR_IRQ1;
        break;
    case 3:
        p->crb |= CR_IRQ2;
        break;
    default:
        break;
    }
}

BYTE mc6821_read(drive_context_t *drv, WORD addr)
{
    mc6821_t *p = pia(drv);
    switch (addr & 3) {
    case 0: {
        if (!(p->cra & CR_DATA)) {
            return p->ddra;
        }
        // Without the Dolphin DOS 3 cable the input bits read as 1.
        BYTE cable = 0xff;
        if (dd3_cable(drv)) {
            // CA2 as a strobe output (bits 5 and 3) acknowledges each read.
            cable = parallel_cable_drive_read((p->cra & 0x28) == 0x28 ? 1 : 0);
        }
        p->cra &= (BYTE)~CR_IRQ1;
        // Input bits come from the cable and output bits from the latch. With ddra $0F, pra $05
        // and $A3 on the cable, the result is $A0 | $05 = $A5.
        return (BYTE)((cable & ~p->ddra) | (p->ddra & p->pra));
    }
    case 1:
        return p->cra;
    case 2:
        if (!(p->crb & CR_DATA)) {
            return p->ddrb;
        }
        p->crb &= (BYTE)~CR_IRQ1;
        // Nothing is connected to port B, so its input bits read as 1.
        return (BYTE)(~p->ddrb | (p->ddrb & p->prb));
    default:
        return p->crb;
    }
}

void mc6821_store(drive_context_t *drv, WORD addr, BYTE value)
{
    mc6821_t *p = pia(drv);
    unsigned int dnr = (unsigned int)drv->mynumber;
    switch (addr & 3) {
    case 0:
        if (p->cra & CR_DATA) {
            if (dd3_cable(drv)) {
                parallel_cable_drive_write(value, 0, dnr);
            }
            p->pra = value;
        } else {
            if (dd3_cable(drv)) {
                // Bits that become inputs are put on the cable as 1, which leaves the AND of all
                // parties alone. A direction of $0F with pra $05 drives $F0 | $05 = $F5.
                parallel_cable_drive_write((BYTE)(~value | p->pra), 0, dnr);
            }
            p->ddra = value;
        }
        break;
    case 1:
        p->cra = value;
        break;
    case 2:
        if (p->crb & CR_DATA) {
            p->prb = value;
        } else {
            p->ddrb = value;
        }
        break;
    default:
        p->crb = value;
        break;
    }
}

void mc6821_mem_init(drive_context_t *drv, unsigned int type)
{
    switch ((int)type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        // The cable kind is tested while mapping, so a change of it takes effect at the next map
        // rebuild. Otherwise the pages keep the handlers they had.
        if (dd3_cable(drv)) {
            drivemem_set_func(drv->cpud, 0x50, 0x60, mc6821_read, mc6821_store);
        }
        break;
    default:
        break;
    }
}
