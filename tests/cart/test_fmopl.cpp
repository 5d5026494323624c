// The FM chip model on its own: tremolo and vibrato depth and rate, key scale level, the rhythm
// section's keys and levels, and timers that never run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cart/fmopl.h"

namespace {

constexpr unsigned int CLOCK = 3579545;
constexpr int RATE = 44100;
constexpr int WINDOW = RATE / 100;  // 10 ms

struct Chip {
    fm_opl_t *c = ym3812_init(CLOCK, RATE);
    ~Chip() { ym3812_shutdown(c); }

    void reg(BYTE r, BYTE v)
    {
        ym3812_write(c, 0, r);
        ym3812_write(c, 1, v);
    }

    // Channel n's carrier alone at full level with sustain (the modulator never attacks);
    // extra bits go into the carrier's 0x20 and 0x40 registers.
    void tone(int n, int fnum, int block, BYTE r20 = 0, BYTE r40 = 0, bool key = true)
    {
        static constexpr int carrier[9] = {3, 4, 5, 11, 12, 13, 19, 20, 21};
        const int k = carrier[n];
        reg((BYTE)(0x20 + k), (BYTE)(0x21 | r20));
        reg((BYTE)(0x40 + k), r40);
        reg((BYTE)(0x60 + k), 0xF0);
        reg((BYTE)(0x80 + k), 0x0F);
        reg((BYTE)(0x60 + k - 3), 0x00);
        reg((BYTE)(0xA0 + n), (BYTE)(fnum & 0xFF));
        reg((BYTE)(0xB0 + n), (BYTE)((key ? 0x20 : 0) | block << 2 | fnum >> 8));
    }

