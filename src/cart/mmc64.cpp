// The MMC64. $DF11 holds the control bits (bit 0 hides the BIOS, bit 7 switches the cartridge
// off until $0A, $1C go to $DF13), $DF12 the status, $DF10 the SPI data byte; $DE10-$DE13 mirror
// them, but take stores only with the flash jumper set and never drive the bus. The clock-port
// enable register sits at $DE01 or $DF21 by $DF11 bit 3 for a clock port nothing here uses.
// Snapshots are not supported.

#include "cart/mmc64.h"

#include <cstring>
#include <initializer_list>

#include "c64/c64export.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/mmc.h"
#include "frame/cmdline.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

// Shows a BIOS at ROML and hands register accesses on to the shared card emulation, in front of
// the cartridges behind it. Attaching a file records its name and layout and switches the
// cartridge on, which opens the card image and registers the I/O sources; mmc64_config_setup
// copies the BIOS in. Register stores change a few flags, from which update_visible derives the
// one pointer that ROML reads use, and the port lines are set to match. Switching off closes the
// card and may write a changed BIOS back to its file.
int mmc64_enabled;
const BYTE *mmc64_rom_visible;

namespace {

constexpr unsigned int BIOS_SIZE = 0x2000;
// Leaves room for the two-byte load address a raw image may carry.
constexpr unsigned int BIOS_MAX = BIOS_SIZE + 2;
constexpr int ATTACH_NONE = 0;
constexpr int ATTACH_RAW = 1;
constexpr int ATTACH_CRT = 2;

// $DF11
constexpr BYTE CTRL_ROM_OFF = 0x01;
constexpr BYTE CTRL_DESELECT = 0x02;
constexpr BYTE CTRL_8MHZ = 0x04;
constexpr BYTE CTRL_CLOCKPORT = 0x08;
constexpr BYTE CTRL_FLASH = 0x10;
constexpr BYTE CTRL_BIT5 = 0x20;
constexpr BYTE CTRL_TRIGGER = 0x40;
constexpr BYTE CTRL_DISABLE = 0x80;
constexpr BYTE ID_BYTE = 0x64;
constexpr BYTE UNLOCK_1 = 0x0a;
constexpr BYTE UNLOCK_2 = 0x1c;

char *bios_filename;
char *image_filename;
int card_read_only;
int flash_jumper;
int hw_revision;
int bios_write;
int sd_type;

// Holds the image as loaded. With a load address in front the ROM starts at bios[2], otherwise at
// bios[0]; bios_offset says which.
BYTE bios[BIOS_MAX];
unsigned int bios_offset;
int attach_kind = ATTACH_NONE;
int bios_changed;

int disabled;
int rom_off;
int bit5;
int clockport_select;
int flash_write;
// The last two bytes stored to register 3, the older one first.
BYTE df13_prev, df13_last;
// EXROM and GAME as the cartridges behind drive them, nonzero while a line is pulled.
BYTE pt_exrom, pt_game;
int clockport_enable = 1;

log_t mmc64_log = LOG_DEFAULT;

// Has to run after a change to mmc64_enabled, disabled, rom_off or bios_offset. ROML reads test
// just this pointer, so a missed call would leave the old mapping in place.
void update_visible(void)
{
    mmc64_rom_visible = mmc64_enabled && !disabled && !rom_off ? bios + bios_offset : nullptr;
}

void io2_store(WORD addr, BYTE value);
BYTE io2_read(WORD addr);
void io1_store(WORD addr, BYTE value);
BYTE io1_read(WORD addr);
void clockport_store(WORD addr, BYTE value);

io_source_t io2_device = {
    "MMC64", IO_DETACH_RESOURCE, "MMC64", 0xdf10, 0xdf13, 0x03, 0,
    io2_store, io2_read, mmc64_register_peek, nullptr, CARTRIDGE_MMC64, 0,
};

io_source_t io1_device = {
    "MMC64", IO_DETACH_RESOURCE, "MMC64", 0xde10, 0xde13, 0x03, 0,
    io1_store, io1_read, mmc64_register_peek, nullptr, CARTRIDGE_MMC64, 0,
};

io_source_t clockport_de01 = {
    "MMC64 CLOCKPORT ENABLE", IO_DETACH_RESOURCE, "MMC64", 0xde01, 0xde01, 0x01, 0,
    clockport_store, nullptr, nullptr, nullptr, CARTRIDGE_MMC64, 0,
};

io_source_t clockport_df21 = {
    "MMC64 CLOCKPORT ENABLE", IO_DETACH_RESOURCE, "MMC64", 0xdf21, 0xdf21, 0x01, 0,
    clockport_store, nullptr, nullptr, nullptr, CARTRIDGE_MMC64, 0,
};

const export_t export_res = {"MMC64", 1, 0, &io1_device, &io2_device, CARTRIDGE_MMC64};

io_source_list_t *io1_node;
io_source_list_t *io2_node;
io_source_list_t *clockport_node;
io_source_t *clockport_registered;

void clockport_unregister(void)
{
    if (clockport_node != nullptr) {
        c64io_unregister(clockport_node);
        clockport_node = nullptr;
        clockport_registered = nullptr;
    }
}

// The enable register follows the select bit.
void clockport_register(void)
{
    io_source_t *want = clockport_select ? &clockport_df21 : &clockport_de01;
    // The old source is taken out before the other goes in, so the two addresses are not
    // registered together.
    if (clockport_registered == want) {
        return;
    }
    clockport_unregister();
    clockport_node = c64io_register(want);
    clockport_registered = want;
}

void unregister_sources(void)
{
    clockport_unregister();
    for (io_source_list_t **node : {&io1_node, &io2_node}) {
        if (*node != nullptr) {
            c64io_unregister(*node);
            *node = nullptr;
        }
    }
}

// The card's own selection and trigger mode are left alone. Both callers follow up with
// update_visible, since two of these flags decide whether the BIOS shows.
void clear_register_bits(void)
{
    disabled = 0;
    rom_off = 0;
    clockport_select = 0;
    flash_write = 0;
    bit5 = 0;
}

inline BYTE passthrough_mode(void)
{
    return (BYTE)((pt_exrom ? 0 : 2) | (pt_game ? 1 : 0));
}

// EXROM is an open-collector line: with its ROM off the MMC64 lets go of it, but a cartridge
// behind may still hold it, and then ROML reads reach that cartridge.
inline int own_exrom(void)
{
    return !rom_off || pt_exrom;
}

BYTE control_byte(void)
{
    // Bit 1 reports the card as selected, while a set bit 1 in a store deselects it: storing 0x01
    // reads back as 0x03. Bit 2 reads as 0 because the card does not keep a clock speed.
    return (BYTE)(rom_off | spi_mmc_card_selected_read() << 1 | spi_mmc_enable_8mhz_read() << 2
                  | clockport_select << 3 | flash_write << 4 | bit5 << 5 | spi_mmc_trigger_mode_read() << 6
                  | disabled << 7);
}

BYTE register_read(WORD addr)
{
    switch (addr & 3) {
    case 0:
        // This read advances the card's answer, so it must not be used for peeking.
        return spi_mmc_data_read();
    case 1:
        return control_byte();
    case 2:
        // The EXROM, GAME and write-enable bits are inverted. With nothing behind, a writable card
        // present and no flash jumper, the result is 2 + 4 + 8 = 0x0e.
        return (BYTE)(spi_mmc_busy() | (pt_exrom ? 0 : 2) | (pt_game ? 0 : 4) | (spi_mmc_card_inserted() ? 0 : 8)
                      | (spi_mmc_card_write_enabled() ? 0 : 0x10) | (flash_jumper ? 0x20 : 0));
    default:
        return ID_BYTE;
    }
}

// With active at 0 the data and control registers ignore stores, but register 3 still listens,
// since that is how a disabled cartridge comes back.
void register_store(WORD addr, BYTE value, int active)
{
    switch (addr & 3) {
    case 0:
        if (active) {
            spi_mmc_data_write(value);
        }
        break;
    case 1:
        if (!active) {
            break;
        }
        bit5 = (value & CTRL_BIT5) ? 1 : 0;
        rom_off = (value & CTRL_ROM_OFF) ? 1 : 0;
        spi_mmc_card_selected_write((value & CTRL_DESELECT) ? 0 : 1);
        spi_mmc_enable_8mhz_write((value & CTRL_8MHZ) ? 1 : 0);
        clockport_select = (value & CTRL_CLOCKPORT) ? 1 : 0;
        // Without the jumper the bit keeps its earlier value, which is 0 after a reset.
        if (flash_jumper) {
            flash_write = (value & CTRL_FLASH) ? 1 : 0;
        }
        spi_mmc_trigger_mode_write((value & CTRL_TRIGGER) ? 1 : 0);
        disabled = (value & CTRL_DISABLE) ? 1 : 0;
        update_visible();
        if (disabled) {
            log_message(mmc64_log, "disabling MMC64 (exrom:%d game:%d) mmc64_active: %d", pt_exrom, pt_game, disabled);
            // Once disabled, the cartridge leaves both lines to whatever sits behind it.
            cart_config_changed_slot0(passthrough_mode(), passthrough_mode(), 0);
        } else {
            // GAME is not touched here: it belongs to the cartridges behind, and
            // mmc64_passthrough_changed keeps it current.
            cart_set_port_exrom_slot0(own_exrom());
            cart_port_config_changed_slot0();
        }
        // Comes after clockport_select has been updated, because the address is chosen from it.
        clockport_register();
        break;
    case 2:
        break;
    default:
        // The two bytes must follow each other directly: 0A 0A 1C unlocks, 0A 00 1C does not.
        df13_prev = df13_last;
        df13_last = value;
        if (df13_prev == UNLOCK_1 && df13_last == UNLOCK_2) {
            disabled = 0;
            update_visible();
            cart_set_port_exrom_slot0(1);
            cart_port_config_changed_slot0();
        }
        break;
    }
}

void io2_store(WORD addr, BYTE value)
{
    register_store(addr, value, !disabled);
}

BYTE io2_read(WORD addr)
{
    // The flag tells the I/O code whether the value counts; a disabled cartridge leaves the bus to
    // others.
    io2_device.answered = disabled ? 0 : 1;
    return disabled ? 0 : register_read(addr);
}

void io1_store(WORD addr, BYTE value)
{
    // These stores pass active as 1, so with the jumper set the mirror reaches the control
    // register even while the cartridge is disabled.
    if (flash_jumper) {
        register_store(addr, value, 1);
    }
}

// Acts on the card like $DF1x, but the bus stays with whoever else drives it.
BYTE io1_read(WORD addr)
{
    io1_device.answered = 0;
    return disabled ? 0 : register_read(addr);
}

void clockport_store(WORD addr, BYTE value)
{
    (void)addr;
    clockport_enable = value & 1;
}

// A file the user owns, replaced whole: the BIOS with its load address, or as a CRT.
int save_bios(const char *filename, bool crt)
{
    if (filename == nullptr || *filename == '\0') {
        return -1;
    }
    filereplace_t *fr = filereplace_open(filename);
    if (fr == nullptr) {
        return -1;
    }
    FILE *fd = filereplace_file(fr);
    // A CRT gets the bare 8 KiB ROM. A raw file is written from bios[0], so an image that came
    // with its load address goes back as 8194 bytes.
    bool ok = crt ? crt_write_header(fd, CARTRIDGE_MMC64, 1, 0, "MMC64") == 0
                        && crt_write_chip(fd, 0, 0x8000, bios + bios_offset, BIOS_SIZE) == 0
                  : fwrite(bios, 1, bios_offset + BIOS_SIZE, fd) == bios_offset + BIOS_SIZE;
    if (!ok) {
        filereplace_abort(fr);
        return -1;
    }
    return filereplace_commit(fr, nullptr);
}

void deactivate(void)
{
    mmc_close_card_image();
    // The file is written back in the form it was attached in, provided the BIOS was changed and
    // the setting allows it. A failed write is logged and does not stop the caller.
    if (bios_changed && bios_write) {
        int r = attach_kind == ATTACH_CRT ? mmc64_crt_save(bios_filename) : mmc64_bin_save(bios_filename);
        if (r < 0) {
            log_message(LOG_DEFAULT, "CART: could not write back '%s'.", bios_filename != nullptr ? bios_filename : "");
        }
    }
}

void switch_off(void)
{
    deactivate();
    cart_power_off();
    c64export_remove(&export_res);
    // Cleared before update_visible, which then drops the pointer so that ROML reads fall through
    // to the cartridges behind.
    mmc64_enabled = 0;
    update_visible();
    unregister_sources();
    // The lines become those of the cartridges behind.
    cart_passthrough_changed();
    cart_port_config_changed_slot0();
}

int switch_on(void)
{
    cart_power_off();
    // Comes before the card is opened and the sources are registered, so a refusal leaves nothing
    // of those to undo.
    if (c64export_add(&export_res) < 0) {
        return -1;
    }
    bios_changed = 0;
    // The result is ignored on purpose of the flow: without an image the cartridge runs with no
    // card present.
    mmc_open_card_image(image_filename, !card_read_only);
    // Must be set before mmc64_reset, which leaves the port lines and the clock-port source alone
    // while the cartridge is off.
    mmc64_enabled = 1;
    cart_set_port_exrom_slot0(1);
    clockport_select = 0;
    clockport_register();
    io1_node = c64io_register(&io1_device);
    io2_node = c64io_register(&io2_device);
    mmc64_reset();
    return 0;
}

int set_enabled(int value, void *param)
{
    (void)param;
    return mmc64_set_enabled(value, 1);
}

int set_bios_filename(const char *name, void *param)
{
    (void)param;
    if (name != nullptr && *name != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    util_string_set(&bios_filename, name != nullptr ? name : "");
    // A new name is taken up when the cartridge is next switched on.
    return 0;
}

int set_image_filename(const char *name, void *param)
{
    (void)param;
    if (name == nullptr) {
        name = "";
    }
    // Setting the same name again keeps the open card and whatever transfer it is in.
    if (image_filename != nullptr && strcmp(name, image_filename) == 0) {
        return 0;
    }
    if (*name != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    // The old card is closed while its settings still stand, and the new one is opened after the
    // name has been replaced.
    if (mmc64_enabled) {
        deactivate();
    }
    util_string_set(&image_filename, name);
    if (mmc64_enabled) {
        bios_changed = 0;
        mmc_open_card_image(image_filename, !card_read_only);
    }
    return 0;
}

int set_read_only(int value, void *param)
{
    (void)param;
    card_read_only = value ? 1 : 0;
    // Access is fixed when the file is opened, so a new setting takes a reopen to have an effect.
    if (image_filename != nullptr && *image_filename != '\0') {
        mmc_open_card_image(image_filename, !card_read_only);
    }
    return 0;
}

int set_sd_type(int value, void *param)
{
    (void)param;
    sd_type = value;
    mmc_set_card_type(value);
    return 0;
}

// Shared by several settings; param is the address of the variable to fill.
int set_flag(int value, void *param)
{
    *(int *)param = value;
    return 0;
}

const resource_int_t resources_int[] = {
    {"MMC64", 0, RES_EVENT_STRICT, 0, &mmc64_enabled, set_enabled, nullptr},
    {"MMC64_RO", 0, RES_EVENT_NO, 0, &card_read_only, set_read_only, nullptr},
    {"MMC64_flashjumper", 0, RES_EVENT_SAME, 0, &flash_jumper, set_flag, &flash_jumper},
    {"MMC64_revision", 0, RES_EVENT_SAME, 0, &hw_revision, set_flag, &hw_revision},
    {"MMC64_bios_write", 0, RES_EVENT_NO, 0, &bios_write, set_flag, &bios_write},
    {"MMC64_sd_type", 0, RES_EVENT_NO, 0, &sd_type, set_sd_type, nullptr},
    RESOURCE_INT_LIST_END,
};

const resource_string_t resources_string[] = {
    {"MMC64BIOSfilename", "", RES_EVENT_NO, nullptr, &bios_filename, set_bios_filename, nullptr},
    {"MMC64imagefilename", "", RES_EVENT_NO, nullptr, &image_filename, set_image_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-mmc64", "MMC64", 1, "Enable the MMC64 expansion"),
    CMDLINE_ROW_SET("+mmc64", "MMC64", 0, "Disable the MMC64 expansion"),
    CMDLINE_ROW_SET_ARG("-mmc64bios", "MMC64BIOSfilename", "<name>", "Specify name of MMC64 BIOS image"),
    CMDLINE_ROW_SET_ARG("-mmc64image", "MMC64imagefilename", "<name>", "Specify name of MMC64 image"),
    CMDLINE_ROW_SET("-mmc64readonly", "MMC64_RO", 1, "Set the MMC64 card to read-only"),
    CMDLINE_ROW_SET("-mmc64readwrite", "MMC64_RO", 0, "Set the MMC64 card to read/write"),
    CMDLINE_ROW_SET("-mmc64bioswrite", "MMC64_bios_write", 1, "Save the MMC64 bios when changed"),
    CMDLINE_LIST_END,
};

// The attach keeps the file's name: it is where a changed BIOS goes back to.
void remember_bios_file(const char *filename)
{
    // The name can be the stored one itself, since switching on by the setting attaches
    // bios_filename. An equal name is left as it is.
    if (bios_filename == nullptr || strcmp(bios_filename, filename) != 0) {
        util_string_set(&bios_filename, filename);
    }
}

}  // namespace

int mmc64_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void mmc64_resources_shutdown(void)
{
    lib_free(bios_filename);
    bios_filename = nullptr;
    lib_free(image_filename);
    image_filename = nullptr;
}

int mmc64_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void mmc64_init(void)
{
    mmc64_log = log_open("MMC64");
}

int mmc64_set_enabled(int value, int from_setting)
{
    // No change means no work, which also lets an attach run again on a cartridge that is already
    // on.
    if ((value != 0) == (mmc64_enabled != 0)) {
        return 0;
    }
    if (!value) {
        switch_off();
        return 0;
    }
    // A switch from the settings needs a BIOS first, so it goes through a full attach; the attach
    // functions come back here with from_setting 0 and reach switch_on. Without a file name the
    // cartridge stays off and the call still succeeds.
    if (from_setting) {
        if (bios_filename == nullptr || *bios_filename == '\0') {
            return 0;
        }
        return cartridge_attach_image(CARTRIDGE_MMC64, bios_filename) < 0 ? -1 : 0;
    }
    return switch_on();
}

int mmc64_bin_attach(const char *filename, BYTE *rawcart)
{
    FILE *fd = fopen(filename, "rb");
    if (fd == nullptr) {
        return -1;
    }
    // Asks for one byte more than the largest valid image, so a longer file shows up as a wrong
    // length. rawcart must have room for those 8195 bytes.
    size_t len = fread(rawcart, 1, BIOS_MAX + 1, fd);
    fclose(fd);
    if (len != BIOS_SIZE && len != BIOS_MAX) {
        return -1;
    }
    // 0x2000 & 3 is 0 and 0x2002 & 3 is 2, exactly the size of the load address.
    bios_offset = (unsigned int)(len & 3);
    attach_kind = ATTACH_RAW;
    remember_bios_file(filename);
    return mmc64_set_enabled(1, 0);
}

int mmc64_crt_attach(FILE *fd, BYTE *rawcart, const char *filename)
{
    crt_chip_header_t chip;
    // The low byte of the bank number may be 0 or 1, and a chip has to deliver the full 8 KiB.
    if (crt_read_chip_header(fd, &chip) < 0 || (chip.bank & 0xff) > 1 || crt_read_chip(fd, rawcart, BIOS_SIZE) < 0) {
        return -1;
    }
    bios_offset = 0;
    attach_kind = ATTACH_CRT;
    remember_bios_file(filename);
    // Success returns the cartridge id here, unlike the raw attach, which returns 0.
    return mmc64_set_enabled(1, 0) < 0 ? -1 : CARTRIDGE_MMC64;
}

void mmc64_config_setup(BYTE *rawcart)
{
    // Relies on bios_offset from the preceding attach: it sets the length copied, 8192 or 8194
    // bytes, and where the ROM starts.
    memcpy(bios, rawcart, bios_offset + BIOS_SIZE);
    update_visible();
}

void mmc64_config_init(cart_export_lines_t *lines)
{
    clear_register_bits();
    pt_exrom = lines->exrom;
    pt_game = lines->game;
    update_visible();
    if (mmc64_enabled) {
        // The same encoding as passthrough_mode with EXROM held by the MMC64: 0 without GAME from
        // behind, 1 with it.
        cart_config_changed_slot0(pt_game ? 1 : 0, pt_game ? 1 : 0, 0);
    }
}

// cart_passthrough_changed has just copied the lines behind into the computer's; the MMC64
// puts its own EXROM back unless it is switched off.
void mmc64_passthrough_changed(cart_export_lines_t *lines)
{
    pt_exrom = lines->exrom;
    pt_game = lines->game;
    if (disabled) {
        cart_config_changed_slot0(passthrough_mode(), passthrough_mode(), 0);
        return;
    }
    // With the BIOS hidden and no EXROM from behind this releases the line; with the BIOS showing
    // it stays pulled whatever lies behind.
    cart_set_port_exrom_slot0(own_exrom());
    cart_set_port_game_slot0(pt_game);
    cart_port_config_changed_slot0();
}

void mmc64_reset(void)
{
    clockport_enable = 1;
    // The select bit is cleared before clockport_register runs, which moves the enable register
    // back to $DE01. BIOS changes made so far are kept.
    clear_register_bits();
    update_visible();
    if (mmc64_enabled) {
        clockport_register();
        cart_set_port_exrom_slot0(1);
        cart_port_config_changed_slot0();
    }
}

void mmc64_enable(void)
{
    mmc64_set_enabled(1, 1);
}

void mmc64_detach(void)
{
    mmc64_set_enabled(0, 0);
}

int mmc64_bin_save(const char *filename)
{
    // The changed mark is dropped after a successful write, so a failed one can be tried again at
    // switch-off.
    if (save_bios(filename, false) < 0) {
        return -1;
    }
    bios_changed = 0;
    return 0;
}

int mmc64_crt_save(const char *filename)
{
    return save_bios(filename, true);
}

int mmc64_flush_image(void)
{
    switch (attach_kind) {
    case ATTACH_RAW:
        return mmc64_bin_save(bios_filename);
    case ATTACH_CRT:
        return mmc64_crt_save(bios_filename);
    // Nothing has been attached yet, so there is no format to save in.
    default:
        return -1;
    }
}

const char *mmc64_get_file_name(void)
{
    return bios_filename;
}

int mmc64_snapshot_write_module(struct snapshot_s *s, int type)
{
    (void)s;
    (void)type;
    return -1;
}

int mmc64_snapshot_read_module(struct snapshot_s *s, int type, int apply)
{
    (void)s;
    (void)type;
    (void)apply;
    return -1;
}

void mmc64_roml_store(WORD addr, BYTE value)
{
    // Skips a load address: $8000 maps to bios[2] when there is one.
    BYTE *b = &bios[bios_offset + (addr & (BIOS_SIZE - 1))];
    // Flashing needs the BIOS visible, the jumper set and bit 4 of the control register. Comparing
    // first marks the BIOS as changed when a byte really differs.
    if (mmc64_rom_visible != nullptr && flash_jumper && flash_write && *b != value) {
        *b = value;
        bios_changed = 1;
        return;
    }
    // Other stores land in the computer's RAM under the ROM.
    mem_ram[addr] = value;
}

int mmc64_roml_read(WORD addr, BYTE *value)
{
    // 0 passes the read on to whatever comes next, as *value has not been set.
    if (mmc64_rom_visible == nullptr) {
        return 0;
    }
    *value = mmc64_rom_visible[addr & (BIOS_SIZE - 1)];
    return 1;
}

int mmc64_peek_mem(WORD addr, BYTE *value)
{
    // Reading ROML has no side effects, so a peek can share the normal read.
    return addr >= 0x8000 && addr <= 0x9fff ? mmc64_roml_read(addr, value) : 0;
}

BYTE mmc64_register_peek(WORD addr)
{
    // $DF10 would take a byte from the card.
    return (addr & 3) == 0 ? 0 : register_read(addr);
}

int mmc64_clockport_enabled(void)
{
    return clockport_enable;
}

WORD mmc64_clockport_address(void)
{
    return clockport_select ? 0xdf21 : 0xde01;
}

int mmc64_bios_changed(void)
{
    return bios_changed;
}
