// The IEEE-488 drive family's glue: the per-unit operations of the machine's drive fan-out, the
// five DOS ROMs and the family's settings and options.
#include "drive/ieee/ieee.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "core/chips/riotcore.h"
#include "core/chips/viacore.h"
#include "drive/driverom.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"
#include "frame/util.h"

namespace {

// These values index roms, setting_names, dos_names and romset_flags alike, so a new ROM must take
// the same position in each table and stay ahead of ROM_COUNT.
enum { ROM_2031, ROM_2040, ROM_3040, ROM_4040, ROM_1001, ROM_COUNT };

struct ieee_rom_t {
    const char *label;     // in the failure message
    const char *hardware;  // the types it serves, in the failure message
    int size;
    WORD start;            // where the drive sees it
    // Sized for the largest image, 16 KB; a smaller one fills it from offset 0 and leaves the rest
    // unused.
    BYTE buffer[0x4000];
    // Set by a successful load, cleared by a failed one and by the resource shutdown.
    int loaded;
};

// Rows stand in the order of the enum. Start plus size gives 0x10000 in each row (0xd000 + 0x3000
// for the 3040), so each image ends at the top of the drive's address space.
ieee_rom_t roms[ROM_COUNT] = {
    { "2031", "2031", 0x4000, 0xc000, {}, 0 },
    { "2040", "2040", 0x2000, 0xe000, {}, 0 },
    { "3040", "3040", 0x3000, 0xd000, {}, 0 },
    { "4040", "4040", 0x3000, 0xd000, {}, 0 },
    { "1001", "1001/8050/8250", 0x4000, 0xc000, {}, 0 },
};

// Must match the names registered in ieee_drive_resources_init, because load looks up the file
// name through them.
const char *const setting_names[ROM_COUNT] = { "DosName2031", "DosName2040", "DosName3040", "DosName4040",
                                               "DosName1001" };
// The strings are owned here: util_string_set replaces them and ieee_drive_resources_shutdown
// frees them.
char *dos_names[ROM_COUNT];
int romset_flags[ROM_COUNT];
// LOG_ERR doubles as the mark for a log that has not been opened yet; ieee_drive_init tests for
// it.
log_t ieeerom_log = LOG_ERR;

// Maps a drive type to its row in roms. The 1001, 8050 and 8250 share one image, and a type
// outside the family gives -1, which callers must test before indexing.
int rom_index(unsigned int type)
{
    switch (type) {
        case DRIVE_TYPE_2031:
            return ROM_2031;
        case DRIVE_TYPE_2040:
            return ROM_2040;
        case DRIVE_TYPE_3040:
            return ROM_3040;
        case DRIVE_TYPE_4040:
            return ROM_4040;
        case DRIVE_TYPE_1001:
        case DRIVE_TYPE_8050:
        case DRIVE_TYPE_8250:
            return ROM_1001;
        default:
            return -1;
    }
}

// True for the types that work through the two RIOTs and the floppy controller; the 2031 is the
// one family member left out.
bool is_jobcode(int type)
{
    return type == DRIVE_TYPE_2040 || type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040 || type == DRIVE_TYPE_1001
           || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

// Whether a unit is set to a type this ROM serves.
bool in_use(int which)
{
    for (drive_context_t *drv : drive_context) {
        if (drv != nullptr && rom_index(static_cast<unsigned int>(drv->drive->type)) == which) {
            return true;
        }
    }
    return false;
}

// Reads one image into its buffer and hands it to the units that use it. Returns -1 when the name
// is unset or the file cannot be read, and 0 otherwise, including when loading is not yet allowed.
int load(int which)
{
    // While loading is not allowed, a new name is only stored and the loaded flag keeps its value;
    // ieee_drive_rom_load reads the file later.
    if (!drive_rom_load_ok) {
        return 0;
    }
    ieee_rom_t &r = roms[which];
    const char *name = nullptr;
    resources_get_string(setting_names[which], &name);
    if (name == nullptr || sysfile_load(name, r.buffer, r.size, r.size) < 0) {
        log_error(ieeerom_log, "%s ROM image not found.  Hardware-level %s emulation is not available.", r.label,
                  r.hardware);
        // The searched places are logged only when some unit needs this ROM, which keeps the log
        // short for types nobody has selected.
        if (in_use(which)) {
            sysfile_log_searched(ieeerom_log, name);
        }
        r.loaded = 0;
        return -1;
    }
    r.loaded = 1;
    // Each drive works from its own copy of the ROM, so a newly read image has to be copied again
    // into the units already set to a type it serves.
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv != nullptr && rom_index(static_cast<unsigned int>(drv->drive->type)) == which) {
            ieee_drive_rom_setup_image(dnr);
        }
    }
    return 0;
}

