// One interface over raw and P00 host files.

#include "storage/fileio.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/util.h"
#include "storage/fileio_internal.h"

// Null alone means "no directory"; an empty path would give "/name", a file in the root.
std::string fileio_join(const char *path, const char *name)
{
    return path != nullptr ? std::string(path) + "/" + name : std::string(name);
}

// The extra zeroed byte terminates the name, so exactly length bytes are copied and the source
// needs no terminator. The record keeps the rawfile handle it is given.
fileio_file_t *fileio_record(const char *name, unsigned int length, unsigned int type, unsigned int format,
                             rawfile_file_t *rawfile)
{
    fileio_file_t *info = static_cast<fileio_file_t *>(lib_calloc(1, sizeof(fileio_file_t)));
    info->name = static_cast<char *>(lib_calloc(length + 1, 1));
    memcpy(info->name, name, length);
    info->length = length;
    info->type = type;
    info->format = format;
    info->rawfile = rawfile;
    return info;
}

int fileio_inside(const char *path, const char *name)
{
    const std::string full = fileio_join(path, name);
    struct stat st;
    // lstat looks at the link itself, so a link that leads nowhere counts as existing here, then
    // fails in realpath below and yields 0. Only ENOENT means a free name; another error refuses
    // it.
    if (lstat(full.c_str(), &st) < 0) {
        return errno == ENOENT ? 1 : 0;
    }
    char *dir = realpath(path != nullptr ? path : ".", nullptr);
    char *target = realpath(full.c_str(), nullptr);
    int inside = 0;
    if (dir != nullptr && target != nullptr) {
        const size_t n = strlen(dir);
        // Strictly below: the folder itself and its parent are no files of it.
        if (strcmp(dir, "/") == 0) {
            // The root already ends in "/", so the separator test of the other branch would not
            // fit.
            inside = target[1] != '\0';
        } else {
            // The prefix alone is not enough: with dir "/a/tape", the target "/a/tape2/x" matches
            // seven characters but has "2" where "/" is required.
            inside = strncmp(target, dir, n) == 0 && target[n] == '/';
        }
    }
    // realpath allocates with malloc, so its results go back to free, not lib_free; free accepts
    // null.
    free(dir);
    free(target);
    return inside;
}

// The existence test comes first, so a missing file is not reported as locked.
int fileio_locked(const char *path, const char *name)
{
    const std::string full = fileio_join(path, name);
    return ioutil_access(full.c_str(), IOUTIL_ACCESS_F_OK) == 0 && ioutil_access(full.c_str(), IOUTIL_ACCESS_W_OK) != 0;
}

fileio_file_t *fileio_open(const char *file_name, const char *path, unsigned int format, unsigned int command,
                           unsigned int type)
{
    if (file_name == nullptr) {
        return nullptr;
    }
    // Decided from the caller's path before dir is filled in: a directory split off the file name
    // sets no bounds.
    const bool confine = path != nullptr;
    char *name = nullptr;
    char *dir = nullptr;
    // A host name given without a directory is split into its own directory and name; otherwise
    // the name is passed on whole.
    if ((command & FILEIO_COMMAND_FSNAME) && path == nullptr) {
        util_fname_split(file_name, &dir, &name);
    } else {
        name = lib_stralloc(file_name);
        dir = path != nullptr ? lib_stralloc(path) : nullptr;
    }
    fileio_file_t *info = nullptr;
    if (format & FILEIO_FORMAT_P00) {
        info = p00_open_in(name, dir, command, type, confine);
    }
    if (info == nullptr && (format & FILEIO_FORMAT_RAW)) {
        info = cbmfile_open_in(name, dir, command, type, confine);
    }
    const int err = errno;  // why the open failed, for the caller's DOS status
    lib_free(name);
    lib_free(dir);
    errno = err;
    return info;
}

// An open record holds one format, not a mask of both, so it can be compared directly. Null counts
// as closed.
int fileio_close(fileio_file_t *info)
{
    if (info == nullptr) {
        return 0;
    }
    return info->format == FILEIO_FORMAT_P00 ? p00_close(info) : cbmfile_close(info);
}

// The format chosen at opening picks the reader; a value that matches neither reads as 0 bytes.
unsigned int fileio_read(fileio_file_t *info, BYTE *buf, unsigned int len)
{
    switch (info->format) {
    case FILEIO_FORMAT_RAW: return cbmfile_read(info, buf, len);
    case FILEIO_FORMAT_P00: return p00_read(info, buf, len);
    default: return 0;
    }
}

unsigned int fileio_write(fileio_file_t *info, const BYTE *buf, unsigned int len)
{
    switch (info->format) {
    case FILEIO_FORMAT_RAW: return cbmfile_write(info, buf, len);
    case FILEIO_FORMAT_P00: return p00_write(info, buf, len);
    default: return 0;
    }
}

unsigned int fileio_ferror(fileio_file_t *info)
{
    switch (info->format) {
    case FILEIO_FORMAT_RAW: return cbmfile_ferror(info);
    case FILEIO_FORMAT_P00: return p00_ferror(info);
    default: return 0;
    }
}

unsigned int fileio_get_bytes_left(fileio_file_t *info)
{
    switch (info->format) {
    case FILEIO_FORMAT_RAW: return cbmfile_get_bytes_left(info);
    case FILEIO_FORMAT_P00: return p00_get_bytes_left(info);
    default: return 0;
    }
}

// Only "not found" moves on to the raw file. A locked P00 file thus ends the search with its own
// status, and a raw file of the same name stays untouched.
unsigned int fileio_scratch(const char *file_name, const char *path, unsigned int format)
{
    if (format & FILEIO_FORMAT_P00) {
        unsigned int rc = p00_scratch(file_name, path);
        if (rc != FILEIO_FILE_NOT_FOUND) {
            return rc;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        return cbmfile_scratch(file_name, path);
    }
    return FILEIO_FILE_NOT_FOUND;
}

// Same order as scratch: a P00 result such as FILEIO_FILE_EXISTS is final, and the raw rename is
// tried only if no P00 file has the old name.
unsigned int fileio_rename(const char *src_name, const char *dest_name, const char *path, unsigned int format)
{
    if (format & FILEIO_FORMAT_P00) {
        unsigned int rc = p00_rename(src_name, dest_name, path);
        if (rc != FILEIO_FILE_NOT_FOUND) {
            return rc;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        return cbmfile_rename(src_name, dest_name, path);
    }
    return FILEIO_FILE_NOT_FOUND;
}
