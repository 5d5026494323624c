// The picture-writer registry and the writers on jobs built here (as the printers build theirs):
// every file read back by Debian's own decoders, the format facts a reader relies on, palettes
// over the limit, writes failing part-way with an older file of the name, library errors, and
// DOODLE's conversion of the VIC-II's modes.
// links fake_ui in place of zuvo_ui
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/file_limit.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "picture_tools.h"
#include "video_rig.h"

using namespace picture_tools;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Palette entry i: a colour of its own.
palette_t *make_palette(unsigned int entries)
{
    // Each component wraps at 8 bits: entry 1 is 48, 94, 95. The factors are odd, so a component
    // does not repeat within 256 entries; entry 256 is the same colour as entry 0.
    palette_t *p = palette_create(entries, nullptr);
    for (unsigned int i = 0; i < entries; i++) {
        p->entries[i].red = (uint8_t)(i * 37 + 11);
        p->entries[i].green = (uint8_t)(i * 91 + 3);
        p->entries[i].blue = (uint8_t)(i * 151 + 200);
    }
    return p;
}

// A job as a printer builds one: its own pixels and line converter.
struct job_t {
    // Owned by the job and freed in its destructor. The screenshot also points to it and to the
    // pixels, so a copied job would free the palette twice; pass jobs by reference.
    palette_t *palette;
    std::vector<uint8_t> pixels;
    screenshot_t s{};

    // Neighbours differ, so that a pixel in the wrong place shows; blocky pictures are in 16 x 16
    // squares, which JPEG keeps close.
    job_t(unsigned int w, unsigned int h, unsigned int entries, bool blocky = false)
        : palette(make_palette(entries)), pixels((size_t)w * h)
    {
        for (unsigned int y = 0; y < h; y++) {
            for (unsigned int x = 0; x < w; x++) {
                unsigned int v = blocky ? x / 16 + y / 16 * 5 : x / 3 + y * 7 + x * y;
                // The index stays below the palette size and fits a byte, even with 257 entries.
                // With 16 entries, x 10 and y 2 give 3 + 14 + 20 = 37, which is index 5. In a
                // blocky picture x 40 and y 20 give 2 + 5 = 7.
                pixels[(size_t)y * w + x] = (uint8_t)(v % std::min(entries, 256u));
            }
        }
        s.palette = palette;
        // Points into the vector's storage, so a test that replaces pixels must set it again.
        s.draw_buffer = pixels.data();
        s.draw_buffer_line_size = w;
        s.width = w;
        s.height = h;
        s.size_width = s.size_height = 1;
        s.dpi_x = s.dpi_y = 100;
        s.convert_line = convert;
    }
    ~job_t() { palette_free(palette); }

    // Called by a writer for one line at a time. The buffer must hold one, four or three bytes a
    // pixel, depending on the mode; a mode that is neither palette nor RGB32 is answered with
    // three bytes. Only width pixels are converted, while the line size gives the distance between
    // rows.
    static void convert(screenshot_t *s, uint8_t *data, int line, int mode)
    {
        const uint8_t *row = s->draw_buffer + (size_t)line * s->draw_buffer_line_size;
        for (unsigned int i = 0; i < s->width; i++) {
            const palette_entry_t &e = s->palette->entries[row[i]];
            switch (mode) {
            case SCREENSHOT_MODE_PALETTE: data[i] = row[i]; break;
            case SCREENSHOT_MODE_RGB32: data[4 * i] = e.red; data[4 * i + 1] = e.green; data[4 * i + 2] = e.blue; data[4 * i + 3] = 0; break;
            default: data[3 * i] = e.red; data[3 * i + 1] = e.green; data[3 * i + 2] = e.blue; break;
            }
        }
    }

    // The picture as red, green, blue samples.
    std::string rgb(void) const
    {
        // Three samples a pixel in the order of a P6 file, so the string compares directly with
        // pnm_t's samples.
        std::string out;
        for (uint8_t i : pixels) {
            out += (char)palette->entries[i].red;
            out += (char)palette->entries[i].green;
            out += (char)palette->entries[i].blue;
        }
        return out;
    }
};

