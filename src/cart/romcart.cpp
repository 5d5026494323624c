// Shared steps of the bank-switched ROM and EPROM adapter cartridges.

#include "cart/romcart.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "frame/util.h"

// Gives the ROM cartridges their common path from file to bank store. Raw images or CHIP packets
// go into a buffer, the packets at offsets a place rule computes; a successful load registers the
// module, and a setup function splits the buffer over roml_banks and romh_banks and sets the mode.
// The EPROM path loads straight into roml_banks instead, so its setup only picks mode and bank.
int romcart_load_sizes(const char *filename, BYTE *dest, const unsigned int *sizes, unsigned int flags)
{
    for (; *sizes != 0; sizes++) {
        if (util_file_load(filename, dest, *sizes, flags) == 0) {
            return 0;
        }
    }
    return -1;
}

int romcart_crt_read(FILE *fd, BYTE *dest, unsigned long dest_size, unsigned int size, romcart_place_t place,
                     int max_packets)
{
    int count = 0;
    crt_chip_header_t chip;
    // The limit is tested before the header is read, so no packet beyond it is consumed. A failed
    // header read ends the loop normally: a file without packets gives 0, not -1.
    while ((max_packets == 0 || count < max_packets) && crt_read_chip_header(fd, &chip) == 0) {
        long at = place(&chip);
        // The sign is tested before the cast, since -1 + 0x2000 would wrap to 0x1fff and pass the
        // size check. Packets read before a refused one stay in dest.
        if (at < 0 || (unsigned long)at + size > dest_size || crt_read_chip(fd, dest + at, size) < 0) {
            return -1;
        }
        count++;
    }
    return count;
}

int romcart_crt_banks(FILE *fd, BYTE *rawcart, romcart_place_t place)
{
    return romcart_crt_read(fd, rawcart, CART_ATTACH_BUFFER_SIZE, ROMCART_BANK_SIZE, place, 0);
}

BYTE romcart_peek_zero(WORD addr)
{
    (void)addr;
    return 0;
}

int romcart_snapshot_read(struct snapshot_s *s, const cartmodule_snapshot_t *desc, cartmodule_t *m, int apply)
{
    if (cartmodule_snapshot_read(s, desc, apply) < 0) {
        return -1;
    }
    return apply ? cartmodule_register(m) : 0;
}

int romcart_attached(int loaded, cartmodule_t *m)
{
    return loaded < 0 ? -1 : cartmodule_register(m);
}

long romcart_ocean_place(const crt_chip_header_t *chip)
{
    unsigned int b = chip->bank & 0xff;
    unsigned int h = chip->start >> 8;
    // Bank 63 lands at 0x7e000, the last 8 KiB of the 512 KiB that romcart_ocean_setup() copies.
    return b >= 64 || (h != 0x80 && h != 0xa0) ? -1 : (long)(b * ROMCART_BANK_SIZE);
}

void romcart_ocean_setup(const BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x80000);
    // 0x20000 is bank 16, so ROMH bank 0 holds the same data as ROML bank 16.
    memcpy(romh_banks, rawcart + 0x20000, 0x20000);
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

long romcart_supergames_place(const crt_chip_header_t *chip)
{
    unsigned int b = chip->bank & 0xff;
    if ((chip->start >> 8) != 0x80 && (chip->size >> 8) != 0x40 && b > 3) {
        return -1;
    }
    return (long)(b * 0x4000);
}

void romcart_supergames_setup(const BYTE *rawcart)
{
    for (unsigned int k = 0; k < 4; k++) {
        // For k = 1, buffer offset 0x4000 goes to ROML at 0x2000 and 0x6000 to ROMH at 0x2000.
        memcpy(roml_banks + k * ROMCART_BANK_SIZE, rawcart + k * 0x4000, ROMCART_BANK_SIZE);
        memcpy(romh_banks + k * ROMCART_BANK_SIZE, rawcart + k * 0x4000 + ROMCART_BANK_SIZE, ROMCART_BANK_SIZE);
    }
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void romcart_16k_setup(const BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    memcpy(romh_banks, rawcart + ROMCART_BANK_SIZE, ROMCART_BANK_SIZE);
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

void romcart_16k_bank(int bank)
{
    cart_romhbank_set_slotmain(bank);
    cart_romlbank_set_slotmain(bank);
    cart_set_port_exrom_slotmain(1);
    cart_set_port_game_slotmain(1);
    cart_set_port_phi1_slotmain(0);
    cart_set_port_phi2_slotmain(0);
    cart_port_config_changed_slotmain();
}

int romcart_eprom_bin_attach(const char *filename, unsigned long size, cartmodule_t *m)
{
    // The fill comes before the load, so a failed load still leaves the store wiped.
    memset(roml_banks, 0xff, size);
    return romcart_attached(util_file_load(filename, roml_banks, ROMCART_BANK_SIZE, UTIL_FILE_LOAD_SKIP_ADDRESS), m);
}

void romcart_eprom_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    cart_romlbank_set_slotmain(0);
}
