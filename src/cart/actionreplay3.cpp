// Action Replay MK3: 16 KiB ROM in two banks, shown at $8000 and, when frozen, at $E000 too. The
// register never asserts GAME; it remembers the last value even while it is hidden.

#include "cart/actionreplay.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

// Non-zero while the register changes the mapping and the $DFxx window can answer. Bit 2 of a
// register write clears it; config init, reset and freeze set it again.
BYTE ar3_active;
BYTE ar3_reg;

void ar3_de00_store(WORD, BYTE value)
{
    ar3_reg = value;
    if (!ar3_active) {
        return;
    }
    // Bit 3 chooses 8 KiB mode or off and bit 0 the bank: $09 gives 8 KiB mode with bank 1, $01
    // hides the ROM but still selects bank 1. Only the second argument carries the bank, because
    // the bank is taken from the phi2 mode.
    unsigned int mode = (value & 8) ? CART_MODE_8K : CART_MODE_OFF;
    cart_config_changed_slotmain((BYTE)mode, (BYTE)(mode | ((value & 1) << 2)), CART_WFLAG_WRITE);
    // Tested after the change, so the write that sets bit 2 still applies its own mode and bank.
    if (value & 4) {
        ar3_active = 0;
    }
}

BYTE ar3_de00_peek(WORD)
{
    return ar3_reg;
}

io_source_t ar3_io1 = {"Action Replay MK3", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, ar3_de00_store,
                       nullptr, ar3_de00_peek, nullptr, CARTRIDGE_ACTION_REPLAY3, 0};

// Declared ahead because ar3_io2 names this function and the function writes ar3_io2.answered.
BYTE ar3_df00_read(WORD addr);

io_source_t ar3_io2 = {"Action Replay MK3", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, nullptr,
                       ar3_df00_read, nullptr, nullptr, CARTRIDGE_ACTION_REPLAY3, 0};

BYTE ar3_df00_read(WORD addr)
{
    BYTE value = 0;
    // Set anew on each read: when switched off, the window is not consulted and value stays 0.
    ar3_io2.answered = ar3_active ? arfamily_rom_window(addr, 2, &value) : 0;
    return value;
}

cartmodule_t ar3_module = {{"Action Replay MK3", 1, 1, &ar3_io1, &ar3_io2, CARTRIDGE_ACTION_REPLAY3},
                           {&ar3_io1, &ar3_io2}, {}, 0};

const cartmodule_field_t ar3_fields[] = {
    {&ar3_active, 1},
    {&ar3_reg, 1},
    {roml_banks, 0x4000},
};
// The 3 is the number of rows in ar3_fields and must change with them.
const cartmodule_snapshot_t ar3_snapshot = {"CARTAR3", 0, 0, ar3_fields, 3, nullptr};

constexpr BYTE BANK1_8K = CART_MODE_8K | (1 << 2);

}  // namespace

int actionreplay3_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, 0x4000) < 0) {
        return -1;
    }
    return cartmodule_register(&ar3_module);
}

int actionreplay3_crt_attach(FILE *fd, BYTE *rawcart)
{
    if (cartmodule_crt_read(fd, rawcart, 2, 0x2000, arfamily_place_2banks) < 0) {
        return -1;
    }
    return cartmodule_register(&ar3_module);
}

void actionreplay3_config_setup(BYTE *rawcart)
{
    arfamily_copy_banks(rawcart, 0x4000, 0);
    cart_config_changed_slotmain(BANK1_8K, BANK1_8K, 0);
}

void actionreplay3_config_init(void)
{
    ar3_active = 1;
    cart_config_changed_slotmain(BANK1_8K, BANK1_8K, 0);
}

void actionreplay3_reset(void)
{
    // Only register access comes back; mode, bank and ar3_reg keep their values.
    ar3_active = 1;
}

// As the MK4: nothing in the cartridge releases the NMI line, so the freeze does.
void actionreplay3_freeze(void)
{
    ar3_active = 1;
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
    cartridge_release_freeze();
}

void actionreplay3_detach(void)
{
    cartmodule_unregister(&ar3_module);
}

int actionreplay3_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ar3_snapshot);
}

int actionreplay3_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &ar3_snapshot, apply) < 0) {
        return -1;
    }
    return apply ? cartmodule_register(&ar3_module) : 0;
}

BYTE actionreplay3_roml_read(WORD addr)
{
    // Bank 1 and $8123 give offset $2000 + $0123 = $2123. The mask also makes $E123 reach that
    // byte, which is why the ROMH read can share this.
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

BYTE actionreplay3_romh_read(WORD addr)
{
    return actionreplay3_roml_read(addr);
}
