// Prophet64: 32 banks of 8 KiB at $DF00, bit 5 off. The bank lives only in the port's own
// snapshot module.

#include "cart/p64.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Runs a 256 KiB cartridge in 8K mode, switched by a single store handler at I/O 2 that sets both
// the mode and the ROML bank. The attach calls fill the raw buffer and register the module; setup
// then copies the buffer into roml_banks and starts at bank 0.
constexpr int P64_ID = 43;

void p64_io2_store(WORD addr, BYTE value)
{
    (void)addr;
    // The bank is set even when bit 5 turns the cartridge off: 0x23 gives mode off with bank 3
    // selected.
    BYTE mode = (value & 0x20) ? CART_MODE_OFF : CART_MODE_8K;
    cart_config_changed_slotmain(mode, mode, 0);
    cart_romlbank_set_slotmain(value & 0x1f);
}

io_source_t p64_device = {"Prophet64", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0,
                          p64_io2_store, nullptr, nullptr, nullptr, P64_ID, 0};
cartmodule_t p64_module = {{"Prophet64", 1, 0, nullptr, &p64_device, P64_ID}, {&p64_device, nullptr}, {}, 0};

const cartmodule_field_t p64_fields[] = {
    {roml_banks, 0x40000},
};
const cartmodule_snapshot_t p64_snapshot = {"CARTP64", 0, 0, p64_fields, 1, nullptr};

long p64_place(const crt_chip_header_t *chip)
{
    // Only the low byte of the bank counts, so 0x0105 is bank 5; 32 and above give -1, as no room
    // is left in the image.
    unsigned int b = chip->bank & 0xff;
    return b >= 32 ? -1 : (long)(b * ROMCART_BANK_SIZE);
}

}  // namespace

int p64_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x40000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS), &p64_module);
}

// After the 32nd packet the rest of the file is not read.
int p64_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_read(fd, rawcart, CART_ATTACH_BUFFER_SIZE, ROMCART_BANK_SIZE, p64_place, 32),
                            &p64_module);
}

void p64_config_setup(BYTE *rawcart)
{
    // Copies a fixed 256 KiB, so rawcart must hold at least that much.
    memcpy(roml_banks, rawcart, 0x40000);
    p64_config_init();
}

void p64_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    cart_romlbank_set_slotmain(0);
}

ROMCART_MODULE_OPS(p64, p64_module, p64_snapshot)
