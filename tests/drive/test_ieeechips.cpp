// The job-code drives' RIOTs, the 2031's bus VIA and the job-code floppy controller on the
// started machine, with idle DOS ROMs (the tests play the DOS) and D80/D82 images built here:
// the bus lines each chip drives and reads, the controller's start-up bytes per type, its jobs
// and their results, the format job, a reset with an image attached, and its snapshot module.
// links fake_cart in place of zuvo_cart
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/chips/riotcore.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"
#include "drive/ieee/parallel.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "support/c64machine.h"
#include "support/dualdisk.h"
#include "support/fakes.h"
#include "support/fuzz_chip.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
// Stays empty until the temporary directory exists, which tells the teardown whether there is
// anything to remove.
std::string dir;
// Set as the last step of the suite's set-up, so an assertion that fails on the way leaves it
// false and the tests skip.
bool started;

// A DOS that only loops, at the ROM's start; the rest a pattern the format job's check compares.
void write_idle_rom(const std::string &path, unsigned int start, unsigned int size)
{
    std::vector<BYTE> rom(size);
    for (unsigned int i = 0; i < size; i++) {
        rom[i] = (BYTE)(i * 5 + 1);
    }
    rom[0] = 0x4c;
    rom[1] = (BYTE)start;
    rom[2] = (BYTE)(start >> 8);
    // The last six bytes are the 6502's NMI, reset and IRQ vectors. Start plus size has to be
    // 0x10000 for them to land at $FFFA: 0xc000 with 0x4000, or 0xe000 with 0x2000.
    for (unsigned int v = size - 6; v < size; v += 2) {
        rom[v] = (BYTE)start;
        rom[v + 1] = (BYTE)(start >> 8);
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(rom.data(), 1, rom.size(), f);
    std::fclose(f);
}

drive_context_t *drv0() { return drive_context[0]; }
BYTE *shared() { return drive_context[0]->cpud->drive_ram + IEEE_SHARED_RAM; }

// The computer's run alone leaves the drives behind, so they are brought up to its clock before a
// test looks at shared RAM.
void run(CLOCK cycles)
{
    c64machine_run(cycles, nullptr, nullptr);
    drivecpu_execute_all(maincpu_clk);
}

// Tests the condition before each step of 200 cycles and once more at the end, so one that already
// holds costs no time. A limit of 2100 is rounded up to 11 steps, or 2200 cycles.
bool run_until(const std::function<bool()> &cond, CLOCK max_cycles)
{
    for (CLOCK done = 0; done < max_cycles; done += 200) {
        if (cond()) {
            return true;
        }
        run(200);
    }
    return cond();
}

// A new type (or the same again) resets the unit; the reset reaches the controller once the
// drive's CPU runs.
void set_type(int type)
{
    ASSERT_EQ(resources_set_int("Drive8Type", type), 0);
    // A marker no start-up step uses, so that a status byte left by the former type cannot pass
    // for the new controller's.
    shared()[0] = 0xaa;
    run(10);
}

// The DOS's side of the start-up of the 1001/8050/8250 until the controller runs its passes.
void start_8050()
{
    // The controller shows 2, then 1, then 3, and goes on from the first two only when the DOS has
    // stored 0. A failed assertion here leaves this helper only; the calling test goes on.
    ASSERT_TRUE(run_until([] { return shared()[0] == 2; }, 3000));
    shared()[0] = 0;
    ASSERT_TRUE(run_until([] { return shared()[0] == 1; }, 3000));
    shared()[0] = 0;
    ASSERT_TRUE(run_until([] { return shared()[0] == 3; }, 3000));
}

// The slots run from 0 to 14. Their headers take 8 bytes each, so slot 14's ends at 152, right
// below the zone counts at 153; its buffer starts at 0xf00.
BYTE *header(unsigned int slot) { return shared() + 33 + 8 * slot; }
BYTE *buffer(unsigned int slot) { return shared() + 0x100 * (slot + 1); }

BYTE disk_id[2];

// Bit 7 of the code marks a job as waiting and bit 0 picks the mechanism: 0x80 reads from
// mechanism 0, 0x81 from mechanism 1. The drive does not run in here, so it meets the header and
// the code together.
void put_job(unsigned int slot, BYTE code, unsigned int track, unsigned int sector, const BYTE *id = disk_id)
{
    header(slot)[0] = id[0];
    header(slot)[1] = id[1];
    header(slot)[2] = (BYTE)track;
    header(slot)[3] = (BYTE)sector;
    shared()[3 + slot] = code;
}

// The job's result, or 0xff when no pass served it.
BYTE job(unsigned int slot, BYTE code, unsigned int track, unsigned int sector, const BYTE *id = disk_id)
{
    put_job(slot, code, track, sector, id);
    if (!run_until([slot] { return !(shared()[3 + slot] & 0x80); }, 70000)) {
        return 0xff;
    }
    return shared()[3 + slot];
}

disk_image_t *unit_image(unsigned int unit)
{
    return file_system_get_vdrive(unit)->image;
}

std::vector<BYTE> file_bytes(const std::string &path)
{
    std::vector<BYTE> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        out.push_back((BYTE)c);
    }
    std::fclose(f);
    return out;
}

