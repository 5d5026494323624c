// Freeze Frame: 8 KiB ROM at $8000 and, frozen, at $E000. A read of $DE00 itself maps 16 KiB
// game, a read of $DF00 itself switches it off; nothing else on the pages does anything.

#include <cstring>

#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

// One 8 KiB image is kept twice, in roml_banks and romh_banks, so the same code can appear at
// $8000 or at $E000. Attaching hands ff_module and the raw buffer to the cartmodule helpers, and
// freezeframe_config_setup then fills both stores. From there the mode is the only thing that
// changes: set-up and init pick 8K, a freeze picks ultimax, and the two read handlers pick 16K or
// off.
constexpr int ID = 45;

BYTE ff_de00_read(WORD addr)
{
    if ((addr & 0xff) == 0) {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_16K, 0);
    }
    return 0;
}

// Peeks go to accessfreezer_zero_peek instead of the read handler, so inspecting $DE00 does not
// switch the mode.
io_source_t ff_io1 = {"Freeze Frame", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                      accessfreezer_ignore_store, ff_de00_read, accessfreezer_zero_peek, nullptr, ID, 0};
io_source_t ff_io2 = {"Freeze Frame", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0,
                      accessfreezer_ignore_store, accessfreezer_df00_off_read, accessfreezer_zero_peek, nullptr, ID, 0};

cartmodule_t ff_module = {{"Freeze Frame", 1, 1, &ff_io1, &ff_io2, ID}, {&ff_io1, &ff_io2}, {}, 0};

// ROML alone is saved because ROMH holds the same bytes; the snapshot reader copies it back.
const cartmodule_field_t ff_fields[] = {
    {roml_banks, 0x2000},
};
const cartmodule_snapshot_t ff_snapshot = {"CARTFREEZEF", 0, 0, ff_fields, 1, nullptr};

}  // namespace

long accessfreezer_place_bank0(const cartmodule_chip_t *chip)
{
    // Bank 0 goes to offset 0 and every other bank number gives -1.
    return chip->bank == 0 ? 0 : -1;
}

BYTE accessfreezer_df00_off_read(WORD addr)
{
    if ((addr & 0xff) == 0) {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    }
    return 0;
}

void accessfreezer_ignore_store(WORD, BYTE)
{
}

BYTE accessfreezer_zero_peek(WORD)
{
    return 0;
}

int freezeframe_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&ff_module, filename, rawcart, 0x2000);
}

int freezeframe_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&ff_module, fd, rawcart, 1, 0x2000, accessfreezer_place_bank0);
}

void freezeframe_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x2000);
    // This copy is the one seen at $E000 after a freeze.
    memcpy(romh_banks, rawcart, 0x2000);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_8K, 0);
}

void freezeframe_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_8K, 0);
}

void freezeframe_freeze(void)
{
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI);
}

void freezeframe_detach(void)
{
    cartmodule_unregister(&ff_module);
}

int freezeframe_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ff_snapshot);
}

int freezeframe_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read_register(&ff_module, s, &ff_snapshot, apply) < 0) {
        return -1;
    }
    // With apply 0 the ROMH store must stay as it is.
    if (apply) {
        memcpy(romh_banks, roml_banks, 0x2000);
    }
    return 0;
}
