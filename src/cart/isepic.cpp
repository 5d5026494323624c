// ISEPIC: the page follows the address lines of $DE00-$DEFF accesses (bits 0-2 reversed); with
// the switch on the page answers at $DF00, in the empty ultimax areas and as the NMI vector.

#include "cart/isepic.h"

#include <cstring>
#include <vector>

#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "cart/slot1image.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

// Accesses to the first I/O page set isepic_page, and page_byte joins that page with the low
// address byte to find the RAM byte that the I/O, memory and NMI vector handlers share. The
// resource setters run the life cycle: set_enabled allocates and drops the RAM and registers the
// I/O ranges, while set_switch changes the memory mapping. Attach and detach go through those
// setters by resource name; a snapshot load sets the flags directly. The handlers that use
// page_byte need the RAM allocated first, as page_byte does not test the pointer.
constexpr size_t RAM_SIZE = 0x800;

int isepic_write_image;
char *isepic_filename;
BYTE isepic_page;

const ramexp_texts_t texts = {
    nullptr,
    "Reading ISEPIC image %s.",
    "Reading ISEPIC image %s failed.",
    nullptr,
    "Creating ISEPIC image %s failed.",
    "Writing ISEPIC Cartridge image %s.",
    "Writing ISEPIC Cartridge image %s failed.",
    1,
};

slot1image_t image = {{&texts, LOG_DEFAULT, RAM_SIZE, nullptr, 0}, SLOT1IMAGE_NONE, CARTRIDGE_ISEPIC, "ISEPIC"};

// With the page held to 0-7, the highest index is $7FF, the last byte of the RAM. For page 4, an
// access to $DF12 gives index $412.
inline BYTE &page_byte(WORD addr)
{
    return image.image.ram[(isepic_page << 8) + (addr & 0xff)];
}

// Bits 0 and 2 trade places and bit 1 stays: $DE01 selects page 4, $DE06 page 3. With the switch
// off the last page is kept.
void select_page(WORD addr)
{
    if (isepic_switch) {
        isepic_page = (BYTE)(((addr >> 2) & 1) | ((addr & 2)) | ((addr & 1) << 2));
    }
}

// The data byte is ignored; only the address matters, so a store and a read select alike.
void io1_store(WORD addr, BYTE)
{
    select_page(addr);
}

// Declared ahead because the I/O tables below point to the read handlers, which in turn set the
// answered flag in those tables.
BYTE io1_read(WORD addr);
// Reports the page without selecting one, so looking at the range leaves the state alone.
BYTE io1_peek(WORD)
{
    return isepic_page;
}

BYTE io2_read(WORD addr);
void io2_store(WORD addr, BYTE value)
{
    if (isepic_switch) {
        page_byte(addr) = value;
    }
}

io_source_t isepic_io1 = {"ISEPIC", IO_DETACH_RESOURCE, "IsepicCartridgeEnabled", 0xde00, 0xdeff, 0x07, 0,
                          io1_store, io1_read, io1_peek, nullptr, CARTRIDGE_ISEPIC, 0};
io_source_t isepic_io2 = {"ISEPIC", IO_DETACH_RESOURCE, "IsepicCartridgeEnabled", 0xdf00, 0xdfff, 0xff, 0,
                          io2_store, io2_read, nullptr, nullptr, CARTRIDGE_ISEPIC, 0};

cartmodule_t isepic_module = {{"ISEPIC", 1, 1, &isepic_io1, &isepic_io2, CARTRIDGE_ISEPIC},
                              {&isepic_io1, &isepic_io2}, {}, 0};

// Marks the read as unanswered: the access counts for its address, and the 0 is no data from the
// cartridge.
BYTE io1_read(WORD addr)
{
    isepic_io1.answered = 0;
    select_page(addr);
    return 0;
}

BYTE io2_read(WORD addr)
{
    isepic_io2.answered = isepic_switch ? 1 : 0;
    return isepic_switch ? page_byte(addr) : 0;
}

// The switch on: ultimax for the CPU, not for the VIC-II.
void switched_on_mapping(void)
{
    cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI);
}

void switched_off_mapping(void)
{
    cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_RELEASE_NMI);
}

// The value is reduced to 0 or 1 because the header combines both flags with a bitwise AND. While
// the cartridge is disabled only the flag changes, and set_enabled applies the mapping later.
int set_switch(int value, void *)
{
    int on = value != 0;
    if (on == isepic_switch) {
        return 0;
    }
    isepic_switch = on;
    if (isepic_enabled) {
        if (on) {
            // The freeze is requested only on a change from off to on with the cartridge enabled;
            // enabling with the switch already on maps without one.
            cartridge_trigger_freeze();
            switched_on_mapping();
        } else {
            switched_off_mapping();
        }
    }
    return 0;
}

void write_back_and_free(void)
{
    slot1image_drop(&image, isepic_filename, isepic_write_image);
}