// Gives each test a fresh registry, fresh settings and a folder of its own. The tests check the
// whole folder, so a leftover temporary file is noticed as well as a wrong picture.
class Writers : public testing::Test {
protected:
    video_rig::temp_dir dir;

    void SetUp() override
    {
        resources_init("C64");
        cmdline_init();
        gfxoutput_early_init();
        gfxoutput_init();
        // The writers add their settings here, so the resource system must be up and the writers
        // registered first. The defaults follow once the settings exist.
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(gfxoutput_cmdline_options_init(), 0);
        resources_set_defaults();
        fake_ui_errors.clear();
    }
    void TearDown() override
    {
        // The writers go first, while the settings and command line they registered with still
        // exist.
        gfxoutput_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }

    int save(const char *writer, job_t &job, const std::string &file)
    {
        const gfxoutput_driver_t *d = gfxoutput_get_driver(writer);
        EXPECT_NE(d, nullptr) << writer;
        if (d == nullptr) {
            // Differs from the -1 of a failed save, so a missing writer cannot pass for an
            // expected refusal.
            return -2;
        }
        // A writer with savenative works from the chip's memory and may have no save at all, as
        // DOODLE does, so savenative is tried first.
        return d->savenative != nullptr ? d->savenative(&job.s, file.c_str()) : d->save(&job.s, file.c_str());
    }

    // The directory order is unspecified. Comparing the result with a list works only for an empty
    // folder or a single file; sort it before expecting more.
    std::vector<std::string> folder(void) const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.path)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
};

}  // namespace

TEST(GfxOutput, RegistryOrderNamesAndLookup)
{
    gfxoutput_early_init();
    gfxoutput_init();
    struct {
        const char *name, *display, *extension;
        bool lines, native, settings;
    } want[] = {
        {"BMP", "BMP screenshot", "bmp", true, false, false},
        {"DOODLE", "C64 doodle screenshot", "dd", false, true, true},
        {"GIF", "GIF screenshot", "gif", true, false, false},
        {"IFF", "IFF screenshot", "iff", true, false, false},
        {"JPEG", "JPEG screenshot", "jpg", true, false, false},
        {"PCX", "PCX screenshot", "pcx", true, false, false},
        {"PNG", "PNG screenshot", "png", true, false, false},
        {"PPM", "PPM screenshot", "ppm", true, false, false},
    };
    ASSERT_EQ(gfxoutput_num_drivers(), 8);
    const gfxoutput_driver_t *d = gfxoutput_drivers_iter_init();
    for (const auto &w : want) {
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, w.name);
        EXPECT_STREQ(d->displayname, w.display);
        EXPECT_STREQ(d->default_extension, w.extension);
        EXPECT_EQ(d->formatlist, nullptr);
        // The four line functions come as a set: a writer fills all of them or, like DOODLE, none.
        for (bool filled : {d->open != nullptr, d->close != nullptr, d->write != nullptr, d->save != nullptr}) {
            EXPECT_EQ(filled, w.lines) << w.name;
        }
        EXPECT_EQ(d->savenative != nullptr, w.native) << w.name;
        EXPECT_EQ(d->resources_init != nullptr && d->cmdline_options_init != nullptr, w.settings) << w.name;
        EXPECT_EQ(d->record, nullptr);
        EXPECT_EQ(d->shutdown, nullptr);
        d = gfxoutput_drivers_iter_next();
    }
    // The iterator ends with null after the eighth writer.
    EXPECT_EQ(d, nullptr);

    // Both the short name and the display name find a writer, and both give the same driver. The
    // match is case-sensitive, so "png" below is not found and prints an error, which is captured.
    EXPECT_EQ(gfxoutput_get_driver("PNG"), gfxoutput_get_driver("PNG screenshot"));
    EXPECT_STREQ(gfxoutput_get_driver("PNG")->name, "PNG");
    CaptureStdout();
    EXPECT_EQ(gfxoutput_get_driver("png"), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Graphics Output: Error - Requested graphics output driver png not found."),
              std::string::npos);

    // A writer registered later comes last; shutdown calls what writers hold.
    static int shutdowns = 0;
    // Static because the registry keeps the address, as the comparison with &late shows. The
    // lambda captures nothing, which lets it convert to a plain function pointer; it can still
    // count because shutdowns is static too.
    static const gfxoutput_driver_t late = {.name = "LATE", .displayname = "Late", .default_extension = "l",
                                            .formatlist = nullptr, .open = nullptr, .close = nullptr,
                                            .write = nullptr, .save = nullptr, .savenative = nullptr,
                                            .record = nullptr, .shutdown = [] { shutdowns++; },
                                            .resources_init = nullptr, .cmdline_options_init = nullptr};
    gfxoutput_register(&late);
    EXPECT_EQ(gfxoutput_num_drivers(), 9);
    d = gfxoutput_drivers_iter_init();
    EXPECT_STREQ(d->name, "BMP");
    // Eight steps from the first writer reach the ninth.
    for (int i = 0; i < 8; i++) {
        d = gfxoutput_drivers_iter_next();
    }
    EXPECT_EQ(d, &late);
    gfxoutput_shutdown();
    EXPECT_EQ(shutdowns, 1);
    // Shutdown also empties the list, so the following tests start by registering anew.
    EXPECT_EQ(gfxoutput_num_drivers(), 0);
}

