// Userport RS232 wiring for tests: CIA2's port outputs to the interface's line operations.
#include "support/rsuser_glue.h"

#include "c64/c64.h"
#include "core/chips/ciacore.h"
#include "printer/rsuser.h"

namespace {

constexpr BYTE PA_TXD = 0x04;
constexpr BYTE PB_CONTROL = 0x06;

// Port values as of the last reset or stop call; the next call finds changes against them.
BYTE last_pa = 0xff;
BYTE last_pb = 0xff;

}  // namespace

void rsuser_glue_reset(void)
{
    last_pa = machine_context.cia2->old_pa;
    last_pb = machine_context.cia2->old_pb;
}

int rsuser_glue_stop(void *glue)
{
    const cia_context_t *cia = machine_context.cia2;
    // Going from 0xff to 0xfb differs in 0x04, which the mask keeps, so both control bits are
    // passed on as they now stand (0x02).
    if (((cia->old_pb ^ last_pb) & PB_CONTROL) != 0) {
        rsuser_set_lines(cia->old_pb & PB_CONTROL);
    }
    if (((cia->old_pa ^ last_pa) & PA_TXD) != 0) {
        rsuser_send_bit(cia->old_pa & PA_TXD);
    }
    // Without this the same change would be handed over again at the next call.
    last_pa = cia->old_pa;
    last_pb = cia->old_pb;
    const rsuser_glue_t *g = static_cast<const rsuser_glue_t *>(glue);
    return g != nullptr && g->then != nullptr ? g->then(g->data) : 0;
}
