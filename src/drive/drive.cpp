// Drive core: the four units, their types and settings, enable and disable, head positioning,
// the write-protect sensor and the status-bar report.

#include "drive/drive.h"

#include <cstdint>
#include <initializer_list>

#include "c64/c64fanout.h"
#include "core/maincpu.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "frame/cmdline.h"
#include "frame/runmode.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "storage/gcr.h"

// Indexed by unit number minus 8. Entries are made by drive_setup_context and stay until
// drive_shutdown frees them and sets them to null, which have_contexts relies on.
drive_context_t *drive_context[DRIVE_NUM];
// Kept outside the records because both the context and its drive point at the same clock.
CLOCK drive_clk[DRIVE_NUM];
// Set by drive_init once the ROMs are in. Until then drive_enable refuses, drive_disable leaves
// the drive CPU alone, and a chosen type is not checked against its ROM.
int rom_loaded = 0;
int drive_true_emulation = 0;
int drive_led_color[DRIVE_NUM];

namespace {

log_t drive_log = LOG_ERR;

// drive_init found no ROM at all: the bus and the serial traps stay told that no true drive runs.
int rom_load_failed = 0;

// Disk-change delays of the write-protect sensor, in drive cycles.
constexpr CLOCK DETACH_DELAY = 600000;
constexpr CLOCK ATTACH_DETACH_DELAY = 1200000;
constexpr CLOCK ATTACH_DELAY = 1800000;

constexpr BYTE WRITE_PROTECT_OPEN = 0x10;

bool is_type(int type, std::initializer_list<int> list)
{
    for (int t : list) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

bool is_known_type(int type)
{
    return is_type(type, { DRIVE_TYPE_1001, DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570,
                           DRIVE_TYPE_1571, DRIVE_TYPE_1571CR, DRIVE_TYPE_1581, DRIVE_TYPE_2031, DRIVE_TYPE_2040,
                           DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_8050, DRIVE_TYPE_8250 });
}

bool is_iec_type(int type)
{
    return is_type(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1570, DRIVE_TYPE_1571, DRIVE_TYPE_1571CR,
                           DRIVE_TYPE_1581 });
}

bool is_ieee_type(int type)
{
    return is_type(type, { DRIVE_TYPE_2031, DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_1001,
                           DRIVE_TYPE_8050, DRIVE_TYPE_8250 });
}

// The unit must be enabled as well as of a dual type, so a dual type chosen while true emulation
// is off does not count yet.
bool dual_on_unit8(void)
{
    drive_t *d0 = drive_context[0]->drive;
    return d0->enable && drive_check_dual(d0->type);
}

// Every enabled unit is shown afresh.
void status_refresh(void)
{
    int mask = 0;
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_t *drive = drive_context[i]->drive;
        if (drive->enable) {
            // -1 differs from any shown state, so the next drive_update_ui_status sends the light
            // and the track again even if neither has changed.
            drive->old_led_status = -1;
            drive->old_half_track = -1;
            // Bit 0 is unit 8: with units 8 and 10 enabled the mask is 5.
            mask |= 1 << i;
        }
    }
    ui_enable_drive_status(mask, drive_led_color);
}

int set_drive_type(int val, void *param);

void set_unit_none(unsigned int dnr)
{
    // The type goes first, so that whatever runs during the disabling already finds a unit with no
    // drive. The bus is told by unit number, hence the 8.
    drive_context[dnr]->drive->type = DRIVE_TYPE_NONE;
    drive_disable(drive_context[dnr]);
    machine_bus_status_drivetype_set(dnr + 8, 0);
}

