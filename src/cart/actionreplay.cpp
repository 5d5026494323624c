// Action Replay V5: 32 KiB ROM in four banks, 8 KiB RAM, the control register at $DE00 and a
// window on page $1F00 of RAM or ROM at $DF00.

#include "cart/actionreplay.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

// Nonzero while the register and the $DF00 window respond. It is part of the snapshot, so a
// cartridge that has switched itself off stays off after loading.
BYTE ar_active;

// Bits 0-1 are the mode, bits 3-4 the bank. $2A gives mode 2, bank 1 and exported RAM, so the
// second argument is 2 | (1 << 2) = 6. The first argument carries the mode without the bank.
void ar_de00_store(WORD, BYTE value)
{
    if (!ar_active) {
        return;
    }
    unsigned int mode = value & 3;
    unsigned int bank = (value >> 3) & 3;
    unsigned int flags = CART_WFLAG_WRITE;
    if (value & 0x40) {
        flags |= CART_WFLAG_RELEASE_NMI;
    }
    if (value & 0x20) {
        flags |= CART_WFLAG_EXPORT_RAM;
    }
    cart_config_changed_slotmain((BYTE)mode, (BYTE)(mode | (bank << 2)), flags);
    // Tested last, so the store that switches the register off still applies its own mode and
    // bank.
    if (value & 4) {
        ar_active = 0;
    }
}

io_source_t ar_io1 = {"Action Replay V5", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, ar_de00_store,
                      nullptr, nullptr, nullptr, CARTRIDGE_ACTION_REPLAY, 0};

// Declared ahead because ar_io2 needs this function's address and the function needs ar_io2 to
// report whether it answered.
BYTE ar_df00_read(WORD addr);

void ar_df00_store(WORD addr, BYTE value)
{
    arfamily_df00_store(ar_active, export_ram, addr, value);
}

io_source_t ar_io2 = {"Action Replay V5", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, ar_df00_store,
                      ar_df00_read, nullptr, nullptr, CARTRIDGE_ACTION_REPLAY, 0};

BYTE ar_df00_read(WORD addr)
{
    return arfamily_df00_read(&ar_io2, ar_active, export_ram, addr);
}

cartmodule_t ar_module = {{"Action Replay V5", 1, 1, &ar_io1, &ar_io2, CARTRIDGE_ACTION_REPLAY},
                          {&ar_io1, &ar_io2}, {}, 0};

const cartmodule_field_t ar_fields[] = {
    {&ar_active, 1},
    {roml_banks, 0x8000},
    {romh_banks, 0x8000},
    {export_ram0, 0x2000},
};
// The 4 is the number of entries in ar_fields and has to change with them.
const cartmodule_snapshot_t ar_snapshot = {"CARTAR", 0, 0, ar_fields, 4, nullptr};

}  // namespace

void arfamily_copy_banks(const BYTE *rawcart, unsigned int size, int romh)
{
    memcpy(roml_banks, rawcart, size);
    if (romh) {
        memcpy(romh_banks, rawcart, size);
    }
}

// Only the low byte of offset counts, so a full address may be passed: bank 2 and $DF34 give index
// 0x5F34. When the bank is out of range, value is left unwritten.
int arfamily_rom_window(WORD offset, int banks, BYTE *value)
{
    if (roml_bank >= banks) {
        return 0;
    }
    *value = roml_banks[(roml_bank << 13) + 0x1f00 + (offset & 0xff)];
    return 1;
}

BYTE arfamily_df00_read(io_source_t *source, int active, int ram, WORD addr)
{
    // Cleared first, so an inactive cartridge does not count as having answered.
    source->answered = 0;
    if (!active) {
        return 0;
    }
    if (ram) {
        source->answered = 1;
        return export_ram0[0x1f00 + (addr & 0xff)];
    }
    BYTE value = 0;
    source->answered = arfamily_rom_window(addr, 4, &value);
    return value;
}

void arfamily_df00_store(int active, int ram, WORD addr, BYTE value)
{
    // Without exported RAM the window shows ROM, so the store is dropped.
    if (active && ram) {
        export_ram0[0x1f00 + (addr & 0xff)] = value;
    }
}

long arfamily_place_4banks(const cartmodule_chip_t *chip)
{
    // Gives the packet's offset in the image: bank 3 goes to 0x6000, bank 4 is refused with -1.
    return chip->bank < 4 ? (long)chip->bank * 0x2000 : -1;
}

long arfamily_place_2banks(const cartmodule_chip_t *chip)
{
    return chip->bank < 2 ? (long)chip->bank * 0x2000 : -1;
}

int actionreplay_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, 0x8000) < 0) {
        return -1;
    }
    return cartmodule_register(&ar_module);
}

int actionreplay_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 4, 0x2000, arfamily_place_4banks) < 0) {
        return -1;
    }
    return cartmodule_register(&ar_module);
}

void actionreplay_config_setup(BYTE *rawcart)
{
    // Both ROM areas get the full image, so ROMH shows the same data as ROML for a given bank.
    arfamily_copy_banks(rawcart, 0x8000, 1);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void actionreplay_config_init(void)
{
    ar_active = 1;
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void actionreplay_reset(void)
{
    // Only brings the register back; mode and bank are not changed here.
    ar_active = 1;
}

// The register is made active again even if the program had switched it off, so the freezer's code
// can change banks. Ultimax mode starts without bank bits and with the RAM exported.
void actionreplay_freeze(void)
{
    ar_active = 1;
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_EXPORT_RAM);
}

void actionreplay_detach(void)
{
    cartmodule_unregister(&ar_module);
}

int actionreplay_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ar_snapshot);
}

int actionreplay_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &ar_snapshot, apply) < 0) {
        return -1;
    }
    // With apply at 0 the cartridge is not registered.
    return apply ? cartmodule_register(&ar_module) : 0;
}

BYTE actionreplay_roml_read(WORD addr)
{
    // Exported RAM covers the ROM whatever the bank. Otherwise bank 1 and $8123 read index 0x2123.
    if (export_ram) {
        return export_ram0[addr & 0x1fff];
    }
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

void actionreplay_roml_store(WORD addr, BYTE value)
{
    if (export_ram) {
        export_ram0[addr & 0x1fff] = value;
    }
}

int actionreplay_roml_watch_store(WORD addr, BYTE value)
{
    actionreplay_roml_store(addr, value);
    // The result is 0 whether or not the cartridge RAM took the byte.
    return 0;
}
