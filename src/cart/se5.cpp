// Super Explode V5.0: the last page of the current bank is wired to I/O 2, which the cartridge
// always drives; the same page under ROML is left to RAM.

#include "cart/se5.h"

#include <cstring>

#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

constexpr int SE5_ID = 48;
constexpr unsigned int SE5_IO_PAGE = 0x1f00;

void se5_io2_store(WORD addr, BYTE value)
{
    (void)addr;
    cart_romlbank_set_slotmain((value >> 7) & 1);
}

BYTE se5_io2_read(WORD addr)
{
    return roml_banks[(roml_bank << 13) + SE5_IO_PAGE + (addr & 0xff)];
}

// answered stays set: nothing ever clears it for a source that covers its whole page.
io_source_t se5_device = {"Super Explode V5.0", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1,
                          se5_io2_store, se5_io2_read, nullptr, nullptr, SE5_ID, 0};
cartmodule_t se5_module = {{"Super Explode V5.0", 1, 0, nullptr, &se5_device, SE5_ID}, {&se5_device, nullptr}, {}, 0};

const cartmodule_field_t se5_fields[] = {
    {roml_banks, 0x4000},
};
const cartmodule_snapshot_t se5_snapshot = {"CARTSE5", 0, 0, se5_fields, 1, nullptr};

long se5_place(const crt_chip_header_t *chip)
{
    unsigned int b = chip->bank & 0xff;
    return b > 31 ? -1 : (long)(b * ROMCART_BANK_SIZE);
}

}  // namespace

int se5_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x4000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS), &se5_module);
}

// Up to two packets; a file with none attaches an empty image.
int se5_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_read(fd, rawcart, CART_ATTACH_BUFFER_SIZE, ROMCART_BANK_SIZE, se5_place, 2),
                            &se5_module);
}

void se5_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x4000);
    se5_config_init();
}

void se5_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    cart_romlbank_set_slotmain(0);
}

ROMCART_MODULE_OPS(se5, se5_module, se5_snapshot)

BYTE se5_roml_read(WORD addr)
{
    if ((addr & 0x1fff) >= SE5_IO_PAGE) {
        return ram_read(addr);
    }
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}
