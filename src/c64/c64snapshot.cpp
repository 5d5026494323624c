// Machine snapshots: the module order of the C64 and the memory modules C64MEM and C64ROM.

#include <cstring>
#include <memory>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "c64/c64parts.h"
#include "c64/c64rom.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "core/chips/ciacore.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"

namespace {

constexpr BYTE SNAP_MAJOR = 1;
constexpr BYTE SNAP_MINOR = 1;
constexpr const char *MEM_MODULE = "C64MEM";
constexpr const char *ROM_MODULE = "C64ROM";
constexpr BYTE MEM_MAJOR = 0;
constexpr BYTE MEM_MINOR = 0;

int write_mem_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, MEM_MODULE, MEM_MAJOR, MEM_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_byte(m, pport.data) < 0 || snapshot_module_write_byte(m, pport.dir) < 0
        || snapshot_module_write_byte(m, cart_export.exrom) < 0 || snapshot_module_write_byte(m, cart_export.game) < 0
        || snapshot_module_write_byte_array(m, mem_ram, C64_RAM_SIZE) < 0
        || snapshot_module_write_byte(m, pport.data_out) < 0 || snapshot_module_write_byte(m, pport.data_read) < 0
        || snapshot_module_write_byte(m, pport.dir_read) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

int write_rom_module(snapshot_t *s)
{
    traps_off_t traps_off;
    snapshot_module_t *m = snapshot_module_create(s, ROM_MODULE, MEM_MAJOR, MEM_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_byte_array(m, c64memrom_kernal64_rom, C64_KERNAL_ROM_SIZE) < 0
        || snapshot_module_write_byte_array(m, c64memrom_basic64_rom, C64_BASIC_ROM_SIZE) < 0
        || snapshot_module_write_byte_array(m, mem_chargen_rom, C64_CHARGEN_ROM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    ui_update_menus();
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

bool version_ok(snapshot_module_t *m, BYTE major, BYTE minor)
{
    (void)m;
    if (major != MEM_MAJOR || minor != MEM_MINOR) {
        log_error(LOG_DEFAULT, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, MEM_MAJOR,
                  MEM_MINOR);
        return false;
    }
    return true;
}

// The module is read whole into a temporary record first, so a short module leaves memory and
// port as they were.
int read_mem_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, MEM_MODULE, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    if (!version_ok(m, major, minor)) {
        snapshot_module_close(m);
        return -1;
    }

    BYTE data, dir, exrom, game;
    std::unique_ptr<BYTE[]> ram(new BYTE[C64_RAM_SIZE]);
    if (snapshot_module_read_byte(m, &data) < 0 || snapshot_module_read_byte(m, &dir) < 0
        || snapshot_module_read_byte(m, &exrom) < 0 || snapshot_module_read_byte(m, &game) < 0
        || snapshot_module_read_byte_array(m, ram.get(), C64_RAM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    pport.data = data;
    pport.dir = dir;
    cart_export.exrom = exrom;
    cart_export.game = game;
    memcpy(mem_ram, ram.get(), C64_RAM_SIZE);

    // Older files end here; the three port bytes then keep their values.
    BYTE data_out, data_read, dir_read;
    if (snapshot_module_read_byte(m, &data_out) == 0 && snapshot_module_read_byte(m, &data_read) == 0
        && snapshot_module_read_byte(m, &dir_read) == 0) {
        pport.data_out = data_out;
        pport.data_read = data_read;
        pport.dir_read = dir_read;
    }

    mem_pla_config_changed();
    snapshot_module_close(m);
    return 0;
}

int read_rom_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, ROM_MODULE, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    if (!version_ok(m, major, minor)) {
        snapshot_module_close(m);
        return -1;
    }

    std::unique_ptr<BYTE[]> kernal(new BYTE[C64_KERNAL_ROM_SIZE]);
    std::unique_ptr<BYTE[]> basic(new BYTE[C64_BASIC_ROM_SIZE]);
    std::unique_ptr<BYTE[]> chargen(new BYTE[C64_CHARGEN_ROM_SIZE]);
    if (snapshot_module_read_byte_array(m, kernal.get(), C64_KERNAL_ROM_SIZE) < 0
        || snapshot_module_read_byte_array(m, basic.get(), C64_BASIC_ROM_SIZE) < 0
        || snapshot_module_read_byte_array(m, chargen.get(), C64_CHARGEN_ROM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);

    traps_off_t traps_off;
    memcpy(c64memrom_kernal64_rom, kernal.get(), C64_KERNAL_ROM_SIZE);
    memcpy(c64memrom_basic64_rom, basic.get(), C64_BASIC_ROM_SIZE);
    memcpy(mem_chargen_rom, chargen.get(), C64_CHARGEN_ROM_SIZE);
    c64rom_get_kernal_checksum();
    memcpy(c64memrom_kernal64_trap_rom, c64memrom_kernal64_rom, C64_KERNAL_ROM_SIZE);
    c64rom_get_basic_checksum();
    return 0;
}

}  // namespace

int c64_snapshot_write_module(snapshot_t *s, int save_roms)
{
    if (write_mem_module(s) < 0) {
        return -1;
    }
    if (save_roms && write_rom_module(s) < 0) {
        return -1;
    }
    return cartridge_snapshot_write_modules(s) < 0 ? -1 : 0;
}

int c64_snapshot_read_module(snapshot_t *s)
{
    if (read_mem_module(s) < 0 || read_rom_module(s) < 0) {
        return -1;
    }
    if (cartridge_snapshot_read_modules(s) < 0) {
        return -1;
    }
    ui_update_menus();
    return 0;
}

// The file is written beside the target and takes its name only when every module is whole, so
// a failed write keeps an older snapshot of that name.
namespace {

bool write_modules(snapshot_t *s, int save_roms, int save_disks, int event_mode)
{
    sound_snapshot_prepare();
    drivecpu_execute_all(maincpu_clk);

    if (maincpu_snapshot_write_module(s) < 0 || c64_snapshot_write_module(s, save_roms) < 0
        || ciacore_snapshot_write_module(machine_context.cia1, s) < 0
        || ciacore_snapshot_write_module(machine_context.cia2, s) < 0 || sid_snapshot_write_module(s) < 0
        || drive_snapshot_write_module(s, save_disks, save_roms) < 0 || vicii_snapshot_write_module(s) < 0
        || c64_glue_snapshot_write_module(s) < 0 || event_snapshot_write_module(s, event_mode) < 0
        || tape_snapshot_write_module(s, save_disks) < 0 || keyboard_snapshot_write_module(s) != 0
        || joystick_snapshot_write_module(s) != 0) {
        return false;
    }
    return true;
}

}  // namespace

int c64_snapshot_write(const char *name, int save_roms, int save_disks, int event_mode)
{
    snapshot_t *s = snapshot_create(name, SNAP_MAJOR, SNAP_MINOR, machine_get_name());
    if (s == nullptr) {
        return -1;
    }
    if (!write_modules(s, save_roms, save_disks, event_mode)) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s) < 0 ? -1 : 0;
}

namespace {

bool read_modules(snapshot_t *s, int event_mode)
{
    vicii_snapshot_prepare();
    return maincpu_snapshot_read_module(s) >= 0 && c64_snapshot_read_module(s) >= 0
           && ciacore_snapshot_read_module(machine_context.cia1, s) >= 0
           && ciacore_snapshot_read_module(machine_context.cia2, s) >= 0 && sid_snapshot_read_module(s) >= 0
           && drive_snapshot_read_module(s) >= 0 && vicii_snapshot_read_module(s) >= 0
           && c64_glue_snapshot_read_module(s) >= 0 && event_snapshot_read_module(s, event_mode) >= 0
           && tape_snapshot_read_module(s) >= 0 && keyboard_snapshot_read_module(s) >= 0
           && joystick_snapshot_read_module(s) >= 0;
}

// Puts back the machine kept before a load that failed half-way.
bool restore_machine(snapshot_t *kept, int event_mode)
{
    snapshot_t *s = snapshot_memory_open(kept);
    if (s == nullptr) {
        return false;
    }
    bool ok = read_modules(s, event_mode);
    snapshot_close(s);
    if (ok) {
        sound_snapshot_finish();
    }
    return ok;
}

}  // namespace

// The modules are applied one after the other, and a damaged one may come after others were
// applied. So the running machine is saved first (with its ROMs, which a snapshot may replace)
// and put back when the load fails: a refused snapshot leaves the machine as it was. Only when
// that cannot be done does the soft reset put a half-loaded machine on a defined path.
int c64_snapshot_read(const char *name, int event_mode)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, machine_get_name());
    if (s == nullptr) {
        return -1;
    }
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        log_error(LOG_DEFAULT, "Snapshot version (%d.%d) not valid: expecting %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
        snapshot_close(s);
        return -1;
    }

    // In memory: a program folder the user may not write must not cost the running machine.
    snapshot_t *kept = snapshot_memory_create(SNAP_MAJOR, SNAP_MINOR, machine_get_name());
    if (kept != nullptr && !write_modules(kept, 1, 0, event_mode)) {
        snapshot_abort(kept);
        kept = nullptr;
    }
    if (kept == nullptr) {
        log_warning(LOG_DEFAULT, "Cannot keep the running machine; a failed snapshot load will reset it.");
    }

    bool ok = read_modules(s, event_mode);
    snapshot_close(s);
    if (!ok) {
        if (kept != nullptr && restore_machine(kept, event_mode)) {
            log_message(LOG_DEFAULT, "Snapshot `%s' refused; the machine runs on as before.", name);
        } else {
            machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        }
    } else {
        sound_snapshot_finish();
        snapshot_abort(kept);
    }
    return ok ? 0 : -1;
}
