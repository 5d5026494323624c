// Image file steps of the RAM cartridges.

#include "cart/ramcarts.h"

#include <cstring>

#include "frame/lib.h"
#include "frame/util.h"

namespace {

// Carries the RAM cartridges' buffer from allocation through loading or creating its file to the
// write-back on release. The two setters change a name or size in one order: check the new value,
// release under the old one, store it, allocate again. If that last step fails, the device's off
// hook is called. The loaded flag links the two halves: allocation sets it and release asks it
// before writing.
bool named(const char *name)
{
    return name != nullptr && name[0] != '\0';
}

// ramimage_load without a word: the Double Quick Brown Box logs nothing.
int load_silently(const char *name, BYTE *ram, size_t size)
{
    if (util_file_load(name, ram, size, UTIL_FILE_LOAD_RAW) == 0) {
        return RAMIMAGE_READ;
    }
    // A file that exists but cannot be loaded is left as it is; only a missing one is created from
    // the RAM.
    if (util_file_exists(name)) {
        return RAMIMAGE_UNREADABLE;
    }
    return util_file_save(name, ram, size) < 0 ? RAMIMAGE_CREATE_FAILED : RAMIMAGE_CREATED;
}

}  // namespace

int ramcarts_allocate(cartimage_t *img, size_t size, const char *name, int *how)
{
    *how = RAMCARTS_NO_FILE;
    if (cartimage_open(img, size) < 0) {
        return -1;
    }
    if (img->texts != nullptr) {
        log_message(img->log, "%dKB unit installed.", (int)(size >> 10));
    }
    if (!named(name)) {
        return 0;
    }
    int r = img->texts != nullptr ? ramimage_load(name, img->ram, size, img->texts, img->log)
                                  : load_silently(name, img->ram, size);
    if (r == RAMIMAGE_CREATE_FAILED) {
        lib_free(img->ram);
        // A null pointer makes a later ramcarts_release return at once.
        img->ram = nullptr;
        return -1;
    }
    img->loaded = r >= 0;
    *how = r == RAMIMAGE_READ ? RAMCARTS_READ : r == RAMIMAGE_CREATED ? RAMCARTS_CREATED : RAMCARTS_UNREADABLE;
    return 0;
}

int ramcarts_release(cartimage_t *img, const char *name, int write, log_t log, bool keep)
{
    if (img->ram == nullptr) {
        return 0;
    }
    int result = 0;
    if (write && img->loaded && named(name)) {
        if (img->texts != nullptr) {
            result = ramimage_write_back(name, img->ram, img->size, img->texts, log);
        } else {
            result = util_file_save(name, img->ram, img->size) < 0 ? -1 : 0;
        }
    }
    // Leaving before the free keeps the unsaved data alive, and the setter that asked for the
    // release gives up its change.
    if (result < 0 && keep) {
        return -1;
    }
    // Write is 0 because the saving was already done above.
    cartimage_release(img, name, 0);
    return result;
}

namespace {

// After a change while on: without RAM the device cannot stay on.
int allocate_again(const ramcarts_device_t *d)
{
    if (*d->enabled && d->allocate() < 0) {
        d->off();
        return -1;
    }
    return 0;
}

}  // namespace

int ramcarts_set_filename(const ramcarts_device_t *d, const char *name)
{
    if (name == nullptr) {
        name = "";
    }
    // A name that was never set counts as different, so the first call goes through even for an
    // empty string.
    if (*d->filename != nullptr && strcmp(name, *d->filename) == 0) {
        return 0;
    }
    // Checked before the release, so a bad name leaves a running device undisturbed.
    if (name[0] != '\0' && util_check_filename_access(name) < 0) {
        return -1;
    }
    // The release must come before the new name is stored, since it writes the old contents back
    // under the old name.
    if (*d->enabled && d->release() < 0) {
        return -1;
    }
    util_string_set(d->filename, name);
    return allocate_again(d);
}

int ramcarts_set_size(const ramcarts_device_t *d, int *size_kb, int kb, bool (*known)(int), const char *unknown,
                      log_t log)
{
    if (kb == *size_kb) {
        return 0;
    }
    if (!known(kb)) {
        log_message(log, unknown, kb);
        return -1;
    }
    // The old RAM is written back and freed while the size setting still describes it.
    if (*d->enabled && d->release() < 0) {
        return -1;
    }
    *size_kb = kb;
    return allocate_again(d);
}
