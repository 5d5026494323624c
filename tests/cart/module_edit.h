#ifndef ZUVO_TESTS_CART_MODULE_EDIT_H
#define ZUVO_TESTS_CART_MODULE_EDIT_H

// Snapshot files with one cartridge module spoilt: a field byte set to a value out of its range,
// or the module one byte short (its size told), for the refusal checks of the type modules.

#include <cstring>
#include <string>

#include "cart/cartridge.h"
#include "core/snapshot.h"
#include "frame/types.h"

// A type, the image it attaches, its module and a field byte that refuses the module at a value.
struct module_case_t {
    int type;
    size_t size;
    const char *module;
    size_t bad_field;
    int bad_value;
};

// The port's and the cartridges' modules of the snapshot at path: 0, -1, or -2 when no snapshot.
inline int module_edit_read(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -2;
    }
    int r = cartridge_snapshot_read_modules(s);
    snapshot_close(s);
    return r;
}

// The snapshot with the named module's field byte set to value, or (value -1) the module one
// byte short; the module header is its 16-byte name, the version and a 32-bit size.
inline std::string module_edit(const std::string &snap, const char *module, size_t field, int value)
{
    std::string s = snap;
    size_t at = s.find(std::string(module, strlen(module) + 1));
    if (at == std::string::npos) {
        return "";
    }
    if (value >= 0) {
        s[at + 22 + field] = (char)value;
        return s;
    }
    DWORD size = (BYTE)s[at + 18] | (BYTE)s[at + 19] << 8 | (BYTE)s[at + 20] << 16;
    s.erase(at + size - 1, 1);
    size--;
    for (int i = 0; i < 3; i++) {
        s[at + 18 + i] = (char)(size >> (8 * i));
    }
    return s;
}

#endif