// The machine is started once and its state carries over from test to test: images, direction
// registers, drive type and what was written to a.d80. The order of the tests therefore matters,
// and a test that changes the attached image or the bus lines has to put them back for those after
// it.
class JobCode : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        char tmpl[] = "/tmp/zuvo-ieeechips-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        write_idle_rom(dir + "/dos1001", 0xc000, 0x4000);
        write_idle_rom(dir + "/dos2031", 0xc000, 0x4000);
        write_idle_rom(dir + "/dos2040", 0xe000, 0x2000);
        write_idle_rom(dir + "/dos3040", 0xd000, 0x3000);
        write_idle_rom(dir + "/dos4040", 0xd000, 0x3000);
        // The last argument picks the fill pattern. dualdisk_sector takes the same number to give
        // the expected bytes, so a sector from the wrong image shows up.
        ASSERT_TRUE(dualdisk_make(dir + "/a.d80", 77, 0));
        ASSERT_TRUE(dualdisk_make(dir + "/b.d80", 77, 1));
        fake_cart_enabled_type = 41;  // the IEEE-488 interface
        std::vector<std::string> args = {"+virtualdev", "-drive8type", "8050", "-8", dir + "/a.d80"};
        for (const char *t : {"1001", "2031", "2040", "3040", "4040"}) {
            args.push_back(std::string("-dos") + t);
            args.push_back(dir + "/dos" + t);
        }
        // The pointers go into the strings of args, so they are taken only once the list is
        // complete; another push_back could move the strings.
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        ASSERT_EQ(c64machine_start(roms.c_str(), (int)argv.size(), argv.data()), 0);
        // put_job uses this ID by default, so it has to be known before the first job.
        ASSERT_EQ(file_system_bam_get_disk_id(8, disk_id), 0);
        // Sends the log to standard output, where the snapshot test captures it.
        log_set_logfile_name("-", nullptr);
        run(10);
        start_8050();  // the tests up to the first change of type have the controller running
        started = true;
    }
    static void TearDownTestSuite()
    {
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "needs the C64 ROMs in " << roms;
        }
    }
};

TEST_F(JobCode, Riot1HoldsTheDataBusOffWhileTheComputerHoldsAtn)
{
    // Offset 3 is port B's direction register and offset 2 its output. With all bits set to output
    // the byte reaches the bus as written.
    riot1_store(drv0(), 0x0203, 0xff);
    riot1_store(drv0(), 0x0202, 0x5a);
    EXPECT_EQ(parallel_bus, 0x5a);
    parallel_cpu_set_atn(1);
    EXPECT_EQ(parallel_bus, 0xff) << "ATN takes the byte already out off the bus";
    riot1_store(drv0(), 0x0202, 0xa5);
    EXPECT_EQ(parallel_bus, 0xff);
    parallel_cpu_set_atn(0);
    EXPECT_EQ(parallel_bus, 0xa5) << "the last byte written, as ATN goes";
    EXPECT_EQ(riot1_read(drv0(), 0x0200), 0xa5) << "port A reads the lines";
    // Lets go of all eight lines, as the next tests share the bus.
    riot1_store(drv0(), 0x0202, 0xff);
}

