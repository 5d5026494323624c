// Double Quick Brown Box: its register, lines, RAM with its image file and the "CARTDQBB"
// module. It logs nothing.

#include "cart/dqbb.h"

#include <cstring>
#include <memory>

#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/ramcarts.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"

// Keeps one 16 KB RAM image and maps it into slot 1 according to three flags decoded from the
// register. Switching on adds the export record, the RAM and the I/O source, and switching off
// takes them away, with a write-back of the RAM if that is allowed. Every change of the flags in
// normal use goes through update_lines, which derives the slot mode from them. The memory handlers
// index the image directly, so they may run only while image.ram is allocated.
int dqbb_enabled = 0;

namespace {

constexpr size_t DQBB_RAM_SIZE = 0x4000;
constexpr BYTE SNAP_MAJOR = 0, SNAP_MINOR = 0;
constexpr const char *SNAP_MODULE = "CARTDQBB";
constexpr BYTE REG_16K = 0x04, REG_WRITE = 0x10, REG_OFF = 0x80;

char *dqbb_filename = nullptr;
int dqbb_write_image = 0;

// The raw value for peeks and snapshots; the handlers work from the decoded flags below.
BYTE dqbb_register;
int mode_16k, write_enabled, switched_off;

// image.ram is null until it is allocated; dqbb_config_setup and the snapshot code test for that.
cartimage_t image = {nullptr, LOG_DEFAULT, 0, nullptr, 0};

void update_lines(void)
{
    // Off wins over the size bit: 0x84 gives no cartridge, 0x04 gives 16K and 0x00 gives 8K.
    BYTE mode = !dqbb_enabled || switched_off ? CART_MODE_OFF : mode_16k ? CART_MODE_16K : CART_MODE_8K;
    cart_config_changed_slot1(mode, mode, 0);
}

void reg_store(WORD, BYTE value)
{
    mode_16k = (value & REG_16K) != 0;
    write_enabled = (value & REG_WRITE) != 0;
    switched_off = (value & REG_OFF) != 0;
    dqbb_register = value;
    update_lines();
}

BYTE reg_peek(WORD)
{
    return dqbb_register;
}

io_source_t dqbb_source = {"Double Quick Brown Box", IO_DETACH_RESOURCE, "DQBB", 0xde00, 0xdeff, 0x01, 0,
                           reg_store, nullptr, reg_peek, nullptr, CARTRIDGE_DQBB, 0};
export_t dqbb_record = {"Double Quick Brown Box", 1, 1, &dqbb_source, nullptr, CARTRIDGE_DQBB};
io_source_list_t *dqbb_node = nullptr;

int ram_allocate(void)
{
    int how;
    return ramcarts_allocate(&image, DQBB_RAM_SIZE, dqbb_filename, &how);
}

// Keeps the RAM (and the device on) when the write-back fails.
int ram_release(void)
{
    // The image file is written only when dqbb_write_image is set.
    return ramcarts_release(&image, dqbb_filename, dqbb_write_image, LOG_DEFAULT, true);
}

int register_source(void)
{
    dqbb_node = c64io_register(&dqbb_source);
    return dqbb_node != nullptr ? 0 : -1;
}

void unregister_source(void)
{
    // Clearing the node makes a second call harmless, so teardown paths need not know whether the
    // source was registered.
    if (dqbb_node != nullptr) {
        c64io_unregister(dqbb_node);
        dqbb_node = nullptr;
    }
}

int switch_on(void)
{
    if (dqbb_enabled) {
        return 0;
    }
    cart_power_off();
    if (c64export_add(&dqbb_record) < 0) {
        return -1;
    }
    if (ram_allocate() < 0 || register_source() < 0) {
        // No file name and no write flag, so a failed start leaves the image file alone.
        ramcarts_release(&image, nullptr, 0, LOG_DEFAULT, false);
        c64export_remove(&dqbb_record);
        return -1;
    }
    // Set before the reset, because dqbb_reset updates the lines only while the device is enabled.
    dqbb_enabled = 1;
    dqbb_reset();
    return 0;
}

int switch_off(void)
{
    if (!dqbb_enabled) {
        return 0;
    }
    cart_power_off();
    // The RAM goes first because this is the step that can fail; at this point the record, the
    // source and the enabled flag are still untouched.
    if (ram_release() < 0) {
        return -1;
    }
    c64export_remove(&dqbb_record);
    unregister_source();
    dqbb_enabled = 0;
    dqbb_reset();
    // dqbb_reset skips the lines now that the device is off, so they are dropped here.
    update_lines();
    return 0;
}

int set_enabled(int value, void *)
{
    return value ? switch_on() : switch_off();
}

// Takes the device off the port without touching the image; handed to the shared RAM cartridge
// code through dqbb_device.
void off_without_ram(void)
{
    unregister_source();
    c64export_remove(&dqbb_record);
    dqbb_enabled = 0;
    update_lines();
}

const ramcarts_device_t dqbb_device = {&dqbb_enabled, &dqbb_filename, ram_release, ram_allocate, off_without_ram};

// A name change while on releases and allocates again; the port user record stays.
int set_filename(const char *name, void *)
{
    return ramcarts_set_filename(&dqbb_device, name);
}

int set_write_image(int value, void *)
{
    dqbb_write_image = value ? 1 : 0;
    return 0;
}

const resource_string_t resources_string[] = {
    {"DQBBfilename", "", RES_EVENT_NO, nullptr, &dqbb_filename, set_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"DQBB", 0, RES_EVENT_NO, 0, &dqbb_enabled, set_enabled, nullptr},
    {"DQBBImageWrite", 0, RES_EVENT_NO, 0, &dqbb_write_image, set_write_image, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-dqbb", "DQBB", 1, "Enable Double Quick Brown Box"),
    CMDLINE_ROW_SET("+dqbb", "DQBB", 0, "Disable Double Quick Brown Box"),
    CMDLINE_ROW_SET_ARG("-dqbbimage", "DQBBfilename", "<name>", "Specify Double Quick Brown Box filename"),
    CMDLINE_ROW_SET("-dqbbimagerw", "DQBBImageWrite", 1, "Allow writing to DQBB image"),
    CMDLINE_ROW_SET("+dqbbimagerw", "DQBBImageWrite", 0, "Do not write to DQBB image"),
    CMDLINE_LIST_END,
};

}  // namespace

int dqbb_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void dqbb_resources_shutdown(void)
{
    lib_free(dqbb_filename);
    dqbb_filename = nullptr;
}

int dqbb_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int dqbb_cart_enabled(void)
{
    return dqbb_enabled;
}

int dqbb_enable(void)
{
    return set_enabled(1, nullptr);
}

void dqbb_detach(void)
{
    set_enabled(0, nullptr);
}

const char *dqbb_get_file_name(void)
{
    return dqbb_filename;
}

int dqbb_bin_attach(const char *filename, BYTE *rawcart)
{
    if (util_file_load(filename, rawcart, DQBB_RAM_SIZE, UTIL_FILE_LOAD_RAW) < 0) {
        return -1;
    }
    // The name must be in place before enabling, since ram_allocate uses it. The bytes loaded into
    // rawcart reach the RAM later, through dqbb_config_setup.
    util_string_set(&dqbb_filename, filename);
    return dqbb_enable();
}

void dqbb_config_setup(BYTE *rawcart)
{
    if (image.ram != nullptr) {
        memcpy(image.ram, rawcart, DQBB_RAM_SIZE);
    }
}

void dqbb_init_config(void)
{
    dqbb_reset();
}

int dqbb_bin_save(const char *filename)
{
    return cartimage_save(&image, filename);
}

int dqbb_flush_image(void)
{
    return dqbb_bin_save(dqbb_filename);
}

// Returns to an 8K game with writes blocked. The RAM contents survive.
void dqbb_reset(void)
{
    mode_16k = 0;
    write_enabled = 0;
    switched_off = 0;
    if (dqbb_enabled) {
        update_lines();
    }
}

BYTE dqbb_roml_read(WORD addr)
{
    // The lower half of the image: $8123 reads offset 0x0123.
    return image.ram[addr & 0x1fff];
}

BYTE dqbb_romh_read(WORD addr)
{
    // The upper half of the image: $A123 reads offset 0x2123.
    return image.ram[0x2000 + (addr & 0x1fff)];
}

void dqbb_roml_store(WORD addr, BYTE value)
{
    // The write bit guards only the cartridge's copy; the store below happens either way.
    if (write_enabled) {
        image.ram[addr & 0x1fff] = value;
    }
    mem_store_without_romlh(addr, value);
}

void dqbb_romh_store(WORD addr, BYTE value)
{
    if (write_enabled) {
        image.ram[0x2000 + (addr & 0x1fff)] = value;
    }
    mem_store_without_romlh(addr, value);
}

// Returns 1 with the byte for $8000-$BFFF. For other addresses it returns 0 and leaves *value
// alone.
int dqbb_peek_mem(WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff) {
        *value = dqbb_roml_read(addr);
        return 1;
    }
    if (addr >= 0xa000 && addr <= 0xbfff) {
        *value = dqbb_romh_read(addr);
        return 1;
    }
    return 0;
}

