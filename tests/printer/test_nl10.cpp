// The NL-10 driver on the project's own ROM fixture: ROM checks, the head's advances, paper
// motion and pages, the character maps, the interpreter's edge cases, and the feeds and
// expansions that would not end by the printer's own rules.
#include "printer_rig.h"

#include "printer/drv-nl10.h"

using namespace printer_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Bytes go through feed and driver_select to the NL-10 driver of printer 0, and the tests compare
// two results: the driver's nl10_state_t, read through s, and the output stream kept in
// recorded[0]. SetUp loads the ROM, picks driver and output and opens the printer, in that order.
// Inside a test, nl10_reset_state begins a new case on the same open printer, while
// recorded[0].bytes keeps growing until a test clears it. Settings and recordings are global, so
// they carry over from test to test unless set again.
const std::string fixture_dir = ZUVO_BINARY_DIR "/tests/printer/fx";

class Nl10 : public testing::Test {
protected:
    static inline scratch_t *scratch;
    // Stays null until SetUp has opened the printer. A skip or a failed ASSERT there keeps
    // GoogleTest from running the test body, so no test uses it unset.
    nl10_state_t *s = nullptr;

    static void SetUpTestSuite()
    {
        scratch = new scratch_t;
        register_settings();
    }
    static void TearDownTestSuite() { delete scratch; }

    static void use_rom_folder(const std::string &dir)
    {
        // RomCheck expects the load to fail once its own copy is gone, so the PRINTER folder must
        // not hold an nl10-cbm either.
        resources_set_string("Directory", (dir + ":" ZUVO_BINARY_DIR "/PRINTER").c_str());
    }

    void SetUp() override
    {
        if (!std::filesystem::exists(fixture_dir + "/nl10-cbm")) {
            GTEST_SKIP() << "no fixture ROM in " << fixture_dir;
        }
        // The search path must be in place before drv_nl10_init, which loads the ROM and returns
        // -1 without it.
        use_rom_folder(fixture_dir);
        ASSERT_EQ(drv_nl10_init(), 0);
        drv_nl10_reset();
        ASSERT_EQ(resources_set_string("Printer4Driver", "nl10"), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", "record"), 0);
        recorded[0] = recorded_t{};
        ASSERT_EQ(driver_select_open(0, 0), 0);
        s = nl10_state(0);
    }

    // Output lines so far.
    static size_t lines(printer_id_t p = 0)
    {
        // A newline ends a dot row, blank or not, so this counts rows rather than text lines: a
        // feed at the default spacing adds 48.
        return (size_t)std::count(recorded[p].bytes.begin(), recorded[p].bytes.end(), '\n');
    }
    // Taking ints lets a sequence hold zeros and codes above 127: esc({'K', 3, 0}) is the four
    // bytes 27, 75, 3, 0.
    static std::string esc(std::initializer_list<int> bytes)
    {
        std::string t = "\x1b";
        for (int b : bytes) {
            t += (char)b;
        }
        return t;
    }
    // Band cells set.
    int dots(void) const
    {
        int n = 0;
        for (const auto &row : s->band) {
            n += (int)std::count_if(std::begin(row), std::end(row), [](BYTE b) { return b != 0; });
        }
        return n;
    }
};

TEST_F(Nl10, OpensItsOutputOnceAsA300DpiPage)
{
    EXPECT_EQ(recorded[0].page.maxcol, 2432u);
    EXPECT_EQ(recorded[0].page.maxrow, 3172u);
    EXPECT_EQ(recorded[0].page.dpi_x, 300u);
    EXPECT_NE(recorded[0].page.palette, nullptr);
    // Another secondary address on an open printer succeeds without a second opening of the
    // output; 7 leaves the lower-case mode on.
    EXPECT_EQ(driver_select_open(0, 7), 0);
    EXPECT_EQ(recorded[0].opens, 1);
    EXPECT_TRUE(s->mode & NL10_CBM_LOWERCASE);
    driver_select_close(0, 0);
    EXPECT_EQ(recorded[0].closes, 0) << "the output stays open";
    BYTE b;
    EXPECT_EQ(driver_select_getc(0, 0, &b), 0x80);
}

TEST_F(Nl10, RomCheck)
{
    const std::vector<BYTE> good = read_bytes(fixture_dir + "/nl10-cbm");
    std::vector<BYTE> other = good;
    // One changed byte draws the warning, but init still returns 0 and the glyphs come from this
    // file.
    other[15484] = 'X';
    write_bytes(scratch->file("nl10-cbm"), other);
    use_rom_folder(scratch->dir.string());
    CaptureStdout();
    EXPECT_EQ(drv_nl10_init(), 0);
    std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "NL10: Warning - Invalid NL-10 ROM file.")) << log;
    EXPECT_TRUE(contains(log, "NL10: Printer driver initialized.")) << log;
    // SetUp left the printer open, and an open printer does not open its output again. Clearing
    // the flag makes the next call a full opening after the new init.
    s->open = 0;
    ASSERT_EQ(driver_select_open(0, 0), 0);
    feed(0, "A");
    EXPECT_GT(dots(), 0) << "printed from that ROM all the same";

    std::filesystem::remove(scratch->file("nl10-cbm"));
    CaptureStdout();
    EXPECT_EQ(drv_nl10_init(), -1);
    log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "NL10: Error - Could not load NL-10 ROM file 'nl10-cbm'.")) << log;
    s->open = 0;
    ASSERT_EQ(driver_select_open(0, 0), 0);
    feed(0, "A");
    // The earlier A left dots in the band, so zero here also needs the new init or opening to have
    // cleared them.
    EXPECT_EQ(dots(), 0) << "no ROM, blank glyphs";
}