TEST_F(JobCode, Riot2HandshakeFollowsAtnAndItsAcknowledge)
{
    constexpr BYTE D = PARALLEL_DRV0;
    // ATN and its acknowledge in bit 0 have to agree. When ATN is on without the acknowledge, both
    // lines are held; when the acknowledge outlasts ATN, only NRFD is. When they agree, bits 1 and
    // 2 decide: 0x19 has bit 1 clear and bit 2 clear, so NDAC is free and NRFD is held.
    struct {
        int atn;
        BYTE pa;  // ATNA bit 0, NDAC bit 1 (1 = hold), NRFD bit 2 (0 = hold)
        BYTE nrfd, ndac;
    } cases[] = {
        {0, 0x1c, 0, 0},  // idle
        {1, 0x1c, D, D},  // ATN not acknowledged: both held
        {1, 0x1d, 0, 0},  // acknowledged, ready
        {1, 0x1f, 0, D},  // acknowledged, byte not yet taken
        {1, 0x19, D, 0},  // acknowledged, not ready
        {0, 0x1d, D, 0},  // ATN gone, still acknowledged
        {0, 0x1e, 0, D},  // listener holding NDAC
    };
    // Bits 0 to 4 are outputs; bits 5 to 7 stay inputs for EOI, DAV and ATN.
    riot2_store(drv0(), 0x0281, 0x1f);
    for (const auto &c : cases) {
        riot2_store(drv0(), 0x0280, c.pa);
        parallel_cpu_set_atn((BYTE)c.atn);
        EXPECT_EQ(parallel_nrfd & D, c.nrfd) << "atn " << c.atn << " pa " << std::hex << (int)c.pa;
        EXPECT_EQ(parallel_ndac & D, c.ndac) << "atn " << c.atn << " pa " << std::hex << (int)c.pa;
    }
    // EOI and DAV follow bits 3 and 4 (0 = pull); PA7 reads ATN, PA6 DAV.
    riot2_store(drv0(), 0x0280, 0x04);
    EXPECT_EQ(parallel_eoi, D);
    EXPECT_EQ(parallel_dav, D);
    riot2_store(drv0(), 0x0280, 0x1c);
    parallel_set_dav(PARALLEL_CPU);
    parallel_set_eoi(PARALLEL_CPU);
    EXPECT_EQ(riot2_read(drv0(), 0x0280) & 0xe0, 0x00) << "ATN released, DAV and EOI pulled";
    // The clear calls take a mask of the holders to keep, hence the complement; the set calls take
    // the holder's own bit.
    parallel_clr_dav((BYTE)~PARALLEL_CPU);
    parallel_clr_eoi((BYTE)~PARALLEL_CPU);
    EXPECT_EQ(riot2_read(drv0(), 0x0280) & 0xe0, 0x60);
    // The 6532 takes the edge from address bit 0, here 1 for rising, and the interrupt enable from
    // bit 1, here 0. The value stored plays no part.
    riot2_store(drv0(), 0x0285, 0);  // PA7 interrupt flag on a rising edge
    parallel_cpu_set_atn(1);
    EXPECT_EQ(riot2_read(drv0(), 0x0285) & RIOT_IF_PA7, RIOT_IF_PA7) << "ATN's edge on PA7";
    EXPECT_EQ(riot2_read(drv0(), 0x0280) & 0x80, 0x80);
    parallel_cpu_set_atn(0);
    // Back to idle with all four handshake lines free, which the last check confirms for the tests
    // that follow.
    riot2_store(drv0(), 0x0280, 0x1c);
    EXPECT_EQ(parallel_eoi | parallel_dav | parallel_nrfd | parallel_ndac, 0);
}

// When the drive hears of the computer's ATN (its RIOT2 pulls NRFD at once) it has run up to the
// computer's clock: the computer changed ATN at that clock, not at the drive's last catch-up.
CLOCK told_drive_at, told_main_at;

