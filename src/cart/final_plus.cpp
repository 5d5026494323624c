// Final Cartridge Plus: the CPU stays in ultimax mode while any of its ROM is on, and every area
// whose ROM is off reads the computer's memory. The VIC-II never sees it.

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/finalcart.h"
#include "c64/c64mem.h"

#include <cstring>

namespace {

// Spreads 24 KiB of ROM over $8000, $A000 and $E000, the first two from roml_banks and the last
// from romh_banks. A store to the $DFxx page is decoded into the flags, and the read handlers
// consult them on each access, falling back on mem_read_without_ultimax. Start-up and freeze
// switch the areas on through fcp_flags_on. Flags and mapping have to change together, since the
// mapping alone does not tell which area shows ROM.
BYTE fcp_enabled;
BYTE fcp_bit7;
BYTE fcp_low;
BYTE fcp_high;

constexpr BYTE ULTIMAX_CPU = CART_MODE_ULTIMAX;

void fcp_df00_store(WORD, BYTE value)
{
    if (!fcp_enabled) {
        return;
    }
    // Bit 6 works inverted, bit 5 directly. $00 gives low on and high off, $60 low off and high
    // on, and $40 turns both off and leaves ultimax. Bit 7 is only kept for reading back.
    fcp_bit7 = (value >> 7) & 1;
    fcp_low = (value & 0x40) ? 0 : 1;
    fcp_high = (value >> 5) & 1;
    if (fcp_low || fcp_high) {
        cart_config_changed_slotmain(CART_MODE_8K, ULTIMAX_CPU, CART_WFLAG_WRITE | CART_WFLAG_PHI2_NO_ULTIMAX);
    } else {
        cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_WRITE);
    }
}

BYTE fcp_df00_read(WORD)
{
    // Bit 6 reports fcp_low itself, the inverse of the bit written. With all areas on and bit 7
    // clear the result is $70.
    return (BYTE)(fcp_bit7 << 7 | fcp_low << 6 | fcp_high << 5 | fcp_enabled << 4);
}

io_source_t fcp_io2 = {"Final Cartridge Plus", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, fcp_df00_store,
                       fcp_df00_read, nullptr, nullptr, CARTRIDGE_FINAL_PLUS, 0};

cartmodule_t fcp_module = {{"Final Cartridge Plus", 1, 1, nullptr, &fcp_io2, CARTRIDGE_FINAL_PLUS},
                           {&fcp_io2, nullptr}, {}, 0};

const cartmodule_field_t fcp_fields[] = {
    {&fcp_enabled, 1}, {&fcp_bit7, 1}, {&fcp_low, 1}, {&fcp_high, 1},
    {roml_banks, 0x4000},
    {romh_banks, 0x2000},
};
const cartmodule_snapshot_t fcp_snapshot = {"CARTFCP", 0, 0, fcp_fields, 6, nullptr};

long fcp_place(const cartmodule_chip_t *chip)
{
    // Takes a 32 KiB chip, placed at offset 0, and refuses other sizes.
    return chip->size_hi == 0x80 ? 0 : -1;
}

// Leaves fcp_bit7 as it was.
void fcp_flags_on(void)
{
    fcp_enabled = 1;
    fcp_low = 1;
    fcp_high = 1;
}

}  // namespace

// The full image, or the 24 KiB it uses placed after the unused first 8 KiB.
int final_plus_bin_attach(const char *filename, BYTE *rawcart)
{
    // A 24 KiB file goes to offset $2000, so its first 8 KiB become ROMH and the other 16 KiB
    // ROML, exactly where final_plus_config_setup looks for them.
    if (cartmodule_bin_load(filename, rawcart, 0x8000) < 0) {
        if (cartmodule_bin_load(filename, rawcart + 0x2000, 0x6000) < 0) {
            return -1;
        }
    }
    return cartmodule_register(&fcp_module);
}

int final_plus_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 1, 0x8000, fcp_place) < 0) {
        return -1;
    }
    return cartmodule_register(&fcp_module);
}

void final_plus_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart + 0x4000, 0x4000);
    memcpy(romh_banks, rawcart + 0x2000, 0x2000);
    cart_config_changed_slotmain(CART_MODE_8K, ULTIMAX_CPU, CART_WFLAG_PHI2_NO_ULTIMAX);
}

void final_plus_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, ULTIMAX_CPU, CART_WFLAG_PHI2_NO_ULTIMAX);
    fcp_flags_on();
}

void final_plus_freeze(void)
{
    // Same mapping as at start-up, but with the NMI released.
    cart_config_changed_slotmain(CART_MODE_8K, ULTIMAX_CPU, CART_WFLAG_PHI2_NO_ULTIMAX | CART_WFLAG_RELEASE_NMI);
    fcp_flags_on();
}

void final_plus_detach(void)
{
    cartmodule_unregister(&fcp_module);
}

int final_plus_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &fcp_snapshot);
}

int final_plus_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &fcp_snapshot, apply) < 0) {
        return -1;
    }
    // With apply 0 the module is not registered.
    return apply ? cartmodule_register(&fcp_module) : 0;
}

BYTE final_plus_roml_read(WORD addr)
{
    return fcp_low ? roml_banks[addr & 0x1fff] : mem_read_without_ultimax(addr);
}

BYTE final_plus_a000_bfff_read(WORD addr)
{
    // The second half of roml_banks: $A000 reads offset $2000 and $BFFF offset $3FFF.
    return fcp_enabled && fcp_low ? roml_banks[0x2000 + (addr & 0x1fff)] : mem_read_without_ultimax(addr);
}

BYTE final_plus_romh_read(WORD addr)
{
    return fcp_enabled && fcp_high ? romh_banks[addr & 0x1fff] : mem_read_without_ultimax(addr);
}

int final_plus_peek_mem(cart_export_lines_t *, WORD addr, BYTE *value)
{
    // Subtracting the base runs through both halves in one piece, so $A123 gives offset $2123, the
    // same byte final_plus_a000_bfff_read returns.
    if (fcp_low && addr >= 0x8000 && addr <= 0xbfff) {
        *value = roml_banks[addr - 0x8000];
        return 1;
    }
    if (fcp_high && addr >= 0xe000) {
        *value = romh_banks[addr & 0x1fff];
        return 1;
    }
    return 0;
}

int final_plus_romh_phi1_read(WORD, BYTE *)
{
    // No address is answered, so value stays unset.
    return -1;
}

int final_plus_romh_phi2_read(WORD, BYTE *)
{
    return -1;
}
