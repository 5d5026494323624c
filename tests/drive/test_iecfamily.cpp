// The serial-bus drive family with the real DOS ROMs: the memory maps of the 1541, 1571 and
// 1581, the RAM expansions, ROM loading and its checks, the idle-method patch, and the two VIAs
// of the 1541 family (stepper, zone, motor; bus port, jumpers, the 1571's port A).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "c64/c64parts.h"
#include "core/chips/viacore.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "drive/rotation.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/sysfile.h"

// Runs the serial-bus drives against real DOS ROM files, and skips its tests when the 1541, 1571
// or 1581 image is absent. The suite sets up resources, log and drives a single time, with a
// temporary directory ahead of the ROM directory in the search path so that a test can offer
// altered images by name. Tests change the drives through resources, which rebuild the memory map
// or reload a ROM, and look at the outcome through the page tables the drive CPU uses. Since the
// drives and resources are shared, SetUp restores unit 8's type and RAM slots, and a test that
// changes anything else has to put it back itself.
void iec_drive_rom_do_checksum(unsigned int dnr);
int iec_drive_rom_check_loaded(unsigned int type);
int iec_drive_rom_read(unsigned int type, WORD addr, BYTE *data);

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
std::string tmpdir;
// Holds what drive_init logged while it loaded the ROMs, because that happens once, long before
// the test that looks at it.
std::string init_log;
bool have_roms;

// A file that cannot be opened gives an empty vector and no error, which is how the suite finds
// out whether the ROMs are there.
std::vector<BYTE> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string &name, const std::vector<BYTE> &bytes)
{
    std::ofstream f(tmpdir + "/" + name, std::ios::binary);
    f.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Counts from 0, so 0 is unit 8 and 3 is unit 11, whereas resource names such as Drive8Type carry
// the unit number itself.
drive_context_t *unit(unsigned int dnr)
{
    return drive_context[dnr];
}

// Goes through the handler of the address's 256-byte page, as a CPU read would. On a chip page
// this is therefore a real register read, with its side effects.
BYTE peek(unsigned int dnr, WORD addr)
{
    drive_context_t *drv = unit(dnr);
    return drv->cpud->read_func[addr >> 8](drv, addr);
}

void poke(unsigned int dnr, WORD addr, BYTE value)
{
    drive_context_t *drv = unit(dnr);
    drv->cpud->store_func[addr >> 8](drv, addr, value);
}

class IecFamily : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        have_roms = !read_file(roms + "/dos1541").empty() && !read_file(roms + "/dos1571").empty()
                    && !read_file(roms + "/dos1581").empty();
        // Leaves before anything is set up; SetUp then skips the tests, and the empty tmpdir tells
        // the teardown that there is nothing to delete.
        if (!have_roms) {
            return;
        }
        char tmpl[] = "/tmp/zuvo-iecrom-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmpdir = tmpl;
        if (maincpu_clk_guard == nullptr) {
            maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000);
        }
        resources_init("C64");
        // The log goes to standard output so that CaptureStdout can collect the ROM messages. The
        // name is set before log_init opens the log.
        log_set_logfile_name("-", nullptr);
        log_init();
        sysfile_init("C64");
        sysfile_resources_init();
        c64iec_init();
        iecbus_init();
        drive_setup_context();
        ASSERT_EQ(drive_resources_init(), 0);
        resources_set_defaults();
        // The temporary directory comes first, so a file written there is found by its bare name
        // while the ordinary names still resolve to the ROM directory. It has to follow
        // resources_set_defaults, which would overwrite it, and precede drive_init, which loads
        // the ROMs.
        ASSERT_EQ(resources_set_string("Directory", (tmpdir + ":" + roms).c_str()), 0);
        drivecpu_early_init_all();
        CaptureStdout();
        int rc = drive_init();
        init_log = GetCapturedStdout();
        ASSERT_EQ(rc, 0) << init_log;
    }

    static void TearDownTestSuite()
    {
        if (!tmpdir.empty()) {
            (void)!system(("rm -rf '" + tmpdir + "'").c_str());
        }
    }

    void SetUp() override
    {
        if (!have_roms) {
            GTEST_SKIP() << "needs dos1541, dos1571 and dos1581 in " << roms;
        }
        // Going back to the 1541 needs its ROM to be loaded, so a test that swaps ROM names must
        // restore them before it ends, or this assertion fails in the next one.
        ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1541), 0);
        for (const char *slot : { "2000", "4000", "6000", "8000", "A000" }) {
            resources_set_int_sprintf("Drive8RAM%s", 0, slot);
        }
    }
};

