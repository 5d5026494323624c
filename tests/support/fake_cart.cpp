// The cartridge stand-in, recording detaches and naming one main-slot cartridge.
#include "support/fakes.h"

#define cartridge_detach_image standin_cartridge_detach_image
#define cart_is_slotmain standin_cart_is_slotmain
#include "stubs/cart_stubs.cpp"
#undef cartridge_detach_image
#undef cart_is_slotmain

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
