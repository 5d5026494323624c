// The IEEE-488 interface on the started machine (factory true 1541 on unit 8, a generic 8K
// cartridge behind): what each port access does to the bus and when the drives catch up, the ROM
// over the cartridge behind, the TPI's monitor dump, the snapshot, the drive types the interface
// allows, and the settings.
// links fake_monout in place of zuvo_monitor
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "c64/c64mem.h"
#include "c64/c64export.h"
#include "c64/c64io.h"
#include "cart/c64cartmem.h"
#include "cart/cartridge.h"
#include "cart/tpi.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/monitor_interface.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/parallel.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/test_files.h"

// Declared by hand instead of through a header, so the parameter lists must match the definitions
// or the link fails.
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string asm_dir = std::string(ZUVO_BINARY_DIR) + "/asm";
const std::string rom = asm_dir + "/ieee.bin";
const std::string cart8k = asm_dir + "/cart8k.bin";

// Port A bits as the tests use them: 0 set = device, clear = controller; 1 set = talking; 3 ATN, 4
// DAV, 5 EOI, 6 NDAC and 7 NRFD, where a 0 pulls the line. In port C, clearing bit 4 switches the
// ROM off and clearing bit 3 releases EXROM.
constexpr WORD PA = 0xdf00, PB = 0xdf01, PC = 0xdf02, DDPA = 0xdf03, DDPB = 0xdf04, DDPC = 0xdf05;
constexpr BYTE ME = PARALLEL_CPU;

// Bus events in order of arrival. Global because the hook is a plain function without a user
// pointer.
std::vector<std::string> events;

void count_event(const char *event)
{
    events.push_back(event);
}

// The clock unit 8's processor has been run to; equal to maincpu_clk means the drive has caught
// up.
CLOCK drive_clk(void)
{
    return drive_context[0]->cpu->last_clk;
}

// Lets the drive fall behind the computer, as it does between bus accesses.
void lag(void)
{
    c64machine_run(2000, nullptr, nullptr);
}

// The monitor's entry for an I/O area, null when none has that name.
const mon_ioreg_list_t *io_area(const char *name)
{
    // Static so the returned pointer outlives the call; the next call clears the vector and
    // invalidates it. The copies are shallow, and their names are still read after the list itself
    // is freed.
    static std::vector<mon_ioreg_list_t> areas;
    areas.clear();
    mon_ioreg_list_t *list = nullptr;
    c64io_ioreg_add_list(&list);
    // The list carries no count: an entry's more flag says whether another follows, and
    // areas.empty() lets the first one through.
    for (size_t i = 0; list != nullptr && (areas.empty() || areas.back().more); i++) {
        areas.push_back(list[i]);
    }
    lib_free(list);
    for (const mon_ioreg_list_t &a : areas) {
        if (strcmp(a.name, name) == 0) {
            return &a;
        }
    }
    return nullptr;
}

// Null-terminated, pointing into args.
std::vector<char *> argv_of(std::vector<std::string> &args)
{
    // The pointers aim at the strings' own buffers, so args must stay alive and must not grow or
    // be reordered while argv is in use.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Takes args by value to put the program name in front. The insertion has to come before argv_of,
// since it moves the strings; argc leaves out the closing null.
int parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "zuvo");
    std::vector<char *> argv = argv_of(args);
    int argc = (int)args.size();
    return cmdline_parse(&argc, argv.data());
}

// One machine serves the whole suite, so ports, cartridges and settings carry over from test to
// test. A test has to put back what SetUp does not, and the order of the tests matters.
class TpiCart : public testing::Test {
protected:
    static bool started;
    static std::string dir;

    static void SetUpTestSuite()
    {
        // With a file missing, started stays false and SetUp skips each test instead of failing
        // it.
        if (access((roms + "/kernal").c_str(), R_OK) != 0 || access(rom.c_str(), R_OK) != 0
            || access(cart8k.c_str(), R_OK) != 0) {
            return;
        }
        std::vector<std::string> args = {"-cart8", cart8k, "-cartieee", rom};
        std::vector<char *> argv = argv_of(args);
        started = c64machine_start(roms.c_str(), (int)args.size(), argv.data()) == 0;
        c64machine_run(3000000, nullptr, nullptr);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zuvo-tpicart-XXXXXX";
        dir = mkdtemp(tmpl);
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "needs the C64 ROMs in " << roms << " and the test ROMs (ca65) in " << asm_dir;
        }
        ASSERT_TRUE(tpi_cart_enabled());
        // All port bits become outputs and port C goes high, which switches the ROM on. Ports A
        // and B keep what the last test stored, so a test sets them itself. The hook goes in last
        // to keep these stores out of events.
        mem_store(DDPA, 0xff);
        mem_store(DDPB, 0xff);
        mem_store(DDPC, 0xff);
        mem_store(PC, 0xff);
        events.clear();
        parallel_event_hook_set(count_event);
    }

    void TearDown() override
    {
        parallel_event_hook_set(nullptr);
    }
};

