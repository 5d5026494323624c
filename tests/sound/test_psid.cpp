// The tune player without the machine: reading PSID files, relocating o65 objects against xa65's
// own relocator, and what the driver installation and the tune start leave in RAM.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memaccess.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "sound/psid.h"
#include "support/test_files.h"

namespace {

// Builds PSID files in memory from a header description, loads them through a scratch file and
// checks the result code, the parsed tune, the log text and the bytes left in emulated RAM. A test
// that looks at RAM or at the tune choice loads first, then installs the driver, then starts the
// tune. The current tune, mem_ram and the log file are shared by the whole process, so the fixture
// drops the tune after each test and reads the log by position. The last two tests skip PSID files
// and give o65 objects straight to the relocator.
const char *const LOG_FILE = "psid-test.log";

// The defaults describe a small version 2 file that loads, so a test sets just the fields it is
// about. The magic must stay the first member: header_t{"XSID"} relies on that to replace it
// alone.
struct header_t {
    std::string magic = "PSID";
    unsigned int version = 2;
    unsigned int load = 0x1000;
    unsigned int init = 0x1000;
    unsigned int play = 0x1003;
    unsigned int songs = 1;
    unsigned int start = 1;
    uint32_t speed = 0;
    std::string name = "Name";
    unsigned int flags = 0;
    unsigned int start_page = 0;
    unsigned int pages = 0;
    unsigned int second_sid = 0;
};

// PSID header words are stored high byte first: 0x1234 gives $12, $34. Bits above 15 are dropped,
// which is why the 32-bit speed is passed in two halves.
void put_word(std::string &s, unsigned int v)
{
    s.push_back((char)((v >> 8) & 0xff));
    s.push_back((char)(v & 0xff));
}

std::string header_bytes(const header_t &h)
{
    std::string s = h.magic;
    put_word(s, h.version);
    // The offset of the data: 22 bytes of magic, words and speed plus three texts of 32 bytes make
    // 118, and the fields added after version 1 bring it to 124. It must agree with what is
    // appended below.
    put_word(s, h.version == 1 ? 118 : 124);
    put_word(s, h.load);
    put_word(s, h.init);
    put_word(s, h.play);
    put_word(s, h.songs);
    put_word(s, h.start);
    put_word(s, h.speed >> 16);
    put_word(s, h.speed & 0xffff);
    for (const std::string &text : {h.name, std::string("Author"), std::string("Released")}) {
        // Longer texts are cut and shorter ones padded with NUL, so the fields after them stay in
        // place. A text of 32 characters or more fills its field without a terminator.
        std::string field = text.substr(0, 32);
        field.resize(32, '\0');
        s += field;
    }
    if (h.version != 1) {
        put_word(s, h.flags);
        s.push_back((char)h.start_page);
        s.push_back((char)h.pages);
        put_word(s, h.second_sid);
    }
    return s;
}

// The filler holds no load address of its own. With h.load at 0 the first two filler bytes would
// be taken as the address, so tests of that case append their data by hand.
std::string tune_file(const header_t &h, size_t data_size)
{
    return header_bytes(h) + std::string(data_size, '\x60');
}

// Runs a shell command; false when it fails.
bool run(const std::string &command)
{
    // Only the exit status counts. The redirection binds to the last command of a list, so pass a
    // single command.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class Psid : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        resources_init("C64");
        log_set_logfile_name(LOG_FILE, nullptr);
        ASSERT_EQ(log_init(), 0);
        ASSERT_EQ(psid_init_resources(), 0);
        console_mode = 1;
    }

    void TearDown() override
    {
        // Runs after a failed assertion too, so the next test starts without a tune.
        psid_set_tune(-1);
        std::remove(path.c_str());
    }

    // What the log got since the last call.
    std::string log_since()
    {
        // Static because the log file grows across tests: a position kept per fixture object would
        // hand a test the messages of earlier ones.
        static size_t seen = 0;
        std::string all = read_file(LOG_FILE);
        std::string s = all.size() > seen ? all.substr(seen) : "";
        seen = all.size();
        return s;
    }