TEST_F(JobCode, ComputerAtnRunsTheDrivesBeforeTellingThem)
{
    riot2_store(drv0(), 0x0281, 0x1f);
    riot2_store(drv0(), 0x0280, 0x1c);
    run(100);
    // run() would bring the drive along, so the computer is run directly. The assertion below
    // makes sure that the drive really lags; otherwise the test would prove nothing.
    c64machine_run(3000, nullptr, nullptr);  // the computer runs ahead; the drive waits
    CLOCK behind = drv0()->cpu->last_clk;
    ASSERT_NE(behind, maincpu_clk);
    told_drive_at = 0;
    parallel_bus_enable(1);
    // Only the first NRFD event counts, since told_drive_at is no longer 0 after it. The two
    // clocks are taken inside the hook because the drive has caught up by the time the calls
    // return, whichever came first.
    parallel_event_hook_set([](const char *event) {
        if (std::strcmp(event, "NRFD low") == 0 && told_drive_at == 0) {
            told_drive_at = drive_context[0]->cpu->last_clk;
            told_main_at = maincpu_clk;
        }
    });
    // PA0 is still 0, so ATN is not acknowledged and the RIOT pulls NRFD in this call.
    parallel_cpu_set_atn(1);
    parallel_cpu_set_atn(0);
    parallel_event_hook_set(nullptr);
    parallel_bus_enable(0);
    // Had the hook never fired, both clocks would be 0 and the comparison below would pass for
    // nothing.
    EXPECT_NE(told_drive_at, 0u) << "the drive's RIOT2 took NRFD";
    EXPECT_EQ(told_drive_at, told_main_at) << "caught up from " << behind;
}

TEST_F(JobCode, Riot2DeviceNumberAndTheSecondMechanismsLeds)
{
    riot2_store(drv0(), 0x0281, 0x1f);
    riot2_store(drv0(), 0x0280, 0x1c);  // the drive itself holds neither NRFD nor NDAC
    // With all of port B as input, bits 3 to 5 read 1 and bits 0 to 2 give the device number: 0x38
    // plus 1 is 0x39 for unit 9.
    riot2_store(drive_context[1], 0x0283, 0x00);
    riot2_store(drv0(), 0x0283, 0x00);
    EXPECT_EQ(riot2_read(drive_context[1], 0x0282) & 0x3f, 0x39) << "unit 9: device bits 001";
    EXPECT_EQ(riot2_read(drv0(), 0x0282) & 0x3f, 0x38) << "unit 8: device bits 000";
    parallel_set_nrfd(PARALLEL_CPU);
    EXPECT_EQ(riot2_read(drv0(), 0x0282) & 0xc0, 0x40) << "NRFD pulled reads 0 on PB7";
    parallel_clr_nrfd((BYTE)~PARALLEL_CPU);

    riot2_store(drv0(), 0x0283, 0x38);
    // Bit 3 adds 1 to unit 9's status, bit 4 adds 1 to unit 8's, and bit 5 adds 2 to both. With
    // 0x38 all three are set and both units show 3.
    struct {
        BYTE pb;
        int led8, led9;
    } cases[] = {{0x00, 0, 0}, {0x08, 0, 1}, {0x10, 1, 0}, {0x20, 2, 2}, {0x38, 3, 3}};
    for (const auto &c : cases) {
        riot2_store(drv0(), 0x0282, c.pb);
        EXPECT_EQ(drv0()->drive->led_status, c.led8) << std::hex << (int)c.pb;
        EXPECT_EQ(drive_context[1]->drive->led_status, c.led9) << std::hex << (int)c.pb;
    }
}

TEST_F(JobCode, ReadsWithTheDisksIdOnly)
{
    // A fill that shows whether a refused read touched the buffer.
    memset(buffer(1), 0xee, 256);
    const BYTE wrong[2] = {(BYTE)(disk_id[0] ^ 1), disk_id[1]};
    EXPECT_EQ(job(1, 0x80, 10, 3, wrong), 11);
    EXPECT_EQ(std::vector<BYTE>(buffer(1), buffer(1) + 256), std::vector<BYTE>(256, 0xee)) << "nothing read";
    EXPECT_EQ(job(1, 0x80, 10, 3), 1);
    EXPECT_EQ(std::vector<BYTE>(buffer(1), buffer(1) + 256), dualdisk_sector(10, 3, 0));
    // The head counts in half tracks, so track 10 is 20.
    EXPECT_EQ(drv0()->drive->current_half_track, 20);

    // The seek succeeds with a wrong ID and writes the disk's own into the header. It also changes
    // the sector there, from the 0 asked for to 1.
    EXPECT_EQ(job(1, 0xb0, 1, 0, wrong), 1) << "a seek learns the ID";
    EXPECT_EQ(header(1)[0], disk_id[0]);
    EXPECT_EQ(header(1)[1], disk_id[1]);
    EXPECT_EQ(header(1)[3], 1);

    // The buffer still holds sector 10/3 from the read above, as the seek leaves it alone. One
    // changed byte is then enough for result 7.
    EXPECT_EQ(job(1, 0xa0, 10, 3), 1) << "verify: equal";
    buffer(1)[7] ^= 0xff;
    EXPECT_EQ(job(1, 0xa0, 10, 3), 7) << "verify: different";
    EXPECT_EQ(job(1, 0x80, 99, 0), 15) << "no such track";
    EXPECT_EQ(job(1, 0x82, 10, 3), 0) << "no such command";
}

