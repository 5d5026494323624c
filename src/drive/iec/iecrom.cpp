// The five DOS ROMs of the serial-bus family, loaded once the drive core allows it, and copied
// into the ROM image of each unit of that type.

#include <cstring>

#include "c64/c64fanout.h"
#include "drive/driverom.h"
#include "drive/iec/iecrom.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"

namespace {

// Holds one 32K buffer per ROM. Loading fills a buffer, records its size and refreshes every unit
// set to that type; a unit's own image in drive->rom is a copy, so a change to a buffer reaches it
// only through iec_drive_rom_setup_image(). A 16K image occupies the upper half of its buffer, and
// the checksum, single-byte read and copy rely on that placement. Loads do nothing until
// drive_rom_load_ok is set, and copies do nothing until rom_loaded is set.
constexpr int ROM_SIZE = 0x8000;
constexpr int HALF = 0x4000;
constexpr unsigned long SUM_1541 = 1991711;

struct iec_rom_t {
    int type;
    const char *setting;
    const char *label;
    int minimum;
    BYTE buffer[ROM_SIZE];
    int loaded;
    int size;
};

// The order must match the IEC_ROM_ constants, because iecrom_load() and sum_1541() index this
// table with them.
iec_rom_t roms[IEC_ROM_COUNT] = {
    { DRIVE_TYPE_1541, "DosName1541", "1541", HALF, {}, 0, 0 },
    { DRIVE_TYPE_1541II, "DosName1541ii", "1541-II", HALF, {}, 0, 0 },
    { DRIVE_TYPE_1570, "DosName1570", "1570", ROM_SIZE, {}, 0, 0 },
    { DRIVE_TYPE_1571, "DosName1571", "1571", ROM_SIZE, {}, 0, 0 },
    { DRIVE_TYPE_1581, "DosName1581", "1581", ROM_SIZE, {}, 0, 0 },
};

log_t iecrom_log = LOG_ERR;

// Gives null for a type without an entry, such as the 1571CR, so callers test the result before
// using it.
iec_rom_t *rom_of(unsigned int type)
{
    for (iec_rom_t &r : roms) {
        if ((unsigned int)r.type == type) {
            return &r;
        }
    }
    return nullptr;
}

// Whether a unit is set to the type this ROM serves.
bool in_use(const iec_rom_t &r)
{
    for (drive_context_t *drv : drive_context) {
        if (drv != nullptr && rom_of((unsigned int)drv->drive->type) == &r) {
            return true;
        }
    }
    return false;
}

// Adds up only the bytes loaded, counted back from the end of the buffer: for a size of 0x4000 the
// loop runs from 0x4000 to 0x7fff. A size of 0 gives a sum of 0.
unsigned long sum_1541(void)
{
    const iec_rom_t &r = roms[IEC_ROM_1541];
    unsigned long sum = 0;
    for (int i = ROM_SIZE - r.size; i < ROM_SIZE; i++) {
        sum += r.buffer[i];
    }
    return sum;
}

// Returns 0 on success and also when loading is not yet allowed, in which case the entry stays as
// it was; -1 means the image could not be loaded.
int load(iec_rom_t &r)
{
    if (!drive_rom_load_ok) {
        return 0;
    }
    const char *name = nullptr;
    resources_get_string(r.setting, &name);
    int size = name != nullptr ? sysfile_load(name, r.buffer, r.minimum, ROM_SIZE) : -1;
    if (size < 0) {
        log_error(iecrom_log, "%s ROM image not found.  Hardware-level %s emulation is not available.", r.label,
                  r.label);
        // The searched places are logged only when some unit needs this ROM, which keeps the log
        // short for drives nobody selected.
        if (in_use(r)) {
            sysfile_log_searched(iecrom_log, name);
        }
        r.loaded = 0;
        r.size = 0;
        return -1;
    }
    r.loaded = 1;
    r.size = size;
    if (r.type == DRIVE_TYPE_1541) {
        unsigned long sum = sum_1541();
        // A different sum only warns; the image stays loaded and is used.
        if (sum != SUM_1541) {
            log_warning(iecrom_log, "Unknown 1541 ROM image.  Sum: %lu.", sum);
        }
    }
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++) {
        drive_context_t *drv = drive_context[dnr];
        if (drv != nullptr && drv->drive->type == r.type) {
            // The copy comes before the traps, since copying afterwards would overwrite anything
            // they had changed in drive->rom.
            iec_drive_rom_setup_image(dnr);
            driverom_initialize_traps(drv->drive);
        }
    }
    return 0;
}

}  // namespace

