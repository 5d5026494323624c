// The registry of expansion-port users and the CPU-lines lock.

#include "c64/c64export.h"

#include <cassert>

#include "c64/c64hooks.h"

namespace {

// A fixed head without a device. Every real node therefore has a previous node, and removal needs
// no special case for the first one.
export_list_t export_head = {nullptr, nullptr, nullptr};

// Holder of the CPU lines; the name is kept as a pointer, so the string must outlive the lock.
int cpu_lines_lock = 0;
const char *cpu_lines_lock_name = nullptr;

}  // namespace

// Appends at the end, so listings follow the order of adding. Duplicates are not looked for: a
// record added twice gets two nodes, and each removal takes out the first of them.
int c64export_add(const export_t *device)
{
    assert(device != nullptr);
    export_list_t *tail = &export_head;
    while (tail->next != nullptr) {
        tail = tail->next;
    }
    tail->next = new export_list_t{tail, device, nullptr};
    return 0;
}

int c64export_remove(const export_t *device)
{
    assert(device != nullptr);
    for (export_list_t *node = export_head.next; node != nullptr; node = node->next) {
        if (node->device == device) {
            node->previous->next = node->next;
            if (node->next != nullptr) {
                node->next->previous = node->previous;
            }
            delete node;
            return 0;
        }
    }
    return -1;
}

// Reads the link of the given node, so a caller that removes nodes while walking must fetch the
// next one first.
export_list_t *c64export_query_list(export_list_t *node)
{
    return node == nullptr ? export_head.next : node->next;
}

int c64export_dump(void)
{
    if (export_head.next == nullptr) {
        mon_out("No expansion port devices.\n");
        return 0;
    }
    for (export_list_t *node = export_head.next; node != nullptr; node = node->next) {
        const export_t *d = node->device;
        mon_out("%s", cart_is_slotmain(d->cartid) ? "* " : "  ");
        mon_out("%5d ", d->cartid);
        mon_out("%4s ", d->game ? "GAME" : "-");
        mon_out("%5s ", d->exrom ? "EXROM" : "-");
        if (d->io1 != nullptr) {
            mon_out("IO1:%04x-%04x ", d->io1->first_address, d->io1->last_address);
        } else {
            // As wide as the range text it stands in for, which keeps the columns in line.
            mon_out("              ");
        }
        if (d->io2 != nullptr) {
            mon_out("IO2:%04x-%04x ", d->io2->first_address, d->io2->last_address);
        } else {
            mon_out("              ");
        }
        mon_out("%s\n", d->name);
    }
    return 0;
}

int c64export_resources_init(void)
{
    return 0;
}

int get_cpu_lines_lock(void)
{
    return cpu_lines_lock;
}

// Replaces any present holder without a test, so callers check get_cpu_lines_lock first.
void set_cpu_lines_lock(int lock, const char *name)
{
    cpu_lines_lock = lock;
    cpu_lines_lock_name = name;
}

void remove_cpu_lines_lock(void)
{
    cpu_lines_lock = 0;
    cpu_lines_lock_name = nullptr;
}

const char *get_cpu_lines_lock_name(void)
{
    return cpu_lines_lock_name;
}
