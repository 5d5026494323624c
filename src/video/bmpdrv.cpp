// BMP writer: Windows bitmap with the 40-byte information header, uncompressed, rows bottom-up;
// 1, 4 or 8 bits through the palette by its size, 24 bits for larger palettes. The rows are
// gathered in memory and written at close, the last line first. At 24 bits the lines are asked
// for as red, green, blue, 0: the printers' line converters offer that and palette indices only.

#include <cstring>
#include <vector>

#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

struct bmp_data_t {
    picture_file_t file;
    unsigned int line = 0;
    unsigned int bpp = 0;
    size_t row_size = 0;
    std::vector<uint8_t> pixels, picture;
};

unsigned int bits_for(unsigned int entries)
{
    return entries <= 2 ? 1 : entries <= 16 ? 4 : entries <= 256 ? 8 : 24;
}

int bmp_open(screenshot_t *s, const char *filename)
{
    const unsigned int n = s->palette->num_entries;
    auto *d = picture_create<bmp_data_t>(filename, "bmp");
    if (d == nullptr) {
        return -1;
    }
    d->bpp = bits_for(n);
    const size_t bits = (size_t)s->width * d->bpp;
    d->row_size = (bits / 32 + (bits % 32 != 0 ? 1 : 0)) * 4;
    const uint32_t palette_bytes = d->bpp < 24 ? 4 * n : 0;
    const unsigned int colours = d->bpp < 24 ? n : 0;
    picture_file_t &f = d->file;
    f.write("BM", 2);
    f.put_le32((uint32_t)(54 + palette_bytes + d->row_size * s->height));
    f.put_le32(0);
    f.put_le32(54 + palette_bytes);
    f.put_le32(40);
    f.put_le32(s->width);
    f.put_le32(s->height);
    f.put_le16(1);
    f.put_le16(d->bpp);
    f.put_le32(0);
    f.put_le32(0);
    f.put_le32(s->dpi_x * 10000 / 254);
    f.put_le32(s->dpi_y * 10000 / 254);
    f.put_le32(colours);
    f.put_le32(colours);
    for (unsigned int i = 0; i < colours; i++) {
        const palette_entry_t &e = s->palette->entries[i];
        const uint8_t quad[4] = {e.blue, e.green, e.red, 0};
        f.write(quad, 4);
    }
    d->picture.assign(d->row_size * s->height, 0);
    return picture_opened(s, d, (size_t)s->width * 4);
}

int bmp_write(screenshot_t *s)
{
    const int mode = picture_data<bmp_data_t>(s)->bpp == 24 ? SCREENSHOT_MODE_RGB32 : SCREENSHOT_MODE_PALETTE;
    auto *d = picture_next_line<bmp_data_t>(s, mode);
    if (d == nullptr) {
        return -1;
    }
    const unsigned int w = s->width;
    const uint8_t *p = d->pixels.data();
    uint8_t *row = d->picture.data() + d->row_size * (s->height - 1 - d->line);
    switch (d->bpp) {
    // A last partial byte is coded too: dropping the pixels past the last whole byte would lose
    // the right edge of pictures whose width is no multiple of 8 (or of 2).
    case 1:
        for (unsigned int i = 0; i < w; i++) {
            if (p[i] != 0) {
                row[i / 8] |= (uint8_t)(0x80 >> (i % 8));
            }
        }
        break;
    case 4:
        for (unsigned int i = 0; i < w; i++) {
            row[i / 2] |= (uint8_t)((p[i] & 15) << (i % 2 ? 0 : 4));
        }
        break;
    case 8:
        memcpy(row, p, w);
        break;
    default:
        for (unsigned int i = 0; i < w; i++) {
            row[3 * i] = p[4 * i + 2];
            row[3 * i + 1] = p[4 * i + 1];
            row[3 * i + 2] = p[4 * i];
        }
        break;
    }
    d->line++;
    return 0;
}

int bmp_close(screenshot_t *s)
{
    auto *d = picture_data<bmp_data_t>(s);
    d->file.write(d->picture.data(), d->picture.size());
    return picture_close(s, d);
}

const gfxoutput_driver_t bmp_driver = {
    .name = "BMP",
    .displayname = "BMP screenshot",
    .default_extension = "bmp",
    .formatlist = nullptr,
    .open = bmp_open,
    .close = bmp_close,
    .write = bmp_write,
    .save = picture_saver<bmp_open, bmp_write, bmp_close>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_bmp(void)
{
    return gfxoutput_register(&bmp_driver);
}
