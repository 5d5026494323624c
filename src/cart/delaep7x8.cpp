// Dela EP7x8: the base ROM and seven 8 KiB EPROMs; the highest 0 bit of the value at $DE00 is
// the bank, 0xFF switches the cartridge off.

#include "cart/delaep7x8.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"

namespace {

// Writes to $DE00-$DEFF pick one of eight banks held in roml_banks or turn the cartridge lines
// off, and the last bank picked is kept for peeks and snapshots. Attaching fills roml_banks
// itself, so the configuration calls that follow take nothing from rawcart. One module record and
// one snapshot table tie the I/O device to the shared romcart helpers.
constexpr int DELAEP7X8_ID = 25;
constexpr unsigned long DELAEP7X8_STORE = 0x10000;

BYTE delaep7x8_register;

void delaep7x8_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    if (value == 0xff) {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_WRITE);
        return;
    }
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, CART_WFLAG_WRITE);
    // Scans down from bit 7 and stops at the first 0 bit: 0xBF gives bank 6, 0xFE gives bank 0.
    // The 0xFF case has returned above, so a 0 bit exists and bank stays at 0 or higher.
    int bank = 7;
    while (value & (1 << bank)) {
        bank--;
    }
    cart_romlbank_set_slotmain(bank);
    delaep7x8_register = (BYTE)bank;
}

BYTE delaep7x8_io1_peek(WORD addr)
{
    (void)addr;
    return delaep7x8_register;
}

io_source_t delaep7x8_device = {"Dela EP7x8", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                                delaep7x8_io1_store, nullptr, delaep7x8_io1_peek, nullptr, DELAEP7X8_ID, 0};
cartmodule_t delaep7x8_module = {{"Dela EP7x8", 1, 0, &delaep7x8_device, nullptr, DELAEP7X8_ID},
                                 {&delaep7x8_device, nullptr}, {}, 0};

const cartmodule_field_t delaep7x8_fields[] = {
    {&delaep7x8_register, 1},
    {roml_banks, DELAEP7X8_STORE},
};
const cartmodule_snapshot_t delaep7x8_snapshot = {"CARTDELAEP7X8", 0, 0, delaep7x8_fields, 2, nullptr};

long delaep7x8_place(const crt_chip_header_t *chip)
{
    return chip->size != ROMCART_BANK_SIZE || chip->bank > 7 ? -1 : (long)(chip->bank * ROMCART_BANK_SIZE);
}

}  // namespace

int delaep7x8_bin_attach(const char *filename, BYTE *rawcart)
{
    (void)rawcart;
    return romcart_eprom_bin_attach(filename, DELAEP7X8_STORE, &delaep7x8_module);
}

int delaep7x8_crt_attach(FILE *fd, BYTE *rawcart)
{
    (void)rawcart;
    // Banks for which the file has no chip then read as 0xFF, like an erased EPROM.
    memset(roml_banks, 0xff, DELAEP7X8_STORE);
    return romcart_attached(
        romcart_crt_read(fd, roml_banks, DELAEP7X8_STORE, ROMCART_BANK_SIZE, delaep7x8_place, 0), &delaep7x8_module);
}

void delaep7x8_config_setup(BYTE *rawcart)
{
    (void)rawcart;
    romcart_eprom_config_init();
}

void delaep7x8_config_init(void)
{
    romcart_eprom_config_init();
}

ROMCART_MODULE_OPS(delaep7x8, delaep7x8_module, delaep7x8_snapshot)
