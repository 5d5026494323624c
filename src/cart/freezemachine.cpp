// Freeze Machine: one or two 16 KiB ROM banks. Reads of $DE00 and $DF00 themselves switch it;
// with a 32 KiB image every reset starts the other bank. Frozen (and after a $DE00 read) ROMH
// shows at $8000 too.

#include <cstring>

#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/crt.h"

namespace {

constexpr int ID = 46;

BYTE fm_rom_bank;
BYTE fm_romh_at_8000;
BYTE fm_bank_toggle;

BYTE fm_bank_mode(int mode)
{
    return (BYTE)(mode | (fm_rom_bank << CART_BANK_SHIFT));
}

BYTE fm_de00_read(WORD addr)
{
    if ((addr & 0xff) == 0) {
        fm_romh_at_8000 = 1;
        cart_config_changed_slotmain(CART_MODE_OFF, fm_bank_mode(CART_MODE_16K), 0);
    }
    return 0;
}

io_source_t fm_io1 = {"Freeze Machine", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                      accessfreezer_ignore_store, fm_de00_read, accessfreezer_zero_peek, nullptr, ID, 0};
io_source_t fm_io2 = {"Freeze Machine", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0,
                      accessfreezer_ignore_store, accessfreezer_df00_off_read, accessfreezer_zero_peek, nullptr, ID, 0};

cartmodule_t fm_module = {{"Freeze Machine", 1, 1, &fm_io1, &fm_io2, ID}, {&fm_io1, &fm_io2}, {}, 0};

const cartmodule_field_t fm_fields[] = {
    {&fm_rom_bank, 1},
    {&fm_romh_at_8000, 1},
    {&fm_bank_toggle, 1},
    {roml_banks, 0x4000},
    {romh_banks, 0x4000},
};

// The ROM bank indexes the stores at 8 KiB steps and the toggle flips it: both must be 0 or 1.
int fm_check(const BYTE *const *fields)
{
    return fields[0][0] <= 1 && fields[2][0] <= 1 ? 0 : -1;
}

const cartmodule_snapshot_t fm_snapshot = {"CARTFREEZEM", 0, 1, fm_fields, 5, fm_check};

// The raw layout: ROML 0, ROMH 0, ROML 1, ROMH 1.
void fm_copy(const BYTE *rawcart)
{
    for (int n = 0; n < 2; n++) {
        memcpy(roml_banks + n * 0x2000, rawcart + n * 0x4000, 0x2000);
        memcpy(romh_banks + n * 0x2000, rawcart + n * 0x4000 + 0x2000, 0x2000);
    }
}

}  // namespace

int freezemachine_bin_attach(const char *filename, BYTE *rawcart)
{
    fm_bank_toggle = 1;
    if (cartmodule_bin_load(filename, rawcart, 0x8000) < 0) {
        fm_bank_toggle = 0;
        if (cartmodule_bin_load(filename, rawcart, 0x4000) < 0) {
            return -1;
        }
    }
    return cartmodule_register(&fm_module);
}

// Packets of 8 KiB in file order, no header test: two and the end of the file, or four.
int freezemachine_crt_attach(FILE *fd, BYTE *rawcart)
{
    int n = 0;
    for (; n < 4; n++) {
        crt_chip_header_t chip;
        if (crt_read_chip_header(fd, &chip) < 0) {
            break;
        }
        if (crt_read_chip(fd, rawcart + n * 0x2000, 0x2000) < 0) {
            return -1;
        }
    }
    if (n != 2 && n != 4) {
        return -1;
    }
    fm_bank_toggle = n == 4;
    return cartmodule_register(&fm_module);
}

void freezemachine_config_setup(BYTE *rawcart)
{
    fm_rom_bank = fm_bank_toggle;
    fm_romh_at_8000 = 0;
    fm_copy(rawcart);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_8K, 0);
}

void freezemachine_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_OFF, fm_bank_mode(CART_MODE_8K), 0);
}

void freezemachine_reset(void)
{
    if (fm_bank_toggle) {
        fm_rom_bank ^= 1;
    }
    fm_romh_at_8000 = 0;
    cart_config_changed_slotmain(CART_MODE_OFF, fm_bank_mode(CART_MODE_8K), 0);
}

void freezemachine_freeze(void)
{
    fm_romh_at_8000 = 1;
    cart_config_changed_slotmain(CART_MODE_OFF, fm_bank_mode(CART_MODE_ULTIMAX), CART_WFLAG_RELEASE_NMI);
}

void freezemachine_detach(void)
{
    cartmodule_unregister(&fm_module);
}

int freezemachine_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &fm_snapshot);
}

int freezemachine_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&fm_module, s, &fm_snapshot, apply);
}

BYTE freezemachine_roml_read(WORD addr)
{
    const BYTE *rom = fm_romh_at_8000 ? romh_banks : roml_banks;
    return rom[(fm_rom_bank << 13) + (addr & 0x1fff)];
}
