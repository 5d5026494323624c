/*
 * Checks tape images and directory listings in-process, without running the emulated machine. The
 * fixture builds T64 files from small PRGs; its tests either call the image functions directly or
 * put the program counter on a trap address, let traps_handler run the trap and then read the
 * results out of mem_ram and maincpu_regs. Memory, registers, the installed traps and the tape
 * unit are process-wide and outlive a test, so a test sets the cells it depends on and teardown
 * detaches unit 1. The ImageContents tests need no fixture: they fill a contents record by hand,
 * or parse a byte stream into one, and compare the rendered text.
 */
#include "storage/tape_rig.h"

#include <cstring>

#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/traps.h"
#include "frame/charset.h"
#include "frame/resources.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "storage/tapeimage.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Each row holds a name, the address that triggers the trap, the address where execution resumes,
// the three ROM bytes belonging to the trigger address, and the handler. The row with the null
// name ends the table, so new traps go above it.
const trap_t test_traps[] = {
    { "TapeFindHeader", 0xf72f, 0xf732, { 0x20, 0x41, 0xf8 }, tape_find_header_trap, nullptr, nullptr },
    { "TapeReceive", 0xf8a1, 0xfc93, { 0x20, 0xbd, 0xfc }, tape_receive_trap, nullptr, nullptr },
    { nullptr, 0, 0, { 0, 0, 0 }, nullptr, nullptr, nullptr },
};

// The tests poke and read the same cells that are listed here: $B2 points to the tape buffer, $90
// is the status byte, $C1 and $AE hold the start and end of a load, $0277 is the keyboard buffer
// and $C6 its fill count. Changing an address here means changing it in the tests as well.
const tape_init_t test_init = {
    0xb2, 0x90, 0x93, 0x29f, 0, 0xc1, 0xae, 0x277, 0xc6, test_traps, 288, 432, 440, 584, 592, 800,
};

class Tape : public ImageTest {
protected:
    // GoogleTest runs this again for each repeat of the suite within one process, while the
    // resources and traps must be registered once. The static flag takes care of that.
    static void SetUpTestSuite()
    {
        ImageTest::SetUpTestSuite();
        static bool once = false;
        if (!once) {
            once = true;
            resources_init("C64");
            traps_resources_init();
            mem_initialize_memory();
            tape_init(&test_init);
        }
    }

    void TearDown() override
    {
        // The tape is let go before the base class tears down. Detaching with nothing attached
        // returns 0, so tests that never attach, or have already detached, need no special case.
        tape_image_detach(1);
        ImageTest::TearDown();
    }

    // A T64 of the given PRGs (written beside it as NAME.prg).
    std::string t64(const char *file, const std::vector<std::pair<std::string, std::string>> &prgs,
                    const std::string &options = "")
    {
        // Options come first, then one "path=name" pair per program: "--free 2" and FIRST give
        // "--free 2 <dir>/FIRST.prg=FIRST". The name doubles as the host file name, so two
        // programs of the same name in one call would overwrite each other's data.
        std::string args = options;
        for (const auto &[name, data] : prgs) {
            const std::string p = path((name + ".prg").c_str());
            write_file(p, data);
            args += " " + p + "=" + name;
        }
        const std::string out = path(file);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(make_t64(out, args));
        return out;
    }

    // Runs TapeFindHeader with the tape buffer at `buffer` and returns the 21 bytes it wrote.
    std::string find_header(WORD buffer)
    {
        // The pointer is stored low byte first: a buffer at $033C puts $3C into $B2 and $03 into
        // $B3.
        mem_ram[0xb2] = (BYTE)(buffer & 0xff);
        mem_ram[0xb3] = (BYTE)(buffer >> 8);
        maincpu_regs.pc = 0xf72f;
        // A return of 0 means that a trap took the call; the program counter has then moved to the
        // resume address of that table row.
        EXPECT_EQ(traps_handler(), 0);
        EXPECT_EQ(maincpu_regs.pc, 0xf732u);
        std::string out;
        // The 21 bytes are one type byte, the start address, the end address (both low byte first)
        // and 16 characters of name.
        for (int i = 0; i < 21; i++) {
            // The cast wraps the index at 64K, so byte 16 of a buffer at $FFF0 is read from $0000.
            out += (char)mem_ram[(WORD)(buffer + i)];
        }
        return out;
    }
};

