// The userport extensions' share of the drive fan-out: their memory maps, resets and settings.

#include <cstdint>
#include <cstring>
#include <vector>

#include "c64/c64fanout.h"
#include "drive/drivemem.h"
#include "drive/iec/c64exp/c64exp.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

char *profdos_name;

bool cable_types(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        return true;
    default:
        return false;
    }
}

bool profdos_types(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// Out-of-range values are refused before anything changes. The value is stored before the map is
// rebuilt, because mc6821_mem_init reads it to decide whether the PIA gets its pages. A unit whose
// type takes no cable keeps the value without a rebuild.
int set_parallel_cable(int value, void *param)
{
    if (value < PARALLEL_CABLE_NONE || value > PARALLEL_CABLE_DD3) {
        return -1;
    }
    drive_context_t *drv = drive_context[(uintptr_t)param];
    drv->drive->parallel_cable = value;
    if (cable_types(drv->drive->type)) {
        drivemem_init(drv, (unsigned int)drv->drive->type);
    }
    return 0;
}

// Any nonzero value is stored as 1. As with the cable, the field has to be set before
// drivemem_init, since profdos_mem_init tests it while mapping.
int set_profdos(int value, void *param)
{
    drive_context_t *drv = drive_context[(uintptr_t)param];
    drv->drive->profdos = value ? 1 : 0;
    if (profdos_types(drv->drive->type)) {
        drivemem_init(drv, (unsigned int)drv->drive->type);
    }
    return 0;
}

// A file that does not load is refused and the ROM in use stays.
int set_profdos_name(const char *name, void *param)
{
    (void)param;
    // The same name again costs no reload. Before the first successful call profdos_name is null,
    // so that call goes on to the loader.
    if (profdos_name != nullptr && name != nullptr && std::strcmp(profdos_name, name) == 0) {
        return 0;
    }
    // A null or empty name counts as success here and leaves the ROM bytes as they are.
    if (profdos_load_1571(name) < 0) {
        log_error(LOG_DEFAULT, "Cannot load Professional DOS 1571 ROM `%s'.", name);
        return -1;
    }
    // The name is replaced after a successful load, so the setting keeps naming the last accepted
    // file. Null is stored as an empty string.
    util_string_set(&profdos_name, name != nullptr ? name : "");
    return 0;
}

}  // namespace

// The PIA takes pages $50 to $5F and the ROM $60 to $7F, so the two do not compete and their order
// is free.
void iec_c64exp_mem_init(drive_context_t *drv, unsigned int type)
{
    mc6821_mem_init(drv, type);
    profdos_mem_init(drv, type);
}

void iec_c64exp_reset(drive_context_t *drv)
{
    mc6821_reset(drv);
    profdos_reset(drv);
}

void iec_c64exp_init(drive_context_t *drv)
{
    mc6821_init(drv);
    profdos_init();
}

// The rows point into each unit's drive structure, so every drive_context entry and its drive must
// exist before this runs.
int iec_c64exp_resources_init(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_t *drive = drive_context[dnr]->drive;
        char *cable = lib_msprintf("Drive%iParallelCable", dnr + 8);
        char *profdos = lib_msprintf("Drive%iProfDOS", dnr + 8);
        // The unit index travels in param as a plain number, and the set functions cast it back to
        // index drive_context.
        resource_int_t rows[] = {
            { cable, 0, RES_EVENT_SAME, 0, &drive->parallel_cable, set_parallel_cable, (void *)(uintptr_t)dnr },
            { profdos, 0, RES_EVENT_SAME, 0, &drive->profdos, set_profdos, (void *)(uintptr_t)dnr },
            RESOURCE_INT_LIST_END,
        };
        int result = resources_register_int(rows);
        // The names are freed before the result is tested, so a failed registration leaks nothing.
        lib_free(cable);
        lib_free(profdos);
        if (result < 0) {
            return -1;
        }
    }
    static const resource_string_t name_rows[] = {
        { "DriveProfDOS1571Name", "", RES_EVENT_NO, nullptr, &profdos_name, set_profdos_name, nullptr },
        RESOURCE_STRING_LIST_END,
    };
    return resources_register_string(name_rows);
}

void iec_c64exp_resources_shutdown(void)
{
    lib_free(profdos_name);
    // Nulling the pointer makes the next set_profdos_name load its file again instead of comparing
    // with freed text.
    profdos_name = nullptr;
    profdos_shutdown();
}

int iec_c64exp_cmdline_options_init(void)
{
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        std::vector<char *> texts;
        // Each formatted string is noted in texts, so one loop frees them after registration,
        // whether it worked or not. The setting name shared by the two profdos rows is noted once
        // and so freed once.
        auto keep = [&texts](char *s) {
            texts.push_back(s);
            return s;
        };
        char *profdos = keep(lib_msprintf("Drive%iProfDOS", dnr + 8));
        cmdline_option_t rows[] = {
            CMDLINE_ROW_SET_ARG(keep(lib_msprintf("-parallel%i", dnr + 8)),
                                keep(lib_msprintf("Drive%iParallelCable", dnr + 8)), "<type>",
                                "Set parallel cable type (0: none, 1: standard, 2: Dolphin DOS 3)"),
            CMDLINE_ROW_SET(keep(lib_msprintf("-drive%iprofdos", dnr + 8)), profdos, 1, "Enable Professional DOS"),
            CMDLINE_ROW_SET(keep(lib_msprintf("+drive%iprofdos", dnr + 8)), profdos, 0, "Disable Professional DOS"),
            CMDLINE_LIST_END,
        };
        int result = cmdline_register_options(rows);
        for (char *s : texts) {
            lib_free(s);
        }
        if (result < 0) {
            return -1;
        }
    }
    static const cmdline_option_t rows[] = {
        CMDLINE_ROW_SET_ARG("-profdos1571", "DriveProfDOS1571Name", "<name>",
                            "Specify name of Professional DOS 1571 ROM image"),
        CMDLINE_LIST_END,
    };
    return cmdline_register_options(rows);
}
