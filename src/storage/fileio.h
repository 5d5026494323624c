#ifndef ZUVO_STORAGE_FILEIO_H
#define ZUVO_STORAGE_FILEIO_H

// Host files as CBM files. A raw file's host name is its CBM name in ASCII; a P00 file carries
// its CBM name in a 26-byte "C64File" header and its type in the extension letter of an 8.3 host
// name (.P00 .. .P99, .S00, ...). One interface serves both formats.

#include "frame/rawfile.h"
#include "frame/types.h"

// Format flags: which formats take part (P00 is tried first).
#define FILEIO_FORMAT_RAW 1
#define FILEIO_FORMAT_P00 2

// Low four bits: the access (FILEIO_COMMAND_READ .. _APPEND_READ); this bit says the name is a
// host file name already.
#define FILEIO_COMMAND_MASK 0x0f
#define FILEIO_COMMAND_FSNAME 0x10
// A write open of a CBM name that a P00 file already holds replaces that file; without this bit
// it fails with errno EEXIST. A raw write always replaces (create or truncate).
#define FILEIO_COMMAND_REPLACE 0x20

// Rename: the new name exists (besides the FILEIO_FILE_* codes of frame/rawfile.h).
#define FILEIO_FILE_EXISTS 2

typedef struct fileio_info_s {
    char *name;                  // the CBM name, PETSCII, zero-terminated
    unsigned int length;
    unsigned int type;           // CBMDOS_FT_*
    unsigned int format;         // FILEIO_FORMAT_RAW or FILEIO_FORMAT_P00
    rawfile_file_t *rawfile;
} fileio_file_t;

// A directory given here bounds the file: a host name (or the symbolic link it is) that resolves
// outside that directory is not opened. Without one (a host name with FILEIO_COMMAND_FSNAME),
// the name's own directory is used unbounded: the user named the file.
fileio_file_t *fileio_open(const char *file_name, const char *path, unsigned int format, unsigned int command,
                           unsigned int type);
// 0, or -1 with errno when a write or the close failed; a file opened for writing is then
// removed, and a file it was to replace keeps its old contents.
int fileio_close(fileio_file_t *info);
unsigned int fileio_read(fileio_file_t *info, BYTE *buf, unsigned int len);
unsigned int fileio_write(fileio_file_t *info, const BYTE *buf, unsigned int len);
unsigned int fileio_ferror(fileio_file_t *info);
unsigned int fileio_get_bytes_left(fileio_file_t *info);
// FILEIO_FILE_SCRATCHED, FILEIO_FILE_NOT_FOUND, or FILEIO_FILE_PERMISSION for a locked file.
unsigned int fileio_scratch(const char *file_name, const char *path, unsigned int format);
// FILEIO_FILE_OK, _NOT_FOUND, FILEIO_FILE_EXISTS or _PERMISSION.
unsigned int fileio_rename(const char *src_name, const char *dest_name, const char *path, unsigned int format);

fileio_file_t *p00_open(const char *file_name, const char *path, unsigned int command, unsigned int type);
int p00_close(fileio_file_t *info);
unsigned int p00_read(fileio_file_t *info, BYTE *buf, unsigned int len);
unsigned int p00_write(fileio_file_t *info, const BYTE *buf, unsigned int len);
unsigned int p00_ferror(fileio_file_t *info);
unsigned int p00_get_bytes_left(fileio_file_t *info);
unsigned int p00_scratch(const char *file_name, const char *path);
unsigned int p00_rename(const char *src_name, const char *dest_name, const char *path);
// 1 when the host name ends in "." plus a type letter (D S P U R, either case) and two digits.
int p00_is_p00_name(const char *host_name);
// The host name a new P00 file of this CBM name and type gets in path (HELLO WORLD -> HELLWRLD.P00,
// then .P01 ...); null when all 100 are taken. The caller frees it.
char *p00_host_name(const char *cbm_name, unsigned int type, const char *path);

fileio_file_t *cbmfile_open(const char *file_name, const char *path, unsigned int command, unsigned int type);
int cbmfile_close(fileio_file_t *info);
unsigned int cbmfile_read(fileio_file_t *info, BYTE *buf, unsigned int len);
unsigned int cbmfile_write(fileio_file_t *info, const BYTE *buf, unsigned int len);
unsigned int cbmfile_ferror(fileio_file_t *info);
unsigned int cbmfile_get_bytes_left(fileio_file_t *info);
unsigned int cbmfile_scratch(const char *file_name, const char *path);
unsigned int cbmfile_rename(const char *src_name, const char *dest_name, const char *path);
// 0 when the CBM name, converted to ASCII, is no plain host name: it holds "/" or a byte below
// $20, or is "." or "..". Raw operations refuse such names.
int cbmfile_name_valid(const char *file_name);

// 1 when path/name, if it exists, resolves (through every symbolic link) inside path; a name
// that does not exist yet counts as inside, a link that leads nowhere does not.
int fileio_inside(const char *path, const char *name);

// 1 when path/name exists and the user may not write it: the "$" listing marks it "<", and
// removing it (scratch, RD) is refused.
int fileio_locked(const char *path, const char *name);

#endif
