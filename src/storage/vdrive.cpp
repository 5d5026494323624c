// The virtual drive's unit record: set-up, image attach and detach, geometry, the error channel's
// status and the snapshot module.

#include "storage/vdrive.h"

#include <cstdio>
#include <cstring>

#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/attach.h"
#include "storage/cbmdos.h"
#include "storage/diskimage.h"
#include "storage/vdrive_internal.h"
#include "storage/vdriverel.h"

// Keeps the per-unit record that the DOS code works on. Attaching maps the image type to a format,
// the format to a geometry row, and then loads the BAM; detaching closes the channels before it
// lets go of the image. Failed sector writes end in vdrive_command_set_error, which puts the
// status text into channel 15 for the program to read. The four logs stay at LOG_ERR until
// vdrive_init opens them, and the last-read sector is one buffer shared by all units.
log_t vdrive_log = LOG_ERR;
log_t vdrive_command_log = LOG_ERR;
log_t vdrive_dir_log = LOG_ERR;
log_t vdrive_snapshot_log = LOG_ERR;

namespace {

// Where a format keeps its header and directory. The two offsets count bytes in the first BAM
// sector; the rest are track and sector numbers.
struct format_geometry_t {
    unsigned int bam_track, bam_sector, name_offset, id_offset, dir_track, dir_sector;
};

// Indexed by the VDRIVE_IMAGE_FORMAT_ values, so the rows must keep the order of those defines.
const format_geometry_t geometry[6] = {
    {18, 0, 144, 162, 18, 1},  // 1541
    {18, 0, 144, 162, 18, 1},  // 1571
    {40, 0, 4, 22, 40, 3},     // 1581
    {39, 0, 6, 24, 39, 1},     // 8050
    {39, 0, 6, 24, 39, 1},     // 8250
    {18, 0, 144, 162, 18, 1},  // 2040
};

unsigned int last_read_track, last_read_sector;
BYTE last_read_buffer[256];

// Releases a channel's memory without closing its file or writing anything. The reset leaves null
// pointers and mode 0, which is BUFFER_NOT_IN_USE.
void free_channel(vdrive_buffer_t *p)
{
    lib_free(p->buffer);
    lib_free(p->slot);
    lib_free(p->side_sector);
    lib_free(p->side_sector_track);
    lib_free(p->side_sector_sector);
    lib_free(p->super_side_sector);
    lib_free(p->buffer_next);
    lib_free(p->side_sector_needsupdate);
    *p = vdrive_buffer_t();
}

}  // namespace

void vdrive_init(void)
{
    vdrive_log = log_open("VDrive");
    vdrive_command_log = log_open("VDriveCommand");
    vdrive_dir_log = log_open("VDriveDIR");
    vdrive_snapshot_log = log_open("VDriveSnapshot");
    vdrive_iec_init();
    vdrive_internal_init();
    vdrive_rel_init();
}

// The record must be zeroed or set up before, because the channel pointers found in it are freed.
void vdrive_device_setup(vdrive_t *vdrive, unsigned int unit)
{
    vdrive->unit = unit;
    for (unsigned int i = 0; i < 15; i++) {
        // Closed by the caller first where a file may be open; what is left is only memory.
        free_channel(&vdrive->buffers[i]);
    }
    vdrive_buffer_t *p = &vdrive->buffers[15];
    p->mode = BUFFER_COMMAND_CHANNEL;
    p->readmode = 0;
    // Channel 15 is left out of the loop above, so its buffer is reused when a unit is set up
    // again.
    if (p->buffer == nullptr) {
        p->buffer = static_cast<BYTE *>(lib_malloc(256));
    }
    memset(p->buffer, 0, 256);
    // Must come before the next call, which drops a new message while an older status is pending.
    vdrive->last_code = 0;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_DOS_VERSION, 0, 0);
}

// Frees all sixteen channels, the command channel included, but closes no files; null is accepted.
void vdrive_device_shutdown(vdrive_t *vdrive)
{
    if (vdrive == nullptr) {
        return;
    }
    for (vdrive_buffer_t &p : vdrive->buffers) {
        free_channel(&p);
    }
}

