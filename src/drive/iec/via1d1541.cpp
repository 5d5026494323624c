// VIA1 of the 1541 family: the serial bus, ATN acknowledge and device-number jumpers on port B;
// on the 1570/1571 port A carries the clock switch, side select and fast-serial direction, on a
// 1541 with a parallel cable it is the cable.

#include <cstddef>

#include "c64/c64fanout.h"
#include "drive/drivecpu.h"
#include "drive/drivevia.h"
#include "drive/iec/iec.h"
#include "drive/iecbus.h"
#include "drive/rotation.h"
#include "frame/lib.h"

namespace {

// Connects the chip's port callbacks to the serial bus, the 1571 hardware or the parallel cable.
// Register accesses go through viacore, which calls back here for port effects, and each callback
// finds its unit through this private record. Port B writes are inverted into the shared bus state
// and the combined lines recomputed, while port B reads take the bus state back. Port A is decoded
// by the drive type at the moment of access, so a change of type or cable needs no new setup. The
// context must be set up before it is initialised or accessed.
struct via1_private_t {
    unsigned int number;
    drive_t *drive;
    iecbus_t *bus;
};

// The one cable setting handled here; with another value port A behaves as if nothing were plugged
// in.
constexpr int CABLE_STANDARD = 1;

drive_context_t *ctx(via_context_t *via)
{
    return (drive_context_t *)via->context;
}

via1_private_t *prv(via_context_t *via)
{
    return (via1_private_t *)via->prv;
}

// The 1570 belongs here too, as its port A is decoded in the same way.
bool is_1571(const drive_t *drive)
{
    return drive->type == DRIVE_TYPE_1570 || drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_1571CR;
}

bool has_cable(const drive_t *drive)
{
    return (drive->type == DRIVE_TYPE_1541 || drive->type == DRIVE_TYPE_1541II)
           && drive->parallel_cable == CABLE_STANDARD;
}

// A port A access through register 1 strobes the cable only while CA2 is a pulse output.
int cable_handshake(via_context_t *via, WORD addr)
{
    return ((addr & 0x0f) == VIA_PRA && (via->via[VIA_PCR] & 0x0e) == 0x0a) ? 1 : 0;
}

// Unit 0 is device 8. The inverted byte is stored first because the line byte is derived from it
// and cpu_bus, and the ports are refreshed last so that they see the result. For example, a value
// of 0x02 is stored as 0xfd.
void iec_output(via_context_t *via, BYTE value)
{
    via1_private_t *p = prv(via);
    iecbus_t *bus = p->bus;
    if (bus == nullptr) {
        return;
    }
    unsigned int dev = 8 + p->number;
    bus->drv_data[dev] = (BYTE)~value;
    bus->drv_bus[dev] = iecbus_drive_line_byte(p->drive->type, bus->drv_data[dev], bus->cpu_bus);
    if (iecbus_update_ports != nullptr) {
        iecbus_update_ports();
    }
}

// Restores the port's effects without an old value to compare, so clock and side are set
// unconditionally. The cable gets handshake 0, which means a restore sends no strobe.
void undump_pra(via_context_t *via, BYTE value)
{
    drive_t *drive = prv(via)->drive;
    if (is_1571(drive)) {
        drivesync_set_1571((value & 0x20) ? 1 : 0, ctx(via));
        glue1571_side_set((value >> 2) & 1, drive);
    } else if (has_cable(drive)) {
        parallel_cable_drive_write(value, 0, prv(via)->number);
    }
}

void store_pra(via_context_t *via, BYTE value, BYTE old, WORD addr)
{
    drive_t *drive = prv(via)->drive;
    if (is_1571(drive)) {
        // Only changed bits act: going from 0x20 to 0x24 gives changed = 0x04, so the side is set
        // to 1 while clock and fast-serial direction are left alone.
        BYTE changed = (BYTE)(value ^ old);
        if (changed & 0x20) {
            drivesync_set_1571((value & 0x20) ? 1 : 0, ctx(via));
        }
        if (changed & 0x04) {
            glue1571_side_set((value >> 2) & 1, drive);
        }
        if (changed & 0x02) {
            iec_fast_drive_direction(value & 0x02, prv(via)->number);
        }
    } else if (has_cable(drive)) {
        parallel_cable_drive_write(value, cable_handshake(via, addr), prv(via)->number);
    }
}

void undump_prb(via_context_t *via, BYTE value)
{
    iec_output(via, value);
}

void store_prb(via_context_t *via, BYTE value, BYTE old, WORD addr)
{
    (void)addr;
    if (value != old) {
        iec_output(via, value);
    }
}

// The byte needs no action here, as cable_handshake() looks at the stored PCR on each port A
// access.
BYTE store_pcr(via_context_t *via, BYTE pcr, WORD addr)
{
    (void)via;
    (void)addr;
    return pcr;
}

BYTE read_pra(via_context_t *via, WORD addr)
{
    drive_t *drive = prv(via)->drive;
    BYTE ddra = via->via[VIA_DDRA];
    if (is_1571(drive)) {
        // The disk is brought up to date first, otherwise byte_ready_level could be stale. Bit 7
        // is active low, and bit 0 goes low only with the head at half-track 2, which is track 1.
        rotation_rotate_disk(drive);
        BYTE inputs = 0;
        if (drive->byte_ready_level == 0) {
            inputs |= 0x80;
        }
        if (drive->current_half_track != 2) {
            inputs |= 0x01;
        }
        return (BYTE)((inputs & ~ddra) | (via->via[VIA_PRA] & ddra));
    }
    if (has_cable(drive)) {
        return parallel_cable_drive_read(cable_handshake(via, addr));
    }
    // Unconnected input pins read as 1. With DDRA 0xf0 and PRA 0x5a the result is 0x0f | 0x50 =
    // 0x5f.
    return (BYTE)(~ddra | (via->via[VIA_PRA] & ddra));
}

BYTE read_prb(via_context_t *via)
{
    via1_private_t *p = prv(via);
    // Without a bus, 0x85 cancels against the XOR below, so the bus inputs read as 0.
    BYTE port = p->bus != nullptr ? p->bus->drv_port : 0x85;
    // The XOR inverts the input bits 7, 2 and 0, and the unit number fills jumper bits 5 and 6.
    // Unit 1 with PRB 0x02 and port 0x85 gives 0x87 ^ 0x85 = 0x02, then 0x22 with the jumpers.
    return (BYTE)((((via->via[VIA_PRB] & 0x1a) | port) ^ 0x85) | (p->number << 5));
}

}  // namespace