TEST_F(JobCode, WritesAreRefusedOnAReadOnlyImage)
{
    std::string path = dir + "/a.d80";
    memset(buffer(2), 0x42, 256);
    unit_image(8)->read_only = 1;
    EXPECT_EQ(job(2, 0x90, 5, 5), 8);
    unit_image(8)->read_only = 0;
    // Read from the file itself, so a write that was refused but still reached the disk would be
    // seen.
    EXPECT_EQ(dualdisk_read(path, 5, 5), dualdisk_sector(5, 5, 0));
    EXPECT_EQ(job(2, 0x90, 5, 5, (const BYTE *)"??"), 11);
    EXPECT_EQ(job(2, 0x90, 5, 5), 1);
    EXPECT_EQ(dualdisk_read(path, 5, 5), std::vector<BYTE>(256, 0x42));
}

TEST_F(JobCode, OnePassServesSlotsFourteenDownToZero)
{
    memset(buffer(14), 0x99, 256);
    memset(buffer(0), 0x00, 256);
    // Slot 14 writes what slot 0 reads: slot 0 sees it only when 14 goes first.
    put_job(0, 0x80, 1, 2);
    put_job(14, 0x90, 1, 2);
    // Stops as soon as either job is done. Were they served in different passes, the other would
    // still have bit 7 set and fail its check.
    ASSERT_TRUE(run_until([] { return !(shared()[3] & 0x80) || !(shared()[17] & 0x80); }, 70000));
    EXPECT_EQ(shared()[3], 1);
    EXPECT_EQ(shared()[17], 1) << "both in one pass";
    EXPECT_EQ(std::vector<BYTE>(buffer(0), buffer(0) + 256), std::vector<BYTE>(256, 0x99));
}

TEST_F(JobCode, MechanismOneIsUnitNinesImageOnAn8050)
{
    // Bit 0 of the job code asks for mechanism 1, whose disk is the one attached to unit 9. Result
    // 3 means that there is none.
    EXPECT_EQ(job(3, 0x81, 2, 0), 3) << "no disk in mechanism 1 yet";
    ASSERT_EQ(file_system_attach_disk(9, (dir + "/b.d80").c_str()), 0);
    BYTE id9[2];
    ASSERT_EQ(file_system_bam_get_disk_id(9, id9), 0);
    // The job needs b.d80's own ID, as each mechanism checks against its own disk.
    EXPECT_EQ(job(3, 0x81, 2, 0, id9), 1);
    EXPECT_EQ(std::vector<BYTE>(buffer(3), buffer(3) + 256), dualdisk_sector(2, 0, 1));
    EXPECT_EQ(drive_context[1]->drive->current_half_track, 4) << "mechanism 1's head";
}