// Returns 0, or -1 for an image type without a format or a BAM that cannot be read.
int vdrive_attach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    vdrive->unit = unit;
    disk_image_attach_log(image, vdrive_log, unit);
    unsigned int tracks = (unsigned int)image->tracks;
    switch (image->type) {
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_ZVX:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_1541;
        break;
    case DISK_IMAGE_TYPE_G64:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_1541;
        // A G64 image is treated as 35 tracks whatever its own track count says.
        tracks = 35;
        break;
    case DISK_IMAGE_TYPE_D71:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_1571;
        break;
    case DISK_IMAGE_TYPE_D81:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_1581;
        break;
    case DISK_IMAGE_TYPE_D67:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_2040;
        break;
    case DISK_IMAGE_TYPE_D80:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_8050;
        break;
    case DISK_IMAGE_TYPE_D82:
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_8250;
        break;
    default:
        return -1;
    }
    const format_geometry_t &g = geometry[vdrive->image_format];
    vdrive->Bam_Track = g.bam_track;
    vdrive->Bam_Sector = g.bam_sector;
    vdrive->bam_name = g.name_offset;
    vdrive->bam_id = g.id_offset;
    vdrive->Dir_Track = g.dir_track;
    vdrive->Dir_Sector = g.dir_sector;
    vdrive->num_tracks = tracks;
    // Both the image and image_format must be set before the BAM is read, since
    // vdrive_bam_read_bam works from them.
    vdrive->image = image;
    if (vdrive_bam_read_bam(vdrive) != 0) {
        log_error(vdrive_log, "Cannot access BAM.");
        return -1;
    }
    return 0;
}

void vdrive_detach_image(disk_image_t *image, unsigned int unit, vdrive_t *vdrive)
{
    if (image == nullptr) {
        return;
    }
    disk_image_detach_log(image, vdrive_log, unit);
    // Done while the image is still set: a sector written during a close needs it, as
    // vdrive_write_sector fails without an image.
    vdrive_close_all_channels(vdrive);
    vdrive->image = nullptr;
}

void vdrive_close_all_channels(vdrive_t *vdrive)
{
    for (unsigned int i = 0; i < 16; i++) {
        unsigned int mode = vdrive->buffers[i].mode;
        // The command channel is passed over, so its mode and status message survive.
        if (mode != BUFFER_NOT_IN_USE && mode != BUFFER_COMMAND_CHANNEL) {
            vdrive_iec_close(vdrive, i);
        }
    }
}

void vdrive_get_last_read(unsigned int *track, unsigned int *sector, BYTE **buffer)
{
    *track = last_read_track;
    *sector = last_read_sector;
    *buffer = last_read_buffer;
}

// Copies 256 bytes. The source must not be the pointer handed out by vdrive_get_last_read, as
// memcpy does not allow overlap.
void vdrive_set_last_read(unsigned int track, unsigned int sector, BYTE *buffer)
{
    last_read_track = track;
    last_read_sector = sector;
    memcpy(last_read_buffer, buffer, 256);
}

// An unknown format yields the largest unsigned value, so callers that loop up to the result must
// cap it.
unsigned int vdrive_get_max_sectors(unsigned int format, unsigned int track)
{
    switch (format) {
    case VDRIVE_IMAGE_FORMAT_1541:
        return disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track);
    case VDRIVE_IMAGE_FORMAT_1571:
        return disk_image_sector_per_track(DISK_IMAGE_TYPE_D71, track);
    case VDRIVE_IMAGE_FORMAT_1581:
        return 40;
    case VDRIVE_IMAGE_FORMAT_8050:
        return disk_image_sector_per_track(DISK_IMAGE_TYPE_D80, track);
    case VDRIVE_IMAGE_FORMAT_8250:
        // The second side repeats the layout of the first: track 100 is looked up as track 23.
        return disk_image_sector_per_track(DISK_IMAGE_TYPE_D82, track > 77 ? track - 77 : track);
    case VDRIVE_IMAGE_FORMAT_2040:
        return disk_image_sector_per_track(DISK_IMAGE_TYPE_D67, track);
    default:
        log_message(vdrive_log, "Unknown disk type %i.  Cannot calculate max sectors", (int)format);
        return (unsigned int)-1;
    }
}

