// Magic Formel: the mapping follows the PB7 and ROM latch flags after every port write that can
// change them and on every read of $E000-$FFFF; the interface registers take address lines A0-A5
// and data line D1 as their byte.

#include "cart/magicformel.h"

#include <cstdint>
#include <cstring>

#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"

namespace {

constexpr unsigned int ROM_SIZE = 0x20000, RAM_SIZE = 0x2000;
constexpr unsigned int KIND_64K = 0, KIND_96K = 1, KIND_128K = 2;
constexpr BYTE CR_DATA = 0x04;  // control bit 2: the port's data register is selected

// The snapshot's bytes, in its order.
struct mf_state_t {
    BYTE ram_page, ram_window, pb7, rom_latch, rom_on, size_kind;
    BYTE cra, crb, pra, prb, cb2, cb2_handshake;
};
mf_state_t mf;
// The size of the image being attached, until it is set up.
BYTE mf_attach_kind;

BYTE mf_de00_read(WORD addr);
void mf_de00_store(WORD addr, BYTE value);
BYTE mf_de00_peek(WORD addr);
BYTE mf_df00_read(WORD addr);
void mf_df00_store(WORD addr, BYTE value);

io_source_t mf_io1 = {"Magic Formel", IO_DETACH_CART, nullptr, 0xde00, 0xdeff, 0xff, 0, mf_de00_store,
                      mf_de00_read, mf_de00_peek, nullptr, CARTRIDGE_MAGIC_FORMEL, 0};
io_source_t mf_io2 = {"Magic Formel", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0xff, 1, mf_df00_store,
                      mf_df00_read, mf_df00_read, nullptr, CARTRIDGE_MAGIC_FORMEL, 0};

cartmodule_t mf_module = {{"Magic Formel", 1, 1, &mf_io1, &mf_io2, CARTRIDGE_MAGIC_FORMEL},
                          {&mf_io1, &mf_io2}, {}, 0};

// The flags are bits, the page one of 32 and the size one of three: anything else would index
// outside the RAM or leave the bank mask undefined.
int mf_check(const BYTE *const *fields)
{
    const mf_state_t *s = reinterpret_cast<const mf_state_t *>(fields[0]);
    return s->ram_page > 31 || s->ram_window > 1 || s->pb7 > 1 || s->rom_latch > 1 || s->rom_on > 1
                   || s->size_kind > KIND_128K || s->cb2 > 1 || s->cb2_handshake > 1
               ? -1
               : 0;
}

const cartmodule_field_t mf_fields[] = {
    {reinterpret_cast<BYTE *>(&mf), sizeof mf},
    {roml_banks, ROM_SIZE},
    {export_ram0, RAM_SIZE},
};
const cartmodule_snapshot_t mf_snapshot = {"CARTMF", 0, 0, mf_fields, 3, mf_check};

// Puts the ROM in or out with the current bank. A read of $E000-$FFFF asks on every access, so
// lines already as they should be are left alone: calling the port again would change nothing.
void mf_mapping_update(void)
{
    BYTE game = (BYTE)(mf.pb7 | mf.rom_latch);
    mf.rom_on = game;
    // The lines the configuration below gives: GAME alone (ultimax for the CPU only) or none.
    cart_export_lines_t want = {0, game, 0, 0};
    static_assert(sizeof want == 4, "four line bytes");
    uint32_t have_bits, want_bits;
    memcpy(&have_bits, &export_slotmain, 4);
    memcpy(&want_bits, &want, 4);
    if (have_bits == want_bits && roml_bank == romh_bank && export_ram == 0) {
        return;
    }
    BYTE mode = game ? CART_MODE_ULTIMAX : CART_MODE_OFF;
    cart_config_changed_slotmain(CART_MODE_OFF, (BYTE)(mode + (romh_bank << CART_BANK_SHIFT)),
                                 CART_WFLAG_PHI2_NO_ULTIMAX);
}

void mf_drop_latch_with_cb2(void)
{
    if (mf.cb2) {
        mf.rom_latch = 0;
    }
}

BYTE mf_de00_read(WORD addr)
{
    mf_io1.answered = mf.ram_window;
    return export_ram0[(mf.ram_page << 8) + (addr & 0xff)];
}

void mf_de00_store(WORD addr, BYTE value)
{
    if (mf.ram_window) {
        export_ram0[(mf.ram_page << 8) + (addr & 0xff)] = value;
    }
}

BYTE mf_de00_peek(WORD addr)
{
    return export_ram0[(mf.ram_page << 8) + (addr & 0xff)];
}

BYTE mf_df00_read(WORD addr)
{
    switch ((addr >> 6) & 3) {
    case 0:
        return (mf.cra & CR_DATA) ? mf.pra : 0;
    case 1:
        return mf.cra;
    case 2:
        return (mf.crb & CR_DATA) ? mf.prb : 0;
    default:
        return mf.crb;
    }
}

inline BYTE bit(BYTE v, int n)
{
    return (BYTE)((v >> n) & 1);
}

void mf_df00_store(WORD addr, BYTE value)
{
    // A0-A5 give bits 0-5, D1 bit 7; the data bus carries nothing else.
    BYTE d = (BYTE)((addr & 0x3f) | ((value & 2) << 6));
    switch ((addr >> 6) & 3) {
    case 0:
        if (!(mf.cra & CR_DATA)) {
            return;
        }
        cart_romhbank_set_slotmain(d & (mf.size_kind != KIND_64K ? 0x0f : 0x07));
        mf_drop_latch_with_cb2();
        mf_mapping_update();
        mf.ram_window = (BYTE)!bit(d, 4);
        mf.pra = d;
        break;
    case 1:
        mf.cra = d;
        break;
    case 2:
        if (!(mf.crb & CR_DATA)) {
            return;
        }
        mf.ram_page = (BYTE)(bit(d, 3) | bit(d, 2) << 1 | bit(d, 0) << 2 | bit(d, 1) << 3 | bit(d, 4) << 4);
        if (mf.cb2_handshake) {
            mf.cb2 = 0;
            mf.cb2_handshake = 0;
        }
        mf.pb7 = bit(d, 7);
        mf_drop_latch_with_cb2();
        mf_mapping_update();
        mf.prb = d;
        break;
    default:
        mf.crb = d;
        if ((d & 0x30) == 0x30) {
            mf.cb2 = bit(d, 3);
            mf.cb2_handshake = 0;
            mf_drop_latch_with_cb2();
            mf_mapping_update();
        } else if ((d & 0x30) == 0x20) {
            mf.cb2_handshake = 1;
        }
        break;
    }
}

long mf_place(const crt_chip_header_t *chip)
{
    unsigned int bank = chip->bank & 0xff;
    return bank > 15 ? -1 : (long)(bank * ROMCART_BANK_SIZE);
}

// The two shorter images show banks 8-11 again as 12-15.
int mf_attached(BYTE kind, BYTE *rawcart)
{
    if (kind != KIND_128K) {
        memcpy(rawcart + 0x18000, rawcart + 0x10000, 0x8000);
    }
    if (cartmodule_register(&mf_module) < 0) {
        return -1;
    }
    mf_attach_kind = kind;
    return 0;
}

}  // namespace

