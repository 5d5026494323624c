// RIOT1 of the job-code drives: the IEEE-488 data lines, read on port A and driven from port B.
// While the computer holds ATN the drive keeps its data drivers off, so that the command bytes
// reach every device unspoilt; the byte it last wrote goes out once ATN is released.

#include "core/chips/riotcore.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/lib.h"

namespace {

drive_context_t *ctx(riot_context_t *riot)
{
    return static_cast<drive_context_t *>(riot->context);
}

void store_prb(riot_context_t *riot, BYTE byte)
{
    ctx(riot)->func->set_bus(parallel_atn ? 0xff : byte);
}

void undump_prb(riot_context_t *riot, BYTE byte)
{
    ctx(riot)->func->set_bus(byte);
}

BYTE read_pra(riot_context_t *riot)
{
    BYTE ddra = riot->riot_io[1];
    return static_cast<BYTE>((parallel_bus & ~ddra) | (ddra & riot->riot_io[0]));
}

BYTE read_prb(riot_context_t *riot)
{
    BYTE ddrb = riot->riot_io[3];
    return static_cast<BYTE>((riot->riot_io[2] & ddrb) | static_cast<BYTE>(~ddrb));
}

void reset(riot_context_t *riot)
{
    ctx(riot)->func->set_bus(0xff);
}

}  // namespace

void riot1_setup_context(drive_context_t *drv)
{
    auto *riot = static_cast<riot_context_t *>(lib_calloc(1, sizeof(riot_context_t)));
    drv->riot1 = riot;
    riotcore_setup_context(riot);
    riot->myname = lib_msprintf("RIOT1D%d", drv->mynumber);
    riot->clk_ptr = drv->clk_ptr;
    riot->rmw_flag = &drv->cpu->rmw_flag;
    riot->context = drv;
    riot->undump_prb = undump_prb;
    riot->store_prb = store_prb;
    riot->read_pra = read_pra;
    riot->read_prb = read_prb;
    riot->reset = reset;
}

void riot1_init(drive_context_t *drv)
{
    riotcore_init(drv->riot1, drv->cpu->alarm_context, drv->cpu->clk_guard, static_cast<unsigned int>(drv->mynumber));
}

void riot1_set_pardata(riot_context_t *riot)
{
    store_prb(riot, riot->old_pb);
}

BYTE riot1_read(drive_context_t *drv, WORD addr)
{
    return riotcore_read(drv->riot1, addr);
}

void riot1_store(drive_context_t *drv, WORD addr, BYTE value)
{
    riotcore_store(drv->riot1, addr, value);
}
