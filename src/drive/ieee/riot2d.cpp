// RIOT2 of the job-code drives: the IEEE-488 handshake lines, ATN and its acknowledge, EOI and
// DAV on port A; NRFD and NDAC in, the device number and the LEDs on port B. ATN reaches PA7, so
// the DOS gets its attention interrupt from the chip's edge detector.

#include "core/chips/riotcore.h"
#include "core/interrupt.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/lib.h"

namespace {

struct riot2_private_t {
    int number;
    drive_t *drive;
    int atn;  // the computer's ATN as last passed on (nonzero = pulled)
    int int_num;
};

// Port A outputs
constexpr BYTE PA_ATNA = 0x01;   // ATN acknowledge
constexpr BYTE PA_NRFD = 0x04;   // 0 = not ready for data
constexpr BYTE PA_NDAC = 0x02;   // 1 = data not accepted
constexpr BYTE PA_EOI = 0x08;    // 0 = EOI
constexpr BYTE PA_DAV = 0x10;    // 0 = data valid

drive_context_t *ctx(riot_context_t *riot)
{
    return static_cast<drive_context_t *>(riot->context);
}

riot2_private_t *prv(riot_context_t *riot)
{
    return static_cast<riot2_private_t *>(riot->prv);
}

bool is_jobcode(int type)
{
    return type == DRIVE_TYPE_2040 || type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040 || type == DRIVE_TYPE_1001
           || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

// A listener not yet acknowledging a change of ATN holds NRFD; under ATN without an
// acknowledged command it also holds NDAC, so the computer waits for the DOS.
void handshake_update(riot_context_t *riot, BYTE v)
{
    const ieee_line_ops_t *ops = ctx(riot)->func;
    bool atn = prv(riot)->atn != 0;
    bool ack = (v & PA_ATNA) != 0;
    ops->set_nrfd(atn != ack || !(v & PA_NRFD));
    if (v & PA_NDAC) {
        ops->set_ndac(1);
    } else if (ack) {
        ops->set_ndac(0);
    } else {
        ops->set_ndac(atn);
    }
}

void store_pra(riot_context_t *riot, BYTE v)
{
    handshake_update(riot, v);
    const ieee_line_ops_t *ops = ctx(riot)->func;
    ops->set_eoi(!(v & PA_EOI));
    ops->set_dav(!(v & PA_DAV));
}

// Bits 5..4 are unit 8's LEDs; a two-mechanism drive shows the second mechanism's (bit 3) with
// the shared error LED (bit 5) on unit 9.
void store_prb(riot_context_t *riot, BYTE v)
{
    drive_t *drive = prv(riot)->drive;
    drive->led_status = (v >> 4) & 0x03;
    if (prv(riot)->number == 0 && drive_check_dual(drive->type) && drive_context[1] != nullptr) {
        drive_context[1]->drive->led_status = ((v & 0x20) ? 0x02 : 0) | ((v & 0x08) ? 0x01 : 0);
    }
}

void undump_prb(riot_context_t *riot, BYTE v)
{
    store_prb(riot, v);
    drive_t *drive = prv(riot)->drive;
    CLOCK now = *riot->clk_ptr;
    if (drive->led_status & 1) {
        drive->led_active_ticks += now - drive->led_last_change_clk;
    }
    drive->led_last_change_clk = now;
}

BYTE read_pra(riot_context_t *riot)
{
    BYTE in = 0xff;
    if (!parallel_atn) {
        in &= static_cast<BYTE>(~0x80);
    }
    if (parallel_dav) {
        in &= static_cast<BYTE>(~0x40);
    }
    if (parallel_eoi) {
        in &= static_cast<BYTE>(~0x20);
    }
    BYTE ddra = riot->riot_io[1];
    return static_cast<BYTE>((in & ~ddra) | (ddra & riot->riot_io[0]));
}

BYTE read_prb(riot_context_t *riot)
{
    BYTE in = 0xf8 | (prv(riot)->number == 0 ? 0 : 1);
    if (parallel_nrfd) {
        in &= static_cast<BYTE>(~0x80);
    }
    if (parallel_ndac) {
        in &= static_cast<BYTE>(~0x40);
    }
    BYTE ddrb = riot->riot_io[3];
    return static_cast<BYTE>((in & ~ddrb) | (ddrb & riot->riot_io[2]));
}

void reset(riot_context_t *riot)
{
    prv(riot)->atn = 0;
    const ieee_line_ops_t *ops = ctx(riot)->func;
    ops->set_dav(0);
    ops->set_eoi(0);
    handshake_update(riot, riot->old_pa);
    prv(riot)->drive->led_status = 3;
}

void set_irq(riot_context_t *riot, int value, CLOCK clk)
{
    interrupt_set_irq(ctx(riot)->cpu->int_status, prv(riot)->int_num, value, clk);
}

void restore_irq(riot_context_t *riot, int value)
{
    interrupt_restore_irq(ctx(riot)->cpu->int_status, prv(riot)->int_num, value);
}

}  // namespace

void riot2_setup_context(drive_context_t *drv)
{
    auto *riot = static_cast<riot_context_t *>(lib_calloc(1, sizeof(riot_context_t)));
    drv->riot2 = riot;
    auto *p = static_cast<riot2_private_t *>(lib_calloc(1, sizeof(riot2_private_t)));
    p->number = drv->mynumber;
    p->drive = drv->drive;
    riotcore_setup_context(riot);
    riot->prv = p;
    riot->context = drv;
    riot->myname = lib_msprintf("RIOT2D%d", drv->mynumber);
    riot->clk_ptr = drv->clk_ptr;
    riot->rmw_flag = &drv->cpu->rmw_flag;
    riot->undump_pra = store_pra;
    riot->store_pra = store_pra;
    riot->undump_prb = undump_prb;
    riot->store_prb = store_prb;
    riot->read_pra = read_pra;
    riot->read_prb = read_prb;
    riot->reset = reset;
    riot->set_irq = set_irq;
    riot->restore_irq = restore_irq;
}

void riot2_init(drive_context_t *drv)
{
    riot_context_t *riot = drv->riot2;
    prv(riot)->int_num = interrupt_cpu_status_int_new(drv->cpu->int_status, riot->myname);
    riotcore_init(riot, drv->cpu->alarm_context, drv->cpu->clk_guard, static_cast<unsigned int>(drv->mynumber));
}

void riot2_set_atn(drive_context_t *drv, int state)
{
    riot_context_t *riot = drv->riot2;
    if (riot == nullptr || !is_jobcode(drv->drive->type)) {
        return;
    }
    riot2_private_t *p = prv(riot);
    if (!p->atn && state) {
        riotcore_signal(riot, 0, 1);
    } else if (p->atn && !state) {
        riotcore_signal(riot, 0, 0);
    }
    p->atn = state;
    riot1_set_pardata(drv->riot1);
    handshake_update(riot, riot->old_pa);
}

BYTE riot2_read(drive_context_t *drv, WORD addr)
{
    return riotcore_read(drv->riot2, addr);
}

void riot2_store(drive_context_t *drv, WORD addr, BYTE value)
{
    riotcore_store(drv->riot2, addr, value);
}
