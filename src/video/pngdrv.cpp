// PNG writer through libpng: red, green, blue and alpha at 8 bits, every pixel opaque (the
// converter's fourth byte is 0 and alpha is written inverted), compression level 9.
//
// libpng reports its errors by a long jump, so each call into it sits behind its own jump point
// in a function without objects to unwind, and its output goes through a write function of ours
// that records a failed write instead of ending the program.

#include <csetjmp>
#include <png.h>
#include <vector>

#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

struct png_data_t {
    picture_file_t file;
    unsigned int line = 0;
    std::vector<uint8_t> pixels;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void png_out(png_structp png, png_bytep data, size_t length)
{
    static_cast<picture_file_t *>(png_get_io_ptr(png))->write(data, length);
}

void png_flush_out(png_structp png)
{
    auto *f = static_cast<picture_file_t *>(png_get_io_ptr(png));
    if (f->ok() && fflush(f->file()) != 0) {
        f->fail();
    }
}

// 0, or -1 after a library error.
int png_start(png_data_t *d, unsigned int width, unsigned int height)
{
    if (setjmp(png_jmpbuf(d->png))) {
        return -1;
    }
    png_set_write_fn(d->png, &d->file, png_out, png_flush_out);
    png_set_compression_level(d->png, 9);
    png_set_IHDR(d->png, d->info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(d->png, d->info);
    png_set_invert_alpha(d->png);
    return 0;
}

bool png_row(screenshot_t *, png_data_t *d)
{
    if (setjmp(png_jmpbuf(d->png))) {
        return false;
    }
    png_write_row(d->png, d->pixels.data());
    return d->file.ok();
}

int png_finish(png_data_t *d)
{
    if (setjmp(png_jmpbuf(d->png))) {
        return -1;
    }
    png_write_end(d->png, d->info);
    return 0;
}

void png_drop(png_data_t *d)
{
    png_destroy_write_struct(&d->png, &d->info);
    delete d;
}

int png_open_picture(screenshot_t *s, const char *filename)
{
    auto *d = new png_data_t;
    // The version of the library we were built with; a different one refuses the structure.
    d->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (d->png == nullptr) {
        delete d;
        return -1;
    }
    d->info = png_create_info_struct(d->png);
    if (d->info == nullptr || d->file.open(filename, "png") < 0) {
        png_drop(d);
        return -1;
    }
    if (png_start(d, s->width, s->height) < 0 || !d->file.ok()) {
        d->file.discard();
        png_drop(d);
        return -1;
    }
    d->pixels.assign((size_t)s->width * 4, 0);
    s->gfxoutputdrv_data = d;
    return 0;
}

int png_write_picture_line(screenshot_t *s)
{
    return picture_put_line(s, SCREENSHOT_MODE_RGB32, png_row);
}

int png_close_picture(screenshot_t *s)
{
    // After a failed line libpng may be mid-row: finishing would only add to a discarded file.
    return picture_finish_close(s, png_finish, png_drop);
}

const gfxoutput_driver_t png_driver = {
    .name = "PNG",
    .displayname = "PNG screenshot",
    .default_extension = "png",
    .formatlist = nullptr,
    .open = png_open_picture,
    .close = png_close_picture,
    .write = png_write_picture_line,
    .save = picture_saver<png_open_picture, png_write_picture_line, png_close_picture>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_png(void)
{
    return gfxoutput_register(&png_driver);
}
