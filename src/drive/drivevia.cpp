/*
 * Builds a VIA context for a drive and ties its interrupt output to that drive's CPU. Setup stores
 * the drive in the context, which is how the two interrupt callbacks find the CPU again.
 */
#include "drive/drivevia.h"

#include "core/interrupt.h"
#include "drive/drivecpu.h"
#include "frame/lib.h"

namespace {

drive_context_t *ctx(via_context_t *via)
{
    return static_cast<drive_context_t *>(via->context);
}

void set_int(via_context_t *via, int int_num, int value, CLOCK clk)
{
    interrupt_set_irq(ctx(via)->cpu->int_status, int_num, value, clk);
}

void restore_int(via_context_t *via, int int_num, int value)
{
    interrupt_restore_irq(ctx(via)->cpu->int_status, int_num, value);
}

}  // namespace

via_context_t *drivevia_setup_context(drive_context_t *drv, void *prv, char *myname, char *module_name)
{
    auto *via = static_cast<via_context_t *>(lib_calloc(1, sizeof(via_context_t)));
    // The core's defaults go in before the fields below, so that they cannot overwrite them.
    viacore_setup_context(via);
    via->prv = prv;
    via->context = drv;
    via->myname = myname;
    via->my_module_name = module_name;
    via->irq_line = IK_IRQ;
    via->clk_ptr = drv->clk_ptr;
    // The flag's address is kept, so drv->cpu must exist by now and stay in place.
    via->rmw_flag = &drv->cpu->rmw_flag;
    via->set_int = set_int;
    via->restore_int = restore_int;
    return via;
}

void drivevia_init(drive_context_t *drv, via_context_t *via)
{
    viacore_init(via, drv->cpu->alarm_context, drv->cpu->int_status, drv->cpu->clk_guard);
}
