// GEO-RAM: the window, its registers, the RAM with its image file and the "GEORAM" module.

#include "cart/georam.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/ramcarts.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// The expansion is one block of memory, image.ram, seen through a window whose position comes from
// page_reg and block_reg. Stores to the register page move the window, and window_offset turns
// each access into an offset in the RAM. Enabling, resizing and renaming go through shared
// helpers, which are handed this file's allocate and release functions in georam_switch and
// georam_device. A snapshot is read into a local georam_snapshot_t and checked there before the
// same setters apply it.
constexpr int MAX_SIZE_KB = 4096;
constexpr BYTE SNAP_MAJOR = 0, SNAP_MINOR = 0;
constexpr const char *SNAP_MODULE = "GEORAM";

int georam_enabled = 0;
int georam_size_kb = 0;
char *georam_filename = nullptr;
int georam_write_image = 0;

// page < 64 and block < size / 16 keep the window inside the RAM.
BYTE page_reg, block_reg;
log_t georam_log = LOG_DEFAULT;

const ramexp_texts_t image_texts = {
    nullptr,
    "Reading GEORAM image %s.",
    "Reading GEORAM image %s failed.",
    "Creating GEORAM image %s.",
    "Creating GEORAM image %s failed.",
    "Writing GEORAM image %s.",
    "Writing GEORAM image %s failed.",
    0,
};

cartimage_t image = {&image_texts, LOG_DEFAULT, 0, nullptr, 0};

inline unsigned int window_offset(WORD addr)
{
    // Blocks are 16 KiB and pages 256 bytes: block 2, page 5 and address $DE10 give $8000 + $500 +
    // $10 = $8510.
    return ((unsigned int)block_reg << 14) + ((unsigned int)page_reg << 8) + (addr & 0xff);
}

BYTE window_read(WORD addr)
{
    return image.ram[window_offset(addr)];
}

void window_store(WORD addr, BYTE value)
{
    image.ram[window_offset(addr)] = value;
}

void reg_store(WORD addr, BYTE value)
{
    // Only the lowest address bit selects the register, so $DF80 and $DFFE both set the page and
    // $DFFF sets the block.
    if (addr & 1) {
        // Block numbers past the end wrap: 512 KB has 32 blocks, so 33 selects block 1. The sizes
        // size_known accepts give 4 to 256 blocks, so the divisor is not zero and the result fits
        // a byte.
        block_reg = (BYTE)(value % (georam_size_kb / 16));
    } else {
        page_reg = value & 0x3f;
    }
}

BYTE reg_peek(WORD addr)
{
    // Stores repeat through the whole range, but a peek shows the registers at offsets 0 and 1
    // only and gives 0 elsewhere.
    return addr == 0 ? page_reg : addr == 1 ? block_reg : 0;
}

io_source_t window_source = {"GEO-RAM", IO_DETACH_RESOURCE, "GEORAM", 0xde00, 0xdeff, 0xff, 1,
                             window_store, window_read, nullptr, nullptr, CARTRIDGE_GEORAM, 0};
io_source_t reg_source = {"GEO-RAM", IO_DETACH_RESOURCE, "GEORAM", 0xdf80, 0xdfff, 0x7f, 0,
                          reg_store, nullptr, reg_peek, nullptr, CARTRIDGE_GEORAM, 0};
cartmodule_t georam_module = {{"GEO-RAM", 0, 0, &window_source, &reg_source, CARTRIDGE_GEORAM},
                              {&window_source, &reg_source}, {}, 0};

bool size_known(int kb)
{
    // Sizes double from 64 up to the maximum, so 512 is accepted and 768 is not.
    for (int k = 64; k <= MAX_SIZE_KB; k *= 2) {
        if (kb == k) {
            return true;
        }
    }
    return false;
}

int ram_allocate(void)
{
    int how;
    if (ramcarts_allocate(&image, (size_t)georam_size_kb << 10, georam_filename, &how) < 0) {
        return -1;
    }
    // The window returns to the start when there was no image file or one was read; for other
    // outcomes the registers keep their values.
    if (how == RAMCARTS_NO_FILE || how == RAMCARTS_READ) {
        georam_reset();
    }
    return 0;
}

void ram_release(void)
{
    ramcarts_release(&image, georam_filename, georam_write_image, LOG_DEFAULT, false);
}

const cartimage_device_t georam_switch = {&georam_enabled, &georam_module, ram_allocate, ram_release};

int set_enabled(int value, void *)
{
    return cartimage_set_enabled(&georam_switch, value);
}

// A failed write-back still frees the RAM, so a setting goes on.
int release_for_change(void)
{
    ram_release();
    return 0;
}

void off_without_ram(void)
{
    // The window handlers use image.ram without testing it, so the module must not stay registered
    // when there is no RAM.
    cartmodule_unregister(&georam_module);
    georam_enabled = 0;
}

const ramcarts_device_t georam_device = {&georam_enabled, &georam_filename, release_for_change, ram_allocate,
                                         off_without_ram};

int set_size(int kb, void *)
{
    return ramcarts_set_size(&georam_device, &georam_size_kb, kb, size_known, "Unknown GEORAM size %d.", georam_log);
}

int set_filename(const char *name, void *)
{
    return ramcarts_set_filename(&georam_device, name);
}

int set_write_image(int value, void *)
{
    georam_write_image = value ? 1 : 0;
    return 0;
}

