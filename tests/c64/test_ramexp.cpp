// The internal RAM expansions: their registers as the CPU reaches them through the page tables,
// the CPU-lines lock, and their image files.
// links fake_ui in place of zuvo_ui
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "c64/c64_256k.h"
#include "c64/c64export.h"
#include "c64/c64gluelogic.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/plus256k.h"
#include "c64/plus60k.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/fakes.h"
#include "support/test_files.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Switches three RAM expansions on and off through their settings and compares what the CPU's
// memory functions see with the expansions' own RAM. The register tests call enable, which sets
// the setting and then does by hand the reset that rebuilds the page tables. The image tests run
// one sequence over the expansions table and check the file, the RAM pointer and the CPU-lines
// lock after each switch. Settings, page tables and the lock are shared by the whole suite, so
// TearDown puts them back.
std::vector<std::string> &ui_errors = fake_ui_errors;

// One expansion as the image tests see it.
struct expansion_t {
    const char *enable;
    const char *image;
    size_t size;
    // Address of the module's RAM pointer, not the pointer itself: the RAM is obtained at
    // switch-on, and after a failed one the pointer is null.
    BYTE **ram;
    const char *tag;  // the word its messages use
    void (*shutdown)(void);
};

// The 60K expansion has $F000 bytes because it covers $1000 to $FFFF; the other two hold 256K.
const expansion_t expansions[] = {
    {"C64_256K", "C64_256Kfilename", 0x40000, &c64_256k_ram, "256K", c64_256k_shutdown},
    {"PLUS256K", "PLUS256Kfilename", 0x40000, &plus256k_ram, "PLUS256K", plus256k_shutdown},
    {"PLUS60K", "PLUS60Kfilename", 0xf000, &plus60k_ram, "PLUS60K", plus60k_shutdown},
};

class RamExpansion : public testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite()
    {
        resources_init("C64");
        c64_256k_resources_init();
        plus256k_resources_init();
        plus60k_resources_init();
        c64_glue_resources_init();
        // Sends the log to stdout, where the tests capture the messages they compare.
        log_set_logfile_name("-", nullptr);
        log_init();
        c64_256k_init();
        plus256k_init();
        plus60k_init();
    }

    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/zuvo-ramexp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ui_errors.clear();
    }

    // The order matters. The default writer comes back first, because switching off writes the
    // image and would fail with failing_writer in place. The expansions go off while their files
    // still exist, and the directory is removed last.
    void TearDown() override
    {
        util_set_save_writer(nullptr);
        for (const expansion_t &e : expansions) {
            resources_set_int(e.enable, 0);
            resources_set_string(e.image, "");
        }
        resources_set_int("C64_256Kbase", 0xdf80);
        resources_set_int("PLUS60Kbase", 0xd100);
        mem_initialize_memory();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    // What the hard reset after switching on does: rebuild the tables, reset the expansions.
    static void hard_reset(void)
    {
        mem_initialize_memory();
        c64_256k_reset();
        plus256k_reset();
        plus60k_reset();
        mem_set_vbank(0);
    }

    // Setting the value does not move the memory map here; hard_reset has to follow before the
    // registers or banks are used.
    static void enable(const char *name)
    {
        ASSERT_EQ(resources_set_int(name, 1), 0);
        hard_reset();
    }
};

