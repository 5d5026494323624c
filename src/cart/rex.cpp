// REX Utility: 8 KiB at ROML; a read of $DF00-$DFBF switches it out, one of $DFC0-$DFFF in. The
// reads never drive the bus.

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"

namespace {

// Attaching loads one 8 KiB bank into the attach buffer and registers the module; setup copies it
// to roml_banks, and from then on reads of the I/O 2 page flip between 8K mode and off without
// touching the bank data.
constexpr int REX_ID = 12;

// Declared ahead because rex_io2 names the handler and the handler writes back into rex_io2.
BYTE rex_io2_read(WORD);

io_source_t rex_io2 = {"REX Utility", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, nullptr,
                       rex_io2_read, romcart_peek_zero, nullptr, REX_ID, 0};
cartmodule_t rex_module = {{"REX Utility", 0, 0, nullptr, &rex_io2, REX_ID}, {&rex_io2, nullptr}, {}, 0};

BYTE rex_io2_read(WORD addr)
{
    rex_io2.answered = 0;
    // The test is on the offset within the page: $DFBF gives 0xbf and switches off, $DFC0 gives
    // 0xc0 and switches on.
    if (addr < 0xc0) {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    } else {
        cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    }
    return 0;
}

const cartmodule_field_t rex_fields[] = {
    {roml_banks, 0x80000},
};
const cartmodule_snapshot_t rex_snapshot = {"CARTREXUTIL", 0, 0, rex_fields, 1, nullptr};

}  // namespace

int rex_bin_attach(const char *filename, BYTE *rawcart)
{
    return romcart_attached(cartmodule_bin_load(filename, rawcart, ROMCART_BANK_SIZE), &rex_module);
}

int rex_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(cartmodule_crt_read(fd, rawcart, 1, ROMCART_BANK_SIZE, iocarts_place_first), &rex_module);
}

void rex_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

// Sets only the mode; the image in roml_banks stays.
void rex_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

ROMCART_MODULE_OPS(rex, rex_module, rex_snapshot)
