// JPEG writer through libjpeg (API 62): three RGB components, the library's defaults otherwise.
//
// The library's standard error handler would end the program; ours logs the library's message
// and jumps back to the call that failed, which then fails the save. Each call into the library
// sits behind its own jump point in a function without objects to unwind.

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

#include "frame/log.h"
#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

// The library knows only a pointer to mgr. It has to stay the first member, since jpeg_fail_exit
// casts that pointer back to the whole struct to reach jump.
struct jpeg_fail_t {
    struct jpeg_error_mgr mgr;
    jmp_buf jump;
};

struct jpeg_data_t {
    picture_file_t file;
    unsigned int line = 0;
    std::vector<uint8_t> pixels;
    struct jpeg_compress_struct cinfo {};
    jpeg_fail_t fail {};
    // Tells jpeg_drop whether there is a compressor to destroy.
    bool created = false;
};

// Must not return: the library assumes that its error exit never comes back.
void jpeg_fail_exit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    log_error(LOG_DEFAULT, "JPEG: %s", text);
    longjmp(reinterpret_cast<jpeg_fail_t *>(cinfo->err)->jump, 1);
}

int jpeg_start(jpeg_data_t *d, FILE *out, unsigned int width, unsigned int height)
{
    // Each function sets the jump point anew, because a jump buffer is valid only while the
    // function that filled it is still running.
    if (setjmp(d->fail.jump)) {
        return -1;
    }
    jpeg_stdio_dest(&d->cinfo, out);
    d->cinfo.image_width = width;
    d->cinfo.image_height = height;
    d->cinfo.input_components = 3;
    d->cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, as the library derives its other settings from it.
    jpeg_set_defaults(&d->cinfo);
    jpeg_start_compress(&d->cinfo, TRUE);
    return 0;
}

bool jpeg_row(screenshot_t *, jpeg_data_t *d)
{
    if (setjmp(d->fail.jump)) {
        return false;
    }
    // The library takes an array of row pointers; here it is an array of one.
    JSAMPROW row = d->pixels.data();
    jpeg_write_scanlines(&d->cinfo, &row, 1);
    return true;
}

int jpeg_finish(jpeg_data_t *d)
{
    if (setjmp(d->fail.jump)) {
        return -1;
    }
    // Writes out what the library still buffers, so a full disk may show up only here. The library
    // also raises an error if fewer lines than image_height were written.
    jpeg_finish_compress(&d->cinfo);
    return 0;
}

int jpeg_create(jpeg_data_t *d)
{
    // The error handler has to be in place before jpeg_create_compress, which can itself fail. The
    // standard table is filled in first, then its exit is replaced.
    d->cinfo.err = jpeg_std_error(&d->fail.mgr);
    d->fail.mgr.error_exit = jpeg_fail_exit;
    if (setjmp(d->fail.jump)) {
        return -1;
    }
    jpeg_create_compress(&d->cinfo);
    d->created = true;
    return 0;
}

void jpeg_drop(jpeg_data_t *d)
{
    if (d->created) {
        jpeg_destroy_compress(&d->cinfo);
    }
    delete d;
}

int jpeg_open(screenshot_t *s, const char *filename)
{
    auto *d = new jpeg_data_t;
    // jpeg_drop suits both failures: created is false if the library failed, true if only the file
    // did.
    if (jpeg_create(d) < 0 || d->file.open(filename, "jpg") < 0) {
        jpeg_drop(d);
        return -1;
    }
    if (jpeg_start(d, d->file.file(), s->width, s->height) < 0) {
        d->file.discard();
        jpeg_drop(d);
        return -1;
    }
    // Three bytes per pixel, matching SCREENSHOT_MODE_RGB24 in jpeg_write.
    d->pixels.assign((size_t)s->width * 3, 0);
    s->gfxoutputdrv_data = d;
    return 0;
}

int jpeg_write(screenshot_t *s)
{
    return picture_put_line(s, SCREENSHOT_MODE_RGB24, jpeg_row);
}

int jpeg_close(screenshot_t *s)
{
    // jpeg_finish is skipped for a file already marked failed, while jpeg_drop runs either way and
    // releases the compressor.
    return picture_finish_close(s, jpeg_finish, jpeg_drop);
}

const gfxoutput_driver_t jpeg_driver = {
    .name = "JPEG",
    .displayname = "JPEG screenshot",
    .default_extension = "jpg",
    .formatlist = nullptr,
    .open = jpeg_open,
    .close = jpeg_close,
    .write = jpeg_write,
    .save = picture_saver<jpeg_open, jpeg_write, jpeg_close>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_jpeg(void)
{
    return gfxoutput_register(&jpeg_driver);
}
