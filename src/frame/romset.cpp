// ROM-set settings. No ROM-set file or archive is ever read or written, so the settings are only
// stored (and saved with the others).

#include "frame/romset.h"

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"

namespace {

log_t romset_log = LOG_DEFAULT;

char *romset_archive_name = nullptr;
char *romset_archive_active = nullptr;
char *romset_file_name = nullptr;
int romset_source_file = 1;

int set_archive_name(const char *val, void *param)
{
    (void)param;
    util_string_set(&romset_archive_name, val);
    return 0;
}

// Applying an item means looking it up among the loaded archive items; none can ever be loaded,
// so a new name is only stored.
int set_archive_active(const char *val, void *param)
{
    (void)param;
    util_string_set(&romset_archive_active, val);
    return 0;
}

int set_file_name(const char *val, void *param)
{
    (void)param;
    util_string_set(&romset_file_name, val);
    return 0;
}

int set_source_file(int val, void *param)
{
    (void)param;
    if (val != 0 && val != 1) {
        return -1;
    }
    romset_source_file = val;
    return 0;
}

const resource_string_t resources_string[] = {
    {"RomsetArchiveName", "default", RES_EVENT_NO, nullptr, &romset_archive_name, set_archive_name, nullptr},
    {"RomsetArchiveActive", "", RES_EVENT_NO, nullptr, &romset_archive_active, set_archive_active, nullptr},
    {"RomsetFileName", "default", RES_EVENT_NO, nullptr, &romset_file_name, set_file_name, nullptr},
    RESOURCE_STRING_LIST_END
};

const resource_int_t resources_int[] = {
    {"RomsetSourceFile", 1, RES_EVENT_NO, 0, &romset_source_file, set_source_file, nullptr},
    RESOURCE_INT_LIST_END
};

} // namespace

int romset_init(void)
{
    romset_log = log_open("Romset");
    machine_romset_init();
    return 0;
}

int romset_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int) < 0 ? -1 : 0;
}

void romset_resources_shutdown(void)
{
    lib_free(romset_archive_name);
    romset_archive_name = nullptr;
    lib_free(romset_archive_active);
    romset_archive_active = nullptr;
    lib_free(romset_file_name);
    romset_file_name = nullptr;
}