// Setting the present state again does nothing, so the RAM is neither allocated nor written back
// twice.
int set_enabled(int value, void *)
{
    int on = value != 0;
    if (on == isepic_enabled) {
        return 0;
    }
    cart_power_off();
    if (!on) {
        // Every change would be lost here: with image write on, the RAM goes back to its file
        // first (when it came from there), then the name is forgotten.
        write_back_and_free();
        util_string_set(&isepic_filename, "");
        cartmodule_unregister(&isepic_module);
        isepic_enabled = 0;
        if (isepic_switch) {
            switched_off_mapping();
        }
        return 0;
    }
    if (slot1image_alloc(&image) < 0) {
        return -1;
    }
    if (cartmodule_register(&isepic_module) < 0) {
        // The null name and zero write flag drop the fresh RAM without touching a file; the
        // enabled flag is still 0.
        slot1image_drop(&image, nullptr, 0);
        return -1;
    }
    isepic_enabled = 1;
    if (isepic_switch) {
        switched_on_mapping();
    }
    return 0;
}

// The helper gets the address of name and may replace it; a negative result is an error and zero
// means nothing to do.
int set_filename(const char *name, void *)
{
    int change = slot1image_name_change(isepic_filename, &name);
    if (change <= 0) {
        return change;
    }
    if (isepic_enabled) {
        // This must come before the name changes, or the old RAM contents would go to the new
        // file.
        write_back_and_free();
    }
    util_string_set(&isepic_filename, name);
    if (!isepic_enabled) {
        return 0;
    }
    if (slot1image_alloc(&image) < 0) {
        return -1;
    }
    slot1image_load(&image, isepic_filename);
    return 0;
}

int set_write_image(int value, void *)
{
    isepic_write_image = value ? 1 : 0;
    return 0;
}

const resource_string_t resources_string[] = {
    {"Isepicfilename", "", RES_EVENT_NO, nullptr, &isepic_filename, set_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"IsepicCartridgeEnabled", 0, RES_EVENT_STRICT, 0, &isepic_enabled, set_enabled, nullptr},
    {"IsepicSwitch", 0, RES_EVENT_STRICT, 1, &isepic_switch, set_switch, nullptr},
    {"IsepicImageWrite", 0, RES_EVENT_STRICT, 0, &isepic_write_image, set_write_image, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-isepic", "IsepicCartridgeEnabled", 1, "Enable the ISEPIC cart"),
    CMDLINE_ROW_SET("+isepic", "IsepicCartridgeEnabled", 0, "Disable the ISEPIC cart"),
    CMDLINE_ROW_SET_ARG("-isepicimagename", "Isepicfilename", "<name>", "Set ISEPIC image name"),
    CMDLINE_ROW_SET("-isepicimagerw", "IsepicImageWrite", 1, "Allow writing to ISEPIC image"),
    CMDLINE_ROW_SET("+isepicimagerw", "IsepicImageWrite", 0, "Do not write to ISEPIC image"),
    CMDLINE_LIST_END,
};

// The attach's steps from the file name on. The attach read the file whole, so the RAM that
// takes its bytes may go back over it.
int attach_named(const char *filename, const BYTE *rawcart)
{
    if (resources_set_string("Isepicfilename", filename) < 0) {
        return -1;
    }
    // A successful set is not enough: the flag is checked too, since the copy below needs the RAM
    // that enabling allocates.
    if (resources_set_int("IsepicCartridgeEnabled", 1) < 0 || !isepic_enabled) {
        return -1;
    }
    memcpy(image.image.ram, rawcart, RAM_SIZE);
    image.image.loaded = 1;
    return 0;
}

}  // namespace

// Kept at exactly 0 or 1 by the setters and the snapshot check.
int isepic_enabled;
int isepic_switch;

int isepic_resources_init(void)
{
    return resources_register_string(resources_string) < 0 || resources_register_int(resources_int) < 0 ? -1 : 0;
}

void isepic_resources_shutdown(void)
{
    lib_free(isepic_filename);
    // Cleared so that no dangling pointer to the freed name remains.
    isepic_filename = nullptr;
}

int isepic_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int isepic_freeze_allowed(void)
{
    return isepic_enabled;
}

int isepic_enable(void)
{
    return resources_set_int("IsepicCartridgeEnabled", 1) < 0 || !isepic_enabled ? -1 : 0;
}

// Going through the resource runs the write-back, unregistering and unmapping in set_enabled.
void isepic_detach(void)
{
    resources_set_int("IsepicCartridgeEnabled", 0);
}

int isepic_bin_attach(const char *filename, BYTE *rawcart)
{
    if (slot1image_bin_read(&image, filename, rawcart) < 0) {
        return -1;
    }
    return attach_named(filename, rawcart);
}