int magicformel_bin_attach(const char *filename, BYTE *rawcart)
{
    static const struct {
        unsigned int size;
        BYTE kind;
    } sizes[] = {{0x20000, KIND_128K}, {0x18000, KIND_96K}, {0x10000, KIND_64K}};
    for (const auto &s : sizes) {
        if (cartmodule_bin_load(filename, rawcart, s.size) == 0) {
            return mf_attached(s.kind, rawcart);
        }
    }
    return -1;
}

int magicformel_crt_attach(FILE *fd, BYTE *rawcart)
{
    int count = romcart_crt_read(fd, rawcart, ROM_SIZE, ROMCART_BANK_SIZE, mf_place, 16);
    switch (count) {
    case 8:
        return mf_attached(KIND_64K, rawcart);
    case 12:
        return mf_attached(KIND_96K, rawcart);
    case 16:
        return mf_attached(KIND_128K, rawcart);
    default:
        return -1;
    }
}

void magicformel_config_setup(BYTE *rawcart)
{
    memcpy(roml_banks, rawcart, ROM_SIZE);
    memcpy(romh_banks, rawcart, ROM_SIZE);
    mf.size_kind = mf_attach_kind;
}

void magicformel_config_init(void)
{
    mf.pb7 = 1;
    mf.rom_latch = 1;
    mf_mapping_update();
    // The VIC-II sees the ROM in phi2 until the next mapping update.
    cart_config_changed_slotmain(CART_MODE_OFF, (BYTE)(CART_MODE_ULTIMAX + (romh_bank << CART_BANK_SHIFT)), 0);
}

void magicformel_reset(void)
{
    cart_romhbank_set_slotmain(0);
    BYTE latch = mf.rom_latch, on = mf.rom_on, kind = mf.size_kind;
    mf = {};
    mf.rom_latch = latch;
    mf.rom_on = on;
    mf.size_kind = kind;
}

void magicformel_freeze(void)
{
    mf.pb7 = 1;
    mf.ram_window = 1;
    cart_romhbank_set_slotmain(1);
    mf.rom_latch = mf.cb2 ? 0 : 1;
    mf_mapping_update();
    cart_config_changed_slotmain(CART_MODE_OFF, (BYTE)(CART_MODE_ULTIMAX + ((romh_bank & 0x0f) << CART_BANK_SHIFT)),
                                 CART_WFLAG_RELEASE_NMI);
}

void magicformel_detach(void)
{
    cartmodule_unregister(&mf_module);
}

int magicformel_snapshot_write_module(struct snapshot_s *s, int)
{
    return cartmodule_snapshot_write(s, &mf_snapshot);
}

int magicformel_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    if (cartmodule_snapshot_read(s, &mf_snapshot, apply) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    memcpy(romh_banks, roml_banks, ROM_SIZE);
    return cartmodule_register(&mf_module);
}

// When the flags no longer hold the ROM, this read still gives its byte; the map is off from the
// next access on.
BYTE magicformel_romh_read_hirom(WORD addr)
{
    mf_mapping_update();
    return romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
}

BYTE magicformel_romh_read(WORD addr)
{
    if (mf.rom_latch) {
        mf_mapping_update();
    }
    return mem_read_without_ultimax(addr);
}

int magicformel_peek_mem(cart_export_lines_t *, WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff) {
        *value = export_ram ? export_ram0[addr & 0x1fff] : roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
        return 1;
    }
    if (addr >= 0xe000) {
        *value = romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
        return 1;
    }
    return 0;
}

int magicformel_romh_phi1_read(WORD, BYTE *)
{
    return -1;
}

int magicformel_romh_phi2_read(WORD, BYTE *)
{
    return -1;
}
