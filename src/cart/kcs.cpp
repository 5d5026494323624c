// KCS Power Cartridge: 16 KiB ROM (ROML and ROMH) and 128 bytes of RAM at $DF00, mirrored at
// $DF80. The I/O pages switch it by the offset's bits 1 and 7; frozen, it holds the NMI until
// the next read of $DF80-$DFFF.

#include <cstring>

#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

// Maps 16 KiB of ROM through the main slot and lets I/O accesses change the mapping as a side
// effect. An attach fills a raw buffer, the setup copies it to roml_banks and romh_banks, and from
// then on the handlers of the two I/O pages choose between 8K, 16K, ultimax and off. They share
// kcs_frozen: while it is set, stores to $DF00-$DFFF leave the mapping as it is. The peek handlers
// return the same bytes as the reads without touching the mapping.
constexpr int ID = 2;

BYTE kcs_frozen;

// The mirror comes from dropping bit 7: $DF05 and $DF85 both give cell 0x1f05.
BYTE &kcs_ram(WORD addr)
{
    return export_ram0[0x1f00 + (addr & 0x7f)];
}

BYTE kcs_de00_peek(WORD addr)
{
    return roml_banks[0x1e00 + (addr & 0xff)];
}

BYTE kcs_de00_read(WORD addr)
{
    // $DE00 gives 8K, $DE02 turns the ROM off. The byte returned below comes straight from the
    // array, so the new mode does not affect it.
    BYTE mode = (addr & 2) ? CART_MODE_OFF : CART_MODE_8K;
    cart_config_changed_slotmain(mode, mode, 0);
    kcs_frozen = 0;
    return kcs_de00_peek(addr);
}

void kcs_de00_store(WORD, BYTE)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, CART_WFLAG_WRITE);
    kcs_frozen = 0;
}

BYTE kcs_df00_peek(WORD addr)
{
    return kcs_ram(addr);
}

BYTE kcs_df00_read(WORD addr)
{
    // Entering ultimax here sets the flag as a freeze does, so later stores to this page keep
    // ultimax until an access to $DE00-$DEFF or a power-up clears it.
    if (addr & 0x80) {
        cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI);
        kcs_frozen = 1;
    }
    return kcs_ram(addr);
}

void kcs_df00_store(WORD addr, BYTE value)
{
    if (!kcs_frozen) {
        cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, CART_WFLAG_WRITE);
    }
    kcs_ram(addr) = value;
}

io_source_t kcs_io1 = {"KCS Power Cartridge", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, kcs_de00_store,
                       kcs_de00_read, kcs_de00_peek, nullptr, ID, 0};
io_source_t kcs_io2 = {"KCS Power Cartridge", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, kcs_df00_store,
                       kcs_df00_read, kcs_df00_peek, nullptr, ID, 0};

cartmodule_t kcs_module = {{"KCS Power Cartridge", 1, 1, &kcs_io1, &kcs_io2, ID}, {&kcs_io1, &kcs_io2}, {}, 0};

const cartmodule_field_t kcs_fields[] = {
    {&kcs_frozen, 1},
    {roml_banks, 0x2000},
    {romh_banks, 0x2000},
    {export_ram0, 0x2000},
};
const cartmodule_snapshot_t kcs_snapshot = {"CARTKCS", 0, 1, kcs_fields, 4, nullptr};

// The offsets match what kcs_config_setup copies: a chip loaded at $A000 lands at 0x2000 and
// becomes ROMH. Other load addresses give -1.
long kcs_place(const cartmodule_chip_t *chip)
{
    switch (chip->load_hi) {
    case 0x80:
        return 0;
    case 0xa0:
        return 0x2000;
    default:
        return -1;
    }
}

void kcs_power_up(void)
{
    kcs_frozen = 0;
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

}  // namespace

int kcs_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&kcs_module, filename, rawcart, 0x4000);
}

int kcs_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&kcs_module, fd, rawcart, 2, 0x2000, kcs_place);
}

void kcs_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x2000);
    memcpy(romh_banks, rawcart + 0x2000, 0x2000);
    kcs_power_up();
}

void kcs_config_init(void)
{
    kcs_power_up();
}

void kcs_freeze(void)
{
    kcs_frozen = 1;
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
}

void kcs_detach(void)
{
    cartmodule_unregister(&kcs_module);
}

int kcs_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &kcs_snapshot);
}

int kcs_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&kcs_module, s, &kcs_snapshot, apply);
}
