// The parallel cable between the computer's userport and the drives: every party drives a byte,
// the cable carries their AND. The computer's side first brings the cabled drives up to its own
// clock, so it never sees a drive's byte or strobe early.

#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "core/chips/ciacore.h"
#include "core/chips/viacore.h"
#include "core/maincpu.h"
#include "drive/drivecpu.h"
#include "drive/iec/c64exp/c64exp.h"
#include "drive/iec/iec.h"

namespace {

BYTE cpu_byte = 0xff;
BYTE drive_byte[DRIVE_NUM] = { 0xff, 0xff, 0xff, 0xff };

bool cabled(const drive_context_t *drv)
{
    return drv != nullptr && drv->drive->enable && drv->drive->parallel_cable != PARALLEL_CABLE_NONE;
}

BYTE level(void)
{
    BYTE value = cpu_byte;
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        if (cabled(drive_context[dnr])) {
            value &= drive_byte[dnr];
        }
    }
    return value;
}

bool is_1571(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

}  // namespace

void parallel_cable_cpu_execute(void)
{
    for (drive_context_t *drv : drive_context) {
        if (cabled(drv)) {
            drivecpu_execute(drv, maincpu_clk);
        }
    }
}

void parallel_cable_cpu_write(BYTE data)
{
    parallel_cable_cpu_execute();
    cpu_byte = data;
}

BYTE parallel_cable_cpu_read(void)
{
    parallel_cable_cpu_execute();
    return level();
}

void parallel_cable_cpu_pulse(void)
{
    parallel_cable_cpu_execute();
    for (drive_context_t *drv : drive_context) {
        if (!cabled(drv)) {
            continue;
        }
        if (drv->drive->parallel_cable == PARALLEL_CABLE_DD3) {
            mc6821_set_signal(drv, 0);
        } else if (is_1571(drv->drive->type)) {
            if (drv->cia1571 != nullptr) {
                ciacore_set_flag(drv->cia1571);
            }
        } else if (drv->via1d1541 != nullptr) {
            viacore_signal(drv->via1d1541, VIA_SIG_CB1, 0);
        }
    }
}

void parallel_cable_cpu_undump(BYTE data)
{
    cpu_byte = data;
}

// Mode 0 drives the byte, 1 drives it and strobes the computer's FLAG, 2 only strobes.
void parallel_cable_drive_write(BYTE data, int handshake, unsigned int dnr)
{
    if (handshake != 2 && dnr < DRIVE_NUM) {
        drive_byte[dnr] = data;
    }
    if (handshake != 0) {
        cia2_set_flagx();
    }
}

BYTE parallel_cable_drive_read(int handshake)
{
    if (handshake) {
        cia2_set_flagx();
    }
    return level();
}

BYTE parallel_cable_cpu_value(void)
{
    return cpu_byte;
}

BYTE parallel_cable_drive_value(unsigned int dnr)
{
    return dnr < DRIVE_NUM ? drive_byte[dnr] : 0xff;
}
