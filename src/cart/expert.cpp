// Expert Cartridge: the switch position decides the mapping at reset and at every NMI; the RAM
// image file is written back only when it was read whole or created here.

#include "cart/expert.h"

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

// Serves one 8 KiB RAM block, held in image, at $8000 and in on position also at $E000. The switch
// position and the flags written by set_flags decide whether that RAM or the computer's memory
// answers an access. The settings handlers load, drop and register the cartridge; reset, NMI,
// freeze and the I/O read then move the mapping and the flags together. The RAM has to be
// allocated before the cartridge counts as enabled, because the access handlers index it directly.
constexpr size_t RAM_SIZE = 0x2000;
enum { MODE_OFF = 0, MODE_PRG = 1, MODE_ON = 2 };

int expert_mode = MODE_PRG;
// Handed to slot1image_drop when the cartridge is disabled or its file name changes; loading a
// snapshot clears it.
int expert_write_image;
char *expert_filename;
// Gates de00_read. Turning the switch to on clears it, so reads of $DE00 change nothing until a
// reset or an NMI has set up the ultimax mapping.
BYTE expert_armed;
BYTE expert_high_visible;
// When 0, stores to the $8000 area go to the computer's RAM instead of the cartridge's.
BYTE expert_ram_writable;

const ramexp_texts_t texts = {
    nullptr,
    "Reading Expert Cartridge image %s.",
    "Reading Expert Cartridge image %s failed.",
    nullptr,
    "Creating Expert Cartridge image %s failed.",
    "Writing Expert Cartridge image %s.",
    "Writing Expert Cartridge image %s failed.",
    1,
};

slot1image_t image = {{&texts, LOG_DEFAULT, RAM_SIZE, nullptr, 0}, SLOT1IMAGE_NONE, CARTRIDGE_EXPERT,
                      "Expert Cartridge"};

inline BYTE *ram(void)
{
    return image.image.ram;
}

BYTE de00_read(WORD addr);
BYTE de00_peek(WORD)
{
    // Touches no flag, so looking at the page does not flip the high RAM as a real read would.
    return 0;
}

io_source_t expert_io1 = {"Expert Cartridge", IO_DETACH_CART, nullptr, 0xde00, 0xde01, 0xff, 0, nullptr,
                          de00_read, de00_peek, nullptr, CARTRIDGE_EXPERT, 0};

cartmodule_t expert_module = {{"Expert Cartridge", 1, 1, &expert_io1, nullptr, CARTRIDGE_EXPERT},
                              {&expert_io1, nullptr}, {}, 0};

// The order here is armed, high, writable, while the snapshot stores writable before high; keep
// the two apart when passing values on.
void set_flags(BYTE armed, BYTE high, BYTE writable)
{
    expert_armed = armed;
    expert_high_visible = high;
    expert_ram_writable = writable;
}

// The freeze mapping: ultimax for the CPU with the RAM at $8000 and $E000, the NMI let go.
void nmi_mapping(void)
{
    // In the other two positions an NMI leaves mapping and flags alone. In on position it also
    // undoes what de00_read did: the high RAM is visible and the RAM writable again.
    if (expert_mode == MODE_ON) {
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI | CART_WFLAG_PHI2_NO_ULTIMAX);
        set_flags(1, 1, 1);
    }
}

// The read never drives the bus; in on position it flips the high RAM and protects the low RAM.
BYTE de00_read(WORD)
{
    expert_io1.answered = 0;
    if (expert_mode == MODE_ON && expert_armed) {
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_ULTIMAX, CART_WFLAG_RELEASE_NMI | CART_WFLAG_PHI2_NO_ULTIMAX);
        // After an NMI the flag is 1, so the first read hides the RAM at $E000 and the second
        // shows it again. The write protection does not toggle: it stays until set_flags raises
        // the flag, as at the next NMI.
        expert_high_visible ^= 1;
        expert_ram_writable = 0;
    }
    return 0;
}

