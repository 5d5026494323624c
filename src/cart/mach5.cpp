// MACH 5: 8 KiB at ROML; a store to $DE00-$DEFF switches it in, one to $DF00-$DFFF out, and both
// pages always show the ROM's last two pages.

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// Holds one 8 KiB ROM whose mapping depends on which I/O page was last written, not on the value
// stored. Both attach paths leave a full 8 KiB in the raw buffer, doubling a 4 KiB image where
// needed, and register the module last, so a failed read registers nothing. The setup then copies
// the buffer to roml_banks and starts in 8K mode.
constexpr int MACH5_ID = 51;

void mach5_io1_store(WORD, BYTE)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, CART_WFLAG_WRITE);
}

void mach5_io2_store(WORD, BYTE)
{
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_WRITE);
}

io_source_t mach5_io1 = {"MACH 5", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, mach5_io1_store,
                         iocarts_rom_1e00_read, nullptr, nullptr, MACH5_ID, 0};
io_source_t mach5_io2 = {"MACH 5", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, mach5_io2_store,
                         iocarts_rom_1f00_read, nullptr, nullptr, MACH5_ID, 0};
cartmodule_t mach5_module = {{"MACH 5", 1, 0, &mach5_io1, &mach5_io2, MACH5_ID}, {&mach5_io1, &mach5_io2}, {}, 0};

const cartmodule_field_t mach5_fields[] = {
    {roml_banks, ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t mach5_snapshot = {"CARTMACH5", 0, 0, mach5_fields, 1, nullptr};

void mach5_repeat_4k(BYTE *rawcart)
{
    // The I/O pages show offsets 0x1e00 and 0x1f00, which a 4 KiB image fills only through this
    // copy: its byte 0x0e00 appears again at 0x1e00.
    memcpy(rawcart + 0x1000, rawcart, 0x1000);
}

}  // namespace

int mach5_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_load(filename, rawcart, ROMCART_BANK_SIZE) < 0) {
        // Tried only when the 8 KiB load has failed; the 4 KiB read leaves the upper half of the
        // buffer for the copy below.
        if (cartmodule_bin_load(filename, rawcart, 0x1000) < 0) {
            return -1;
        }
        mach5_repeat_4k(rawcart);
    }
    return cartmodule_register(&mach5_module);
}

// One packet; a 4 KiB one (byte 6 of its header $10) is shown twice.
int mach5_crt_attach(FILE *fd, BYTE *rawcart)
{
    crt_chip_header_t chip;
    if (crt_read_chip_header(fd, &chip) < 0) {
        return -1;
    }
    // The low byte of the length is ignored: 0x1000 gives 0x10 and is small, while 0x2000 gives
    // 0x20 and takes the 8 KiB path.
    bool small = ((chip.length >> 8) & 0xff) == 0x10;
    if (crt_read_chip(fd, rawcart, small ? 0x1000 : ROMCART_BANK_SIZE) < 0) {
        return -1;
    }
    if (small) {
        mach5_repeat_4k(rawcart);
    }
    return cartmodule_register(&mach5_module);
}

void mach5_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROMCART_BANK_SIZE);
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

void mach5_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
}

ROMCART_MODULE_OPS(mach5, mach5_module, mach5_snapshot)
