// Warp Speed: 16 KiB; a store to $DE00-$DEFF switches it in as a 16K game, one to $DF00-$DFFF
// out, and both pages always show the last two pages of its ROML.

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"

namespace {

constexpr int WARPSPEED_ID = 16;

void warpspeed_io1_store(WORD, BYTE)
{
    // The address and value play no part: any store in the page has this effect. The write flag
    // marks a change caused by a store; warpspeed_config_init passes 0.
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, CART_WFLAG_WRITE);
}

void warpspeed_io2_store(WORD, BYTE)
{
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_WRITE);
}

io_source_t warpspeed_io1 = {"Warp Speed", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, warpspeed_io1_store,
                             iocarts_rom_1e00_read, nullptr, nullptr, WARPSPEED_ID, 0};
io_source_t warpspeed_io2 = {"Warp Speed", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, warpspeed_io2_store,
                             iocarts_rom_1f00_read, nullptr, nullptr, WARPSPEED_ID, 0};
cartmodule_t warpspeed_module = {{"Warp Speed", 1, 0, &warpspeed_io1, &warpspeed_io2, WARPSPEED_ID},
                                 {&warpspeed_io1, &warpspeed_io2}, {}, 0};

// The 16 KiB image is split into two 8 KiB banks, so a snapshot needs both. The count in the
// snapshot record must match this list.
const cartmodule_field_t warpspeed_fields[] = {
    {roml_banks, ROMCART_BANK_SIZE},
    {romh_banks, ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t warpspeed_snapshot = {"CARTWARP", 0, 0, warpspeed_fields, 2, nullptr};

// Accepts a single layout: load address high byte 0x80 and size high byte 0x40, that is 16 KiB at
// $8000, which goes to offset 0 of the buffer. Any other packet gives -1.
long warpspeed_place(const cartmodule_chip_t *chip)
{
    return chip->load_hi == 0x80 && chip->size_hi == 0x40 ? 0 : -1;
}

}  // namespace

int warpspeed_bin_attach(const char *filename, BYTE *rawcart)
{
    return romcart_attached(cartmodule_bin_load(filename, rawcart, 0x4000), &warpspeed_module);
}

int warpspeed_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(cartmodule_crt_read(fd, rawcart, 1, 0x4000, warpspeed_place), &warpspeed_module);
}

void warpspeed_config_setup(BYTE *rawcart)
{
    romcart_16k_setup(rawcart);
}

void warpspeed_config_init(void)
{
    // Starts switched in, so the image is visible until a store to the $DF00 page turns it off.
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

ROMCART_MODULE_OPS(warpspeed, warpspeed_module, warpspeed_snapshot)
