// Generic 8K, 16K and ultimax ROM cartridges, and the memory handlers every main-slot type
// without its own uses.

#include "cart/generic.h"

#include <cstring>

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "frame/util.h"

namespace {

// ROM images travel from a file through rawcart into the shared roml_banks and romh_banks stores,
// from which the read handlers answer. An attach function loads the file, doubles any 4 KiB half
// and registers the type's module; the matching config_setup then copies the banks and selects the
// mode. Throughout, rawcart holds ROML at offset 0 and ROMH at $2000. The handlers add the current
// bank numbers to each address, which is what lets banked cartridges share them.
constexpr unsigned int BANK_SIZE = 0x2000;

cartmodule_t generic_8kb = {{"Generic 8KB", 1, 0, nullptr, nullptr, CARTRIDGE_GENERIC_8KB}, {}, {}, 0};
cartmodule_t generic_16kb = {{"Generic 16KB", 1, 1, nullptr, nullptr, CARTRIDGE_GENERIC_16KB}, {}, {}, 0};
cartmodule_t generic_ultimax = {{"Generic Ultimax", 0, 1, nullptr, nullptr, CARTRIDGE_ULTIMAX}, {}, {}, 0};

// Null marks a type outside the three handled here; generic_register and the snapshot reader turn
// it into -1.
cartmodule_t *module_of(int type)
{
    switch (type) {
    case CARTRIDGE_GENERIC_8KB:
        return &generic_8kb;
    case CARTRIDGE_GENERIC_16KB:
        return &generic_16kb;
    case CARTRIDGE_ULTIMAX:
        return &generic_ultimax;
    default:
        return nullptr;
    }
}

int load(const char *filename, BYTE *dest, size_t size)
{
    return util_file_load(filename, dest, size, UTIL_FILE_LOAD_SKIP_ADDRESS);
}

// A 4 KiB ROMH in the lower half of its bank shows in the upper half too.
void mirror_romh(BYTE *rawcart)
{
    memcpy(rawcart + 0x3000, rawcart + 0x2000, 0x1000);
}

void setup(BYTE *rawcart, bool with_romh, BYTE mode)
{
    memcpy(roml_banks, rawcart, BANK_SIZE);
    // For the 8K type the ROMH store keeps its earlier contents.
    if (with_romh) {
        memcpy(romh_banks, rawcart + BANK_SIZE, BANK_SIZE);
    }
    cart_config_changed_slotmain(mode, mode, 0);
}

void power_up(BYTE mode)
{
    // The read handlers add these bank numbers to every address, so a bank left over from earlier
    // use would show the wrong 8 KiB.
    cart_romhbank_set_slotmain(0);
    cart_romlbank_set_slotmain(0);
    cart_config_changed_slotmain(mode, mode, 0);
}

const cartmodule_field_t generic_fields[] = {
    {roml_banks, BANK_SIZE},
    {romh_banks, BANK_SIZE},
};
// The 8K form takes just the first field, ROML. Both forms carry the same module name, so writer
// and reader must choose by the same type or the sizes would not match.
const cartmodule_snapshot_t generic_8kb_snapshot = {"CARTGENERIC", 0, 0, generic_fields, 1, nullptr};
const cartmodule_snapshot_t generic_snapshot = {"CARTGENERIC", 0, 0, generic_fields, 2, nullptr};

}  // namespace

int generic_register(int type)
{
    cartmodule_t *m = module_of(type);
    return m != nullptr ? cartmodule_register(m) : -1;
}

void generic_ultimax_set_roml_flag(int flag)
{
    generic_ultimax.record.game = flag;
}

int generic_8kb_bin_attach(const char *filename, BYTE *rawcart)
{
    if (load(filename, rawcart, 0x2000) < 0) {
        if (load(filename, rawcart, 0x1000) < 0) {
            return -1;
        }
        // A 4 KiB image fills the bank twice, so $9000 shows the same byte as $8000.
        memcpy(rawcart + 0x1000, rawcart, 0x1000);
    }
    return generic_register(CARTRIDGE_GENERIC_8KB);
}

