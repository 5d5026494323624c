// The DOODLE writer on VIC-II jobs built here: each mode rebuilt from registers and memory, the
// borders of 38 columns and 24 rows, the multicolour reductions, the refusals, and the file read
// back by a decoder of its layout (load address, colour cells, bitmap).
// links fake_ui in place of zuvo_ui
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"
#include "video_rig.h"

namespace {

constexpr unsigned int W = 320, H = 200;

struct vic_job_t {
    uint8_t regs[0x40] = {};
    uint8_t screen[1000] = {};
    uint8_t chargen[2048] = {};
    uint8_t bitmap[8000] = {};
    uint8_t colour[1000] = {};
    screenshot_t s{};

    vic_job_t()
    {
        regs[0x11] = 0x1b;   // display on, 25 rows, y scroll 3
        regs[0x16] = 0x08;   // 40 columns
        regs[0x20] = 14;
        regs[0x21] = 6;
        regs[0x22] = 2;
        regs[0x23] = 5;
        uint32_t seed = 7;
        for (int c = 1; c < 256; c++) {
            for (int y = 0; y < 8; y++) {
                seed = seed * 1103515245u + 12345u;
                chargen[c * 8 + y] = (uint8_t)(seed >> 16);
            }
        }
        s.chipid = "VICII";
        s.video_regs = regs;
        s.screen_ptr = screen;
        s.chargen_ptr = chargen;
        s.bitmap_low_ptr = bitmap;
        s.bitmap_high_ptr = bitmap + 4096;
        s.color_ram_ptr = colour;
    }
    void random_memory(uint32_t seed)
    {
        auto next = [&]() {
            seed = seed * 1103515245u + 12345u;
            return (uint8_t)(seed >> 16);
        };
        for (uint8_t &b : screen) {
            b = next();
        }
        for (uint8_t &b : bitmap) {
            b = next();
        }
        for (uint8_t &b : colour) {
            b = next();
        }
    }
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's picture as colour numbers, by its layout: a cell byte of foreground (high nibble)
// and background, eight bitmap bytes per cell, bit 7 leftmost, set bits in the foreground.
std::vector<uint8_t> decode(const std::string &f)
{
    std::vector<uint8_t> map(W * H);
    for (unsigned int n = 0; n < 1000; n++) {
        const auto cell = (uint8_t)f[2 + n];
        for (unsigned int y = 0; y < 8; y++) {
            const auto bits = (uint8_t)f[1026 + 8 * n + y];
            for (unsigned int x = 0; x < 8; x++) {
                map[(n / 40 * 8 + y) * W + n % 40 * 8 + x] = (bits & (0x80 >> x)) ? cell >> 4 : cell & 15;
            }
        }
    }
    return map;
}

std::set<uint8_t> colours_in(const std::vector<uint8_t> &map)
{
    return std::set<uint8_t>(map.begin(), map.end());
}

class Doodle : public testing::Test {
protected:
    video_rig::temp_dir dir;
    const gfxoutput_driver_t *doodle = nullptr;

    void SetUp() override
    {
        resources_init("C64");
        cmdline_init();
        gfxoutput_early_init();
        gfxoutput_init();
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(gfxoutput_cmdline_options_init(), 0);
        resources_set_defaults();
        doodle = gfxoutput_get_driver("DOODLE");
        ASSERT_NE(doodle, nullptr);
        fake_ui_errors.clear();
    }
    void TearDown() override
    {
        gfxoutput_shutdown();
        cmdline_shutdown();
        resources_shutdown();
    }

