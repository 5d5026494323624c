// Ocean: the ROMH window reads the ROML store, so both windows show one bank.

#include "cart/ocean.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Serves an Ocean cartridge whose current bank is held in one register, written through I/O 1 and
// shown in both windows. An attach loads the raw buffer and registers the module, then setup
// passes the buffer to the shared romcart code. Config init selects 16K mode and bank 0.
constexpr int OCEAN_ID = 5;

BYTE ocean_register;

void ocean_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    // Six bits reach banks 0-63: a store of 0xC5 selects bank 5. The kept value also answers peeks
    // and goes into the snapshot.
    ocean_register = value & 0x3f;
    romcart_16k_bank(ocean_register);
}

BYTE ocean_io1_peek(WORD addr)
{
    (void)addr;
    return ocean_register;
}

io_source_t ocean_device = {"Ocean", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                            ocean_io1_store, nullptr, ocean_io1_peek, nullptr, OCEAN_ID, 0};
cartmodule_t ocean_module = {{"Ocean", 1, 1, &ocean_device, nullptr, OCEAN_ID}, {&ocean_device, nullptr}, {}, 0};

const cartmodule_field_t ocean_fields[] = {
    {&ocean_register, 1},
    {roml_banks, 0x80000},
    {romh_banks, 0x20000},
};
const cartmodule_snapshot_t ocean_snapshot = {"CARTOCEAN", 0, 0, ocean_fields, 3, nullptr};

}  // namespace

int ocean_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x80000, 0x40000, 0x20000, 0x8000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS), &ocean_module);
}

int ocean_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_banks(fd, rawcart, romcart_ocean_place),
                            &ocean_module);
}

void ocean_config_setup(BYTE *rawcart)
{
    romcart_ocean_setup(rawcart);
}

void ocean_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
    // Using the store handler keeps the register and the mapped bank equal.
    ocean_io1_store(0, 0);
}

ROMCART_MODULE_OPS(ocean, ocean_module, ocean_snapshot)

BYTE ocean_romh_read(WORD addr)
{
    // Banks are 8 KiB: bank 3 at $A010 reads offset 0x6010.
    return roml_banks[(romh_bank << 13) + (addr & 0x1fff)];
}
