/*
 * Opens T64 tape images and reads the files listed in their directory. t64_open checks the
 * signature and loads the header and every directory slot into memory, so the seek functions move
 * through that table without touching the image. They share current_file_number, the chosen slot,
 * and current_file_seek_position, the bytes already read from it. t64_read uses both to find the
 * data in the image, so a file has to be chosen before the first read.
 */
#include "storage/t64.h"

#include <cstring>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/zfile.h"
#include "storage/imagecontents.h"

namespace {

// Only as many bytes as each text has are compared, so anything may follow it in the 32-byte magic
// field.
const char *const signatures[] = { "C64 tape image file", "C64S tape file", "C64S tape image file" };

// Low byte first: $01 $08 gives $0801.
WORD get_word(const BYTE *p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Each byte is widened before the shift; shifted by 24 as a plain int, a byte of $80 or more would
// reach the sign bit.
DWORD get_dword(const BYTE *p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16)
           | (static_cast<DWORD>(p[3]) << 24);
}

bool read_header(FILE *fd, t64_header_t *hdr)
{
    BYTE buf[T64_HDR_SIZE];
    if (fread(buf, 1, sizeof buf, fd) != sizeof buf) {
        return false;
    }
    bool known = false;
    for (const char *sig : signatures) {
        if (memcmp(buf, sig, strlen(sig)) == 0) {
            known = true;
            break;
        }
    }
    if (!known) {
        return false;
    }
    memcpy(hdr->magic, buf, sizeof hdr->magic);
    hdr->version = get_word(buf + 32);
    hdr->num_entries = get_word(buf + 34);
    // Done before the comparison below, so an image with 0 slots and 1 used still opens.
    if (hdr->num_entries == 0) {
        hdr->num_entries = 1;
    }
    hdr->num_used = get_word(buf + 36);
    if (hdr->num_used > hdr->num_entries) {
        return false;
    }
    memcpy(hdr->description, buf + 40, T64_DESCRIPTION_LEN);
    return true;
}

bool read_record(FILE *fd, t64_file_record_t *rec)
{
    BYTE buf[T64_REC_SIZE];
    if (fread(buf, 1, sizeof buf, fd) != sizeof buf) {
        return false;
    }
    rec->entry_type = buf[0];
    rec->cbm_type = buf[1];
    rec->start_addr = get_word(buf + 2);
    rec->end_addr = get_word(buf + 4);
    rec->contents = get_dword(buf + 8);
    memcpy(rec->cbm_name, buf + 16, T64_NAME_LEN);
    return true;
}

// Does not close fd; callers do that first. After a failed open, file_name and perhaps
// file_records are still null here.
void t64_free(t64_t *t64)
{
    lib_free(t64->file_name);
    lib_free(t64->file_records);
    lib_free(t64);
}

} // namespace

t64_t *t64_open(const char *name, int *read_only)
{
    FILE *fd = zfile_fopen(name, "rb");
    if (fd == nullptr) {
        return nullptr;
    }
    *read_only = 1;
    t64_t *t64 = static_cast<t64_t *>(lib_calloc(1, sizeof(t64_t)));
    t64->fd = fd;
    // The zeroed handle would otherwise point at slot 0 as if it had been chosen.
    t64->current_file_number = -1;
    if (!read_header(fd, &t64->header)) {
        zfile_fclose(fd);
        t64_free(t64);
        return nullptr;
    }
    const unsigned int slots = t64->header.num_entries;
    t64->file_records = static_cast<t64_file_record_t *>(lib_calloc(slots, sizeof(t64_file_record_t)));
    for (unsigned int i = 0; i < slots; i++) {
        if (!read_record(fd, &t64->file_records[i])) {
            zfile_fclose(fd);
            t64_free(t64);
            return nullptr;
        }
    }
    t64->file_name = lib_stralloc(name);
    return t64;
}

int t64_close(t64_t *t64)
{
    int rc = 0;
    if (t64->fd != nullptr) {
        rc = zfile_fclose(t64->fd);
        t64->fd = nullptr;
    }
    t64_free(t64);
    return rc;
}

int t64_seek_start(t64_t *t64)
{
    if (t64 == nullptr || t64->header.num_entries == 0) {
        return -1;
    }
    t64->current_file_number = 0;
    t64->current_file_seek_position = 0;
    return 0;
}

int t64_seek_to_file(t64_t *t64, int file_number)
{
    if (t64 == nullptr || file_number < 0 || file_number >= t64->header.num_entries) {
        return -1;
    }
    t64->current_file_number = file_number;
    t64->current_file_seek_position = 0;
    return 0;
}

// Looks for the next slot of type 1. With types 1, 0, 1 and slot 0 current it returns 2; called
// again, it returns 0 with allow_rewind and -1 without. A failed search leaves the current slot
// and its read position as they were.
int t64_seek_to_next_file(t64_t *t64, unsigned int allow_rewind)
{
    if (t64 == nullptr) {
        return -1;
    }
    const int slots = t64->header.num_entries;
    int n = t64->current_file_number < 0 ? 0 : t64->current_file_number + 1;
    bool rewound = false;
    for (;;) {
        if (n >= slots) {
            // One wrap at most, or a directory with no type 1 slot would loop forever.
            if (!allow_rewind || rewound) {
                return -1;
            }
            rewound = true;
            n = 0;
            continue;
        }
        if (t64->file_records[n].entry_type == 1) {
            t64->current_file_number = n;
            t64->current_file_seek_position = 0;
            return n;
        }
        n++;
    }
}

t64_file_record_t *t64_get_current_file_record(t64_t *t64)
{
    if (t64->current_file_number < 0) {
        log_error(LOG_DEFAULT, "T64: Negative file number.");
        return nullptr;
    }
    if (t64->current_file_number >= t64->header.num_entries) {
        return nullptr;
    }
    return &t64->file_records[t64->current_file_number];
}

int t64_get_header(t64_t *t64, struct image_contents_s *contents)
{
    memcpy(contents->name, t64->header.description, IMAGE_CONTENTS_NAME_LEN);
    contents->name[IMAGE_CONTENTS_NAME_LEN] = 0;
    return 0;
}

int t64_read(t64_t *t64, BYTE *buf, int size)
{
    if (t64 == nullptr || t64->fd == nullptr || t64->current_file_number < 0
        || t64->current_file_number >= t64->header.num_entries || size < 0) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    const t64_file_record_t *rec = &t64->file_records[t64->current_file_number];
    // Taken modulo 65536, so start $C000 with end $0000 gives $4000 bytes. Equal addresses give 0,
    // and the read then returns -1.
    const int length = static_cast<WORD>(rec->end_addr - rec->start_addr);
    const int done = t64->current_file_seek_position;
    if (done >= length) {
        return -1;
    }
    // The position is worked out afresh for each read, so the seek functions need not move the
    // file.
    if (fseek(t64->fd, static_cast<long>(rec->contents) + done, SEEK_SET) != 0) {
        return -1;
    }
    // Clips the request to the file: with 250 bytes, 200 done and 100 wanted, 50 are read.
    const size_t want = static_cast<size_t>(size < length - done ? size : length - done);
    const size_t got = fread(buf, 1, want, t64->fd);
    t64->current_file_seek_position += static_cast<int>(got);
    return static_cast<int>(got);
}
