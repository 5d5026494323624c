// Loading the ROMs: sizes, checksums, revision detection and the Kernal patches.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "c64/c64memrom.h"
#include "c64/c64rom.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "core/traps.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"
#include "support/test_files.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Loads Kernal, BASIC and character images through the settings and direct loaders, then judges
// the result by return code, by the exact log text and by the two Kernal arrays, the loaded ROM
// and the copy that carries traps. Each test gets a temporary folder that is searched before the
// reference ROMs, so a test can supply a damaged or altered Kernal while the other ROMs still come
// from the reference set. Settings, ROM arrays and traps are global to the process, so SetUp
// resets the Kernal settings and tests undo the traps they store.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

// Byte sum modulo 65536, which must equal the sum the loader prints for an unknown image.
unsigned int sum16(const std::vector<BYTE> &data)
{
    unsigned int sum = 0;
    for (BYTE b : data) {
        sum += b;
    }
    return sum & 0xffff;
}

// All three files must be readable, because mem_load() loads the whole set.
bool has_roms()
{
    return access((roms + "/kernal").c_str(), R_OK) == 0 && access((roms + "/basic").c_str(), R_OK) == 0
           && access((roms + "/chargen").c_str(), R_OK) == 0;
}

// The 19 ranges the patches cover.
struct range_t {
    WORD addr;
    unsigned int count;
};
// These are CPU addresses; subtracting 0xe000 gives the offset in the image. {0xe477, 54}
// therefore covers offsets 0x477 to 0x4ac.
const range_t patch_ranges[] = {
    {0xe42d, 3}, {0xe477, 54}, {0xe4c8, 21}, {0xe535, 1}, {0xe57c, 30}, {0xe5ef, 1}, {0xe5f4, 2},
    {0xe622, 2}, {0xea07, 12}, {0xecd9, 14}, {0xef94, 3}, {0xf0d8, 15}, {0xf387, 1}, {0xf4b7, 1},
    {0xf5f9, 1}, {0xf81f, 1}, {0xf82c, 1}, {0xff80, 1}, {0xfff8, 2},
};

// A fresh folder searched first for system files; the tests that need the reference ROMs use
// C64Rom below.
class C64RomFiles : public testing::Test {
protected:
    // Stays empty until mkdtemp() has succeeded. TearDown also runs after a skipped or failed
    // SetUp and relies on this to delete nothing then.
    std::string dir;

    static void SetUpTestSuite()
    {
        // What start-up creates before any setting exists.
        if (maincpu_clk_guard == nullptr) {
            // This setup runs once for each of the two suites, since C64Rom inherits it, so the
            // guard is created only while the pointer is still null.
            maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000);
        }
        resources_init("C64");
        sysfile_init("C64");
        sysfile_resources_init();
        c64_resources_init();
        traps_resources_init();
        // Comes last, once the modules above have registered their settings, so that those have
        // defaults to receive.
        resources_set_defaults();
    }

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-rom-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The folders are searched in order: a file written to the temporary one wins, and any
        // name not found there falls back to the reference ROMs.
        ASSERT_EQ(resources_set_string("Directory", (dir + ":" + roms).c_str()), 0);
        // A revision left by an earlier test would otherwise ask for a patch during this test's
        // load.
        ASSERT_EQ(resources_set_string("KernalRev", ""), 0);
        ASSERT_EQ(resources_set_string("KernalName", "kernal"), 0);
    }

    void TearDown() override
    {
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    // Loads all three ROMs with the given Kernal file; returns the log.
    std::string load_with_kernal(const std::string &kernal, int &rc)
    {
        // Set before the capture starts, so the returned log covers only mem_load() and the switch
        // to the other Kernal.
        resources_set_string("KernalName", "kernal");
        CaptureStdout();
        rc = mem_load();
        if (rc == 0 && kernal != "kernal") {
            // After a successful mem_load(), changing the name is enough to load the new file. If
            // the first load failed this is skipped, and rc keeps that error.
            rc = resources_set_string("KernalName", kernal.c_str());
        }
        return GetCapturedStdout();
    }
};

class C64Rom : public C64RomFiles {
protected:
    void SetUp() override
    {
        if (!has_roms()) {
            // Returns before the base SetUp, so no folder is made and no setting is touched.
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        C64RomFiles::SetUp();
    }
};

}  // namespace

