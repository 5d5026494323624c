// Atomic Power: the Action Replay V5's register with one more case, $22, which maps the 8 KiB
// cartridge RAM at $A000 in 16 KiB mode. The VIC-II never sees this cartridge as ultimax.

#include <cstring>

#include "cart/actionreplay.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

BYTE ap_active;
// Non-zero while $A000 shows export_ram0 in place of ROMH. It is kept apart from export_ram, which
// slotmain sets from the export flag.
BYTE ap_ram_a000;

void ap_de00_store(WORD, BYTE value)
{
    if (!ap_active) {
        return;
    }
    unsigned int mode;
    unsigned int flags = CART_WFLAG_WRITE;
    // The mask leaves out bank bits 3 and 4, so $22, $2A, $32 and $3A all match. Bit 2 is part of
    // the mask, so $26 is an ordinary write that also switches the register off. No export flag is
    // set here: ROML goes on showing ROM while the RAM is at $A000.
    if ((value & 0xe7) == 0x22) {
        ap_ram_a000 = 1;
        mode = CART_MODE_16K;
    } else {
        ap_ram_a000 = 0;
        // Bits 0 and 1 are the mode as it stands, not inverted: $23 gives mode 3, ultimax, with
        // the RAM exported.
        mode = value & 3;
        if (value & 0x40) {
            flags |= CART_WFLAG_RELEASE_NMI;
        }
        if (value & 0x20) {
            flags |= CART_WFLAG_EXPORT_RAM;
        }
    }
    if (value & 4) {
        ap_active = 0;
    }
    // The phi1 mode is off whatever was written, so a register write never sets the phi1 ultimax
    // flag. The bank travels in the phi2 mode: $08 gives bank 1.
    cart_config_changed_slotmain(CART_MODE_OFF, (BYTE)(mode | (((value >> 3) & 3) << 2)), flags);
}

io_source_t ap_io1 = {"Atomic Power", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, ap_de00_store,
                      nullptr, nullptr, nullptr, CARTRIDGE_ATOMIC_POWER, 0};

BYTE ap_df00_read(WORD addr);

void ap_df00_store(WORD addr, BYTE value)
{
    // The $DFxx window counts as RAM in both RAM mappings, at ROML or at $A000, so either flag is
    // enough.
    arfamily_df00_store(ap_active, export_ram || ap_ram_a000, addr, value);
}

io_source_t ap_io2 = {"Atomic Power", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, ap_df00_store,
                      ap_df00_read, nullptr, nullptr, CARTRIDGE_ATOMIC_POWER, 0};

BYTE ap_df00_read(WORD addr)
{
    return arfamily_df00_read(&ap_io2, ap_active, export_ram || ap_ram_a000, addr);
}

cartmodule_t ap_module = {{"Atomic Power", 1, 1, &ap_io1, &ap_io2, CARTRIDGE_ATOMIC_POWER},
                          {&ap_io1, &ap_io2}, {}, 0};

const cartmodule_field_t ap_fields[] = {
    {&ap_active, 1},
    {&ap_ram_a000, 1},
    {roml_banks, 0x8000},
    {export_ram0, 0x2000},
};
const cartmodule_snapshot_t ap_snapshot = {"CARTAP", 0, 0, ap_fields, 4, nullptr};

}  // namespace

int atomicpower_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, 0x8000) < 0) {
        return -1;
    }
    return cartmodule_register(&ap_module);
}

int atomicpower_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 4, 0x2000, arfamily_place_4banks) < 0) {
        return -1;
    }
    return cartmodule_register(&ap_module);
}

void atomicpower_config_setup(BYTE *rawcart)
{
    arfamily_copy_banks(rawcart, 0x8000, 1);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void atomicpower_config_init(void)
{
    ap_active = 1;
    ap_ram_a000 = 0;
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void atomicpower_reset(void)
{
    ap_active = 1;
}

void atomicpower_freeze(void)
{
    ap_active = 1;
    // No release of the NMI line here: the register has bit 6 for that.
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_EXPORT_RAM);
}

void atomicpower_detach(void)
{
    cartmodule_unregister(&ap_module);
}

int atomicpower_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ap_snapshot);
}

int atomicpower_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &ap_snapshot, apply) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    // Only roml_banks is in the snapshot, so the ROMH copy is made again from it.
    memcpy(romh_banks, roml_banks, 0x8000);
    return cartmodule_register(&ap_module);
}

BYTE atomicpower_roml_read(WORD addr)
{
    return actionreplay_roml_read(addr);
}

void atomicpower_roml_store(WORD addr, BYTE value)
{
    actionreplay_roml_store(addr, value);
}

int atomicpower_roml_watch_store(WORD addr, BYTE value)
{
    actionreplay_roml_store(addr, value);
    // Zero means the store is not claimed, so the computer's RAM under ROML receives the byte too.
    return 0;
}

BYTE atomicpower_romh_read(WORD addr)
{
    // With the flag set, $A123 reads export_ram0[$0123] and romh_bank plays no part.
    if (ap_ram_a000) {
        return export_ram0[addr & 0x1fff];
    }
    return romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
}

void atomicpower_romh_store(WORD addr, BYTE value)
{
    // ROM takes no stores, so without the RAM mapping the byte is dropped.
    if (ap_ram_a000) {
        export_ram0[addr & 0x1fff] = value;
    }
}
