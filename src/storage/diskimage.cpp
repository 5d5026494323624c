/*
 * Routes each operation on a disk image to the host-file layer or the real-drive layer, according
 * to the image's device field. That field therefore has to be set before the media is created,
 * opened or accessed, and a device without a case is logged and mostly answered with -1. GCR track
 * access exists for host files alone. Beside the dispatch stand constant geometry tables: sector
 * counts indexed by 1-based track, and bit-rate zones indexed from 0.
 */
#include "storage/diskimage.h"

#include "frame/runmode.h"
#include "frame/lib.h"
#include "storage/fsimage.h"
#include "storage/realimage.h"
#include "storage/tapeimage.h"

namespace {

// Messages go to the default log until disk_image_init opens a log of its own.
log_t disk_image_log = LOG_DEFAULT;

// Sectors per track, indexed by the 1-based track number.
constexpr unsigned int sector_map_1541[43] = {
    0,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, // 1-17
    19, 19, 19, 19, 19, 19, 19,                                         // 18-24
    18, 18, 18, 18, 18, 18,                                             // 25-30
    17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17                      // 31-42
};

// Differs from the 1541 map in tracks 18-24, which hold 20 sectors instead of 19: 690 sectors over
// 35 tracks against 683. Entry 0 fills the place of the track that does not exist.
constexpr unsigned int sector_map_2040[36] = {
    0,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    20, 20, 20, 20, 20, 20, 20,
    18, 18, 18, 18, 18, 18,
    17, 17, 17, 17, 17
};

// One side of 77 tracks, 2083 sectors in sum. D82 images share this map, so their tracks above 77
// are refused by the lookup.
constexpr unsigned int sector_map_8050[78] = {
    0,
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, // 1-20
    29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29, 29,     // 21-39
    27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27, 27,                         // 40-53
    25, 25, 25, 25, 25, 25, 25, 25, 25, 25, 25,                                     // 54-64
    23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23                              // 65-77
};

// Indexed from 0, unlike the sector maps: track 18 is index 17 and gives zone 2. The rows cover
// tracks 1-17, 18-24, 25-30 and 31-42.
constexpr unsigned int speed_map_1541[42] = {
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    2, 2, 2, 2, 2, 2, 2,
    1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
};

// Null for a type without a name here, which makes unit_log stay silent.
const char *type_name(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_ZVX:
        return "ZVX";
    case DISK_IMAGE_TYPE_G64:
        return "G64";
    case DISK_IMAGE_TYPE_D64:
        return "D64";
    case DISK_IMAGE_TYPE_D71:
        return "D71";
    case DISK_IMAGE_TYPE_D81:
        return "D81";
    case DISK_IMAGE_TYPE_D67:
        return "D67";
    case DISK_IMAGE_TYPE_D80:
        return "D80";
    case DISK_IMAGE_TYPE_D82:
        return "D82";
    default:
        return nullptr;
    }
}

// Returns -1 so that a caller with a status to report can pass the result straight on; the void
// and cleanup paths drop it.
int unknown_device(const disk_image_t *image)
{
    log_error(disk_image_log, "Unknown image device %i.", image->device);
    return -1;
}

// Logs host files of a known type only, since the message needs a file name.
void unit_log(const disk_image_t *image, unsigned int unit, const char *what)
{
    if (image->device != DISK_IMAGE_DEVICE_FS) {
        return;
    }
    const char *name = type_name(image->type);
    if (name == nullptr) {
        return;
    }
    log_verbose("Unit %u: %s disk image %s: %s.", unit, name, what, fsimage_name_get(image));
}

} // namespace

int disk_image_resources_init(void)
{
    return 0;
}

int disk_image_cmdline_options_init(void)
{
    return 0;
}

void disk_image_resources_shutdown(void)
{
}

// The log is opened first, so that it is in place before the two lower layers start up.
void disk_image_init(void)
{
    disk_image_log = log_open("Disk Access");
    fsimage_create_init();
    fsimage_init();
    realimage_init();
}

// No field is filled in here; the caller sets device before disk_image_media_create, which
// switches on it.
disk_image_t *disk_image_create(void)
{
    return static_cast<disk_image_t *>(lib_malloc(sizeof(disk_image_t)));
}

// Frees the structure alone. What media points to goes through disk_image_media_destroy, which has
// to run first because it reads device and media from this structure.
void disk_image_destroy(disk_image_t *image)
{
    lib_free(image);
}

// There is no status to return: an unknown device shows up in the log and nowhere else.
void disk_image_media_create(disk_image_t *image)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        fsimage_media_create(image);
        break;
    case DISK_IMAGE_DEVICE_REAL:
        realimage_media_create(image);
        break;
    default:
        unknown_device(image);
    }
}

// Returns 0 on each path, also after logging an unknown device, so a cleanup sequence can carry
// on. Null is accepted.
int disk_image_media_destroy(disk_image_t *image)
{
    if (image == nullptr) {
        return 0;
    }
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        fsimage_media_destroy(image);
        break;
    case DISK_IMAGE_DEVICE_REAL:
        realimage_media_destroy(image);
        break;
    default:
        unknown_device(image);
    }
    return 0;
}

void disk_image_name_set(disk_image_t *image, char *name)
{
    if (image->device == DISK_IMAGE_DEVICE_FS) {
        fsimage_name_set(image, name);
    } else {
        // Only a host file keeps a name; the caller handed it over either way.
        lib_free(name);
    }
}

// Null for a device that is not a host file, so callers must be ready for an image without a name.
char *disk_image_name_get(const disk_image_t *image)
{
    return image->device == DISK_IMAGE_DEVICE_FS ? fsimage_name_get(image) : nullptr;
}