int generic_16kb_bin_attach(const char *filename, BYTE *rawcart)
{
    if (load(filename, rawcart, 0x4000) < 0) {
        if (load(filename, rawcart, 0x3000) < 0) {
            return -1;
        }
        mirror_romh(rawcart);
    }
    return generic_register(CARTRIDGE_GENERIC_16KB);
}

int generic_ultimax_bin_attach(const char *filename, BYTE *rawcart)
{
    if (load(filename, rawcart, 0x4000) < 0) {
        // A 12 KiB file is ROML followed by 4 KiB of ROMH; a 4 KiB file is ROMH alone and is
        // loaded straight to its place at $2000. Either way the mirror is needed: the reset vector
        // at $FFFC is read from rawcart offset $3FFC, which only the mirror fills.
        if (load(filename, rawcart, 0x3000) < 0 && load(filename, rawcart + 0x2000, 0x1000) < 0) {
            return -1;
        }
        mirror_romh(rawcart);
    }
    return generic_register(CARTRIDGE_ULTIMAX);
}

void generic_8kb_config_setup(BYTE *rawcart)
{
    setup(rawcart, false, CART_MODE_8K);
}

void generic_16kb_config_setup(BYTE *rawcart)
{
    setup(rawcart, true, CART_MODE_16K);
}

void generic_ultimax_config_setup(BYTE *rawcart)
{
    setup(rawcart, true, CART_MODE_ULTIMAX);
}

void generic_8kb_config_init(void)
{
    power_up(CART_MODE_8K);
}

void generic_16kb_config_init(void)
{
    power_up(CART_MODE_16K);
}

void generic_ultimax_config_init(void)
{
    power_up(CART_MODE_ULTIMAX);
}

void generic_8kb_detach(void)
{
    cartmodule_unregister(&generic_8kb);
}

void generic_16kb_detach(void)
{
    cartmodule_unregister(&generic_16kb);
}

void generic_ultimax_detach(void)
{
    cartmodule_unregister(&generic_ultimax);
}

int generic_snapshot_write_module(struct snapshot_s *s, int type)
{
    return cartmodule_snapshot_write(s, type == CARTRIDGE_GENERIC_8KB ? &generic_8kb_snapshot : &generic_snapshot);
}

int generic_snapshot_read_module(struct snapshot_s *s, int type, int apply)
{
    // The type is checked first, so an unknown one is refused before any store can be overwritten.
    if (module_of(type) == nullptr
        || cartmodule_snapshot_read(s, type == CARTRIDGE_GENERIC_8KB ? &generic_8kb_snapshot : &generic_snapshot,
                                    apply) < 0) {
        return -1;
    }
    // A mere check must not register the module, so that happens only with apply set, after the
    // stores have been read.
    return apply ? generic_register(type) : 0;
}

BYTE generic_roml_read(WORD addr)
{
    if (export_ram) {
        return export_ram0[addr & 0x1fff];
    }
    // Each bank is 8 KiB: with roml_bank 3, address $8010 reads offset $6000 + $10 = $6010.
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

void generic_roml_store(WORD addr, BYTE value)
{
    // With export_ram clear the value is dropped, so the ROM store cannot be altered from here.
    if (export_ram) {
        export_ram0[addr & 0x1fff] = value;
    }
}

BYTE generic_romh_read(WORD addr)
{
    return romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
}

int generic_romh_phi1_read(WORD addr, BYTE *value)
{
    *value = generic_romh_read(addr);
    return 1;
}

int generic_romh_phi2_read(WORD addr, BYTE *value)
{
    *value = generic_romh_read(addr);
    return 1;
}

int generic_romh_phi_undriven(WORD, BYTE *)
{
    // *value is left unset, so a caller must look at the result before using it.
    return -1;
}

int generic_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff) {
        *value = generic_roml_read(addr);
        return 1;
    }
    bool ultimax = !lines->exrom && lines->game;
    // ROMH moves with the mode: in ultimax it answers at $E000-$FFFF and $A000 gives 0, otherwise
    // it answers at $A000-$BFFF.
    if ((ultimax && addr >= 0xe000) || (!ultimax && addr >= 0xa000 && addr <= 0xbfff)) {
        *value = generic_romh_read(addr);
        return 1;
    }
    return 0;
}