// Settles what the request turns into before storing it: a type for the wrong bus is replaced,
// dual drives are sorted out, then no drive, unknown numbers and missing ROMs are dealt with. The
// unit's own type is unchanged when this returns -1. The unit index arrives inside the param
// pointer, as made by unit_param.
int set_drive_type(int val, void *param)
{
    unsigned int dnr = (unsigned int)(uintptr_t)param;
    if (dnr >= DRIVE_NUM) {
        return -1;
    }
    drive_context_t *drv = drive_context[dnr];
    drive_t *drive = drv->drive;

    // A number that is no drive type is refused below, not replaced as a type of the wrong bus.
    int busses = iec_available_busses();
    // For example, a 2031 asked for on a machine with just the IEC bus becomes a 1541. IEC is
    // preferred when both buses are there.
    if (is_known_type(val) && !drive_check_bus(val, dnr, busses)) {
        if (busses & IEC_BUS_IEC) {
            val = DRIVE_TYPE_1541;
        } else if (busses & IEC_BUS_IEEE) {
            val = DRIVE_TYPE_2031;
        } else {
            val = DRIVE_TYPE_NONE;
        }
    }

    if (dnr > 0) {
        // The request counts as carried out although the unit ends with no drive, so loading saved
        // settings does not fail here.
        if (dual_on_unit8()) {
            log_warning(drive->log, "Dual disk drive disables second emulated drive");
            set_unit_none(dnr);
            return 0;
        }
    } else if (drive_check_dual(val)) {
        log_warning(drive->log, "Dual disk drive disables second emulated drive");
        // The setter is called directly for unit 9. It goes one level deep, since no drive is not
        // a dual type and the unit index is above 0.
        set_drive_type(DRIVE_TYPE_NONE, (void *)(uintptr_t)1);
    }

    if (val == DRIVE_TYPE_NONE) {
        set_unit_none(dnr);
        return 0;
    }
    if (!is_known_type(val)) {
        return -1;
    }
    // Once the ROMs are in, a type without its ROM would keep the old DOS, map and CPU under the
    // new name; it is refused and the old type stays.
    if (rom_loaded && machine_drive_rom_check_loaded((unsigned int)val) < 0) {
        return -1;
    }

    if (val != drive->type) {
        // The head parks on the directory track of the new type.
        bool big = val == DRIVE_TYPE_1001 || val == DRIVE_TYPE_8050 || val == DRIVE_TYPE_8250;
        // Half track 36 is track 18 and 76 is track 38. The limit applied inside is still that of
        // the old type, because the new one is stored further down; the lowest such limit, 84,
        // lets both values through.
        drive_set_half_track(big ? 76 : 36, drive);
    }

    drive->type = val;
    if (drive_true_emulation) {
        // Raised before drive_enable, whose status refresh shows only units with this flag.
        drive->enable = 1;
        drive_enable(drv);
        // The bus gets 1 for a drive on the IEC bus and 0 for any other, so an IEEE drive is not
        // announced there.
        machine_bus_status_drivetype_set(dnr + 8, (unsigned int)drive_check_bus(val, dnr, IEC_BUS_IEC));
    }
    drive_set_disk_drive_type(val, drv);
    driverom_initialize_traps(drive);
    machine_drive_idling_method(dnr);
    return 0;
}

int set_drive_true_emulation(int val, void *param)
{
    (void)param;
    // Stored before the loops because drive_enable tests it and does nothing while it is 0.
    drive_true_emulation = val;
    machine_bus_status_truedrive_set((val && !rom_load_failed) ? 1 : 0);
    if (val) {
        // All units are flagged in a first pass and enabled in a second, so each status refresh
        // made by drive_enable already has the full set of units.
        for (unsigned int i = 0; i < DRIVE_NUM; i++) {
            drive_context_t *drv = drive_context[i];
            if (drv->drive->type != DRIVE_TYPE_NONE) {
                drv->drive->enable = 1;
                drivecpu_reset_clk(drv);
                // A type set while emulation was off never reached the bus.
                machine_bus_status_drivetype_set(i + 8,
                                                 (unsigned int)drive_check_bus(drv->drive->type, i, IEC_BUS_IEC));
            }
        }
        for (unsigned int i = 0; i < DRIVE_NUM; i++) {
            drive_enable(drive_context[i]);
        }
    } else {
        for (unsigned int i = 0; i < DRIVE_NUM; i++) {
            drive_disable(drive_context[i]);
            if (drive_context[i]->drive->image != nullptr) {
                // The virtual drive serves the disk from here on, and the true drive may have
                // changed its block map. The reread follows drive_disable, which first writes a
                // changed track back to the image.
                vdrive_bam_reread_bam(i + 8);
            }
        }
    }
    return 0;
}