bool TpiCart::started;
std::string TpiCart::dir;

TEST_F(TpiCart, TheSamePortAByteTwiceChangesNothing)
{
    // Going through both states first makes the later 0x38 a real change whatever the previous
    // test left: from talking with all released to listening with two lines pulled.
    mem_store(PA, 0x38);  // listening controller, NRFD and NDAC pulled
    mem_store(PA, 0xfa);  // talking, all released
    events.clear();
    mem_store(PA, 0x38);
    std::vector<std::string> first = events;
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(parallel_nrfd & ME);
    EXPECT_TRUE(parallel_ndac & ME);
    lag();
    mem_store(PA, 0x38);
    // The list still equals the copy taken after the first store, so the repeated byte added no
    // event.
    EXPECT_EQ(events, first);
    EXPECT_NE(drive_clk(), maincpu_clk) << "nothing to hand on, so the drives need not run";
}

TEST_F(TpiCart, ListeningDrivesNoDataTalkingPutsPortBOut)
{
    mem_store(PA, 0xf8);  // listening
    mem_store(PB, 0x12);
    EXPECT_EQ(parallel_bus, 0xff);
    mem_store(PA, 0xfa);  // talking: port B at once
    EXPECT_EQ(parallel_bus, 0x12);
    mem_store(PB, 0x34);
    EXPECT_EQ(parallel_bus, 0x34);
    mem_store(PA, 0xf8);
    EXPECT_EQ(parallel_bus, 0xff);
    // SetUp does not touch port B, and the port read test below expects 0xff from it while
    // talking.
    mem_store(PB, 0xff);
}

TEST_F(TpiCart, AtnReadAsDeviceDrivenAsController)
{
    mem_store(PA, 0xf3);  // device, talking, bit 3 clear: never pulls ATN
    EXPECT_FALSE(parallel_atn & ME);
    EXPECT_TRUE(mem_read(PA) & 0x08);
    parallel_restore_set_atn(PARALLEL_DRV1);
    EXPECT_FALSE(mem_read(PA) & 0x08);
    // The clr functions take the inverted mask, the set functions the plain one. The cast is
    // needed because ~ yields an int.
    parallel_restore_clr_atn((BYTE)~PARALLEL_DRV1);
    EXPECT_TRUE(mem_read(PA) & 0x08);

    // 0xf2 comes first: ATN is released after 0xf3, so the first store pulls it and the second
    // lets it go, and both are real changes.
    for (BYTE pa : {(BYTE)0xf2, (BYTE)0xfa}) {  // controller: bit 3 = 0 pulls ATN
        lag();
        // Without this check the equality below could hold simply because the drive had never
        // fallen behind.
        ASSERT_NE(drive_clk(), maincpu_clk);
        mem_store(PA, pa);
        EXPECT_EQ(drive_clk(), maincpu_clk) << "the drives run before ATN changes";
        EXPECT_EQ((parallel_atn & ME) != 0, pa == 0xf2);
    }
}

TEST_F(TpiCart, PortReadsRunTheDrivesAndShowTheLines)
{
    for (WORD reg : {PA, PB}) {
        lag();
        ASSERT_NE(drive_clk(), maincpu_clk);
        mem_read(reg);
        EXPECT_EQ(drive_clk(), maincpu_clk) << reg;
    }
    // Talking: NRFD and NDAC at bits 7 and 6; listening: DAV and EOI at 4 and 5, the data byte.
    mem_store(PA, 0xfa);
    parallel_set_nrfd(PARALLEL_DRV1);
    // A pulled line reads 0: NRFD alone clears bit 7 of 0xf0, giving 0x70. NDAC alone clears bit 6
    // for 0xb0, and DAV with EOI clear bits 4 and 5 for 0xc0.
    EXPECT_EQ(mem_read(PA) & 0xf0, 0x70);
    parallel_clr_nrfd((BYTE)~PARALLEL_DRV1);
    parallel_set_ndac(PARALLEL_DRV1);
    EXPECT_EQ(mem_read(PA) & 0xf0, 0xb0);
    parallel_clr_ndac((BYTE)~PARALLEL_DRV1);
    EXPECT_EQ(mem_read(PB), 0xff);
    mem_store(PA, 0xf8);
    parallel_set_dav(PARALLEL_DRV1);
    parallel_set_eoi(PARALLEL_DRV1);
    parallel_drv1_set_bus(0x5a);
    EXPECT_EQ(mem_read(PA) & 0xf0, 0xc0);
    EXPECT_EQ(mem_read(PB), 0x5a);
    // The drive's side of the bus is global too; data left here would spoil the 0xff the reset
    // test expects.
    parallel_drv1_set_bus(0xff);
    parallel_clr_dav((BYTE)~PARALLEL_DRV1);
    parallel_clr_eoi((BYTE)~PARALLEL_DRV1);
}

