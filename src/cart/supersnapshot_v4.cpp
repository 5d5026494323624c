// Super Snapshot V4: two 16 KiB ROM banks and 8 KiB RAM. $DF00 sets the mode; $DF01 is a counter
// whose count down maps the RAM at ROML (ultimax) and whose count up unmaps it. The mode byte is
// what the register stores last wrote: the power-up and the freeze go to the port directly.

#include "cart/supersnapshot.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

constexpr int ID = 40;
constexpr unsigned int RAM_FLAGS = CART_WFLAG_EXPORT_RAM | CART_WFLAG_WRITE;

BYTE ss4_counter = 0xff;
BYTE ss4_mode = 9;

void ss4_apply(unsigned int flags)
{
    cart_config_changed_slotmain((BYTE)(ss4_mode & 3), ss4_mode, flags);
}

BYTE ss4_de00_read(WORD addr)
{
    return export_ram0[0x1e00 + (addr & 0xff)];
}

void ss4_de00_store(WORD addr, BYTE value)
{
    export_ram0[0x1e00 + (addr & 0xff)] = value;
}

// The ROM's page $1F00 even while the RAM is at $8000; $DF01 reads the counter.
BYTE ss4_df00_read(WORD addr)
{
    if ((addr & 0xff) == 1) {
        return ss4_counter;
    }
    return roml_banks[(roml_bank << 13) + 0x1f00 + (addr & 0xff)];
}

void ss4_mode_store(BYTE value)
{
    unsigned int flags = ss4_counter == 0 ? RAM_FLAGS : (unsigned int)CART_WFLAG_WRITE;
    if (value & 0x83) {
        ss4_mode = (BYTE)((value & 1) ? CART_MODE_8K : CART_MODE_16K);
    } else {
        ss4_mode = CART_MODE_ULTIMAX;
        flags |= CART_WFLAG_EXPORT_RAM;
    }
    if (value & 2) {
        flags |= CART_WFLAG_RELEASE_NMI;
    }
    if (value & 4) {
        ss4_mode |= 1 << CART_BANK_SHIFT;
    }
    if (value & 8) {
        ss4_mode = CART_MODE_OFF;
    }
    ss4_apply(flags);
}

// Counting down maps the RAM in ultimax mode; counting up asserts EXROM again without RAM.
void ss4_counter_store(BYTE value)
{
    unsigned int flags = CART_WFLAG_WRITE;
    if (value == (BYTE)(ss4_counter - 1)) {
        ss4_counter = value;
        ss4_mode |= CART_MODE_ULTIMAX;
        flags = RAM_FLAGS;
    } else if (value == (BYTE)(ss4_counter + 1)) {
        ss4_counter = value;
        ss4_mode &= (BYTE)~2;
    }
    ss4_apply(flags);
}

void ss4_df00_store(WORD addr, BYTE value)
{
    switch (addr & 0xff) {
    case 0:
        ss4_mode_store(value);
        break;
    case 1:
        ss4_counter_store(value);
        break;
    default:
        break;
    }
}

io_source_t ss4_io1 = {"Super Snapshot V4", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 1, ss4_de00_store,
                       ss4_de00_read, nullptr, nullptr, ID, 0};
io_source_t ss4_io2 = {"Super Snapshot V4", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, ss4_df00_store,
                       ss4_df00_read, nullptr, nullptr, ID, 0};

cartmodule_t ss4_module = {{"Super Snapshot V4", 1, 1, &ss4_io1, &ss4_io2, ID}, {&ss4_io1, &ss4_io2}, {}, 0};

const cartmodule_field_t ss4_fields[] = {
    {&ss4_counter, 1},
    {&ss4_mode, 1},
    {roml_banks, 0x4000},
    {romh_banks, 0x4000},
    {export_ram0, 0x2000},
};
const cartmodule_snapshot_t ss4_snapshot = {"CARTSS4", 0, 0, ss4_fields, 5, nullptr};

// CRT banks 0-3 are ROML 0, ROMH 0, ROML 1, ROMH 1.
long ss4_place(const cartmodule_chip_t *chip)
{
    return chip->bank < 4 ? (long)chip->bank * 0x2000 : -1;
}

constexpr BYTE POWER_UP = CART_MODE_16K | (1 << CART_BANK_SHIFT);

}  // namespace

void supersnapshot_copy_banks(const BYTE *rawcart, int banks)
{
    for (int n = 0; n < banks; n++) {
        memcpy(roml_banks + n * 0x2000, rawcart + n * 0x4000, 0x2000);
        memcpy(romh_banks + n * 0x2000, rawcart + n * 0x4000 + 0x2000, 0x2000);
    }
}

int supersnapshot_v4_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&ss4_module, filename, rawcart, 0x8000);
}

int supersnapshot_v4_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&ss4_module, fd, rawcart, 4, 0x2000, ss4_place);
}

void supersnapshot_v4_config_setup(BYTE *rawcart)
{
    supersnapshot_copy_banks(rawcart, 2);
    cart_config_changed_slotmain(POWER_UP, POWER_UP, 0);
}

void supersnapshot_v4_config_init(void)
{
    cart_config_changed_slotmain(POWER_UP, POWER_UP, 0);
}

// The NMI stays raised until a mode store with bit 1.
void supersnapshot_v4_freeze(void)
{
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_EXPORT_RAM);
}

void supersnapshot_v4_detach(void)
{
    cartmodule_unregister(&ss4_module);
}

int supersnapshot_v4_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ss4_snapshot);
}

int supersnapshot_v4_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&ss4_module, s, &ss4_snapshot, apply);
}

BYTE supersnapshot_v4_roml_read(WORD addr)
{
    if (export_ram) {
        return export_ram0[addr & 0x1fff];
    }
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

void supersnapshot_v4_roml_store(WORD addr, BYTE value)
{
    if (export_ram) {
        export_ram0[addr & 0x1fff] = value;
    }
}