// x is the head's expected position after one A, counted from the left margin at 16; -1 asks just
// that the head moved.
struct advance_t {
    const char *what;
    std::string before;
    int x;
};

TEST_F(Nl10, CharacterAdvances)
{
    const advance_t cases[] = {
        {"pica draft", "", 46},
        {"NLQ", esc({'x', 1}), 46},
        {"elite", esc({'M'}), 41},
        {"expanded", esc({'W', '1'}), 76},
        {"condensed (ASCII 15), first in the line", esc({']', 1}) + "\x0f", 16 + 18},
        {"proportional", esc({'p', 1}), -1},
    };
    for (const advance_t &c : cases) {
        nl10_reset_state(s);
        // The condensed case switches the map with ESC ] 1, so the next case has to be put back on
        // map 0.
        nl10_select_charmap(s, 0);
        feed(0, c.before);
        feed(0, "A");
        if (c.x >= 0) {
            EXPECT_EQ(s->x, c.x) << c.what;
        } else {
            EXPECT_GT(s->x, 16) << c.what;
        }
    }
    nl10_reset_state(s);
    // Widths are in dots and may be fractional: at 300 dpi, 30 dots are 10 characters an inch, and
    // condensed elite's 15 are 20.
    EXPECT_EQ(nl10_char_width(s, 'A', 0), 30.0);
    s->mode = NL10_CONDENSED;
    EXPECT_EQ(nl10_char_width(s, 'A', 0), 17.5);
    s->mode = NL10_CONDENSED | NL10_ELITE;
    EXPECT_EQ(nl10_char_width(s, 'A', 0), 15.0);
    s->mode = NL10_EXPANDED_LINE;
    s->size = 2;
    // Expansion and size multiply: 30 * 2 * 2 = 120.
    EXPECT_EQ(nl10_char_width(s, 'A', 0), 120.0);
    EXPECT_EQ(nl10_char_width(s, 1, 0), 0.0) << "no glyph";
}

TEST_F(Nl10, LineFeedsAndPages)
{
    nl10_line_feed(s, 0);
    EXPECT_EQ(lines(), 2u + 48u) << "two blank top lines, then 48 rows";
    EXPECT_EQ(s->line_number, 2);
    s->line_spacing = 3;
    recorded[0].bytes.clear();
    nl10_line_feed(s, 0);
    // Three spacing units give 4 rows, without blank lines since the page has already begun.
    // Spacing 0, tried next, gives no row but still counts a text line.
    EXPECT_EQ(lines(), 4u);
    s->line_spacing = 0;
    nl10_line_feed(s, 0);
    EXPECT_EQ(lines(), 4u);
    EXPECT_EQ(s->line_number, 4);

    // A whole page: 2 blank, 3168 rows, 2 blank; then the next page begins.
    nl10_reset_state(s);
    // Zero page_rows marks a page not yet begun, so the next feed writes the blank top lines
    // first.
    s->page_rows = 0;
    s->feed_phase = 0;
    recorded[0].bytes.clear();
    s->line_spacing = 3;
    int feeds = 0;
    // At 4 rows a feed, 3168 rows take 792 feeds. The last one also writes the two bottom lines
    // and sets page_rows back to 0.
    while (lines() < 3172) {
        nl10_line_feed(s, 0);
        feeds++;
    }
    EXPECT_EQ(lines(), 3172u);
    EXPECT_EQ(s->page_rows, 0);
    EXPECT_EQ(s->line_number, 1) << "after " << feeds << " feeds";
    // A reference, not a copy: the feed after page_end shows up in b as well.
    const std::string &b = recorded[0].bytes;
    EXPECT_EQ(b.substr(0, 2), "\n\n");
    EXPECT_EQ(b.substr(b.size() - 2), "\n\n");
    // The first printed row follows the two blank lines and is exactly 2432 cells wide before its
    // newline.
    EXPECT_EQ(b[2 + 2432], '\n');
    const size_t page_end = b.size();
    nl10_line_feed(s, 0);
    EXPECT_EQ(b.substr(page_end, 3), "\n\n ") << "blank top lines again";

    // A form feed writes the band and fills the page.
    recorded[0].bytes.clear();
    // page_rows includes the blank top lines, so from 100 the form feed has 3072 lines left to
    // write, the two bottom ones among them.
    s->page_rows = 100;
    nl10_form_feed(s, 0);
    EXPECT_EQ(lines(), 3172u - 100u);
    EXPECT_EQ(s->line_number, 1);
}