int take_image_in(void)
{
    // Allocation comes first because the load needs the buffer. A negative result may come from
    // either step, which is why set_filename also looks at ram() before it gives up.
    if (slot1image_alloc(&image) < 0) {
        return -1;
    }
    return slot1image_load(&image, expert_filename);
}

void drop_image(void)
{
    // Uses the current file name, so it must run before that name is replaced.
    slot1image_drop(&image, expert_filename, expert_write_image);
}

int set_mode(int value, void *)
{
    expert_mode = value;
    // While disabled only the position is remembered; set_enabled calls this again to apply it.
    if (!expert_enabled) {
        return 0;
    }
    if (value == MODE_PRG) {
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_8K, CART_WFLAG_RELEASE_NMI | CART_WFLAG_PHI2_NO_ULTIMAX);
        set_flags(1, 0, 1);
    } else if (value == MODE_OFF || value == MODE_ON) {
        // On position starts with the RAM out of the map, just like off; only expert_mode differs,
        // and that lets the next NMI or reset bring the RAM in. Program position maps it at once.
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_RELEASE_NMI | CART_WFLAG_PHI2_NO_ULTIMAX);
        set_flags(0, 0, 0);
    }
    return 0;
}

int set_enabled(int value, void *)
{
    int on = value != 0;
    // Without this return, enabling twice would read the file again over RAM the program may have
    // changed.
    if (on == expert_enabled) {
        return 0;
    }
    if (!on) {
        drop_image();
        cartmodule_unregister(&expert_module);
        expert_enabled = 0;
        // Out of the map now, not only at the next reset.
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_OFF, 0);
        cart_power_off();
        return 0;
    }
    if (take_image_in() < 0) {
        // The null name and the 0 ask for no write-back, as the enable failed and there is nothing
        // to keep.
        slot1image_drop(&image, nullptr, 0);
        return -1;
    }
    if (cartmodule_register(&expert_module) < 0) {
        slot1image_drop(&image, nullptr, 0);
        return -1;
    }
    // Must precede set_mode, which returns before mapping anything while this flag is 0.
    expert_enabled = 1;
    set_mode(expert_mode, nullptr);
    cart_power_off();
    return 0;
}

int set_filename(const char *name, void *)
{
    // A negative result is an error and 0 means nothing to do; both go straight back to the
    // caller. The name is passed by address, so the helper can replace it.
    int change = slot1image_name_change(expert_filename, &name);
    if (change <= 0) {
        return change;
    }
    // The old image leaves under the old name first; after util_string_set a write-back would go
    // to the new file.
    if (expert_enabled) {
        drop_image();
    }
    util_string_set(&expert_filename, name);
    if (expert_enabled) {
        // The handlers need RAM while enabled, whatever became of the file.
        if (take_image_in() < 0 && ram() == nullptr) {
            cartmodule_unregister(&expert_module);
            expert_enabled = 0;
            cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_OFF, 0);
        }
    }
    // The new name stands even when its image could not be read, so the result is still success.
    return 0;
}

int set_write_image(int value, void *)
{
    expert_write_image = value ? 1 : 0;
    return 0;
}