int isepic_crt_attach(FILE *fd, BYTE *rawcart, const char *filename)
{
    if (slot1image_crt_read(&image, fd, rawcart) < 0) {
        return -1;
    }
    if (resources_set_string("Isepicfilename", filename) < 0) {
        return -1;
    }
    // Turned off before enabling, so a CRT image starts without the ultimax mapping; a raw image
    // keeps the switch as it was.
    resources_set_int("IsepicSwitch", 0);
    return attach_named(filename, rawcart);
}

void isepic_config_setup(BYTE *rawcart)
{
    // Without allocated RAM the bytes are left uncopied.
    if (image.image.ram != nullptr) {
        memcpy(image.image.ram, rawcart, RAM_SIZE);
    }
}

void isepic_config_init(void)
{
}

void isepic_reset(void)
{
}

void isepic_freeze(void)
{
}

int isepic_flush_image(void)
{
    return slot1image_flush(&image, isepic_filename);
}

int isepic_bin_save(const char *filename)
{
    return slot1image_bin_save(&image, filename);
}

int isepic_crt_save(const char *filename)
{
    return slot1image_crt_save(&image, filename);
}

const char *isepic_get_file_name(void)
{
    return isepic_filename;
}

int isepic_snapshot_write_module(struct snapshot_s *s, int)
{
    if (image.image.ram == nullptr) {
        return -1;
    }
    // The flags are ints, so byte copies are taken for the one-byte fields. Their order must match
    // the reader's.
    BYTE enabled = (BYTE)isepic_enabled, on = (BYTE)isepic_switch;
    const cartmodule_field_t fields[] = {{&enabled, 1}, {&on, 1}, {&isepic_page, 1}, {image.image.ram, RAM_SIZE}};
    const cartmodule_snapshot_t desc = {"CARTISEPIC", 0, 0, fields, 4, nullptr};
    return cartmodule_snapshot_write(s, &desc);
}

// A page above 7 would index past the RAM: refused with the rest of the module.
int isepic_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    BYTE enabled = 0, on = 0, page = 0;
    std::vector<BYTE> data(RAM_SIZE);
    const cartmodule_field_t fields[] = {{&enabled, 1}, {&on, 1}, {&page, 1}, {data.data(), RAM_SIZE}};
    auto check = [](const BYTE *const *f) { return *f[0] > 1 || *f[1] > 1 || *f[2] > 7 ? -1 : 0; };
    const cartmodule_snapshot_t desc = {"CARTISEPIC", 0, 0, fields, 4, check};
    // The last argument is 1 even for a trial read, since only locals are filled; apply is tested
    // afterwards.
    if (cartmodule_snapshot_read(s, &desc, 1) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    if (slot1image_restore(&image, data.data()) < 0) {
        return -1;
    }
    // Set directly rather than through set_switch, so loading a snapshot does not trigger a
    // freeze.
    isepic_switch = on;
    isepic_page = page;
    // Image writing is turned off so that the restored RAM does not overwrite the named file on a
    // later detach.
    isepic_write_image = 0;
    if (cartmodule_register(&isepic_module) < 0) {
        slot1image_drop(&image, nullptr, 0);
        return -1;
    }
    isepic_enabled = 1;
    return 0;
}

// Only the two NMI vector bytes come from the page, at its offsets $FA and $FB; with page 4 they
// are RAM bytes $4FA and $4FB.
BYTE isepic_romh_read(WORD addr)
{
    if (addr == 0xfffa || addr == 0xfffb) {
        return page_byte(addr);
    }
    return mem_read_without_ultimax(addr);
}

// Stores follow the same split, so writing the vector changes the cartridge page and not the
// memory beneath.
void isepic_romh_store(WORD addr, BYTE value)
{
    if (addr == 0xfffa || addr == 0xfffb) {
        page_byte(addr) = value;
    } else {
        mem_store_without_ultimax(addr, value);
    }
}

// Only the low address byte counts, so the page repeats every 256 bytes: $1000 and $1100 give the
// same byte.
BYTE isepic_page_read(WORD addr)
{
    return isepic_switch ? page_byte(addr) : mem_read_without_ultimax(addr);
}

// On -1 the value is left untouched, so it may be used only after a 1.
int isepic_romh_phi1_read(WORD addr, BYTE *value)
{
    if (addr == 0xfffa || addr == 0xfffb) {
        *value = page_byte(addr);
        return 1;
    }
    return -1;
}

int isepic_romh_phi2_read(WORD addr, BYTE *value)
{
    return isepic_romh_phi1_read(addr, value);
}

// Returns 0 with the switch off, 1 when the page supplies the byte, and -1 for other addresses
// with the switch on.
int isepic_peek_mem(WORD addr, BYTE *value)
{
    if (!isepic_switch) {
        return 0;
    }
    if ((addr >= 0x1000 && addr <= 0xcfff) || addr == 0xfffa || addr == 0xfffb) {
        *value = page_byte(addr);
        return 1;
    }
    return -1;
}
