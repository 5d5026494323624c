// IFF ILBM writer: eight uncompressed bit planes, the 256-entry colour map.

#include <vector>

#include "frame/log.h"
#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

struct iff_data_t {
    picture_file_t file;
    unsigned int line = 0;
    size_t plane_row = 0;   // bytes per plane row, whole 16-bit words
    std::vector<uint8_t> pixels, plane;
};

int iff_open(screenshot_t *s, const char *filename)
{
    if (s->palette->num_entries > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    auto *d = picture_create<iff_data_t>(filename, "iff");
    if (d == nullptr) {
        return -1;
    }
    // Rounds the line up to whole 16-bit words, two bytes each: width 320 gives 40 bytes, width
    // 321 gives 42. The result is even, so the BODY chunk needs no padding byte.
    d->plane_row = ((size_t)s->width + 15) / 16 * 2;
    const auto body = (uint32_t)(s->height * 8 * d->plane_row);
    picture_file_t &f = d->file;
    f.write("FORM", 4);
    // The FORM length counts everything after itself: 4 for ILBM, 28 for BMHD, 776 for CMAP, 12
    // for CAMG and 8 for the BODY header make 828. Adding or resizing a chunk must change this
    // number.
    f.put_be32(body + 828);
    f.write("ILBM", 4);
    f.write("BMHD", 4);
    f.put_be32(20);
    f.put_be16(s->width);
    f.put_be16(s->height);
    f.put_be16(0);
    f.put_be16(0);
    // Eight planes, no mask, no compression and a padding byte; iff_write must therefore put out
    // raw plane rows.
    const uint8_t planes[4] = {8, 0, 0, 0};
    f.write(planes, 4);
    f.put_be16(0);
    f.put_byte(0);
    f.put_byte(0);
    f.put_be16(s->width);
    f.put_be16(s->height);
    f.write("CMAP", 4);
    f.put_be32(768);
    // Starts as zeros, so entries past the end of a shorter palette are black.
    uint8_t cmap[768] = {};
    for (unsigned int i = 0; i < s->palette->num_entries && i < 256; i++) {
        const palette_entry_t &e = s->palette->entries[i];
        cmap[3 * i] = e.red;
        cmap[3 * i + 1] = e.green;
        cmap[3 * i + 2] = e.blue;
    }
    f.write(cmap, sizeof cmap);
    f.write("CAMG", 4);
    f.put_be32(4);
    f.put_be32(0);
    f.write("BODY", 4);
    f.put_be32(body);
    d->plane.assign(d->plane_row, 0);
    // The line buffer is rounded up with the plane row, because iff_write reads eight pixels for
    // each plane byte, beyond the picture's width when that is no multiple of 16.
    return picture_opened(s, d, 8 * d->plane_row);
}

int iff_write(screenshot_t *s)
{
    auto *d = picture_next_line<iff_data_t>(s, SCREENSHOT_MODE_PALETTE);
    if (d == nullptr) {
        return -1;
    }
    const uint8_t *p = d->pixels.data();
    // Each line goes out as eight plane rows, lowest bit first. A pixel of value 5 sets its bit in
    // planes 0 and 2 only.
    for (unsigned int k = 0; k < 8; k++) {
        const auto mask = (uint8_t)(1u << k);
        for (size_t j = 0; j < d->plane_row; j++) {
            uint8_t b = 0;
            for (unsigned int x = 0; x < 8; x++) {
                if (p[8 * j + x] & mask) {
                    // The leftmost pixel of each group of eight lands in the top bit.
                    b |= (uint8_t)(0x80 >> x);
                }
            }
            d->plane[j] = b;
        }
        if (!d->file.write(d->plane.data(), d->plane.size())) {
            return -1;
        }
    }
    d->line++;
    return 0;
}

int iff_close(screenshot_t *s)
{
    auto *d = picture_data<iff_data_t>(s);
    return picture_close(s, d);
}

const gfxoutput_driver_t iff_driver = {
    .name = "IFF",
    .displayname = "IFF screenshot",
    .default_extension = "iff",
    .formatlist = nullptr,
    .open = iff_open,
    .close = iff_close,
    .write = iff_write,
    .save = picture_saver<iff_open, iff_write, iff_close>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_iff(void)
{
    return gfxoutput_register(&iff_driver);
}
