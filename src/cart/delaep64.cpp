// Dela EP64: the base ROM and eight 8 KiB or two 32 KiB EPROMs. The board decodes any access to
// $DE00-$DEFF, so a read latches whatever is on the bus.

#include "cart/delaep64.h"

#include <cstring>

#include "c64/c64hooks.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"

namespace {

// Maps the base ROM or one of eight EPROM banks of 8 KiB into ROML. Writes, reads and both config
// functions meet in delaep64_select, which sets the mode, the bank and the register. The CRT
// reader fills roml_banks directly, so the raw buffer goes unused.
constexpr int DELAEP64_ID = 24;
// Nine banks of 0x2000 bytes: the base ROM and 64 KiB of EPROM.
constexpr unsigned long DELAEP64_STORE = 0x12000;

BYTE delaep64_register;

void delaep64_select(BYTE value, unsigned int wflag)
{
    BYTE mode = (value & 0x80) ? CART_MODE_OFF : CART_MODE_8K;
    cart_config_changed_slotmain(mode, mode, wflag);
    // Bits 0-1 count in fours and bits 4-5 within them. The value 0x11 gives n = 5 and bank 2,
    // 0x32 gives n = 11 and bank 8; n below 4 or above 11 falls back to the base ROM.
    int n = (value & 3) * 4 + ((value >> 4) & 3);
    int bank = n >= 4 && n <= 11 ? n - 3 : 0;
    cart_romlbank_set_slotmain(bank);
    delaep64_register = (BYTE)bank;
}

void delaep64_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    delaep64_select(value, CART_WFLAG_WRITE);
}

BYTE delaep64_io1_read(WORD addr)
{
    (void)addr;
    // The byte from the VIC-II's phase stands in for the written value, so a read can switch
    // banks. The peek below leaves the selection alone.
    delaep64_select(vicii_read_phi1(), 0);
    return 0;
}

BYTE delaep64_io1_peek(WORD addr)
{
    (void)addr;
    return delaep64_register;
}

io_source_t delaep64_device = {"Dela EP64", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                               delaep64_io1_store, delaep64_io1_read, delaep64_io1_peek, nullptr, DELAEP64_ID, 0};
cartmodule_t delaep64_module = {{"Dela EP64", 1, 0, &delaep64_device, nullptr, DELAEP64_ID},
                                {&delaep64_device, nullptr}, {}, 0};

const cartmodule_field_t delaep64_fields[] = {
    {&delaep64_register, 1},
    {roml_banks, DELAEP64_STORE},
};
const cartmodule_snapshot_t delaep64_snapshot = {"CARTDELAEP64", 0, 0, delaep64_fields, 2, nullptr};

}  // namespace

int delaep64_bin_attach(const char *filename, BYTE *rawcart)
{
    (void)rawcart;
    return romcart_eprom_bin_attach(filename, DELAEP64_STORE, &delaep64_module);
}

// The base ROM, then EPROMs all of 8 or all of 32 KiB, numbered from 1.
int delaep64_crt_attach(FILE *fd, BYTE *rawcart)
{
    (void)rawcart;
    memset(roml_banks, 0xff, DELAEP64_STORE);
    crt_chip_header_t chip;
    if (crt_read_chip_header(fd, &chip) < 0 || chip.size != ROMCART_BANK_SIZE
        || crt_read_chip(fd, roml_banks, ROMCART_BANK_SIZE) < 0) {
        return -1;
    }
    unsigned int eprom_size = 0;
    while (crt_read_chip_header(fd, &chip) == 0) {
        unsigned int size = chip.size;
        // The first EPROM fixes the size; a later one of the other size refuses the file.
        if ((size != 0x2000 && size != 0x8000) || (eprom_size != 0 && size != eprom_size)) {
            return -1;
        }
        eprom_size = size;
        unsigned int last = size == 0x2000 ? 8 : 2;
        // Bank 2 of 32 KiB starts at 0x2000 + 0x8000 = 0xA000 and ends exactly at the store's
        // 0x12000.
        long at = 0x2000 + (long)size * ((long)chip.bank - 1);
        if (chip.bank > last || at < 0 || crt_read_chip(fd, roml_banks + at, size) < 0) {
            return -1;
        }
    }
    return cartmodule_register(&delaep64_module);
}

void delaep64_config_setup(BYTE *rawcart)
{
    (void)rawcart;
    // The value 0 gives n = 0: the base ROM in 8K mode.
    delaep64_select(0, 0);
}

void delaep64_config_init(void)
{
    delaep64_select(0, 0);
}

ROMCART_MODULE_OPS(delaep64, delaep64_module, delaep64_snapshot)