void via1d1541_setup_context(drive_context_t *drv)
{
    via1_private_t *p = (via1_private_t *)lib_calloc(1, sizeof(via1_private_t));
    // The unit number and drive pointer are captured once, so drv->drive must already be set. The
    // bus pointer may be null, which the port B code allows for.
    p->number = (unsigned int)drv->mynumber;
    p->drive = drv->drive;
    p->bus = iecbus_drive_port();
    via_context_t *via = drivevia_setup_context(drv, p, lib_msprintf("1541Drive%dVia1", drv->mynumber),
                                                lib_msprintf("1541VIA1D%d", drv->mynumber));
    drv->via1d1541 = via;
    via->my_module_name_alt1 = lib_msprintf("VIA1D%d", drv->mynumber);
    via->my_module_name_alt2 = lib_stralloc("VIA1D1541");
    via->undump_pra = undump_pra;
    via->undump_prb = undump_prb;
    via->store_pra = store_pra;
    via->store_prb = store_prb;
    via->store_pcr = store_pcr;
    via->read_pra = read_pra;
    via->read_prb = read_prb;
}

void via1d1541_init(drive_context_t *drv)
{
    drivevia_init(drv, drv->via1d1541);
}

BYTE via1d1541_read(drive_context_t *drv, WORD addr)
{
    return viacore_read(drv->via1d1541, addr);
}

void via1d1541_store(drive_context_t *drv, WORD addr, BYTE value)
{
    viacore_store(drv->via1d1541, addr, value);
}