TEST_F(Tape, DirectoryOfT64)
{
    // The two free records count as entries but not as used ones, which gives 4 and 2 below.
    const std::string two = t64("two.t64", { { "FIRST", print_prg("FIRST") }, { "SECOND", print_prg("TWO") } }, "--free 2");
    int read_only = 0;
    t64_t *t = t64_open(two.c_str(), &read_only);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(read_only, 1);
    EXPECT_EQ(t->header.num_entries, 4);
    EXPECT_EQ(t->header.num_used, 2);
    // Without rewinding the search ends after the last file; with it, it starts over once.
    EXPECT_EQ(t64_seek_to_next_file(t, 0), 0);
    EXPECT_EQ(t64_seek_to_next_file(t, 0), 1);
    EXPECT_EQ(t64_seek_to_next_file(t, 0), -1);
    EXPECT_EQ(t64_seek_to_next_file(t, 1), 0);
    // Records are numbered from 0, so 4 is the first number past the four entries.
    EXPECT_EQ(t64_seek_to_file(t, 4), -1);
    EXPECT_EQ(t64_seek_to_file(t, -1), -1);
    ASSERT_EQ(t64_seek_to_file(t, 1), 0);

    const std::string prg = print_prg("TWO");
    std::vector<BYTE> buf(64);
    // Neither the empty read nor the refused negative one moves the position: the next read still
    // starts at the first data byte.
    EXPECT_EQ(t64_read(t, buf.data(), 0), 0);
    EXPECT_EQ(t64_read(t, buf.data(), -5), -1);
    EXPECT_EQ(t64_read(t, buf.data(), 4), 4);
    // Asks for more than is left and gets a short count. The load address is kept in the directory
    // and not in the data, so size - 2 bytes exist, of which 4 are already read.
    EXPECT_EQ(t64_read(t, buf.data() + 4, 64), (int)prg.size() - 6);
    EXPECT_EQ(std::string((char *)buf.data(), prg.size() - 2), prg.substr(2));
    EXPECT_EQ(t64_read(t, buf.data(), 64), -1) << "the whole file was read";

    // No seek leaves the file open with this value, so it is forced in to reach the error branch,
    // which must return null and not index the directory with -1.
    t->current_file_number = -1;
    CaptureStdout();
    EXPECT_EQ(t64_get_current_file_record(t), nullptr);
    EXPECT_NE(GetCapturedStdout().find("T64: Negative file number."), std::string::npos);
    EXPECT_EQ(t64_close(t), 0);

    // Zero slots read as one; more used entries than slots is no T64.
    const std::string zero = t64("zero.t64", { { "ONLY", print_prg("ONLY") } }, "--slots 0");
    t = t64_open(zero.c_str(), &read_only);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->header.num_entries, 1);
    EXPECT_EQ(t64_seek_to_next_file(t, 0), 0);
    t64_close(t);
    const std::string over = t64("over.t64", { { "A", print_prg("A") }, { "B", print_prg("B") } }, "--slots 1");
    EXPECT_EQ(t64_open(over.c_str(), &read_only), nullptr);

    // Truncated headers, directories and foreign signatures are refused.
    const std::string good = read_file(two);
    // The three cuts are an empty file, one byte less than the 64-byte header, and 191 bytes,
    // which is one byte less than the header plus four 32-byte records.
    for (size_t cut : { (size_t)0, (size_t)63, (size_t)64 + 32 * 3 + 31 }) {
        write_file(path("cut.t64"), good.substr(0, cut));
        EXPECT_EQ(t64_open(path("cut.t64").c_str(), &read_only), nullptr) << cut;
    }
    for (const char *sig : { "C64 tape image file", "C64S tape file" }) {
        std::string other = good;
        // Only the leading bytes are replaced; the rest of the image stays as in the good file, so
        // the outcome depends on the signature alone.
        memcpy(other.data(), sig, strlen(sig));
        write_file(path("sig.t64"), other);
        t = t64_open(path("sig.t64").c_str(), &read_only);
        EXPECT_NE(t, nullptr) << sig;
        if (t != nullptr) {
            t64_close(t);
        }
    }
    std::string bad = good;
    // One wrong byte in the signature is enough for a refusal.
    bad[3] = 'X';
    write_file(path("bad.t64"), bad);
    EXPECT_EQ(t64_open(path("bad.t64").c_str(), &read_only), nullptr);
}

