// The cartridge stand-in, recording detaches and naming one main-slot cartridge and one enabled
// cartridge type.
#include "support/fakes.h"

#define cartridge_detach_image standin_cartridge_detach_image
#define cart_is_slotmain standin_cart_is_slotmain
#define cartridge_type_enabled standin_cartridge_type_enabled
#include "stubs/cart_stubs.cpp"
#undef cartridge_detach_image
#undef cart_is_slotmain
#undef cartridge_type_enabled

int fake_cart_enabled_type = -1;

int cartridge_type_enabled(int type)
{
    return type == fake_cart_enabled_type;
}

std::vector<int> fake_cart_detached;
int fake_cart_slotmain_id = -1;

void cartridge_detach_image(int type)
{
    fake_cart_detached.push_back(type);
}

int cart_is_slotmain(int cartid)
{
    return cartid == fake_cart_slotmain_id;
}
