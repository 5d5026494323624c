// REX 256k EPROM Cart: the base ROM and eight sockets of 8, 16 or 32 KiB whose data lies one after
// the other in the bank store; a socket table says where each begins.

#include "cart/rexep256.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"

namespace {

constexpr int REXEP256_ID = 27;
constexpr unsigned long REXEP256_STORE = 0x42000;
constexpr int REX_SOCKETS = 8;
// An empty socket selects bank 32, which nothing fills.
constexpr BYTE REX_EMPTY_BASE = 31;

// Per socket its size, a 16-bit word stored low byte first as the snapshot holds it, and the
// first bank of its data counted after the base ROM.
struct rex_sockets_t {
    BYTE sizes[REX_SOCKETS * 2];
    BYTE bases[REX_SOCKETS];
};

rex_sockets_t rex_empty_sockets(void)
{
    rex_sockets_t t;
    for (int s = 0; s < REX_SOCKETS; s++) {
        t.sizes[s * 2] = 0x00;
        t.sizes[s * 2 + 1] = 0x20;
        t.bases[s] = REX_EMPTY_BASE;
    }
    return t;
}

rex_sockets_t rex_sockets = rex_empty_sockets();

unsigned int rex_size(const BYTE *sizes, int socket)
{
    return (unsigned int)(sizes[socket * 2] | sizes[socket * 2 + 1] << 8);
}

// The highest sub-bank a socket of this size offers.
unsigned int rex_top_sub_bank(unsigned int size)
{
    return size == 0x8000 ? 3 : size == 0x4000 ? 1 : 0;
}

void rexep256_io2_store(WORD addr, BYTE value)
{
    if (addr != 0xa0 || (value & 8) || value >= 0x40) {
        return;
    }
    int socket = value & 7;
    unsigned int sub = (value >> 4) & rex_top_sub_bank(rex_size(rex_sockets.sizes, socket));
    cart_romlbank_set_slotmain(rex_sockets.bases[socket] + 1 + (int)sub);
}

BYTE rexep256_io2_read(WORD addr)
{
    if (addr == 0xc0 || addr == 0xe0) {
        cart_set_port_exrom_slotmain(addr == 0xe0);
        cart_port_config_changed_slotmain();
    }
    return 0;
}

io_source_t rexep256_device = {"REX 256k EPROM Cart", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 0,
                               rexep256_io2_store, rexep256_io2_read, romcart_peek_zero, nullptr, REXEP256_ID, 0};
cartmodule_t rexep256_module = {{"REX 256k EPROM Cart", 1, 0, nullptr, &rexep256_device, REXEP256_ID},
                                {&rexep256_device, nullptr}, {}, 0};

// Every socket's last bank must lie within the store, or $DFA0 could select past it.
int rexep256_check(const BYTE *const *fields)
{
    for (int s = 0; s < REX_SOCKETS; s++) {
        if (fields[1][s] + 1 + rex_top_sub_bank(rex_size(fields[0], s)) > 32) {
            return -1;
        }
    }
    return 0;
}

const cartmodule_field_t rexep256_fields[] = {
    {rex_sockets.sizes, sizeof rex_sockets.sizes},
    {rex_sockets.bases, sizeof rex_sockets.bases},
    {roml_banks, REXEP256_STORE},
};
const cartmodule_snapshot_t rexep256_snapshot = {"CARTREXEP256", 0, 0, rexep256_fields, 3, rexep256_check};

}  // namespace

// The socket table stays as it was: whatever it selects reads 0xFF.
int rexep256_bin_attach(const char *filename, BYTE *rawcart)
{
    (void)rawcart;
    return romcart_eprom_bin_attach(filename, REXEP256_STORE, &rexep256_module);
}

// The base ROM, then each EPROM's data right after the previous one's, for its socket 1-8.
int rexep256_crt_attach(FILE *fd, BYTE *rawcart)
{
    (void)rawcart;
    memset(roml_banks, 0xff, REXEP256_STORE);
    rex_sockets_t table = rex_empty_sockets();
    crt_chip_header_t chip;
    if (crt_read_chip_header(fd, &chip) < 0 || chip.size != ROMCART_BANK_SIZE
        || crt_read_chip(fd, roml_banks, ROMCART_BANK_SIZE) < 0) {
        return -1;
    }
    unsigned long at = ROMCART_BANK_SIZE;
    while (crt_read_chip_header(fd, &chip) == 0) {
        unsigned int size = chip.size;
        if ((size != 0x2000 && size != 0x4000 && size != 0x8000) || chip.bank < 1 || chip.bank > REX_SOCKETS
            || at + size > REXEP256_STORE || crt_read_chip(fd, roml_banks + at, size) < 0) {
            return -1;
        }
        int socket = chip.bank - 1;
        table.sizes[socket * 2] = (BYTE)size;
        table.sizes[socket * 2 + 1] = (BYTE)(size >> 8);
        table.bases[socket] = (BYTE)((at - ROMCART_BANK_SIZE) / ROMCART_BANK_SIZE);
        at += size;
    }
    if (cartmodule_register(&rexep256_module) < 0) {
        return -1;
    }
    rex_sockets = table;
    return 0;
}

void rexep256_config_setup(BYTE *rawcart)
{
    (void)rawcart;
    romcart_eprom_config_init();
}

void rexep256_config_init(void)
{
    romcart_eprom_config_init();
}

ROMCART_MODULE_OPS(rexep256, rexep256_module, rexep256_snapshot)