int set_extend_image_policy(int val, void *param)
{
    unsigned int dnr = (unsigned int)(uintptr_t)param;
    if (dnr >= DRIVE_NUM || val < DRIVE_EXTEND_NEVER || val > DRIVE_EXTEND_ACCESS) {
        return -1;
    }
    drive_context[dnr]->drive->extend_image_policy = val;
    return 0;
}

void *unit_param(unsigned int dnr)
{
    // The number itself travels as the pointer value, so there is nothing to allocate or free; the
    // setters cast it back.
    return (void *)(uintptr_t)dnr;
}

// A start-up that skipped the early step (tests of the frame and the core) still gets records
// for the settings to live in.
void ensure_contexts(void)
{
    // Entry 0 can stand for all of them, because drive_setup_context fills every empty slot in one
    // go.
    if (drive_context[0] == nullptr) {
        drive_setup_context();
    }
}

bool have_contexts(void)
{
    // The frame hook, the reset and the status display ask this first, as they may be called
    // before the records exist or after drive_shutdown.
    return drive_context[0] != nullptr;
}

}  // namespace

int drive_check_old(int type)
{
    return is_type(type, { DRIVE_TYPE_1001, DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_8050,
                           DRIVE_TYPE_8250 });
}

int drive_check_dual(int type)
{
    return is_type(type, { DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_8050, DRIVE_TYPE_8250 });
}

// No drive fits any bus, an unknown number fits none. The 1551 is tested by itself because it
// belongs to neither the IEC nor the IEEE list.
int drive_check_bus(int type, unsigned int dnr, int bus_map)
{
    (void)dnr;
    if (type == DRIVE_TYPE_NONE) {
        return 1;
    }
    if (is_iec_type(type)) {
        return (bus_map & IEC_BUS_IEC) != 0;
    }
    if (is_ieee_type(type)) {
        return (bus_map & IEC_BUS_IEEE) != 0;
    }
    if (type == DRIVE_TYPE_1551) {
        return (bus_map & IEC_BUS_TCBM) != 0;
    }
    return 0;
}

int drive_check_expansion(int type)
{
    return is_type(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1570, DRIVE_TYPE_1571, DRIVE_TYPE_1571CR });
}

// A narrower list than drive_check_expansion; the 8000 and A000 checks share it, while 4000 and
// 6000 follow the wider one.
int drive_check_expansion2000(int type)
{
    return is_type(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II });
}

int drive_check_expansion4000(int type)
{
    return drive_check_expansion(type);
}

int drive_check_expansion6000(int type)
{
    return drive_check_expansion(type);
}

int drive_check_expansion8000(int type)
{
    return drive_check_expansion2000(type);
}

int drive_check_expansionA000(int type)
{
    return drive_check_expansion2000(type);
}

int drive_check_parallel_cable(int type)
{
    return drive_check_expansion(type);
}

int drive_check_extend_policy(int type)
{
    return is_type(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570, DRIVE_TYPE_1571,
                           DRIVE_TYPE_1571CR, DRIVE_TYPE_2031 });
}

int drive_check_idle_method(int type)
{
    return is_type(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551 });
}