    std::vector<int16_t> render(int n)
    {
        std::vector<int16_t> out((size_t)n);
        ym3812_update_one(c, out.data(), n);
        return out;
    }
};

// The largest magnitude in each window.
std::vector<double> peaks(const std::vector<int16_t> &s)
{
    std::vector<double> p;
    for (size_t at = 0; at + WINDOW <= s.size(); at += WINDOW) {
        int m = 0;
        for (size_t i = at; i < at + WINDOW; i++) {
            m = std::max(m, std::abs((int)s[i]));
        }
        p.push_back(m);
    }
    return p;
}

double db(double a, double b)
{
    return 20.0 * log10(a / b);
}

double peak(const std::vector<int16_t> &s)
{
    std::vector<double> p = peaks(s);
    return *std::max_element(p.begin(), p.end());
}

// Frequency in each window from its first and last rising zero crossing, interpolated.
std::vector<double> frequencies(const std::vector<int16_t> &s)
{
    std::vector<double> f;
    for (size_t at = 0; at + WINDOW <= s.size(); at += WINDOW) {
        double first = -1, last = -1;
        int n = 0;
        for (size_t i = at + 1; i < at + WINDOW; i++) {
            if (s[i - 1] < 0 && s[i] >= 0) {
                double t = (double)(i - 1) + (double)-s[i - 1] / (s[i] - s[i - 1]);
                if (first < 0) {
                    first = t;
                } else {
                    n++;
                }
                last = t;
            }
        }
        if (n > 0) {
            f.push_back(n * RATE / (last - first));
        }
    }
    return f;
}

// Rises from the lower quarter of the swing into the upper one: one per LFO period.
int cycles_of(const std::vector<double> &v)
{
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double low = *lo + (*hi - *lo) / 4, high = *hi - (*hi - *lo) / 4;
    int n = 0;
    bool below = false;
    for (double x : v) {
        if (x < low) {
            below = true;
        } else if (x > high && below) {
            n++;
            below = false;
        }
    }
    return n;
}

// Tremolo swings the level (dB between the loudest and softest 10 ms), vibrato the pitch (cents
// between the highest and lowest); each only where its slot bit is set, its depth by $BD.
TEST(FmOpl, TremoloAndVibratoDepthAndRate)
{
    struct case_t {
        bool vibrato;
        BYTE r20, rbd;
        double swing;  // dB or cents
        double periods;  // over two seconds: 3.7 Hz, 6.1 Hz
    };
    const case_t cases[] = {
        {false, 0x80, 0x80, 4.8, 7.4}, {false, 0x80, 0x00, 1.0, 7.4}, {false, 0x00, 0x80, 0.0, 0},
        {true, 0x40, 0x40, 28.0, 12.1}, {true, 0x40, 0x00, 14.0, 12.1}, {true, 0x00, 0x40, 0.0, 0},
    };
    for (const case_t &k : cases) {
        SCOPED_TRACE(testing::Message() << (int)k.r20 << " " << (int)k.rbd);
        Chip chip;
        chip.reg(0xBD, k.rbd);
        chip.tone(0, 580, 5, k.r20);
        std::vector<int16_t> out = chip.render(2 * RATE);
        std::vector<double> v = k.vibrato ? frequencies(out) : peaks(out);
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        EXPECT_NEAR(k.vibrato ? 1200.0 * log2(*hi / *lo) : db(*hi, *lo), k.swing, k.vibrato ? 3.0 : 0.3);
        if (k.vibrato) {
            EXPECT_NEAR((*hi + *lo) / 2, 880.0, 3.0);
        }
        if (k.periods > 0) {
            EXPECT_NEAR(cycles_of(v), k.periods, 1.5);
        }
    }
}

// F-number 580 is 50/8 octaves up in block 7: 26/8 in block 4, 2/8 in block 1, none in block 0.
TEST(FmOpl, KeyScaleLevel)
{
    struct case_t {
        int ksl, block;
        double db;
    };
    const case_t cases[] = {
        {3, 4, 19.5}, {1, 4, 9.75}, {2, 4, 4.875}, {0, 4, 0.0}, {3, 1, 1.5}, {3, 0, 0.0}, {3, 7, 37.5},
    };
    for (const case_t &k : cases) {
        SCOPED_TRACE(testing::Message() << k.ksl << " block " << k.block);
        Chip plain, scaled;
        plain.tone(0, 580, k.block);
        scaled.tone(0, 580, k.block, 0, (BYTE)(k.ksl << 6));
        EXPECT_NEAR(db(peak(plain.render(RATE / 10)), peak(scaled.render(RATE / 10))), k.db, 0.2);
    }
}

// Each rhythm key sounds its instrument only in rhythm mode; the bass drum is channel 6 at twice
// its melodic level, its modulator unheard with additive connection.
TEST(FmOpl, RhythmKeysAndLevels)
{
    Chip melodic;
    melodic.tone(6, 580, 4);
    const double level = peak(melodic.render(RATE / 10));
    ASSERT_GT(level, 8000);

    Chip bd;
    bd.tone(6, 580, 4, 0, 0, false);
    bd.reg(0xBD, 0x10);
    EXPECT_EQ(peak(bd.render(RATE / 10)), 0) << "the key without rhythm mode";
    bd.reg(0xBD, 0x30);
    EXPECT_NEAR(peak(bd.render(RATE / 10)) / level, 2.0, 0.01);
    bd.reg(0xC6, 0x01);
    bd.reg(0x50, 0x00);  // the modulator at full level, would it be heard
    bd.reg(0x70, 0xF0);
    EXPECT_NEAR(peak(bd.render(RATE / 10)) / level, 2.0, 0.01);
    bd.reg(0xBD, 0x20);
    bd.render(RATE / 10);
    EXPECT_EQ(peak(bd.render(RATE / 10)), 0) << "released";

    // Hi-hat, cymbal (channels 7 and 8's modulator and carrier slots), snare and tom.
    struct case_t {
        BYTE key;
        int slot_offset;
    };
    const case_t cases[] = {{0x01, 0x11}, {0x08, 0x14}, {0x04, 0x12}, {0x02, 0x15}};
    for (const case_t &k : cases) {
        SCOPED_TRACE(testing::Message() << "key " << (int)k.key);
        Chip chip;
        chip.reg(0xA7, 0x44);
        chip.reg(0xB7, 0x12);
        chip.reg(0xA8, 0x44);
        chip.reg(0xB8, 0x12);
        for (int o : {0x11, 0x12, 0x14, 0x15}) {
            chip.reg((BYTE)(0x20 + o), o == k.slot_offset ? 0x21 : 0x01);
            chip.reg((BYTE)(0x40 + o), o == k.slot_offset ? 0x00 : 0x3F);
            chip.reg((BYTE)(0x60 + o), 0xF0);
        }
        chip.reg(0xBD, k.key);
        EXPECT_EQ(peak(chip.render(RATE / 10)), 0);
        chip.reg(0xBD, (BYTE)(0x20 | k.key));
        EXPECT_GT(peak(chip.render(RATE / 10)), 8000);
    }
}

TEST(FmOpl, TimersNeverRun)
{
    for (int type : {3526, 3812}) {
        SCOPED_TRACE(type);
        fm_opl_t *c = (type == 3812 ? ym3812_init : ym3526_init)(CLOCK, RATE);
        auto write = type == 3812 ? ym3812_write : ym3526_write;
        write(c, 0, 0x02);
        write(c, 1, 0xFF);
        write(c, 0, 0x04);
        write(c, 1, 0x03);
        std::vector<int16_t> buf(RATE);
        (type == 3812 ? ym3812_update_one : ym3526_update_one)(c, buf.data(), RATE);
        EXPECT_EQ((type == 3812 ? ym3812_peek : ym3526_peek)(c, 0), 0);
        EXPECT_EQ((type == 3812 ? ym3812_read : ym3526_read)(c, 0), 0);
        EXPECT_EQ((type == 3812 ? ym3812_read : ym3526_read)(c, 1), 0xFF);
        (type == 3812 ? ym3812_shutdown : ym3526_shutdown)(c);
    }
}

}  // namespace