TEST(GfxOutput, RegistrationStopsAtTheFirstRefusal)
{
    resources_init("C64");
    cmdline_init();
    gfxoutput_early_init();
    static int later_called = 0;
    // The two refusals have different codes, which shows that each registration call returns the
    // writer's own code and not a general -1.
    static const gfxoutput_driver_t refusing = {.name = "NO", .displayname = "No", .default_extension = "no",
                                                .formatlist = nullptr, .open = nullptr, .close = nullptr,
                                                .write = nullptr, .save = nullptr, .savenative = nullptr,
                                                .record = nullptr, .shutdown = nullptr,
                                                .resources_init = [] { return -3; },
                                                .cmdline_options_init = [] { return -4; }};
    // Its functions would return 0 on a first call and so look successful; only the counter can
    // show that they were called.
    static const gfxoutput_driver_t later = {.name = "LATER", .displayname = "Later", .default_extension = "x",
                                             .formatlist = nullptr, .open = nullptr, .close = nullptr,
                                             .write = nullptr, .save = nullptr, .savenative = nullptr,
                                             .record = nullptr, .shutdown = nullptr,
                                             .resources_init = [] { return later_called++; },
                                             .cmdline_options_init = [] { return later_called++; }};
    gfxoutput_register(&refusing);
    gfxoutput_register(&later);
    EXPECT_EQ(gfxoutput_resources_init(), -3);
    EXPECT_EQ(gfxoutput_cmdline_options_init(), -4);
    EXPECT_EQ(later_called, 0);
    // DOODLE, before the refusing writer, registered its settings.
    int v = -1;
    // gfxoutput_init was not called in this test, so DOODLE was registered by
    // gfxoutput_early_init. The factory value 1 is there although resources_set_defaults was not
    // called either: registering the setting stores it.
    EXPECT_EQ(resources_get_int("DoodleMultiColorHandling", &v), 0);
    EXPECT_EQ(v, 1);
    gfxoutput_shutdown();
    cmdline_shutdown();
    resources_shutdown();
}

TEST(GfxOutput, ReopenWithoutARecordingChangesNothing)
{
    EXPECT_EQ(screenshot_is_recording(), 0);
    screenshot_prepare_reopen();
    // With nothing to reopen the answer is 1, while screenshot_record gives 0 in the same state.
    EXPECT_EQ(screenshot_try_reopen(), 1);
    EXPECT_EQ(screenshot_record(), 0);
    EXPECT_EQ(screenshot_is_recording(), 0);
}

