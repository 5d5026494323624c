// Recognising a host file's disk kind by its size or its header, in a fixed order.

#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/fsimage.h"
#include "storage/gcr.h"

namespace {

log_t probe_log = LOG_DEFAULT;

// Sectors on 35 tracks; probe_d64 adds 17 for each further track.
constexpr unsigned int d64_base_sectors = 683;
constexpr long d67_size = 176640;
constexpr long d71_size = 349696;
// One error byte per sector is added: 349696 + 1366 = 351062.
constexpr long d71_size_error = 351062;
constexpr long d81_size = 819200;
// 819200 + 3200, again one byte for each sector.
constexpr long d81_size_error = 822400;
constexpr long d80_size = 533248;
constexpr long d82_size = 1066496;

constexpr BYTE zvx_magic[4] = { 0x43, 0x15, 0x41, 0x64 };

fsimage_media_t *media_of(const disk_image_t *image)
{
    return static_cast<fsimage_media_t *>(image->media);
}

// Returns -1 if the end cannot be reached or told. Otherwise the stream is left at the start of
// the file.
long file_length(FILE *fd)
{
    if (fseek(fd, 0, SEEK_END) != 0) {
        return -1;
    }
    long length = ftell(fd);
    rewind(fd);
    return length;
}

void recognised(const disk_image_t *image, const char *name)
{
    log_verbose("%s disk image recognised: %s, %d tracks%s", name, media_of(image)->name, image->tracks,
                image->read_only ? " (read only)." : ".");
}

// Reads count error bytes at offset into a newly created buffer. If the read falls short the
// buffer is dropped again, so partly filled error info is never kept.
bool read_error_info(disk_image_t *image, long offset, size_t count)
{
    fsimage_error_info_create(image);
    fsimage_media_t *fsimage = media_of(image);
    if (fseek(fsimage->fd, offset, SEEK_SET) != 0 || fread(fsimage->error_info, 1, count, fsimage->fd) != count) {
        fsimage_error_info_destroy(image);
        return false;
    }
    return true;
}

// Reads 256-byte blocks to the end. Counts of full blocks the kind accepts: `expected`, or
// `alternative` full blocks followed by a partial one; above `limit` the file is too large.
bool read_blocks(FILE *fd, unsigned int expected, unsigned int alternative, unsigned int limit,
                 const char *too_large)
{
    // Reading to the end checks that the blocks can really be read, beyond the size match made by
    // the caller.
    rewind(fd);
    BYTE block[256];
    unsigned int full = 0;
    size_t last = 0;
    for (;;) {
        last = fread(block, 1, sizeof block, fd);
        // A short count ends the loop; last then tells a clean end (0) from a partial block.
        if (last != sizeof block) {
            break;
        }
        if (++full > limit) {
            log_error(probe_log, "%s", too_large);
            return false;
        }
    }
    if (full == expected && last == 0) {
        return true;
    }
    // Covers a D81 with error bytes: 822400 bytes are 3212 full blocks and 128 bytes more, since
    // the 3200 error bytes do not fill whole blocks.
    if (alternative != 0 && full == alternative && last != 0) {
        return true;
    }
    log_error(probe_log, "Cannot read block %d.", full);
    return false;
}

// Tries 35 to 42 tracks, each with and without an error byte per sector, until the length fits. 35
// tracks give 683 * 256 = 174848 or 683 * 257 = 175531 bytes; 40 tracks give 768 sectors and
// 196608 or 197376 bytes. Returns -1 if no size fits or the file cannot be read.
int probe_d64(disk_image_t *image, long length)
{
    fsimage_media_t *fsimage = media_of(image);
    for (int tracks = 35; tracks <= 42; tracks++) {
        const unsigned int sectors = d64_base_sectors + 17 * static_cast<unsigned int>(tracks - 35);
        for (int with_error = 0; with_error <= 1; with_error++) {
            const long size = static_cast<long>(sectors) * (with_error ? 257 : 256);
            if (length != size) {
                continue;
            }
            image->type = DISK_IMAGE_TYPE_D64;
            image->tracks = tracks;
            rewind(fsimage->fd);
            BYTE block[4096];
            long left = length;
            // Reads the whole file once, error bytes included, before the old error info is given
            // up. The last piece may be shorter than the buffer.
            while (left > 0) {
                const size_t want = left > static_cast<long>(sizeof block) ? sizeof block : static_cast<size_t>(left);
                if (fread(block, 1, want, fsimage->fd) != want) {
                    log_error(probe_log, "Cannot read D64 image.");
                    return -1;
                }
                left -= static_cast<long>(want);
            }
            fsimage_error_info_destroy(image);
            if (with_error) {
                // Error bytes start right behind the last sector, at sectors * 256.
                if (!read_error_info(image, static_cast<long>(sectors) * 256, sectors)) {
                    return -1;
                }
                fsimage->error_info_tracks = tracks;
            }
            recognised(image, "D64");
            return 0;
        }
    }
    return -1;
}

// Accepts one size only, 690 * 256 = 176640, and passes 0 as there is no alternative block count.
int probe_d67(disk_image_t *image, long length)
{
    if (length != d67_size) {
        return -1;
    }
    image->type = DISK_IMAGE_TYPE_D67;
    image->tracks = 35;
    if (!read_blocks(media_of(image)->fd, 690, 0, 690, "Disk image too large")) {
        return -1;
    }
    fsimage_error_info_destroy(image);
    recognised(image, "D67");
    return 0;
}

// Both sizes hold 1366 sectors, twice those of a 35-track D64, numbered as 70 tracks. The longer
// one has its error bytes at d71_size.
int probe_d71(disk_image_t *image, long length)
{
    if (length != d71_size && length != d71_size_error) {
        return -1;
    }
    image->type = DISK_IMAGE_TYPE_D71;
    image->tracks = 70;
    FILE *fd = media_of(image)->fd;
    rewind(fd);
    BYTE block[256];
    for (unsigned int i = 0; i < 1366; i++) {
        if (fread(block, 1, sizeof block, fd) != sizeof block) {
            log_error(probe_log, "Cannot read block %d.", i);
            return -1;
        }
    }
    // Old error info goes first, so an image without error bytes ends up with none.
    fsimage_error_info_destroy(image);
    if (length == d71_size_error && !read_error_info(image, d71_size, 1366)) {
        return -1;
    }
    recognised(image, "D71");
    return 0;
}

// Shared check for kinds told by size alone. A size_alt or alternative of 0 means the kind has no
// second form. The sizes are in bytes, while blocks, alternative and limit count 256-byte blocks.
int probe_sized(disk_image_t *image, long length, long size, long size_alt, int type, int tracks,
                unsigned int blocks, unsigned int alternative, unsigned int limit, const char *name)
{
    if (length != size && (size_alt == 0 || length != size_alt)) {
        return -1;
    }
    image->type = type;
    image->tracks = tracks;
    if (!read_blocks(media_of(image)->fd, blocks, alternative, limit, "Disk image too large.")) {
        return -1;
    }
    // A D81's trailing error bytes are not used.
    fsimage_error_info_destroy(image);
    recognised(image, name);
    return 0;
}

// Recognises a G64 by its signature, then checks version, half-track count and track size. A
// missing signature is no error and is not logged; a bad value behind a good signature is.
int probe_g64(disk_image_t *image)
{
    FILE *fd = media_of(image)->fd;
    BYTE header[32];
    rewind(fd);
    if (fread(header, 1, sizeof header, fd) != sizeof header) {
        log_error(probe_log, "Cannot read image header.");
        return -1;
    }
    if (memcmp(header, "GCR-1541", 8) != 0) {
        return -1;
    }
    if (header[8] != 0) {
        log_error(probe_log, "Import GCR: Unknown GCR image version %i.", header[8]);
        return -1;
    }
    if (header[9] < 70 || header[9] > 84) {
        log_error(probe_log, "Import GCR: Invalid number of tracks (%i).", header[9]);
        return -1;
    }
    // Low byte first. Buffers and records are laid out for NUM_MAX_BYTES_TRACK, so no other size
    // is accepted.
    const int max_track_size = header[10] | (header[11] << 8);
    if (max_track_size != NUM_MAX_BYTES_TRACK) {
        log_error(probe_log, "Import GCR: Invalid track field number %i.", max_track_size);
        return -1;
    }
    image->type = DISK_IMAGE_TYPE_G64;
    // Full tracks from half tracks: 84 gives 42 and 70 gives 35. This must be set before the load
    // below, because read_tables takes its entry count from it.
    image->tracks = header[9] / 2;
    fsimage_error_info_destroy(image);
    // The disk is loaded only if a GCR buffer is attached. Without one, tracks are read from the
    // file when asked for.
    if (image->gcr != nullptr && fsimage_read_gcr_image(image) < 0) {
        return -1;
    }
    recognised(image, "GCR");
    return 0;
}

// Needs a full 64-byte header with the four magic bytes and at most 42 tracks in byte 7. A
// mismatch returns -1 without a message.
int probe_zvx(disk_image_t *image)
{
    FILE *fd = media_of(image)->fd;
    BYTE header[64];
    rewind(fd);
    if (fread(header, 1, sizeof header, fd) != sizeof header || memcmp(header, zvx_magic, 4) != 0
        || header[7] > 42) {
        return -1;
    }
    image->type = DISK_IMAGE_TYPE_ZVX;
    image->tracks = header[7];
    fsimage_error_info_destroy(image);
    recognised(image, "ZVX");
    return 0;
}

} // namespace