TEST_F(IecFamily, MapsOfTheThreeKinds)
{
    // An open page answers with the high byte of its own address: $0842 reads $08 and $1742 reads
    // $17.
    for (unsigned int a = 0x0800; a < 0x1800; a += 0x100) {
        EXPECT_EQ(peek(0, (WORD)(a + 0x42)), (BYTE)(a >> 8)) << std::hex << a << ": open on a 1541";
    }
    poke(0, 0x0000, 0x5a);
    poke(0, 0x0123, 0xa5);
    EXPECT_EQ(peek(0, 0x2000), 0x5a) << "RAM repeated at $2000";
    EXPECT_EQ(peek(0, 0x6123), 0xa5);
    // A data direction register suits this check because it reads back exactly what was written,
    // whatever the pins are doing.
    poke(0, 0x1c03, 0x3c);  // VIA2 DDRA
    EXPECT_EQ(peek(0, 0x3c03), 0x3c) << "VIA2 repeated at $3C00";
    EXPECT_EQ(peek(0, 0x1803), 0x00) << "VIA1 apart from VIA2";

    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1571), 0);
    poke(0, 0x0010, 0x77);
    EXPECT_EQ(peek(0, 0x0810), 0x77) << "1571: $0800 mirrors RAM";
    EXPECT_EQ(peek(0, 0x1000), 0x10) << "1571: $1000 open";

    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1581), 0);
    poke(0, 0x0000, 0x11);
    // Different values at $0000 and $1800 show two separate cells: if $1800 were a mirror, the
    // second write would have replaced the 0x11.
    poke(0, 0x1800, 0x22);
    EXPECT_EQ(peek(0, 0x1800), 0x22) << "1581: RAM at $1800";
    EXPECT_EQ(peek(0, 0x0000), 0x11);
    EXPECT_EQ(peek(0, 0x2000), 0x20) << "1581: $2000 open";
}

TEST_F(IecFamily, RamExpansionIsFreshZeroedRamOnA1541Only)
{
    poke(0, 0x0000, 0x5a);
    ASSERT_EQ(resources_set_int("Drive8RAM2000", 1), 0);
    // Without the expansion, $2000 would mirror the 0x5a in drive RAM and $3C00 would be VIA2.
    // Zeros at all five addresses show that the expansion displaces both kinds of mirror.
    for (WORD a : { 0x2000, 0x27ff, 0x3800, 0x3c00, 0x3fff }) {
        EXPECT_EQ(peek(0, a), 0) << std::hex << a;
    }
    poke(0, 0x3c00, 0x99);
    EXPECT_EQ(peek(0, 0x3c00), 0x99);
    EXPECT_EQ(peek(0, 0x0000), 0x5a) << "drive RAM untouched";
    // Switching on a different slot also empties this one, so the contents of an expansion do not
    // survive a change of the map.
    ASSERT_EQ(resources_set_int("Drive8RAM8000", 1), 0);  // a rebuild of the map
    EXPECT_EQ(peek(0, 0x3c00), 0) << "every rebuild gives a new zeroed buffer";
    EXPECT_EQ(peek(0, 0x9000), 0) << "RAM over the ROM at $8000";

    // Both expansion settings are still on at this point; it is the drive type that keeps them out
    // of the map. The ROM array starts at $8000, so $9000 is index 0x1000.
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1581), 0);
    EXPECT_EQ(peek(0, 0x2000), 0x20) << "the 1581 maps no expansion at $2000";
    EXPECT_EQ(peek(0, 0x9000), unit(0)->drive->rom[0x1000]) << "nor at $8000";
}