TEST_F(RamExpansion, C64_256KSegmentsAndRegisters)
{
    enable("C64_256K");
    const WORD probes[4] = {0x0400, 0x4000, 0x8000, 0xc000};

    // After reset the four quarters show segments 12 to 15.
    for (int q = 0; q < 4; q++) {
        mem_store(probes[q], (BYTE)(0xa0 + q));
        // For q = 0 segment 12 starts at $30000, so $0400 lands at $30400. The masked address is
        // the offset within the 16K segment.
        EXPECT_EQ(c64_256k_ram[(12 + q) * 0x4000 + (probes[q] & 0x3fff)], 0xa0 + q);
        EXPECT_EQ(mem_read(probes[q]), 0xa0 + q);
    }
    // Zero page has its own access functions, which must reach segment 12 just as mem_store does.
    zero_store(0x02, 0x77);
    EXPECT_EQ(c64_256k_ram[12 * 0x4000 + 0x02], 0x77);
    EXPECT_EQ(zero_read(0x02), 0x77);

    // At $DF80: CRA reads back at $DF81, also after a read outside the register window.
    EXPECT_EQ(mem_read(0xdf00), vicii_read_phi1());
    EXPECT_EQ(mem_read(0xdf81), 0x04);
    // Each nibble of a port names a segment. $DC gives 12 at $0000 and 13 at $4000; $FE in port B
    // gives 14 at $8000 and 15 at $C000.
    EXPECT_EQ(mem_read(0xdf80), 0xdc);
    EXPECT_EQ(mem_read(0xdf82), 0xfe);
    EXPECT_EQ(mem_read(0xdf90), 0x00);

    // With CRA bit 2 set, $10 in port A maps segment 0 at $0000 and segment 1 at $4000.
    mem_store(0xdf80, 0x10);
    mem_store(0x0400, 0x5e);
    mem_store(0x4000, 0x5f);
    EXPECT_EQ(c64_256k_ram[0x0400], 0x5e);
    EXPECT_EQ(c64_256k_ram[0x4000 + 0x0000], 0x5f);
    EXPECT_EQ(mem_read(0x8000), 0xa2);  // the upper quarters did not move

    // CRA bit 2 clear selects the direction register; CRA keeps six bits.
    mem_store(0xdf81, 0xfb);
    EXPECT_EQ(mem_read(0xdf81), 0x3b);
    mem_store(0xdf80, 0x99);
    EXPECT_EQ(mem_read(0xdf80), 0x99);
    EXPECT_EQ(c64_256k_segment0, 0);

    // Port B bits 6-7 and CIA2's bank pick the VIC-II's segment; the map's VIC bank stays 0.
    mem_store(0xdf82, 0x3e);
    EXPECT_EQ(video_bank_segment, 0);
    c64_glue_set_vbank(2, 0);
    EXPECT_EQ(video_bank_segment, 2);
    EXPECT_EQ(mem_vbank, 0);
}

TEST_F(RamExpansion, C64_256KBaseMovesTheRegisters)
{
    CaptureStdout();
    EXPECT_EQ(resources_set_int("C64_256Kbase", 0xdf40), -1);
    EXPECT_EQ(GetCapturedStdout(), "C64_256K: Unknown 256K base DF40.\n");
    ASSERT_EQ(resources_set_int("C64_256Kbase", 0xde00), 0);
    enable("C64_256K");
    EXPECT_EQ(mem_read(0xde01), 0x04);
    EXPECT_EQ(mem_read(0xdf81), vicii_read_phi1());
    // No reset follows this change, so the setter itself has to move the register page and free
    // the old one.
    ASSERT_EQ(resources_set_int("C64_256Kbase", 0xdf00), 0);  // moved while on
    EXPECT_EQ(mem_read(0xdf01), 0x04);
    EXPECT_EQ(mem_read(0xde01), vicii_read_phi1());
}

TEST_F(RamExpansion, Plus256KBanksAndWriteProtect)
{
    enable("PLUS256K");
    // $C1 has 3 in bits 6-7 and 1 in the lowest bits. Address $0400 follows the low bank and lands
    // at $10400; $2000 follows the high bank and lands at $32000.
    mem_store(0xd100, 0xc1);  // high bank 3, low bank 1
    mem_store(0x0400, 0x11);
    mem_store(0x2000, 0x22);
    EXPECT_EQ(plus256k_ram[1 * 0x10000 + 0x0400], 0x11);
    EXPECT_EQ(plus256k_ram[3 * 0x10000 + 0x2000], 0x22);
    EXPECT_EQ(mem_read(0xd100), 0xff);
    EXPECT_EQ(mem_read(0xd2c0), 0xd2);

    // Bit 4 protects the register until reset.
    mem_store(0xd100, 0x10);
    EXPECT_EQ(plus256k_protected, 1);
    mem_store(0xd100, 0xc1);
    EXPECT_EQ(plus256k_high_bank, 0);
    EXPECT_EQ(plus256k_low_bank, 0);
    plus256k_reset();
    mem_store(0xd100, 0xc1);
    EXPECT_EQ(plus256k_high_bank, 3);

    // In VIC bank 2 a byte stored at $FB reads back unchanged.
    mem_set_vbank(2);
    zero_store(0xfb, 0x6d);
    EXPECT_EQ(zero_read(0xfb), 0x6d);
}

