// Host files behind the file-system device.

#include "frame/rawfile.h"

#include <cerrno>
#include <string>

#include "frame/filereplace.h"
#include "frame/ioutil.h"
#include "frame/lib.h"
#include "frame/util.h"

namespace {

// A null path leaves the name as it is, so it may be absolute or relative to the working
// directory.
std::string join(const char *path, const char *name)
{
    return path ? std::string(path) + "/" + name : std::string(name);
}

} // namespace

// A write goes through filereplace; the other commands open the named file directly, with command
// as the index into modes, which is why a command above 3 is refused first. The caller ends either
// kind with rawfile_destroy.
rawfile_file_t *rawfile_open(const char *file_name, const char *path, unsigned int command)
{
    static const char *const modes[] = {"r", "w", "a", "a+"};
    if (file_name == nullptr || command > FILEIO_COMMAND_APPEND_READ) {
        return nullptr;
    }
    const std::string full = join(path, file_name);
    filereplace_t *replace = nullptr;
    FILE *fd;
    if (command == FILEIO_COMMAND_WRITE) {
        // Truncating first would lose the old file to a save that fails part-way.
        replace = filereplace_open(full.c_str());
        fd = filereplace_file(replace);
    } else {
        fd = fopen(full.c_str(), modes[command]);
    }
    if (fd == nullptr) {
        return nullptr;
    }
    rawfile_file_t *file = static_cast<rawfile_file_t *>(lib_malloc(sizeof(rawfile_file_t)));
    file->fd = fd;
    util_fname_split(file_name, &file->path, &file->name);
    file->read_only = 0;
    file->replace = replace;
    file->write_errno = 0;
    return file;
}

// A replacement with a recorded write error is dropped and one without is committed. errno is
// saved ahead of the frees, which could alter it. Null counts as success.
int rawfile_destroy(rawfile_file_t *file)
{
    if (file == nullptr) {
        return 0;
    }
    int rc;
    int err = 0;
    if (file->replace != nullptr) {
        if (file->write_errno != 0) {
            filereplace_abort(file->replace);
            err = file->write_errno;
            rc = -1;
        } else {
            rc = filereplace_commit(file->replace, nullptr);
            err = errno;
        }
    } else {
        rc = fclose(file->fd) == 0 ? 0 : -1;
        err = errno;
    }
    lib_free(file->name);
    lib_free(file->path);
    lib_free(file);
    errno = err;
    return rc;
}

unsigned int rawfile_read(rawfile_file_t *file, void *buf, unsigned int len)
{
    return (unsigned int)fread(buf, 1, len, file->fd);
}

// Records the first failure because rawfile_destroy decides by it, perhaps long after the caller
// saw the short count. EIO stands in when errno was left at 0.
unsigned int rawfile_write(rawfile_file_t *file, const void *buf, unsigned int len)
{
    const size_t done = fwrite(buf, 1, len, file->fd);
    if (done != len && file->write_errno == 0) {
        file->write_errno = errno != 0 ? errno : EIO;
    }
    return (unsigned int)done;
}

int rawfile_seek_set(rawfile_file_t *file, off_t offset)
{
    return fseeko(file->fd, offset, SEEK_SET) < 0 ? -1 : 0;
}

// Seeks to the end and back, so the position is kept: at 4 of 10 bytes the answer is 6. A failure,
// or a position past the end, gives 0.
off_t rawfile_get_bytes_left(rawfile_file_t *file)
{
    // Through the stream, so that buffered writes count.
    off_t pos = ftello(file->fd);
    if (pos < 0 || fseeko(file->fd, 0, SEEK_END) < 0) {
        return 0;
    }
    off_t end = ftello(file->fd);
    fseeko(file->fd, pos, SEEK_SET);
    return end > pos ? end - pos : 0;
}

unsigned int rawfile_ferror(rawfile_file_t *file)
{
    return (unsigned int)ferror(file->fd);
}

unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path)
{
    if (ioutil_rename(join(path, src_name).c_str(), join(path, dst_name).c_str()) < 0) {
        // A failure other than EPERM is also reported as not found.
        return ioutil_errno(IOUTIL_ERRNO_EPERM) ? FILEIO_FILE_PERMISSION : FILEIO_FILE_NOT_FOUND;
    }
    return FILEIO_FILE_OK;
}

// Success is FILEIO_FILE_SCRATCHED, not FILEIO_FILE_OK; a failure for whatever reason reads as not
// found.
unsigned int rawfile_remove(const char *src_name, const char *path)
{
    return ioutil_remove(join(path, src_name).c_str()) < 0 ? FILEIO_FILE_NOT_FOUND : FILEIO_FILE_SCRATCHED;
}
