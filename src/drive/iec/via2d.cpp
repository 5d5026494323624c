// VIA2, the disk VIA of the 1541 family and the 2031: head stepper, spindle motor, LED, speed
// zone, the GCR byte to and from the head, SYNC and write-protect sensing, byte-ready enable and
// the read/write switch. Every access that can see the disk first brings it up to the drive clock.

#include "c64/c64fanout.h"
#include "drive/drivevia.h"
#include "drive/iec/iec.h"
#include "drive/rotation.h"
#include "frame/lib.h"

namespace {

// Turns port and control writes on the disk VIA into changes of the shared drive_t, and disk state
// back into port reads. The callbacks that handle live accesses run the rotation first, so the
// time already elapsed is processed under the old settings before anything changes. Byte ready
// depends on two separate bits of byte_ready_active, 0x02 from CA2 and 0x04 from the motor, and
// each writer must preserve the other's bit. The iecieee functions at the end manage the chip over
// the unit's life and check whether the current drive type has one.
struct via2_private_t {
    unsigned int number;
    drive_t *drive;
};

drive_t *drive_of(via_context_t *via)
{
    return ((via2_private_t *)via->prv)->drive;
}

unsigned int number_of(via_context_t *via)
{
    return ((via2_private_t *)via->prv)->number;
}

bool has_via2(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_2031:
        return true;
    default:
        return false;
    }
}

// CA2 high enables byte ready (and the CPU's SO input); CB2 high reads, low writes.
void pcr_update(via_context_t *via, BYTE pcr)
{
    drive_t *drive = drive_of(via);
    // Bits that passed the head before this moment must still be handled in the old read or write
    // mode.
    rotation_rotate_disk(drive);
    drive->read_write_mode = pcr & 0x20;
    drive->byte_ready_active = (drive->byte_ready_active & ~0x02) | (pcr & 0x02);
}

// Rebuilds LED, speed zone and motor bit from a restored port value. The head is not stepped,
// because a restore is no phase change.
void undump_prb(via_context_t *via, BYTE value)
{
    drive_t *drive = drive_of(via);
    drive->led_status = (value & 0x08) ? 1 : 0;
    rotation_speed_zone_set((value >> 5) & 0x03, number_of(via));
    drive->byte_ready_active = (drive->byte_ready_active & ~0x04) | (value & 0x04);
}

void undump_pcr(via_context_t *via, BYTE pcr)
{
    pcr_update(via, pcr);
}

void store_pra(via_context_t *via, BYTE value, BYTE old, WORD addr)
{
    (void)old;
    (void)addr;
    drive_t *drive = drive_of(via);
    // Rotation comes before the new byte is stored, so that earlier bit times still use the
    // previous gcr_write_value.
    rotation_rotate_disk(drive);
    drive->gcr_write_value = value;
    drive->byte_ready_level = 0;
}

void store_prb(via_context_t *via, BYTE value, BYTE old, WORD addr)
{
    (void)addr;
    drive_t *drive = drive_of(via);
    CLOCK now = *drive->clk;
    rotation_rotate_disk(drive);

    // Lit time is added up before the status is overwritten: an LED on since clock 1000 and
    // written at 1500 adds 500 ticks, whatever its new state.
    if (drive->led_status) {
        drive->led_active_ticks += now - drive->led_last_change_clk;
    }
    drive->led_last_change_clk = now;
    drive->led_status = (value & 0x08) ? 1 : 0;

    int phase = value & 0x03;
    int old_phase = old & 0x03;
    // The head moves only if the new value has the motor bit set. The mask makes the phases wrap:
    // 3 to 0 steps +1 and 0 to 3 steps -1, while a jump to the opposite phase, such as 0 to 2,
    // moves nothing.
    if (phase != old_phase && (value & 0x04)) {
        if (old_phase == ((phase + 1) & 0x03)) {
            drive_move_head(-1, drive);
        } else if (old_phase == ((phase - 1) & 0x03)) {
            drive_move_head(+1, drive);
        }
    }

    // Bits 5 and 6 select the zone, so 0x60 gives zone 3; an unchanged zone is not set again.
    if ((value ^ old) & 0x60) {
        rotation_speed_zone_set((value >> 5) & 0x03, number_of(via));
    }

    if ((value ^ old) & 0x04) {
        drive->byte_ready_active = (drive->byte_ready_active & ~0x04) | (value & 0x04);
        // Only switching the motor on starts a rotation; switching it off just clears the enable
        // bit.
        if (value & 0x04) {
            rotation_begins(drive);
        }
    }
    drive->byte_ready_level = 0;
}

