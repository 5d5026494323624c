// Action Replay MK2: 16 KiB ROM in two banks, switched by counting accesses. 65 accesses of
// $DE00-$DEFF since the last switch-off map bank 1 in 8 KiB mode; 162 accesses of $DF00-$DFFF
// with no $DExx access between switch it off. $9F00-$9FFF always shows the computer's RAM.

#include <bit>
#include <cstring>

#include "c64/c64mem.h"
#include "cart/accessfreezers.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

constexpr int ID = 50;
constexpr DWORD ON_COUNT = 65;
constexpr DWORD OFF_COUNT = 162;
constexpr BYTE BANK1_8K = CART_MODE_8K | (1 << CART_BANK_SHIFT);

BYTE ar2_on;
DWORD ar2_de00_count;
DWORD ar2_df00_count;

void ar2_de00_access(void)
{
    if (++ar2_de00_count == ON_COUNT) {
        roml_bank = 1;
        ar2_on = 1;
        cart_config_changed_slotmain(BANK1_8K, BANK1_8K, 0);
    }
    ar2_df00_count = 0;
}

void ar2_df00_access(void)
{
    if (++ar2_df00_count == OFF_COUNT) {
        ar2_on = 0;
        ar2_de00_count = 0;
        BYTE off = (BYTE)(CART_MODE_OFF | (roml_bank << CART_BANK_SHIFT));
        cart_config_changed_slotmain(off, off, 0);
    }
}

BYTE ar2_de00_read(WORD)
{
    ar2_de00_access();
    return 0;
}

void ar2_de00_store(WORD, BYTE)
{
    ar2_de00_access();
}

// Bank 1's page $1F00 whatever the bank.
BYTE ar2_df00_peek(WORD addr)
{
    return roml_banks[0x2000 + 0x1f00 + (addr & 0xff)];
}

BYTE ar2_df00_read(WORD addr)
{
    ar2_df00_access();
    return ar2_df00_peek(addr);
}

void ar2_df00_store(WORD, BYTE)
{
    ar2_df00_access();
}

io_source_t ar2_io1 = {"Action Replay MK2", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, ar2_de00_store,
                       ar2_de00_read, accessfreezer_zero_peek, nullptr, ID, 0};
io_source_t ar2_io2 = {"Action Replay MK2", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, ar2_df00_store,
                       ar2_df00_read, ar2_df00_peek, nullptr, ID, 0};

cartmodule_t ar2_module = {{"Action Replay MK2", 1, 1, &ar2_io1, &ar2_io2, ID}, {&ar2_io1, &ar2_io2}, {}, 0};

// The counters go into the module as little-endian dwords, which is their layout in memory here.
static_assert(std::endian::native == std::endian::little);
const cartmodule_field_t ar2_fields[] = {
    {&ar2_on, 1},
    {(BYTE *)&ar2_de00_count, 4},
    {(BYTE *)&ar2_df00_count, 4},
    {roml_banks, 0x4000},
};
const cartmodule_snapshot_t ar2_snapshot = {"CARTAR2", 0, 0, ar2_fields, 4, nullptr};

// Reset and freeze: on, both counts from 0, the bank given.
void ar2_restart(int bank)
{
    ar2_on = 1;
    roml_bank = bank;
    ar2_de00_count = 0;
    ar2_df00_count = 0;
}

long ar2_place(const cartmodule_chip_t *chip)
{
    return chip->bank < 2 ? (long)chip->bank * 0x2000 : -1;
}

}  // namespace

int actionreplay2_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&ar2_module, filename, rawcart, 0x4000);
}

int actionreplay2_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&ar2_module, fd, rawcart, 2, 0x2000, ar2_place);
}

void actionreplay2_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, 0x4000);
}

void actionreplay2_reset(void)
{
    ar2_restart(1);
}

void actionreplay2_config_init(void)
{
    actionreplay2_reset();
    cart_config_changed_slotmain(BANK1_8K, BANK1_8K, 0);
}

// Nothing in the cartridge holds the NMI line: it is let go at once.
void actionreplay2_freeze(void)
{
    ar2_restart(0);
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
    cartridge_release_freeze();
}

void actionreplay2_detach(void)
{
    cartmodule_unregister(&ar2_module);
}

int actionreplay2_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ar2_snapshot);
}

int actionreplay2_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&ar2_module, s, &ar2_snapshot, apply);
}

BYTE actionreplay2_roml_read(WORD addr)
{
    if (addr >= 0x9f00) {
        return ram_read(addr);
    }
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

BYTE actionreplay2_romh_read(WORD addr)
{
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}