TEST_F(IecFamily, RomsLoadTheirSizesAndSums)
{
    EXPECT_EQ(init_log.find("Unknown 1541 ROM image"), std::string::npos) << init_log;
    for (unsigned int a = 0; a < 0x4000; a++) {
        // The skipped offsets are the span of the idle patch, $EAE4 to $EC9B less $C000, where the
        // two copies may differ.
        if (peek(0, (WORD)(0x8000 + a)) != peek(0, (WORD)(0xc000 + a)) && (a < 0x2ae4 || a > 0x2c9b)) {
            FAIL() << "16 KB image not at $8000 and $C000 alike: " << std::hex << a;
        }
    }
    BYTE b = 0;
    ASSERT_EQ(iec_drive_rom_read(DRIVE_TYPE_1541, 0xe000, &b), 0);
    EXPECT_EQ(b, read_file(roms + "/dos1541")[0x2000]);
    EXPECT_EQ(iec_drive_rom_read(DRIVE_TYPE_2031, 0xe000, &b), -1);

    // Raising one byte by 3 changes the sum, which brings the warning but does not stop the load.
    // Offset 0x1000 lies outside the patched span and shows up at both $9000 and $D000.
    std::vector<BYTE> changed = read_file(roms + "/dos1541");
    changed[0x1000] = (BYTE)(changed[0x1000] + 3);
    write_file("changed1541", changed);
    CaptureStdout();
    ASSERT_EQ(resources_set_string("DosName1541", "changed1541"), 0);
    std::string log = GetCapturedStdout();
    EXPECT_NE(log.find("Unknown 1541 ROM image.  Sum: 1991714."), std::string::npos) << log;
    EXPECT_EQ(peek(0, 0x9000), changed[0x1000]) << "used all the same";
    EXPECT_EQ(peek(0, 0xd000), changed[0x1000]);

    std::vector<BYTE> short1571 = read_file(roms + "/dos1571");
    // Too short an image is a different matter from a wrong sum: the ROM counts as not loaded, and
    // the drive type that needs it can no longer be selected.
    short1571.resize(0x4000);
    write_file("short1571", short1571);
    CaptureStdout();
    resources_set_string("DosName1571", "short1571");
    log = GetCapturedStdout();
    EXPECT_NE(log.find("1571 ROM image not found.  Hardware-level 1571 emulation is not available."),
              std::string::npos)
        << log;
    EXPECT_EQ(iec_drive_rom_check_loaded(DRIVE_TYPE_1571), -1);
    EXPECT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1571), -1) << "a type without its ROM is refused";

    // With the 1571 already gone, this removes the remaining ROMs except the 1581's, so that the
    // check for any type rests on that one alone.
    CaptureStdout();
    for (const char *name : { "DosName1541", "DosName1541ii", "DosName1570" }) {
        resources_set_string(name, "missing");
    }
    GetCapturedStdout();
    EXPECT_EQ(iec_drive_rom_check_loaded(DRIVE_TYPE_ANY), 0) << "the 1581 ROM alone passes 'any'";
    EXPECT_EQ(iec_drive_rom_check_loaded(DRIVE_TYPE_1571CR), -1) << "the 1571CR has no ROM";

    CaptureStdout();
    for (const char *name : { "DosName1541", "DosName1541ii", "DosName1570", "DosName1571" }) {
        resources_set_string(name, "");
    }
    // The real names go back in because the ROM images are shared by the whole suite and later
    // tests select these drive types.
    resources_set_string("DosName1541", "dos1541");
    resources_set_string("DosName1541ii", "d1541II");
    resources_set_string("DosName1570", "dos1570");
    resources_set_string("DosName1571", "dos1571");
    GetCapturedStdout();
    EXPECT_EQ(iec_drive_rom_check_loaded(DRIVE_TYPE_1571), 0);
}

