// The Final Cartridge III: 64 KiB ROM in four 16 KiB banks; the register at $DFFF sets mode and
// bank and drives the NMI line with bit 6 (active low). Bit 7 hides the register until reset.

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/finalcart.h"

#include <cstring>

namespace {

// Splits each 16 KiB bank into an 8 KiB half in roml_banks and one in romh_banks, and picks the
// half through the shared roml_bank. A register store turns its value into mode, bank and NMI
// flags for cart_config_changed_slotmain; the I/O pages and the ROML read then follow the selected
// bank. fc3_enabled decides whether the register still listens, and start-up and freeze set it
// again.
BYTE fc3_enabled = 1;

BYTE fc3_de00_read(WORD addr)
{
    // In bank 2, $DE10 reads offset $4000 + $1E00 + $10 = $5E10.
    return roml_banks[(roml_bank << 13) + 0x1e00 + (addr & 0xff)];
}

BYTE fc3_df00_read(WORD addr)
{
    return roml_banks[(roml_bank << 13) + 0x1f00 + (addr & 0xff)];
}

void fc3_df00_store(WORD addr, BYTE value)
{
    // Other addresses of the page are ignored, and so are stores while the register is hidden.
    if ((addr & 0xff) != 0xff || !fc3_enabled) {
        return;
    }
    // The store that hides the register still takes full effect: $C1 selects bank 1 and then locks
    // it.
    fc3_enabled = (value & 0x80) ? 0 : 1;
    // Bit 5 works inverted and bit 4 directly. For $53 the mode is 1 | 2 = 3 and the bank 3, so
    // config becomes 3 | 12 = 15.
    unsigned int mode = ((value & 0x20) ? 0 : 1) | ((value & 0x10) ? 2 : 0);
    unsigned int flags = CART_WFLAG_WRITE | ((value & 0x40) ? CART_WFLAG_RELEASE_NMI : CART_WFLAG_NMI_ONLY);
    BYTE config = (BYTE)(mode | ((value & 3) << 2));
    cart_config_changed_slotmain(config, config, flags);
}

io_source_t fc3_io1 = {"The Final Cartridge III", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, nullptr,
                       fc3_de00_read, nullptr, nullptr, CARTRIDGE_FINAL_III, 0};
io_source_t fc3_io2 = {"The Final Cartridge III", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, fc3_df00_store,
                       fc3_df00_read, nullptr, nullptr, CARTRIDGE_FINAL_III, 0};

cartmodule_t fc3_module = {{"The Final Cartridge III", 1, 0, &fc3_io1, &fc3_io2, CARTRIDGE_FINAL_III},
                           {&fc3_io1, &fc3_io2}, {}, 0};

const cartmodule_field_t fc3_fields[] = {
    {&fc3_enabled, 1},
    {roml_banks, 0x8000},
    {romh_banks, 0x8000},
};
const cartmodule_snapshot_t fc3_snapshot = {"CARTFC3", 0, 0, fc3_fields, 3, nullptr};

long fc3_place(const cartmodule_chip_t *chip)
{
    // Bank 3 lands at $C000; higher bank numbers are refused.
    return chip->bank < 4 ? (long)chip->bank * 0x4000 : -1;
}

}  // namespace

int final_v3_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, 0x10000) < 0) {
        return -1;
    }
    return cartmodule_register(&fc3_module);
}

int final_v3_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 4, 0x4000, fc3_place) < 0) {
        return -1;
    }
    return cartmodule_register(&fc3_module);
}

void final_v3_config_setup(BYTE *rawcart)
{
    for (unsigned int n = 0; n < 4; n++) {
        // The image alternates the halves, the arrays do not: for bank 1, $4000-$5FFF goes to ROML
        // offset $2000 and $6000-$7FFF to ROMH offset $2000.
        memcpy(roml_banks + n * 0x2000, rawcart + n * 0x4000, 0x2000);
        memcpy(romh_banks + n * 0x2000, rawcart + n * 0x4000 + 0x2000, 0x2000);
    }
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

void final_v3_config_init(void)
{
    fc3_enabled = 1;
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

// Ultimax for the CPU in the bank selected before; the NMI stays raised until the program
// writes bit 6.
void final_v3_freeze(void)
{
    // Without this, a program that had hidden the register would leave the freezer unable to write
    // bit 6.
    fc3_enabled = 1;
    cart_config_changed_slotmain(CART_MODE_OFF, (BYTE)(CART_MODE_ULTIMAX | (roml_bank << 2)), 0);
}

void final_v3_detach(void)
{
    cartmodule_unregister(&fc3_module);
}

int final_v3_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &fc3_snapshot);
}

int final_v3_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &fc3_snapshot, apply) < 0) {
        return -1;
    }
    // A check with apply 0 ends without registering the module.
    return apply ? cartmodule_register(&fc3_module) : 0;
}

BYTE final_v3_roml_read(WORD addr)
{
    // Bank 1 at $8000 reads offset $2000.
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}