int dqbb_snapshot_write_module(snapshot_t *s, int)
{
    if (image.ram == nullptr) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, SNAP_MODULE, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The reader picks these five bytes by position (enabled, write, 16K, off, register), so their
    // order and the RAM after them are part of the format.
    if (snapshot_module_write_byte(m, (BYTE)dqbb_enabled) < 0 || snapshot_module_write_byte(m, (BYTE)write_enabled) < 0
        || snapshot_module_write_byte(m, (BYTE)mode_16k) < 0 || snapshot_module_write_byte(m, (BYTE)switched_off) < 0
        || snapshot_module_write_byte(m, dqbb_register) < 0
        || snapshot_module_write_byte_array(m, image.ram, DQBB_RAM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

// Read whole before anything changes; the lines come from the port's own module.
int dqbb_snapshot_read_module(snapshot_t *s, int, int apply)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, SNAP_MODULE, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Closes the module on every return from here on.
    std::unique_ptr<snapshot_module_t, int (*)(snapshot_module_t *)> module(m, snapshot_module_close);
    BYTE bytes[5];
    // Static to keep 16 KB off the stack. The data waits here until the whole module has been
    // read, so a short module leaves the live RAM as it was.
    static BYTE ram[DQBB_RAM_SIZE];
    if (major != SNAP_MAJOR || minor != SNAP_MINOR || snapshot_module_read_byte_array(m, bytes, 5) < 0
        || snapshot_module_read_byte_array(m, ram, DQBB_RAM_SIZE) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    // RAM that is already allocated is reused, and its contents are replaced below.
    if (image.ram == nullptr && cartimage_open(&image, DQBB_RAM_SIZE) < 0) {
        return -1;
    }
    if (c64export_add(&dqbb_record) < 0 || register_source() < 0) {
        c64export_remove(&dqbb_record);
        // Without a name or write flag, giving up here does not write to the image file.
        cartimage_release(&image, nullptr, 0);
        return -1;
    }
    memcpy(image.ram, ram, DQBB_RAM_SIZE);
    image.loaded = 0;
    write_enabled = bytes[1] != 0;
    mode_16k = bytes[2] != 0;
    switched_off = bytes[3] != 0;
    dqbb_register = bytes[4];
    // Keeps the restored RAM from being written over the user's image file when the device is
    // later switched off; writing must be allowed again first.
    dqbb_write_image = 0;
    dqbb_enabled = 1;
    return 0;
}