// Answers whether a type could be used without changing anything. It is stricter than
// set_drive_type: a dual type on unit 8 is refused while unit 9 has a drive, where the setter
// would remove that drive. The records must exist for the dual tests.
int drive_check_type(int type, unsigned int dnr)
{
    if (!drive_check_bus(type, dnr, iec_available_busses())) {
        return 0;
    }
    if (drive_check_dual(type)) {
        if (dnr != 0 || drive_context[1]->drive->type != DRIVE_TYPE_NONE) {
            return 0;
        }
    }
    if (dnr != 0 && drive_check_dual(drive_context[0]->drive->type)) {
        return 0;
    }
    return machine_drive_rom_check_loaded((unsigned int)type) >= 0 ? 1 : 0;
}

int drive_resources_type_init(unsigned int default_type)
{
    ensure_contexts();
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        char *name = lib_msprintf("Drive%iType", dnr + 8);
        const resource_int_t rows[] = {
            { name, dnr == 0 ? (int)default_type : 0, RES_EVENT_SAME, 0, &drive_context[dnr]->drive->type,
              set_drive_type, unit_param(dnr) },
            RESOURCE_INT_LIST_END,
        };
        int result = resources_register_int(rows);
        lib_free(name);
        if (result < 0) {
            return -1;
        }
    }
    return 0;
}

int drive_resources_init(void)
{
    ensure_contexts();
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        char *name = lib_msprintf("Drive%iExtendImagePolicy", dnr + 8);
        const resource_int_t rows[] = {
            { name, DRIVE_EXTEND_NEVER, RES_EVENT_SAME, 0, &drive_context[dnr]->drive->extend_image_policy,
              set_extend_image_policy, unit_param(dnr) },
            RESOURCE_INT_LIST_END,
        };
        int result = resources_register_int(rows);
        lib_free(name);
        if (result < 0) {
            return -1;
        }
    }

    int result = machine_drive_resources_init();
    static const resource_int_t true_drive_rows[] = {
        { "DriveTrueEmulation", 1, RES_EVENT_STRICT, 1, &drive_true_emulation, set_drive_true_emulation, nullptr },
        RESOURCE_INT_LIST_END,
    };
    // The true drive setting is registered even if the machine's own settings failed, and the
    // bitwise or keeps the failure: -1 | 0 is still -1.
    return result | resources_register_int(true_drive_rows);
}

void drive_resources_shutdown(void)
{
    machine_drive_resources_shutdown();
}

int drive_cmdline_options_init(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        // For index 0 this pairs the option -drive8type with the setting Drive8Type. The four
        // strings are released before the result is looked at, so a failed registration does not
        // leak them.
        char *type_option = lib_msprintf("-drive%itype", dnr + 8);
        char *type_setting = lib_msprintf("Drive%iType", dnr + 8);
        char *extend_option = lib_msprintf("-drive%iextend", dnr + 8);
        char *extend_setting = lib_msprintf("Drive%iExtendImagePolicy", dnr + 8);
        const cmdline_option_t rows[] = {
            { type_option, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, type_setting, nullptr, CMDLINE_USE_STRING,
              CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, "<type>", "Set drive type (0: no drive)" },
            { extend_option, CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, extend_setting, nullptr, CMDLINE_USE_STRING,
              CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, "<method>",
              "Set drive 40 track extension policy (0: never, 1: ask, 2: on access)" },
            CMDLINE_LIST_END,
        };
        int result = cmdline_register_options(rows);
        lib_free(type_option);
        lib_free(type_setting);
        lib_free(extend_option);
        lib_free(extend_setting);
        if (result < 0) {
            return -1;
        }
    }

    if (machine_drive_cmdline_options_init() < 0) {
        return -1;
    }
    static const cmdline_option_t true_drive_rows[] = {
        { "-truedrive", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", RESOURCE_INT(1),
          CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr,
          "Enable hardware-level emulation of disk drives" },
        { "+truedrive", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", RESOURCE_INT(0),
          CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr,
          "Disable hardware-level emulation of disk drives" },
        CMDLINE_LIST_END,
    };
    return cmdline_register_options(true_drive_rows);
}

