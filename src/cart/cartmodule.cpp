// Registration and snapshot fields shared by the cartridge type modules.

#include "cart/cartmodule.h"

#include <cstring>
#include <memory>
#include <vector>

#include "cart/cartridge.h"
#include "cart/crt.h"
#include "core/snapshot.h"
#include "frame/util.h"

// Gives the type modules a common life cycle: read an image into a raw buffer, register the port
// record and up to two I/O sources, and save or restore state from a field list. The registered
// flag makes a repeated registration or removal do nothing. The attach helpers register only after
// the image was read, so a failed read leaves the port as it was. A snapshot read goes through
// scratch buffers, and the live fields change only once everything has passed.
int cartmodule_register(cartmodule_t *m)
{
    if (m->registered) {
        return 0;
    }
    if (c64export_add(&m->record) < 0) {
        return -1;
    }
    for (int i = 0; i < 2; i++) {
        m->nodes[i] = m->sources[i] != nullptr ? c64io_register(m->sources[i]) : nullptr;
        if (m->sources[i] != nullptr && m->nodes[i] == nullptr) {
            if (i == 1 && m->nodes[0] != nullptr) {
                c64io_unregister(m->nodes[0]);
                m->nodes[0] = nullptr;
            }
            c64export_remove(&m->record);
            return -1;
        }
    }
    m->registered = 1;
    return 0;
}

void cartmodule_unregister(cartmodule_t *m)
{
    if (!m->registered) {
        return;
    }
    for (io_source_list_t *&node : m->nodes) {
        if (node != nullptr) {
            c64io_unregister(node);
            node = nullptr;
        }
    }
    c64export_remove(&m->record);
    m->registered = 0;
}

int cartmodule_snapshot_write(snapshot_t *s, const cartmodule_snapshot_t *desc)
{
    snapshot_module_t *m = snapshot_module_create(s, desc->name, desc->major, desc->minor);
    if (m == nullptr) {
        return -1;
    }
    for (int i = 0; i < desc->num_fields; i++) {
        if (snapshot_module_write_byte_array(m, desc->fields[i].data, desc->fields[i].size) < 0) {
            snapshot_module_close(m);
            return -1;
        }
    }
    return snapshot_module_close(m);
}

int cartmodule_snapshot_read(snapshot_t *s, const cartmodule_snapshot_t *desc, int apply)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, desc->name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // scratch owns the buffers; views holds the same pointers in field order, which is the shape
    // desc->check takes.
    std::vector<std::unique_ptr<BYTE[]>> scratch;
    std::vector<const BYTE *> views;
    bool ok = major == desc->major && minor == desc->minor;
    for (int i = 0; ok && i < desc->num_fields; i++) {
        scratch.emplace_back(new BYTE[desc->fields[i].size]);
        views.push_back(scratch.back().get());
        ok = snapshot_module_read_byte_array(m, scratch.back().get(), desc->fields[i].size) == 0;
    }
    BYTE extra;
    // This read is meant to fail: one more byte would mean the module is longer than the field
    // list.
    ok = ok && snapshot_module_read_byte(m, &extra) < 0;
    snapshot_module_close(m);
    if (!ok || (desc->check != nullptr && desc->check(views.data()) < 0)) {
        return -1;
    }
    if (apply) {
        // Nothing can fail from here on, so the fields change all together or not at all.
        for (int i = 0; i < desc->num_fields; i++) {
            memcpy(desc->fields[i].data, scratch[(size_t)i].get(), desc->fields[i].size);
        }
    }
    return 0;
}

int cartmodule_crt_read(FILE *fd, BYTE *rawcart, int count, unsigned int size,
                        long (*place)(const cartmodule_chip_t *chip))
{
    for (int i = 0; i < count; i++) {
        crt_chip_header_t header;
        if (crt_read_chip_header(fd, &header) < 0) {
            return -1;
        }
        cartmodule_chip_t chip = {(BYTE)(header.length >> 8), (BYTE)header.bank, (BYTE)(header.start >> 8),
                                  (BYTE)(header.size >> 8)};
        long offset = place(&chip);
        // The amount read is the caller's size, not the one in the packet header, so place must
        // return an offset with size bytes of room behind it in rawcart.
        if (offset < 0 || crt_read_chip(fd, rawcart + offset, size) < 0) {
            return -1;
        }
    }
    return 0;
}

int cartmodule_set_enabled(const cartmodule_switch_t *sw, int value, int from_setting)
{
    // Both sides are reduced to truth values, so 2 over an enabled 1 is no change.
    if ((value != 0) == (*sw->enabled != 0)) {
        return 0;
    }
    if (!value) {
        cart_power_off();
        sw->switch_off();
        return 0;
    }
    // This branch does not ask for the power cycle itself, because cartridge_attach_image does so.
    if (from_setting) {
        if (*sw->image == nullptr || **sw->image == '\0') {
            return 0;
        }
        // The attach switches on through the attach path.
        if (cartridge_attach_image(sw->id, *sw->image) < 0) {
            sw->switch_off();
            return -1;
        }
        return 0;
    }
    cart_power_off();
    return sw->switch_on();
}

int cartmodule_bin_read(const char *filename, BYTE *rawcart, unsigned int size)
{
    FILE *fd = fopen(filename, "rb");
    if (fd == nullptr) {
        return -1;
    }
    // A longer file passes too: only its first size bytes are read, and got then equals size.
    size_t got = fread(rawcart, 1, size, fd);
    fclose(fd);
    return got == size ? 0 : -1;
}

int cartmodule_bin_load(const char *filename, BYTE *rawcart, unsigned int size)
{
    return util_file_load(filename, rawcart, size, UTIL_FILE_LOAD_SKIP_ADDRESS);
}

int cartmodule_bin_attach(cartmodule_t *m, const char *filename, BYTE *rawcart, unsigned int size)
{
    return cartmodule_bin_load(filename, rawcart, size) < 0 ? -1 : cartmodule_register(m);
}

int cartmodule_crt_attach(cartmodule_t *m, FILE *fd, BYTE *rawcart, int count, unsigned int size,
                          long (*place)(const cartmodule_chip_t *chip))
{
    return cartmodule_crt_read(fd, rawcart, count, size, place) < 0 ? -1 : cartmodule_register(m);
}

int cartmodule_snapshot_read_register(cartmodule_t *m, snapshot_t *s, const cartmodule_snapshot_t *desc, int apply)
{
    if (cartmodule_snapshot_read(s, desc, apply) < 0) {
        return -1;
    }
    // A pass that only checks must leave the port alone, so the registration waits for apply.
    return apply ? cartmodule_register(m) : 0;
}