TEST_F(RamExpansion, Plus60KSecondBank)
{
    for (int base : {0xd100, 0xd040}) {
        SCOPED_TRACE(base);
        ASSERT_EQ(resources_set_int("PLUS60Kbase", base), 0);
        enable("PLUS60K");
        mem_store(0x0800, 0x01);
        mem_store(0x1000, 0x02);
        mem_store(0xc000, 0x03);
        // Bit 7 of the register selects the second bank, from $1000 upwards.
        mem_store((WORD)base, 0x80);
        EXPECT_EQ(plus60k_bank, 1);
        EXPECT_EQ(mem_read(0x0800), 0x01);  // below $1000 stays main RAM
        EXPECT_EQ(mem_read(0x1000), 0x00);
        mem_store(0xc000, 0x33);
        // The expansion's RAM has no first 4K, so $C000 is found at offset $B000.
        EXPECT_EQ(plus60k_ram[0xc000 - 0x1000], 0x33);
        mem_store((WORD)base, 0x00);
        // The values from before the switch are still there: the $33 went to the second bank only.
        EXPECT_EQ(mem_read(0x1000), 0x02);
        EXPECT_EQ(mem_read(0xc000), 0x03);
        ASSERT_EQ(resources_set_int("PLUS60K", 0), 0);
    }
    CaptureStdout();
    EXPECT_EQ(resources_set_int("PLUS60Kbase", 0xd080), -1);
    EXPECT_EQ(GetCapturedStdout(), "PLUS60: Unknown PLUS60K base address $D080.\n");
}

TEST_F(RamExpansion, OnlyOneExpansionHoldsTheCpuLines)
{
    enable("C64_256K");
    EXPECT_EQ(resources_set_int("PLUS256K", 1), -1);
    EXPECT_EQ(ui_errors, std::vector<std::string>{"Resource CPU-LINES blocked by C64 256K."});
    EXPECT_EQ(resources_set_int("PLUS60K", 1), -1);
    // Switching off gives the lock back, after which another expansion can take it and is named as
    // the holder.
    ASSERT_EQ(resources_set_int("C64_256K", 0), 0);
    EXPECT_EQ(get_cpu_lines_lock(), 0);
    EXPECT_EQ(resources_set_int("PLUS256K", 1), 0);
    EXPECT_STREQ(get_cpu_lines_lock_name(), "PLUS256K");
}

TEST_F(RamExpansion, NewImageIsCreatedAndWrittenBackAtExit)
{
    for (const expansion_t &e : expansions) {
        SCOPED_TRACE(e.enable);
        std::string path = dir + "/" + e.enable + ".img";
        // The name is set while the expansion is off, so that switching on finds no such file and
        // creates one at full size.
        ASSERT_EQ(resources_set_string(e.image, path.c_str()), 0);
        CaptureStdout();
        ASSERT_EQ(resources_set_int(e.enable, 1), 0);
        std::string log = GetCapturedStdout();
        EXPECT_NE(log.find(std::string("Creating ") + e.tag + " image " + path + "."), std::string::npos) << log;
        EXPECT_EQ(read_bytes<BYTE>(path).size(), e.size);

        std::vector<BYTE> contents(e.size);
        for (size_t i = 0; i < e.size; i++) {
            // i * 7 alone repeats every 256 bytes; adding i >> 16 makes the 64K blocks differ.
            // Byte 0 is 0 and byte $10000 is 1, so swapped blocks would be noticed.
            contents[i] = (BYTE)(i * 7 + (i >> 16));
        }
        std::copy(contents.begin(), contents.end(), *e.ram);
        // Shutdown is called directly, as at exit, and must both write the image and release the
        // lock.
        e.shutdown();
        EXPECT_EQ(read_bytes<BYTE>(path), contents);
        EXPECT_EQ(get_cpu_lines_lock(), 0);

        // The next switch-on reads it back.
        ASSERT_EQ(resources_set_int(e.enable, 1), 0);
        EXPECT_TRUE(std::equal(contents.begin(), contents.end(), *e.ram));
        ASSERT_EQ(resources_set_int(e.enable, 0), 0);
        ASSERT_EQ(resources_set_string(e.image, ""), 0);
    }
}