void fsimage_probe_init(void)
{
    probe_log = log_open("Filesystem Image Probe");
}

// Sets type, tracks and error info of an image whose file is already open. Returns 0 for the first
// kind that fits, else -1; after a failure type and tracks may hold values from a kind that
// matched by size but could not be read.
int fsimage_probe(disk_image_t *image)
{
    const long length = file_length(media_of(image)->fd);
    if (length < 0) {
        return -1;
    }
    // The chain stops at the first success. Kinds known by size come before those known by header,
    // so a file whose length fits a sized kind is taken as that kind, whatever its first bytes
    // are.
    if (probe_d64(image, length) == 0 || probe_d67(image, length) == 0 || probe_d71(image, length) == 0
        || probe_sized(image, length, d81_size, d81_size_error, DISK_IMAGE_TYPE_D81, 80, 3200, 3212, 3213, "D81") == 0
        || probe_sized(image, length, d80_size, 0, DISK_IMAGE_TYPE_D80, 77, 2083, 0, 2089, "D80") == 0
        || probe_sized(image, length, d82_size, 0, DISK_IMAGE_TYPE_D82, 154, 4166, 0, 4172, "D82") == 0
        || probe_g64(image) == 0 || probe_zvx(image) == 0) {
        return 0;
    }
    return -1;
}