TEST_F(Writers, EveryWriterDecodesToTheJobsPicture)
{
    // 2, 16 and 256 entries give BMP's 1, 4 and 8 bits; 37 pixels end in part of a byte.
    for (unsigned int entries : {2u, 16u, 256u}) {
        // At 1 bit, 37 pixels are four bytes and five bits; at 4 bits they are eighteen bytes and
        // a half. 384 pixels fill whole bytes at every depth.
        for (unsigned int width : {384u, 37u}) {
            for (const writer_case_t &w : writers) {
                const bool jpeg = strcmp(w.name, "JPEG") == 0;
                // JPEG gets 32 lines, two rows of the 16 x 16 squares, since finer detail would
                // suffer from its compression.
                job_t job(width, jpeg ? 32 : 9, entries, jpeg);
                std::string file = dir.file(std::string("pic.") + w.extension);
                ASSERT_EQ(save(w.name, job, file), 0) << w.name;
                pnm_t got;
                if (!decode(w, file, &got)) {
                    // A missing tool counts as a failure here, not as a skip, so the test cannot
                    // pass without having decoded anything. The size checks are passed over
                    // because got holds no picture.
                    ADD_FAILURE() << w.name << ": " << w.decoder << " missing or refused the file";
                    continue;
                }
                EXPECT_EQ(got.width, width) << w.name;
                EXPECT_EQ(got.height, job.s.height) << w.name;
                if (jpeg) {
                    // JPEG is lossy, so the samples may differ by less than 8 of 255 on average.
                    EXPECT_LT(mean_error(got.samples, job.rgb()), 8.0) << entries << " entries, width " << width;
                } else {
                    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two
                    // strings of up to 10368 binary bytes.
                    EXPECT_TRUE(got.samples == job.rgb()) << w.name << " " << entries << " entries, width " << width;
                }
            }
        }
    }
}

