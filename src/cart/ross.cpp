// ROSS: 32 KiB in two 16 KiB banks; a read of $DE00-$DEFF selects bank 1, one of $DF00-$DFFF
// switches the cartridge off. Neither read drives the bus; a reset brings back 16K mode, bank 0.

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Serves two 16 KiB banks, each split into a ROML and a ROMH half. Attaching fills the buffer from
// a raw image or CHIP packets, copies a lone 16 KiB image over the second bank as well, and
// registers the module; setup then spreads the buffer over the two bank stores. After that reads
// do the switching: I/O 1 selects bank 1 and I/O 2 drops the cartridge lines. Neither handler
// selects bank 0 again.
constexpr int ROSS_ID = 23;
constexpr unsigned int ROSS_BANK = 0x4000;

// Only feeds the $DE00 peek and the snapshot.
BYTE ross_bank_flag;

BYTE ross_io1_peek(WORD)
{
    return ross_bank_flag;
}

BYTE ross_io1_read(WORD);
BYTE ross_io2_read(WORD);

io_source_t ross_io1 = {"ROSS", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, nullptr,
                        ross_io1_read, ross_io1_peek, nullptr, ROSS_ID, 0};
io_source_t ross_io2 = {"ROSS", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0, nullptr,
                        ross_io2_read, romcart_peek_zero, nullptr, ROSS_ID, 0};
cartmodule_t ross_module = {{"ROSS", 1, 1, &ross_io1, &ross_io2, ROSS_ID}, {&ross_io1, &ross_io2}, {}, 0};

BYTE ross_io1_read(WORD)
{
    ross_io1.answered = 0;
    // ROMH and ROML must move together, because each holds one half of the same 16 KiB bank.
    cart_romhbank_set_slotmain(1);
    cart_romlbank_set_slotmain(1);
    ross_bank_flag = 1;
    return 0;
}

BYTE ross_io2_read(WORD)
{
    ross_io2.answered = 0;
    cart_set_port_exrom_slotmain(0);
    cart_set_port_game_slotmain(0);
    cart_port_config_changed_slotmain();
    return 0;
}

const cartmodule_field_t ross_fields[] = {
    {&ross_bank_flag, 1},
    {roml_banks, 0x4000},
    {romh_banks, 0x4000},
};
const cartmodule_snapshot_t ross_snapshot = {"CARTROSS", 0, 0, ross_fields, 3, nullptr};

// Any bank 0-255 is taken (only 0 and 1 are used); the attach buffer holds them all.
long ross_place(const crt_chip_header_t *chip)
{
    unsigned int bank = chip->bank & 0xff;
    // One passing test is enough: bank 5 at $8000 is taken and goes to 0x14000, while bank 5 at
    // $A000 with 8 KiB is refused.
    bool ok = (chip->start >> 8) == 0x80 || (chip->size >> 8) == 0x40 || bank < 2;
    return ok ? (long)(bank * ROSS_BANK) : -1;
}

void ross_repeat_bank(BYTE *rawcart)
{
    memcpy(rawcart + ROSS_BANK, rawcart, ROSS_BANK);
}

}  // namespace

int ross_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, 2 * ROSS_BANK) < 0) {
        if (cartmodule_bin_load(filename, rawcart, ROSS_BANK) < 0) {
            return -1;
        }
        // ross_config_setup() copies 32 KiB whatever was loaded, so the second bank has to be
        // filled here.
        ross_repeat_bank(rawcart);
    }
    return cartmodule_register(&ross_module);
}

int ross_crt_attach(FILE *fd, BYTE *rawcart)
{
    int packets = romcart_crt_read(fd, rawcart, CART_ATTACH_BUFFER_SIZE, ROSS_BANK, ross_place, 0);
    // Zero must fail too, as romcart_crt_read() gives 0 for a file without packets.
    if (packets <= 0) {
        return -1;
    }
    if (packets == 1) {
        ross_repeat_bank(rawcart);
    }
    return cartmodule_register(&ross_module);
}

void ross_config_setup(BYTE *rawcart)
{
    for (unsigned int k = 0; k < 2; k++) {
        // For k = 1, ROML bank 1 comes from buffer offset 0x4000 and ROMH bank 1 from 0x6000.
        memcpy(roml_banks + k * ROMCART_BANK_SIZE, rawcart + k * ROSS_BANK, ROMCART_BANK_SIZE);
        memcpy(romh_banks + k * ROMCART_BANK_SIZE, rawcart + k * ROSS_BANK + ROMCART_BANK_SIZE, ROMCART_BANK_SIZE);
    }
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void ross_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_16K, CART_MODE_16K, 0);
}

ROMCART_MODULE_OPS(ross, ross_module, ross_snapshot)
