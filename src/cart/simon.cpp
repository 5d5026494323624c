// Simons' BASIC: any read of $DE00-$DEFF hides ROMH (8K), any write shows it again (16K).

#include "cart/simon.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

constexpr int SIMON_ID = 4;

void simon_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, CART_WFLAG_WRITE);
}

BYTE simon_io1_read(WORD addr)
{
    (void)addr;
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    return 0;
}

// The peek has its own handler, since going through simon_io1_read would hide ROMH just by
// looking.
io_source_t simon_device = {"Simons' BASIC", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                            simon_io1_store, simon_io1_read, romcart_peek_zero, nullptr, SIMON_ID, 0};
cartmodule_t simon_module = {{"Simons' BASIC", 1, 1, &simon_device, nullptr, SIMON_ID}, {&simon_device, nullptr}, {}, 0};

const cartmodule_field_t simon_fields[] = {
    {roml_banks, ROMCART_BANK_SIZE},
    {romh_banks, ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t simon_snapshot = {"CARTSIMON", 0, 0, simon_fields, 2, nullptr};

}  // namespace

int simon_bin_attach(const char *filename, BYTE *rawcart)
{
    // The only size taken is 16 KiB; the zero ends the list.
    static const unsigned int sizes[] = {0x4000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS), &simon_module);
}

// Exactly two packets, at $8000 and $A000 in either order; what follows is not read.
int simon_crt_attach(FILE *fd, BYTE *rawcart)
{
    for (int i = 0; i < 2; i++) {
        crt_chip_header_t chip;
        if (crt_read_chip_header(fd, &chip) < 0) {
            return -1;
        }
        // Only the page counts. $A000 gives 0xa0 and the offset (0xa0 - 0x80) * 0x100 = 0x2000,
        // the second 8 KiB. The test stands before the read because any other page could put the
        // data outside the 16 KiB.
        unsigned int h = chip.start >> 8;
        if ((h != 0x80 && h != 0xa0) || crt_read_chip(fd, rawcart + (h - 0x80) * 0x100, ROMCART_BANK_SIZE) < 0) {
            return -1;
        }
    }
    // Registered only after both packets are in, so a failed read leaves nothing to undo.
    return cartmodule_register(&simon_module);
}

void simon_config_setup(BYTE *rawcart)
{
    romcart_16k_setup(rawcart);
}

void simon_config_init(void)
{
    // Starts with ROMH shown, as after a write to the I/O page.
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

ROMCART_MODULE_OPS(simon, simon_module, simon_snapshot)