TEST_F(C64Rom, ReferenceRomsLoadAsRevisionThree)
{
    int rc;
    std::string log = load_with_kernal("kernal", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(log.find("C64MEM: Kernal rev #3."), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;

    std::vector<BYTE> kernal = read_bytes<BYTE>(roms + "/kernal");
    EXPECT_EQ(0, memcmp(kernal.data(), c64memrom_kernal64_rom, 8192));
    // No trap is installed here, so the trap copy is also identical to the file.
    EXPECT_EQ(0, memcmp(kernal.data(), c64memrom_kernal64_trap_rom, 8192));
    // $FF80 holds the revision number.
    EXPECT_EQ(c64memrom_rom64_read(0xff80), 3);
}

TEST_F(C64RomFiles, ShortKernalFailsWithItsMessage)
{
    // One byte less than the 8192 a Kernal needs.
    write_bytes(dir + "/short", std::vector<BYTE>(8191, 0xea));
    // Once a machine has loaded its ROMs (an earlier test), the setting itself loads the file.
    CaptureStdout();
    int rc = resources_set_string("KernalName", "short");
    // A failed set is already the answer. Only when the name was merely stored does the failure
    // have to come from mem_load().
    if (rc == 0) {
        rc = mem_load();
    }
    std::string log = GetCapturedStdout();
    EXPECT_EQ(rc, -1);
    EXPECT_NE(log.find("C64MEM: Error - Couldn't load kernal ROM `short'."), std::string::npos) << log;

    CaptureStdout();
    EXPECT_EQ(c64rom_load_basic("missing-basic"), -1);
    EXPECT_EQ(c64rom_load_chargen("missing-chargen"), -1);
    log = GetCapturedStdout();
    EXPECT_NE(log.find("Couldn't load basic ROM `missing-basic'."), std::string::npos) << log;
    EXPECT_NE(log.find("Couldn't load character ROM `missing-chargen'."), std::string::npos) << log;
}

TEST_F(C64Rom, FlippedByteIsAnUnknownImageAndNeverPatched)
{
    std::vector<BYTE> kernal = read_bytes<BYTE>(roms + "/kernal");
    // Flipping the lowest bit moves the sum by exactly one, and offset 0x1234 ($F234) lies outside
    // the patched ranges.
    kernal[0x1234] ^= 0x01;
    write_bytes(dir + "/odd", kernal);
    // Asks for a patch on purpose: the unknown image must stop the loader before it installs one
    // or even reports that it cannot.
    ASSERT_EQ(resources_set_string("KernalRev", "0"), 0);
    int rc;
    std::string log = load_with_kernal("odd", rc);
    EXPECT_EQ(rc, 0);
    // Cuts away the reference load that load_with_kernal() does first, as its patch messages would
    // spoil the searches below. If the name was never logged, substr() throws and the test fails.
    log = log.substr(log.find("/odd'"));
    unsigned int sum = sum16(kernal);
    char expected[80];
    // "Warning" stands twice: once as the log level and once as part of the message.
    snprintf(expected, sizeof(expected), "Warning - Warning: Unknown Kernal image.  Sum: %u ($%04X).", sum, sum);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find("Installing"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot patch"), std::string::npos) << log;
    EXPECT_EQ(c64memrom_kernal64_rom[0x1234], kernal[0x1234]);
}

TEST_F(C64Rom, PatchRevisionAnswers)
{
    int rc;
    load_with_kernal("kernal", rc);
    ASSERT_EQ(rc, 0);

    // The image in memory is revision 3. An empty text asks for nothing and is silent, asking for
    // 3 succeeds with a warning, "sx" in either case means 67, and trailing characters make the
    // whole text invalid.
    struct {
        const char *text;
        int result;
        const char *message;
    } cases[] = {
        {"", 0, nullptr},
        {"3", 0, "Warning - ROM not patched: Already revision #3."},
        {"0", -1, "Error - Cannot patch ROM to revision #0."},
        {"sx", -1, "Error - Cannot patch ROM to revision #67."},
        {"SX", -1, "Error - Cannot patch ROM to revision #67."},
        {"4064", -1, "Error - Cannot patch ROM to revision #4064."},
        {"5", -1, "Error - Cannot patch ROM to revision #5."},
        {"3x", -1, "Error - Invalid ROM revision `3x'."},
    };
    // Taken once for all cases: no answer, whether success or error, may change a byte of the ROM.
    std::vector<BYTE> before(c64memrom_kernal64_rom, c64memrom_kernal64_rom + 8192);
    for (const auto &c : cases) {
        CaptureStdout();
        EXPECT_EQ(patch_rom(c.text), c.result) << c.text;
        std::string log = GetCapturedStdout();
        if (c.message != nullptr) {
            EXPECT_EQ(log, std::string(c.message) + "\n") << c.text;
        } else {
            EXPECT_EQ(log, "") << c.text;
        }
        EXPECT_EQ(0, memcmp(before.data(), c64memrom_kernal64_rom, 8192)) << c.text;
    }
}

// A revision-67 image (made from the reference one: other bytes in the patched ranges, the
// revision byte, and a compensating byte so that its sum is a known one) patched to revision 3
// gets the reference bytes back in every range.
TEST_F(C64Rom, PatchToRevisionThreeRestoresEveryRange)
{
    std::vector<BYTE> ref = read_bytes<BYTE>(roms + "/kernal");
    std::vector<BYTE> sx = ref;
    sx[0xe535 - 0xe000] = 0x06;
    sx[0xe5ef - 0xe000] = 0x0f;
    // $E477 + 7 is $E47E, inside the 54-byte range, so the patch has to bring this byte back.
    sx[0xe477 - 0xe000 + 7] = 'X';
    sx[0xff80 - 0xe000] = 0x43;
    int delta = 50955 - (int)sum16(sx);
    // One byte takes up the whole difference. With 0x10 there and a delta of 0x20 it becomes 0x30
    // and the sum is right; a result beyond 0 to 255 would wrap and leave the sum wrong, which the
    // assertion below catches.
    sx[0x1000] = (BYTE)(sx[0x1000] + delta);  // $F000 lies in no patched range
    ASSERT_EQ(sum16(sx), 50955u);
    write_bytes(dir + "/sx", sx);

    // Must be set before the load, because the patch is applied while the Kernal file is being
    // loaded.
    ASSERT_EQ(resources_set_string("KernalRev", "3"), 0);
    int rc;
    std::string log = load_with_kernal("sx", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(log.find("Kernal rev #67."), std::string::npos) << log;
    EXPECT_NE(log.find("Installing ROM patch for revision #3:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("E42D (3 bytes)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("E535 (1 byte)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("FFF8 (2 bytes)\nPatch installed.\n"), std::string::npos) << log;

    for (const range_t &r : patch_ranges) {
        for (unsigned int i = 0; i < r.count; i++) {
            // For $E42D and i = 2 this is 0x42f. Only the ranges are compared, since offset 0x1000
            // keeps its compensating value.
            unsigned int off = r.addr - 0xe000u + i;
            ASSERT_EQ(c64memrom_kernal64_rom[off], ref[off]) << std::hex << r.addr + i;
        }
    }
    // The patch has to reach the trap copy as well, or execution and data reads would differ.
    EXPECT_EQ(0, memcmp(c64memrom_kernal64_rom, c64memrom_kernal64_trap_rom, 8192));
}

TEST_F(C64Rom, DataReadsOfTheKernalSeeTheLoadedBytes)
{
    int rc;
    load_with_kernal("kernal", rc);
    ASSERT_EQ(rc, 0);
    // Points the page tables at memory again before mem_read() and the base pointers are used.
    mem_initialize_memory();
    BYTE loaded = c64memrom_kernal64_rom[0xed24 - 0xe000];
    c64memrom_trap_store(0xed24, 0x02);
    EXPECT_EQ(c64memrom_trap_read(0xed24), 0x02);
    EXPECT_EQ(mem_read(0xed24), loaded);
    // Indexed by page, then by offset in the page. This path leads to the trap copy, whereas
    // mem_read() above returns the loaded byte.
    EXPECT_EQ(_mem_read_base_tab_ptr[0xed][0x24], 0x02);
    // The array outlives the test, so the ROM byte is put back.
    c64memrom_trap_store(0xed24, loaded);
}

// A Kernal loaded at run time with the traps on: they are taken out of the old copy and written
// into the new one, so the trap opcode sits at its address while data reads see the ROM byte.
TEST_F(C64Rom, KernalChangeAtRunTimeKeepsTheTraps)
{
    int rc;
    load_with_kernal("kernal", rc);
    ASSERT_EQ(rc, 0);
    mem_initialize_memory();
    traps_init();
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    // The three check bytes are the ROM code at $ED24. The first, 0x20, is what must reappear
    // whenever the trap is lifted.
    static const trap_t trap = {"SerialListen", 0xed24, 0xedab, {0x20, 0x97, 0xee}, nullptr,
                                c64memrom_trap_read, c64memrom_trap_store};
    ASSERT_EQ(traps_add(&trap), 0);
    ASSERT_EQ(c64memrom_trap_read(0xed24), 0x02);

    // The same bytes under another name: the setting really changes and reloads, yet the expected
    // contents stay known.
    std::vector<BYTE> copy = read_bytes<BYTE>(roms + "/kernal");
    write_bytes(dir + "/kernal2", copy);
    CaptureStdout();
    ASSERT_EQ(resources_set_string("KernalName", "kernal2"), 0);
    std::string log = GetCapturedStdout();
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;

    EXPECT_EQ(c64memrom_trap_read(0xed24), 0x02);
    EXPECT_EQ(_mem_read_base_tab_ptr[0xed][0x24], 0x02);
    EXPECT_EQ(mem_read(0xed24), 0x20);
    EXPECT_EQ(c64memrom_kernal64_rom[0xed24 - 0xe000], 0x20);
    // The rest of the trap copy is the new image.
    EXPECT_EQ(0, memcmp(c64memrom_kernal64_trap_rom + 0x1000, copy.data() + 0x1000, 0x1000));

    // Off and on again: the ROM's own byte comes back, then the trap.
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    EXPECT_EQ(c64memrom_trap_read(0xed24), 0x20);
    ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
    EXPECT_EQ(c64memrom_trap_read(0xed24), 0x02);
    // Removing a trap while traps are on also restores the ROM byte, and leaves none behind for
    // later tests.
    ASSERT_EQ(traps_remove(&trap), 0);
    EXPECT_EQ(c64memrom_trap_read(0xed24), 0x20);
}
