// Host image files of the RAM cartridges, on the image steps of the internal expansions.

#include "cart/cartimage.h"

#include "cart/cartmodule.h"
#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/util.h"

namespace {

// Keeps a cartridge device's RAM and its host file in step: the RAM starts zeroed, is filled from
// the file, and goes back to it on release. cartimage_open has to come first, because it sets the
// size and clears the loaded flag. That flag carries the outcome of the load to the release, which
// writes back only when it is set. The device switch works through callbacks, and the snapshot
// helpers pass a checked module from the open to the RAM read.
bool named(const char *name)
{
    return name != nullptr && name[0] != '\0';
}

}  // namespace

int cartimage_open(cartimage_t *img, size_t size)
{
    img->ram = static_cast<BYTE *>(lib_calloc(1, size));
    img->size = size;
    img->loaded = 0;
    return img->ram != nullptr ? 0 : -1;
}

int cartimage_load(cartimage_t *img, const char *name)
{
    if (img->ram == nullptr || !named(name)) {
        // An empty name is a device without a file: loaded stays 0, so the release has nothing to
        // write.
        return img->ram != nullptr ? 0 : -1;
    }
    int r = ramimage_load(name, img->ram, img->size, img->texts, img->log);
    if (r == RAMIMAGE_CREATE_FAILED) {
        lib_free(img->ram);
        img->ram = nullptr;
        return -1;
    }
    img->loaded = r >= 0;
    return 0;
}

int cartimage_release(cartimage_t *img, const char *name, int write)
{
    if (img->ram == nullptr) {
        return 0;
    }
    int result = 0;
    if (write && img->loaded && named(name)) {
        result = ramimage_write_back(name, img->ram, img->size, img->texts, img->log);
    }
    lib_free(img->ram);
    // The null makes a second release return at the top instead of freeing again.
    img->ram = nullptr;
    img->loaded = 0;
    return result;
}

int cartimage_save(const cartimage_t *img, const char *name)
{
    if (img->ram == nullptr || name == nullptr) {
        return -1;
    }
    return util_file_save(name, img->ram, img->size) < 0 ? -1 : 0;
}

int cartimage_set_enabled(const cartimage_device_t *d, int value)
{
    if (!value) {
        if (*d->enabled) {
            // The flag is cleared last, so the release callback still finds the device marked as
            // on.
            d->release();
            cartmodule_unregister(d->module);
            *d->enabled = 0;
        }
        return 0;
    }
    if (*d->enabled) {
        return 0;
    }
    if (d->allocate() < 0) {
        return -1;
    }
    if (cartmodule_register(d->module) < 0) {
        d->release();
        return -1;
    }
    *d->enabled = 1;
    return 0;
}

snapshot_module_t *cartimage_snapshot_open(snapshot_t *s, const char *name, BYTE major, int max_kb, bool (*known)(int),
                                           const char *unknown, log_t log, int *size_kb)
{
    BYTE got_major, got_minor;
    snapshot_module_t *m = snapshot_module_open(s, name, &got_major, &got_minor);
    if (m == nullptr) {
        return nullptr;
    }
    DWORD size = 0;
    bool ok = false;
    if (got_major != major) {
        log_error(log, "Major version %d not valid; should be %d.", got_major, major);
    } else if (snapshot_module_read_dword(m, &size) == 0) {
        // The compare is unsigned and comes first, so a size with the top bit set is refused
        // before it is cast to int for known().
        if (size > (DWORD)max_kb) {
            log_error(log, "Size %d in snapshot not supported.", (int)size);
        } else if (!known((int)size)) {
            log_message(log, unknown, (int)size);
        } else {
            ok = true;
        }
    }
    if (!ok) {
        snapshot_module_close(m);
        return nullptr;
    }
    *size_kb = (int)size;
    return m;
}

BYTE *cartimage_snapshot_read_ram(snapshot_module_t *m, int size_kb)
{
    // KB to bytes: 512 becomes 512 << 10 = 524288.
    size_t bytes = (size_t)size_kb << 10;
    BYTE *ram = static_cast<BYTE *>(lib_malloc(bytes));
    if (ram != nullptr && snapshot_module_read_byte_array(m, ram, (unsigned int)bytes) < 0) {
        lib_free(ram);
        ram = nullptr;
    }
    return ram;
}
