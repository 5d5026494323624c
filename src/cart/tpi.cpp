// The IEEE-488 interface cartridge. Port A carries the handshake lines, ATN and the two role bits,
// port B the data byte, port C the ROM and EXROM control. The computer pulls a line with its driver
// bit and releases it with the complement; every read of the bus first runs the drives up to the
// main clock, so they have answered everything up to this cycle.

#include "cart/tpi.h"

#include <cstring>

#include "c64/c64.h"
#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"
#include "cart/cartridge.h"
#include "core/chips/tpicore.h"
#include "core/maincpu.h"
#include "core/monitor_interface.h"
#include "drive/drivecpu.h"
#include "drive/ieee/parallel.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

// Raised by switch_on once registration has succeeded and cleared by switch_off. The IEEE488
// resource reads it through its pointer, so the setting shows what is really running.
int tpi_ieee488_enabled;
// Derived from rom_on, tpi_ieee488_enabled and tpi_rom. After a change to any of the three,
// set_rom_on has to run again or this pointer goes stale.
const BYTE *tpi_rom_visible;

namespace {

constexpr unsigned int TPI_ROM_SIZE = 0x1000;
constexpr unsigned int CRT_CHIP_HEADER_SIZE = 16;
constexpr BYTE ME = PARALLEL_CPU;
constexpr BYTE NOT_ME = static_cast<BYTE>(~PARALLEL_CPU);

// Port A
constexpr BYTE PA_DEVICE = 0x01;
constexpr BYTE PA_TALK = 0x02;
constexpr BYTE PA_ATN = 0x08;
constexpr BYTE PA_DAV = 0x10;
constexpr BYTE PA_EOI = 0x20;
constexpr BYTE PA_NDAC = 0x40;
constexpr BYTE PA_NRFD = 0x80;
// Port C
constexpr BYTE PC_EXROM = 0x08;  // 1 = EXROM asserted
constexpr BYTE PC_ROM = 0x10;    // 1 = the ROM answers
constexpr BYTE PC_EXT_EXROM = 0x80;

char *ieee488_filename;
BYTE *tpi_rom;
tpi_context_t *tpi_context;
log_t tpi_log = LOG_ERR;

int rom_on = 1;
int talk = 1;
int device = 1;
int ext_exrom;
int ext_game;
// What port C (or the reset) drives on EXROM; a pass-through change keeps it.
int exrom_driven = 1;

// Also called with the unchanged rom_on, by switch_on and switch_off, just to recompute the
// visible pointer after the enable flag or the buffer changed.
void set_rom_on(int on)
{
    rom_on = on;
    tpi_rom_visible = rom_on && tpi_ieee488_enabled ? tpi_rom : nullptr;
}

BYTE tpi_io2_read(WORD addr);
BYTE tpi_io2_peek(WORD addr);
void tpi_io2_store(WORD addr, BYTE value);
int tpi_io2_dump(WORD addr);

io_source_t tpi_io2_device = {
    "IEEE-488 Interface", IO_DETACH_CART, nullptr, 0xdf00, 0xdfff, 0x07, 0,
    tpi_io2_store, tpi_io2_read, tpi_io2_peek, tpi_io2_dump, CARTRIDGE_IEEE488, 0,
};

cartmodule_t tpi_module = {{"IEEE-488 Interface", 0, 0, nullptr, &tpi_io2_device, CARTRIDGE_IEEE488},
                           {&tpi_io2_device, nullptr}, {}, 0};

BYTE tpi_io2_read(WORD addr)
{
    // The initialiser above leaves this field 0, so a read reports its own answer here. The peek
    // leaves the field alone.
    tpi_io2_device.answered = 1;
    return tpicore_read(tpi_context, addr);
}

BYTE tpi_io2_peek(WORD addr)
{
    return tpicore_peek(tpi_context, addr);
}

void tpi_io2_store(WORD addr, BYTE value)
{
    tpicore_store(tpi_context, addr, value);
}

int tpi_io2_dump(WORD addr)
{
    (void)addr;
    mon_out("TPI\n");
    tpicore_dump(tpi_context);
    return 0;
}

inline void drive_line(void (*set)(BYTE), void (*clr)(BYTE), bool pull)
{
    pull ? set(ME) : clr(NOT_ME);
}

// The roles, the data byte and the handshake lines of one port A output; ATN is the caller's.
void port_a_lines(tpi_context_t *tpi, BYTE v)
{
    // PA_DEVICE is bit 0, so the mask already gives 0 or 1; the talk bit has to be normalised.
    // Both roles are set before any line, and before the callers ask atn_pulled_by, which reads
    // device.
    device = v & PA_DEVICE;
    talk = (v & PA_TALK) ? 1 : 0;
    // A change to talking puts the latched port B byte on the bus at once, because store_pb kept
    // it off while listening. A listener drives 0xff, which leaves the data lines to the others.
    parallel_cpu_set_bus(talk ? tpi->oldpb : 0xff);
    // Each role drives two handshake lines and releases the two that belong to the other side.
    // Port bits are active low: v = 0xEA has the talk bit set, bit 4 clear and bit 5 set, so DAV
    // is pulled and EOI released.
    if (talk) {
        parallel_clr_ndac(NOT_ME);
        parallel_clr_nrfd(NOT_ME);
        drive_line(parallel_set_dav, parallel_clr_dav, !(v & PA_DAV));
        drive_line(parallel_set_eoi, parallel_clr_eoi, !(v & PA_EOI));
    } else {
        drive_line(parallel_set_nrfd, parallel_clr_nrfd, !(v & PA_NRFD));
        drive_line(parallel_set_ndac, parallel_clr_ndac, !(v & PA_NDAC));
        parallel_clr_dav(NOT_ME);
        parallel_clr_eoi(NOT_ME);
    }
}

// ATN is pulled only in the controller role, with device 0 and bit 3 low: 0xF6 pulls it, 0xF7 does
// not. It reads device, so port_a_lines must have handled the same value first.
inline bool atn_pulled_by(BYTE v)
{
    return !device && !(v & PA_ATN);
}

void store_pa(tpi_context_t *tpi, BYTE v)
{
    // Relies on oldpa still holding the previous output while this hook runs.
    if (v == tpi->oldpa) {
        return;
    }
    port_a_lines(tpi, v);
    parallel_cpu_set_atn(atn_pulled_by(v) ? 1 : 0);
}

// Has no early return for an unchanged value, since after a restore the lines must be rebuilt
// whatever oldpa holds. ATN goes through the restore calls instead of parallel_cpu_set_atn.
void undump_pa(tpi_context_t *tpi, BYTE v)
{
    port_a_lines(tpi, v);
    atn_pulled_by(v) ? parallel_restore_set_atn(ME) : parallel_restore_clr_atn(NOT_ME);
}

// While listening the byte stays off the bus; port_a_lines picks it up from oldpb when the role
// changes.
void store_pb(tpi_context_t *tpi, BYTE v)
{
    (void)tpi;
    parallel_cpu_set_bus(talk ? v : 0xff);
}

void store_pc(tpi_context_t *tpi, BYTE v)
{
    (void)tpi;
    set_rom_on((v & PC_ROM) ? 1 : 0);
    exrom_driven = (v & PC_EXROM) ? 1 : 0;
    // Bit 1 of the mode is the inverse of EXROM and bit 0 is GAME from behind. v = 0x18 with
    // ext_game 0 gives mode 0; with PC_EXROM clear and ext_game 1 the mode is 3.
    BYTE mode = (BYTE)((exrom_driven ? 0 : 2) | (ext_game ? 1 : 0));
    cart_config_changed_slot0(mode, mode, 0);
}

// The lines themselves come back with the port snapshot.
void undump_pc(tpi_context_t *tpi, BYTE v)
{
    (void)tpi;
    set_rom_on((v & PC_ROM) ? 1 : 0);
    exrom_driven = (v & PC_EXROM) ? 1 : 0;
}

BYTE read_pa(tpi_context_t *tpi)
{
    (void)tpi;
    drivecpu_execute_all(maincpu_clk);
    BYTE b = 0xff;
    // Reports only the lines the other side drives in this role; the rest read 1. A pulled line
    // clears its bit: a talker that sees NRFD pulled and NDAC free reads 0x7f, if ATN does not
    // clear bit 3 as well.
    if (talk) {
        b &= parallel_nrfd ? (BYTE)~PA_NRFD : 0xff;
        b &= parallel_ndac ? (BYTE)~PA_NDAC : 0xff;
    } else {
        b &= parallel_dav ? (BYTE)~PA_DAV : 0xff;
        b &= parallel_eoi ? (BYTE)~PA_EOI : 0xff;
    }
    // In the controller role the computer drives ATN itself, so the bit stays 1 there.
    if (device && parallel_atn) {
        b &= (BYTE)~PA_ATN;
    }
    return b;
}

BYTE read_pb(tpi_context_t *tpi)
{
    (void)tpi;
    drivecpu_execute_all(maincpu_clk);
    return talk ? 0xff : parallel_bus;
}

BYTE read_pc(tpi_context_t *tpi)
{
    (void)tpi;
    // Bit 7 shows the EXROM of the cartridges behind, active low: 0x7f when it is asserted, 0xff
    // when not.
    return ext_exrom ? (BYTE)~PC_EXT_EXROM : 0xff;
}

// Hook for the chip's reset: releases every line this side can pull and restores the initial
// roles. The ROM and EXROM are left to tpi_reset.
void reset_lines(tpi_context_t *tpi)
{
    (void)tpi;
    parallel_cpu_set_atn(0);
    parallel_clr_ndac(NOT_ME);
    parallel_clr_nrfd(NOT_ME);
    parallel_clr_dav(NOT_ME);
    parallel_clr_eoi(NOT_ME);
    parallel_cpu_set_bus(0xff);
    talk = 1;
    device = 1;
}

void switch_off(void)
{
    lib_free(tpi_rom);
    tpi_rom = nullptr;
    cartmodule_unregister(&tpi_module);
    tpi_ieee488_enabled = 0;
    // Has to come after the flag is cleared: it turns tpi_rom_visible to null, so no later ROML
    // read follows the freed buffer. rom_on itself keeps its value.
    set_rom_on(rom_on);
}

// Around a ROM already in the buffer (or none yet): the port user and the I/O source.
int switch_on(void)
{
    // After a file attach there is no buffer yet. tpi_config_setup copies the image only into an
    // existing one, so switching on must come before it.
    if (tpi_rom == nullptr) {
        tpi_rom = (BYTE *)lib_calloc(1, TPI_ROM_SIZE);
    }
    // On failure the buffer is dropped again and the enable flag stays 0.
    if (cartmodule_register(&tpi_module) < 0) {
        lib_free(tpi_rom);
        tpi_rom = nullptr;
        return -1;
    }
    tpi_ieee488_enabled = 1;
    set_rom_on(rom_on);
    return 0;
}

int set_ieee488_enabled(int value, void *param)
{
    (void)param;
    return ieee488_set_enabled(value, 1);
}

int set_ieee488_filename(const char *name, void *param)
{
    (void)param;
    // A null or empty name skips the access check and is stored as an empty string.
    if (name != nullptr && *name != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    util_string_set(&ieee488_filename, name != nullptr ? name : "");
    // With the cartridge off the name is just kept for the next time it is switched on.
    if (!tpi_ieee488_enabled) {
        return 0;
    }
    // A new image replaces the running one.
    ieee488_set_enabled(0, 1);
    // The return code alone is not enough, because the call can succeed and still leave the
    // cartridge off; hence the second test of the flag.
    if (ieee488_set_enabled(1, 1) < 0 || !tpi_ieee488_enabled) {
        util_string_set(&ieee488_filename, "");
        return -1;
    }
    return 0;
}

const resource_int_t resources_int[] = {
    {"IEEE488", 0, RES_EVENT_STRICT, 0, &tpi_ieee488_enabled, set_ieee488_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

const resource_string_t resources_string[] = {
    {"IEEE488Image", "", RES_EVENT_NO, nullptr, &ieee488_filename, set_ieee488_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_SET("-ieee488", "IEEE488", 1, "Enable IEEE488 interface"),
    CMDLINE_ROW_SET("+ieee488", "IEEE488", 0, "Disable IEEE488 interface"),
    CMDLINE_ROW_SET_ARG("-ieee488image", "IEEE488Image", "<name>", "specify IEEE488 interface image name"),
    CMDLINE_LIST_END,
};

}  // namespace

int tpi_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void tpi_resources_shutdown(void)
{
    lib_free(ieee488_filename);
    ieee488_filename = nullptr;
}

int tpi_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int ieee488_set_enabled(int value, int from_setting)
{
    // Ties the shared switching code to this cartridge's flag, image name and on and off
    // functions.
    static const cartmodule_switch_t sw = {CARTRIDGE_IEEE488, &tpi_ieee488_enabled, &ieee488_filename, switch_on,
                                           switch_off};
    return cartmodule_set_enabled(&sw, value, from_setting);
}

int tpi_bin_attach(const char *filename, BYTE *rawcart)
{
    if (cartmodule_bin_read(filename, rawcart, TPI_ROM_SIZE) < 0) {
        return -1;
    }
    return ieee488_set_enabled(1, 0);
}

int tpi_crt_attach(FILE *fd, BYTE *rawcart)
{
    BYTE header[CRT_CHIP_HEADER_SIZE];
    // The 16 header bytes are read just to step past them; the 4 KiB image must follow in full.
    if (fread(header, 1, sizeof header, fd) != sizeof header || fread(rawcart, 1, TPI_ROM_SIZE, fd) != TPI_ROM_SIZE) {
        return -1;
    }
    return ieee488_set_enabled(1, 0) < 0 ? -1 : CARTRIDGE_IEEE488;
}

void tpi_config_setup(BYTE *rawcart)
{
    if (tpi_rom != nullptr) {
        memcpy(tpi_rom, rawcart, TPI_ROM_SIZE);
    }
}

void tpi_config_init(cart_export_lines_t *lines)
{
    ext_exrom = lines->exrom;
    ext_game = lines->game;
    exrom_driven = 1;
    cart_set_port_exrom_slot0(1);
    cart_set_port_game_slot0(ext_game);
    cart_port_config_changed_slot0();
    set_rom_on(1);
}

void tpi_passthrough_changed(cart_export_lines_t *lines)
{
    ext_exrom = lines->exrom;
    ext_game = lines->game;
    cart_set_port_exrom_slot0(exrom_driven);
    cart_set_port_game_slot0(ext_game);
    cart_port_config_changed_slot0();
}

void tpi_reset(void)
{
    tpicore_reset(tpi_context);
    exrom_driven = 1;
    cart_config_changed_slot0(0, 0, 0);
    set_rom_on(1);
}

int tpi_roml_read(WORD addr, BYTE *value)
{
    // With the ROM off, value is left untouched and 0 tells the caller that nothing answered.
    if (tpi_rom_visible == nullptr) {
        return 0;
    }
    *value = tpi_rom_visible[addr & 0xfff];
    return 1;
}

int tpi_peek_mem(WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff) {
        return tpi_roml_read(addr, value);
    }
    return 0;
}

void tpi_setup_context(machine_context_t *machine_ctx)
{
    (void)machine_ctx;
    tpi_context = (tpi_context_t *)lib_calloc(1, sizeof(tpi_context_t));
    // Must precede the hook assignments, since it fills the hooks with no-ops.
    tpicore_setup_context(tpi_context);
    tpi_context->myname = lib_stralloc("TPI");
    tpi_context->clk_ptr = &maincpu_clk;
    tpi_context->rmw_flag = &maincpu_rmw_flag;
    tpi_context->store_pa = store_pa;
    tpi_context->store_pb = store_pb;
    tpi_context->store_pc = store_pc;
    tpi_context->read_pa = read_pa;
    tpi_context->read_pb = read_pb;
    tpi_context->read_pc = read_pc;
    tpi_context->undump_pa = undump_pa;
    tpi_context->undump_pb = store_pb;
    tpi_context->undump_pc = undump_pc;
    tpi_context->reset = reset_lines;
}

void tpi_init(void)
{
    tpi_log = log_open("TPI");
    if (tpi_context != nullptr) {
        tpi_context->log = tpi_log;
    }
}

void tpi_shutdown(void)
{
    if (tpi_context != nullptr) {
        tpicore_shutdown(tpi_context);
        tpi_context = nullptr;
    }
}

int tpi_snapshot_write_module(struct snapshot_s *s)
{
    return tpicore_snapshot_write_module(tpi_context, s) < 0 ? -1 : 0;
}

int tpi_snapshot_read_module(struct snapshot_s *s)
{
    // A failed read may leave the chip half loaded, so the cartridge is switched off instead of
    // running on.
    if (tpicore_snapshot_read_module(tpi_context, s) < 0) {
        switch_off();
        return -1;
    }
    return tpi_ieee488_enabled ? 0 : switch_on();
}

int tpi_snapshot_write_type(struct snapshot_s *s, int type)
{
    (void)type;
    return tpi_snapshot_write_module(s);
}

int tpi_snapshot_read_type(struct snapshot_s *s, int type, int apply)
{
    (void)type;
    if (apply) {
        return tpi_snapshot_read_module(s);
    }
    // A copy with every hook a no-op takes the module without touching the bus or the port.
    tpi_context_t scratch = *tpi_context;
    tpicore_setup_context(&scratch);
    return tpicore_snapshot_read_module(&scratch, s) < 0 ? -1 : 0;
}

void tpi_enable(void)
{
    ieee488_set_enabled(1, 1);
}

void tpi_detach(void)
{
    ieee488_set_enabled(0, 0);
}

const char *tpi_get_file_name(void)
{
    return ieee488_filename;
}


tpi_context_t *tpi_chip(void)
{
    return tpi_context;
}

int tpi_rom_on(void)
{
    return rom_on;
}

int tpi_talking(void)
{
    return talk;
}

int tpi_device_role(void)
{
    return device;
}