TEST_F(Writers, FormatFacts)
{
    // BMP: 16 colours at 4 bits, pixel data at 118, 384 pixels in 192-byte rows, the top line last.
    job_t job(384, 272, 16);
    ASSERT_EQ(save("BMP", job, dir.file("a.bmp")), 0);
    std::string bmp = read_file(dir.file("a.bmp"));
    // 118 is the 14-byte file header, the 40-byte info header and 16 map entries of 4 bytes. 192
    // is already a multiple of 4, so the rows need no padding.
    ASSERT_EQ(bmp.size(), 118u + 192u * 272u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The low bytes of three header fields: where the pixels start, the bits per pixel, and the
    // number of colours used.
    EXPECT_EQ((uint8_t)bmp[10], 118);
    EXPECT_EQ((uint8_t)bmp[28], 4);
    EXPECT_EQ((uint8_t)bmp[46], 16);
    const size_t last_row = 118 + 192 * 271;
    // The first pixel of a byte is in the high nibble. The picture's top line starts with 0, 0 and
    // its bottom line with 9, 8, so a file stored the other way up would have $98 here.
    EXPECT_EQ((uint8_t)bmp[last_row], (uint8_t)(job.pixels[0] << 4 | job.pixels[1]));

    // PCX: 64 equal bytes below $C0 are $FF v v; one $C5 is $C1 $C5; 63 then one other.
    struct {
        std::vector<uint8_t> line;
        std::vector<uint8_t> coded;
    } pcx[] = {
        {std::vector<uint8_t>(64, 0x21), {0xff, 0x21, 0x21}},
        {{0xc5}, {0xc1, 0xc5}},
        {{7, 7, 0xc0, 9}, {0xc2, 7, 0xc1, 0xc0, 9}},
    };
    for (const auto &k : pcx) {
        job_t one((unsigned int)k.line.size(), 1, 256);
        one.pixels = k.line;
        // The assignment may have moved the vector's storage, so the old pointer can no longer be
        // used. The width from the constructor still fits the new line.
        one.s.draw_buffer = one.pixels.data();
        ASSERT_EQ(save("PCX", one, dir.file("a.pcx")), 0);
        std::string f = read_file(dir.file("a.pcx"));
        // A 128-byte header, the coded line, then the marker byte 12 and 256 colours of three
        // bytes.
        ASSERT_EQ(f.size(), 128 + k.coded.size() + 769);
        EXPECT_EQ(f.substr(128, k.coded.size()), std::string(k.coded.begin(), k.coded.end()));
        EXPECT_EQ((uint8_t)f[128 + k.coded.size()], 12);
        // The header's bytes per line is the width itself: the one-pixel line gives 1, not rounded
        // up to an even number.
        EXPECT_EQ((uint8_t)f[66], k.line.size());
    }

    // PPM: a 2 x 1 picture is six lines.
    job_t tiny(2, 1, 16);
    ASSERT_EQ(save("PPM", tiny, dir.file("a.ppm")), 0);
    const palette_entry_t &e0 = tiny.palette->entries[tiny.pixels[0]];
    char first[32];
    // Pixel 0 uses entry 0, so the line is " 11   3 200", padded to three places. It follows the
    // 43 bytes of header text.
    snprintf(first, sizeof first, "%3d %3d %3d\n", e0.red, e0.green, e0.blue);
    std::string ppm = read_file(dir.file("a.ppm"));
    EXPECT_EQ(std::count(ppm.begin(), ppm.end(), '\n'), 6);
    EXPECT_EQ(ppm.substr(0, 43), "P3\n# ZUVO generated PPM screenshot\n2 1\n255\n");
    EXPECT_EQ(ppm.substr(43, strlen(first)), first);

    // IFF: width 320 gives 40-byte plane rows and a FORM of height x 320 + 828.
    job_t iff(320, 5, 16);
    // Eight planes of 40 bytes make 320 bytes a line. The FORM size leaves out its own 8-byte
    // header, so the file is 836 + 1600 bytes while FORM says 1600 + 828.
    ASSERT_EQ(save("IFF", iff, dir.file("a.iff")), 0);
    std::string ilbm = read_file(dir.file("a.iff"));
    ASSERT_EQ(ilbm.size(), 836u + 5u * 320u);
    // Each byte goes through uint8_t first; a negative char would otherwise spread its sign over
    // the higher bytes.
    auto be32 = [&](size_t at) {
        return (uint32_t)(uint8_t)ilbm[at] << 24 | (uint32_t)(uint8_t)ilbm[at + 1] << 16
               | (uint32_t)(uint8_t)ilbm[at + 2] << 8 | (uint8_t)ilbm[at + 3];
    };
    EXPECT_EQ(ilbm.substr(0, 4), "FORM");
    EXPECT_EQ(be32(4), 5u * 320u + 828u);
    EXPECT_EQ(ilbm.substr(828, 4), "BODY");
    EXPECT_EQ(be32(832), 5u * 320u);

    // GIF: version 87a, a 16-entry global map for a 16-colour palette.
    ASSERT_EQ(save("GIF", job, dir.file("a.gif")), 0);
    std::string gif = read_file(dir.file("a.gif"));
    EXPECT_EQ(gif.substr(0, 6), "GIF87a");
    // Bit 7 says that a global map is present. The low three bits give its size as 2 << n, so 16
    // colours are stored as 3.
    EXPECT_EQ((uint8_t)gif[10] & 0x80, 0x80);
    EXPECT_EQ(2 << ((uint8_t)gif[10] & 7), 16);

    // PNG: every pixel opaque; pngcheck finds nothing wrong.
    ASSERT_EQ(save("PNG", job, dir.file("a.png")), 0);
    // Unlike the decoding test, this part is left out when either tool is missing.
    if (have_tool("pngtopam") && have_tool("pngcheck")) {
        pnm_t alpha;
        // With -alpha the tool writes the transparency as a picture of one channel, so there is
        // one sample a pixel, and $FF is opaque.
        ASSERT_TRUE(parse_pnm(run("pngtopam -alpha '" + dir.file("a.png") + "' 2>/dev/null"), &alpha));
        EXPECT_EQ(alpha.samples, std::string((size_t)384 * 272, '\xff'));
        EXPECT_NE(run("pngcheck '" + dir.file("a.png") + "'").find("OK:"), std::string::npos);
    }

    // The writer's extension is added once.
    ASSERT_EQ(save("JPEG", tiny, dir.file("noext")), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("noext.jpg")));
    ASSERT_EQ(save("JPEG", tiny, dir.file("has.jpg")), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("has.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("has.jpg.jpg")));
}

TEST_F(Writers, PalettesOverTheLimit)
{
    // One entry more than a byte can index. The pixels still use only 0 to 255, so it is the
    // palette's size alone that is refused.
    job_t job(16, 4, 257);
    for (const char *w : {"PCX", "IFF", "GIF"}) {
        CaptureStdout();
        EXPECT_EQ(save(w, job, dir.file("big")), -1) << w;
        EXPECT_NE(GetCapturedStdout().find("Max 256 colors supported."), std::string::npos) << w;
    }
    // The refusal leaves no file behind, not even an empty one.
    EXPECT_TRUE(folder().empty());
    // BMP writes them at 24 bits.
    ASSERT_EQ(save("BMP", job, dir.file("big.bmp")), 0);
    std::string bmp = read_file(dir.file("big.bmp"));
    // Colours are stored in the pixels at this depth, so there is no map and the data starts right
    // after the headers, at 14 + 40.
    EXPECT_EQ((uint8_t)bmp[28], 24);
    EXPECT_EQ((uint8_t)bmp[10], 54);
    pnm_t got;
    ASSERT_TRUE(decode(writers[0], dir.file("big.bmp"), &got));
    EXPECT_TRUE(got.samples == job.rgb());
    // A size the GIF library takes for no colour map.
    job_t odd(16, 4, 17);
    // 17 is not a power of two, which giflib requires of a colour map. No file may remain from the
    // attempt.
    EXPECT_EQ(save("GIF", odd, dir.file("odd.gif")), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("odd.gif")));
}

// A full disk at any point: the save fails and the older picture stays; nothing is left behind.
TEST_F(Writers, WritesFailingPartWayLeaveTheOldFile)
{
    job_t job(384, 272, 16);
    for (const writer_case_t &w : writers) {
        const std::string file = dir.file(std::string("old.") + w.extension);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the first save.
        std::ofstream(file, std::ios::binary) << "an older picture";
        // A save without a limit measures the full size, from which two of the limits below are
        // taken. Its file is removed again because the folder check expects the older picture
        // alone.
        ASSERT_EQ(save(w.name, job, dir.file("whole")), 0);
        const auto whole = (rlim_t)std::filesystem::file_size(dir.file(std::string("whole.") + w.extension));
        std::filesystem::remove(dir.file(std::string("whole.") + w.extension));
        // 0 stops the first byte, 10 falls inside a header and 130 shortly after those of BMP and
        // PCX. The last one leaves out a single byte, 52341 of 52342 for BMP, so a writer must
        // also notice an error that appears only when the file is flushed or closed.
        for (rlim_t limit : {(rlim_t)0, (rlim_t)10, (rlim_t)130, whole / 2, whole - 1}) {
            int r;
            {
                // The limit object lives for this block alone, so it covers the save and not the
                // checks after it.
                file_size_limit_t small(limit);
                r = save(w.name, job, file);
            }
            EXPECT_EQ(r, -1) << w.name << " limit " << limit;
            EXPECT_EQ(read_file(file), "an older picture") << w.name << " limit " << limit;
            EXPECT_EQ(folder(), std::vector<std::string>{std::string("old.") + w.extension}) << w.name;
        }
        // The next writer's folder check expects only its own file.
        std::filesystem::remove(file);
    }
}

// Errors inside libpng and libjpeg (a picture of no width) fail the save; the next one works.
TEST_F(Writers, LibraryErrorsFailTheSaveAndTheProgramRunsOn)
{
    for (const char *w : {"PNG", "JPEG"}) {
        job_t empty(4, 4, 16);
        // Only the screenshot's width is cleared; the pixels and palette stay valid, so the
        // failure comes from the size.
        empty.s.width = 0;
        // The libraries' messages are captured and dropped to keep them out of the test output.
        // Both captures have to be ended before the next round can start new ones.
        testing::internal::CaptureStderr();
        CaptureStdout();
        EXPECT_EQ(save(w, empty, dir.file("empty")), -1) << w;
        GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(folder().empty()) << w;
        // A good save straight after the failed one shows that no broken state was kept and that
        // the error did not end the program.
        job_t fine(8, 4, 16);
        EXPECT_EQ(save(w, fine, dir.file("fine")), 0) << w;
        // Empties the folder for the next writer. It has to be made again because the fixture goes
        // on using the same path.
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directory(dir.path);
    }
}
