// Dela EP256: the base ROM and 32 sockets of 8 KiB; bits 4 and 5 of the value at $DE00 choose a
// group of eight sockets, inverted.

#include "cart/delaep256.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"

namespace {

// Maps one of 33 banks of 8 KiB into ROML: bank 0 is the base ROM, banks 1 to 32 are the sockets.
// A write to $DE00-$DEFF sets the mode and the bank together. Both attach functions work directly
// on roml_banks, so the raw buffer goes unused and config_setup has nothing to copy.
constexpr int DELAEP256_ID = 26;
// 33 banks of 0x2000 bytes.
constexpr unsigned long DELAEP256_STORE = 0x42000;

BYTE delaep256_register;

void delaep256_io1_store(WORD addr, BYTE value)
{
    (void)addr;
    BYTE mode = (value & 0x80) ? CART_MODE_OFF : CART_MODE_8K;
    cart_config_changed_slotmain(mode, mode, CART_WFLAG_WRITE);
    // The value 0x30 gives 1 + 0 + 8 * 0 = bank 1, 0x10 gives bank 17 and 0x07 gives bank 32. The
    // base ROM in bank 0 cannot be reached by a write.
    int bank = 1 + (value & 7) + 8 * (3 - ((value >> 4) & 3));
    cart_romlbank_set_slotmain(bank);
    delaep256_register = (BYTE)bank;
}

BYTE delaep256_io1_peek(WORD addr)
{
    (void)addr;
    return delaep256_register;
}

io_source_t delaep256_device = {"Dela EP256", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0,
                                delaep256_io1_store, nullptr, delaep256_io1_peek, nullptr, DELAEP256_ID, 0};
cartmodule_t delaep256_module = {{"Dela EP256", 1, 0, &delaep256_device, nullptr, DELAEP256_ID},
                                 {&delaep256_device, nullptr}, {}, 0};

// 0.1 keeps socket 32 (bank 32) too; 0.0 files, without it, still read, with that socket empty.
const cartmodule_field_t delaep256_fields[] = {
    {&delaep256_register, 1},
    {roml_banks, DELAEP256_STORE},
};
const cartmodule_field_t delaep256_fields_0_0[] = {
    {&delaep256_register, 1},
    {roml_banks, DELAEP256_STORE - ROMCART_BANK_SIZE},
};
const cartmodule_snapshot_t delaep256_snapshot = {"CARTDELAEP256", 0, 1, delaep256_fields, 2, nullptr};
const cartmodule_snapshot_t delaep256_snapshot_0_0 = {"CARTDELAEP256", 0, 0, delaep256_fields_0_0, 2, nullptr};

long delaep256_place(const crt_chip_header_t *chip)
{
    // Banks 0 to 32 give offsets up to 0x40000; -1 marks a packet that has no place in the store.
    return chip->size != ROMCART_BANK_SIZE || chip->bank > 32 ? -1 : (long)(chip->bank * ROMCART_BANK_SIZE);
}

}  // namespace

int delaep256_bin_attach(const char *filename, BYTE *rawcart)
{
    (void)rawcart;
    return romcart_eprom_bin_attach(filename, DELAEP256_STORE, &delaep256_module);
}

int delaep256_crt_attach(FILE *fd, BYTE *rawcart)
{
    (void)rawcart;
    // Sockets the file leaves out read as 0xff instead of showing an earlier cartridge.
    memset(roml_banks, 0xff, DELAEP256_STORE);
    return romcart_attached(
        romcart_crt_read(fd, roml_banks, DELAEP256_STORE, ROMCART_BANK_SIZE, delaep256_place, 0), &delaep256_module);
}

void delaep256_config_setup(BYTE *rawcart)
{
    (void)rawcart;
    romcart_eprom_config_init();
}

void delaep256_config_init(void)
{
    romcart_eprom_config_init();
}

void delaep256_detach(void)
{
    cartmodule_unregister(&delaep256_module);
}

int delaep256_snapshot_write_module(struct snapshot_s *s, int type)
{
    (void)type;
    return cartmodule_snapshot_write(s, &delaep256_snapshot);
}

int delaep256_snapshot_read_module(struct snapshot_s *s, int type, int apply)
{
    (void)type;
    // The 0.1 layout is tried first and the 0.0 layout after it fails.
    if (romcart_snapshot_read(s, &delaep256_snapshot, &delaep256_module, apply) == 0) {
        return 0;
    }
    if (cartmodule_snapshot_read(s, &delaep256_snapshot_0_0, apply) < 0) {
        return -1;
    }
    if (apply) {
        // A 0.0 module ends at 0x40000, so bank 32 is filled by hand. Registration is done here
        // too, because this reader is not given the module.
        memset(roml_banks + DELAEP256_STORE - ROMCART_BANK_SIZE, 0xff, ROMCART_BANK_SIZE);
        return cartmodule_register(&delaep256_module);
    }
    return 0;
}
