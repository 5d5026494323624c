/*
 * Gives access to disk image files as 256-byte sectors. Opening keeps the file only if the probe
 * recognises it; after that a read or write turns track and sector into a running sector index and
 * then a file offset, while G64 images go to the GCR functions instead. The state sits in the
 * record behind image->media, which has to be created and given a name before opening. The file
 * handle and the drive-error bytes last until close, the name until the record is destroyed or
 * renamed.
 */
#include "storage/fsimage.h"

#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/zfile.h"

namespace {

log_t fsimage_log = LOG_DEFAULT;

fsimage_media_t *media_of(const disk_image_t *image)
{
    return static_cast<fsimage_media_t *>(image->media);
}

// Sum of the counts of the tracks before `track` on the 1541 table, plus the sector; -1 when the
// pair is not there. The 1541 table repeats for both sides of a D71.
int index_1541(unsigned int track, unsigned int sector)
{
    unsigned int spt = disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, track);
    if (sector >= spt) {
        return -1;
    }
    unsigned int index = sector;
    // On the 1541 table tracks 1 to 17 have 21 sectors each, so track 18, sector 0 has index 17 *
    // 21 = 357.
    for (unsigned int t = 1; t < track; t++) {
        index += disk_image_sector_per_track(DISK_IMAGE_TYPE_D64, t);
    }
    return static_cast<int>(index);
}

// The same sum as index_1541, but on the table of the given format.
int index_on_map(unsigned int format, unsigned int track, unsigned int sector)
{
    if (sector >= disk_image_sector_per_track(format, track)) {
        return -1;
    }
    unsigned int index = sector;
    for (unsigned int t = 1; t < track; t++) {
        index += disk_image_sector_per_track(format, t);
    }
    return static_cast<int>(index);
}

// True for the types stored as plain sectors in index order. G64 is not among them, so callers
// must handle it before this test.
bool sector_format(int type)
{
    switch (type) {
    case DISK_IMAGE_TYPE_ZVX:
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_D71:
    case DISK_IMAGE_TYPE_D81:
    case DISK_IMAGE_TYPE_D67:
    case DISK_IMAGE_TYPE_D80:
    case DISK_IMAGE_TYPE_D82:
        return true;
    default:
        return false;
    }
}

long sector_offset(const disk_image_t *image, int index)
{
    // A ZVX image has 64 bytes ahead of its first sector: index 357 lies at 91392 in a D64 and at
    // 91456 in a ZVX.
    return static_cast<long>(index) * 256 + (image->type == DISK_IMAGE_TYPE_ZVX ? 64 : 0);
}

// Drive-error bytes of an image to the DOS status the drive would report.
int error_info_code(BYTE info)
{
    switch (info) {
    case 2:
        return 20;
    case 3:
        return 21;
    case 4:
        return 22;
    case 5:
        return 23;
    case 7:
        return 25;
    case 8:
        return 26;
    case 9:
        return 27;
    case 10:
        return 28;
    case 11:
        return 29;
    case 15:
        return 74;
    case 16:
        return 24;
    // Any other byte counts as no error, including the zeros of a freshly created table.
    default:
        return 0;
    }
}

} // namespace

void fsimage_init(void)
{
    fsimage_log = log_open("Filesystem Image");
    fsimage_gcr_init();
    fsimage_probe_init();
}

void fsimage_media_create(disk_image_t *image)
{
    // The record starts zeroed: no file, no name and no error bytes, which is what the null tests
    // in the other functions rely on.
    image->media = lib_calloc(1, sizeof(fsimage_media_t));
}

// Does not close the file, so fsimage_close has to come first. A second call finds null and does
// nothing.
void fsimage_media_destroy(disk_image_t *image)
{
    fsimage_media_t *fsimage = media_of(image);
    if (fsimage == nullptr) {
        return;
    }
    lib_free(fsimage->name);
    lib_free(fsimage->error_info);
    lib_free(fsimage);
    image->media = nullptr;
}