// May be called repeatedly, since existing records are skipped. The clock pointers and numbers are
// filled in before the drive CPU and the machine add their own parts, so those can already use
// them. The log stays at LOG_ERR until drive_init opens one.
void drive_setup_context(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        if (drive_context[dnr] != nullptr) {
            continue;  // created once, never replaced
        }
        drive_context_t *drv = (drive_context_t *)lib_calloc(1, sizeof(drive_context_t));
        drive_context[dnr] = drv;
        drv->mynumber = (int)dnr;
        drv->clk_ptr = &drive_clk[dnr];
        drv->drive = (drive_t *)lib_calloc(1, sizeof(drive_t));
        drv->drive->mynumber = dnr;
        drv->drive->clk = &drive_clk[dnr];
        drv->drive->log = LOG_ERR;
        drivecpu_setup_context(drv);
        machine_drive_setup_context(drv);
    }
}

// Works in stages: logs and clocks, ROM images, a check of the configured types, the disk and head
// state, and last the CPUs. A second call after success returns at once; after a failure the whole
// sequence can be tried again.
int drive_init(void)
{
    if (rom_loaded) {
        return 0;
    }
    ensure_contexts();

    driverom_init();
    drive_image_init();
    drive_log = log_open("Drive");

    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        char *name = lib_msprintf("Drive %i", dnr + 8);
        drv->drive->log = log_open(name);
        lib_free(name);
        drive_clk[dnr] = 0;
        drv->mynumber = (int)dnr;
        drv->drive->mynumber = dnr;
        drv->clk_ptr = &drive_clk[dnr];
        drv->drive->clk = &drive_clk[dnr];
    }

    if (driverom_load_images() < 0) {
        // Remembered so that switching true emulation on later still reports no true drive to the
        // bus. It is set before the types are cleared below.
        rom_load_failed = 1;
        machine_bus_status_truedrive_set(0);
        resources_set_int("Drive8Type", DRIVE_TYPE_NONE);
        resources_set_int("Drive9Type", DRIVE_TYPE_NONE);
        return -1;
    }

    log_message(drive_log, "Finished loading ROM images.");
    // Has to be set before the last loop, because drive_enable turns every call down while this is
    // 0.
    rom_loaded = 1;
    drive_overflow_init();

    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        drive_t *drive = drv->drive;
        for (BYTE *&buffer : drive->drive_ram_expand) {
            buffer = nullptr;
        }
        machine_drive_port_default(drv);
        if (!drive_check_type(drive->type, dnr)) {
            // Goes through the setting and not the field, so the setter also disables the unit and
            // tells the bus. This catches types chosen before it was known which ROMs would load.
            resources_set_int_sprintf("Drive%iType", DRIVE_TYPE_NONE, dnr + 8);
        }
        machine_drive_rom_setup_image(dnr);
    }

    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_t *drive = drive_context[dnr]->drive;
        drive->gcr = gcr_create_image();
        // The image may be null; the head code then works with no track data and a size of 0.
        drive->gcr_track_start_ptr = drive->gcr != nullptr ? drive->gcr->data : nullptr;
        drive->byte_ready_level = 1;
        drive->byte_ready_edge = 1;
        drive->gcr_dirty_track = 0;
        drive->gcr_write_value = 0x55;
        drive->gcr_current_track_size = 0;
        drive->attach_clk = 0;
        drive->detach_clk = 0;
        drive->attach_detach_clk = 0;
        drive->old_led_status = 0;
        drive->old_half_track = 0;
        drive->side = 0;
        drive->gcr_image_loaded = 0;
        drive->read_only = 0;
        drive->clock_frequency = 1;
        // Both light times start at the drive clock, zeroed above, so the first status update
        // measures from there.
        drive->led_last_change_clk = *drive->clk;
        drive->led_last_uiupdate_clk = *drive->clk;
        drive->led_active_ticks = 0;
        rotation_reset(drive);
        drive_image_init_track_size_d64(drive);
        // Comes after the GCR image and its track sizes are set up, since it looks up the size of
        // the track under the head. The current size of 0 set above makes the head start at offset
        // 0.
        drive_set_half_track(36, drive);
        drive_led_color[dnr] = DRIVE_LED_RED;
    }

    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        drive_t *drive = drv->drive;
        driverom_initialize_traps(drive);
        // The clock frequency has to be settled first, as rotation_init is passed 1 for a
        // frequency of 2 and 0 for any other.
        drivesync_clock_frequency(drive->type, drive);
        rotation_init(drive->clock_frequency == 2 ? 1 : 0, dnr);
        drivecpu_init(drv, drive->type);
        drivesync_factor(drv);
        // A unit may have been flagged by the settings while drive_enable was still refusing for
        // lack of ROMs; the work left undone then happens here.
        if (drive->enable) {
            drive_enable(drv);
        }
    }
    return 0;
}

