// The "text" and "graphics" outputs: appending to plain files (also those named "|lpr"), a device
// shared by two printers, and picture pages through a recording picture writer named "BMP":
// numbering, line length, padding, a page that cannot be created, the line converter's modes.
#include "printer_rig.h"

#include <cstdlib>

#include "video/gfxoutput.h"

using namespace printer_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Printers 0 and 1 print through the "raw" driver, and the tests look at where the bytes end up:
// in files of the scratch folder, or in pages, filled by the fake picture writer. For pictures,
// the graphics output collects bytes up to a newline, asks fake_open for a page when it needs one,
// and hands over rows through fake_write, which calls back convert_line for the pixels. A full
// page or a closed printer leads to fake_close. The tests steer the writer through refuse_opens
// and write_mode and must choose the output before opening a printer.
struct page_t {
    std::string name;
    std::vector<std::string> lines;  // "*" dot, " " paper, as the converter's indices say
    bool closed = false;
};

std::vector<page_t> pages;
// The number of coming fake_open calls that fail; a refused call adds no entry to pages.
int refuse_opens;
int write_mode = SCREENSHOT_MODE_PALETTE;
// The converter's bytes for the latest row, kept because the text form in pages makes sense for
// palette indices alone.
std::vector<uint8_t> last_raw;

int fake_open(screenshot_t *job, const char *name)
{
    if (refuse_opens > 0) {
        refuse_opens--;
        return -1;
    }
    pages.push_back({name, {}, false});
    job->gfxoutputdrv_data = &pages.back();
    return 0;
}

int fake_write(screenshot_t *job)
{
    // Room for four bytes a pixel, which RGB32 needs; in palette mode the first width bytes hold
    // one index each, 0 for a dot.
    std::vector<uint8_t> px(4 * job->width);
    job->convert_line(job, px.data(), 0, write_mode);
    last_raw = px;
    std::string line;
    for (unsigned int i = 0; i < job->width; i++) {
        line += px[i] == 0 ? '*' : ' ';
    }
    pages.back().lines.push_back(line);
    return 0;
}

int fake_close(screenshot_t *)
{
    pages.back().closed = true;
    return 0;
}

const gfxoutput_driver_t fake_bmp = {
    .name = "BMP",
    .displayname = "recording",
    .default_extension = "bmp",
    .formatlist = nullptr,
    .open = fake_open,
    .close = fake_close,
    .write = fake_write,
    .save = nullptr,
    .savenative = nullptr,
    .record = nullptr,
    .shutdown = nullptr,
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
};

class Outputs : public testing::Test {
protected:
    // A new folder for each test, since GoogleTest builds a new fixture object each time. The
    // relative device names used below resolve into it.
    scratch_t scratch;

    static void SetUpTestSuite()
    {
        register_settings();
        gfxoutput_register(&fake_bmp);
    }
    void SetUp() override
    {
        pages.clear();
        // fake_open hands out the address of an element, so the vector must not move its elements
        // while pages are added. The numbering test goes just past 100 pages.
        pages.reserve(200);
        refuse_opens = 0;
        resources_set_string("PrinterTextDevice1", "print.dump");
        resources_set_string("PrinterTextDevice2", "|lpr");
        for (const char *s : {"Printer4TextDevice", "Printer5TextDevice", "PrinterUserportTextDevice"}) {
            // This setting counts from 0 but the device names from 1: 0 picks PrinterTextDevice1,
            // and 1 picks PrinterTextDevice2.
            resources_set_int(s, 0);
        }
        for (const char *s : {"Printer4Driver", "Printer5Driver"}) {
            resources_set_string(s, "raw");
        }
    }
    void TearDown() override
    {
        // Some tests have closed their printers already, so closing again must do no harm. This
        // runs before the scratch folder goes.
        driver_select_close(0, 0);
        driver_select_close(1, 0);
    }
    static void output(const char *which)
    {
        ASSERT_EQ(resources_set_string("Printer4Output", which), 0);
        ASSERT_EQ(resources_set_string("Printer5Output", which), 0);
    }
};

TEST_F(Outputs, TextDeviceNumbersAreZeroToTwo)
{
    EXPECT_EQ(resources_set_int("Printer4TextDevice", 3), -1);
    EXPECT_EQ(resources_set_int("Printer4TextDevice", -1), -1);
    EXPECT_EQ(resources_set_int("Printer4TextDevice", 2), 0);
    const char *dev3 = nullptr;
    ASSERT_EQ(resources_get_string("PrinterTextDevice3", &dev3), 0);
    EXPECT_EQ(dev3[0], '|');
    EXPECT_TRUE(contains(dev3, "|lpr"));
}

TEST_F(Outputs, TextAppendsToAPlainFileWhateverItsName)
{
    output("text");
    // Text already in the file shows that opening appends and does not truncate.
    write_file(scratch.file("print.dump"), "OLD\n");
    ASSERT_EQ(driver_select_open(0, 0), 0);
    feed(0, "NEW\n");
    driver_select_close(0, 0);
    EXPECT_EQ(read_file(scratch.file("print.dump")), "OLD\nNEW\n");

    // An lpr first on the path would leave its mark if anything ran it.
    std::filesystem::create_directory(scratch.file("bin"));
    write_file(scratch.file("bin/lpr"), "#!/bin/sh\ntouch \"" + scratch.file("mark") + "\"\ncat >/dev/null\n");
    std::filesystem::permissions(scratch.file("bin/lpr"), std::filesystem::perms::owner_all);
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (scratch.file("bin") + ":" + old_path).c_str(), 1);
    resources_set_int("Printer4TextDevice", 1);
    ASSERT_EQ(driver_select_open(0, 0), 0);
    feed(0, "PIPE\n");
    driver_select_close(0, 0);
    // The path is put back before the checks, so the fake lpr can be found just while the printer
    // is in use.
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(read_file(scratch.file("|lpr")), "PIPE\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("mark")));

    resources_set_string("PrinterTextDevice2", "");
    EXPECT_EQ(driver_select_open(0, 0), -1) << "a device without a name";
    EXPECT_EQ(driver_select_putc(0, 0, 'X'), -1);
    // Opening creates a missing file but not a missing folder.
    resources_set_string("PrinterTextDevice2", "no-such-folder/file");
    EXPECT_EQ(driver_select_open(0, 0), -1);
}