void iecrom_init(void)
{
    iecrom_log = log_open("IECDriveROM");
}

// Takes an IEC_ROM_ index from 0 to 4, not a drive type; the value is not range-checked.
int iecrom_load(int which)
{
    return load(roms[which]);
}

void iec_drive_rom_load(void)
{
    for (iec_rom_t &r : roms) {
        // The result is ignored so that one missing ROM does not keep the rest from loading.
        load(r);
    }
}

int iec_drive_rom_check_loaded(unsigned int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return 0;
    }
    if (type == DRIVE_TYPE_ANY) {
        for (const iec_rom_t &r : roms) {
            if (r.loaded) {
                return 0;
            }
        }
        // Before rom_loaded is set, a missing image is not yet an error, so 0 is returned.
        return rom_loaded ? -1 : 0;
    }
    iec_rom_t *r = rom_of(type);
    if (r == nullptr) {
        return -1;  // the 1571CR has no ROM of its own, nor has any other type of this family
    }
    if (r->loaded) {
        return 0;
    }
    return rom_loaded ? -1 : 0;
}

int iec_drive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    iec_rom_t *r = rom_of(type);
    if (r == nullptr) {
        return -1;
    }
    // Folds both 16K halves of the address range onto the upper half of the buffer. For a 16K
    // image, 0xaaa0 and 0xeaa0 both give 0x4000 + 0x2aa0 = 0x6aa0; with a 32K image, 0xaaa0 gives
    // 0x2aa0.
    bool small = (type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II) && r->size <= HALF;
    *data = small ? r->buffer[HALF + (addr & 0x3fff)] : r->buffer[addr & 0x7fff];
    return 0;
}

void iec_drive_rom_setup_image(unsigned int dnr)
{
    if (!rom_loaded || dnr >= DRIVE_NUM || drive_context[dnr] == nullptr) {
        return;
    }
    drive_t *drive = drive_context[dnr]->drive;
    iec_rom_t *r = rom_of((unsigned int)drive->type);
    if (r == nullptr) {
        return;
    }
    bool small = (drive->type == DRIVE_TYPE_1541 || drive->type == DRIVE_TYPE_1541II) && r->size <= HALF;
    if (small) {
        std::memcpy(drive->rom, r->buffer + HALF, HALF);
        // The 16K image is repeated so that either half of drive->rom shows the same code.
        std::memcpy(drive->rom + HALF, r->buffer + HALF, HALF);
    } else {
        std::memcpy(drive->rom, r->buffer, ROM_SIZE);
    }
}

void iec_drive_rom_do_checksum(unsigned int dnr)
{
    if (dnr >= DRIVE_NUM || drive_context[dnr] == nullptr || drive_context[dnr]->drive->type != DRIVE_TYPE_1541) {
        return;
    }
    unsigned long sum = sum_1541();
    if (sum != SUM_1541) {
        log_warning(iecrom_log, "Unknown 1541 ROM image.  Sum: %lu.", sum);
    }
}

// The buffers and the units' own images keep their bytes; only the load state is cleared.
void iecrom_forget(void)
{
    for (iec_rom_t &r : roms) {
        r.loaded = 0;
        r.size = 0;
    }
}