TEST_F(IecFamily, IdleMethodPatchesTheUnitsImage)
{
    drive_t *drive = unit(0)->drive;
    ASSERT_EQ(resources_set_int("Drive8IdleMethod", 2), 0);
    EXPECT_EQ(peek(0, 0xec9b), 0x02);
    EXPECT_EQ(peek(0, 0xeae4), 0xea);
    // Methods run from 0 to 2. A refused value must leave both the setting and the patched image
    // as they were.
    EXPECT_EQ(resources_set_int("Drive8IdleMethod", 3), -1);
    EXPECT_EQ(drive->idling_method, 2) << "the old value stays";
    // Method 0 brings back the file's own bytes. The image starts at $C000, so $EC9B is file
    // offset 0x2c9b.
    ASSERT_EQ(resources_set_int("Drive8IdleMethod", 0), 0);
    std::vector<BYTE> rom = read_file(roms + "/dos1541");
    EXPECT_EQ(peek(0, 0xec9b), rom[0x2c9b]);
    EXPECT_EQ(peek(0, 0xeae9), rom[0x2ae9]);
    // SetUp does not touch the idle method, so the test leaves method 2 in force itself.
    ASSERT_EQ(resources_set_int("Drive8IdleMethod", 2), 0);
}

TEST_F(IecFamily, Via2MovesTheHeadTurnsTheMotorAndSetsTheZone)
{
    drive_t *drive = unit(0)->drive;
    // 0x6f makes bits 0-3, 5 and 6 outputs: two stepper bits, motor, LED and two zone bits. Bits 4
    // and 7 stay inputs.
    poke(0, 0x1c02, 0x6f);  // DDRB: stepper, motor, LED, zone
    poke(0, 0x1c00, 0x04);
    drive_set_half_track(36, drive);
    // The head follows the change of the two-bit phase. From 0, the sequence 1, 2, 3, 0 is four
    // steps inwards, a jump to 3 is one step back, and a jump to the opposite phase 2 has no
    // direction and moves nothing.
    struct {
        std::vector<BYTE> phases;
        int moved;
    } const cases[] = {
        { { 1, 2, 3, 0 }, +4 },
        { { 3 }, -1 },
        { { 2 }, 0 },
    };
    for (const auto &c : cases) {
        // Returning to phase 0 can itself step the head, for instance after the row that ends on
        // 3, so the half track is set after this write and not before it.
        poke(0, 0x1c00, 0x04);
        drive_set_half_track(36, drive);
        for (BYTE p : c.phases) {
            poke(0, 0x1c00, (BYTE)(0x04 | p));
        }
        EXPECT_EQ(drive->current_half_track, 36 + c.moved) << c.phases.size() << " steps";
    }
    poke(0, 0x1c00, 0x00);
    drive_set_half_track(36, drive);
    poke(0, 0x1c00, 0x01);
    poke(0, 0x1c00, 0x02);
    EXPECT_EQ(drive->current_half_track, 36) << "motor off: no stepping";

    // The zone is in bits 5 and 6, so 0x40 selects zone 2. The motor is still off, which makes the
    // next write a motor start.
    poke(0, 0x1c00, 0x40);
    EXPECT_EQ(rotation_state(0)->speed_zone, 2);
    drive_clk[0] = 123456;
    poke(0, 0x1c00, 0x44);
    EXPECT_EQ(rotation_state(0)->rotation_last_clk, 123456u) << "a motor start restarts the bit clock";
    EXPECT_EQ(drive->byte_ready_active & 0x04, 0x04);
    poke(0, 0x1c00, 0x4c);
    EXPECT_EQ(drive->led_status, 1);
    poke(0, 0x1c00, 0x00);
    EXPECT_EQ(drive->byte_ready_active & 0x04, 0);
}

