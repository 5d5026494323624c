// PCX writer: version 5, 8 bits in one plane, run-length coded lines, the 256-entry palette after
// the picture.

#include <vector>

#include "frame/log.h"
#include "video/gfxoutput.h"
#include "video/picturefile.h"

namespace {

struct pcx_data_t {
    picture_file_t file;
    unsigned int line = 0;
    // coded holds one packed line and is reused, which saves an allocation per line.
    std::vector<uint8_t> pixels, coded;
};

int pcx_open(screenshot_t *s, const char *filename)
{
    if (s->palette->num_entries > 256) {
        log_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }
    auto *d = picture_create<pcx_data_t>(filename, "pcx");
    if (d == nullptr) {
        return -1;
    }
    picture_file_t &f = d->file;
    // Format mark, version 5, run-length coding and 8 bits per pixel.
    const uint8_t start[4] = {10, 5, 1, 8};
    const uint8_t zeros[60] = {};
    f.write(start, 4);
    f.put_le16(0);
    f.put_le16(0);
    // The header stores the last column and row, not the size: a 320 by 200 picture gives 319 and
    // 199.
    f.put_le16(s->width - 1);
    f.put_le16(s->height - 1);
    f.put_le16(s->dpi_x);
    f.put_le16(s->dpi_y);
    f.write(zeros, 48);
    f.put_byte(0);
    f.put_byte(1);
    f.put_le16(s->width);
    // Fills the header to its fixed 128 bytes: 4 + 8 + 4 + 48 + 1 + 1 + 2 come before these 60.
    f.write(zeros, 60);
    // The worst case is two bytes per pixel, when every pixel is a lone value of $C0 or more.
    d->coded.reserve((size_t)s->width * 2);
    return picture_opened(s, d, s->width);
}

// A run of n bytes v: a lone v below $C0 as itself, else a count byte and v.
void emit_run(std::vector<uint8_t> &out, uint8_t v, unsigned int n)
{
    // Happens when a full run of 63 was just put out and the value then changes or the line ends.
    if (n == 0) {
        return;
    }
    // A reader takes any byte from $C0 up as a count, so a lone $C5 must go out as $C1 $C5, while
    // a lone $05 stays one byte. Three times $05 gives $C3 $05.
    if (n == 1 && v < 0xc0) {
        out.push_back(v);
    } else {
        out.push_back((uint8_t)(0xc0 + n));
        out.push_back(v);
    }
}

int pcx_write(screenshot_t *s)
{
    // The coding below starts from the first pixel, which an empty line lacks. Marking the file
    // failed keeps pcx_close from committing it.
    if (s->width == 0) {
        picture_data<pcx_data_t>(s)->file.fail();
        return -1;
    }
    auto *d = picture_next_line<pcx_data_t>(s, SCREENSHOT_MODE_PALETTE);
    if (d == nullptr) {
        return -1;
    }
    const uint8_t *p = d->pixels.data();
    std::vector<uint8_t> &out = d->coded;
    out.clear();
    uint8_t v = p[0];
    unsigned int n = 1;
    for (unsigned int i = 1; i < s->width; i++) {
        if (p[i] == v) {
            // This pixel is the 63rd of its run, the most a count byte can hold, so the run goes
            // out as $FF and counting restarts at zero with the same value. 100 equal pixels give
            // $FF v, then $E5 v for the other 37.
            if (n == 62) {
                out.push_back(0xff);
                out.push_back(v);
                n = 0;
            } else {
                n++;
            }
        } else {
            emit_run(out, v, n);
            v = p[i];
            n = 1;
        }
    }
    // The last run is closed here, so no run crosses into the next line.
    emit_run(out, v, n);
    d->line++;
    return d->file.write(out.data(), out.size()) ? 0 : -1;
}

int pcx_close(screenshot_t *s)
{
    auto *d = picture_data<pcx_data_t>(s);
    // The leading 12 marks the palette that follows; unused entries stay black.
    uint8_t palette[1 + 768] = {12};
    for (unsigned int i = 0; i < s->palette->num_entries && i < 256; i++) {
        const palette_entry_t &e = s->palette->entries[i];
        palette[1 + 3 * i] = e.red;
        palette[2 + 3 * i] = e.green;
        palette[3 + 3 * i] = e.blue;
    }
    // The result can be ignored: a failed write marks the file, and the commit in picture_close
    // then refuses it.
    d->file.write(palette, sizeof palette);
    return picture_close(s, d);
}

const gfxoutput_driver_t pcx_driver = {
    .name = "PCX",
    .displayname = "PCX screenshot",
    .default_extension = "pcx",
    .formatlist = nullptr,
    .open = pcx_open,
    .close = pcx_close,
    .write = pcx_write,
    .save = picture_saver<pcx_open, pcx_write, pcx_close>,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

}  // namespace

int gfxoutput_init_pcx(void)
{
    return gfxoutput_register(&pcx_driver);
}