int set_dos_name(const char *name, void *param)
{
    // The parameter is the enum value itself cast to a pointer, not an address, and must not be
    // dereferenced.
    int which = static_cast<int>(reinterpret_cast<intptr_t>(param));
    if (util_string_set(&dos_names[which], name) < 0) {
        return 0;  // unchanged
    }
    // The result is dropped on purpose of the return value: the setting is accepted even if the
    // file is missing, and the loaded flag records the failure.
    load(which);
    return 0;
}

// Here the parameter is a real pointer to the flag to change, unlike in set_dos_name.
int set_romset_flag(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// Unit 8 drives the bus as drive 0, units 9 to 11 all as drive 1.
void drv0_set_eoi(BYTE pull) { pull ? parallel_set_eoi(PARALLEL_DRV0) : parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_DRV0)); }
// Pulling passes the drive's own bit, releasing passes its complement. The clear functions AND
// that mask into the line, so a release drops this driver's pull and keeps those of the others.
void drv0_set_dav(BYTE pull) { pull ? parallel_set_dav(PARALLEL_DRV0) : parallel_clr_dav(static_cast<BYTE>(~PARALLEL_DRV0)); }
void drv0_set_ndac(BYTE pull) { pull ? parallel_set_ndac(PARALLEL_DRV0) : parallel_clr_ndac(static_cast<BYTE>(~PARALLEL_DRV0)); }
void drv0_set_nrfd(BYTE pull) { pull ? parallel_set_nrfd(PARALLEL_DRV0) : parallel_clr_nrfd(static_cast<BYTE>(~PARALLEL_DRV0)); }
void drv1_set_eoi(BYTE pull) { pull ? parallel_set_eoi(PARALLEL_DRV1) : parallel_clr_eoi(static_cast<BYTE>(~PARALLEL_DRV1)); }
void drv1_set_dav(BYTE pull) { pull ? parallel_set_dav(PARALLEL_DRV1) : parallel_clr_dav(static_cast<BYTE>(~PARALLEL_DRV1)); }
void drv1_set_ndac(BYTE pull) { pull ? parallel_set_ndac(PARALLEL_DRV1) : parallel_clr_ndac(static_cast<BYTE>(~PARALLEL_DRV1)); }
void drv1_set_nrfd(BYTE pull) { pull ? parallel_set_nrfd(PARALLEL_DRV1) : parallel_clr_nrfd(static_cast<BYTE>(~PARALLEL_DRV1)); }

// Entry 0 belongs to unit 8 and entry 1 to the remaining units; the order inside a row must follow
// the fields of ieee_line_ops_t.
ieee_line_ops_t line_ops[2] = {
    { parallel_drv0_set_bus, drv0_set_eoi, drv0_set_dav, drv0_set_ndac, drv0_set_nrfd },
    { parallel_drv1_set_bus, drv1_set_eoi, drv1_set_dav, drv1_set_ndac, drv1_set_nrfd },
};

}  // namespace

void ieee_drive_setup_context(drive_context_t *drv)
{
    // The line operations are copied into the context's own table, so that table has to exist
    // before this call to receive them.
    if (drv->func != nullptr) {
        *drv->func = line_ops[drv->mynumber == 0 ? 0 : 1];
    }
    via1d2031_setup_context(drv);
    riot1_setup_context(drv);
    riot2_setup_context(drv);
}

void ieee_drive_init(drive_context_t *drv)
{
    // This runs for each unit, but the shared log is opened only the first time.
    if (ieeerom_log == LOG_ERR) {
        ieeerom_log = log_open("IEEEDriveROM");
    }
    via1d2031_init(drv);
    fdc_init(drv);
    riot1_init(drv);
    riot2_init(drv);
}

void ieee_drive_reset(drive_context_t *drv)
{
    int type = drv->drive->type;
    if (drv->via1d2031 != nullptr) {
        // A unit can change type between resets, so the chip its present type lacks is disabled
        // and does not keep running beside the right ones.
        type == DRIVE_TYPE_2031 ? viacore_reset(drv->via1d2031) : viacore_disable(drv->via1d2031);
    }
    fdc_reset(static_cast<unsigned int>(drv->mynumber), static_cast<unsigned int>(type));
    for (riot_context_t *riot : { drv->riot1, drv->riot2 }) {
        if (riot != nullptr) {
            // The opposite choice to the VIA above: the RIOTs run for the job-code types and are
            // disabled for the 2031 and any type outside the family.
            is_jobcode(type) ? riotcore_reset(riot) : riotcore_disable(riot);
        }
    }
}

