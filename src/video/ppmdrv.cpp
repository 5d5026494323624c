// PPM writer: the plain-text variant "P3", one text line per pixel.

#include <vector>

#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

// State of one picture between open and close: ppm_open creates it, each ppm_write fetches it for
// the next row, and ppm_close hands it on for closing.
struct ppm_data_t {
    picture_file_t file;
    unsigned int line = 0;
    std::vector<uint8_t> pixels;
};

int ppm_open(screenshot_t *s, const char *filename)
{
    auto *d = picture_create<ppm_data_t>(filename, "ppm");
    if (d == nullptr) {
        return -1;
    }
    // The 255 is the largest sample value, matching the 8-bit channels printed per pixel.
    d->file.print("P3\n# ZUVO generated PPM screenshot\n%u %u\n255\n", s->width, s->height);
    return picture_opened(s, d, (size_t)s->width * 3);
}

int ppm_write(screenshot_t *s)
{
    auto *d = picture_next_line<ppm_data_t>(s, SCREENSHOT_MODE_RGB24);
    if (d == nullptr) {
        return -1;
    }
    const uint8_t *p = d->pixels.data();
    for (unsigned int i = 0; i < s->width; i++) {
        // Padding to three places gives each pixel 12 bytes with its newline: 0, 128, 255 comes
        // out as two spaces and 0, then 128, then 255.
        if (!d->file.print("%3d %3d %3d\n", p[3 * i], p[3 * i + 1], p[3 * i + 2])) {
            return -1;
        }
    }
    // Advanced only once the whole row is printed; a failed pixel returns before this.
    d->line++;
    return 0;
}

int ppm_close(screenshot_t *s)
{
    auto *d = picture_data<ppm_data_t>(s);
    return picture_close(s, d);
}

const gfxoutput_driver_t ppm_driver = {
    .name = "PPM",
    .displayname = "PPM screenshot",
    .default_extension = "ppm",
    .formatlist = nullptr,
    .open = ppm_open,
    .close = ppm_close,
    .write = ppm_write,
    .save = picture_saver<ppm_open, ppm_write, ppm_close>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_ppm(void)
{
    return gfxoutput_register(&ppm_driver);
}
