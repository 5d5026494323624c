// The IEC serial bus between the computer, the true drives of units 8 to 11 and the line-level
// IEC devices of units 4 to 11.

#include "drive/iecbus.h"

#include "core/chips/ciacore.h"
#include "core/chips/viacore.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"

// Holds the line levels that each party on the serial bus drives and routes the computer's port
// accesses through two function pointers. iecbus_status_set collects facts about the units, turns
// them into a kind per unit and picks the matching pointer pair. With devices on the bus, an
// access first runs them up to the computer's clock; a write then stores the new levels, hands an
// ATN change to the drives, recomputes their line bytes and lastly calls iecbus_update_ports.
iecbus_t iecbus;
void (*iecbus_update_ports)(void) = nullptr;
void (*iecbus_callback_write)(BYTE data, CLOCK clock) = iecbus_write_nodevice;
BYTE (*iecbus_callback_read)(CLOCK clock) = iecbus_read_nodevice;
BYTE iecbus_atn_seen = 0x10;

namespace {

constexpr unsigned int DEVICES = 16;
constexpr BYTE ATN = 0x10;

// The four facts, one bit each: virtual devices 0, IEC device 1, drive type 2, true drive 3.
constexpr unsigned int FACT_VIRTUAL = 0x01;
constexpr unsigned int FACT_IECDEVICE = 0x02;
constexpr unsigned int FACT_DRIVETYPE = 0x04;
constexpr unsigned int FACT_TRUEDRIVE = 0x08;

unsigned int global_facts;
unsigned int unit_facts[DEVICES];
iecbus_device_kind_t device_kind[DEVICES];

// An IEC device wins over a true drive, and a true drive needs both its facts: 0x0c gives a true
// drive, 0x08 alone gives none, and 0x0e gives an IEC device.
iecbus_device_kind_t kind_of(unsigned int facts)
{
    if (facts & FACT_IECDEVICE) {
        return IECBUS_DEVICE_IECDEVICE;
    }
    if ((facts & (FACT_TRUEDRIVE | FACT_DRIVETYPE)) == (FACT_TRUEDRIVE | FACT_DRIVETYPE)) {
        return IECBUS_DEVICE_TRUEDRIVE;
    }
    return IECBUS_DEVICE_NONE;
}

void update_ports(void)
{
    if (iecbus_update_ports != nullptr) {
        iecbus_update_ports();
    }
}

// The ATN edge as the drive's hardware passes it on: to VIA1's CA1 both ways through an inverter,
// to the 1581's CIA FLAG only as the line goes low.
void atn_edge(unsigned int dnr, bool asserted)
{
    drive_context_t *drv = drive_context[dnr];
    if (drv == nullptr) {
        return;
    }
    if (drv->drive->type == DRIVE_TYPE_1581) {
        if (asserted && drv->cia1581 != nullptr) {
            ciacore_set_flag(drv->cia1581);
        }
    } else if (drv->via1d1541 != nullptr) {
        viacore_signal(drv->via1d1541, VIA_SIG_CA1, asserted ? 1 : 0);
    }
}

void drive_lines(unsigned int dnr)
{
    drive_context_t *drv = drive_context[dnr];
    int type = drv != nullptr ? drv->drive->type : DRIVE_TYPE_NONE;
    iecbus.drv_bus[8 + dnr] = iecbus_drive_line_byte(type, iecbus.drv_data[8 + dnr], iecbus.cpu_bus);
}

// The computer drives new levels; the drives listed see the ATN edge and recompute their lines.
template <class Units> void computer_writes(BYTE data, Units units)
{
    iec_update_cpu_bus(data);
    BYTE atn = iecbus.cpu_bus & ATN;
    if (atn != iecbus_atn_seen) {
        // Set before the edges go out: the lambdas capture nothing so that they convert to plain
        // function pointers, and therefore read the edge direction from this variable.
        iecbus_atn_seen = atn;
        units([](unsigned int dnr) { atn_edge(dnr, iecbus_atn_seen == 0); });
    }
    // Done on each write, as a drive's DATA line depends on ATN as well as on its own port.
    units([](unsigned int dnr) { drive_lines(dnr); });
    update_ports();
}

void each_true_drive(void (*f)(unsigned int dnr))
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        if (device_kind[8 + dnr] == IECBUS_DEVICE_TRUEDRIVE) {
            f(dnr);
        }
    }
}

void select_callbacks(void)
{
    // Each unit's kind, 0 to 2, has its own bit field. Key 1 is a lone true drive at unit 8 and
    // key 4 one at unit 9; both together give 5, and an IEC device at unit 8 gives 2, which take
    // the general pair.
    unsigned int key = device_kind[8] | device_kind[9] << 2 | device_kind[10] << 6 | device_kind[11] << 8
                       | device_kind[4] << 10 | device_kind[5] << 12 | device_kind[6] << 14 | device_kind[7] << 16;
    switch (key) {
    case 0:
        iecbus_callback_read = iecbus_read_nodevice;
        iecbus_callback_write = iecbus_write_nodevice;
        break;
    case 1:
        iecbus_callback_read = iecbus_read_drives;
        iecbus_callback_write = iecbus_write_unit8;
        break;
    case 4:
        iecbus_callback_read = iecbus_read_drives;
        iecbus_callback_write = iecbus_write_unit9;
        break;
    default:
        iecbus_callback_read = iecbus_read_general;
        iecbus_callback_write = iecbus_write_general;
        break;
    }
}

}  // namespace