void drive_shutdown(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv == nullptr) {
            continue;
        }
        // The CPU is shut down while its context and drive still exist; then the buffers go, then
        // the drive that points to them, and the context last.
        drivecpu_shutdown(drv);
        if (drv->drive->gcr != nullptr) {
            gcr_destroy_image(drv->drive->gcr);
        }
        for (BYTE *buffer : drv->drive->drive_ram_expand) {
            lib_free(buffer);
        }
        lib_free(drv->drive);
        lib_free(drv);
        // With the slot empty, later hooks find no records and return, and a new
        // drive_setup_context creates fresh ones.
        drive_context[dnr] = nullptr;
    }
    rom_loaded = 0;
    rom_load_failed = 0;
}

// Returns -1 before the ROMs are in. With true emulation off or no drive in the unit it does
// nothing and returns 0, so callers can run it over all units without checking.
int drive_enable(drive_context_t *drv)
{
    if (!rom_loaded) {
        return -1;
    }
    drive_t *drive = drv->drive;
    if (!drive_true_emulation || drive->type == DRIVE_TYPE_NONE) {
        return 0;
    }
    if (drive->image != nullptr) {
        // The disk already in the unit is attached again for the true drive, before its CPU wakes
        // up and can look for it.
        drive_image_attach(drive->image, (unsigned int)drv->mynumber + 8);
    }
    drivecpu_wake_up(drv);
    status_refresh();
    drive_set_active_led_color(drive->type, (unsigned int)drv->mynumber);
    return 0;
}

void drive_disable(drive_context_t *drv)
{
    drive_t *drive = drv->drive;
    // Cleared first, so the status refresh at the end leaves this unit out of its mask.
    drive->enable = 0;
    if (rom_loaded) {
        drivecpu_sleep(drv);
        machine_drive_port_default(drv);
        // Changes to the track under the head exist only in the GCR data until written back, and
        // the image may next be read by the virtual drive.
        drive_gcr_data_writeback(drive);
    }
    status_refresh();
}

void drive_reset(void)
{
    if (!have_contexts()) {
        return;
    }
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        drivecpu_reset(drv);
        // The light times are taken again after the CPU reset, so the next status update does not
        // measure a span that reaches across it.
        drv->drive->led_last_change_clk = *drv->clk_ptr;
        drv->drive->led_last_uiupdate_clk = *drv->clk_ptr;
        drv->drive->led_active_ticks = 0;
    }
}