const resource_string_t resources_string[] = {
    {"GEORAMfilename", "", RES_EVENT_NO, nullptr, &georam_filename, set_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"GEORAM", 0, RES_EVENT_NO, 0, &georam_enabled, set_enabled, nullptr},
    {"GEORAMsize", 512, RES_EVENT_NO, 0, &georam_size_kb, set_size, nullptr},
    {"GEORAMImageWrite", 0, RES_EVENT_NO, 0, &georam_write_image, set_write_image, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-georam", "GEORAM", 1, "Enable the GEORAM expansion unit"),
    CMDLINE_ROW_SET("+georam", "GEORAM", 0, "Disable the GEORAM expansion unit"),
    CMDLINE_ROW_SET_ARG("-georamsize", "GEORAMsize", "<size in KB>", "Size of the GEORAM expansion unit"),
    CMDLINE_ROW_SET_ARG("-georamimage", "GEORAMfilename", "<name>", "Specify name of GEORAM image"),
    CMDLINE_ROW_SET("-georamimagerw", "GEORAMImageWrite", 1, "Allow writing to GEORAM image"),
    CMDLINE_ROW_SET("+georamimagerw", "GEORAMImageWrite", 0, "Do not write to GEORAM image"),
    CMDLINE_LIST_END,
};

// Lets unique_ptr give the buffer back through lib_free instead of delete.
struct lib_deleter {
    void operator()(BYTE *p) const { lib_free(p); }
};

struct georam_snapshot_t {
    int size_kb;
    BYTE page, block;
    std::unique_ptr<BYTE, lib_deleter> ram;
};

// The whole module, checked before anything changes: a size the unit cannot have, or registers
// that would point the window outside the RAM, refuse it.
int read_module(snapshot_t *s, georam_snapshot_t *p)
{
    snapshot_module_t *m = cartimage_snapshot_open(s, SNAP_MODULE, SNAP_MAJOR, MAX_SIZE_KB, size_known,
                                                   "Unknown GEORAM size %d.", georam_log, &p->size_kb);
    if (m == nullptr) {
        return -1;
    }
    // From here on the module is closed on every way out, refusals included.
    std::unique_ptr<snapshot_module_t, int (*)(snapshot_module_t *)> module(m, snapshot_module_close);
    // Where reg_store wraps a large block number, a snapshot holding one is refused: at 512 KB the
    // block must be below 32.
    if (snapshot_module_read_byte(m, &p->page) < 0 || snapshot_module_read_byte(m, &p->block) < 0
        || p->page > 0x3f || p->block >= p->size_kb / 16) {
        return -1;
    }
    p->ram.reset(cartimage_snapshot_read_ram(m, p->size_kb));
    return p->ram != nullptr ? 0 : -1;
}

}  // namespace

void georam_init(void)
{
    georam_log = log_open("GEORAM");
    // The image was set up statically with LOG_DEFAULT, so it has to be given the opened log here.
    image.log = georam_log;
}

int georam_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void georam_resources_shutdown(void)
{
    lib_free(georam_filename);
    // Clearing the pointer keeps later users from reaching the freed string.
    georam_filename = nullptr;
}

int georam_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int georam_cart_enabled(void)
{
    return georam_enabled;
}

int georam_enable(void)
{
    return set_enabled(1, nullptr);
}

void georam_detach(void)
{
    set_enabled(0, nullptr);
}

const char *georam_get_file_name(void)
{
    return georam_filename;
}

int georam_bin_attach(const char *filename, BYTE *rawcart)
{
    FILE *f = fopen(filename, "rb");
    if (f == nullptr) {
        return -1;
    }
    off_t len = util_file_length(f);
    fclose(f);
    if (len < 0) {
        return -1;
    }
    // Past the largest unit any length is refused as an unknown size.
    int kb = len / 1024 > MAX_SIZE_KB ? MAX_SIZE_KB * 2 : (int)(len / 1024);
    // The size comes first because it decides how many bytes are loaded. The division rounds down,
    // so a file of 524288 bytes and one with two extra bytes for a load address both give 512.
    if (set_size(kb, nullptr) < 0 || set_filename(filename, nullptr) < 0
        || util_file_load(filename, rawcart, (size_t)georam_size_kb << 10, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    return georam_enable();
}

void georam_config_setup(BYTE *rawcart)
{
    // Without RAM there is nowhere to copy to. Otherwise rawcart must hold at least image.size
    // bytes.
    if (image.ram != nullptr) {
        memcpy(image.ram, rawcart, image.size);
    }
}

int georam_bin_save(const char *filename)
{
    return cartimage_save(&image, filename);
}

int georam_flush_image(void)
{
    return georam_bin_save(georam_filename);
}

void georam_reset(void)
{
    // Only the window position is reset; the RAM keeps its contents.
    page_reg = 0;
    block_reg = 0;
}

int georam_snapshot_write_module(snapshot_t *s, int)
{
    // Checked before the module is created, so a unit without RAM adds nothing to the snapshot.
    if (image.ram == nullptr) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // Size, page, block, then RAM: read_module expects exactly this order.
    if (snapshot_module_write_dword(m, (DWORD)georam_size_kb) < 0 || snapshot_module_write_byte(m, page_reg) < 0
        || snapshot_module_write_byte(m, block_reg) < 0
        || snapshot_module_write_byte_array(m, image.ram, (unsigned int)image.size) < 0) {
        // The module still has to be closed after a failed write; the result is -1 whatever the
        // close returns.
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int georam_snapshot_read_module(snapshot_t *s, int, int apply)
{
    georam_snapshot_t p;
    if (read_module(s, &p) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    // The size must be set before enabling so that the RAM is allocated to match the snapshot.
    if (set_size(p.size_kb, nullptr) < 0 || set_enabled(1, nullptr) < 0) {
        return -1;
    }
    // RAM and registers are restored last, because allocating can load the image file and set the
    // window back to 0.
    memcpy(image.ram, p.ram.get(), image.size);
    page_reg = p.page;
    block_reg = p.block;
    return 0;
}