// The record takes ownership of the name and frees it later with lib_free, so it must come from
// the matching allocator. Passing the current pointer again is harmless because it is not freed
// first.
void fsimage_name_set(disk_image_t *image, char *name)
{
    fsimage_media_t *fsimage = media_of(image);
    if (fsimage->name != name) {
        lib_free(fsimage->name);
    }
    fsimage->name = name;
}

char *fsimage_name_get(const disk_image_t *image)
{
    return image->media != nullptr ? media_of(image)->name : nullptr;
}

FILE *fsimage_fd_get(const disk_image_t *image)
{
    return image->media != nullptr ? media_of(image)->fd : nullptr;
}

void fsimage_error_info_create(disk_image_t *image)
{
    fsimage_media_t *fsimage = media_of(image);
    lib_free(fsimage->error_info);
    fsimage->error_info = static_cast<BYTE *>(lib_calloc(1, FSIMAGE_ERROR_INFO_SIZE));
}

void fsimage_error_info_destroy(disk_image_t *image)
{
    fsimage_media_t *fsimage = media_of(image);
    lib_free(fsimage->error_info);
    fsimage->error_info = nullptr;
    fsimage->error_info_tracks = 0;
}

// Returns 0 only when the file opened and the probe accepted it. After a failed probe the file and
// any error bytes are released, but the name stays.
int fsimage_open(disk_image_t *image)
{
    fsimage_media_t *fsimage = media_of(image);
    if (image->read_only) {
        fsimage->fd = zfile_fopen(fsimage->name, "rb");
    } else {
        fsimage->fd = zfile_fopen(fsimage->name, "rb+");
        if (fsimage->fd == nullptr) {
            // A file that cannot be opened for writing is tried again for reading, and the image
            // is then marked read-only so that fsimage_write_sector refuses it.
            fsimage->fd = zfile_fopen(fsimage->name, "rb");
            image->read_only = 1;
        }
    }
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Cannot open file `%s'.", fsimage->name);
        return -1;
    }
    if (fsimage_probe(image) == 0) {
        return 0;
    }
    zfile_fclose(fsimage->fd);
    fsimage->fd = nullptr;
    fsimage_error_info_destroy(image);
    log_message(fsimage_log, "Unknown disk image `%s'.", fsimage->name);
    return -1;
}

