// Empty disk images of every kind. The new file replaces an existing one only when whole, so a
// failed creation keeps the old image as it was.

#include <cstring>

#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/fsimage.h"

namespace {

log_t create_log = LOG_DEFAULT;

// The first four bytes are the ones probe_zvx compares. Byte 7, the 35, is what it reads back as
// the track count, so it has to agree with the 683 blocks written behind the header.
constexpr BYTE zvx_header_start[10] = { 0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1, 0 };

bool write_zero_blocks(FILE *fd, unsigned int blocks)
{
    static const BYTE block[256] = {};
    for (unsigned int i = 0; i < blocks; i++) {
        if (fwrite(block, 1, sizeof block, fd) != sizeof block) {
            return false;
        }
    }
    return true;
}

} // namespace

void fsimage_create_init(void)
{
    create_log = log_open("Disk Create");
}

// Picks a block count from the type, then writes an optional header and that many zeroed 256-byte
// blocks. Returns 0, or -1 after logging. The type is settled before the replacement is opened, so
// an unknown one touches no file.
int fsimage_create(const char *name, unsigned int type)
{
    unsigned int blocks = 0;
    switch (type) {
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_ZVX:
        // 35 tracks hold 17 * 21 + 7 * 19 + 6 * 18 + 5 * 17 = 683 sectors. A D64 thus gets 683 *
        // 256 = 174848 bytes, a size probe_d64 accepts.
        blocks = 683;
        break;
    case DISK_IMAGE_TYPE_D71:
        blocks = 1366;
        break;
    case DISK_IMAGE_TYPE_D81:
        blocks = 3200;
        break;
    case DISK_IMAGE_TYPE_D67:
        blocks = 690;
        break;
    case DISK_IMAGE_TYPE_D80:
        blocks = 2083;
        break;
    case DISK_IMAGE_TYPE_D82:
        blocks = 4166;
        break;
    // No block count is needed: the template routine lays out header, tables and tracks itself.
    case DISK_IMAGE_TYPE_G64:
        break;
    default:
        log_error(create_log, "Wrong image type.  Cannot create disk image.");
        return -1;
    }

    filereplace_t *out = filereplace_open(name);
    if (out == nullptr) {
        log_error(create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    FILE *fd = filereplace_file(out);
    if (type == DISK_IMAGE_TYPE_ZVX) {
        BYTE header[64] = {};
        memcpy(header, zvx_header_start, sizeof zvx_header_start);
        if (fwrite(header, 1, sizeof header, fd) != sizeof header) {
            log_error(create_log, "Cannot write ZVX header to disk image `%s'.", name);
            filereplace_abort(out);
            return -1;
        }
    }
    if (type == DISK_IMAGE_TYPE_G64) {
        if (fsimage_gcr_create_template(fd, create_log) < 0) {
            filereplace_abort(out);
            return -1;
        }
    } else if (!write_zero_blocks(fd, blocks)) {
        log_error(create_log, "Cannot seek to end of disk image `%s'.", name);
        filereplace_abort(out);
        return -1;
    }
    if (filereplace_commit(out, nullptr) < 0) {
        log_error(create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    return 0;
}