TEST_F(Tape, FindHeaderFillsTheBufferAndWraps)
{
    const std::string two = t64("two.t64", { { "FIRST", print_prg("FIRST") }, { "SECOND", print_prg("TWO") } });
    ASSERT_EQ(tape_image_attach(1, two.c_str()), 0);
    // Nonzero fillers, so that the zeros expected below can only come from the trap.
    mem_ram[0x90] = 0x55;
    mem_ram[0x93] = 0x55;
    // An empty keyboard buffer keeps a leftover RUN/STOP from setting carry.
    mem_ram[0xc6] = 0;
    std::string b = find_header(0x033c);
    EXPECT_EQ((BYTE)b[0], 3);
    // The end address is exclusive and the two load address bytes do not count: a PRG of 32 bytes
    // would end at $0801 + 30 = $081F.
    const unsigned int end = 0x0801 + (unsigned int)print_prg("FIRST").size() - 2;
    EXPECT_EQ(b.substr(1, 4), std::string("\x01\x08", 2) + (char)(end & 0xff) + (char)(end >> 8));
    EXPECT_EQ(b.substr(5), "FIRST           ");
    EXPECT_EQ(mem_ram[0x90], 0);
    EXPECT_EQ(mem_ram[0x93], 0);
    EXPECT_FALSE(maincpu_regs.p & P_CARRY);
    EXPECT_TRUE(mos6510_get_flag(&maincpu_regs, P_ZERO));
    // Each search goes on from where the last one stopped, so the order of these calls matters.
    EXPECT_EQ(find_header(0x033c).substr(5, 6), "SECOND");
    EXPECT_EQ(find_header(0x033c).substr(5, 5), "FIRST") << "after the last file the search starts over";

    // RUN/STOP anywhere in the keyboard buffer sets carry.
    mem_ram[0x0277] = 'A';
    mem_ram[0x0278] = 3;
    mem_ram[0xc6] = 2;
    find_header(0x033c);
    EXPECT_TRUE(maincpu_regs.p & P_CARRY);
    // The 3 is still in the second cell, but a count of 1 covers the 'A' alone. Bytes beyond the
    // count must be ignored.
    mem_ram[0xc6] = 1;
    find_header(0x033c);
    EXPECT_FALSE(maincpu_regs.p & P_CARRY);
    mem_ram[0xc6] = 0;

    // A buffer at $FFF0 wraps to $0000 instead of running past the RAM.
    memset(mem_ram + 0xffe0, 0xee, 0x20);
    memset(mem_ram + 0x0000, 0xee, 0x10);
    // Of the 21 bytes, 16 fit up to $FFFF and 5 land at $0000-$0004. The $EE fill shows that the
    // bytes on both sides, $FFEF and $0005, stay untouched.
    find_header(0xfff0);
    EXPECT_EQ(mem_ram[0xffef], 0xee);
    EXPECT_EQ(mem_ram[0xfff0], 3);
    EXPECT_EQ(mem_ram[0x0004], 0x20);
    EXPECT_EQ(mem_ram[0x0005], 0xee);
    EXPECT_EQ(mem_ram[0x0003], ' ');
}