TEST_F(JobCode, FormatWritesEveryTrackWithTheZoneCountsInSharedRam)
{
    std::string path = dir + "/fmt.d80";
    ASSERT_TRUE(dualdisk_make(path, 77, 2));
    ASSERT_EQ(file_system_attach_disk(8, path.c_str()), 0);
    // The zones run from the highest tracks down, and a track takes the last entry whose limit
    // lies above it. Track 39 is below all four and gets 1 sector; track 40 is no longer below 40
    // and gets 2; track 65 is below 78 only and gets 4.
    const BYTE sectors[4] = {4, 3, 2, 1}, limits[4] = {78, 65, 54, 40};
    memcpy(shared() + 153, sectors, 4);
    memcpy(shared() + 176, limits, 4);
    shared()[172] = 1;
    const BYTE newid[2] = {'Z', 'T'};

    // Without the controller's format code from the ROM the job does nothing.
    std::vector<BYTE> before = file_bytes(path);
    // The controller compares the 0x300 bytes in buffers 0 to 2 with its ROM. A single wrong byte
    // at the very end stops the format, yet the job still reports 1, so only the unchanged file
    // shows it.
    memcpy(buffer(0), drv0()->drive->rom + 0x4000, 0x300);
    buffer(0)[0x2ff] ^= 1;
    EXPECT_EQ(job(4, 0xe0, 1, 0, newid), 1);
    EXPECT_EQ(file_bytes(path), before);

    buffer(0)[0x2ff] ^= 1;
    // The header carries the new ID here. It differs from the disk's and is not refused, unlike in
    // a read or write.
    EXPECT_EQ(job(4, 0xe0, 1, 0, newid), 1);
    for (unsigned int t = 1; t <= 77; t++) {
        unsigned int n = t < 40 ? 1 : t < 54 ? 2 : t < 65 ? 3 : 4;
        for (unsigned int s = 0; s < n; s++) {
            ASSERT_EQ(dualdisk_read(path, t, s), std::vector<BYTE>(256, 0)) << t << "/" << s;
        }
        // The first sector past the zone's count keeps its old pattern, so the count is an exact
        // limit.
        ASSERT_EQ(dualdisk_read(path, t, n), dualdisk_sector(t, n, 2)) << t << "/" << n;
    }
    BYTE id[2];
    ASSERT_EQ(file_system_bam_get_disk_id(8, id), 0);
    EXPECT_EQ(id[0], 'Z');
    EXPECT_EQ(id[1], 'T');

    // A zone count beyond the disk's sectors fails the write there: 5, and the ID is set still.
    shared()[156] = 30;
    const BYTE otherid[2] = {'Q', 'R'};
    EXPECT_EQ(job(4, 0xe0, 1, 0, otherid), 5);
    ASSERT_EQ(file_system_bam_get_disk_id(8, id), 0);
    EXPECT_EQ(id[0], 'Q');
    shared()[156] = 1;

    // 154 tracks once byte 172 says so, the upper half by its own limits.
    path = dir + "/fmt.d82";
    ASSERT_TRUE(dualdisk_make(path, 154, 3));
    ASSERT_EQ(file_system_attach_disk(8, path.c_str()), 0);
    // Bytes 180 to 183 are the upper half's limits. With 155 in all of them, tracks 78 to 154 take
    // the last count, which is 1: sector 154/0 is cleared and 154/1 stays.
    memset(shared() + 180, 155, 4);
    EXPECT_EQ(job(4, 0xe0, 1, 0, newid), 1);
    EXPECT_EQ(dualdisk_read(path, 78, 0), dualdisk_sector(78, 0, 3)) << "77 tracks while byte 172 is 1";
    shared()[172] = 2;
    EXPECT_EQ(job(4, 0xe0, 1, 0, newid), 1);
    EXPECT_EQ(dualdisk_read(path, 78, 0), std::vector<BYTE>(256, 0));
    EXPECT_EQ(dualdisk_read(path, 154, 0), std::vector<BYTE>(256, 0));
    EXPECT_EQ(dualdisk_read(path, 154, 1), dualdisk_sector(154, 1, 3));

    // The later tests read a.d80 with disk_id.
    ASSERT_EQ(file_system_attach_disk(8, (dir + "/a.d80").c_str()), 0);
}

TEST_F(JobCode, AfterAResetTheImageStaysAndTheDosSeesADiskChange)
{
    drivecpu_trigger_reset(0);
    run(10);
    start_8050();
    int changes = 0;
    // 30500 cycles cover a pass. The 0x55 put into bytes 161 and 162 proves that each pass clears
    // them, and byte 166 is emptied first so that the sum counts each report once.
    for (int pass = 0; pass < 4; pass++) {
        shared()[166] = 0;
        shared()[161] = shared()[162] = 0x55;
        run(30500);
        changes += shared()[166];
        EXPECT_EQ(shared()[161] | shared()[162], 0) << "cleared on every pass";
    }
    EXPECT_EQ(changes, 2) << "a change counts twice: out and in";
    EXPECT_EQ(job(1, 0x80, 39, 0), 1) << "still attached";
}