TEST_F(TpiCart, TheResetHookReleasesEveryLine)
{
    mem_store(PA, 0xc2);  // talking controller: ATN, DAV and EOI pulled
    mem_store(PB, 0x00);
    ASSERT_TRUE(parallel_atn & ME);
    ASSERT_TRUE(parallel_dav & ME);
    ASSERT_TRUE(parallel_eoi & ME);
    // A second store is needed because the direction decides which lines port A drives: DAV and
    // EOI when talking, NRFD and NDAC when listening.
    mem_store(PA, 0x30);  // listening: NRFD, NDAC
    ASSERT_TRUE(parallel_nrfd & ME);
    tpi_reset();
    for (BYTE line : {parallel_atn, parallel_dav, parallel_nrfd, parallel_ndac, parallel_eoi}) {
        EXPECT_FALSE(line & ME);
    }
    EXPECT_EQ(parallel_bus, 0xff);
    EXPECT_EQ(tpi_talking(), 1);
    EXPECT_EQ(tpi_device_role(), 1);
    EXPECT_EQ(tpi_rom_on(), 1);
}

TEST_F(TpiCart, PortCShowsWhatIsBehind)
{
    std::string rom_bytes = read_file(rom), behind = read_file(cart8k);
    ASSERT_EQ(rom_bytes.size(), 0x1000u);
    // A marker in the RAM below, to tell it from both ROMs once neither is mapped.
    ram_store(0x8000, 0x5c);
    EXPECT_EQ(mem_read(0x8000), (BYTE)rom_bytes[0]);
    // 0x9003 lies 0x1003 into the window; modulo the 0x1000 byte image that is offset 3.
    EXPECT_EQ(mem_read(0x9003), (BYTE)rom_bytes[3]) << "the 4 KiB twice";
    EXPECT_EQ(cartridge_peek_mem(0x9000), (BYTE)rom_bytes[0]);
    mem_store(PC, 0xef);  // ROM off
    EXPECT_EQ(tpi_rom_on(), 0);
    EXPECT_EQ(mem_read(0x8000), (BYTE)behind[0]);
    EXPECT_EQ(mem_read(0x8004), (BYTE)behind[4]);
    mem_store(PC, 0xe7);  // EXROM released too
    EXPECT_EQ(mem_read(0x8000), 0x5c);
    EXPECT_EQ(mem_read(PC) & 0x80, 0) << "the cartridge behind asserts EXROM";
    mem_store(PC, 0xff);
    EXPECT_EQ(mem_read(0x8000), (BYTE)rom_bytes[0]);
}

TEST_F(TpiCart, TheMonitorDumpNamesTheChip)
{
    const mon_ioreg_list_t *area = io_area("IEEE-488 Interface");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->start, 0xdf00);
    EXPECT_EQ(area->end, 0xdf07) << "the eight registers the mask decodes";
    testing::internal::CaptureStdout();
    int result = area->dump(area->start);
    // Ends the capture before the first check, so that a failure message is not swallowed with the
    // dump.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.rfind("TPI\nMode:", 0), 0u) << out;
}

TEST_F(TpiCart, TheRomStaysWhenTheCartridgeBehindGoes)
{
    resources_set_int("CartridgeReset", 0);
    cartridge_detach_image(CARTRIDGE_GENERIC_8KB);
    ASSERT_TRUE(tpi_cart_enabled());
    EXPECT_EQ(mem_read(0x8000), (BYTE)read_file(rom)[0]) << "the interface still asserts EXROM";
    // The snapshot test that follows needs this cartridge behind the interface again.
    ASSERT_EQ(cartridge_attach_image(CARTRIDGE_GENERIC_8KB, cart8k.c_str()), 0);
    resources_set_int("CartridgeReset", 1);
    mem_store(PC, 0xef);
    EXPECT_EQ(mem_read(0x8000), (BYTE)read_file(cart8k)[0]);
}