BYTE store_pcr(via_context_t *via, BYTE byte, WORD addr)
{
    (void)addr;
    rotation_rotate_disk(drive_of(via));
    // The register still holds the previous value here, so writing the same byte again skips the
    // update.
    if (byte != via->via[VIA_PCR]) {
        BYTE t = byte;
        // Unless CA2 or CB2 is in manual output mode, its line counts as high, and the bit
        // pcr_update() tests is forced on. So 0x00 becomes 0x22, byte ready enabled and reading,
        // while 0xce stays as it is and selects writing.
        if ((t & 0x0c) != 0x0c) {
            t |= 0x02;
        }
        if ((t & 0xc0) != 0xc0) {
            t |= 0x20;
        }
        pcr_update(via, t);
    }
    // The byte goes back unmodified; the forced bits serve only the drive state.
    return byte;
}

BYTE read_pra(via_context_t *via, WORD addr)
{
    (void)addr;
    drive_t *drive = drive_of(via);
    rotation_byte_read(drive);
    BYTE ddra = via->via[VIA_DDRA];
    // Input pins show the byte from the head and output pins the port latch, chosen bit by bit by
    // DDRA.
    BYTE result = (BYTE)((drive->gcr_read & ~ddra) | (via->via[VIA_PRA] & ddra));
    drive->byte_ready_level = 0;
    return result;
}

BYTE read_prb(via_context_t *via)
{
    drive_t *drive = drive_of(via);
    rotation_rotate_disk(drive);
    // Both results are merged without shifting, so each must already sit at its port B bit. They
    // are sampled after the rotation, as SYNC depends on the disk position.
    BYTE inputs = (BYTE)(rotation_sync_found(drive) | drive_writeprotect_sense(drive));
    BYTE ddrb = via->via[VIA_DDRB];
    BYTE result = (BYTE)((via->via[VIA_PRB] & ddrb) | (inputs & ~ddrb));
    drive->byte_ready_level = 0;
    return result;
}

// The LED is lit from reset until the DOS turns it off.
void reset_hook(via_context_t *via)
{
    drive_of(via)->led_status = 1;
    drive_update_ui_status();
}

}  // namespace

void via2d_setup_context(drive_context_t *drv)
{
    via2_private_t *p = (via2_private_t *)lib_calloc(1, sizeof(via2_private_t));
    p->number = (unsigned int)drv->mynumber;
    // The pointer is kept for the life of the context, so drv->drive has to exist before this
    // call.
    p->drive = drv->drive;
    via_context_t *via = drivevia_setup_context(drv, p, lib_msprintf("Drive%dVia2", drv->mynumber),
                                                lib_msprintf("VIA2D%d", drv->mynumber));
    drv->via2 = via;
    via->undump_prb = undump_prb;
    via->undump_pcr = undump_pcr;
    via->store_pra = store_pra;
    via->store_prb = store_prb;
    via->store_pcr = store_pcr;
    via->read_pra = read_pra;
    via->read_prb = read_prb;
    via->reset = reset_hook;
}

void via2d_init(drive_context_t *drv)
{
    drivevia_init(drv, drv->via2);
}

BYTE via2d_read(drive_context_t *drv, WORD addr)
{
    return viacore_read(drv->via2, addr);
}

void via2d_store(drive_context_t *drv, WORD addr, BYTE value)
{
    viacore_store(drv->via2, addr, value);
}

// The chip is created whatever the drive type; the reset below decides whether it runs.
void iecieee_drive_setup_context(drive_context_t *drv)
{
    via2d_setup_context(drv);
}

void iecieee_drive_init(drive_context_t *drv)
{
    via2d_init(drv);
}

void iecieee_drive_reset(drive_context_t *drv)
{
    if (has_via2(drv->drive->type)) {
        viacore_reset(drv->via2);
    } else {
        // A type without this chip, such as the 1581, has it disabled rather than reset.
        viacore_disable(drv->via2);
    }
}

void iecieee_drive_shutdown(drive_context_t *drv)
{
    if (drv->via2 != nullptr) {
        viacore_shutdown(drv->via2);
        // Clearing the pointer makes a second shutdown harmless.
        drv->via2 = nullptr;
    }
}

int iecieee_drive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    // A type without the chip writes no module and still reports success. The read side makes the
    // same test, so the drive type must be restored before the module is read.
    if (!has_via2(drv->drive->type)) {
        return 0;
    }
    return viacore_snapshot_write_module(drv->via2, s) < 0 ? -1 : 0;
}

int iecieee_drive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    if (!has_via2(drv->drive->type)) {
        return 0;
    }
    return viacore_snapshot_read_module(drv->via2, s) < 0 ? -1 : 0;
}
