// Comal 80: only the values 0x80-0x83 at $DE00 select a 16 KiB bank; the lines stay.

#include "cart/comal80.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Switches four 16 KiB banks by a write to $DE00-$DEFF. A bank is split between the two ROM
// windows, so one number goes to both the ROML and the ROMH selection. Either attach function
// fills the raw buffer and registers the module; the config functions then take over the buffer
// and set 16K mode.
constexpr int COMAL80_ID = 21;

// Kept over a reset: the power-up configuration does not set it.
BYTE comal80_register;

void comal80_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    if (value >= 0x80 && value <= 0x83) {
        // 0x82 selects bank 2 in both windows. The register keeps the bare number, so a peek shows
        // 2 and not 0x82.
        comal80_register = value & 3;
        cart_romlbank_set_slotmain(comal80_register);
        cart_romhbank_set_slotmain(comal80_register);
    }
}

BYTE comal80_io1_peek(WORD addr)
{
    (void)addr;
    return comal80_register;
}

io_source_t comal80_device = {"Comal 80", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                              comal80_io1_store, nullptr, comal80_io1_peek, nullptr, COMAL80_ID, 0};
cartmodule_t comal80_module = {{"Comal 80", 1, 1, &comal80_device, nullptr, COMAL80_ID}, {&comal80_device, nullptr}, {}, 0};

// Four banks of 8 KiB per window make 0x8000 bytes in each store.
const cartmodule_field_t comal80_fields[] = {
    {&comal80_register, 1},
    {roml_banks, 0x8000},
    {romh_banks, 0x8000},
};
const cartmodule_snapshot_t comal80_snapshot = {"CARTCOMAL", 0, 0, comal80_fields, 3, nullptr};

}  // namespace

int comal80_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x10000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS),
                            &comal80_module);
}

int comal80_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_read(fd, rawcart, CART_ATTACH_BUFFER_SIZE, 0x4000, romcart_supergames_place, 0),
                            &comal80_module);
}

void comal80_config_setup(BYTE *rawcart)
{
    romcart_supergames_setup(rawcart);
}

void comal80_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

ROMCART_MODULE_OPS(comal80, comal80_module, comal80_snapshot)