TEST_F(RamExpansion, UnreadableImageIsLeftUntouched)
{
    // A cut image and one a byte too long: neither is read, neither is replaced.
    std::vector<std::pair<const expansion_t *, size_t>> cases;
    for (const expansion_t &e : expansions) {
        cases.push_back({&e, 100});
        cases.push_back({&e, e.size + 1});
    }
    for (const auto &[e, length] : cases) {
        SCOPED_TRACE(testing::Message() << e->enable << ", " << length << " bytes");
        std::string path = dir + "/short.img";
        std::vector<BYTE> image(length, 0xe5);
        write_bytes(path, image);
        ASSERT_EQ(resources_set_string(e->image, path.c_str()), 0);
        CaptureStdout();
        EXPECT_EQ(resources_set_int(e->enable, 1), -1);
        std::string log = GetCapturedStdout();
        EXPECT_NE(log.find(std::string("Reading ") + e->tag + " image " + path + " failed."), std::string::npos)
            << log;
        EXPECT_EQ(read_bytes<BYTE>(path), image);
        // A failed switch-on has to undo its work: no RAM kept, no lock held and the setting still
        // 0.
        EXPECT_EQ(*e->ram, nullptr);
        EXPECT_EQ(get_cpu_lines_lock(), 0);
        int on = -1;
        resources_get_int(e->enable, &on);
        EXPECT_EQ(on, 0);
        ASSERT_EQ(resources_set_string(e->image, ""), 0);
    }
}

// Stands in for fwrite and reports that no items were written, which the save code takes as a
// failed write.
size_t failing_writer(const void *, size_t, size_t, FILE *)
{
    return 0;
}

TEST_F(RamExpansion, FailedWriteBackKeepsTheOldImageAndTheExpansionOn)
{
    std::string path = dir + "/keep.img";
    std::vector<BYTE> old(0x40000, 0x3c);
    write_bytes(path, old);
    ASSERT_EQ(resources_set_string("C64_256Kfilename", path.c_str()), 0);
    ASSERT_EQ(resources_set_int("C64_256K", 1), 0);
    // Makes the RAM differ from the file, so the old image and a written one can be told apart by
    // byte 0.
    c64_256k_ram[0] = 0x00;

    util_set_save_writer(failing_writer);
    CaptureStdout();
    EXPECT_EQ(resources_set_int("C64_256K", 0), -1);
    EXPECT_EQ(GetCapturedStdout(), "C64_256K: Writing 256K image " + path + " failed.\n");
    // The expansion stays on because its RAM is then the only copy of the changed contents.
    EXPECT_EQ(c64_256k_enabled, 1);
    EXPECT_EQ(read_bytes<BYTE>(path), old);
    struct stat st;
    // No second file with a ~ suffix may be left beside the image after the failure.
    EXPECT_EQ(stat((path + "~").c_str(), &st), -1);

    util_set_save_writer(nullptr);
    // With the default writer back the same switch-off succeeds, and byte 0 shows that the changed
    // RAM survived the failed attempt.
    EXPECT_EQ(resources_set_int("C64_256K", 0), 0);
    EXPECT_EQ(read_bytes<BYTE>(path)[0], 0x00);
}

}  // namespace
