// Game Killer: 8 KiB ROM at $E000 in ultimax mode, the computer's memory everywhere else. The
// second store to an I/O page after power-up or a freeze switches it off.

#include <cstring>

#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

// The counter gk_stores decides whether the cartridge is visible. Power-up and freeze both pass
// through gk_power_up, which clears it and selects ultimax, while stores to either I/O page raise
// it until the mode goes off. gamekiller_peek_mem tests the same counter, so the monitor's view
// follows the mapping. The ROM sits in romh_banks alone and is saved together with the counter.
constexpr int ID = 42;

// Stops at 255: wrapping round would show the ROM to the monitor again.
BYTE gk_stores;

// Both pages share this handler and its counter, so one store to $DE00 and one to $DF00 make two.
void gk_store(WORD, BYTE)
{
    if (gk_stores < 0xff) {
        gk_stores++;
    }
    if (gk_stores >= 2) {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
    }
}

io_source_t gk_io1 = {"Game Killer", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, gk_store, nullptr, nullptr,
                      nullptr, ID, 0};
io_source_t gk_io2 = {"Game Killer", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, gk_store, nullptr, nullptr,
                      nullptr, ID, 0};

cartmodule_t gk_module = {{"Game Killer", 1, 1, &gk_io1, &gk_io2, ID}, {&gk_io1, &gk_io2}, {}, 0};

const cartmodule_field_t gk_fields[] = {
    {&gk_stores, 1},
    {romh_banks, 0x2000},
};
const cartmodule_snapshot_t gk_snapshot = {"CARTGK", 0, 0, gk_fields, 2, nullptr};

void gk_power_up(unsigned int flags)
{
    // Without this, a freeze after the switch-off would start at 2 or more, and the next single
    // store would end it.
    gk_stores = 0;
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, flags);
}

}  // namespace

int gamekiller_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&gk_module, filename, rawcart, 0x2000);
}

int gamekiller_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&gk_module, fd, rawcart, 1, 0x2000, accessfreezer_place_bank0);
}

void gamekiller_config_setup(BYTE *rawcart)
{
    memcpy(romh_banks, rawcart, 0x2000);
    gk_power_up(0);
}

void gamekiller_config_init(void)
{
    gk_power_up(0);
}

void gamekiller_freeze(void)
{
    gk_power_up(CART_WFLAG_RELEASE_NMI);
}

void gamekiller_detach(void)
{
    cartmodule_unregister(&gk_module);
}

int gamekiller_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &gk_snapshot);
}

int gamekiller_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&gk_module, s, &gk_snapshot, apply);
}

int gamekiller_peek_mem(cart_export_lines_t *, WORD addr, BYTE *value)
{
    // Once the count reaches 2 the answer is 0 and *value is untouched. Before that $E123 reads
    // offset $0123 of the ROM.
    if (gk_stores < 2 && addr >= 0xe000) {
        *value = romh_banks[addr & 0x1fff];
        return 1;
    }
    return 0;
}
