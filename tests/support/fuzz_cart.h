#ifndef ZUVO_TESTS_SUPPORT_FUZZ_CART_H
#define ZUVO_TESTS_SUPPORT_FUZZ_CART_H

// What the cartridge fuzz targets check after an attach or a detach: whether a type is among the
// expansion port's users.

#include "c64/c64export.h"

inline bool fuzz_cart_registered(int cart_id)
{
    for (export_list_t *n = c64export_query_list(nullptr); n != nullptr; n = c64export_query_list(n)) {
        if (n->device->cartid == cart_id) {
            return true;
        }
    }
    return false;
}

#endif