int fsimage_close(disk_image_t *image)
{
    fsimage_media_t *fsimage = media_of(image);
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Cannot close file `%s'.", fsimage->name);
        return -1;
    }
    // A packed image is packed again here: its failure is a lost write, not a quiet success.
    int rc = zfile_fclose(fsimage->fd) == 0 ? 0 : -1;
    // Cleared even when closing failed, since the handle is gone either way; a second close then
    // logs an error and returns -1.
    fsimage->fd = nullptr;
    fsimage_error_info_destroy(image);
    return rc;
}

// Returns the index of the sector counted from the start of the image, or -1 when the pair does
// not exist for the image's type.
int fsimage_check_sector(const disk_image_t *image, unsigned int track, unsigned int sector)
{
    // Tracks count from 1; the unsigned track - 1 used below would wrap for 0.
    if (track == 0) {
        return -1;
    }
    switch (image->type) {
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_ZVX:
        // The image's own track count: a sector past it would grow the file to a size no probe knows.
        if (track > 42 || track > static_cast<unsigned int>(image->tracks)) {
            return -1;
        }
        return index_1541(track, sector);
    case DISK_IMAGE_TYPE_G64:
        if (track > 42 || track > static_cast<unsigned int>(image->tracks)) {
            return -1;
        }
        return index_1541(track, sector);
    case DISK_IMAGE_TYPE_D71:
        if (track > 70) {
            return -1;
        }
        // The second side repeats the 1541 table after the 683 sectors of the first 35 tracks, so
        // track 36, sector 0 has index 683.
        if (track > 35) {
            int index = index_1541(track - 35, sector);
            return index < 0 ? -1 : index + 683;
        }
        return index_1541(track, sector);
    case DISK_IMAGE_TYPE_D81:
        if (track > 80 || sector >= 40) {
            return -1;
        }
        // Every track has 40 sectors: track 40, sector 0 has index 39 * 40 = 1560.
        return static_cast<int>((track - 1) * 40 + sector);
    case DISK_IMAGE_TYPE_D67:
        if (track > 35) {
            return -1;
        }
        return index_on_map(DISK_IMAGE_TYPE_D67, track, sector);
    case DISK_IMAGE_TYPE_D80:
        if (track > 77) {
            return -1;
        }
        return index_on_map(DISK_IMAGE_TYPE_D80, track, sector);
    case DISK_IMAGE_TYPE_D82:
        if (track > 154) {
            return -1;
        }
        // As on the D71, the second side repeats the first, here the D80 table with 2083 sectors
        // on 77 tracks. Track 78, sector 0 has index 2083.
        if (track > 77) {
            int index = index_on_map(DISK_IMAGE_TYPE_D80, track - 77, sector);
            return index < 0 ? -1 : index + 2083;
        }
        return index_on_map(DISK_IMAGE_TYPE_D80, track, sector);
    default:
        return -1;
    }
}

// Returns 0, a positive DOS status (74 without an open file, 66 for a bad track or sector, or the
// code recorded for the sector), or -1 when the read itself fails.
int fsimage_read_sector(const disk_image_t *image, BYTE *buf, unsigned int track, unsigned int sector)
{
    fsimage_media_t *fsimage = media_of(image);
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Attempt to read without disk image.");
        return 74;
    }
    if (image->type == DISK_IMAGE_TYPE_G64) {
        return fsimage_gcr_read_sector(image, buf, track, sector) < 0 ? -1 : 0;
    }
    if (!sector_format(image->type)) {
        log_error(fsimage_log, "Unknown disk image type %i.  Cannot read sector.", image->type);
        return -1;
    }
    int index = disk_image_check_sector(image, track, sector);
    if (index < 0) {
        log_error(fsimage_log, "Track %i, Sector %i out of bounds.", track, sector);
        return 66;
    }
    if (fseek(fsimage->fd, sector_offset(image, index), SEEK_SET) != 0
        || fread(buf, 1, 256, fsimage->fd) != 256) {
        log_error(fsimage_log, "Error reading T:%i S:%i from disk image.", track, sector);
        return -1;
    }
    if (fsimage->error_info == nullptr) {
        return 0;
    }
    // The buffer is already filled here, so a caller gets the sector's data together with its
    // recorded error.
    return error_info_code(fsimage->error_info[index]);
}

// Unlike reading, every failure is -1 and no DOS status is returned.
int fsimage_write_sector(const disk_image_t *image, const BYTE *buf, unsigned int track, unsigned int sector)
{
    fsimage_media_t *fsimage = media_of(image);
    if (fsimage->fd == nullptr) {
        log_error(fsimage_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(fsimage_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (image->type == DISK_IMAGE_TYPE_G64) {
        return fsimage_gcr_write_sector(image, buf, track, sector) < 0 ? -1 : 0;
    }
    if (!sector_format(image->type)) {
        log_error(fsimage_log, "Unknown disk image.  Cannot write sector.");
        return -1;
    }
    int index = disk_image_check_sector(image, track, sector);
    // The drive-error bytes follow the last track found at open; a raised track count must not
    // write over them.
    bool over_error_info = fsimage->error_info != nullptr && fsimage->error_info_tracks > 0
                           && track > static_cast<unsigned int>(fsimage->error_info_tracks)
                           && (image->type == DISK_IMAGE_TYPE_D64 || image->type == DISK_IMAGE_TYPE_ZVX);
    // With 35 tracks found at open, the error bytes start at 683 * 256 = 174848, exactly where
    // track 36, sector 0 would be written.
    if (index < 0 || over_error_info) {
        log_error(fsimage_log, "Track: %i, Sector: %i out of bounds.", track, sector);
        return -1;
    }
    // Flushing on each write makes a host error show up in this call rather than at close.
    if (fseek(fsimage->fd, sector_offset(image, index), SEEK_SET) != 0
        || fwrite(buf, 1, 256, fsimage->fd) != 256 || fflush(fsimage->fd) != 0) {
        log_error(fsimage_log, "Error writing T:%i S:%i to disk image.", track, sector);
        return -1;
    }
    return 0;
}
