// Structured BASIC: the address of any access to $DE00-$DEFF selects the mode, read or write alike.

#include "cart/stb.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Serves a 16 KiB image as two 8 KiB ROML banks and lets I/O accesses pick bank 0, bank 1 or off.
// The attach functions fill rawcart and register stb_module; stb_config_setup needs that filled
// buffer to load roml_banks. No latch is kept here, so the snapshot fields hold just the ROM.
constexpr int STB_ID = 22;

void stb_io1_store(WORD addr, BYTE value)
{
    (void)value;
    // Only the low two address bits count, so the choice repeats every four bytes: $DE06 gives 2
    // and selects bank 1, $DE04 gives 0 and selects bank 0.
    switch (addr & 3) {
    case 2:
        cart_config_changed_slotmain(1 << CART_BANK_SHIFT, 1 << CART_BANK_SHIFT, 0);
        break;
    case 3:
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
        break;
    default:
        cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
        break;
    }
}

BYTE stb_io1_read(WORD addr)
{
    // The 0 is a dummy, as the store ignores its value.
    stb_io1_store(addr, 0);
    return 0;
}

io_source_t stb_device = {"Structured BASIC", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                          stb_io1_store, stb_io1_read, romcart_peek_zero, nullptr, STB_ID, 0};
cartmodule_t stb_module = {{"Structured BASIC", 1, 0, &stb_device, nullptr, STB_ID}, {&stb_device, nullptr}, {}, 0};

const cartmodule_field_t stb_fields[] = {
    {roml_banks, 0x4000},
};
const cartmodule_snapshot_t stb_snapshot = {"CARTSTB", 0, 0, stb_fields, 1, nullptr};

long stb_place(const crt_chip_header_t *chip)
{
    unsigned int b = chip->bank & 0xff;
    if ((chip->start >> 8) != 0x80 && (chip->size >> 8) != 0x20 && b > 1) {
        return -1;
    }
    return (long)(b * ROMCART_BANK_SIZE);
}

}  // namespace

// The image is 16 KiB exactly: no load address is taken off.
int stb_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x4000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_RAW), &stb_module);
}

int stb_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_banks(fd, rawcart, stb_place), &stb_module);
}

void stb_config_setup(BYTE *rawcart)
{
    // Bank n starts at n * 0x2000 in both buffers, so one copy fills both banks.
    memcpy(roml_banks, rawcart, 0x4000);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void stb_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

ROMCART_MODULE_OPS(stb, stb_module, stb_snapshot)
