// Program files for autostart: through the file-system device on unit 8, injected into RAM, or
// copied into a fresh disk image.

#include <cstring>
#include <string>
#include <vector>

#include "c64/c64mem.h"
#include "frame/archdep.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/diskimage.h"
#include "storage/fileio.h"
#include "storage/fsdevice.h"
#include "storage/vdrive.h"

namespace {

// start_addr is the load address taken from the first two file bytes, and data holds what follows
// without those two bytes. After a successful load_prg, start_addr plus the data size is at most
// $10000.
struct prg_t {
    WORD start_addr;
    std::vector<BYTE> data;
};

// The program waiting between autostart_prg_with_ram_injection and
// autostart_prg_perform_injection, owned here; null when none is waiting.
prg_t *inject_prg;

// The start address and the data; false with a message when anything is wrong.
bool load_prg(const char *file_name, fileio_file_t *fh, log_t log, prg_t *prg)
{
    unsigned int size = fileio_get_bytes_left(fh);
    BYTE lo;
    BYTE hi;
    // The size test comes first, so a shorter file is refused unread. A file of exactly two bytes
    // passes and gives empty data.
    if (size < 2 || fileio_read(fh, &lo, 1) != 1 || fileio_read(fh, &hi, 1) != 1) {
        log_error(log, "Cannot read start address from '%s'", file_name);
        return false;
    }
    // Low byte first: $01 then $08 gives $0801.
    prg->start_addr = (WORD)(lo | (hi << 8));
    size -= 2;
    // The end is exclusive, so a program may fill memory through $FFFF: at $C000, $4000 bytes pass
    // and $4001 are refused. The sum is formed in a wider type, because 16 bits would wrap and
    // hide the overrun.
    if ((unsigned long)prg->start_addr + size > 0x10000ul) {
        log_error(log, "Invalid size of '%s': %u", file_name, size);
        return false;
    }
    prg->data.resize(size);
    for (unsigned int i = 0; i < size; i++) {
        if (fileio_read(fh, &prg->data[i], 1) != 1) {
            log_error(log, "Error loading data from '%s'", file_name);
            return false;
        }
    }
    return true;
}

}  // namespace

void autostart_prg_init(void)
{
    delete inject_prg;
    inject_prg = nullptr;
}

void autostart_prg_shutdown(void)
{
    autostart_prg_init();
}

// The file is read as a program before unit 8 is pointed at its folder, so that a file that
// cannot be one (no start address, data past $FFFF) is refused like in the other modes.
int autostart_prg_with_virtual_fs(const char *file_name, fileio_file_t *fh, log_t log)
{
    prg_t prg;
    if (!load_prg(file_name, fh, log, &prg)) {
        return -1;
    }
    char *dir = nullptr;
    char *name = nullptr;
    util_fname_split(file_name, &dir, &name);
    char *absolute = nullptr;
    // A bare file name has no folder part, so the current directory stands in for it.
    if (dir == nullptr || dir[0] == '\0') {
        archdep_expand_path(&absolute, ".");
    } else {
        archdep_expand_path(&absolute, dir);
    }
    fsdevice_set_directory(absolute, 8);
    lib_free(absolute);
    lib_free(dir);
    lib_free(name);
    resources_set_int("DriveTrueEmulation", 0);
    resources_set_int("VirtualDevices", 1);
    resources_set_int("FSDevice8ConvertP00", 1);
    // Any disk image leaves unit 8 before the file-system device takes the unit over.
    file_system_detach_disk(8);
    resources_set_int("FileSystemDevice8", 1);
    return 0;
}

int autostart_prg_with_ram_injection(const char *file_name, fileio_file_t *fh, log_t log)
{
    // Dropping the waiting program first means that a failed load leaves nothing to inject,
    // instead of the previous program.
    autostart_prg_init();
    prg_t *prg = new prg_t;
    if (!load_prg(file_name, fh, log, prg)) {
        delete prg;
        return -1;
    }
    inject_prg = prg;
    return 0;
}

int autostart_prg_with_disk_image(const char *file_name, fileio_file_t *fh, log_t log, const char *image_name)
{
    prg_t prg;
    if (!load_prg(file_name, fh, log, &prg)) {
        return -1;
    }
    int tde = 0;
    // An unreadable setting counts as off, so it is neither switched off below nor switched on at
    // the end.
    if (resources_get_int("DriveTrueEmulation", &tde) < 0) {
        tde = 0;
    }
    if (tde) {
        resources_set_int("DriveTrueEmulation", 0);
    }
    if (image_name == nullptr
        || vdrive_internal_create_format_disk_image(image_name, "AUTOSTART", DISK_IMAGE_TYPE_D64) < 0) {
        log_error(log, "Error creating autostart disk image: %s", image_name != nullptr ? image_name : "");
        return -1;
    }
    if (file_system_attach_disk(8, image_name) < 0) {
        log_error(log, "Could not attach disk image: %s", image_name);
        return -1;
    }
    vdrive_t *vdrive = file_system_get_vdrive(8);
    if (vdrive == nullptr) {
        log_error(log, "Could not open file");
        return -1;
    }
    // Disk file names hold at most 16 characters, so longer ones are cut.
    const size_t n = std::min<size_t>(fh->length, 16);
    // Secondary address 1 is the save channel, which opens the name for writing.
    if (vdrive_iec_open(vdrive, (const BYTE *)fh->name, (unsigned int)n, 1, nullptr) != 0) {
        log_error(log, "Could not open file");
        return -1;
    }
    // load_prg has split off the load address, so it goes back in front of the data, low byte
    // first.
    bool ok = vdrive_iec_write(vdrive, (BYTE)(prg.start_addr & 0xff), 1) == 0
              && vdrive_iec_write(vdrive, (BYTE)(prg.start_addr >> 8), 1) == 0;
    // The first failed write clears ok and ends the loop.
    for (size_t i = 0; ok && i < prg.data.size(); i++) {
        ok = vdrive_iec_write(vdrive, prg.data[i], 1) == 0;
    }
    if (!ok) {
        log_error(log, "Could not write file");
        vdrive_iec_close(vdrive, 1);
        return -1;
    }
    if (vdrive_iec_close(vdrive, 1) != 0) {
        log_error(log, "Could not close file");
        return -1;
    }
    if (tde) {
        resources_set_int("DriveTrueEmulation", 1);
    }
    return 0;
}

int autostart_prg_perform_injection(log_t log)
{
    // The program is freed after injection, so a second call without a new load ends here.
    if (inject_prg == nullptr) {
        log_error(log, "Nothing to inject!");
        return -1;
    }
    const unsigned int size = (unsigned int)inject_prg->data.size();
    log_message(log, "Injecting program data at $%04x (size $%04x)", inject_prg->start_addr, size);
    for (unsigned int i = 0; i < size; i++) {
        // The limit checked in load_prg keeps this address at $FFFF or below.
        mem_inject(inject_prg->start_addr + i, inject_prg->data[i]);
    }
    WORD start;
    WORD end;
    mem_get_basic_text(&start, nullptr);
    // BASIC's text start stays as it is; only the end moves, to just past the last injected byte.
    // A program at $0801 with $0100 bytes ends at $0901.
    end = (WORD)(inject_prg->start_addr + size);
    mem_set_basic_text(start, end);
    autostart_prg_init();
    return 0;
}