// Skips the device test that disk_image_name_set makes; the caller must already know that the
// image is a host file.
void disk_image_fsimage_name_set(disk_image_t *image, char *name)
{
    fsimage_name_set(image, name);
}

char *disk_image_fsimage_name_get(const disk_image_t *image)
{
    return fsimage_name_get(image);
}

FILE *disk_image_fsimage_fd_get(const disk_image_t *image)
{
    return fsimage_fd_get(image);
}

void disk_image_rawimage_driver_name_set(disk_image_t *image)
{
    (void)image;
}

// DISK_IMAGE_DEVICE_RAW has no case here or in the other switches, so it ends as an unknown device
// with -1.
int disk_image_open(disk_image_t *image)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_open(image);
    case DISK_IMAGE_DEVICE_REAL:
        return realimage_open(image);
    default:
        return unknown_device(image);
    }
}

int disk_image_close(disk_image_t *image)
{
    if (image == nullptr) {
        return 0;
    }
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_close(image);
    case DISK_IMAGE_DEVICE_REAL:
        return realimage_close(image);
    default:
        return unknown_device(image);
    }
}

int disk_image_read_sector(const disk_image_t *image, BYTE *buf, unsigned int track, unsigned int sector)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_read_sector(image, buf, track, sector);
    case DISK_IMAGE_DEVICE_REAL:
        // The real-drive layer gets no image argument: it is addressed by track and sector alone.
        return realimage_read_sector(buf, track, sector);
    default:
        return unknown_device(image);
    }
}

int disk_image_write_sector(const disk_image_t *image, const BYTE *buf, unsigned int track, unsigned int sector)
{
    switch (image->device) {
    case DISK_IMAGE_DEVICE_FS:
        return fsimage_write_sector(image, buf, track, sector);
    case DISK_IMAGE_DEVICE_REAL:
        return realimage_write_sector(buf, track, sector);
    default:
        log_error(disk_image_log, "Unknow image device %i.", image->device);
        return -1;
    }
}

// For a device other than a host file the result is 0 for each pair, meaning "not refused"; it is
// no sector index there.
int disk_image_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector)
{
    if (image->device != DISK_IMAGE_DEVICE_FS) {
        return 0;
    }
    return fsimage_check_sector(image, track, sector);
}

// Returns 0 for a format without a map, such as D81 or G64, and for a track past the map's end.
// Track 0 also gives 0, through the filler entry, so a caller can take 0 as "no such track".
unsigned int disk_image_sector_per_track(unsigned int format, unsigned int track)
{
    const unsigned int *map;
    unsigned int last;
    switch (format) {
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_ZVX:
        map = sector_map_1541;
        last = 42;
        break;
    case DISK_IMAGE_TYPE_D67:
        map = sector_map_2040;
        last = 35;
        break;
    case DISK_IMAGE_TYPE_D71:
        if (track > 70) {
            log_message(disk_image_log, "Track %i exceeds sector map.", track);
            return 0;
        }
        // The second side repeats the first: track 36 becomes 1 with 21 sectors, and track 53
        // becomes 18 with 19.
        return sector_map_1541[track > 35 ? track - 35 : track];
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        map = sector_map_8050;
        last = 77;
        break;
    default:
        log_message(disk_image_log, "Unknown disk type %i.  Cannot calculate sectors per track", format);
        return 0;
    }
    // Checked before the lookup because the maps differ in length: track 36 is fine for D64 but
    // lies past the end of the 2040 map.
    if (track > last) {
        log_message(disk_image_log, "Track %i exceeds sector map.", track);
        return 0;
    }
    return map[track];
}

unsigned int disk_image_speed_map_1541(unsigned int track)
{
    return speed_map_1541[track];
}

// The index counts from 0, so side two begins at 35, not 36: index 35 maps to 0 (zone 3) and index
// 52 to 17 (zone 2).
unsigned int disk_image_speed_map_1571(unsigned int track)
{
    return speed_map_1541[track < 35 ? track : track - 35];
}

// A real drive offers no GCR access, so it is reported like an unknown device here and in the two
// track functions below.
int disk_image_read_gcr_image(disk_image_t *image)
{
    if (image->device != DISK_IMAGE_DEVICE_FS) {
        return unknown_device(image);
    }
    return fsimage_read_gcr_image(image);
}

int disk_image_read_track(disk_image_t *image, unsigned int track, BYTE *gcr_data, int *gcr_track_size)
{
    if (image->device != DISK_IMAGE_DEVICE_FS) {
        return unknown_device(image);
    }
    return fsimage_gcr_read_track(image, track, gcr_data, gcr_track_size);
}

int disk_image_write_track(disk_image_t *image, unsigned int track, int gcr_track_size, BYTE *gcr_speed_zone,
                           BYTE *gcr_track_start_ptr)
{
    if (image->device != DISK_IMAGE_DEVICE_FS) {
        return unknown_device(image);
    }
    return fsimage_gcr_write_track(image, track, gcr_track_size, gcr_speed_zone, gcr_track_start_ptr);
}

// The caller's log is ignored; unit_log writes through log_verbose.
void disk_image_attach_log(const disk_image_t *image, log_t log, unsigned int unit)
{
    (void)log;
    unit_log(image, unit, "attached");
}

void disk_image_detach_log(const disk_image_t *image, log_t log, unsigned int unit)
{
    (void)log;
    unit_log(image, unit, "detached");
}

int disk_image_fsimage_create(const char *name, unsigned int type)
{
    return fsimage_create(name, type);
}

// Tape images share the creation entry point with disks but are made by the tape layer, so their
// type is sorted out before the disk code sees it.
int cbmimage_create_image(const char *name, unsigned int type)
{
    if (type == DISK_IMAGE_TYPE_TAP) {
        return tape_image_create(name);
    }
    return disk_image_fsimage_create(name, type);
}
