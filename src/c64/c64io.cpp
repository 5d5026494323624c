// Arbitration of the expansion-port I/O pages. Each page keeps a short list of sources; a read
// asks every source in range, and two answers at once are a bus fight: the offenders are
// detached and the read returns the open bus.

#include "c64/c64io.h"

#include <cassert>
#include <cstdio>
#include <string>
#include <vector>

#include "c64/c64hooks.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/translate.h"

namespace {

// Fixed heads: the first real node is head.next.
io_source_list_t c64io1_head = {nullptr, nullptr, nullptr};
// Because each list starts with a head that is never removed, a registered node always has a
// previous one.
io_source_list_t c64io2_head = {nullptr, nullptr, nullptr};

// Both ends count as inside.
inline bool in_range(const io_source_t *d, WORD addr)
{
    return addr >= d->first_address && addr <= d->last_address;
}

// Collects the sources whose answered flag the read just left set, reports them in one message,
// then detaches them. It stops looking once it has count of them.
void c64io_collision(WORD addr, int count, io_source_list_t *head)
{
    struct offender_t {
        int detach_kind;
        // Strings rather than pointers, so the names stay valid even if detaching frees their
        // owner.
        std::string name;
        std::string setting_name;
        int cart_id;
    };
    std::vector<offender_t> offenders;
    for (io_source_list_t *node = head->next; node != nullptr && (int)offenders.size() < count;
         node = node->next) {
        const io_source_t *d = node->device;
        if (d->answered) {
            offenders.push_back({d->detach_kind, d->name != nullptr ? d->name : "",
                                 d->setting_name != nullptr ? d->setting_name : "", d->cart_id});
        }
    }

    // The address is formatted first so that device names never act as a format.
    char prefix[96];
    // The translated text is used as a format, so it must hold exactly one conversion for an
    // unsigned int; a result over 95 characters is cut.
    snprintf(prefix, sizeof prefix, translate_text(IDGS_IO_READ_COLLISION_AT_X_FROM), (unsigned int)addr);
    std::string text = prefix;
    for (size_t i = 0; i < offenders.size(); i++) {
        if (i > 0) {
            // With three offenders A, B and C, a comma goes before B and the translated "and" text
            // before C.
            text += (i + 1 == offenders.size()) ? translate_text(IDGS_AND) : ", ";
        }
        text += offenders[i].name;
    }
    text += translate_text(IDGS_ALL_DEVICES_DETACHED);

    log_message(LOG_DEFAULT, "%s", text.c_str());
    ui_error("%s", text.c_str());

    // Detaching may unregister sources, so only the copies taken above are used from here on.
    for (const offender_t &o : offenders) {
        if (o.detach_kind == IO_DETACH_CART) {
            // A cart_id of -1 marks a cartridge source with nothing to detach.
            if (o.cart_id != -1) {
                cartridge_detach_image(o.cart_id);
            }
        } else if (o.detach_kind == IO_DETACH_RESOURCE) {
            resources_set_int(o.setting_name.c_str(), 0);
        }
        ui_update_menus();
    }
}

// Asks the sources in list order and counts those that set answered. One answer gives its value;
// none or several give the open bus.
BYTE io_read(io_source_list_t *head, WORD addr)
{
    vicii_handle_pending_alarms_external(0);

    int answers = 0;
    BYTE value = 0;
    for (io_source_list_t *node = head->next; node != nullptr; node = node->next) {
        io_source_t *d = node->device;
        if (d->read == nullptr) {
            continue;
        }
        if (!in_range(d, addr)) {
            // Cleared here so that a flag left from an earlier read cannot name this source in a
            // collision.
            d->answered = 0;
            continue;
        }
        // A handler in range must set or clear answered itself, as it is not reset before the
        // call.
        BYTE v = d->read((WORD)(addr & d->address_mask));
        if (d->answered) {
            // A priority source ends the search, so it overrides answers already counted and
            // cannot be part of a collision.
            if (d->priority) {
                return v;
            }
            value = v;
            answers++;
        }
    }

    if (answers == 1) {
        return value;
    }
    if (answers > 1) {
        c64io_collision(addr, answers, head);
    }
    return vicii_read_phi1();
}

// Stores need no arbitration: a source in range gets the byte even if others take it too.
void io_store(io_source_list_t *head, WORD addr, BYTE value)
{
    vicii_handle_pending_alarms_external_write();
    for (io_source_list_t *node = head->next; node != nullptr; node = node->next) {
        io_source_t *d = node->device;
        if (d->store != nullptr && in_range(d, addr)) {
            d->store((WORD)(addr & d->address_mask), value);
        }
    }
}

// Takes the first source in range that has a peek or read handler, without looking at answered or
// checking for collisions, so list order decides between overlapping sources.
BYTE io_peek(io_source_list_t *head, WORD addr)
{
    for (io_source_list_t *node = head->next; node != nullptr; node = node->next) {
        io_source_t *d = node->device;
        if (!in_range(d, addr)) {
            continue;
        }
        if (d->peek != nullptr) {
            return d->peek((WORD)(addr & d->address_mask));
        }
        if (d->read != nullptr) {
            return d->read((WORD)(addr & d->address_mask));
        }
    }
    return vicii_read_phi1();
}

// The monitor shows the span the mask decodes: a page when bit 7 is set, else up to the
// highest mask bit.
WORD register_end(const io_source_t *d)
{
    if (d->address_mask & 0x80) {
        return (WORD)(d->first_address + 255);
    }
    if (d->address_mask == 0) {
        return d->first_address;
    }
    // A mask of 0x1f has 4 as its highest bit, giving a span of 32: from 0xde00 the end is 0xde1f.
    // Gaps do not matter, so 0x05 spans 8.
    int top = 0;
    for (int bit = 0; bit < 8; bit++) {
        if (d->address_mask & (1 << bit)) {
            top = bit;
        }
    }
    return (WORD)(d->first_address + ((1 << (top + 1)) - 1));
}

}  // namespace

