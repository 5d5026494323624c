// Mikro Assembler: 8 KiB at ROML, whose last two pages also show at $DE00 and $DF00; nothing
// switches.

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"

namespace {

// Loads the cartridge's single ROM bank from a raw image or a CRT file, copies it into the ROML
// storage and sets the port to a fixed 8K mode.
constexpr int MIKROASS_ID = 28;

io_source_t mikroass_io1 = {"Mikro Assembler", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, nullptr,
                            iocarts_rom_1e00_read, nullptr, nullptr, MIKROASS_ID, 0};
io_source_t mikroass_io2 = {"Mikro Assembler", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, nullptr,
                            iocarts_rom_1f00_read, nullptr, nullptr, MIKROASS_ID, 0};
cartmodule_t mikroass_module = {{"Mikro Assembler", 1, 0, &mikroass_io1, &mikroass_io2, MIKROASS_ID},
                                {&mikroass_io1, &mikroass_io2}, {}, 0};

// The ROM bank is the one block of data the snapshot lists: there is no register whose state would
// need saving.
const cartmodule_field_t mikroass_fields[] = {
    {roml_banks, ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t mikroass_snapshot = {"CARTMIKROASS", 0, 0, mikroass_fields, 1, nullptr};

}  // namespace

int mikroass_bin_attach(const char *filename, BYTE *rawcart)
{
    return romcart_attached(cartmodule_bin_load(filename, rawcart, ROMCART_BANK_SIZE), &mikroass_module);
}

int mikroass_crt_attach(FILE *fd, BYTE *rawcart)
{
    // One chip of bank size is asked for, and the result goes through romcart_attached with the
    // same module as a raw image.
    return romcart_attached(cartmodule_crt_read(fd, rawcart, 1, ROMCART_BANK_SIZE, iocarts_place_first),
                            &mikroass_module);
}

void mikroass_config_setup(BYTE *rawcart)
{
    // The bank is filled before the mode makes it visible at ROML.
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void mikroass_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

ROMCART_MODULE_OPS(mikroass, mikroass_module, mikroass_snapshot)
