// EXOS: 8 KiB in ROMH replacing the Kernal, ultimax for the CPU only; everything else of the
// ultimax map is the computer's own memory.

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/iocarts.h"
#include "cart/romcart.h"

namespace {

// Serves one 8 KiB image from romh_banks at $E000-$FFFF. The attach functions read the image into
// the caller's buffer and hand the result to romcart_attached with the module record;
// exos_config_setup then copies the buffer to romh_banks, which the reads, the peek and the
// snapshot share.
constexpr int EXOS_ID = 44;

cartmodule_t exos_module = {{"EXOS", 1, 1, nullptr, nullptr, EXOS_ID}, {nullptr, nullptr}, {}, 0};

const cartmodule_field_t exos_fields[] = {
    {romh_banks, ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t exos_snapshot = {"CARTEXOS", 0, 0, exos_fields, 1, nullptr};

}  // namespace

int exos_bin_attach(const char *filename, BYTE *rawcart)
{
    return romcart_attached(cartmodule_bin_load(filename, rawcart, ROMCART_BANK_SIZE), &exos_module);
}

int exos_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(cartmodule_crt_read(fd, rawcart, 1, ROMCART_BANK_SIZE, iocarts_place_first), &exos_module);
}

void exos_config_setup(BYTE *rawcart)
{
    memcpy(romh_banks, rawcart, ROMCART_BANK_SIZE);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_ULTIMAX, 0);
}

void exos_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_ULTIMAX, 0);
}

ROMCART_MODULE_OPS(exos, exos_module, exos_snapshot)

BYTE exos_romh_read(WORD addr)
{
    // The mask folds $E000-$FFFF onto offsets 0-$1FFF, so $FFFC reads byte $1FFC.
    return romh_banks[addr & 0x1fff];
}

int exos_peek_mem(cart_export_lines_t *, WORD addr, BYTE *value)
{
    // Below $E000 the result is 0 and value stays untouched.
    if (addr >= 0xe000) {
        *value = romh_banks[addr & 0x1fff];
        return 1;
    }
    return 0;
}

int exos_romh_phi1_read(WORD, BYTE *)
{
    // Returns -1 for any address without setting value, so no ROM byte is supplied here.
    return -1;
}

int exos_romh_phi2_read(WORD, BYTE *)
{
    return -1;
}
