// Atomic write-back of flash cartridge images.

#include "cart/flashimage.h"

#include "frame/filereplace.h"
#include "frame/log.h"

// Saves flash images by writing a replacement file that is committed only after the writer
// callback succeeds and is aborted otherwise. The flush picks the raw or CRT saver by the attached
// kind and logs a failure; two helpers test for erased data and write whole buffers.
int flashimage_save(const char *name, int (*write)(FILE *f))
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    filereplace_t *fr = filereplace_open(name);
    if (fr == nullptr) {
        return -1;
    }
    if (write(filereplace_file(fr)) < 0) {
        filereplace_abort(fr);
        return -1;
    }
    return filereplace_commit(fr, nullptr);
}

int flashimage_flush(const char *name, int kind, int (*bin_save)(const char *), int (*crt_save)(const char *))
{
    int r = -1;
    if (kind == FLASHIMAGE_RAW) {
        r = bin_save(name);
    } else if (kind == FLASHIMAGE_CRT) {
        r = crt_save(name);
    } else {
        return -1;
    }
    if (r < 0) {
        log_message(LOG_DEFAULT, "CART: could not write back '%s'.", name != nullptr ? name : "");
    }
    return r;
}

// An empty range counts as erased, since no byte contradicts it.
bool flashimage_erased(const BYTE *data, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        if (data[i] != 0xff) {
            return false;
        }
    }
    return true;
}

int flashimage_write(FILE *f, const BYTE *data, size_t size)
{
    return fwrite(data, 1, size, f) == size ? 0 : -1;
}