    // The saved picture, checked for the file's fixed parts.
    std::vector<uint8_t> save(vic_job_t &job)
    {
        const std::string file = dir.file("pic");
        std::filesystem::remove(file + ".dd");
        EXPECT_EQ(doodle->savenative(&job.s, file.c_str()), 0);
        std::string f = read_file(file + ".dd");
        EXPECT_EQ(f.size(), 9218u);
        if (f.size() != 9218) {
            return {};
        }
        EXPECT_EQ(f.substr(0, 2), std::string("\x00\x1c", 2));
        EXPECT_EQ(f.substr(1002, 24), std::string(24, '\0'));
        EXPECT_EQ(f.substr(9026), std::string(192, '\0'));
        return decode(f);
    }
};

// The text screen a hires mode shows, computed here from the same memory.
std::vector<uint8_t> text_picture(const vic_job_t &job, bool extended)
{
    std::vector<uint8_t> map(W * H);
    for (unsigned int n = 0; n < 1000; n++) {
        for (unsigned int y = 0; y < 8; y++) {
            unsigned int ch = extended ? job.screen[n] & 63 : job.screen[n];
            uint8_t pattern = job.chargen[ch * 8 + y];
            uint8_t back = extended ? job.regs[0x21 + (job.screen[n] >> 6)] & 15 : job.regs[0x21] & 15;
            for (unsigned int x = 0; x < 8; x++) {
                map[(n / 40 * 8 + y) * W + n % 40 * 8 + x] = (pattern & (0x80 >> x)) ? job.colour[n] & 15 : back;
            }
        }
    }
    return map;
}

}  // namespace

TEST_F(Doodle, HiresModesComeBackPixelForPixel)
{
    // Text, extended-background text and the hires bitmap (whose cells past 511 read the
    // bitmap's upper part) have two colours a cell: the file holds them exactly.
    vic_job_t text;
    text.random_memory(1);
    EXPECT_EQ(save(text), text_picture(text, false));

    vic_job_t ecm;
    ecm.random_memory(2);
    ecm.regs[0x11] = 0x5b;
    EXPECT_EQ(save(ecm), text_picture(ecm, true));

    vic_job_t bitmap;
    bitmap.random_memory(3);
    bitmap.regs[0x11] = 0x3b;
    std::vector<uint8_t> want(W * H);
    for (unsigned int n = 0; n < 1000; n++) {
        for (unsigned int y = 0; y < 8; y++) {
            uint8_t pattern = bitmap.bitmap[n * 8 + y];
            for (unsigned int x = 0; x < 8; x++) {
                want[(n / 40 * 8 + y) * W + n % 40 * 8 + x]
                    = (pattern & (0x80 >> x)) ? bitmap.screen[n] >> 4 : bitmap.screen[n] & 15;
            }
        }
    }
    EXPECT_EQ(save(bitmap), want);
}

TEST_F(Doodle, CellBytesForegroundFromTheTopLeftPixel)
{
    // A blank screen: one colour a cell, background 15. A character whose top-left pixel is
    // clear has the background colour as foreground.
    vic_job_t job;
    job.chargen[8 + 0] = 0x3c;
    job.screen[41] = 1;
    job.colour[41] = 7;
    save(job);
    std::string f = read_file(dir.file("pic.dd"));
    EXPECT_EQ((uint8_t)f[2], 0x6f);
    EXPECT_EQ((uint8_t)f[2 + 41], 0x67);
    EXPECT_EQ((uint8_t)f[1026 + 41 * 8], (uint8_t)~0x3c);
}

TEST_F(Doodle, NarrowAndShortScreensGetBorders)
{
    struct {
        uint8_t r11, r16;
        unsigned int left, right, top, bottom;
    } cases[] = {
        {0x1b, 0x00, 7, 9, 0, 0},   // 38 columns, scroll 0
        {0x1b, 0x03, 4, 12, 0, 0},  // 38 columns, scroll 3
        {0x13, 0x08, 0, 0, 4, 4},   // 24 rows, scroll 3
        {0x10, 0x08, 0, 0, 7, 1},   // 24 rows, scroll 0
    };
    for (const auto &k : cases) {
        vic_job_t job;
        job.regs[0x11] = k.r11;
        job.regs[0x16] = k.r16;
        std::vector<uint8_t> map = save(job);
        ASSERT_EQ(map.size(), W * H);
        for (unsigned int y = 0; y < H; y++) {
            for (unsigned int x = 0; x < W; x++) {
                bool border = x < k.left || x >= W - k.right || y < k.top || y >= H - k.bottom;
                ASSERT_EQ(map[y * W + x], border ? 14 : 6)
                    << "R11 " << (int)k.r11 << " R16 " << (int)k.r16 << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Doodle, MulticolourReductions)
{
    // Black and white only with method 0, for a multicolour bitmap.
    vic_job_t mcbitmap;
    mcbitmap.random_memory(4);
    mcbitmap.regs[0x11] = 0x3b;
    mcbitmap.regs[0x16] = 0x18;
    ASSERT_EQ(resources_set_int("DoodleMultiColorHandling", 0), 0);
    EXPECT_EQ(colours_in(save(mcbitmap)), (std::set<uint8_t>{0, 1}));

    // Multicolour text whose colour RAM has bit 3 clear everywhere is hires: nothing reduced.
    vic_job_t text;
    text.random_memory(5);
    text.regs[0x16] = 0x18;
    for (uint8_t &c : text.colour) {
        c &= 0xf7;
    }
    EXPECT_EQ(save(text), text_picture(text, false));
    // One multicolour cell reduces the whole screen.
    text.colour[500] = 0x0a;
    EXPECT_EQ(colours_in(save(text)), (std::set<uint8_t>{0, 1}));

    // A cell of 32 blue, 24 white and 8 red pixels (multicolour bitmap, the rest blue): red goes
    // to the first of blue and white that red's similarity row names, blue; grey scale first
    // turns them into 11, 15 and 11.
    struct {
        int method;
        uint8_t top, middle, bottom;
    } cases[] = {{1, 6, 1, 6}, {2, 6, 1, 6}, {4, 6, 1, 6}, {3, 11, 15, 11}};
    for (const auto &k : cases) {
        vic_job_t job;
        job.regs[0x11] = 0x3b;
        job.regs[0x16] = 0x18;
        job.screen[0] = 0x12;   // 01: white, 10: red
        for (int y = 4; y < 7; y++) {
            job.bitmap[y] = 0x55;
        }
        job.bitmap[7] = 0xaa;
        ASSERT_EQ(resources_set_int("DoodleMultiColorHandling", k.method), 0);
        std::vector<uint8_t> map = save(job);
        ASSERT_EQ(map.size(), W * H);
        for (unsigned int y = 0; y < 8; y++) {
            uint8_t want = y < 4 ? k.top : y < 7 ? k.middle : k.bottom;
            for (unsigned int x = 0; x < 8; x++) {
                ASSERT_EQ(map[y * W + x], want) << "method " << k.method << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(map[100 * W + 100], k.top) << "method " << k.method;
    }
}

TEST_F(Doodle, RefusalsShowAMessageAndWriteNothing)
{
    struct {
        uint8_t r11, r16;
        const char *message;
    } cases[] = {
        {0x0b, 0x08, "Screen is blanked, no picture to save"},
        {0x7b, 0x08, "Illegal mode, no saving will be done"},   // extended background bitmap
        {0x5b, 0x18, "Illegal mode, no saving will be done"},   // extended background multicolour
        {0x7b, 0x18, "Illegal mode, no saving will be done"},
    };
    for (const auto &k : cases) {
        vic_job_t job;
        job.regs[0x11] = k.r11;
        job.regs[0x16] = k.r16;
        fake_ui_errors.clear();
        EXPECT_EQ(doodle->savenative(&job.s, dir.file("refused").c_str()), -1);
        EXPECT_EQ(fake_ui_errors, std::vector<std::string>{k.message});
        EXPECT_FALSE(std::filesystem::exists(dir.file("refused.dd")));
    }
    // A job without the chip's memory has no picture either.
    vic_job_t bare;
    bare.s.chargen_ptr = nullptr;
    EXPECT_EQ(doodle->savenative(&bare.s, dir.file("bare").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("bare.dd")));
}

TEST_F(Doodle, SettingsRefuseValuesOutOfRange)
{
    struct {
        const char *name;
        int factory, max;
    } settings[] = {
        {"DoodleOversizeHandling", 0, 9},
        {"DoodleMultiColorHandling", 1, 4},
        {"DoodleTEDLumHandling", 0, 1},
        {"DoodleCRTCTextColor", 0, 2},
    };
    for (const auto &k : settings) {
        EXPECT_EQ(video_rig::get(k.name), k.factory);
        EXPECT_EQ(resources_set_int(k.name, k.max), 0) << k.name;
        EXPECT_EQ(resources_set_int(k.name, k.max + 1), -1) << k.name;
        EXPECT_EQ(resources_set_int(k.name, -1), -1) << k.name;
        EXPECT_EQ(video_rig::get(k.name), k.max);
    }
}
