// Fun Play: the board wires the register's bits 0 and 3-5 to bank lines 3 and 0-2.

#include "cart/funplay.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// A value stored to the $DE00 page is permuted into a bank number, kept in funplay_register and
// passed to romcart_16k_bank. CRT packets are placed with the same permutation, so the numbering
// in the file and in the register agree. The peek and the snapshot therefore see the permuted
// number, not the value the program wrote.
constexpr int FUNPLAY_ID = 7;

BYTE funplay_register;

unsigned int funplay_bank(unsigned int v)
{
    // Bits 1, 2, 6 and 7 are dropped, so the result lies in 0 to 15: $01 gives 8, $08 gives 1 and
    // $39 gives 15.
    return ((v & 1) << 3) | ((v >> 3) & 7);
}

void funplay_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    funplay_register = (BYTE)funplay_bank(value);
    romcart_16k_bank(funplay_register);
}

BYTE funplay_io1_peek(WORD addr)
{
    (void)addr;
    return funplay_register;
}

io_source_t funplay_device = {"Fun Play", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                              funplay_io1_store, nullptr, funplay_io1_peek, nullptr, FUNPLAY_ID, 0};
cartmodule_t funplay_module = {{"Fun Play", 1, 1, &funplay_device, nullptr, FUNPLAY_ID}, {&funplay_device, nullptr}, {}, 0};

const cartmodule_field_t funplay_fields[] = {
    {&funplay_register, 1},
    {roml_banks, 0x80000},
    {romh_banks, 0x20000},
};
const cartmodule_snapshot_t funplay_snapshot = {"CARTFUNPLAY", 0, 0, funplay_fields, 3, nullptr};

long funplay_place(const crt_chip_header_t *chip)
{
    // Only the high byte of the load address is tested, and anything but $80 or $A0 gives -1.
    unsigned int h = chip->start >> 8;
    return h != 0x80 && h != 0xa0 ? -1 : (long)(funplay_bank(chip->bank & 0xff) * ROMCART_BANK_SIZE);
}

}  // namespace

int funplay_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x20000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS),
                            &funplay_module);
}

int funplay_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(
        romcart_crt_banks(fd, rawcart, funplay_place), &funplay_module);
}

void funplay_config_setup(BYTE *rawcart)
{
    romcart_ocean_setup(rawcart);
}

void funplay_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
    // Going through the store handler keeps the register and the mapped bank in step at bank 0.
    funplay_io1_store(0, 0);
}

ROMCART_MODULE_OPS(funplay, funplay_module, funplay_snapshot)
