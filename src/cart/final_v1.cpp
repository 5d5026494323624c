// The Final Cartridge: 16 KiB ROM. Any access to $DExx switches it off, any access to $DFxx on in
// 16 KiB mode; both pages show the end of ROML.

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/finalcart.h"

#include <cstring>

namespace {

// Keeps the two 8 KiB halves of the image in roml_banks and romh_banks and changes the mapping as
// a side effect of I/O accesses. Reads switch and return a ROM byte, stores switch and ignore the
// value, and peeks return the same byte without switching. The file keeps no on/off flag of its
// own; the mode is handed to cart_config_changed_slotmain, and the snapshot fields here hold just
// the ROM.
constexpr BYTE OFF = CART_MODE_OFF;
constexpr BYTE ON = CART_MODE_16K;

BYTE fc1_page_byte(unsigned int page, WORD addr)
{
    // Indexes the array directly, so it works whether or not the ROM is mapped: $DE10 gives offset
    // $1E10, $DF10 offset $1F10.
    return roml_banks[page + (addr & 0xff)];
}

BYTE fc1_de00_read(WORD addr)
{
    // The byte comes from the array, so switching off first does not affect it.
    cart_config_changed_slotmain(OFF, OFF, CART_WFLAG_RELEASE_NMI);
    return fc1_page_byte(0x1e00, addr);
}

void fc1_de00_store(WORD, BYTE)
{
    cart_config_changed_slotmain(OFF, OFF, CART_WFLAG_RELEASE_NMI | CART_WFLAG_WRITE);
}

BYTE fc1_de00_peek(WORD addr)
{
    // Calls fc1_page_byte alone, so a peek cannot switch the ROM off.
    return fc1_page_byte(0x1e00, addr);
}

BYTE fc1_df00_read(WORD addr)
{
    cart_config_changed_slotmain(ON, ON, CART_WFLAG_RELEASE_NMI);
    return fc1_page_byte(0x1f00, addr);
}

void fc1_df00_store(WORD, BYTE)
{
    cart_config_changed_slotmain(ON, ON, CART_WFLAG_RELEASE_NMI | CART_WFLAG_WRITE);
}

BYTE fc1_df00_peek(WORD addr)
{
    return fc1_page_byte(0x1f00, addr);
}

io_source_t fc1_io1 = {"The Final Cartridge", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, fc1_de00_store,
                       fc1_de00_read, fc1_de00_peek, nullptr, CARTRIDGE_FINAL_I, 0};
io_source_t fc1_io2 = {"The Final Cartridge", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, fc1_df00_store,
                       fc1_df00_read, fc1_df00_peek, nullptr, CARTRIDGE_FINAL_I, 0};

cartmodule_t fc1_module = {{"The Final Cartridge", 1, 0, &fc1_io1, &fc1_io2, CARTRIDGE_FINAL_I},
                           {&fc1_io1, &fc1_io2}, {}, 0};

const cartmodule_field_t fc1_fields[] = {
    {roml_banks, 0x2000},
    {romh_banks, 0x2000},
};
const cartmodule_snapshot_t fc1_snapshot = {"CARTFINALV1", 0, 0, fc1_fields, 2, nullptr};

long fc1_place(const cartmodule_chip_t *chip)
{
    // Accepts a single layout, a 16 KiB chip loading at $8000; -1 refuses the rest.
    return chip->load_hi == 0x80 && chip->size_hi == 0x40 ? 0 : -1;
}

}  // namespace

int final_v1_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, 0x4000) < 0) {
        return -1;
    }
    return cartmodule_register(&fc1_module);
}

int final_v1_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 1, 0x4000, fc1_place) < 0) {
        return -1;
    }
    return cartmodule_register(&fc1_module);
}

void final_v1_config_setup(BYTE *rawcart)
{
    // The first 8 KiB go to ROML, the second to ROMH; both are then switched on together.
    memcpy(roml_banks, rawcart, 0x2000);
    memcpy(romh_banks, rawcart + 0x2000, 0x2000);
    cart_config_changed_slotmain(ON, ON, 0);
}

void final_v1_config_init(void)
{
    cart_config_changed_slotmain(ON, ON, 0);
}

// The configuration releases the NMI, and so does the freeze once more.
void final_v1_freeze(void)
{
    // Ultimax puts ROMH at $E000, so the NMI vector at $FFFA comes from offset $1FFA of
    // romh_banks.
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI);
    cartridge_release_freeze();
}

void final_v1_detach(void)
{
    cartmodule_unregister(&fc1_module);
}

int final_v1_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &fc1_snapshot);
}

int final_v1_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &fc1_snapshot, apply) < 0) {
        return -1;
    }
    // Registered only when the snapshot is applied.
    return apply ? cartmodule_register(&fc1_module) : 0;
}

BYTE final_v1_roml_read(WORD addr)
{
    return roml_banks[addr & 0x1fff];
}

BYTE final_v1_romh_read(WORD addr)
{
    // ROMH appears at $A000 in 16 KiB mode and at $E000 in ultimax. The mask gives both the same
    // offset: $BFFA and $FFFA read $1FFA.
    return romh_banks[addr & 0x1fff];
}
