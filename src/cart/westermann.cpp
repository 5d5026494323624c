// Westermann Learning: a read of $DF00-$DFFF switches to 8K until the next reset.

#include "cart/westermann.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

constexpr int WESTERMANN_ID = 11;

BYTE westermann_io2_read(WORD addr)
{
    (void)addr;
    // The read itself is the trigger, and its result is a plain 0. Leaving 16K for 8K takes the
    // upper bank out of the map. Further reads just set the same mode again.
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    return 0;
}

// The peek entry is romcart_peek_zero, not the read function, so inspecting the page does not
// switch the mode.
io_source_t westermann_device = {"Westermann Learning", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0,
                                 nullptr, westermann_io2_read, romcart_peek_zero, nullptr, WESTERMANN_ID, 0};
cartmodule_t westermann_module = {{"Westermann Learning", 1, 0, nullptr, &westermann_device, WESTERMANN_ID},
                                  {&westermann_device, nullptr}, {}, 0};

const cartmodule_field_t westermann_fields[] = {
    {roml_banks, ROMCART_BANK_SIZE},
    {romh_banks, ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t westermann_snapshot = {"CARTWEST", 0, 0, westermann_fields, 2, nullptr};

}  // namespace

int westermann_bin_attach(const char *filename, BYTE *rawcart)
{
    // The size list ends with 0, so 16 KiB is the one size tried.
    static const unsigned int sizes[] = {0x4000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS),
                            &westermann_module);
}

// One 16 KiB packet at $8000; further packets are not read.
int westermann_crt_attach(FILE *fd, BYTE *rawcart)
{
    crt_chip_header_t chip;
    // The header is checked before any data is read, and registration comes last, so a refused
    // file leaves nothing registered.
    if (crt_read_chip_header(fd, &chip) < 0 || (chip.start >> 8) != 0x80 || (chip.size >> 8) != 0x40
        || crt_read_chip(fd, rawcart, 0x4000) < 0) {
        return -1;
    }
    return cartmodule_register(&westermann_module);
}

void westermann_config_setup(BYTE *rawcart)
{
    romcart_16k_setup(rawcart);
}

void westermann_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

// Supplies the detach and snapshot functions that the header declares and that are not written out
// here.
ROMCART_MODULE_OPS(westermann, westermann_module, westermann_snapshot)
