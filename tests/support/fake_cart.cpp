// The cartridge stand-in, recording detaches and the menu's calls, and naming one main-slot
// cartridge and one enabled cartridge type.
#include "support/fakes.h"

#define cartridge_detach_image standin_cartridge_detach_image
#define cart_is_slotmain standin_cart_is_slotmain
#define cartridge_type_enabled standin_cartridge_type_enabled
#define cartridge_attach_image standin_cartridge_attach_image
#define cartridge_flush_image standin_cartridge_flush_image
#define cartridge_save_image standin_cartridge_save_image
#define cartridge_set_default standin_cartridge_set_default
#define cartridge_trigger_freeze standin_cartridge_trigger_freeze
#include "stubs/cart_stubs.cpp"
#undef cartridge_attach_image
#undef cartridge_flush_image
#undef cartridge_save_image
#undef cartridge_set_default
#undef cartridge_trigger_freeze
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

std::vector<fake_cart_call_t> fake_cart_calls;
std::function<void()> fake_cart_freeze_hook;
int fake_cart_answer = -1;

int cartridge_attach_image(int type, const char *filename)
{
    fake_cart_calls.push_back({"attach", type, filename != nullptr ? filename : ""});
    return fake_cart_answer;
}

int cartridge_flush_image(int type)
{
    fake_cart_calls.push_back({"flush", type, ""});
    return fake_cart_answer;
}

int cartridge_save_image(int type, const char *filename)
{
    fake_cart_calls.push_back({"save", type, filename != nullptr ? filename : ""});
    return fake_cart_answer;
}

void cartridge_set_default(void)
{
    fake_cart_calls.push_back({"default", 0, ""});
}

void cartridge_trigger_freeze(void)
{
    fake_cart_calls.push_back({"freeze", 0, ""});
    if (fake_cart_freeze_hook) {
        fake_cart_freeze_hook();
    }
}