TEST_F(TpiCart, SnapshotsKeepTheLinesWithoutRunningTheDrives)
{
    mem_store(PA, 0x30);  // controller, listening, ATN, NRFD and NDAC pulled
    mem_store(PC, 0xef);  // ROM off: the cartridge behind shows
    std::string snap = dir + "/s.zsf";
    cart_export_lines_t lines = cart_export;
    ASSERT_EQ(machine_write_snapshot(snap.c_str(), 0, 0, 0), 0);

    // Moves role, direction, lines and ROM switch away from the saved state, so a restore that did
    // nothing would fail the checks below.
    mem_store(PA, 0xfb);
    mem_store(PC, 0xff);
    ASSERT_FALSE(parallel_atn & ME);
    events.clear();
    ASSERT_EQ(machine_read_snapshot(snap.c_str(), 0), 0);
    EXPECT_TRUE(parallel_atn & ME);
    EXPECT_TRUE(parallel_nrfd & ME);
    EXPECT_TRUE(parallel_ndac & ME);
    for (const std::string &e : events) {
        // The ATN bit must come back without the event of a line being pulled.
        EXPECT_NE(e, "ATN low");
    }
    EXPECT_EQ(tpi_rom_on(), 0);
    EXPECT_EQ(tpi_talking(), 0);
    EXPECT_EQ(tpi_device_role(), 0);
    EXPECT_EQ(cart_export.exrom, lines.exrom);
    EXPECT_EQ(cart_export.game, lines.game);
    EXPECT_EQ(mem_read(0x8000), (BYTE)read_file(cart8k)[0]);
    EXPECT_TRUE(tpi_cart_enabled());
}

// Last: these detach the cartridges.
TEST_F(TpiCart, DriveTypesOfTheBusNeedTheInterface)
{
    resources_set_int("CartridgeReset", 0);
    cartridge_detach_image(-1);
    ASSERT_FALSE(tpi_cart_enabled());
    int type = 0;
    // A refused drive type does not make the parse fail, so the setting itself has to be read
    // back.
    ASSERT_EQ(parse({"-drive8type", "2031"}), 0);
    resources_get_int("Drive8Type", &type);
    EXPECT_EQ(type, DRIVE_TYPE_1541);
    // Options act in the order given: the type is still refused here because the cartridge follows
    // it. The interface stays attached, which the last parse and the next test's SetUp rely on.
    ASSERT_EQ(parse({"-drive8type", "2031", "-cartieee", rom}), 0);
    resources_get_int("Drive8Type", &type);
    EXPECT_EQ(type, DRIVE_TYPE_1541) << "before the cartridge";
    // The test DOS: the ROM folder has no 2031 DOS, and a type without its ROM is refused.
    const std::string dos = asm_dir + "/drive/t2031.bin";
    if (access(dos.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no test DOS " << dos;
    }
    ASSERT_EQ(parse({"-dos2031", dos, "-drive8type", "2031"}), 0);
    resources_get_int("Drive8Type", &type);
    EXPECT_EQ(type, DRIVE_TYPE_2031);
    resources_set_int("Drive8Type", DRIVE_TYPE_1541);
}

TEST_F(TpiCart, TheSettingsSwitchOnlyWithAnImage)
{
    cartridge_detach_image(-1);
    ASSERT_EQ(resources_set_string("IEEE488Image", ""), 0);
    ASSERT_EQ(parse({"-ieee488"}), 0);
    // Starts at a value the setting should not return, so a failed lookup cannot pass for 0.
    int on = -1;
    resources_get_int("IEEE488", &on);
    EXPECT_EQ(on, 0);
    EXPECT_FALSE(tpi_cart_enabled());

    std::string shorter = dir + "/short.bin";
    // One byte short of the 4096 the interface takes. The name is accepted while the interface is
    // off; the size is refused only on switching on.
    ASSERT_TRUE(write_file(shorter, read_file(rom).substr(0, 4095)));
    ASSERT_EQ(resources_set_string("IEEE488Image", shorter.c_str()), 0);
    EXPECT_LT(resources_set_int("IEEE488", 1), 0);
    EXPECT_FALSE(tpi_cart_enabled());
    // The failed switch must leave nothing registered, neither an export entry nor an I/O area.
    EXPECT_EQ(c64export_query_list(nullptr), nullptr);
    EXPECT_EQ(io_area("IEEE-488 Interface"), nullptr);

    ASSERT_EQ(resources_set_string("IEEE488Image", rom.c_str()), 0);
    ASSERT_EQ(resources_set_int("IEEE488", 1), 0);
    EXPECT_TRUE(tpi_cart_enabled());
    EXPECT_STREQ(cartridge_get_file_name(CARTRIDGE_IEEE488), rom.c_str());
    ASSERT_EQ(resources_set_int("IEEE488", 0), 0);
    EXPECT_FALSE(tpi_cart_enabled());
    // Unlike the short file, a path that does not exist is refused as soon as it is set.
    EXPECT_LT(resources_set_string("IEEE488Image", (dir + "/no/such.bin").c_str()), 0);
}

}  // namespace
