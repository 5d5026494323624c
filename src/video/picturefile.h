#ifndef ZUVO_VIDEO_PICTUREFILE_H
#define ZUVO_VIDEO_PICTUREFILE_H

// The file a picture writer makes: written beside the target and put in its place only when
// every write succeeded, so a failed save leaves an older picture of the name as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frame/filereplace.h"
#include "video/screenshot.h"

class picture_file_t {
public:
    picture_file_t() = default;
    picture_file_t(const picture_file_t &) = delete;
    picture_file_t &operator=(const picture_file_t &) = delete;
    ~picture_file_t() { discard(); }

    // The name gets ".extension" unless it ends in it already; -1 when it cannot be created.
    int open(const char *filename, const char *extension);
    // False once any write failed; later writes are not tried.
    bool write(const void *data, size_t size);
    bool put_byte(uint8_t value) { return write(&value, 1); }
    bool put_le16(unsigned int value);
    bool put_le32(uint32_t value);
    bool put_be16(unsigned int value);
    bool put_be32(uint32_t value);
    bool print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Records a failure seen by a library that writes through file() itself.
    void fail(void) { failed_ = true; }
    bool ok(void) const { return fr_ != nullptr && !failed_; }
    FILE *file(void) const { return fr_ != nullptr ? filereplace_file(fr_) : nullptr; }
    const std::string &name(void) const { return name_; }
    // Puts the file in place when all went well: 0, else -1 with the old file untouched.
    int commit(void);
    void discard(void);

private:
    filereplace_t *fr_ = nullptr;
    bool failed_ = false;
    std::string name_;
};

// A writer's save: open, every line of the job, close. -1 when open fails or at the first failed
// line (the writer has then marked its file failed, so close leaves the old file); else close's
// result.
int picture_save(screenshot_t *screenshot, const char *filename, int (*open)(screenshot_t *, const char *),
                 int (*write)(screenshot_t *), int (*close)(screenshot_t *));

// picture_save of a writer's three functions, as the driver's save.
template <int (*Open)(screenshot_t *, const char *), int (*Write)(screenshot_t *), int (*Close)(screenshot_t *)>
int picture_saver(screenshot_t *screenshot, const char *filename)
{
    return picture_save(screenshot, filename, Open, Write, Close);
}

// The helpers below serve a writer's own data type T, which holds at least
// `picture_file_t file`, `unsigned int line` (the next line to write) and
// `std::vector<uint8_t> pixels` (one converted line).

// The writer data of a job, as the writer's own type.
template <typename T>
T *picture_data(screenshot_t *screenshot)
{
    return static_cast<T *>(screenshot->gfxoutputdrv_data);
}

// The start of a writer's open: new writer data with its file open on the name (see
// picture_file_t::open), or nullptr when the file cannot be created.
template <typename T>
T *picture_create(const char *filename, const char *extension)
{
    auto *data = new T;
    if (data->file.open(filename, extension) < 0) {
        delete data;
        return nullptr;
    }
    return data;
}

// The end of a writer's open, after its header: the job takes the data, with room for a converted
// line of line_size bytes, and 0 is returned; -1, the data freed and the old file left, when a
// write of the header failed.
template <typename T>
int picture_opened(screenshot_t *screenshot, T *data, size_t line_size)
{
    if (!data->file.ok()) {
        delete data;
        return -1;
    }
    data->pixels.assign(line_size, 0);
    screenshot->gfxoutputdrv_data = data;
    return 0;
}

// The start of a writer's line: the writer data with the job's next line converted into its
// pixels in the given mode, or nullptr (the file marked failed) when every line is written.
template <typename T>
T *picture_next_line(screenshot_t *screenshot, int mode)
{
    auto *data = picture_data<T>(screenshot);
    if (data->line >= screenshot->height) {
        data->file.fail();
        return nullptr;
    }
    screenshot->convert_line(screenshot, data->pixels.data(), (int)data->line, mode);
    return data;
}

// A writer's line handed to a library: the next line converted, then put (false when the line
// did not go out, which marks the file failed and returns -1).
template <typename T>
int picture_put_line(screenshot_t *screenshot, int mode, bool (*put)(screenshot_t *, T *))
{
    auto *data = picture_next_line<T>(screenshot, mode);
    if (data == nullptr) {
        return -1;
    }
    data->line++;
    if (!put(screenshot, data)) {
        data->file.fail();
        return -1;
    }
    return 0;
}

// The end of a writer's close, after its last writes: commits the file (a failed one leaves the
// old file), frees the writer data through drop (else delete) and clears it from the job.
// Returns commit's result.
template <typename T>
int picture_close(screenshot_t *screenshot, T *data, void (*drop)(T *) = nullptr)
{
    int r = data->file.commit();
    if (drop != nullptr) {
        drop(data);
    } else {
        delete data;
    }
    screenshot->gfxoutputdrv_data = nullptr;
    return r;
}

// A writer's close through a library that may be mid-file after a failed line: the library
// finishes (-1 on its error) only a file still good; then as picture_close.
template <typename T>
int picture_finish_close(screenshot_t *screenshot, int (*finish)(T *), void (*drop)(T *))
{
    auto *data = picture_data<T>(screenshot);
    if (!data->file.ok() || finish(data) < 0) {
        data->file.fail();
    }
    return picture_close(screenshot, data, drop);
}

#endif