// Appends to the end, so sources are asked in the order they were registered. The device is not
// copied and must stay alive while registered; the returned node is the handle for
// c64io_unregister.
io_source_list_t *c64io_register(io_source_t *device)
{
    assert(device != nullptr);
    assert(device->detach_kind != IO_DETACH_CART || device->cart_id != 0);

    // The first address alone picks the list: page 0xde goes to the first, anything else to the
    // second.
    io_source_list_t *head = (device->first_address & 0xff00) == 0xde00 ? &c64io1_head : &c64io2_head;
    io_source_list_t *tail = head;
    while (tail->next != nullptr) {
        tail = tail->next;
    }
    io_source_list_t *node = new io_source_list_t{tail, device, nullptr};
    tail->next = node;
    return node;
}

// Frees the node but not the device. The caller must drop its pointer afterwards, as
// stereo_sid_unregister does.
void c64io_unregister(io_source_list_t *node)
{
    assert(node != nullptr);
    node->previous->next = node->next;
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    }
    delete node;
}

BYTE c64io1_read(WORD addr)
{
    return io_read(&c64io1_head, addr);
}

void c64io1_store(WORD addr, BYTE value)
{
    io_store(&c64io1_head, addr, value);
}

BYTE c64io1_peek(WORD addr)
{
    return io_peek(&c64io1_head, addr);
}

BYTE c64io2_read(WORD addr)
{
    return io_read(&c64io2_head, addr);
}

void c64io2_store(WORD addr, BYTE value)
{
    io_store(&c64io2_head, addr, value);
}

BYTE c64io2_peek(WORD addr)
{
    return io_peek(&c64io2_head, addr);
}

// Lists the sources of the first page before those of the second, each page in registration order.
void c64io_ioreg_add_list(struct mem_ioreg_list_s **list)
{
    for (io_source_list_t *head : {&c64io1_head, &c64io2_head}) {
        for (io_source_list_t *node = head->next; node != nullptr; node = node->next) {
            const io_source_t *d = node->device;
            mon_ioreg_add_list(list, d->name, d->first_address, register_end(d), d->dump);
        }
    }
}
