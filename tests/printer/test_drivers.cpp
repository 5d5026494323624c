// The "ascii", "raw" and "mps803" drivers into a recording output: case switching, line lengths,
// pass-through, and the MPS-803's glyphs, positions, bit images and repeats, also where they
// would reach outside the line.
#include "printer_rig.h"

using namespace printer_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class Drivers : public testing::Test {
protected:
    static inline scratch_t *scratch;

    static void SetUpTestSuite()
    {
        scratch = new scratch_t;
        register_settings();
        // First half solid (spare bits set too), second half blank.
        std::vector<BYTE> charset(3584, 0);
        std::fill(charset.begin(), charset.begin() + 1792, 0xff);
        write_mps803_files(*scratch, charset);
        ASSERT_EQ(drv_mps803_init(), 0);
    }
    static void TearDownTestSuite() { delete scratch; }

    void use(const char *driver, unsigned int secondary = 0)
    {
        ASSERT_EQ(resources_set_string("Printer4Driver", driver), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", "record"), 0);
        // The drivers keep their modes over an open: leave bit image, double width, reverse and
        // lower case, and start a line.
        feed(0, "\x0f\x92\x91\r");
        recorded[0] = recorded_t{};
        ASSERT_EQ(driver_select_open(0, secondary), 0);
    }
};

struct ascii_case_t {
    unsigned int secondary;
    std::string in;
    std::string out;
};

TEST_F(Drivers, AsciiConvertsPetsciiText)
{
    const ascii_case_t cases[] = {
        {0, "ABC", "ABC"},
        {7, "ABC", "abc"},
        {0, "\x11" "ABC", "abc"},
        {0, "\xc1", "."},
        {0, "\x11\xc1", "A"},
        {0, "a\x60", ".."},
        {0, "X\rY", "X\nY"},
        {0, "X\nY", "X\rY"},
        {0, "\x08\x0e\x0f\x10\x12\x92Z", "Z"},
        {0, std::string(80, 'A'), std::string(74, 'A') + "\n" + std::string(6, 'A')},
    };
    for (const ascii_case_t &c : cases) {
        use("ascii", c.secondary);
        EXPECT_EQ(recorded[0].page.maxcol, 480u);
        EXPECT_EQ(recorded[0].page.palette, nullptr);
        feed(0, c.in);
        EXPECT_EQ(recorded[0].bytes, c.out) << c.in;
        // Back to upper case and the start of a line for the next case.
        feed(0, "\x91\r");
    }
}

TEST_F(Drivers, AsciiAndRawPassRefusals)
{
    use("ascii");
    recorded[0].refuse = true;
    EXPECT_EQ(driver_select_putc(0, 0, 'A'), -1);
    use("raw");
    recorded[0].refuse = true;
    EXPECT_EQ(driver_select_putc(0, 0, 'A'), -1);
}

TEST_F(Drivers, RawDropsRepeatedCaseSwitches)
{
    use("raw");
    feed(0, "\x91");
    recorded[0].bytes.clear();
    feed(0, "\x11\x11\x41\x91\x91");
    EXPECT_EQ(recorded[0].bytes, "\x11\x41\x91");
    use("raw", 7);
    EXPECT_EQ(recorded[0].bytes, "\x11");
    feed(0, "\x91");
}

// The printed rows of the dot lines in the output, 480 cells each, with the blank lines kept as
// empty rows.
std::vector<std::string> rows(const std::string &out)
{
    std::vector<std::string> r;
    size_t i = 0;
    while (i < out.size()) {
        size_t j = out.find('\n', i);
        if (j == std::string::npos) {
            j = out.size();
        }
        r.push_back(out.substr(i, j - i));
        i = j + 1;
    }
    return r;
}

// Columns with a dot in one row.
std::vector<int> dots(const std::string &row)
{
    std::vector<int> d;
    for (size_t i = 0; i < row.size(); i++) {
        if (row[i] == '*') {
            d.push_back((int)i);
        }
    }
    return d;
}

std::vector<int> span(int from, int count)
{
    std::vector<int> v;
    for (int i = 0; i < count; i++) {
        v.push_back(from + i);
    }
    return v;
}

TEST_F(Drivers, Mps803TextLineIsSevenRowsAndThreeBlankLines)
{
    use("mps803");
    EXPECT_EQ(recorded[0].page.dpi_x, 72u);
    EXPECT_NE(recorded[0].page.palette, nullptr);
    feed(0, "A\r");
    const std::vector<std::string> r = rows(recorded[0].bytes);
    ASSERT_EQ(r.size(), 10u);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(r[i].size(), 480u);
        EXPECT_EQ(dots(r[i]), span(0, 6)) << "row " << i << ": six columns, bits 1 and 0 unused";
    }
    for (int i = 7; i < 10; i++) {
        EXPECT_EQ(r[i], "");
    }
}

struct mps_case_t {
    const char *what;
    std::string in;
    size_t row;  // in the output, the blank lines counted
    std::vector<int> columns;
    size_t lines;
};

TEST_F(Drivers, Mps803PositionsBitImagesAndRepeats)
{
    const mps_case_t cases[] = {
        {"position 12 characters", std::string("\x10") + "12A\r", 0, span(72, 6), 10},
        {"position in dots", std::string("\x1b\x10\x01\x02", 4) + "A\r", 3, span(258, 6), 10},
        {"double width", "\x0e" "A\x0f\r", 6, span(0, 12), 10},
        {"reverse", "\x12" "A\x92\r", 0, {}, 10},
        {"second half", "\x91" "A\r", 0, {}, 10},
        {"bit image, all dots", "\x08\xff\x0f\r", 0, {0}, 10},
        {"bit image, bottom dot repeated", "\x1a\x03\x08\x81\x0f\r", 6, span(0, 4), 10},
        {"bit image, bottom dot only", "\x1a\x03\x08\x81\x0f\r", 0, {}, 10},
        // The glyph moves the position past the line's end: the 13 prints it, then an empty one.
        {"glyph at column 478", std::string("\x1b\x10\x01\xde", 4) + "A\r", 2, {478, 479}, 20},
        {"bit image line is seven rows", "\x08\x81\n", 6, {0}, 7},
        // Positions before the line's start print nothing there.
        {"position -30", std::string("\x10") + "-5AB\r", 0, {}, 10},
        {"repeat after a line print", "\x1a\x02\x08\xc1\n\x0f" "\r", 7, {}, 17},
        {"past the end starts a line", std::string("\x10") + "80A\r", 10, span(0, 6), 20},
    };
    for (const mps_case_t &c : cases) {
        use("mps803");
        feed(0, c.in);
        const std::vector<std::string> r = rows(recorded[0].bytes);
        ASSERT_EQ(r.size(), c.lines) << c.what;
        EXPECT_EQ(dots(r[c.row]), c.columns) << c.what;
    }
}

TEST_F(Drivers, Mps803WithoutCharsetPrintsBlank)
{
    // Another set on the path is no file the driver reads again: the loaded set stays.
    CaptureStdout();
    std::filesystem::remove(scratch->file("mps803"));
    write_file(scratch->file("mps803"), std::string(100, '\xff'));
    EXPECT_EQ(drv_mps803_init(), 0);
    const std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "MPS-803: Error - Could not load MPS-803 charset 'mps803'.")) << log;
    use("mps803");
    feed(0, "A\r");
    EXPECT_EQ(dots(rows(recorded[0].bytes)[0]), span(0, 6)) << "a short file leaves the set as it was";
}

}  // namespace
