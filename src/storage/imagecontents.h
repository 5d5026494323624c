#ifndef ZUVO_STORAGE_IMAGECONTENTS_H
#define ZUVO_STORAGE_IMAGECONTENTS_H

// The directory of a disk or a tape as one record, and its text in the form of a disk listing.

#include <cstddef>

#include "frame/types.h"

#define IMAGE_CONTENTS_NAME_LEN 16
#define IMAGE_CONTENTS_ID_LEN 5
#define IMAGE_CONTENTS_TYPE_LEN 5

typedef struct image_contents_file_list_s {
    BYTE name[IMAGE_CONTENTS_NAME_LEN + 1];
    BYTE type[IMAGE_CONTENTS_TYPE_LEN + 1];
    int size;
    struct image_contents_file_list_s *prev;
    struct image_contents_file_list_s *next;
} image_contents_file_list_t;

typedef struct image_contents_s {
    BYTE name[IMAGE_CONTENTS_NAME_LEN + 1];
    BYTE id[IMAGE_CONTENTS_ID_LEN + 2];
    int blocks_free; // -1: the source gives no count
    image_contents_file_list_t *file_list;
} image_contents_t;

typedef struct image_contents_screencode_s {
    BYTE *line;
    unsigned int length;
    struct image_contents_screencode_s *next;
} image_contents_screencode_t;

image_contents_t *image_contents_new(void);
void image_contents_destroy(image_contents_t *contents);
// Appends an entry at the end of the list and returns it.
image_contents_file_list_t *image_contents_file_add(image_contents_t *contents);

char *image_contents_to_string(const image_contents_t *contents, unsigned int convert);
char *image_contents_file_to_string(const image_contents_file_list_t *entry, unsigned int convert);
// The n-th entry's name (from 1), or none; the record is freed in every case.
char *image_contents_filename_by_number(image_contents_t *contents, unsigned int file_index);

image_contents_screencode_t *image_contents_screen_lines(const image_contents_t *contents);
void image_contents_screen_lines_destroy(image_contents_screencode_t *lines);

image_contents_t *tapecontents_read(const char *file_name);

// A disk's directory from its blocks. By what serves the unit: a real drive's own listing, the
// unit's disk when it is a raw block device, else the image file named.
struct vdrive_s;
image_contents_t *diskcontents_read(const char *file_name, unsigned int unit);
image_contents_t *diskcontents_read_unit8(const char *file_name);
image_contents_t *diskcontents_read_unit9(const char *file_name);
image_contents_t *diskcontents_read_unit10(const char *file_name);
image_contents_t *diskcontents_read_unit11(const char *file_name);
// The image file opened read-only for the purpose.
image_contents_t *diskcontents_filesystem_read(const char *file_name);
// The disk of a virtual drive; a drive opened for the purpose (not a unit's) is closed after it.
image_contents_t *diskcontents_block_read(struct vdrive_s *vdrive);

// A real drive's directory through the bus library.
image_contents_t *diskcontents_iec_read(unsigned int unit);
// The listing a drive sends for "$", parsed as the BASIC program it is; none for an empty stream.
image_contents_t *diskcontents_iec_parse(const BYTE *buffer, size_t length);

#endif
