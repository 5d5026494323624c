// Dinamic: reading $DE00-$DE0F selects the bank of that number; nothing answers the read.

#include "cart/dinamic.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Reads of the I/O page double as bank switches: the low address byte is the bank number, and both
// ROM halves follow it. Attaching loads the image into rawcart, and dinamic_config_setup then
// copies it to roml_banks and sets 8K mode. dinamic_config_init sets the mode alone, leaving the
// copied banks in place.
constexpr int DINAMIC_ID = 17;

// Kept over a reset: the power-up configuration does not set it.
BYTE dinamic_register;

BYTE dinamic_io1_read(WORD addr)
{
    // addr is the offset within the page, so $DE05 selects bank 5, while $DE10 and above change
    // nothing.
    if (addr <= 15) {
        cart_romlbank_set_slotmain(addr);
        cart_romhbank_set_slotmain(addr);
        dinamic_register = (BYTE)addr;
    }
    return 0;
}

// Reports the bank without switching it, which a normal read would do.
BYTE dinamic_io1_peek(WORD addr)
{
    (void)addr;
    return dinamic_register;
}

io_source_t dinamic_device = {"Dinamic", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                              nullptr, dinamic_io1_read, dinamic_io1_peek, nullptr, DINAMIC_ID, 0};
cartmodule_t dinamic_module = {{"Dinamic", 1, 0, &dinamic_device, nullptr, DINAMIC_ID}, {&dinamic_device, nullptr}, {}, 0};

const cartmodule_field_t dinamic_fields[] = {
    {&dinamic_register, 1},
    {roml_banks, 0x20000},
};
const cartmodule_snapshot_t dinamic_snapshot = {"CARTDINAMIC", 0, 0, dinamic_fields, 2, nullptr};

long dinamic_place(const crt_chip_header_t *chip)
{
    // Only the low byte of the bank number counts, and the chip must load in page $80. Bank 3
    // lands at 0x6000.
    unsigned int b = chip->bank & 0xff;
    return b > 15 || (chip->start >> 8) != 0x80 ? -1 : (long)(b * ROMCART_BANK_SIZE);
}

}  // namespace

int dinamic_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x20000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS),
                            &dinamic_module);
}

int dinamic_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_banks(fd, rawcart, dinamic_place), &dinamic_module);
}

void dinamic_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x20000);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void dinamic_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

ROMCART_MODULE_OPS(dinamic, dinamic_module, dinamic_snapshot)