const resource_string_t resources_string[] = {
    {"Expertfilename", "", RES_EVENT_NO, nullptr, &expert_filename, set_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const resource_int_t resources_int[] = {
    {"ExpertCartridgeEnabled", 0, RES_EVENT_STRICT, 0, &expert_enabled, set_enabled, nullptr},
    {"ExpertCartridgeMode", MODE_PRG, RES_EVENT_NO, 0, &expert_mode, set_mode, nullptr},
    {"ExpertImageWrite", 0, RES_EVENT_STRICT, 0, &expert_write_image, set_write_image, nullptr},
    RESOURCE_INT_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-expert", "ExpertCartridgeEnabled", 1, "Enable the Expert Cartridge"),
    CMDLINE_ROW_SET("+expert", "ExpertCartridgeEnabled", 0, "Disable the Expert Cartridge"),
    CMDLINE_ROW_SET_ARG("-expertimagename", "Expertfilename", "<name>", "Set Expert Cartridge image name"),
    CMDLINE_ROW_SET("-expertimagerw", "ExpertImageWrite", 1, "Allow writing to Expert Cartridge image"),
    CMDLINE_ROW_SET("+expertimagerw", "ExpertImageWrite", 0, "Do not write to Expert Cartridge image"),
    CMDLINE_LIST_END,
};

// The attach's last steps, from the file name on: the image becomes the setting's, the
// cartridge is switched on and into on position.
int attach_named(const char *filename)
{
    // If the cartridge is already enabled, this step swaps the images; otherwise the enable below
    // loads the file by this name.
    if (resources_set_string("Expertfilename", filename) < 0) {
        return -1;
    }
    if (resources_set_int("ExpertCartridgeEnabled", 1) < 0 || !expert_enabled) {
        return -1;
    }
    // Last, since enabling applies the previous position. The RAM then stays hidden until a reset
    // or an NMI.
    resources_set_int("ExpertCartridgeMode", MODE_ON);
    return 0;
}

}  // namespace

// Outside the unnamed namespace because the header's inline test reads it from other sources; it
// starts as 0.
int expert_enabled;

int expert_resources_init(void)
{
    return resources_register_string(resources_string) < 0 || resources_register_int(resources_int) < 0 ? -1 : 0;
}

void expert_resources_shutdown(void)
{
    lib_free(expert_filename);
    expert_filename = nullptr;
}

int expert_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int expert_freeze_allowed(void)
{
    // Matches nmi_mapping, which does nothing in the other positions.
    return expert_enabled && expert_mode == MODE_ON;
}

int expert_enable(void)
{
    return resources_set_int("ExpertCartridgeEnabled", 1) < 0 || !expert_enabled ? -1 : 0;
}

void expert_detach(void)
{
    resources_set_int("ExpertCartridgeEnabled", 0);
}

int expert_bin_attach(const char *filename, BYTE *rawcart)
{
    // The settings change only after the file was read, so a failed read leaves name and switch as
    // they were.
    if (slot1image_bin_read(&image, filename, rawcart) < 0) {
        return -1;
    }
    return attach_named(filename);
}

int expert_crt_attach(FILE *fd, BYTE *rawcart, const char *filename)
{
    if (slot1image_crt_read(&image, fd, rawcart) < 0) {
        return -1;
    }
    return attach_named(filename);
}

void expert_config_setup(BYTE *rawcart)
{
    // Without allocated RAM the copy is skipped.
    if (ram() != nullptr) {
        memcpy(ram(), rawcart, RAM_SIZE);
    }
}

void expert_reset(void)
{
    // Unlike turning the switch, a reset in on position maps the RAM at once, visible at $E000 and
    // writable, without waiting for an NMI.
    switch (expert_mode) {
    case MODE_ON:
        set_flags(1, 1, 1);
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_ULTIMAX, CART_WFLAG_PHI2_NO_ULTIMAX);
        break;
    case MODE_PRG:
        set_flags(1, 0, 1);
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_8K, 0);
        break;
    default:
        set_flags(0, 0, 0);
        cart_config_changed_slot1(CART_MODE_OFF, CART_MODE_OFF, CART_WFLAG_PHI2_NO_ULTIMAX);
        break;
    }
}

void expert_config_init(void)
{
    if (expert_enabled) {
        expert_reset();
    }
}

void expert_freeze(void)
{
    nmi_mapping();
}

void expert_nmi_entry(void)
{
    // Since this runs before the vector fetch, the CPU takes the vector at $FFFA from RAM offset
    // $1FFA.
    nmi_mapping();
}

int expert_flush_image(void)
{
    // Does not consult expert_write_image.
    return slot1image_flush(&image, expert_filename);
}

int expert_bin_save(const char *filename)
{
    return slot1image_bin_save(&image, filename);
}

int expert_crt_save(const char *filename)
{
    return slot1image_crt_save(&image, filename);
}

const char *expert_get_file_name(void)
{
    return expert_filename;
}

