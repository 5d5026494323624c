// Capture: the freeze puts the CPU into ultimax mode for good (until reset); four flags decide
// whether an access sees the cartridge or passes to the computer's own map.

#include "cart/capture.h"

#include <cstring>

#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/romcart.h"

namespace {

constexpr WORD REG_UNMAP = 0xfff7, REG_MAP = 0xfff8, REG_UNMAP_IDLE = 0xfff9;
constexpr WORD RAM_START = 0x6000;
constexpr unsigned int SIZE = 0x2000;

BYTE cap_mapped;
BYTE cap_freeze_pending;
BYTE cap_register;
BYTE cap_rom_visible;

cartmodule_t cap_module = {{"Capture", 1, 1, nullptr, nullptr, CARTRIDGE_CAPTURE}, {nullptr, nullptr}, {}, 0};

int cap_check(const BYTE *const *fields)
{
    for (int i = 0; i < 4; i++) {
        if (*fields[i] > 1) {
            return -1;
        }
    }
    return 0;
}

const cartmodule_field_t cap_fields[] = {
    {&cap_mapped, 1}, {&cap_freeze_pending, 1}, {&cap_register, 1}, {&cap_rom_visible, 1},
    {romh_banks, SIZE},
    {export_ram0, SIZE},
};
const cartmodule_snapshot_t cap_snapshot = {"CARTCAPTURE", 0, 0, cap_fields, 6, cap_check};

long cap_place(const cartmodule_chip_t *)
{
    return 0;
}

// $FFF9 unmaps only while the cartridge's own program is not running from its ROM.
bool cap_idle(void)
{
    return !cap_freeze_pending && !cap_rom_visible;
}

}  // namespace

int capture_bin_attach(const char *filename, BYTE *rawcart)
{
    return romcart_attached(cartmodule_bin_load(filename, rawcart, SIZE), &cap_module);
}

int capture_crt_attach(FILE *fd, BYTE *rawcart)
{
    return romcart_attached(cartmodule_crt_read(fd, rawcart, 1, SIZE, cap_place), &cap_module);
}

void capture_config_setup(BYTE *rawcart)
{
    memcpy(romh_banks, rawcart, SIZE);
    memset(export_ram0, 0, SIZE);
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

void capture_config_init(void)
{
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

void capture_reset(void)
{
    cap_mapped = 0;
    cap_register = 0;
    cap_freeze_pending = 0;
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_OFF, 0);
}

// A press while the last freeze still waits for the $FE00 page changes nothing on the
// cartridge; the framework's NMI is let go so the line does not stay low for good.
void capture_freeze(void)
{
    if (cap_freeze_pending) {
        cartridge_release_freeze();
        return;
    }
    cart_config_changed_slotmain(CART_MODE_OFF, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI);
    cap_register = 1;
    cap_mapped = 1;
    cap_freeze_pending = 1;
    cap_rom_visible = 0;
}

ROMCART_MODULE_OPS(capture, cap_module, cap_snapshot)

BYTE capture_romh_read(WORD addr)
{
    if (cap_register) {
        if (addr == REG_UNMAP) {
            cap_mapped = 0;
        } else if (addr == REG_MAP) {
            cap_mapped = 1;
        } else if (addr == REG_UNMAP_IDLE && cap_idle()) {
            cap_mapped = 0;
        }
    }
    // The NMI vector still comes from the computer; the first fetch of its handler in the
    // Kernal's page $FE00 is the cartridge's.
    if (cap_freeze_pending && (addr & 0xff00) == 0xfe00) {
        cap_rom_visible = 1;
        cap_freeze_pending = 0;
    }
    if (cap_mapped && cap_rom_visible) {
        return romh_banks[addr & 0x1fff];
    }
    return mem_read_without_ultimax(addr);
}

void capture_romh_store(WORD addr, BYTE value)
{
    if (cap_register) {
        if (addr == REG_UNMAP || (addr == REG_UNMAP_IDLE && cap_idle())) {
            cap_mapped = 0;
            mem_store_without_ultimax(addr, value);
            return;
        }
        if (addr == REG_MAP) {
            cap_mapped = 1;
            return;
        }
    }
    if (!cap_mapped) {
        mem_store_without_ultimax(addr, value);
    }
}

BYTE capture_1000_7fff_read(WORD addr)
{
    if (cap_mapped && addr >= RAM_START) {
        return export_ram0[addr - RAM_START];
    }
    return mem_read_without_ultimax(addr);
}

void capture_1000_7fff_store(WORD addr, BYTE value)
{
    if (!cap_mapped) {
        mem_store_without_ultimax(addr, value);
    } else if (addr >= RAM_START) {
        export_ram0[addr - RAM_START] = value;
    }
}

int capture_peek_mem(cart_export_lines_t *, WORD addr, BYTE *value)
{
    if (!cap_mapped) {
        return 0;
    }
    if (addr >= RAM_START && addr < 0x8000) {
        *value = export_ram0[addr - RAM_START];
        return 1;
    }
    if (addr >= 0xe000 && cap_rom_visible) {
        *value = romh_banks[addr & 0x1fff];
        return 1;
    }
    return 0;
}

int capture_romh_phi1_read(WORD, BYTE *)
{
    return -1;
}

int capture_romh_phi2_read(WORD, BYTE *)
{
    return -1;
}
