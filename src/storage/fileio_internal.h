#ifndef ZUVO_STORAGE_FILEIO_INTERNAL_H
#define ZUVO_STORAGE_FILEIO_INTERNAL_H

// What the file layer's three modules share. `confine` bounds every host name to the directory.

#include <string>

#include "storage/fileio.h"

fileio_file_t *p00_open_in(const char *file_name, const char *path, unsigned int command, unsigned int type,
                           bool confine);
fileio_file_t *cbmfile_open_in(const char *file_name, const char *path, unsigned int command, unsigned int type,
                               bool confine);

// path "/" name, or the name alone without a path.
std::string fileio_join(const char *path, const char *name);
// The record of an open host file; takes the name (PETSCII, copied).
fileio_file_t *fileio_record(const char *name, unsigned int length, unsigned int type, unsigned int format,
                             rawfile_file_t *rawfile);

#endif
