// C64 Games System: the bank is the address of the store, not its value.

#include "cart/gs.h"

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"
#include "frame/util.h"

namespace {

// A store to the $DE00 page picks one of 64 ROML banks by its low address bits and puts the port
// back into 8K mode. gs_register remembers the bank for the peek and the snapshot. Loading and
// set-up are left to the romcart helpers, and gs_config_init ends with a store of its own to start
// at bank 0.
constexpr int GS_ID = 15;

BYTE gs_register;

void gs_io1_store(WORD addr, BYTE value)
{
    (void)value;
    // Six bits are kept, so banks repeat within the page: $DE05 and $DE45 both select bank 5.
    gs_register = addr & 0x3f;
    cart_romlbank_set_slotmain(gs_register);
    cart_set_port_exrom_slotmain(1);
    cart_set_port_game_slotmain(0);
    // Called last, once the bank and both lines have their new values.
    cart_port_config_changed_slotmain();
}

// A read goes back to 8K bank 0 and leaves the bus alone.
BYTE gs_io1_read(WORD addr)
{
    (void)addr;
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    return 0;
}

BYTE gs_io1_peek(WORD addr)
{
    (void)addr;
    // Having its own peek keeps the monitor from running gs_io1_read, which changes the mapping.
    return gs_register;
}

io_source_t gs_device = {"C64 Games System", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                         gs_io1_store, gs_io1_read, gs_io1_peek, nullptr, GS_ID, 0};
cartmodule_t gs_module = {{"C64 Games System", 1, 1, &gs_device, nullptr, GS_ID}, {&gs_device, nullptr}, {}, 0};

const cartmodule_field_t gs_fields[] = {
    {&gs_register, 1},
    {roml_banks, 0x80000},
    {romh_banks, 0x20000},
};
const cartmodule_snapshot_t gs_snapshot = {"CARTGS", 0, 0, gs_fields, 3, nullptr};

}  // namespace

int gs_bin_attach(const char *filename, BYTE *rawcart)
{
    static const unsigned int sizes[] = {0x80000, 0};
    return romcart_attached(romcart_load_sizes(filename, rawcart, sizes, UTIL_FILE_LOAD_SKIP_ADDRESS), &gs_module);
}

int gs_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(romcart_crt_banks(fd, rawcart, romcart_ocean_place),
                            &gs_module);
}

void gs_config_setup(BYTE *rawcart)
{
    romcart_ocean_setup(rawcart);
}

void gs_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_8K, CART_MODE_8K, 0);
    // The first argument, the address, is what selects bank 0 here; the value is ignored.
    gs_io1_store(0, 0);
}

ROMCART_MODULE_OPS(gs, gs_module, gs_snapshot)
