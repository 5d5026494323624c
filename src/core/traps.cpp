/*
 * Keeps a list of ROM traps and, while VirtualDevices is non-zero, holds the trap opcode in the
 * first byte of their routines. Changing the setting between zero and non-zero patches or restores
 * the whole list, while traps_add and traps_remove do the same for one trap. When the CPU meets
 * the opcode, traps_handler finds the trap by program counter and either runs its function or
 * hands back the bytes the opcode hid.
 */
#include "core/traps.h"

#include "core/machine.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"

namespace {

struct trap_node {
    // Borrowed from the registering module. The list frees the node alone, so the trap must stay
    // valid while it is listed.
    const trap_t *trap;
    trap_node *next;
};

trap_node *traplist = nullptr;
int traps_enabled = 0;
log_t traps_log = LOG_ERR;

void install_trap(const trap_t *t)
{
    // All three bytes must match before the first is overwritten, so an unexpected ROM stays
    // unpatched.
    for (unsigned i = 0; i < 3; i++) {
        if (t->readfunc((WORD)(t->address + i)) != t->check[i]) {
            log_error(traps_log, "Incorrect checkbyte for trap `%s'.  Not installed.", t->name);
            return;
        }
    }
    t->storefunc(t->address, TRAP_OPCODE);
}

void remove_trap(const trap_t *t)
{
    // The old byte goes back only over the opcode, so a ROM loaded in the meantime is not altered.
    if (t->readfunc(t->address) != TRAP_OPCODE) {
        log_error(traps_log, "No trap `%s' installed?", t->name);
        return;
    }
    t->storefunc(t->address, t->check[0]);
}

int set_virtual_devices(int value, void *)
{
    if (traps_enabled && value == 0) {
        for (trap_node *n = traplist; n != nullptr; n = n->next) {
            remove_trap(n->trap);
        }
    } else if (!traps_enabled && value != 0) {
        for (trap_node *n = traplist; n != nullptr; n = n->next) {
            install_trap(n->trap);
        }
    }
    traps_enabled = value;
    machine_bus_status_virtualdevices_set(value != 0);
    return 0;
}

const resource_int_t resources_int[] = {
    { "VirtualDevices", 1, RES_EVENT_SAME, 0, &traps_enabled, set_virtual_devices, nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET_ID("-virtualdev", "VirtualDevices", 1, IDCLS_ENABLE_VIRTUAL_DEVICES),
    CMDLINE_ROW_SET_ID("+virtualdev", "VirtualDevices", 0, IDCLS_DISABLE_VIRTUAL_DEVICES),
    CMDLINE_LIST_END
};

} // namespace

int traps_init(void)
{
    traps_log = log_open("Traps");
    return 0;
}

int traps_resources_init(void)
{
    return resources_register_int(resources_int);
}

int traps_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int traps_add(const trap_t *trap)
{
    trap_node *n = static_cast<trap_node *>(lib_malloc(sizeof(trap_node)));
    n->trap = trap;
    n->next = traplist;
    traplist = n;
    if (traps_enabled) {
        install_trap(trap);
    }
    return 0;
}

int traps_remove(const trap_t *trap)
{
    for (trap_node **p = &traplist; *p != nullptr; p = &(*p)->next) {
        if ((*p)->trap->address == trap->address) {
            trap_node *n = *p;
            *p = n->next;
            lib_free(n);
            if (traps_enabled) {
                remove_trap(trap);
            }
            return 0;
        }
    }
    log_error(traps_log, "Trap `%s' not found.", trap->name);
    return -1;
}

void traps_shutdown(void)
{
    while (traplist != nullptr) {
        trap_node *n = traplist;
        traplist = n->next;
        lib_free(n);
    }
}

int traps_handler(void)
{
    WORD pc = (WORD)maincpu_regs.pc;
    for (trap_node *n = traplist; n != nullptr; n = n->next) {
        const trap_t *t = n->trap;
        if (t->address != pc) {
            continue;
        }
        // When the function declines, the hidden instruction is returned and the program counter
        // is not moved here: bytes $20 $C3 $E5 give $E5C320.
        if (t->func(pc)) {
            maincpu_regs.pc = t->resume_address;
            return 0;
        }
        return t->check[0] | (t->check[1] << 8) | (t->check[2] << 16);
    }
    return -1;
}

// A nested guard saves 0 and restores 0, so the traps stay out until the outermost guard ends.
traps_off_t::traps_off_t() : valid(resources_get_int("VirtualDevices", &saved) == 0)
{
    if (valid) {
        resources_set_int("VirtualDevices", 0);
    }
}

traps_off_t::~traps_off_t()
{
    if (valid) {
        resources_set_int("VirtualDevices", saved);
    }
}
