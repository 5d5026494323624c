// GIF writer through giflib 5: version 87a, a global colour map of the palette, one image of
// palette indices. The library writes through a function of ours into the picture file.

#include <gif_lib.h>
#include <vector>

#include "frame/log.h"
#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

struct gif_data_t {
    picture_file_t file;
    unsigned int line = 0;
    std::vector<uint8_t> pixels;
    GifFileType *gif = nullptr;
    ColorMapObject *map = nullptr;
};

int gif_out(GifFileType *gif, const GifByteType *data, int length)
{
    auto *f = static_cast<picture_file_t *>(gif->UserData);
    return length > 0 && f->write(data, (size_t)length) ? length : 0;
}

// Ends the library's file and frees the map; false when the library reported an error.
bool gif_end(gif_data_t *d)
{
    int error = 0;
    bool ok = d->gif == nullptr || EGifCloseFile(d->gif, &error) == GIF_OK;
    d->gif = nullptr;
    GifFreeMapObject(d->map);
    d->map = nullptr;
    return ok;
}

int gif_open(screenshot_t *s, const char *filename)
{
    const unsigned int n = s->palette->num_entries;
    if (n > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    auto *d = picture_create<gif_data_t>(filename, "gif");
    if (d == nullptr) {
        return -1;
    }
    int error = 0;
    d->gif = EGifOpen(&d->file, gif_out, &error);
    if (d->gif == nullptr) {
        delete d;
        return -1;
    }
    // The library accepts only maps of a power of two entries.
    GifColorType colours[256] = {};
    d->map = GifMakeMapObject((int)n, colours);
    if (d->map == nullptr) {
        gif_end(d);
        delete d;
        return -1;
    }
    for (unsigned int i = 0; i < n; i++) {
        d->map->Colors[i].Red = s->palette->entries[i].red;
        d->map->Colors[i].Green = s->palette->entries[i].green;
        d->map->Colors[i].Blue = s->palette->entries[i].blue;
    }
    EGifSetGifVersion(d->gif, false);
    if (EGifPutScreenDesc(d->gif, (int)s->width, (int)s->height, 8, 0, d->map) == GIF_ERROR
        || EGifPutImageDesc(d->gif, 0, 0, (int)s->width, (int)s->height, false, nullptr) == GIF_ERROR
        || !d->file.ok()) {
        gif_end(d);
        delete d;
        return -1;
    }
    return picture_opened(s, d, s->width);
}

bool gif_row(screenshot_t *s, gif_data_t *d)
{
    return EGifPutLine(d->gif, d->pixels.data(), (int)s->width) != GIF_ERROR && d->file.ok();
}

int gif_write(screenshot_t *s)
{
    return picture_put_line(s, SCREENSHOT_MODE_PALETTE, gif_row);
}

int gif_close(screenshot_t *s)
{
    auto *d = picture_data<gif_data_t>(s);
    if (!gif_end(d)) {
        d->file.fail();
    }
    return picture_close(s, d);
}

const gfxoutput_driver_t gif_driver = {
    .name = "GIF",
    .displayname = "GIF screenshot",
    .default_extension = "gif",
    .formatlist = nullptr,
    .open = gif_open,
    .close = gif_close,
    .write = gif_write,
    .save = picture_saver<gif_open, gif_write, gif_close>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_gif(void)
{
    return gfxoutput_register(&gif_driver);
}