int drive_set_disk_drive_type(int type, drive_context_t *drv)
{
    // Tested before anything is touched, so a failure leaves the drive as it was.
    if (machine_drive_rom_check_loaded((unsigned int)type) < 0) {
        return -1;
    }
    drive_t *drive = drv->drive;
    unsigned int dnr = (unsigned int)drv->mynumber;
    // The disk is turned up to the present moment before the clock frequency changes, so the time
    // already passed is counted at the old rate.
    rotation_rotate_disk(drive);
    drivesync_clock_frequency(type, drive);
    rotation_init(0, dnr);
    drive->type = type;
    drive->side = 0;
    machine_drive_rom_setup_image(dnr);
    drivesync_factor(drv);
    drive_set_active_led_color(type, dnr);
    // Comes last because the CPU starts from the ROM image and clock factor set up above.
    drivecpu_init(drv, type);
    return 0;
}

void drive_set_active_led_color(int type, unsigned int dnr)
{
    if (dnr >= DRIVE_NUM) {
        return;
    }
    drive_led_color[dnr] = (type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1581) ? DRIVE_LED_GREEN : DRIVE_LED_RED;
}

void drive_vsync_hook(void)
{
    if (!have_contexts()) {
        return;
    }
    drive_update_ui_status();
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        // The drives are brought up to the main CPU's clock here, so a drive nobody talks to falls
        // behind by about a frame at most. Units that skip cycles when idle are left out, since
        // that method exists to avoid this work.
        if (drv->drive->enable && drv->drive->idling_method != DRIVE_IDLE_SKIP_CYCLES) {
            drivecpu_execute(drv, maincpu_clk);
        }
    }
    machine_drive_vsync_hook();
}

// Sends the lights and head positions that have changed since the last call. The light is reported
// as a share of time lit, so fast blinking shows as dimming instead of depending on the moment it
// was sampled.
void drive_update_ui_status(void)
{
    if (console_mode || zsid_mode || !have_contexts()) {
        return;
    }
    bool dual = dual_on_unit8();
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_t *drive = drive_context[dnr]->drive;
        // With a dual drive on unit 8, index 1 is shown although it is not enabled, because it
        // stands for the second half of that drive.
        if (!drive->enable && !(dnr == 1 && dual)) {
            continue;
        }
        CLOCK now = *drive->clk;
        int shown = drive->idling_method == DRIVE_IDLE_SKIP_CYCLES ? 0 : drive->led_status;

        if (drive->led_status) {
            // Adds the stretch the light has been on up to now; moving the change time forward
            // afterwards keeps the stretch from being counted twice.
            drive->led_active_ticks += now - drive->led_last_change_clk;
        }
        drive->led_last_change_clk = now;

        CLOCK span = now - drive->led_last_uiupdate_clk;
        drive->led_last_uiupdate_clk = now;
        // If the drive clock has not moved there is nothing to divide by, and the collected time
        // waits for the next update.
        if (span != 0) {
            // Thousandths of the span: lit for 5000 of 20000 cycles gives 250. The product needs
            // 64 bits, as it passes 32 bits from about 4.3 million lit cycles.
            unsigned int duty = (unsigned int)((unsigned long long)drive->led_active_ticks * 1000 / span);
            drive->led_active_ticks = 0;
            if ((int)duty != drive->led_last_pwm || shown != drive->old_led_status) {
                // Bit 1 of the status has no share of its own and is sent as fully on, 1000, or
                // off, 0.
                ui_display_drive_led((int)dnr, duty, (shown & 2) ? 1000 : 0);
                drive->led_last_pwm = (int)duty;
                drive->old_led_status = shown;
            }
        }

        if (drive->current_half_track != drive->old_half_track) {
            drive->old_half_track = drive->current_half_track;
            // The halves of a dual drive are numbered from 0, separate units from 8.
            unsigned int base = (dual && dnr < 2) ? 0 : 8;
            ui_display_drive_track(dnr, base, (unsigned int)drive->current_half_track);
        }
    }
}

void drive_move_head(int step, drive_t *drive)
{
    // Unsaved changes belong to the track still under the head, so they are written back before
    // the position moves.
    drive_gcr_data_writeback(drive);
    if (drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_1571CR) {
        // Half track 71 would be past side 0's last track; side 1 starts at 72.
        if (drive->current_half_track + step == 71) {
            return;
        }
    }
    drive_set_half_track(drive->current_half_track + step, drive);
}