TEST_F(Outputs, SharedTextFileStaysOpenUntilItsLastPrinterCloses)
{
    output("text");
    ASSERT_EQ(driver_select_open(0, 0), 0);
    ASSERT_EQ(driver_select_open(1, 0), 0);
    feed(0, "A\n");
    feed(1, "B\n");
    // Both printers use device 0, hence one open file. The first close must leave it open for
    // printer 1, whose C still arrives in order.
    driver_select_close(0, 0);
    EXPECT_EQ(driver_select_putc(1, 0, 'C'), 0);
    feed(1, "\n");
    driver_select_close(1, 0);
    EXPECT_EQ(driver_select_putc(1, 0, 'D'), -1) << "closed by its last printer";
    EXPECT_EQ(read_file(scratch.file("print.dump")), "A\nB\nC\n");
}

void lines(printer_id_t prnr, int count, const std::string &text = "*")
{
    for (int i = 0; i < count; i++) {
        feed(prnr, text + "\n");
    }
}

TEST_F(Outputs, PagesAreNumberedFromTheTextDevicesName)
{
    output("graphics");
    ASSERT_EQ(driver_select_open(0, 0), 0);
    // 594 lines fill the first page; the one after them begins the second.
    lines(0, 594 + 1);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].name, "print.dump01");
    EXPECT_TRUE(pages[0].closed);
    EXPECT_EQ(pages[0].lines.size(), 594u);
    EXPECT_EQ(pages[1].name, "print.dump02");
    // Together with the 595 lines before, this makes 99 full pages and one line on the hundredth.
    lines(0, 594 * 98);
    ASSERT_EQ(pages.size(), 100u);
    EXPECT_EQ(pages[9].name, "print.dump10");
    EXPECT_EQ(pages[98].name, "print.dump99");
    // The number has two characters, and the tens one is '0' plus number / 10. For 100 that is '0'
    // + 10, which is ':' in ASCII.
    EXPECT_EQ(pages[99].name, "print.dump:0");
    driver_select_close(0, 0);
    EXPECT_TRUE(pages[99].closed);

    resources_set_string("PrinterTextDevice1", "");
    ASSERT_EQ(driver_select_open(0, 0), 0);
    lines(0, 1);
    EXPECT_EQ(pages.back().name, "prngfx01") << "numbering starts again, under the default name";
}

TEST_F(Outputs, LongLinesKeepTheLastByteAndCloseMidPagePads)
{
    output("graphics");
    ASSERT_EQ(driver_select_open(0, 0), 0);
    // 500 bytes for a row of 480: those beyond the width overwrite the last cell, so the final *
    // lands in column 479.
    feed(0, std::string(479, ' ') + std::string(20, ' ') + "*\n");
    feed(0, "* *");
    driver_select_close(0, 0);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].lines.size(), 594u);
    EXPECT_EQ(pages[0].lines[0], std::string(479, ' ') + "*");
    EXPECT_EQ(pages[0].lines[1], "* *" + std::string(477, ' ')) << "the unfinished line is printed";
    // Closing fills the page up with blank rows to its full 594.
    EXPECT_EQ(pages[0].lines[593], std::string(480, ' '));
    EXPECT_TRUE(pages[0].closed);
    EXPECT_EQ(driver_select_putc(0, 0, '\n'), -1) << "closed";
}

TEST_F(Outputs, PageTheWriterCannotCreateIsDroppedAndTheNextTries)
{
    output("graphics");
    refuse_opens = 1;
    // Opening works even though the writer will refuse, because a page is first asked for when
    // lines arrive.
    ASSERT_EQ(driver_select_open(0, 0), 0);
    CaptureStdout();
    lines(0, 594 + 1);
    const std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Error - Cannot write printer page `print.dump01'.")) << log;
    ASSERT_EQ(pages.size(), 1u);
    // The refused page uses up number 01, so the one page recorded is 02.
    EXPECT_EQ(pages[0].name, "print.dump02");
}

TEST_F(Outputs, LineConverterModes)
{
    output("graphics");
    ASSERT_EQ(driver_select_open(0, 0), 0);
    write_mode = SCREENSHOT_MODE_RGB32;
    lines(0, 1, "* ");
    ASSERT_EQ(last_raw.size(), 4u * 480);
    // No palette from "raw": black dots on white paper.
    EXPECT_EQ(std::vector<uint8_t>(last_raw.begin(), last_raw.begin() + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    write_mode = 2;
    CaptureStdout();
    lines(0, 1);
    const std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Invalid mode 2.")) << log;
    // SetUp does not reset the mode. TearDown's close also pads the page with 592 more rows
    // through fake_write, and each would log the error if 2 stayed in force.
    write_mode = SCREENSHOT_MODE_PALETTE;
}

}  // namespace