TEST_F(Nl10, CharacterMaps)
{
    EXPECT_EQ(s->char_map['0'], '0');
    // The switch takes its argument as a number or as a digit character: 1 here, '0' below.
    feed(0, esc({'~', 1}));
    EXPECT_EQ(s->char_map['0'], 31);
    feed(0, esc({'~', '0'}));
    EXPECT_EQ(s->char_map['0'], '0');

    feed(0, esc({'R', 2}));
    EXPECT_EQ(s->char_map[92], 24);
    for (int c = 219; c <= 222; c++) {
        // The four codes map in order to glyphs 161 to 164, so 219 gives 161 and 222 gives 164.
        EXPECT_EQ(s->char_map[c], 161 + c - 219) << c;
    }
    // No set above 7: the set in force stays.
    feed(0, esc({'R', 9}));
    EXPECT_EQ(s->international_set, 2);
    EXPECT_EQ(s->char_map[92], 24);

    feed(0, "\x11");
    EXPECT_EQ(s->char_map['A'], 'a');
    feed(0, "\x91");
    feed(0, esc({']', 1}));
    // 193 is 'A' + 128: in this map the upper half repeats the letter of the lower half.
    EXPECT_EQ(s->char_map[193], 'A');
    EXPECT_EQ(s->char_map[1], NL10_NO_GLYPH);
}

