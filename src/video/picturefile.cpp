/*
 * Gathers a picture's bytes in a replacement file that takes the target's place only on commit.
 * Every write passes through one lasting failure flag, so a writer can put out a header field by
 * field, ignore the results and check once at the end. The driving loop opens a writer, asks for
 * one line at a time and closes it, also after a failed line, because closing is what frees the
 * writer's data.
 */
#include "video/picturefile.h"

#include <cstdarg>

#include "frame/lib.h"
#include "frame/util.h"

int picture_file_t::open(const char *filename, const char *extension)
{
    // Drops an unfinished file from an earlier open before the flag is reset.
    discard();
    failed_ = false;
    if (filename == nullptr) {
        return -1;
    }
    char *full = util_add_extension_const(filename, extension);
    name_ = full;
    lib_free(full);
    fr_ = filereplace_open(name_.c_str());
    return fr_ != nullptr ? 0 : -1;
}

bool picture_file_t::write(const void *data, size_t size)
{
    if (!ok()) {
        return false;
    }
    if (size > 0 && fwrite(data, 1, size, file()) != size) {
        failed_ = true;
    }
    return !failed_;
}

bool picture_file_t::put_le16(unsigned int value)
{
    // Low byte first: 320 goes out as $40 $01. Bits above the sixteenth are dropped.
    const uint8_t b[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    return write(b, 2);
}

bool picture_file_t::put_le32(uint32_t value)
{
    const uint8_t b[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    return write(b, 4);
}

bool picture_file_t::put_be16(unsigned int value)
{
    // High byte first: 320 goes out as $01 $40.
    const uint8_t b[2] = {(uint8_t)(value >> 8), (uint8_t)value};
    return write(b, 2);
}

bool picture_file_t::put_be32(uint32_t value)
{
    const uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
    return write(b, 4);
}

bool picture_file_t::print(const char *format, ...)
{
    if (!ok()) {
        return false;
    }
    va_list ap;
    va_start(ap, format);
    if (vfprintf(file(), format, ap) < 0) {
        failed_ = true;
    }
    va_end(ap);
    return !failed_;
}

int picture_file_t::commit(void)
{
    if (fr_ == nullptr) {
        return -1;
    }
    if (failed_) {
        discard();
        return -1;
    }
    filereplace_t *fr = fr_;
    // Cleared before the commit, which takes over the handle; otherwise the destructor would abort
    // it a second time.
    fr_ = nullptr;
    return filereplace_commit(fr, nullptr) < 0 ? -1 : 0;
}

void picture_file_t::discard(void)
{
    // The check makes repeated calls harmless, as when the destructor follows an explicit discard.
    if (fr_ != nullptr) {
        filereplace_abort(fr_);
        fr_ = nullptr;
    }
}

int picture_save(screenshot_t *screenshot, const char *filename, int (*open)(screenshot_t *, const char *),
                 int (*write)(screenshot_t *), int (*close)(screenshot_t *))
{
    // A failed open has already freed its own data, so close must not be called.
    if (open(screenshot, filename) < 0) {
        return -1;
    }
    bool ok = true;
    for (unsigned int i = 0; i < screenshot->height && ok; i++) {
        ok = write(screenshot) >= 0;
    }
    int r = close(screenshot);
    // A failed line gives -1 whatever close returned.
    return ok ? r : -1;
}
