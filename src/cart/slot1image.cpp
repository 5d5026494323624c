// The slot-1 freezers' RAM image: CRT or raw in, the same form out, through the safe replace.

#include "cart/slot1image.h"

#include <cstring>
#include <memory>

#include "cart/crt.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/util.h"

namespace {

// A null and an empty name both mean that no file is set.
bool named(const char *name)
{
    return name != nullptr && name[0] != '\0';
}

// One CHIP packet of size bytes after the header, into data; the file is the caller's to close.
int read_packet(FILE *fd, BYTE *data, size_t size)
{
    crt_chip_header_t chip;
    return crt_read_chip_header(fd, &chip) < 0 || crt_read_chip(fd, data, (unsigned int)size) < 0 ? -1 : 0;
}

int read_crt_file(const char *name, BYTE *data, size_t size)
{
    FILE *fd = fopen(name, "rb");
    if (fd == nullptr) {
        return -1;
    }
    BYTE header[CRT_HEADER_LEN];
    if (crt_read_header(fd, header) < 0) {
        // Closing it here too would close it twice. Past this point the file is ours to close.
        return -1;  // closed by the reader
    }
    int r = read_packet(fd, data, size);
    fclose(fd);
    return r;
}

}  // namespace

// The image's size must be set before the call, as it decides how much is allocated.
int slot1image_alloc(slot1image_t *s)
{
    if (s->image.ram != nullptr) {
        return 0;
    }
    return cartimage_open(&s->image, s->image.size);
}

// The RAM must be allocated by now, since a good read is copied into it.
int slot1image_load(slot1image_t *s, const char *name)
{
    cartimage_t &img = s->image;
    if (!named(name)) {
        return 0;
    }
    const ramexp_texts_t *t = img.texts;
    log_message(img.log, t->reading, name);
    // Read into a buffer of its own first, so a file that breaks off halfway does not spoil the
    // RAM.
    std::unique_ptr<BYTE[]> data(new BYTE[img.size]);
    int crt = crt_getid(name);
    // The type is signed but the file's id is not: -2 is compared as 65534. A CRT file of this
    // type that fails to read is not tried as a raw image.
    if (crt >= 0 && crt == (s->crt_type & 0xffff)) {
        if (read_crt_file(name, data.get(), img.size) == 0) {
            memcpy(img.ram, data.get(), img.size);
            s->kind = SLOT1IMAGE_CRT;
            img.loaded = 1;
            return 0;
        }
    } else if (util_file_load(name, data.get(), img.size, UTIL_FILE_LOAD_SKIP_ADDRESS) == 0) {
        memcpy(img.ram, data.get(), img.size);
        s->kind = SLOT1IMAGE_RAW;
        img.loaded = 1;
        return 0;
    }
    log_error(img.log, t->reading_failed, name);
    s->kind = SLOT1IMAGE_RAW;
    // Keeps slot1image_drop from writing the RAM over a file that was not read.
    img.loaded = 0;
    // A file that is there belongs to the user: never replaced by one made from the RAM.
    if (util_file_exists(name)) {
        return 0;
    }
    if (slot1image_bin_save(s, name) < 0) {
        log_error(img.log, t->creating_failed, name);
        return -1;
    }
    // The new file now matches the RAM and was saved raw, so a later drop may write it back.
    img.loaded = 1;
    return 0;
}

void slot1image_drop(slot1image_t *s, const char *name, int write)
{
    cartimage_t &img = s->image;
    if (img.ram == nullptr) {
        return;
    }
    if (named(name) && write && img.loaded) {
        log_message(img.log, img.texts->writing, name);
        if (slot1image_flush(s, name) < 0) {
            log_error(img.log, img.texts->writing_failed, name);
        }
    }
    lib_free(img.ram);
    // A null pointer is what lets slot1image_alloc allocate again and makes a second drop do
    // nothing.
    img.ram = nullptr;
    img.loaded = 0;
}

int slot1image_flush(slot1image_t *s, const char *name)
{
    switch (s->kind) {
    case SLOT1IMAGE_RAW:
        return slot1image_bin_save(s, name);
    case SLOT1IMAGE_CRT:
        return slot1image_crt_save(s, name);
    default:
        return -1;
    }
}

int slot1image_bin_save(const slot1image_t *s, const char *name)
{
    if (!named(name)) {
        return -1;
    }
    return cartimage_save(&s->image, name);
}

int slot1image_crt_save(const slot1image_t *s, const char *name)
{
    if (s->image.ram == nullptr || !named(name)) {
        return -1;
    }
    filereplace_t *fr = filereplace_open(name);
    if (fr == nullptr) {
        return -1;
    }
    // The handle belongs to the replacement, so it is not closed here; the abort or the commit
    // ends it.
    FILE *f = filereplace_file(fr);
    // One packet of bank 0 at $8000. Its size is passed as a WORD, so the image must be smaller
    // than 64 KiB.
    if (crt_write_header(f, s->crt_type, 1, 1, s->crt_name) < 0
        || crt_write_chip(f, 0, 0x8000, s->image.ram, (WORD)s->image.size) < 0) {
        filereplace_abort(fr);
        return -1;
    }
    return filereplace_commit(fr, nullptr);
}

int slot1image_name_change(const char *current, const char **name)
{
    if (*name == nullptr) {
        *name = "";
    }
    if (current != nullptr && strcmp(*name, current) == 0) {
        return 0;
    }
    // An empty name skips the access test, so taking the name away gives 1.
    return (*name)[0] != '\0' && util_check_filename_access(*name) < 0 ? -1 : 1;
}

int slot1image_restore(slot1image_t *s, const BYTE *ram)
{
    if (slot1image_alloc(s) < 0) {
        return -1;
    }
    memcpy(s->image.ram, ram, s->image.size);
    // With no kind and loaded cleared, neither a flush nor a drop can put the snapshot's bytes
    // into the user's file.
    s->kind = SLOT1IMAGE_NONE;
    s->image.loaded = 0;
    return 0;
}

int slot1image_bin_read(slot1image_t *s, const char *filename, BYTE *rawcart)
{
    if (util_file_load(filename, rawcart, s->image.size, UTIL_FILE_LOAD_SKIP_ADDRESS) < 0) {
        return -1;
    }
    // Set only after a whole read. The bytes are in the attach buffer; the image's own RAM is not
    // touched here.
    s->kind = SLOT1IMAGE_RAW;
    return 0;
}

int slot1image_crt_read(slot1image_t *s, FILE *fd, BYTE *rawcart)
{
    if (read_packet(fd, rawcart, s->image.size) < 0) {
        return -1;
    }
    s->kind = SLOT1IMAGE_CRT;
    return 0;
}
