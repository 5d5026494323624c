// Snapshot 64: 4 KiB ROM, seen only frozen (ultimax), repeated through $8000, $A000 and $E000.
// The computer's I/O stays in place; any store to $DF00-$DFFF switches the cartridge off.

#include <cstring>

#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

constexpr int ID = 47;

// 1 from a freeze until the next store to the I/O page or a new configuration. It is saved in
// snapshots and shown by the peek.
BYTE s64_ultimax;

// Answers with 0 but never drives the bus.
BYTE s64_df00_read(WORD)
{
    return 0;
}

// Neither the address nor the value matters; the store alone switches off.
void s64_df00_store(WORD, BYTE)
{
    s64_ultimax = 0;
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_WRITE);
}

BYTE s64_df00_peek(WORD)
{
    return s64_ultimax;
}

io_source_t s64_io2 = {"Snapshot 64", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, s64_df00_store,
                       s64_df00_read, s64_df00_peek, nullptr, ID, 0};

cartmodule_t s64_module = {{"Snapshot 64", 1, 1, nullptr, &s64_io2, ID}, {nullptr, &s64_io2}, {}, 0};

// Saving 4 KiB of roml_banks is enough, because both ROM reads stay within it.
const cartmodule_field_t s64_fields[] = {
    {&s64_ultimax, 1},
    {roml_banks, 0x1000},
};
const cartmodule_snapshot_t s64_snapshot = {"CARTSNAP64", 0, 0, s64_fields, 2, nullptr};

// The same state as after the I/O store, but without the write flag, as no CPU store is behind it.
void s64_off(void)
{
    s64_ultimax = 0;
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

}  // namespace

int snapshot64_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&s64_module, filename, rawcart, 0x1000);
}

int snapshot64_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&s64_module, fd, rawcart, 1, 0x1000, accessfreezer_place_bank0);
}

void snapshot64_config_setup(BYTE *rawcart)
{
    // The ROM is copied once; its repeats come from the address mask in the reads.
    memcpy(roml_banks, rawcart, 0x1000);
    s64_off();
}

void snapshot64_config_init(void)
{
    s64_off();
}

// The only way in this cartridge's own code to make the ROM visible.
void snapshot64_freeze(void)
{
    s64_ultimax = 1;
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI);
}

void snapshot64_detach(void)
{
    cartmodule_unregister(&s64_module);
}

int snapshot64_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &s64_snapshot);
}

int snapshot64_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&s64_module, s, &s64_snapshot, apply);
}

BYTE snapshot64_roml_read(WORD addr)
{
    // Keeps the low 12 bits, so $8abc and $9abc both read byte 0xabc.
    return roml_banks[addr & 0xfff];
}

BYTE snapshot64_romh_read(WORD addr)
{
    // ROMH reads the same 4 KiB, through roml_banks: $E123 gives byte 0x123.
    return roml_banks[addr & 0xfff];
}