void ieee_drive_shutdown(drive_context_t *drv)
{
    if (drv->via1d2031 != nullptr) {
        viacore_shutdown(drv->via1d2031);
        // Clearing the pointer makes a second shutdown harmless and lets the null tests in reset
        // and the snapshot functions skip the chip.
        drv->via1d2031 = nullptr;
    }
    if (drv->riot1 != nullptr) {
        riotcore_shutdown(drv->riot1);
        drv->riot1 = nullptr;
    }
    if (drv->riot2 != nullptr) {
        riotcore_shutdown(drv->riot2);
        drv->riot2 = nullptr;
    }
}

void ieee_drive_mem_init(drive_context_t *drv, unsigned int type)
{
    memieee_init(drv, type);
}

int ieee_drive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    int type = drv->drive->type;
    if (type == DRIVE_TYPE_2031) {
        return drv->via1d2031 != nullptr && viacore_snapshot_write_module(drv->via1d2031, s) < 0 ? -1 : 0;
    }
    // A type outside the family has nothing to save here, which counts as success.
    if (!is_jobcode(type)) {
        return 0;
    }
    // Modules go out as RIOT1, RIOT2, then controller, and ieee_drive_snapshot_read takes them in
    // the same order. The first failure ends the sequence.
    if ((drv->riot1 != nullptr && riotcore_snapshot_write_module(drv->riot1, s) < 0)
        || (drv->riot2 != nullptr && riotcore_snapshot_write_module(drv->riot2, s) < 0)) {
        return -1;
    }
    return fdc_snapshot_write_module(s, drv->mynumber) < 0 ? -1 : 0;
}

int ieee_drive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    int type = drv->drive->type;
    if (type == DRIVE_TYPE_2031) {
        return drv->via1d2031 != nullptr && viacore_snapshot_read_module(drv->via1d2031, s) < 0 ? -1 : 0;
    }
    if (!is_jobcode(type)) {
        return 0;
    }
    // Keep this order in step with ieee_drive_snapshot_write. A failure here returns with the
    // earlier chips already restored.
    if ((drv->riot1 != nullptr && riotcore_snapshot_read_module(drv->riot1, s) < 0)
        || (drv->riot2 != nullptr && riotcore_snapshot_read_module(drv->riot2, s) < 0)) {
        return -1;
    }
    return fdc_snapshot_read_module(s, drv->mynumber) < 0 ? -1 : 0;
}

int ieee_drive_image_attach(struct disk_image_s *image, unsigned int unit)
{
    return fdc_attach_image(image, unit);
}

int ieee_drive_image_detach(struct disk_image_s *image, unsigned int unit)
{
    return fdc_detach_image(image, unit);
}

void ieee_drive_parallel_set_atn(int state, drive_context_t *drv)
{
    // Both chips are told without a test of the drive type, so the choice of whether to react is
    // left to them.
    via1d2031_set_atn(drv, state);
    riot2_set_atn(drv, state);
}

void ieee_drive_rom_load(void)
{
    // One missing image does not stop the others from being tried; which ones arrived shows only
    // in their loaded flags.
    for (int which = 0; which < ROM_COUNT; which++) {
        load(which);
    }
}

// Returns 0 when the type may be used and -1 when it may not. Until rom_loaded is set, a missing
// image of a known type is not reported as an error.
int ieee_drive_rom_check_loaded(unsigned int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return 0;
    }
    if (type == DRIVE_TYPE_ANY) {
        // For the "any" type a single loaded image of the family is enough.
        for (const ieee_rom_t &r : roms) {
            if (r.loaded) {
                return 0;
            }
        }
        return rom_loaded ? -1 : 0;
    }
    int which = rom_index(type);
    if (which < 0) {
        return -1;
    }
    if (roms[which].loaded) {
        return 0;
    }
    return rom_loaded ? -1 : 0;
}