TEST_F(Nl10, InterpreterEdgeCases)
{
    feed(0, esc({'x', 1}) + "A\r");
    EXPECT_EQ(s->x, 16);
    // In this mode a carriage return also feeds the line, which is what sends the band to the
    // output.
    EXPECT_EQ(s->line_number, 2);
    EXPECT_GT(std::count(recorded[0].bytes.begin(), recorded[0].bytes.end(), '*'), 0) << "the NLQ A went out";

    nl10_reset_state(s);
    // The count is low byte first, here 3 columns. Each is 5 dots wide, so the head moves 15, and
    // the byte after the third is text again.
    feed(0, esc({'K', 3, 0}) + "\x01\x02\x03");
    EXPECT_EQ(s->bitimage_mode, 0);
    EXPECT_EQ(s->x, 16 + 15);
    feed(0, "A");
    EXPECT_EQ(s->x, 16 + 15 + 30) << "text again";

    nl10_reset_state(s);
    feed(0, esc({'K', 0, 0}) + "A");
    EXPECT_EQ(s->x, 46) << "no bit image: the byte is text";

    nl10_reset_state(s);
    // After ESC, 15 turns expanded print on; alone, under map 1, it condenses.
    feed(0, esc({15}) + "A");
    EXPECT_TRUE(s->mode & NL10_EXPANDED);
    EXPECT_EQ(s->x, 76);

    feed(0, esc({'D', 8, 16, 0}));
    EXPECT_EQ(std::string((char *)s->htabs, 3), std::string("\x08\x10\x00", 3));
    EXPECT_EQ(s->collector_count, 0);
    // A zero in first place is stored as a stop instead of ending the list. The 3 ends it because
    // it is below the 9 before it, and a zero is stored in its place.
    feed(0, esc({'D', 0, 5, 9, 3}));
    EXPECT_EQ(std::string((char *)s->htabs, 4), std::string("\x00\x05\x09\x00", 4));
    EXPECT_EQ(s->collector_count, 0);

    nl10_reset_state(s);
    // Defining the macro prints nothing; 30 closes the definition. Running it moves the head by
    // two characters, 16 + 2 * 30 = 76.
    feed(0, esc({'+', 0, 'A', 'B', 30}));
    EXPECT_EQ(s->x, 16);
    feed(0, esc({'+', 1}) + "Z");
    EXPECT_EQ(s->x, 76) << "the macro printed AB, not the Z";
    EXPECT_EQ(s->column_count, 2);

    nl10_reset_state(s);
    // Inside an open quote the code is spelt out over 3 columns and not acted on, so no lines are
    // skipped.
    feed(0, "\"\x93");
    EXPECT_EQ(s->skip_lines, 0);
    EXPECT_EQ(s->column_count, 4) << "the quote and CLR";

    nl10_reset_state(s);
    // The margin is 16 + 10 * 30 = 316. The position is 55 steps of 5 dots, 16 + 275 = 291, so one
    // more pica character would end at 321, past the margin.
    feed(0, esc({'Q', 10}) + esc({16, 0, 55}));
    EXPECT_EQ(s->margin_right, 316);
    EXPECT_EQ(s->x, 291);
    EXPECT_EQ(s->line_number, 1);
    CaptureStdout();
    feed(0, esc({25, 'A'}));
    GetCapturedStdout();
    EXPECT_EQ(s->line_number, 2) << "the argument's width passed the margin";
    EXPECT_EQ(s->x, 16);

    CaptureStdout();
    // After the attribute byte come 11 columns. The first two both set row 1, and dots side by
    // side in a row are refused, so the second is dropped and logged.
    feed(0, esc({'&', 0, 65, 65, 0x0b, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    feed(0, esc({200}));
    feed(0, esc({'C', 0, 11}));
    std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Illegal dot col=2, row=1")) << log;
    // A character takes 12 bytes, the attribute and 11 columns, starting from code 32: for 65 that
    // is 12 * 33 = 396, and column 2 is at 398.
    EXPECT_EQ(s->download_draft[12 * (65 - 32) + 2], 0) << "the dot in column 2 is gone";
    EXPECT_TRUE(contains(log, "NL10: Warning - Unsupported escape-sequence: 27 200")) << log;
    EXPECT_TRUE(contains(log, "Command 'set page length to n inches' (27 67 0 11) not implemented.")) << log;
    EXPECT_EQ(s->collector_count, 0);
}

TEST_F(Nl10, FeedsAndExpansionsEnd)
{
    feed(0, esc({'r', 100}) + "A");
    // One page is the limit: at 48 rows a line, a margin of 100 lines would need 4800 rows.
    EXPECT_LE(lines(), 3172u);
    EXPECT_EQ(s->margin_top, 0) << "a margin the page ended in";

    nl10_reset_state(s);
    s->page_rows = 0;
    recorded[0].bytes.clear();
    // Stop 200 lies 9600 rows down, beyond any page, so the vertical tab has to give up at the
    // page's end.
    feed(0, esc({'B', 200, 0}) + "\x0b");
    EXPECT_LE(lines(), 3172u) << "the feed to stop 200 ends with the page";
    EXPECT_EQ(s->line_number, 1);

    // A macro that runs the macro, and a quote string holding its own code.
    nl10_reset_state(s);
    // The body starts with the macro's own run command, so running it must not start it again
    // without end.
    std::string self = esc({'+', 0, 27, '+', 1, 'A'});
    self += std::string(11, 'A');
    feed(0, self);
    feed(0, esc({'+', 1}) + "Z");
    EXPECT_EQ(s->in_macro, 0);
    nl10_reset_state(s);
    feed(0, "\"\x05");
    EXPECT_EQ(s->column_count, 4) << "quote, Q, the code without glyph, Q";

    // The ROM's characters as downloaded ones print alike.
    nl10_reset_state(s);
    feed(0, "A");
    const int rom_dots = dots();
    nl10_reset_state(s);
    // ESC : copies the ROM's characters into the download set and ESC % selects it; equal dot
    // counts show that both paths draw the same A.
    feed(0, esc({':', 0, 0, 0}) + esc({'%', 1, 0}) + "A");
    EXPECT_EQ(dots(), rom_dots);
    feed(0, esc({'x', 1}) + "A");
}

TEST_F(Nl10, UserportPrinterHasAState)
{
    ASSERT_EQ(resources_set_string("PrinterUserportDriver", "nl10"), 0);
    ASSERT_EQ(resources_set_string("PrinterUserportOutput", "record"), 0);
    // The userport printer keeps a state of its own, apart from the one s points to. SetUp does
    // not clear its recording.
    ASSERT_EQ(driver_select_open(PRINTER_USERPORT, 4), 0);
    feed(PRINTER_USERPORT, "A\r");
    EXPECT_EQ(nl10_state(PRINTER_USERPORT)->line_number, 2);
    EXPECT_GT(lines(PRINTER_USERPORT), 2u);
}

}  // namespace
