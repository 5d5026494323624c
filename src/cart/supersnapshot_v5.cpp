// Super Snapshot V5: four 16 KiB ROM banks, four 8 KiB RAM banks and one register at $DE00 and
// $DE01. The power-up is a register store, so it sets the mode byte; the freeze is not.

#include "cart/supersnapshot.h"

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"

namespace {

constexpr int ID = 20;
constexpr int RAM_BANKS = 4;

BYTE ss5_mode = 9;
BYTE ss5_ram_bank;

BYTE ss5_de00_read(WORD addr);

void ss5_register_store(BYTE value)
{
    unsigned int flags = (value & 1) ? CART_WFLAG_WRITE | CART_WFLAG_RELEASE_NMI : CART_WFLAG_WRITE;
    ss5_mode = (BYTE)((value & 1) ? CART_MODE_8K : CART_MODE_16K);
    unsigned int bank = ((value >> 2) & 1) | (((value >> 4) & 1) << 1);
    if (!(value & 8)) {
        ss5_mode |= (BYTE)(bank << CART_BANK_SHIFT);
    }
    // Bit 1 clear: EXROM released (16 KiB becomes ultimax, 8 KiB off) with RAM bank b at ROML.
    if (!(value & 2)) {
        ss5_ram_bank = (BYTE)bank;
        ss5_mode |= 2;
        flags |= CART_WFLAG_EXPORT_RAM;
    }
    // Phi1 mode 1: the VIC-II never sees this cartridge in ultimax mode.
    cart_config_changed_slotmain(CART_MODE_16K, ss5_mode, flags);
}

void ss5_de00_store(WORD addr, BYTE value)
{
    if ((addr & 0xff) < 2) {
        ss5_register_store(value);
    }
}

io_source_t ss5_io1 = {"Super Snapshot V5", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, ss5_de00_store,
                       ss5_de00_read, nullptr, nullptr, ID, 0};

BYTE ss5_de00_read(WORD addr)
{
    ss5_io1.answered = roml_bank < 4;
    return ss5_io1.answered ? roml_banks[(roml_bank << 13) + 0x1e00 + (addr & 0xff)] : 0;
}

cartmodule_t ss5_module = {{"Super Snapshot V5", 1, 1, &ss5_io1, nullptr, ID}, {&ss5_io1, nullptr}, {}, 0};

const cartmodule_field_t ss5_fields[] = {
    {&ss5_mode, 1},
    {&ss5_ram_bank, 1},
    {roml_banks, 0x8000},
    {romh_banks, 0x8000},
    {export_ram0, 0x8000},
};

// The RAM bank indexes the 32 KiB of RAM: a damaged one would reach past it.
int ss5_check(const BYTE *const *fields)
{
    return fields[1][0] < RAM_BANKS ? 0 : -1;
}

const cartmodule_snapshot_t ss5_snapshot = {"CARTSS5", 0, 0, ss5_fields, 5, ss5_check};

long ss5_place(const cartmodule_chip_t *chip)
{
    return chip->load_hi == 0x80 && chip->size_hi == 0x40 && chip->bank < 4 ? (long)chip->bank * 0x4000 : -1;
}

}  // namespace

int supersnapshot_v5_bin_attach(const char *filename, BYTE *rawcart)
{
    return cartmodule_bin_attach(&ss5_module, filename, rawcart, 0x10000);
}

int supersnapshot_v5_crt_attach(FILE *fd, BYTE *rawcart)
{
    return cartmodule_crt_attach(&ss5_module, fd, rawcart, 4, 0x4000, ss5_place);
}

void supersnapshot_v5_config_setup(BYTE *rawcart)
{
    supersnapshot_copy_banks(rawcart, 4);
    ss5_register_store(2);
}

void supersnapshot_v5_config_init(void)
{
    ss5_register_store(2);
}

// The RAM bank stays; the NMI is held until a register store with bit 0.
void supersnapshot_v5_freeze(void)
{
    cart_config_changed_slotmain(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, CART_WFLAG_EXPORT_RAM);
}

void supersnapshot_v5_detach(void)
{
    cartmodule_unregister(&ss5_module);
}

int supersnapshot_v5_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &ss5_snapshot);
}

int supersnapshot_v5_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    return cartmodule_snapshot_read_register(&ss5_module, s, &ss5_snapshot, apply);
}

BYTE supersnapshot_v5_roml_read(WORD addr)
{
    if (export_ram) {
        return export_ram0[(ss5_ram_bank << 13) + (addr & 0x1fff)];
    }
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

void supersnapshot_v5_roml_store(WORD addr, BYTE value)
{
    if (export_ram) {
        export_ram0[(ss5_ram_bank << 13) + (addr & 0x1fff)] = value;
    }
}
