// Diashow-Maker: 8 KiB ROM in 8 KiB game mode, switched off by an access to $DE00 itself. Its
// freeze only maps the ROM again: the NMI comes through the Kernal's handler, which enters the
// cartridge by its CBM80 warm-start vector.

#include <cstring>

#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

constexpr int ID = 52;

void dsm_switch(WORD addr)
{
    if ((addr & 0xff) == 0) {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    }
}

BYTE dsm_de00_read(WORD addr)
{
    dsm_switch(addr);
    return 0;
}

void dsm_de00_store(WORD addr, BYTE)
{
    dsm_switch(addr);
}

io_source_t dsm_io1 = {"Diashow-Maker", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, dsm_de00_store,
                       dsm_de00_read, accessfreezer_zero_peek, nullptr, ID, 0};

cartmodule_t dsm_module = {{"Diashow-Maker", 1, 1, &dsm_io1, nullptr, ID}, {&dsm_io1, nullptr}, {}, 0};

const cartmodule_field_t dsm_fields[] = {
    {roml_banks, 0x2000},
};
const cartmodule_snapshot_t dsm_snapshot = {"CARTDSM", 0, 0, dsm_fields, 1, nullptr};

}  // namespace

int dsm_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&dsm_module, filename, rawcart, 0x2000);
}

int dsm_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&dsm_module, fd, rawcart, 1, 0x2000, accessfreezer_place_bank0);
}

void dsm_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x2000);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void dsm_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void dsm_freeze(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, CART_WFLAG_RELEASE_NMI);
}

void dsm_detach(void)
{
    cartmodule_unregister(&dsm_module);
}

int dsm_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &dsm_snapshot);
}

int dsm_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&dsm_module, s, &dsm_snapshot, apply);
}
