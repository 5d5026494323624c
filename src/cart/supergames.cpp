// Super Games: bank and mode in one register at $DF00; the value 0x0C switches it off.

#include "cart/supergames.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Switches four 16 KiB banks, each split into a ROML and a ROMH half, through a write register in
// the $DF00 page. A store moves both halves together, sets the EXROM and GAME lines, then applies
// the result. The attach functions fill rawcart, which supergames_config_setup hands on for
// unpacking.
constexpr int SUPERGAMES_ID = 8;

// Kept over a reset: the power-up configuration does not set it.
BYTE supergames_register;

void supergames_io2_store(WORD addr, BYTE value)
{
    (void)addr;
    // Just the bank bits are kept, so a peek does not show the mode: after 0x06 it returns 2.
    supergames_register = value & 3;
    cart_romlbank_set_slotmain(supergames_register);
    cart_romhbank_set_slotmain(supergames_register);
    cart_set_port_exrom_slotmain(1);
    // Here 1 asserts a line: value 2 gives bank 2 in 16K mode, value 6 the same bank in 8K mode.
    cart_set_port_game_slotmain((value & 4) ? 0 : 1);
    // The whole byte is compared, so 0x0D does not switch off but selects bank 1 in 8K mode.
    if (value == 0x0c) {
        cart_set_port_exrom_slotmain(0);
        cart_set_port_game_slotmain(0);
    }
    // Comes last, once the banks and both lines have their final values.
    cart_port_config_changed_slotmain();
}

BYTE supergames_io2_peek(WORD addr)
{
    (void)addr;
    return supergames_register;
}

io_source_t supergames_device = {"Super Games", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0,
                                 supergames_io2_store, nullptr, supergames_io2_peek, nullptr, SUPERGAMES_ID, 0};
cartmodule_t supergames_module = {{"Super Games", 1, 1, nullptr, &supergames_device, SUPERGAMES_ID},
                                  {&supergames_device, nullptr}, {}, 0};

const cartmodule_field_t supergames_fields[] = {
    {&supergames_register, 1},
    {roml_banks, 0x8000},
    {romh_banks, 0x8000},
};
const cartmodule_snapshot_t supergames_snapshot = {"CARTSUPERGAMES", 0, 0, supergames_fields, 3, nullptr};

}  // namespace

int supergames_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x10000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS),
                            &supergames_module);
}

int supergames_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_read(fd, rawcart, CART_ATTACH_BUFFER_SIZE, 0x4000, romcart_supergames_place, 0),
                            &supergames_module);
}

void supergames_config_setup(BYTE *rawcart)
{
    romcart_supergames_setup(rawcart);
}

void supergames_config_init(void)
{
    // Bypasses the register store, so a peek can still return the earlier bank although bank 0 is
    // mapped.
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

ROMCART_MODULE_OPS(supergames, supergames_module, supergames_snapshot)
