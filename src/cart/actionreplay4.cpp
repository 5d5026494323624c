// Action Replay MK4: 32 KiB ROM in four banks, no RAM; its register inverts the GAME and EXROM
// bits and splits the bank number over bits 0 and 4.

#include <cstring>

#include "cart/actionreplay.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

// While this is 0, register writes are dropped and the $DFxx window gives no answer. Only config
// init, reset and freeze set it again.
BYTE ar4_active;

void ar4_de00_store(WORD, BYTE value)
{
    if (!ar4_active) {
        return;
    }
    // A clear bit 1 pulls GAME and a set bit 3 pulls EXROM. $1B gives mode 0, EXROM alone, and
    // bank 1 | 2 = 3, so the phi2 argument is $0C. $00 gives mode 3, which is ultimax, with bank
    // 0.
    unsigned int mode = ((value & 2) ? 0 : 1) | ((value & 8) ? 0 : 2);
    unsigned int bank = (value & 1) | ((value >> 3) & 2);
    cart_config_changed_slotmain((BYTE)mode, (BYTE)(mode | (bank << 2)), CART_WFLAG_WRITE);
    // Done last, so the write that switches the register off still takes effect itself.
    if (value & 4) {
        ar4_active = 0;
    }
}

io_source_t ar4_io1 = {"Action Replay MK4", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, ar4_de00_store,
                       nullptr, nullptr, nullptr, CARTRIDGE_ACTION_REPLAY4, 0};

BYTE ar4_df00_read(WORD addr);

io_source_t ar4_io2 = {"Action Replay MK4", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, nullptr,
                       ar4_df00_read, nullptr, nullptr, CARTRIDGE_ACTION_REPLAY4, 0};

BYTE ar4_df00_read(WORD addr)
{
    BYTE value = 0;
    // The bank count of 4 matches the 32 KiB image; the answered flag follows ar4_active on each
    // read.
    ar4_io2.answered = ar4_active ? arfamily_rom_window(addr, 4, &value) : 0;
    return value;
}

cartmodule_t ar4_module = {{"Action Replay MK4", 1, 1, &ar4_io1, &ar4_io2, CARTRIDGE_ACTION_REPLAY4},
                           {&ar4_io1, &ar4_io2}, {}, 0};

const cartmodule_field_t ar4_fields[] = {
    {&ar4_active, 1},
    {roml_banks, 0x8000},
};
const cartmodule_snapshot_t ar4_snapshot = {"CARTAR4", 0, 0, ar4_fields, 2, nullptr};

constexpr BYTE BANK1_8K = CART_MODE_8K | (1 << 2);

}  // namespace

int actionreplay4_bin_attach(const char *filename, BYTE *rawcart)
{
    // The module is registered only once the image has loaded, so a failure leaves nothing to undo
    // here.
    if (cartmodule_bin_load(filename, rawcart, 0x8000) < 0) {
        return -1;
    }
    return cartmodule_register(&ar4_module);
}

int actionreplay4_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 4, 0x2000, arfamily_place_4banks) < 0) {
        return -1;
    }
    return cartmodule_register(&ar4_module);
}

void actionreplay4_config_setup(BYTE *rawcart)
{
    arfamily_copy_banks(rawcart, 0x8000, 1);
    cart_config_changed_slotmain(BANK1_8K, BANK1_8K, 0);
}

void actionreplay4_config_init(void)
{
    ar4_active = 1;
    cart_config_changed_slotmain(BANK1_8K, BANK1_8K, 0);
}

void actionreplay4_reset(void)
{
    ar4_active = 1;
}

// The register has no bit for the NMI line, so the freeze lets go of it at once; the edge it
// gave is still taken.
void actionreplay4_freeze(void)
{
    ar4_active = 1;
    // The mode carries no bank bits, so the freeze also selects bank 0.
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
    cartridge_release_freeze();
}

void actionreplay4_detach(void)
{
    cartmodule_unregister(&ar4_module);
}

int actionreplay4_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ar4_snapshot);
}

int actionreplay4_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &ar4_snapshot, apply) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    // The snapshot holds the ROM once, in roml_banks. The ROMH copy has to be rebuilt from it
    // before the module is registered, or ROMH would keep older contents.
    memcpy(romh_banks, roml_banks, 0x8000);
    return cartmodule_register(&ar4_module);
}

BYTE actionreplay4_roml_read(WORD addr)
{
    // Bank 3 and $9FFF give $6000 + $1FFF = $7FFF, the last byte of the 32 KiB.
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}
