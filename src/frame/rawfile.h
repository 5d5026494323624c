#ifndef ZUVO_FRAME_RAWFILE_H
#define ZUVO_FRAME_RAWFILE_H

#include <cstdio>
#include <sys/types.h>

struct filereplace_s;

// A host file opened for the file-system device. A file opened for writing goes to a temporary
// file beside its name and takes that name only when every write and the close succeeded.
struct rawfile_file_t {
    FILE *fd;
    char *name;
    char *path;
    unsigned int read_only;
    struct filereplace_s *replace;  // set while writing
    int write_errno;                // of the first write that failed, 0 while none has
};

enum {
    FILEIO_COMMAND_READ = 0,
    FILEIO_COMMAND_WRITE = 1,
    FILEIO_COMMAND_APPEND = 2,
    FILEIO_COMMAND_APPEND_READ = 3
};

// File-level status codes of the rename and remove operations.
enum {
    FILEIO_FILE_OK = 0,
    FILEIO_FILE_NOT_FOUND = 1,
    FILEIO_FILE_PERMISSION = 3,
    FILEIO_FILE_SCRATCHED = 4
};

rawfile_file_t *rawfile_open(const char *file_name, const char *path, unsigned int command);
// 0, or -1 with errno when a write or the close failed: a file opened for writing then keeps
// its old contents (or stays absent).
int rawfile_destroy(rawfile_file_t *file);
unsigned int rawfile_read(rawfile_file_t *file, void *buf, unsigned int len);
unsigned int rawfile_write(rawfile_file_t *file, const void *buf, unsigned int len);
int rawfile_seek_set(rawfile_file_t *file, off_t offset);
off_t rawfile_get_bytes_left(rawfile_file_t *file);
unsigned int rawfile_ferror(rawfile_file_t *file);
unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path);
unsigned int rawfile_remove(const char *src_name, const char *path);

#endif