int ieee_drive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    int which = rom_index(type);
    if (which < 0) {
        return -1;
    }
    const ieee_rom_t &r = roms[which];
    // 0x3000 is not a power of two, so a mask cannot fold the address. The offset is taken from
    // the start instead: $D123 gives 0x123, while $C000 wraps to 0xF000, lies outside the image
    // and reads as 0.
    if (r.size == 0x3000) {
        unsigned int offset = static_cast<WORD>(addr - r.start);
        *data = offset < 0x3000 ? r.buffer[offset] : 0;
    } else {
        *data = r.buffer[addr & (r.size - 1)];
    }
    return 0;
}

void ieee_drive_rom_setup_image(unsigned int dnr)
{
    // Calls made by load before rom_loaded is set end here, so no image is copied until the flag
    // is up.
    if (!rom_loaded || dnr >= DRIVE_NUM || drive_context[dnr] == nullptr) {
        return;
    }
    drive_t *drive = drive_context[dnr]->drive;
    int which = rom_index(static_cast<unsigned int>(drive->type));
    if (which < 0) {
        return;
    }
    const ieee_rom_t &r = roms[which];
    // The drive's ROM area stands for $8000 upwards. A 2040 image starting at $E000 therefore goes
    // to offset 0x6000, and its 0x2000 bytes end at 0x8000.
    std::memcpy(drive->rom + (r.start - 0x8000), r.buffer, static_cast<size_t>(r.size));
}

int ieee_drive_rom_do_checksum(unsigned int)
{
    return 0;
}

int ieee_drive_resources_init(void)
{
    // Each row ties a name to its slot in dos_names and passes the same index to set_dos_name; the
    // two must agree, or a change would load the wrong ROM.
    static const resource_string_t name_rows[] = {
        { "DosName2031", "dos2031", RES_EVENT_NO, nullptr, &dos_names[ROM_2031], set_dos_name, (void *)ROM_2031 },
        { "DosName2040", "dos2040", RES_EVENT_NO, nullptr, &dos_names[ROM_2040], set_dos_name, (void *)ROM_2040 },
        { "DosName3040", "dos3040", RES_EVENT_NO, nullptr, &dos_names[ROM_3040], set_dos_name, (void *)ROM_3040 },
        { "DosName4040", "dos4040", RES_EVENT_NO, nullptr, &dos_names[ROM_4040], set_dos_name, (void *)ROM_4040 },
        { "DosName1001", "dos1001", RES_EVENT_NO, nullptr, &dos_names[ROM_1001], set_dos_name, (void *)ROM_1001 },
        RESOURCE_STRING_LIST_END,
    };
    static const resource_int_t romset_rows[] = {
        { "RomsetDosName2031", 0, RES_EVENT_NO, 0, &romset_flags[ROM_2031], set_romset_flag, &romset_flags[ROM_2031] },
        { "RomsetDosName2040", 0, RES_EVENT_NO, 0, &romset_flags[ROM_2040], set_romset_flag, &romset_flags[ROM_2040] },
        { "RomsetDosName3040", 0, RES_EVENT_NO, 0, &romset_flags[ROM_3040], set_romset_flag, &romset_flags[ROM_3040] },
        { "RomsetDosName4040", 0, RES_EVENT_NO, 0, &romset_flags[ROM_4040], set_romset_flag, &romset_flags[ROM_4040] },
        { "RomsetDosName1001", 0, RES_EVENT_NO, 0, &romset_flags[ROM_1001], set_romset_flag, &romset_flags[ROM_1001] },
        RESOURCE_INT_LIST_END,
    };
    // The integer settings are registered only if the names were accepted.
    if (resources_register_string(name_rows) < 0) {
        return -1;
    }
    return resources_register_int(romset_rows);
}

void ieee_drive_resources_shutdown(void)
{
    for (char *&name : dos_names) {
        lib_free(name);
        name = nullptr;
    }
    // The buffers are static and need no freeing; clearing the flags is enough to make the images
    // count as absent.
    for (ieee_rom_t &r : roms) {
        r.loaded = 0;
    }
}

int ieee_drive_cmdline_options_init(void)
{
    static const cmdline_option_t rows[] = {
        CMDLINE_ROW_SET_ARG("-dos2031", "DosName2031", "<name>", "Specify name of 2031 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos2040", "DosName2040", "<name>", "Specify name of 2040 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos3040", "DosName3040", "<name>", "Specify name of 3040 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos4040", "DosName4040", "<name>", "Specify name of 4040 DOS ROM image"),
        CMDLINE_ROW_SET_ARG("-dos1001", "DosName1001", "<name>", "Specify name of 1001/8050/8250 DOS ROM image"),
        CMDLINE_LIST_END,
    };
    return cmdline_register_options(rows);
}
