// What CIA1 and CIA2 share: a core on the main CPU's clock whose register accesses first let the
// VIC-II catch up with its pending work.

#include "c64/c64cia.h"

#include "c64/c64hooks.h"
#include "core/chips/ciacore.h"
#include "core/maincpu.h"
#include "frame/lib.h"

namespace {

void pre_store(cia_context_t *cia, WORD addr, BYTE value)
{
    (void)cia;
    (void)addr;
    (void)value;
    vicii_handle_pending_alarms_external_write();
}

void pre_read(cia_context_t *cia, WORD addr)
{
    (void)cia;
    (void)addr;
    vicii_handle_pending_alarms_external(0);
}

}  // namespace

cia_context_t *c64cia_context_new(const char *name, int model, int int_line)
{
    cia_context_t *cia = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));
    cia->clk_ptr = &maincpu_clk;
    cia->rmw_flag_ptr = &maincpu_rmw_flag;
    cia->tod_tick_cycles = 19656;
    cia->owner_private = nullptr;
    ciacore_setup_context(cia);
    cia->model = model;
    cia->name = lib_stralloc(name);
    cia->int_line = int_line;
    cia->pre_store = pre_store;
    cia->pre_read = pre_read;
    cia->pre_peek = pre_read;
    return cia;
}