TEST_F(IecFamily, Via1BusPortJumpersAndThe1571PortA)
{
    via_context_t *via10 = unit(2)->via1d1541;
    viacore_store(via10, VIA_DDRB, 0x00);
    // The jumpers give the unit number less 8 in bits 5 and 6: drive 2 reads 2 << 5, which is
    // 0x40. Port B was made all input so that the pins are read and not the output latch.
    EXPECT_EQ(viacore_read(via10, VIA_PRB) & 0x60, 0x40) << "unit 10's jumpers";

    via_context_t *via = unit(0)->via1d1541;
    viacore_store(via, VIA_DDRB, 0x1a);
    viacore_store(via, VIA_PRB, 0x02);  // pull DATA
    EXPECT_EQ(iecbus.drv_bus[8] & 0x80, 0);
    // A marker written behind the VIA's back: it survives the repeated store, because an unchanged
    // port value does not reach the bus, and is overwritten by the restore.
    iecbus.drv_bus[8] = 0xff;
    viacore_store(via, VIA_PRB, 0x02);
    EXPECT_EQ(iecbus.drv_bus[8], 0xff) << "the same value changes no line";
    // Input pins count as 1 in the restored byte: 0x02 combined with the inverse of 0x1a gives
    // 0xe7, in which bit 1 still pulls DATA.
    via->undump_prb(via, (BYTE)(via->via[VIA_PRB] | ~via->via[VIA_DDRB]));
    EXPECT_EQ(iecbus.drv_bus[8] & 0x80, 0) << "a restore writes it";
    viacore_store(via, VIA_PRB, 0x00);

    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1571), 0);
    drive_t *drive = unit(0)->drive;
    viacore_store(via, VIA_DDRA, 0x00);
    drive->byte_ready_level = 0;
    // Half tracks count double, so 2 is track 1, where bit 0 reads 0. Bit 7 is inverted: it reads
    // 1 while no byte is ready. The register used here reads port A without the handshake, so it
    // leaves the CA1 and CA2 flags alone.
    drive_set_half_track(2, drive);
    EXPECT_EQ(viacore_read(via, VIA_PRA_NHS) & 0x81, 0x80) << "track 1, no byte";
    drive_set_half_track(3, drive);
    EXPECT_EQ(viacore_read(via, VIA_PRA_NHS) & 0x01, 0x01) << "half track 3 is not track 1";
    drive->byte_ready_level = 1;
    EXPECT_EQ(viacore_read(via, VIA_PRA_NHS) & 0x80, 0x00) << "a byte is ready";
}

TEST_F(IecFamily, OptionsReachTheirSettings)
{
    cmdline_init();
    ASSERT_EQ(drive_cmdline_options_init(), 0);
    char *text = cmdline_options_string();
    std::string help = text;
    lib_free(text);
    for (const char *want : { "-drive11idle", "-drive9ram2000", "+drive10rama000", "-dos1541II", "-dos1581",
                              "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)",
                              "Enable 8KB RAM expansion at $A000-$BFFF", "Disable 8KB RAM expansion at $6000-$7FFF",
                              "Specify name of 1541-II DOS ROM image" }) {
        EXPECT_NE(help.find(want), std::string::npos) << want;
    }
    // The arguments are writable arrays because cmdline_parse takes char pointers that are not
    // const. Two options are followed by a value and the RAM option stands alone, which makes six
    // arguments before the closing null.
    char arg0[] = "zuvo", idle[] = "-drive9idle", one[] = "1", ram[] = "-drive9rama000", dos[] = "-dos1541II",
         name[] = "dos1541";
    char *argv[] = { arg0, idle, one, ram, dos, name, nullptr };
    int argc = 6;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(unit(1)->drive->idling_method, 1);
    EXPECT_EQ(unit(1)->drive->drive_ram_expand_enabled[DRIVE_RAM_A000], 1);
    const char *dos_name = nullptr;
    resources_get_string("DosName1541ii", &dos_name);
    EXPECT_STREQ(dos_name, "dos1541") << "setting names ignore case";
    // These settings lie outside what SetUp restores, so the test puts them back.
    resources_set_string("DosName1541ii", "d1541II");
    resources_set_int("Drive9RAMA000", 0);
    resources_set_int("Drive9IdleMethod", 2);
}

}  // namespace