// Half tracks past the GCR data (the job-code drives step far beyond 70 tracks) keep their number
// but hold no track.
void drive_set_half_track(int num, drive_t *drive)
{
    switch (drive->type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_2031:
        // 84 half tracks are 42 tracks. The double-sided types below stop at 140, which is 35
        // tracks on each of two sides.
        if (num > 84) {
            num = 84;
        }
        break;
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        if (num > 140) {
            num = 140;
        }
        break;
    default:
        break;
    }
    if (num < 2) {
        num = 2;
    }

    // Half track 36 gives index 17, the data of track 18, and 37 gives 17 as well, so an odd half
    // track reads the full track before it. The lower limit of 2 keeps the index from going
    // negative.
    int index = num / 2 - 1;
    drive->current_half_track = num;
    gcr_t *gcr = drive->gcr;
    int new_size = 0;
    if (gcr != nullptr && index < MAX_GCR_TRACKS) {
        drive->gcr_track_start_ptr = gcr->data + (size_t)index * NUM_MAX_BYTES_TRACK;
        new_size = (int)gcr->track_size[index];
        if (new_size > NUM_MAX_BYTES_TRACK) {
            new_size = NUM_MAX_BYTES_TRACK;
        }
    } else {
        drive->gcr_track_start_ptr = nullptr;
    }

    int old_size = drive->gcr_current_track_size;
    if (old_size != 0) {
        // Keeps the head at the same angle over a track of another length: offset 3000 of 6000
        // becomes 3500 of 7000. A track without data gives 0, and the 64-bit product cannot
        // overflow.
        drive->gcr_head_offset = (int)((long long)new_size * drive->gcr_head_offset / old_size);
    } else {
        drive->gcr_head_offset = 0;
    }
    drive->gcr_current_track_size = new_size;
}

// Looks the size up again without moving the head. Unlike drive_set_half_track it leaves the
// offset as it is and does not rescale it.
void drive_current_track_size_set(drive_t *drive)
{
    int index = drive->current_half_track / 2 - 1;
    if (drive->gcr == nullptr || index < 0 || index >= MAX_GCR_TRACKS) {
        drive->gcr_current_track_size = 0;
        return;
    }
    int size = (int)drive->gcr->track_size[index];
    drive->gcr_current_track_size = size > NUM_MAX_BYTES_TRACK ? NUM_MAX_BYTES_TRACK : size;
}

// Imitates what the sensor sees while a disk is changed: covered as the old disk slides out, open
// while the slot is empty, covered again as the new one goes in. 0 means covered, and a time stamp
// of 0 means that step is not pending. A detach stamped at 1000 and read at 500000 is 499000
// cycles old, below 600000, so the result is 0.
BYTE drive_writeprotect_sense(drive_t *drive)
{
    CLOCK now = *drive->clk;
    if (drive->detach_clk != 0) {
        if (now - drive->detach_clk < DETACH_DELAY) {
            return 0;
        }
        // An expired stamp is cleared, so it cannot seem recent again once the clock has wrapped,
        // and the next step is tested in the same call.
        drive->detach_clk = 0;
    }
    if (drive->attach_detach_clk != 0) {
        if (now - drive->attach_detach_clk < ATTACH_DETACH_DELAY) {
            return WRITE_PROTECT_OPEN;
        }
        drive->attach_detach_clk = 0;
    }
    if (drive->attach_clk != 0) {
        if (now - drive->attach_clk < ATTACH_DELAY) {
            return 0;
        }
        drive->attach_clk = 0;
    }
    // With no change under way the sensor is covered only by a loaded, read-only disk; an empty
    // drive reads as open.
    return (drive->gcr_image_loaded && drive->read_only) ? 0 : WRITE_PROTECT_OPEN;
}