TEST_F(JobCode, SnapshotModuleRoundTripAndRefusals)
{
    std::string path = dir + "/fdc.zsf";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(fdc_snapshot_write_module(s, 0), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fdc_snapshot_read_module(s, 0), 0);
    snapshot_close(s);
    EXPECT_EQ(job(1, 0x80, 39, 0), 1) << "the controller runs on";

    // The first byte is the controller's state: 4 is accepted and 5 is not. The sixth is the
    // number of mechanisms, with two bytes for each after it, so 1 needs 8 bytes in all and 2
    // needs 10.
    struct {
        BYTE major;
        std::vector<BYTE> data;
        int rc;
        const char *log;
    } cases[] = {
        {0, {4, 0x10, 0, 0, 0, 1, 39, 0}, 0, nullptr},
        {0, {4, 0x10, 0, 0, 0, 2, 39, 0, 7, 7}, 0, nullptr},  // two mechanisms: two more bytes
        {0, {5, 0x10, 0, 0, 0, 1, 39, 0}, -1, nullptr},
        {0, {4, 0x10, 0, 0, 0, 2, 39, 0}, -1, nullptr},  // short
        {1, {4, 0x10, 0, 0, 0, 1, 39, 0}, -1, "Snapshot module version (1.0) newer than 0.0."},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(fuzz_write_module_file(path, "FDC0", c.major, 0, c.data.data(), c.data.size()));
        s = snapshot_open(path.c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr);
        CaptureStdout();
        EXPECT_EQ(fdc_snapshot_read_module(s, 0), c.rc) << (int)c.data[0];
        std::string log = GetCapturedStdout();
        snapshot_close(s);
        if (c.log != nullptr) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
    // The same valid data under unit 1's module name: unit 0 looks for its own name and must not
    // take it.
    ASSERT_TRUE(fuzz_write_module_file(path, "FDC1", 0, 0, cases[0].data.data(), cases[0].data.size()));
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    CaptureStdout();
    EXPECT_EQ(fdc_snapshot_read_module(s, 0), -1);
    std::string log = GetCapturedStdout();
    snapshot_close(s);
    EXPECT_NE(log.find("Could not find snapshot module FDC0"), std::string::npos) << log;
    EXPECT_EQ(job(1, 0x80, 39, 0), 1) << "the state read last (4) runs on";
}

TEST_F(JobCode, StartUpBytesPerType)
{
    set_type(DRIVE_TYPE_8050);
    ASSERT_TRUE(run_until([] { return shared()[0] == 2; }, 100));
    EXPECT_EQ(drv0()->drive->current_half_track, 76);
    // Longer than the 2100 cycles allowed for a step, so a controller that went on by itself would
    // be caught.
    run(2500);
    EXPECT_EQ(shared()[0], 2) << "waits for the DOS";
    shared()[0] = 0;
    ASSERT_TRUE(run_until([] { return shared()[0] == 1; }, 2100));
    // Cleared before the last step, so the values checked after it can only be the controller's.
    memset(shared() + 1, 0, 2);
    shared()[172] = shared()[234] = shared()[238] = 0;
    run(2500);
    EXPECT_EQ(shared()[0], 1);
    shared()[0] = 0;
    ASSERT_TRUE(run_until([] { return shared()[0] == 3; }, 2100));
    EXPECT_EQ(shared()[1], 0x0e);
    EXPECT_EQ(shared()[2], 0x2d);
    EXPECT_EQ(shared()[172], 1);
    EXPECT_EQ(shared()[234], 1);
    EXPECT_EQ(shared()[238], 5);

    set_type(DRIVE_TYPE_8250);
    start_8050();
    // Two sides, where the 8050 reported 1; the format job reads this same byte.
    EXPECT_EQ(shared()[172], 2);

    set_type(DRIVE_TYPE_4040);
    ASSERT_TRUE(run_until([] { return shared()[0] == 0x3f; }, 100));
    EXPECT_EQ(drv0()->drive->current_half_track, 36);
    // This is slot 0's job byte. The controller clears it but stays at 0x3f until the DOS clears
    // byte 0 as well.
    shared()[3] = 0xd0;
    ASSERT_TRUE(run_until([] { return shared()[3] == 0; }, 2100)) << "the $D0 handshake";
    run(2500);
    EXPECT_EQ(shared()[0], 0x3f);
    shared()[0] = 0;
    ASSERT_TRUE(run_until([] { return shared()[0] == 0x0f; }, 2100));

    set_type(DRIVE_TYPE_2040);
    ASSERT_TRUE(run_until([] { return shared()[0] == 0x3f; }, 100));
    // Result 3 rather than 0xff shows that a pass served the job without any handshake.
    EXPECT_EQ(job(0, 0xb0, 1, 0), 3) << "running at once (a D80 is no 2040 disk)";
}

TEST_F(JobCode, The4040MapReachesBothRiots)
{
    set_type(DRIVE_TYPE_4040);
    drivecpu_memory_t *m = drv0()->cpud;
    // Within these pages address bit 7 picks the chip: 0x0283 goes to RIOT2 and 0x0e03 to RIOT1.
    // The reads below use other pages and find the same registers, and the two values differ so
    // that a mix-up shows.
    m->store_func[0x02](drv0(), 0x0283, 0x5a);
    m->store_func[0x0e](drv0(), 0x0e03, 0x33);
    EXPECT_EQ(drv0()->riot2->riot_io[3], 0x5a) << "$0280: RIOT2";
    EXPECT_EQ(drv0()->riot1->riot_io[3], 0x33) << "$0E00 (as $0200): RIOT1";
    EXPECT_EQ(m->read_func[0x06](drv0(), 0x0683), 0x5a);
    EXPECT_EQ(m->read_func[0x02](drv0(), 0x0203), 0x33);
}

TEST_F(JobCode, The1001HasNoMechanismOne)
{
    set_type(DRIVE_TYPE_1001);
    start_8050();
    // The file b.d80 may still be in unit 9 from an earlier test, but this type does not use it as
    // a second mechanism.
    EXPECT_EQ(job(1, 0x81, 39, 0), 3);
    EXPECT_EQ(job(1, 0x80, 39, 0), 1);
}

TEST_F(JobCode, A2031InListenModeNeverDrivesTheDataBus)
{
    set_type(DRIVE_TYPE_2031);
    via1d2031_store(drv0(), 0x1803, 0xff);
    via1d2031_store(drv0(), 0x1801, 0x12);
    // Bits 0 to 2 and bit 4 become outputs, so bit 4 can switch between listening and talking.
    via1d2031_store(drv0(), 0x1802, 0x17);
    via1d2031_store(drv0(), 0x1800, 0x06);  // PB4 = 0: listen
    EXPECT_EQ(parallel_bus, 0xff);
    via1d2031_store(drv0(), 0x1801, 0x34);
    // Both edges of ATN are tried, as either could put the stored byte on the bus by mistake.
    parallel_cpu_set_atn(1);
    parallel_cpu_set_atn(0);
    EXPECT_EQ(parallel_bus, 0xff);
    EXPECT_EQ(parallel_dav | parallel_eoi, 0);
    via1d2031_store(drv0(), 0x1800, 0x16);  // talk
    // The byte stored while listening was kept and appears once bit 4 is set, with no new write.
    EXPECT_EQ(parallel_bus, 0x34);
    via1d2031_store(drv0(), 0x1800, 0x06);
    EXPECT_EQ(parallel_bus, 0xff);

    // CA2 low puts the device-number switches (unit 8: 00) on PB1..PB0.
    via1d2031_store(drv0(), 0x1802, 0xfc);
    // In the VIA's control register 0x0c holds CA2 low and 0x0e holds it high. When it is high the
    // switches are off the port and both bits read 1.
    via1d2031_store(drv0(), 0x180c, 0x0c);
    EXPECT_EQ(via1d2031_read(drv0(), 0x1800) & 0x03, 0x00);
    via1d2031_store(drv0(), 0x180c, 0x0e);
    EXPECT_EQ(via1d2031_read(drv0(), 0x1800) & 0x03, 0x03);
}

}  // namespace