// How far vdrive_bam_alloc_first_free_sector searches to either side of the BAM track. For the
// 1571, 18 + 52 reaches track 70; for the 1581, 40 + 40 reaches track 80.
unsigned int vdrive_calculate_disk_half(unsigned int format)
{
    switch (format) {
    case VDRIVE_IMAGE_FORMAT_1541:
    case VDRIVE_IMAGE_FORMAT_2040:
        return 22;
    case VDRIVE_IMAGE_FORMAT_1571:
        return 52;
    case VDRIVE_IMAGE_FORMAT_1581:
        return 40;
    case VDRIVE_IMAGE_FORMAT_8050:
    case VDRIVE_IMAGE_FORMAT_8250:
        return 39;
    default:
        log_message(vdrive_log, "Unknown disk type %i.  Cannot calculate disk half.", (int)format);
        return (unsigned int)-1;
    }
}

int vdrive_write_sector(vdrive_t *vdrive, const BYTE *buf, unsigned int track, unsigned int sector)
{
    if (vdrive->image != nullptr && disk_image_write_sector(vdrive->image, buf, track, sector) == 0) {
        return 0;
    }
    // The cause is looked for only after the write has failed. A unit without an image gets the
    // write error with the track and sector.
    if (vdrive->image != nullptr && vdrive->image->read_only) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
    } else {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, track, sector);
    }
    return -1;
}

// Keeps the first error until an OK status clears it, so a follow-up failure cannot hide the
// cause. After a write-protect error, for example, a later write error changes neither last_code
// nor the text.
void vdrive_command_set_error(vdrive_t *vdrive, unsigned int code, unsigned int track, unsigned int sector)
{
    vdrive_buffer_t *p = &vdrive->buffers[15];
    if (code == CBMDOS_IPE_OK) {
        vdrive->last_code = 0;
    } else {
        if (vdrive->last_code != 0) {
            return;
        }
        vdrive->last_code = code;
    }
    if (p->buffer == nullptr) {
        p->buffer = static_cast<BYTE *>(lib_calloc(256, 1));
    }
    // Code 4 hands out raw bytes from mem_buffer in place of a text, at most 256 of them.
    if (code == 4) {
        unsigned int n = vdrive->mem_length > 256 ? 256 : vdrive->mem_length;
        memcpy(p->buffer, vdrive->mem_buffer, n);
        p->length = n > 0 ? n - 1 : 0;
    } else {
        unsigned int shown = code == CBMDOS_IPE_DELETED ? vdrive->deleted_files : code;
        const char *text = cbmdos_errortext(code);
        int n = snprintf((char *)p->buffer, 256, "%02u,%s,%02u,%02u\r", shown, text, track, sector);
        // length is the index of the last byte, not the count. A two-letter text with two-digit
        // numbers prints 12 characters including the return, so length becomes 11.
        p->length = n > 0 ? (unsigned int)n - 1 : 0;
        if (code != CBMDOS_IPE_OK && code != CBMDOS_IPE_DOS_VERSION) {
            log_message(vdrive_command_log, "ERR = %02u, %s, %02u, %02u", shown, text, track, sector);
        }
    }
    // Reading starts again at the first byte of the new message.
    p->bufptr = 0;
    p->readmode = 0;
}

// Writes an empty module for each unit that has an image; only the name, such as VDRIVEIMAGE8,
// carries information.
int vdrive_snapshot_module_write(snapshot_t *s, unsigned int start)
{
    for (unsigned int unit = start; unit <= 11; unit++) {
        vdrive_t *vdrive = vdrive_internal_get(unit);
        if (vdrive == nullptr || vdrive->image == nullptr) {
            continue;
        }
        char name[32];
        snprintf(name, sizeof name, "VDRIVEIMAGE%u", unit);
        snapshot_module_t *m = snapshot_module_create(s, name, 1, 0);
        if (m == nullptr) {
            return -1;
        }
        snapshot_module_close(m);
    }
    return 0;
}

int vdrive_snapshot_module_read(snapshot_t *s, unsigned int start)
{
    for (unsigned int unit = start; unit <= 11; unit++) {
        char name[32];
        snprintf(name, sizeof name, "VDRIVEIMAGE%u", unit);
        BYTE major = 0, minor = 0;
        snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
        // The first unit without a module ends the loop, and that counts as success.
        if (m == nullptr) {
            return 0;
        }
        if (major != 1 || minor != 0) {
            log_message(vdrive_snapshot_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, 1, 0);
        }
        snapshot_module_close(m);
    }
    return 0;
}

// Callers must expect null: unit 100, used for images opened outside the units, is refused here.
vdrive_t *vdrive_internal_get(unsigned int unit)
{
    return unit >= 8 && unit <= 11 ? file_system_get_vdrive(unit) : nullptr;
}