BYTE iecbus_drive_line_byte(int type, BYTE d, BYTE cpu_bus)
{
    // Bit 3 of the port moves to bit 6. For a 1541 with d = 0xff, released ATN gives 0xc0, and
    // asserted ATN gives 0x40 because DATA is then held.
    BYTE clk = (BYTE)((d & 0x08) << 3);
    bool data_released;
    if (type == DRIVE_TYPE_1581) {
        data_released = (d & 0x02) && ((d & 0x10) || (cpu_bus & ATN));
    } else {
        // The ATN acknowledge: while the port's bit 4 differs from the ATN level, the hardware
        // holds DATA low.
        data_released = (d & 0x02) && ((d & 0x10) == (cpu_bus & ATN));
    }
    return (BYTE)(clk | (data_released ? 0x80 : 0));
}

void iecbus_init(void)
{
    for (unsigned int i = 0; i < DEVICES; i++) {
        iecbus.drv_bus[i] = 0xff;
        iecbus.drv_data[i] = 0xff;
    }
    iecbus.cpu_bus = 0xff;
    iecbus.cpu_port = 0xff;
    iecbus.cpu_last_write = 0xff;
    iecbus.drv_port = 0x85;
}

void iecbus_status_set(unsigned int type, unsigned int unit, unsigned int enable)
{
    unsigned int bit;
    switch (type) {
    case IECBUS_STATUS_TYPE_TRUEDRIVE:
        bit = FACT_TRUEDRIVE;
        break;
    case IECBUS_STATUS_TYPE_DRIVETYPE:
        bit = FACT_DRIVETYPE;
        break;
    case IECBUS_STATUS_TYPE_IECDEVICE:
        bit = FACT_IECDEVICE;
        break;
    case IECBUS_STATUS_TYPE_VIRTUALDEVICES:
        bit = FACT_VIRTUAL;
        break;
    default:
        return;
    }
    // These two facts are global and ignore unit; that is also why the kinds of all units are
    // derived again below.
    if (bit == FACT_TRUEDRIVE || bit == FACT_VIRTUAL) {
        global_facts = enable ? (global_facts | bit) : (global_facts & ~bit);
    } else if (unit < DEVICES) {
        unit_facts[unit] = enable ? (unit_facts[unit] | bit) : (unit_facts[unit] & ~bit);
    } else {
        return;
    }
    for (unsigned int i = 0; i < DEVICES; i++) {
        device_kind[i] = kind_of(global_facts | unit_facts[i]);
    }
    select_callbacks();
}

iecbus_device_kind_t iecbus_device_kind(unsigned int unit)
{
    return unit < DEVICES ? device_kind[unit] : IECBUS_DEVICE_NONE;
}

int iecbus_device_write(unsigned int unit, BYTE data)
{
    if (unit >= DEVICES) {
        return 0;
    }
    iecbus.drv_bus[unit] = data;
    if (iecbus_update_ports == nullptr) {
        return 0;
    }
    iecbus_update_ports();
    return 1;
}

BYTE iecbus_device_read(void)
{
    return iecbus.drv_port;
}

void iecbus_cpu_undump(BYTE data)
{
    iec_update_cpu_bus(data);
    // Taking over the restored ATN level here keeps the next write from reporting it to the drives
    // as an edge.
    iecbus_atn_seen = iecbus.cpu_bus & ATN;
}

BYTE iecbus_read_nodevice(CLOCK clock)
{
    (void)clock;
    // With nobody else on the bus the computer reads back its own output: bits 4 and 5 of the last
    // write return as bits 6 and 7, so 0x30 reads as 0xc0.
    return (BYTE)((iecbus.cpu_last_write & 0x30) << 2);
}

void iecbus_write_nodevice(BYTE data, CLOCK clock)
{
    (void)clock;
    iecbus.cpu_last_write = data;
}

BYTE iecbus_read_drives(CLOCK clock)
{
    drivecpu_execute_all(clock);
    return iecbus.cpu_port;
}

BYTE iecbus_read_general(CLOCK clock)
{
    drivecpu_execute_all(clock);
    serial_iec_device_exec(clock);
    return iecbus.cpu_port;
}

void iecbus_write_general(BYTE data, CLOCK clock)
{
    // The devices must catch up before the lines change, or they would see the new levels too
    // early in their own time.
    drivecpu_execute_all(clock);
    serial_iec_device_exec(clock);
    computer_writes(data, each_true_drive);
}

void iecbus_write_unit8(BYTE data, CLOCK clock)
{
    // A missing drive context is tolerated: the later steps check for it too, and the computer's
    // levels still have to be stored.
    if (drive_context[0] != nullptr) {
        drivecpu_execute(drive_context[0], clock);
    }
    computer_writes(data, [](void (*f)(unsigned int)) { f(0); });
}

void iecbus_write_unit9(BYTE data, CLOCK clock)
{
    if (drive_context[1] != nullptr) {
        drivecpu_execute(drive_context[1], clock);
    }
    computer_writes(data, [](void (*f)(unsigned int)) { f(1); });
}
