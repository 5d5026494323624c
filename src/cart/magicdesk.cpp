// Magic Desk: bit 7 of the register pulls EXROM high, switching the cartridge off.

#include "cart/magicdesk.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Switches 8 KiB ROM banks with one register that answers stores across $DE00-$DEFF. The attach
// functions load an image and register the device, the setup copies the image to roml_banks, and
// magicdesk_config_init clears the register through the same handler that serves stores, so bank,
// lines and kept value stay in step.
constexpr int MAGICDESK_ID = 19;

BYTE magicdesk_register;

void magicdesk_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    // Bank and lines are set first, and the last call makes the port follow them. A store of $85
    // selects bank 5 with the ROM off and keeps $85; $45 selects bank 5 with the ROM in and keeps
    // $05, as bit 6 is dropped.
    cart_romlbank_set_slotmain(value & 0x3f);
    cart_set_port_game_slotmain(0);
    cart_set_port_exrom_slotmain((value & 0x80) ? 0 : 1);
    magicdesk_register = value & 0xbf;
    cart_port_config_changed_slotmain();
}

BYTE magicdesk_io1_peek(WORD addr)
{
    (void)addr;
    return magicdesk_register;
}

io_source_t magicdesk_device = {"Magic Desk", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                                magicdesk_io1_store, nullptr, magicdesk_io1_peek, nullptr, MAGICDESK_ID, 0};
cartmodule_t magicdesk_module = {{"Magic Desk", 1, 1, &magicdesk_device, nullptr, MAGICDESK_ID},
                                 {&magicdesk_device, nullptr}, {}, 0};

const cartmodule_field_t magicdesk_fields[] = {
    {&magicdesk_register, 1},
    {roml_banks, 0x80000},
};
const cartmodule_snapshot_t magicdesk_snapshot = {"CARTMAGICD", 0, 0, magicdesk_fields, 2, nullptr};

}  // namespace

int magicdesk_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x20000, 0x10000, 0x8000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS),
                            &magicdesk_module);
}

int magicdesk_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_banks(fd, rawcart, romcart_ocean_place), &magicdesk_module);
}

void magicdesk_config_setup(BYTE *rawcart)
{
    // 64 banks of 0x2000 bytes are copied whatever the image size, so rawcart must hold 512 KiB.
    memcpy(roml_banks, rawcart, 0x80000);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void magicdesk_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    magicdesk_io1_store(0, 0);
}

ROMCART_MODULE_OPS(magicdesk, magicdesk_module, magicdesk_snapshot)