TEST_F(Tape, ReceiveLoadsIntoRamAndFlagsTruncation)
{
    const std::string prg = print_prg("LOADED");
    const std::string one = t64("one.t64", { { "ONE", prg } });
    // The directory entry claims 100 bytes more than the file holds, so the load runs out of data.
    const std::string cut = t64("cut.t64", { { "CUT", prg } }, "--end-extra 100");
    struct Case {
        const std::string *file;
        BYTE x;
        BYTE status;
        const char *message;
    };
    // The X register selects the operation: $0E loads, while $0C is refused with a message and yet
    // ends with the same $40 status as a good load. Data running short gives $10 instead.
    const Case cases[] = {
        { &one, 0x0e, 0x40, nullptr },
        { &cut, 0x0e, 0x10, "Tape: Warning - Unexpected end of tape: file may be truncated." },
        { &one, 0x0c, 0x40, "Tape: Error - Kernal command c not supported." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(*c.file);
        ASSERT_EQ(tape_image_attach(1, c.file->c_str()), 0);
        mem_ram[0xc6] = 0;
        // The header search has to come first: it selects the file whose data the receive trap
        // then reads, and it supplies the address range.
        find_header(0x033c);
        const WORD start = mem_ram[0x033d] | (mem_ram[0x033e] << 8);
        const WORD end = mem_ram[0x033f] | (mem_ram[0x0340] << 8);
        // Does by hand what the Kernal does between the two traps: it copies the range from the
        // header into the pointers that the receive trap uses.
        mem_ram[0xc1] = (BYTE)start;
        mem_ram[0xc2] = (BYTE)(start >> 8);
        mem_ram[0xae] = (BYTE)end;
        mem_ram[0xaf] = (BYTE)(end >> 8);
        // All three cases use the same program data, so without clearing, a load that stored
        // nothing would still find the bytes of the case before it.
        memset(mem_ram + 0x0801, 0, 0x100);
        // Bit 0 is set beforehand to show that the trap adds its status bits and does not
        // overwrite the byte: $01 becomes $41 or $11.
        mem_ram[0x90] = 0x01;
        mem_ram[0x29f] = 0x77;
        maincpu_regs.x = c.x;
        // Both flags are set so that their being clear afterwards is the work of the trap.
        maincpu_regs.p |= P_CARRY | P_INTERRUPT;
        maincpu_regs.pc = 0xf8a1;
        CaptureStdout();
        EXPECT_EQ(traps_handler(), 0);
        const std::string log = GetCapturedStdout();
        EXPECT_EQ(maincpu_regs.pc, 0xfc93u);
        EXPECT_EQ(mem_ram[0x90], 0x01 | c.status);
        EXPECT_EQ(mem_ram[0x29f], 0);
        EXPECT_FALSE(maincpu_regs.p & (P_CARRY | P_INTERRUPT));
        // The truncated file is compared too: whatever data it has must arrive in full, in spite
        // of the error status.
        if (c.x == 0x0e) {
            EXPECT_EQ(std::string((char *)mem_ram + 0x0801, prg.size() - 2), prg.substr(2));
        }
        if (c.message != nullptr) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(Tape, AttachAndDetach)
{
    const std::string only_free = t64("free.t64", {}, "--free 3");
    const std::string one = t64("one.t64", { { "ONE", print_prg("ONE") } });
    CaptureStdout();
    ASSERT_EQ(tape_image_attach(1, only_free.c_str()), 0);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Tape: T64 image '" + only_free + "' attached."), std::string::npos) << log;
    EXPECT_EQ(mem_tape_sense, 1);
    EXPECT_EQ(tape_tap_attched(), 0);
    // Type 5 marks the end of the tape. The image holds free records only, so the search finds no
    // file, and a second search gives the same answer.
    EXPECT_EQ((BYTE)find_header(0x033c)[0], 5);
    EXPECT_EQ((BYTE)find_header(0x033c)[0], 5);

    // Refused files leave the attached tape in place.
    const std::string over = t64("over.t64", { { "A", print_prg("A") }, { "B", print_prg("B") } }, "--slots 1");
    CaptureStdout();
    EXPECT_EQ(tape_image_attach(1, over.c_str()), -1);
    EXPECT_EQ(tape_image_attach(1, path("missing.t64").c_str()), -1);
    EXPECT_EQ(tape_image_attach(2, one.c_str()), -1);
    EXPECT_EQ(tape_image_attach(1, ""), -1);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Tape: Error - Cannot open file `" + over + "'"), std::string::npos) << log;
    // ASSERT, because building a std::string from a null name on the next line would be undefined.
    ASSERT_NE(tape_image_dev1->name, nullptr);
    EXPECT_EQ(std::string(tape_image_dev1->name), only_free);

    // Another T64 replaces it: the old one is detached first.
    CaptureStdout();
    ASSERT_EQ(tape_image_attach(1, one.c_str()), 0);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Tape: Detaching T64 image `" + only_free + "'."), std::string::npos) << log;
    EXPECT_EQ(tape_image_dev1->read_only, 1);
    EXPECT_EQ(find_header(0x033c).substr(5, 3), "ONE");

    // Unit 1 is the only tape unit, so unit 2 is an error, whereas detaching an empty unit 1
    // succeeds.
    EXPECT_EQ(tape_image_detach(2), -1);
    CaptureStdout();
    EXPECT_EQ(tape_image_detach(1), 0);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Tape: Detaching T64 image `" + one + "'."), std::string::npos) << log;
    EXPECT_EQ(mem_tape_sense, 0);
    EXPECT_EQ(tape_image_dev1->name, nullptr);
    EXPECT_EQ(tape_image_detach(1), 0) << "nothing attached";
    // The traps stay installed: with no tape the header search reports the end of the tape.
    EXPECT_EQ((BYTE)find_header(0x033c)[0], 5);

    // History playback attaches and detaches by name.
    EXPECT_EQ(tape_image_event_playback(1, one.c_str()), 0);
    EXPECT_NE(tape_image_dev1->name, nullptr);
    EXPECT_EQ(tape_image_event_playback(1, ""), 0);
    EXPECT_EQ(tape_image_dev1->name, nullptr);
    EXPECT_EQ(tape_image_detach_internal(2), -1);
}

TEST_F(Tape, TapTakesTheTrapsAwayUntilItGoes)
{
    const std::string tap = path("empty.tap");
    ASSERT_EQ(tape_image_create(tap.c_str()), 0);
    CaptureStdout();
    ASSERT_EQ(tape_image_attach(1, tap.c_str()), 0);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Tape: TAP image '" + tap + "' attached."), std::string::npos) << log;
    EXPECT_NE(log.find("Tape: TAP image version: 1, system: 0."), std::string::npos) << log;
    EXPECT_EQ(tape_tap_attched(), 1);
    // A TAP is attached writable, while a T64 is marked read-only.
    EXPECT_EQ(tape_image_dev1->read_only, 0);
    maincpu_regs.pc = 0xf72f;
    // Nonzero means that no trap exists at the address where find_header expects one, so the ROM
    // code would run there.
    EXPECT_NE(traps_handler(), 0) << "the Kernal reads the pulses itself";

    // A T64 in its place: the TAP goes first and the traps come back.
    const std::string one = t64("one.t64", { { "ONE", print_prg("ONE") } });
    CaptureStdout();
    ASSERT_EQ(tape_image_attach(1, one.c_str()), 0);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Tape: Detaching TAP image `" + tap + "'."), std::string::npos) << log;
    EXPECT_EQ(tape_tap_attched(), 0);
    EXPECT_EQ(mem_tape_sense, 1);
    // find_header itself checks that the trap was taken, so this also proves that the traps are
    // installed again.
    EXPECT_EQ(find_header(0x033c).substr(5, 3), "ONE");
}

TEST_F(Tape, TapeListing)
{
    // After the load address come $0A00 - $0801 = 511 bytes. A Commodore block carries 254 data
    // bytes and two of them hold 508, hence the size of 3 expected below.
    std::string big = "\x01\x08" + std::string(0x0a00 - 0x0801, 'x');
    const std::string t = t64("list.t64", { { "BIG", big }, { "SMALL", print_prg("S") } }, "--free 1 --tape-name MY-TAPE");
    image_contents_t *contents = tapecontents_read(t.c_str());
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(std::string((char *)contents->name), "MY-TAPE         ");
    // -1 stands for "no count known", and the screen lines then leave out the blocks-free line.
    EXPECT_EQ(contents->blocks_free, -1);
    EXPECT_EQ(std::string((char *)contents->id), "");
    const image_contents_file_list_t *e = contents->file_list;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string((char *)e->name), "BIG             ");
    EXPECT_EQ(std::string((char *)e->type), " PRG ");
    EXPECT_EQ(e->size, 3);
    ASSERT_NE(e->next, nullptr);
    EXPECT_EQ(e->next->size, 1);
    EXPECT_EQ(e->next->prev, e);
    // The free record is not listed, so the chain ends after the two files.
    EXPECT_EQ(e->next->next, nullptr);

    char *text = image_contents_to_string(contents, 1);
    // The second argument of the text functions asks for conversion: 1 turns the name into lower
    // case here, 0 leaves it as stored in the next check. The returned string belongs to the
    // caller.
    EXPECT_STREQ(text, "0 \"my-tape         \" ");
    lib_free(text);
    text = image_contents_file_to_string(e, 0);
    // The size is left-aligned in five columns and followed by a space, so the quote stands in the
    // seventh column.
    EXPECT_STREQ(text, "3     \"BIG             \"  PRG ");
    lib_free(text);

    image_contents_screencode_t *lines = image_contents_screen_lines(contents);
    int count = 0;
    for (image_contents_screencode_t *l = lines; l != nullptr; l = l->next) {
        count++;
    }
    EXPECT_EQ(count, 3) << "header and two files, no blocks-free line";
    image_contents_screen_lines_destroy(lines);

    // Files are numbered from 1. The call also frees the record, so neither contents nor e may be
    // used from here on.
    char *name = image_contents_filename_by_number(contents, 2);
    EXPECT_STREQ(name, "SMALL           ");
    lib_free(name);
    // Out of range: none, and the record is freed all the same (LeakSanitizer checks).
    EXPECT_EQ(image_contents_filename_by_number(tapecontents_read(t.c_str()), 0), nullptr);
    EXPECT_EQ(image_contents_filename_by_number(tapecontents_read(t.c_str()), 3), nullptr);
    EXPECT_EQ(image_contents_filename_by_number(nullptr, 1), nullptr);
    CaptureStdout();
    EXPECT_EQ(tapecontents_read(path("none.t64").c_str()), nullptr);
    EXPECT_NE(GetCapturedStdout().find("Cannot open file `"), std::string::npos);
}

TEST(ImageContents, EntryTextsAndScreenLines)
{
    image_contents_t *contents = image_contents_new();
    memcpy(contents->name, "DISK\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0", 16);
    memcpy(contents->id, "AB 2A", 5);
    contents->blocks_free = 664;
    image_contents_file_list_t *padded = image_contents_file_add(contents);
    memcpy(padded->name, "HI\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0", 16);
    // Copies six bytes: the five visible characters and the terminator.
    memcpy(padded->type, " PRG<", 6);
    padded->size = 12;
    image_contents_file_list_t *plain = image_contents_file_add(contents);
    // The other 14 name bytes stay zero. Zero is not a pad character, so the text below shows each
    // of them as '?'.
    memcpy(plain->name, "HI", 2);
    memcpy(plain->type, "*SEQ ", 6);
    plain->size = 123456;

    struct Case {
        const image_contents_file_list_t *entry;
        const char *text;
    };
    // The closing quote goes where the first $A0 stands, and the columns behind it are kept: 13
    // pads, the usual place of the quote, a separator and the type's own blank make 16 spaces. A
    // six-digit size overflows its five columns and pushes the rest one to the right.
    const Case cases[] = {
        { padded, "12    \"HI\"                PRG<" },
        { plain, "123456 \"HI??????????????\" *SEQ " },
    };
    for (const Case &c : cases) {
        char *text = image_contents_file_to_string(c.entry, 0);
        EXPECT_STREQ(text, c.text);
        lib_free(text);
    }
    image_contents_screencode_t *lines = image_contents_screen_lines(contents);
    std::vector<std::string> texts;
    for (image_contents_screencode_t *l = lines; l != nullptr; l = l->next) {
        std::string s;
        for (unsigned int i = 0; i < l->length; i++) {
            // The lines hold screen codes, so they are converted back to PETSCII to compare them
            // with plain text.
            s += (char)charset_screencode_to_petcii(l->line[i]);
        }
        texts.push_back(s);
    }
    image_contents_screen_lines_destroy(lines);
    ASSERT_EQ(texts.size(), 4u);
    // Bytes after the first pad stay shifted spaces; the type starts at column 25.
    EXPECT_EQ(texts[1], "12    \"HI\"" + std::string(13, (char)charset_screencode_to_petcii(charset_petcii_to_screencode(0xa0, 0)))
                            + "   PRG<");
    EXPECT_EQ(texts[3], "664 BLOCKS FREE.");
    image_contents_destroy(contents);

    contents = image_contents_new();
    lines = image_contents_screen_lines(contents);
    // Even without files there is a second line after the header.
    ASSERT_NE(lines->next, nullptr);
    EXPECT_EQ(lines->next->next, nullptr) << "no blocks-free line without a count";
    image_contents_screen_lines_destroy(lines);
    image_contents_destroy(contents);
}

// A "$" stream as a drive sends it: load address, then BASIC lines.
std::string dir_line(int number, const std::string &text)
{
    // The link bytes only have to be nonzero, since a zero link ends the listing.
    std::string l = "\x01\x01";
    l += (char)(number & 0xff);
    l += (char)(number >> 8);
    l += text;
    // Appended as a character, because a terminator inside a string literal would be lost.
    l += '\0';
    return l;
}

TEST(ImageContents, RealDriveStream)
{
    const std::string head = std::string("\x01\x04", 2);
    const std::string full = head + dir_line(0, "\x12\"TEST DISK       \" AB 2A") + dir_line(27, "\"HELLO\"            PRG")
                             + dir_line(1, "\"A\"  SEQ") + dir_line(636, "BLOCKS FREE.") + std::string(2, '\0');
    image_contents_t *c = diskcontents_iec_parse((const BYTE *)full.data(), full.size());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string((char *)c->name), "TEST DISK       ");
    EXPECT_EQ(c->blocks_free, 636);
    ASSERT_NE(c->file_list, nullptr);
    EXPECT_EQ(std::string((char *)c->file_list->name), "HELLO");
    EXPECT_EQ(c->file_list->size, 27);
    // This parser leaves the type empty, so the text below stops after the quote and a space. The
    // 11 unused bytes of the name show as '?'.
    EXPECT_EQ(std::string((char *)c->file_list->type), "");
    char *text = image_contents_file_to_string(c->file_list, 0);
    EXPECT_STREQ(text, "27    \"HELLO???????????\" ");
    lib_free(text);
    ASSERT_NE(c->file_list->next, nullptr);
    EXPECT_EQ(c->file_list->next->size, 1);
    image_contents_destroy(c);

    struct Case {
        const char *what;
        std::string data;
        int entries;
        int blocks_free;
    };
    // A line that cannot be used ends the parse, and what was read before it is kept. The first
    // case stops after 2 + 30 + 10 bytes: load address, header line, then link, number, quote and
    // HELLO without its closing quote. Names may have 16 characters and the text after a name 40;
    // one more drops that line and also the valid "B" behind it.
    const Case cases[] = {
        { "cut in a name", full.substr(0, head.size() + 30 + 10), 0, -1 },
        { "name of 17", head + dir_line(0, "\"HEADER\"") + dir_line(3, "\"ABCDEFGHIJKLMNOPQ\" PRG") + dir_line(1, "\"B\""), 0, -1 },
        { "rest of 41", head + dir_line(0, "\"H\"") + dir_line(3, "\"A\"" + std::string(41, ' ')) + dir_line(1, "\"B\""), 0, -1 },
        { "rest of 40", head + dir_line(0, "\"H\"") + dir_line(3, "\"A\"" + std::string(40, ' ')), 1, -1 },
        { "only a load address", head, 0, -1 },
        { "one byte", "\x01", 0, -1 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        c = diskcontents_iec_parse((const BYTE *)k.data.data(), k.data.size());
        // Even a single byte yields an empty record; null is the answer to a null buffer.
        ASSERT_NE(c, nullptr);
        int n = 0;
        for (image_contents_file_list_t *p = c->file_list; p != nullptr; p = p->next) {
            n++;
        }
        EXPECT_EQ(n, k.entries);
        EXPECT_EQ(c->blocks_free, k.blocks_free);
        image_contents_destroy(c);
    }
    EXPECT_EQ(diskcontents_iec_parse(nullptr, 0), nullptr);
    // No drive answers here: the unit gives no listing.
    EXPECT_EQ(diskcontents_iec_read(8), nullptr);
}

} // namespace