    int load(const std::string &bytes)
    {
        EXPECT_TRUE(write_file(path, bytes));
        // Throws away older messages, so the next log_since() returns what this load and the calls
        // after it wrote.
        log_since();
        return psid_load_file(path.c_str());
    }

    // 6502 order, low byte first. The second address is not wrapped to 16 bits, so addr has to
    // stay below $FFFF.
    unsigned int ram_word(unsigned int addr) { return mem_ram[addr] | mem_ram[addr + 1] << 8; }

    std::string path = "psid-test.sid";
};

// Every refusal leaves no tune; the silent ones are those of a file that is no tune at all.
TEST_F(Psid, RefusalsAndTheirMessages)
{
    header_t v3;
    v3.version = 3;
    header_t mus;
    mus.flags = 1;
    header_t in_data;
    // A zero here means the data begins with a two-byte load address. The case supplies one byte,
    // so reading the address has to fail.
    in_data.load = 0;
    header_t page_ff;
    page_ff.start_page = 0xff;
    header_t one_page;
    one_page.start_page = 0x30;
    // The header limits the driver to page $30 alone, which is too little even though most of the
    // RAM is free.
    one_page.pages = 1;
    // 65535 bytes from $1000 wrap round and take every page.
    header_t whole;
    // The last size cases sit on either side of a limit: 65536 bytes fail the size check, while
    // 65535 pass it and fail later, when no page is left for the driver.
    const struct {
        const char *what;
        std::string bytes;
        const char *message;  // null: none
    } cases[] = {
        {"five bytes", "PSID\0", nullptr},
        {"wrong magic", tune_file(header_t{"XSID"}, 16), nullptr},
        {"version 3", tune_file(v3, 16), "Unknown PSID version number: 3."},
        {"short header", header_bytes(header_t{}).substr(0, 100), "Reading PSID header."},
        {"MUS data", tune_file(mus, 16), "SIDPLAYER MUS files not supported."},
        {"no load address", header_bytes(in_data) + "\x10", "Reading PSID load address."},
        {"64 KB of data", tune_file(header_t{}, 65536), "More than 64K PSID data."},
        {"start page $FF", tune_file(page_ff, 16), "No space for driver."},
        {"one free page", tune_file(one_page, 16), "No space for driver."},
        {"every page", tune_file(whole, 65535), "No space for driver."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(load(c.bytes), -1) << c.what;
        EXPECT_EQ(psid_current_tune(), nullptr) << c.what;
        std::string log = log_since();
        if (c.message == nullptr) {
            // Silence is compared exactly, so any stray message from the loader fails the case.
            EXPECT_EQ(log, "") << c.what;
        } else {
            EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
        }
    }
    log_since();
    EXPECT_EQ(psid_load_file("no-such-tune.sid"), -1);
    EXPECT_EQ(log_since(), "");
}

// Where the driver goes, and the fields as the header gives them.
TEST_F(Psid, LoadsAndFindsDriverSpace)
{
    header_t h;
    h.songs = 3;
    h.start = 2;
    // Both halves are non-zero and differ, so swapped or lost words would show.
    h.speed = 0x80000002;
    h.name = std::string(40, 'N');
    ASSERT_EQ(load(tune_file(h, 4096)), 0);
    const sid_tune_t *t = psid_current_tune();
    ASSERT_NE(t, nullptr);
    // Free runs $04-$0F, $20-$9F and $C0-$CF.
    EXPECT_EQ(t->start_page, 0x20);
    // The longest run wins: $A0 - $20 = $80, or 128 pages, against 12 pages from $04 and 16 from
    // $C0.
    EXPECT_EQ(t->page_length, 128);
    EXPECT_EQ(t->data_size, 4096);
    EXPECT_EQ(t->speed, 0x80000002u);
    // The file holds 32 characters of the name without a NUL; the loaded field keeps 31 and ends
    // the string itself.
    EXPECT_EQ(std::string((const char *)t->name), std::string(31, 'N'));
    int start = 0;
    EXPECT_EQ(psid_tunes(&start), 3);
    EXPECT_EQ(start, 2);

    // Version 1: no flags, and the load address from the data; init 0 is the load address.
    header_t v1;
    v1.version = 1;
    v1.load = 0;
    v1.init = 0;
    // The address is stored low byte first, giving $C000. The explicit length 2 is needed because
    // the string would otherwise end at its leading zero byte.
    ASSERT_EQ(load(header_bytes(v1) + std::string("\x00\xc0", 2) + std::string(256, '\x60')), 0);
    t = psid_current_tune();
    EXPECT_EQ(t->load_address, 0xc000);
    EXPECT_EQ(t->init_address, 0xc000);
    EXPECT_EQ(t->flags, 0);
    // The two address bytes are not counted as data.
    EXPECT_EQ(t->data_size, 256);
    EXPECT_EQ(t->start_page, 0x04);
    // With just page $C0 taken, the longest run is $04-$9F: $A0 - $04 = $9C pages.
    EXPECT_EQ(t->page_length, 0x9c);

    // Data running past $FFFF take pages $00-$0F too.
    header_t wrap;
    wrap.load = 0xf000;
    ASSERT_EQ(load(tune_file(wrap, 0x2000)), 0);
    EXPECT_EQ(psid_current_tune()->start_page, 0x10);
    EXPECT_EQ(psid_current_tune()->page_length, 0x90);

    EXPECT_EQ(psid_tunes(&start), 1);
    psid_set_tune(-1);
    EXPECT_EQ(psid_current_tune(), nullptr);
    EXPECT_EQ(psid_tunes(&start), 0);
    // start was 1 after the earlier call, so this shows that it is written even when there is no
    // tune.
    EXPECT_EQ(start, 0);
}

// The driver's parameter block, the tune in RAM and the start signature; the tune number the
// driver gets for each choice, with the start song mended where the header's is out of range.
TEST_F(Psid, InstallsTheDriverAndChoosesTheTune)
{
    header_t h;
    h.load = 0x1000;
    h.init = 0x1234;
    h.play = 0x1003;
    h.songs = 3;
    h.speed = 2;
    // Recognisable bytes where the start signature will go. The driver has to save them at its
    // offsets 3 to 11 before they are overwritten.
    for (unsigned int i = 0; i < 9; i++) {
        mem_ram[0x8000 + i] = (BYTE)(0xa0 + i);
    }
    mem_ram[0x0400] = 0x55;
    ASSERT_EQ(load(tune_file(h, 4096)), 0);
    psid_init_driver();
    psid_init_tune();
    // The image fills pages $10-$1F, so the longest free run, and with it the driver, begins at
    // page $20.
    const unsigned int b = 0x2000;
    // A JMP opcode whose operand must point into the driver at its new place, which proves that
    // the object was relocated.
    EXPECT_EQ(mem_ram[b], 0x4c);
    EXPECT_EQ(ram_word(b + 1), b + 0x20);
    EXPECT_EQ(mem_ram[b + 12], 1);
    EXPECT_EQ(mem_ram[b + 13], 3);
    EXPECT_EQ(ram_word(b + 14), 0x1000u);
    EXPECT_EQ(ram_word(b + 16), 0x1234u);
    EXPECT_EQ(ram_word(b + 18), 0x1003u);
    EXPECT_EQ(mem_ram[b + 20], 2);
    EXPECT_EQ(mem_ram[b + 24], 1);  // PAL
    EXPECT_EQ(mem_ram[0x0400], 0);  // low RAM cleared
    EXPECT_EQ(mem_ram[0x1fff], 0x60);
    for (unsigned int i = 0; i < 9; i++) {
        EXPECT_EQ(mem_ram[b + 3 + i], 0xa0 + i);
    }
    // The first two bytes are the driver's address $2000, low byte first.
    const BYTE signature[9] = {0x00, 0x20, 0, 0, 0xc3, 0xc2, 0xcd, 0x38, 0x30};
    for (unsigned int i = 0; i < 9; i++) {
        EXPECT_EQ(mem_ram[0x8000 + i], signature[i]) << i;
    }
    std::string log = log_since();
    EXPECT_NE(log.find("Driver=$2000, Image=$1000-$1FFF, Init=$1234, Play=$1003"), std::string::npos) << log;
    EXPECT_NE(log.find("Playing tune 1 out of 3 (default=1)"), std::string::npos) << log;
    EXPECT_NE(log.find("Using VICII interrupt"), std::string::npos) << log;

    // Setting 0 takes the header's start song, and 1 to 3 take that tune. A setting above the song
    // count warns and falls back to the start song; a start song outside 1 to 3 silently becomes
    // 1. So start 4 with setting 7 warns and plays 1.
    const struct {
        unsigned int start_song;
        int setting;
        unsigned int tune;
        bool warned;
    } choices[] = {
        {2, 0, 2, false}, {2, 3, 3, false}, {2, 5, 2, true}, {0, 0, 1, false}, {4, 0, 1, false}, {4, 7, 1, true},
    };
    for (const auto &c : choices) {
        h.start = c.start_song;
        ASSERT_EQ(load(tune_file(h, 16)), 0);
        psid_set_tune(c.setting);
        psid_init_driver();
        psid_init_tune();
        log = log_since();
        // These 16-byte images take page $10 alone, so the driver no longer sits at $2000 and its
        // base comes from the loaded tune.
        EXPECT_EQ(mem_ram[psid_current_tune()->start_page * 256 + 12], c.tune)
            << "start " << c.start_song << " setting " << c.setting;
        EXPECT_EQ(log.find("Tune out of range.") != std::string::npos, c.warned) << log;
    }
    psid_set_tune(0);
}

// The interrupt each tune is timed by; tunes above 32 share bit 31.
TEST_F(Psid, InterruptTexts)
{
    header_t h;
    h.songs = 40;
    h.speed = 0x80000001;
    // Tune n looks at speed bit n - 1: bit 0 is set for tune 1, bits 1 and 30 are clear for tunes
    // 2 and 31, and tunes 33 and 40 fall back on bit 31, which is set. A play address of 0 changes
    // the wording, not the bit that is tested.
    const struct {
        unsigned int play;
        int tune;
        const char *text;
    } cases[] = {
        {0x1003, 1, "Using CIA 1 interrupt"},        {0x1003, 2, "Using VICII interrupt"},
        {0x1003, 33, "Using CIA 1 interrupt"},       {0x1003, 40, "Using CIA 1 interrupt"},
        {0x1003, 31, "Using VICII interrupt"},       {0, 1, "Using custom (CIA 1 ?) interrupt"},
        {0, 2, "Using custom (VICII ?) interrupt"},
    };
    for (const auto &c : cases) {
        h.play = c.play;
        ASSERT_EQ(load(tune_file(h, 16)), 0);
        psid_set_tune(c.tune);
        psid_init_driver();
        psid_init_tune();
        std::string log = log_since();
        EXPECT_NE(log.find(c.text), std::string::npos) << c.tune << ": " << log;
    }
    psid_set_tune(0);
}

// Our relocator gives what xa65's own gives: the driver, and an object with word, high-byte and
// low-byte entries in both segments and exported globals.
TEST_F(Psid, RelocationMatchesXa65)
{
    if (!run("command -v xa") || !run("command -v reloc65")) {
        GTEST_SKIP() << "xa65 is not installed";
    }
    // Each segment refers to itself and to the other one, so both relocation tables hold entries
    // for text and data addresses.
    const char *source = "        .fopt 0, \"test.o65\", 0\n"
                         "        .text\n"
                         "start   lda #<target\n"
                         "        ldx #>target\n"
                         "        jsr target\n"
                         "        lda table+1\n"
                         "        .word start, target, value\n"
                         "        .byt <table, >table\n"
                         "target  rts\n"
                         "        .data\n"
                         "table   .word target, start\n"
                         "value   .byt >target\n";
    ASSERT_TRUE(write_file("reloc-test.a65", source));
    // Text is assembled for $1000 and data for $0600, so the relocator has different bases to work
    // from.
    ASSERT_TRUE(run("xa -R -bt 4096 -bd 1536 -o reloc-test.o65 reloc-test.a65"));
    size_t driver_size = 0;
    const BYTE *driver = psid_driver_object(&driver_size);
    // The built-in driver goes to a file so that the external tool works on the very same bytes.
    write_bytes("reloc-driver.o65", std::vector<BYTE>(driver, driver + driver_size));
    for (const char *object : {"reloc-driver.o65", "reloc-test.o65"}) {
        // An address off a page boundary moves low bytes too.
        for (int address : {0x2000, 0xc000, 0x1234}) {
            ASSERT_TRUE(run("reloc65 -bt " + std::to_string(address) + " -xt -o reloc-ref.bin " + object));
            std::vector<BYTE> expected = read_bytes("reloc-ref.bin");
            std::vector<BYTE> in = read_bytes(object);
            int size = (int)in.size();
            BYTE *buf = (BYTE *)lib_malloc(in.size());
            // reloc65 gets the addresses of both the buffer pointer and the size. The comparison
            // and lib_free therefore use the values it leaves, not the ones passed in.
            std::copy(in.begin(), in.end(), buf);
            ASSERT_EQ(reloc65(&buf, &size, address), 1) << object;
            EXPECT_EQ(std::vector<BYTE>(buf, buf + size), expected) << object << " at " << address;
            lib_free(buf);
        }
    }
    // Keeps the object within two pages of 256 bytes.
    EXPECT_LE(driver_size, 512u);
}

// Objects it cannot place: the wrong magic, 32-bit or page-wise modes, and cut objects, which
// must be refused without a read past their end.
TEST_F(Psid, RelocationRefusals)
{
    size_t driver_size = 0;
    const BYTE *driver = psid_driver_object(&driver_size);
    std::vector<BYTE> good(driver, driver + driver_size);
    auto relocate = [](std::vector<BYTE> obj) {
        int size = (int)obj.size();
        // An empty object still gets one byte, so the relocator is handed a real buffer with size
        // 0.
        BYTE *buf = (BYTE *)lib_malloc(obj.empty() ? 1 : obj.size());
        std::copy(obj.begin(), obj.end(), buf);
        int ok = reloc65(&buf, &size, 0x2000);
        lib_free(buf);
        return ok;
    };
    // The untouched object must pass, or the refusals below would prove nothing about the changes
    // made.
    EXPECT_EQ(relocate(good), 1);
    std::vector<BYTE> magic = good;
    magic[2] = 'x';
    EXPECT_EQ(relocate(magic), 0);
    // The o65 mode word starts at offset 6, low byte first, so byte 7 holds bits 8 to 15: $20
    // marks 32-bit sizes and $40 page-wise relocation.
    for (BYTE bit : {0x20, 0x40}) {
        std::vector<BYTE> mode = good;
        mode[7] |= bit;
        EXPECT_EQ(relocate(mode), 0) << (int)bit;
    }
    // The cuts leave nothing, part of the fixed 26-byte header, little more than that header, half
    // the object, and all but its last three bytes.
    for (size_t cut : {(size_t)0, (size_t)10, (size_t)30, driver_size / 2, driver_size - 3}) {
        EXPECT_EQ(relocate(std::vector<BYTE>(good.begin(), good.begin() + (long)cut)), 0) << cut;
    }
}

} // namespace
