// Zaxxon: the board's address line A12 of a ROML read latches the ROMH bank.

#include "cart/zaxxon.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

constexpr int ZAXXON_ID = 18;

cartmodule_t zaxxon_module = {{"Zaxxon", 1, 1, nullptr, nullptr, ZAXXON_ID}, {nullptr, nullptr}, {}, 0};

const cartmodule_field_t zaxxon_fields[] = {
    {roml_banks, ROMCART_BANK_SIZE},
    {romh_banks, 0x4000},
};
const cartmodule_snapshot_t zaxxon_snapshot = {"CARTZAXXON", 0, 0, zaxxon_fields, 2, nullptr};

// A ROMH packet: $A000, 8 KiB, at (bank + 1) x 8 KiB. The bank is a 16-bit field; one whose data
// would end past the attach buffer is refused.
int zaxxon_romh_packet(FILE *fd, BYTE *rawcart)
{
    crt_chip_header_t chip;
    if (crt_read_chip_header(fd, &chip) < 0 || (chip.start >> 8) != 0xa0 || (chip.size >> 8) != 0x20) {
        return -1;
    }
    unsigned long at = ((unsigned long)chip.bank + 1) * ROMCART_BANK_SIZE;
    if (at + ROMCART_BANK_SIZE > CART_ATTACH_BUFFER_SIZE) {
        return -1;
    }
    return crt_read_chip(fd, rawcart + at, ROMCART_BANK_SIZE);
}

}  // namespace

// 24 KiB as they are; 20 KiB with the 4 KiB ROML shown twice.
int zaxxon_bin_attach(const char *filename, BYTE *rawcart)
{
    if (util_file_load(filename, rawcart, 0x6000, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        if (util_file_load(filename, rawcart, 0x5000, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
            return -1;
        }
        memmove(rawcart + 0x1000, rawcart, 0x5000);
    }
    return cartmodule_register(&zaxxon_module);
}

// Exactly three packets: ROML of 4 or 8 KiB, then two ROMH banks.
int zaxxon_crt_attach(FILE *fd, BYTE *rawcart)
{
    crt_chip_header_t chip;
    if (crt_read_chip_header(fd, &chip) < 0 || (chip.start >> 8) != 0x80) {
        return -1;
    }
    unsigned int pages = chip.size >> 8;
    if ((pages != 0x10 && pages != 0x20) || crt_read_chip(fd, rawcart, pages << 8) < 0) {
        return -1;
    }
    if (pages == 0x10) {
        memcpy(rawcart + 0x1000, rawcart, 0x1000);
    }
    if (zaxxon_romh_packet(fd, rawcart) < 0 || zaxxon_romh_packet(fd, rawcart) < 0) {
        return -1;
    }
    return cartmodule_register(&zaxxon_module);
}

void zaxxon_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    memcpy(romh_banks, rawcart + ROMCART_BANK_SIZE, 0x4000);
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

void zaxxon_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

ROMCART_MODULE_OPS(zaxxon, zaxxon_module, zaxxon_snapshot)

BYTE zaxxon_roml_read(WORD addr)
{
    romh_bank = (addr >> 12) & 1;
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

int zaxxon_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value)
{
    (void)lines;
    if (addr >= 0x8000 && addr <= 0x9fff) {
        *value = roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
        return 1;
    }
    if (addr >= 0xa000 && addr <= 0xbfff) {
        *value = romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
        return 1;
    }
    return 0;
}
