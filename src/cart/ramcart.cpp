// RamCart: registers, window, the read-only view at $8000, the RAM with its image file and the
// "CARTRAMCART" module.

#include "cart/ramcart.h"

#include <cstring>
#include <memory>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/ramcarts.h"
#include "core/memaccess.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

// Emulates a RAM expansion whose two page registers choose which 256 bytes the I/O 2 window reads
// and writes. The settings change the size, name and switch; while the device is on, a new size or
// name goes through the shared ramcarts steps, which release the RAM and allocate it again. The
// window, the $8000 view, the image file and the snapshot all work on the one buffer in image, so
// that buffer must exist before a window access. Bin attach sets size and name first and then
// turns the device on.
int ramcart_enabled = 0;

namespace {

constexpr BYTE SNAP_MAJOR = 0, SNAP_MINOR = 0;
constexpr const char *SNAP_MODULE = "CARTRAMCART";

int ramcart_size_kb = 0;
int ramcart_readonly = 0;
char *ramcart_filename = nullptr;
int ramcart_write_image = 0;

// reg1 keeps bits 7 and 0 only, and bit 0 only on 128 KB units: the window stays in the RAM.
BYTE reg0, reg1;
log_t ramcart_log = LOG_DEFAULT;

const ramexp_texts_t image_texts = {
    nullptr,
    "Reading RAMCART image %s.",
    "Reading RAMCART image %s failed.",
    "Creating RAMCART image %s.",
    "Creating RAMCART image %s failed.",
    "Writing RAMCART image %s.",
    "Writing RAMCART image %s failed.",
    1,
};

// The ram pointer is null while no unit is allocated; config setup and the snapshot writer test it
// before touching the buffer.
cartimage_t image = {&image_texts, LOG_DEFAULT, 0, nullptr, 0};

inline bool big_unit(void)
{
    return ramcart_size_kb == 128;
}

// The offset is bit 0 of reg1, then reg0, then the low address byte: reg1 = 1, reg0 = 0x12 and
// $DF34 give 0x11234. Nothing here checks the pointer, so the RAM must be allocated.
inline BYTE window_byte(WORD addr)
{
    return image.ram[((unsigned int)(reg1 & 1) << 16) + ((unsigned int)reg0 << 8) + (addr & 0xff)];
}

// The view needs both the read-only setting at exactly 1 and a 128 KB unit, and it covers just the
// 256 bytes from $8000.
inline bool readonly_view(WORD addr)
{
    return ramcart_readonly == 1 && big_unit() && addr >= 0x8000 && addr <= 0x80ff;
}

void reg_store(WORD addr, BYTE value)
{
    if (addr == 0) {
        reg0 = value;
    } else if (big_unit()) {
        // A store of 0xFF is kept as 0x81. On a 64 KB unit the store is ignored, since bit 0 would
        // move the window 64 KB up, past the end of the RAM.
        reg1 = value & 0x81;
    }
}

BYTE reg_read(WORD addr)
{
    if (addr == 1 && big_unit()) {
        // Bits 1-6 are not held by the register and come from the VIC-II's phi1 fetch. The two
        // parts share no bits, so the sum works like an OR: 0x81 with a fetched 0xFF reads as
        // 0xFF.
        return (BYTE)(reg1 + (vicii_read_phi1() & 0x7e));
    }
    return addr == 0 ? reg0 : reg1;
}

BYTE window_read(WORD addr)
{
    return window_byte(addr);
}

void window_store(WORD addr, BYTE value)
{
    image.ram[((unsigned int)(reg1 & 1) << 16) + ((unsigned int)reg0 << 8) + (addr & 0xff)] = value;
}

io_source_t reg_source = {"RamCart", IO_DETACH_RESOURCE, "RAMCART", 0xde00, 0xdeff, 0x01, 1,
                          reg_store, reg_read, nullptr, nullptr, CARTRIDGE_RAMCART, 0};
io_source_t window_source = {"RamCart", IO_DETACH_RESOURCE, "RAMCART", 0xdf00, 0xdfff, 0xff, 1,
                             window_store, window_read, nullptr, nullptr, CARTRIDGE_RAMCART, 0};
cartmodule_t ramcart_module = {{"RamCart", 1, 0, &reg_source, &window_source, CARTRIDGE_RAMCART},
                               {&reg_source, &window_source}, {}, 0};

bool size_known(int kb)
{
    return kb == 64 || kb == 128;
}

int ram_allocate(void)
{
    int how;
    if (ramcarts_allocate(&image, (size_t)ramcart_size_kb << 10, ramcart_filename, &how) < 0) {
        return -1;
    }
    if (how == RAMCARTS_UNREADABLE) {
        log_message(ramcart_log, "Reading RAMCART image %s.", ramcart_filename);
    }
    if (how != RAMCARTS_CREATED) {
        ramcart_reset();
    }
    return 0;
}

void ram_release(void)
{
    // The same conditions under which ramcarts_release writes the file, so the message appears
    // only when a write is about to be tried.
    bool writing = ramcart_write_image && image.loaded && ramcart_filename != nullptr && ramcart_filename[0] != '\0';
    if (writing) {
        log_message(LOG_DEFAULT, "Writing RAMCART image %s.", ramcart_filename);
    }
    // With keep false the RAM is freed even when the write fails; the failure is logged and the
    // release goes on.
    if (ramcarts_release(&image, ramcart_filename, ramcart_write_image, ramcart_log, false) < 0) {
        log_error(LOG_DEFAULT, "Writing RAMCART image %s failed.", ramcart_filename);
    }
}

void exrom(int value)
{
    cart_set_port_exrom_slot1(value);
    cart_port_config_changed_slot1();
}

const cartimage_device_t ramcart_switch = {&ramcart_enabled, &ramcart_module, ram_allocate, ram_release};

// A real change powers the machine off first; EXROM follows the switch.
int set_enabled(int value, void *)
{
    // Both sides are compared as truth values, so setting 5 while the device is on changes nothing
    // and does not power the machine off.
    if ((value != 0) == (ramcart_enabled != 0)) {
        return 0;
    }
    cart_power_off();
    if (cartimage_set_enabled(&ramcart_switch, value) < 0) {
        return -1;
    }
    // Reached only after the switch succeeded; a failed allocation returns before the EXROM line
    // is touched.
    exrom(ramcart_enabled);
    return 0;
}

// Gives 0 even after a failed write, because -1 would tell the shared steps that the RAM was kept,
// and here it is already gone.
int release_for_change(void)
{
    ram_release();
    return 0;
}

// Runs after a failed new allocation, when the old RAM is already released. It therefore undoes
// the registration, the switch and EXROM directly instead of going through set_enabled, which
// would power the machine off and release again.
void off_without_ram(void)
{
    cartmodule_unregister(&ramcart_module);
    ramcart_enabled = 0;
    exrom(0);
}

const ramcarts_device_t ramcart_device = {&ramcart_enabled, &ramcart_filename, release_for_change, ram_allocate,
                                          off_without_ram};

int set_size(int kb, void *)
{
    return ramcarts_set_size(&ramcart_device, &ramcart_size_kb, kb, size_known, "Unknown RAMCART size %d.",
                             ramcart_log);
}

int set_filename(const char *name, void *)
{
    return ramcarts_set_filename(&ramcart_device, name);
}

int set_readonly(int value, void *)
{
    ramcart_readonly = value;
    return 0;
}

int set_write_image(int value, void *)
{
    ramcart_write_image = value ? 1 : 0;
    return 0;
}

const resource_string_t resources_string[] = {
    {"RAMCARTfilename", "", RES_EVENT_NO, nullptr, &ramcart_filename, set_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"RAMCART", 0, RES_EVENT_NO, 0, &ramcart_enabled, set_enabled, nullptr},
    {"RAMCARTsize", 128, RES_EVENT_NO, 0, &ramcart_size_kb, set_size, nullptr},
    {"RAMCART_RO", 0, RES_EVENT_NO, 0, &ramcart_readonly, set_readonly, nullptr},
    {"RAMCARTImageWrite", 0, RES_EVENT_NO, 0, &ramcart_write_image, set_write_image, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-ramcart", "RAMCART", 1, "Enable the RAMCART expansion"),
    CMDLINE_ROW_SET("+ramcart", "RAMCART", 0, "Disable the RAMCART expansion"),
    CMDLINE_ROW_SET_ARG("-ramcartsize", "RAMCARTsize", "<size in KB>", "Size of the RAMCART expansion"),
    CMDLINE_ROW_SET_ARG("-ramcartimage", "RAMCARTfilename", "<name>", "Specify name of RAMCART image"),
    CMDLINE_ROW_SET("-ramcartimagerw", "RAMCARTImageWrite", 1, "Allow writing to RAMCart image"),
    CMDLINE_ROW_SET("+ramcartimagerw", "RAMCARTImageWrite", 0, "Do not write to RAMCart image"),
    CMDLINE_LIST_END,
};

}  // namespace

// The image gets its own copy of the log handle, because ramcarts_allocate reports on the image's
// log and not on ramcart_log.
void ramcart_init(void)
{
    ramcart_log = log_open("RAMCART");
    image.log = ramcart_log;
}

int ramcart_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void ramcart_resources_shutdown(void)
{
    lib_free(ramcart_filename);
    // Cleared so that nothing later follows the freed name.
    ramcart_filename = nullptr;
}

int ramcart_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int ramcart_cart_enabled(void)
{
    return ramcart_enabled;
}

int ramcart_enable(void)
{
    return set_enabled(1, nullptr);
}

void ramcart_detach(void)
{
    set_enabled(0, nullptr);
}

const char *ramcart_get_file_name(void)
{
    return ramcart_filename;
}

// 128 KB, else 64 KB; each step's failure is the attach's.
int ramcart_bin_attach(const char *filename, BYTE *rawcart)
{
    int kb = 128;
    // The larger size is tried first; the 64 KB load is a second attempt into the same buffer and
    // decides the size of the unit.
    if (util_file_load(filename, rawcart, 0x20000, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        kb = 64;
        if (util_file_load(filename, rawcart, 0x10000, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
            return -1;
        }
    }
    // Size and name come before the switch, so a device that is off allocates once, at the right
    // size and with its file. If it is already on, a changed size or name each causes its own
    // release and allocation.
    if (set_size(kb, nullptr) < 0 || set_filename(filename, nullptr) < 0 || ramcart_enable() < 0) {
        return -1;
    }
    return 0;
}

void ramcart_config_setup(BYTE *rawcart)
{
    if (image.ram != nullptr) {
        // The length follows the allocated unit: after a 64 KB attach only the first 0x10000 bytes
        // of rawcart are copied.
        memcpy(image.ram, rawcart, image.size);
    }
}

void ramcart_init_config(void)
{
    if (ramcart_enabled) {
        exrom(1);
    }
}

int ramcart_bin_save(const char *filename)
{
    return cartimage_save(&image, filename);
}

// Saves under the current image name; the RAMCARTImageWrite setting is not asked here, unlike on
// release.
int ramcart_flush_image(void)
{
    return ramcart_bin_save(ramcart_filename);
}

// Returns the window to page 0 and leaves the RAM contents alone.
void ramcart_reset(void)
{
    reg0 = 0;
    reg1 = 0;
}

BYTE ramcart_roml_read(WORD addr)
{
    return readonly_view(addr) ? window_byte(addr) : mem_ram[addr];
}

// Stores go to the computer's RAM even under the read-only view, so a byte stored at $8000 is not
// what a read there returns while the view shows.
void ramcart_roml_store(WORD addr, BYTE value)
{
    ram_store(addr, value);
}

// Returns 1 when the view supplies the byte; on 0 the caller's value is left untouched.
int ramcart_peek_mem(WORD addr, BYTE *value)
{
    if (!readonly_view(addr)) {
        return 0;
    }
    *value = window_byte(addr);
    return 1;
}

int ramcart_snapshot_write_module(snapshot_t *s, int)
{
    if (image.ram == nullptr) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The order and widths of these fields are the format: ramcart_snapshot_read_module must read
    // them in the same sequence.
    if (snapshot_module_write_byte(m, (BYTE)ramcart_enabled) < 0 || snapshot_module_write_byte(m, (BYTE)ramcart_readonly) < 0
        || snapshot_module_write_dword(m, (DWORD)image.size) < 0 || snapshot_module_write_byte(m, (BYTE)ramcart_size_kb) < 0
        || snapshot_module_write_byte(m, reg0) < 0 || snapshot_module_write_byte(m, reg1) < 0
        || snapshot_module_write_byte_array(m, image.ram, (unsigned int)image.size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// The sizes must be a unit's (the byte size KB x 1024) and register 1 must fit it, else the
// window would reach past the RAM: such a module is refused before anything changes.
int ramcart_snapshot_read_module(snapshot_t *s, int, int apply)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // From here on each return closes the module through this owner.
    std::unique_ptr<snapshot_module_t, int (*)(snapshot_module_t *)> module(m, snapshot_module_close);
    BYTE enabled, readonly, kb, r0, r1;
    DWORD bytes;
    if (major != SNAP_MAJOR || minor != SNAP_MINOR || snapshot_module_read_byte(m, &enabled) < 0
        || snapshot_module_read_byte(m, &readonly) < 0 || snapshot_module_read_dword(m, &bytes) < 0
        || snapshot_module_read_byte(m, &kb) < 0 || snapshot_module_read_byte(m, &r0) < 0
        || snapshot_module_read_byte(m, &r1) < 0) {
        return -1;
    }
    // For example, 64 KB must come with 65536 bytes and bit 0 of r1 clear; with the bit set, page
    // 0 would already start at 0x10000, the first byte after the RAM.
    if (!size_known(kb) || bytes != (DWORD)kb << 10 || (kb == 64 && (r1 & 1))) {
        return -1;
    }
    // The RAM is read into a separate buffer, so a failed read leaves the running unit's memory as
    // it was.
    cartimage_t scratch = {nullptr, LOG_DEFAULT, 0, nullptr, 0};
    if (cartimage_open(&scratch, bytes) < 0) {
        return -1;
    }
    if (snapshot_module_read_byte_array(m, scratch.ram, bytes) < 0 || !apply) {
        cartimage_release(&scratch, nullptr, 0);
        return apply ? -1 : 0;
    }
    // Registering comes before the old RAM is released, so a refusal only has to drop the scratch
    // buffer.
    if (cartmodule_register(&ramcart_module) < 0) {
        cartimage_release(&scratch, nullptr, 0);
        return -1;
    }
    // The device is off here (the port detached everything first); the restored RAM has no file
    // behind it to write back to.
    cartimage_release(&image, nullptr, 0);
    // Ownership of the buffer passes to image here, which is why scratch is not released on this
    // path.
    image.ram = scratch.ram;
    image.size = scratch.size;
    // With loaded at 0, ramcarts_release never writes this RAM over a file, even if image writing
    // is switched on later.
    image.loaded = 0;
    ramcart_readonly = readonly;
    ramcart_size_kb = kb;
    reg0 = r0;
    reg1 = r1 & 0x81;
    ramcart_write_image = 0;
    // Set directly, as set_enabled would power the machine off and allocate a new buffer over the
    // restored one.
    ramcart_enabled = 1;
    return 0;
}
