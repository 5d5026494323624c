// Empty disk images of every kind. The new file is written beside the target and renamed over it
// only when whole, so a failed creation keeps an existing image as it was.

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/fsimage.h"

namespace {

log_t create_log = LOG_DEFAULT;

constexpr BYTE zvx_header_start[10] = { 0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1, 0 };

// A temporary file beside the target that replaces it on commit.
struct replacement {
    std::string target;
    std::string temp;
    FILE *fd = nullptr;

    bool open(const char *path)
    {
        target = path;
        temp = target + ".XXXXXX";
        int fdn = mkstemp(temp.data());
        if (fdn < 0) {
            return false;
        }
        struct stat st;
        mode_t mode;
        if (stat(path, &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(fdn, mode);
        fd = fdopen(fdn, "wb");
        if (fd == nullptr) {
            ::close(fdn);
            unlink(temp.c_str());
            return false;
        }
        return true;
    }

    bool commit()
    {
        bool ok = fflush(fd) == 0 && fsync(fileno(fd)) == 0;
        ok = fclose(fd) == 0 && ok;
        fd = nullptr;
        if (ok && rename(temp.c_str(), target.c_str()) == 0) {
            return true;
        }
        unlink(temp.c_str());
        return false;
    }

    ~replacement()
    {
        if (fd != nullptr) {
            fclose(fd);
            unlink(temp.c_str());
        }
    }
};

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

int fsimage_create(const char *name, unsigned int type)
{
    unsigned int blocks = 0;
    switch (type) {
    case DISK_IMAGE_TYPE_D64:
    case DISK_IMAGE_TYPE_ZVX:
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
    case DISK_IMAGE_TYPE_G64:
        break;
    default:
        log_error(create_log, "Wrong image type.  Cannot create disk image.");
        return -1;
    }

    replacement out;
    if (!out.open(name)) {
        log_error(create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    if (type == DISK_IMAGE_TYPE_ZVX) {
        BYTE header[64] = {};
        memcpy(header, zvx_header_start, sizeof zvx_header_start);
        if (fwrite(header, 1, sizeof header, out.fd) != sizeof header) {
            log_error(create_log, "Cannot write ZVX header to disk image `%s'.", name);
            return -1;
        }
    }
    if (type == DISK_IMAGE_TYPE_G64) {
        if (fsimage_gcr_create_template(out.fd, create_log) < 0) {
            return -1;
        }
    } else if (!write_zero_blocks(out.fd, blocks)) {
        log_error(create_log, "Cannot seek to end of disk image `%s'.", name);
        return -1;
    }
    if (!out.commit()) {
        log_error(create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    return 0;
}