// The snapshot: switch position, the three flags, the RAM.
int expert_snapshot_write_module(struct snapshot_s *s, int)
{
    if (ram() == nullptr) {
        return -1;
    }
    // The setting is an int but its field is one byte, hence the copy.
    BYTE mode = (BYTE)expert_mode;
    // Order and sizes form the stored layout; expert_snapshot_read_module must list the same.
    const cartmodule_field_t fields[] = {
        {&mode, 1}, {&expert_armed, 1}, {&expert_ram_writable, 1}, {&expert_high_visible, 1}, {ram(), RAM_SIZE},
    };
    const cartmodule_snapshot_t desc = {"CARTEXPERT", 0, 0, fields, 5, nullptr};
    return cartmodule_snapshot_write(s, &desc);
}

int expert_snapshot_read_module(struct snapshot_s *s, int, int apply)
{
    // Everything is read into locals, so a failed read or a mere check leaves the running
    // cartridge untouched.
    BYTE mode = 0, armed = 0, writable = 0, high = 0;
    std::vector<BYTE> data(RAM_SIZE);
    const cartmodule_field_t fields[] = {
        {&mode, 1}, {&armed, 1}, {&writable, 1}, {&high, 1}, {data.data(), RAM_SIZE},
    };
    // Entries 1 to 3 are the three flags; a stored value above 1 rejects the module.
    auto bits = [](const BYTE *const *f) { return *f[1] > 1 || *f[2] > 1 || *f[3] > 1 ? -1 : 0; };
    const cartmodule_snapshot_t desc = {"CARTEXPERT", 0, 0, fields, 5, bits};
    // Passes 1 even for a check, because the fields point at locals; the apply test follows below.
    if (cartmodule_snapshot_read(s, &desc, 1) < 0) {
        return -1;
    }
    if (!apply) {
        return 0;
    }
    if (slot1image_restore(&image, data.data()) < 0) {
        return -1;
    }
    expert_mode = mode;
    set_flags(armed, high, writable);
    // The RAM is no longer the file's: the next disable must not write it there.
    expert_write_image = 0;
    if (cartmodule_register(&expert_module) < 0) {
        slot1image_drop(&image, nullptr, 0);
        return -1;
    }
    expert_enabled = 1;
    return 0;
}

BYTE expert_roml_read(WORD addr)
{
    if (expert_mode == MODE_PRG || expert_mode == MODE_ON) {
        return ram()[addr & 0x1fff];
    }
    // With the switch off, the computer's RAM answers.
    return ram_read(addr);
}

void expert_roml_store(WORD addr, BYTE value)
{
    // After a read of $DE00 in on position, a store to $8000 lands in the computer's RAM while
    // reads still return the cartridge's byte.
    if (expert_ram_writable && (expert_mode == MODE_PRG || expert_mode == MODE_ON)) {
        ram()[addr & 0x1fff] = value;
    } else {
        ram_store(addr, value);
    }
}

BYTE expert_romh_read(WORD addr)
{
    // The same 8 KiB as at $8000: $E123 and $8123 both give offset $0123.
    if (expert_mode == MODE_ON && expert_high_visible) {
        return ram()[addr & 0x1fff];
    }
    return mem_read_without_ultimax(addr);
}

int expert_romh_phi1_read(WORD addr, BYTE *value)
{
    // 1 means value was set, -1 that the cartridge supplies nothing.
    if (expert_mode == MODE_ON && expert_high_visible) {
        *value = ram()[addr & 0x1fff];
        return 1;
    }
    return -1;
}

int expert_romh_phi2_read(WORD addr, BYTE *value)
{
    return expert_romh_phi1_read(addr, value);
}

int expert_peek_mem(WORD addr, BYTE *value)
{
    // The low area depends on the position alone, the high one also on the flip flag. Addresses
    // between $A000 and $DFFF get 0.
    bool low = addr >= 0x8000 && addr <= 0x9fff;
    bool high = addr >= 0xe000 && expert_mode == MODE_ON && expert_high_visible;
    if ((low && (expert_mode == MODE_PRG || expert_mode == MODE_ON)) || high) {
        *value = ram()[addr & 0x1fff];
        return 1;
    }
    return 0;
}
