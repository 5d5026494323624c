// The C64's side of the drive buses: the bus kinds it offers its drives (always the serial bus;
// IEEE-488 while the interface cartridge is plugged in) and its IEC lines.

#include "c64/c64iec.h"

#include "c64/c64parts.h"
#include "drive/drivetypes.h"
#include "drive/iecbus.h"

namespace {

constexpr int CARTRIDGE_IEEE488 = 41;

}  // namespace

int iec_available_busses(void)
{
    return IEC_BUS_IEC | (cartridge_type_enabled(CARTRIDGE_IEEE488) ? IEC_BUS_IEEE : 0);
}

// The computer's side of the serial lines: CIA2 port A bits 3, 4 and 5 drive ATN, CLK and DATA
// through inverters; the byte passed here is already the inverted port output.
void iec_update_cpu_bus(BYTE data)
{
    iecbus.cpu_bus = (BYTE)(((data & 0x08) << 1) | ((data & 0x10) << 2) | ((data & 0x20) << 2));
}

void iec_update_ports(void)
{
    BYTE lines = iecbus.cpu_bus;
    for (unsigned int unit = 4; unit < 12; unit++) {
        lines &= iecbus.drv_bus[unit];
    }
    iecbus.cpu_port = lines;
    iecbus.drv_port = (BYTE)(((lines >> 7) & 0x01) | ((lines >> 4) & 0x04) | ((iecbus.cpu_bus & 0x10) << 3));
}

void iec_update_ports_embedded(void)
{
    iec_update_ports();
}

void iec_drive_write(BYTE data, int dnr)
{
    if (dnr < 0 || dnr > 3) {
        return;
    }
    iecbus.drv_data[8 + dnr] = data;
    iecbus.drv_bus[8 + dnr] = iecbus_drive_line_byte(DRIVE_TYPE_1541, data, iecbus.cpu_bus);
    iec_update_ports();
}

BYTE iec_drive_read(void)
{
    return iecbus.drv_port;
}

iecbus_t *iecbus_drive_port(void)
{
    return &iecbus;
}

void c64iec_init(void)
{
    iecbus_update_ports = iec_update_ports;
}
