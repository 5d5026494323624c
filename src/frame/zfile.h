#ifndef ZUVO_FRAME_ZFILE_H
#define ZUVO_FRAME_ZFILE_H

#include <cstdio>

// Compression kinds of an open file.
enum {
    COMPR_NONE = 0,
    COMPR_GZIP = 1,
    COMPR_BZIP = 2,
    COMPR_ARCHIVE = 3,
    COMPR_ZIPCODE = 4,
    COMPR_LYNX = 5,
    COMPR_TZX = 6
};

// Close actions.
enum {
    ZFILE_KEEP = 0,
    ZFILE_DEL = 1,
    ZFILE_REQUEST = 2
};

// Opens a file, unpacking gzip, bzip2, archives, zipcode sets, Lynx archives and TZX tapes into a
// temporary file first; a written gzip or bzip2 file is packed again by zfile_fclose.
FILE *zfile_fopen(const char *name, const char *mode);
int zfile_fclose(FILE *stream);
int zfile_close_action(const char *filename, int action, const char *request_str);
void zfile_shutdown(void);
// The member an archive's listing names for extraction (its first disk, tape or program image,
// or the first part of a zipcode set), read from the listing as the archiver for that archive
// name's extension prints it; null when there is none. The caller frees it.
char *zfile_find_member(FILE *listing, const char *archive_name);

// One sector record of a zipcode file into a 256-byte buffer; 0 on success.
int zipcode_read_sector(FILE *zip_fd, int track, int *sector, char *buf);

// In-process recognisers: 0 when the open file is a zipcode part holding the 20 records of
// track 1 after its 4-byte header, or a Lynx archive with a non-zero directory size.
int zipcode_check_set(FILE *fd);
int lynx_check_archive(FILE *fd);

#endif
