#ifndef ZUVO_STORAGE_T64_H
#define ZUVO_STORAGE_T64_H

// T64 tape archives: a directory of files with load addresses, served straight to the Kernal.

#include <cstdio>

#include "frame/types.h"

struct image_contents_s;

#define T64_HDR_SIZE 64
#define T64_REC_SIZE 32
#define T64_NAME_LEN 16
#define T64_DESCRIPTION_LEN 24

typedef struct t64_header_s {
    BYTE magic[32];
    WORD version;
    WORD num_entries;   // directory slots; 0 in the file reads as 1
    WORD num_used;
    BYTE description[T64_DESCRIPTION_LEN];
} t64_header_t;

typedef struct t64_file_record_s {
    int entry_type;     // 1 a normal tape file
    BYTE cbm_name[T64_NAME_LEN];
    BYTE cbm_type;
    WORD start_addr;
    WORD end_addr;      // exclusive
    DWORD contents;     // offset of the data in the image file
} t64_file_record_t;

typedef struct t64_s {
    char *file_name;
    FILE *fd;
    t64_header_t header;
    t64_file_record_t *file_records;
    int current_file_number;      // -1: none
    int current_file_seek_position;
} t64_t;

t64_t *t64_open(const char *name, int *read_only);
int t64_close(t64_t *t64);
int t64_seek_start(t64_t *t64);
int t64_seek_to_file(t64_t *t64, int file_number);
int t64_seek_to_next_file(t64_t *t64, unsigned int allow_rewind);
t64_file_record_t *t64_get_current_file_record(t64_t *t64);
int t64_get_header(t64_t *t64, struct image_contents_s *contents);
int t64_read(t64_t *t64, BYTE *buf, int size);

#endif
