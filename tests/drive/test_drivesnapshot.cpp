// The true drives in machine snapshots, on the booted machine with the real ROMs and a true 1541
// loading a 33-block program: which modules are written, a round trip in the middle of the load,
// the older and newer DRIVE layouts, and crafted modules that must be refused untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64mem.h"
#include "c64/kbdbuf.h"
#include "core/machine.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesnapshot.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "storage/vdrive.h"
#include "storage/gcr.h"
#include "storage/image_rig.h"
#include "support/c64machine.h"

namespace {

// Takes snapshots of one running machine, then reads them back whole or with altered bytes and
// compares the drive state. snapfile_t splits a file into modules, a test edits a copy, save
// writes it out, and read_drive_modules feeds it to the drive reader alone. The machine is started
// once for the suite, and its disk, drive type and head position carry over from test to test, so
// the tests depend on their order and several end by putting the drive back.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string prg = std::string(ZUVO_BINARY_DIR) + "/asm/zloadtest.prg";

// A file that can't be opened gives an empty vector, not an error.
std::vector<BYTE> slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the file is complete when a reader
// opens it next.
void spill(const std::string &path, const std::vector<BYTE> &data)
{
    std::ofstream(path, std::ios::binary).write((const char *)data.data(), (std::streamsize)data.size());
}

// Reads n bytes, at most 4, low byte first, by starting at the highest: 0x88 0x13 becomes 0x13,
// then 0x1388, which is 5000.
DWORD le(const BYTE *p, int n)
{
    DWORD v = 0;
    for (int i = n - 1; i >= 0; i--) {
        v = (v << 8) | p[i];
    }
    return v;
}

// The reverse of le: 5000 in 2 bytes is stored as 0x88 0x13. Bits above n bytes are dropped.
void put_le(BYTE *p, DWORD v, int n)
{
    for (int i = 0; i < n; i++) {
        p[i] = (BYTE)(v >> (8 * i));
    }
}

// A snapshot file taken apart into its modules, and put together again.
struct module_t {
    std::string name;
    BYTE major, minor;
    std::vector<BYTE> body;
};

// Keeps the modules in file order, so loading and saving without an edit keeps the sequence.
// Copies share nothing, which lets a test damage one and keep the original.
struct snapfile_t {
    std::vector<BYTE> header;
    std::vector<module_t> modules;

    explicit snapfile_t(const std::string &path)
    {
        std::vector<BYTE> d = slurp(path);
        header.assign(d.begin(), d.begin() + SNAPSHOT_HEADER_LEN);
        size_t pos = SNAPSHOT_HEADER_LEN;
        while (pos + SNAPSHOT_MODULE_HEADER_LEN <= d.size()) {
            const BYTE *h = d.data() + pos;
            DWORD size = le(h + SNAPSHOT_MODULE_NAME_LEN + 2, 4);
            module_t m;
            // A name that fills its whole field has no terminating zero, so the length is bounded
            // by the field.
            m.name.assign((const char *)h, strnlen((const char *)h, SNAPSHOT_MODULE_NAME_LEN));
            m.major = h[SNAPSHOT_MODULE_NAME_LEN];
            m.minor = h[SNAPSHOT_MODULE_NAME_LEN + 1];
            // The stored size counts the module header too, so the body ends at h + size and the
            // next header starts there.
            m.body.assign(h + SNAPSHOT_MODULE_HEADER_LEN, h + size);
            modules.push_back(m);
            pos += size;
        }
    }

    // Matches the whole name, so "DRIVE" does not find "DRIVECPU0". The pointer refers into the
    // vector and holds only until modules are added or removed; null means the snapshot has no
    // such module.
    module_t *find(const std::string &name)
    {
        for (module_t &m : modules) {
            if (m.name == name) {
                return &m;
            }
        }
        return nullptr;
    }

    void save(const std::string &path) const
    {
        std::vector<BYTE> d = header;
        for (const module_t &m : modules) {
            // Zeroed first, so a short name is padded with zeros.
            BYTE h[SNAPSHOT_MODULE_HEADER_LEN] = {};
            std::memcpy(h, m.name.data(), m.name.size());
            h[SNAPSHOT_MODULE_NAME_LEN] = m.major;
            h[SNAPSHOT_MODULE_NAME_LEN + 1] = m.minor;
            // The size is worked out from the body, so a test may swap in a body of another length
            // without fixing anything else.
            put_le(h + SNAPSHOT_MODULE_NAME_LEN + 2, (DWORD)(m.body.size() + SNAPSHOT_MODULE_HEADER_LEN), 4);
            d.insert(d.end(), h, h + SNAPSHOT_MODULE_HEADER_LEN);
            d.insert(d.end(), m.body.begin(), m.body.end());
        }
        spill(path, d);
    }
};

// A stop condition that is never met, so c64machine_run uses up its full cycle count.
int never(void *)
{
    return 0;
}

// Looking at the screen after every instruction would cost more than the machine: once a frame.
bool run_until_count(const char *text, int count, uint64_t max_cycles)
{
    // Looks before it runs, so text already on the screen costs no cycles. The check after the
    // loop covers the last slice, whose result the loop itself never sees.
    for (uint64_t done = 0; done < max_cycles; done += 20000) {
        if (c64machine_count_text(text) >= count) {
            return true;
        }
        c64machine_run(20000, never, nullptr);
    }
    return c64machine_count_text(text) >= count;
}

// Half tracks count twice the track number, so 36 is track 18, where a 1541 disk keeps its
// directory. The condition holds at once if the head is elsewhere to begin with.
int head_left_track_18(void *)
{
    return drive_context[0]->drive->current_half_track != 36;
}

// If the suite setup stops early, started stays false and each test skips. dir is set as soon as
// the directory exists, so it is removed even when a later setup step fails.
std::string dir;
bool started;

// Reads only the drives' modules of a snapshot file.
int read_drive_modules(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        // A value apart from the reader's own -1, so a file that won't open can't pass for a
        // refused module.
        return -2;
    }
    int rc = drive_snapshot_read_module(s);
    snapshot_close(s);
    return rc;
}

class DriveSnapshot : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access((roms + "/dos1541").c_str(), R_OK) != 0 || access(prg.c_str(), R_OK) != 0
            || !tool_on_path("cc1541")) {
            return;
        }
        char tmpl[] = "/tmp/zuvo-drivesnap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(run_quiet("cc1541 -n 'zuvo test' -i 'zt 2a' -f zloadtest -w '" + prg + "' '" + dir + "/z.d64'"));
        std::string image = dir + "/z.d64";
        // Has to be set before the machine starts; the test of newer modules looks for its warning
        // in this log.
        setenv("ZUVO_TESTRUN_LOG", (dir + "/log.txt").c_str(), 1);
        const char *argv[] = { "+virtualdev", "-8", image.c_str() };
        ASSERT_EQ(c64machine_start(roms.c_str(), 3, (char **)argv), 0);
        ASSERT_TRUE(run_until_count("READY.", 1, 10000000));
        // Set last, since a failed ASSERT returns from this function before reaching it.
        started = true;
    }

    static void TearDownTestSuite()
    {
        if (!dir.empty()) {
            (void)!system(("rm -rf '" + dir + "'").c_str());
        }
    }

    void SetUp() override
    {
        if (!started) {
            GTEST_SKIP() << "needs the ROMs in " << roms << ", " << prg << " and cc1541";
        }
    }

    // Takes save_disks before save_roms, the other way round from machine_write_snapshot, because
    // most callers leave out the ROMs. Reusing a name overwrites the earlier file.
    static std::string snapshot(const char *name, int save_disks, int save_roms = 0)
    {
        std::string path = dir + "/" + name;
        EXPECT_EQ(machine_write_snapshot(path.c_str(), save_roms, save_disks, 0), 0);
        return path;
    }
};

TEST_F(DriveSnapshot, ModulesOfAn1541OnUnit8)
{
    snapfile_t plain(snapshot("plain.zsf", 0));
    ASSERT_NE(plain.find("DRIVE"), nullptr);
    // 4 bytes in front, 55 for each of the two units and 12 at the end: 4 + 110 + 12 = 126. The
    // offsets in the later tests build on this layout.
    EXPECT_EQ(plain.find("DRIVE")->body.size(), 126u);
    EXPECT_EQ(plain.find("DRIVE")->major * 10 + plain.find("DRIVE")->minor, 11);
    module_t *cpu = plain.find("DRIVECPU0");
    ASSERT_NE(cpu, nullptr);
    EXPECT_NE(plain.find("1541VIA1D0"), nullptr);
    EXPECT_NE(plain.find("VIA2D0"), nullptr);
    EXPECT_EQ(plain.find("DRIVECPU1"), nullptr) << "unit 9 is empty";
    EXPECT_EQ(plain.find("GCRIMAGE0"), nullptr);
    const BYTE *ram = drive_context[0]->cpud->drive_ram;
    // Searches for the RAM contents instead of fixing their offset, so the registers stored ahead
    // of them may change in length.
    auto at = std::search(cpu->body.begin() + 31, cpu->body.end(), ram, ram + 2048);
    EXPECT_NE(at, cpu->body.end()) << "the 2048 bytes of drive RAM";

    snapfile_t disks(snapshot("disks.zsf", 1, 1));
    ASSERT_NE(disks.find("GCRIMAGE0"), nullptr);
    // Two blocks of 554960 bytes, then 280 bytes holding 70 track lengths of 4 bytes each: 1109920
    // + 280 = 1110200.
    EXPECT_EQ(disks.find("GCRIMAGE0")->body.size(), 1110200u);
    EXPECT_NE(disks.find("NOIMAGE1"), nullptr);
    ASSERT_NE(disks.find("DRIVEROM0"), nullptr);
    EXPECT_EQ(disks.find("DRIVEROM0")->body.size(), 16384u);
    EXPECT_EQ(disks.find("DRIVEROM1"), nullptr);

    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    snapfile_t off(snapshot("off.zsf", 1));
    EXPECT_EQ(off.find("DRIVE"), nullptr);
    EXPECT_EQ(off.find("DRIVECPU0"), nullptr);
    // Without true drives the disk of unit 8 is still saved, but in a module of its own.
    EXPECT_NE(off.find("VDRIVEIMAGE8"), nullptr);
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    EXPECT_EQ(read_drive_modules(dir + "/off.zsf"), 0);
    EXPECT_EQ(drive_true_emulation, 0) << "a snapshot without drives turns them off";
    // The read has just switched the drives off. The next test needs the 1541 back, with its head
    // at rest, so it is switched on and given time to run.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    ASSERT_EQ(c64machine_run(2000000, never, nullptr), 0);
}

// In the middle of a load the snapshot carries the drive over: both the copy with the disk as
// GCR data and the one that takes the attached disk back finish the load alike. (RUN is typed
// once the load is over: the typing itself is no part of a snapshot.)
TEST_F(DriveSnapshot, ALoadContinuesFromEitherSnapshot)
{
    // If the head were already off track 18, the run below would stop at once, before the load had
    // begun.
    ASSERT_EQ(drive_context[0]->drive->current_half_track, 36);
    const int ready = c64machine_count_text("READY.");
    ASSERT_EQ(kbdbuf_feed("LOAD\"ZLOADTEST\",8\r"), 0);
    ASSERT_TRUE(c64machine_run(100000000, head_left_track_18, nullptr));
    // No cycles pass between the two snapshots, so both hold the same moment and must lead to the
    // same end.
    std::string with_disks = snapshot("load-disks.zsf", 1);
    std::string without = snapshot("load.zsf", 0);
    auto finish = [ready]() {
        // The screen already shows some READY. lines, and the load adds one when it is done.
        // Restoring a snapshot also brings back the old screen, so the same baseline serves all
        // three runs.
        ASSERT_TRUE(run_until_count("READY.", ready + 1, 200000000));
        ASSERT_EQ(kbdbuf_feed("RUN\r"), 0);
        ASSERT_TRUE(run_until_count("ZUVO LOAD OK", 1, 20000000));
    };
    // The first finish goes on without a restore; its screen and memory are the reference for the
    // other two.
    finish();
    std::string screen = c64machine_screen();
    std::vector<BYTE> program(mem_ram + 0x0801, mem_ram + 0x0801 + 8292);

    // The order matters: the snapshot without disks needs the attached image, and reading the one
    // with disks leaves the drive with none.
    for (const std::string &path : { without, with_disks }) {
        SCOPED_TRACE(path);
        ASSERT_EQ(machine_read_snapshot(path.c_str(), 0), 0);
        // The message from the previous run must be gone, or finish would take it for its own.
        EXPECT_EQ(c64machine_count_text("ZUVO LOAD OK"), 0);
        finish();
        EXPECT_EQ(c64machine_screen(), screen);
        EXPECT_EQ(std::vector<BYTE>(mem_ram + 0x0801, mem_ram + 0x0801 + 8292), program);
    }
    EXPECT_EQ(drive_context[0]->drive->image, nullptr) << "after the GCR copy, the disk lives only there";
    // Gives the later tests a real image again.
    ASSERT_EQ(file_system_attach_disk(8, (dir + "/z.d64").c_str()), 0);
    EXPECT_NE(drive_context[0]->drive->image, nullptr);
}

TEST_F(DriveSnapshot, OlderAndNewerDriveModulesAreRead)
{
    std::string base = snapshot("base.zsf", 0);
    snapfile_t f(base);
    module_t *drive = f.find("DRIVE");
    ASSERT_NE(drive, nullptr);

    snapfile_t newer = f;
    // Only the minor version changes. The body is still a valid 1.1 one, so it must be read, with
    // a warning in the log.
    newer.find("DRIVE")->minor = 2;
    newer.save(dir + "/newer.zsf");
    EXPECT_EQ(read_drive_modules(dir + "/newer.zsf"), 0);
    std::vector<BYTE> bytes = slurp(dir + "/log.txt");
    std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("Snapshot module version (1.2) newer than 1.1."), std::string::npos) << log;

    // The 1.0 layout of unit 8 from the 1.1 fields: remainder, attach clock, a spare dword, ...
    const BYTE *u = drive->body.data() + 4;
    std::vector<BYTE> old(drive->body.begin(), drive->body.begin() + 4);
    for (int dnr = 0; dnr < 2; dnr++) {
        const BYTE *v = drive->body.data() + 4 + 55 * dnr;
        // A 1.0 record has 46 bytes to the 55 of 1.1 and another field order. Bytes 8-11, 23 and
        // 31 are not filled from 1.1 and stay zero.
        BYTE b[46] = {};
        std::memcpy(b + 0, v + 32, 4);
        std::memcpy(b + 4, v + 0, 4);
        b[12] = v[4];
        b[13] = v[5];
        std::memcpy(b + 14, v + 6, 2);
        std::memcpy(b + 16, v + 8, 4);
        b[20] = v[12];
        b[21] = v[13];
        b[22] = v[14];
        std::memcpy(b + 24, v + 15, 4);
        b[28] = v[19];
        b[29] = v[20];
        b[30] = v[21];
        b[32] = v[22];
        b[33] = v[23];
        std::memcpy(b + 34, v + 36, 4);
        std::memcpy(b + 38, v + 24, 4);
        std::memcpy(b + 42, v + 28, 4);
        if (dnr == 0) {
            put_le(b + 14, 40, 2);  // half track 40 tells the layouts apart
        }
        old.insert(old.end(), b, b + 46);
    }
    // The closing 12 bytes are the same in both layouts, so the old body comes to 4 + 2 * 46 + 12
    // = 108 bytes.
    for (size_t i = drive->body.size() - 12; i < drive->body.size(); i++) {
        old.push_back(drive->body[i]);
    }
    snapfile_t older = f;
    older.find("DRIVE")->minor = 0;
    older.find("DRIVE")->body = old;
    older.save(dir + "/older.zsf");
    EXPECT_EQ(read_drive_modules(dir + "/older.zsf"), 0);
    EXPECT_EQ(drive_context[0]->drive->current_half_track, 40);
    EXPECT_EQ(drive_context[0]->drive->type, DRIVE_TYPE_1541);
    // Reading the base file takes the head back from half track 40 to where the snapshot had it,
    // which also readies the drive for the next test.
    ASSERT_EQ(read_drive_modules(base), 0);
    EXPECT_EQ(drive_context[0]->drive->current_half_track, (int)le(u + 6, 2));
}

TEST_F(DriveSnapshot, CraftedModulesAreRefusedBeforeTheDrivesChange)
{
    snapfile_t f(snapshot("craft.zsf", 1));
    ASSERT_NE(f.find("GCRIMAGE0"), nullptr);
    drive_t *d = drive_context[0]->drive;
    // These values are compared after each refusal, so a reader that stores a field before
    // checking the rest is caught.
    const int half_track = d->current_half_track;
    const int head = d->gcr_head_offset;
    // The array counts from 0, so entry 17 is track 18.
    const unsigned int size = d->gcr->track_size[17];
    const std::vector<BYTE> gcr(d->gcr->data, d->gcr->data + 70 * NUM_MAX_BYTES_TRACK);

    // Each case overwrites one field. In DRIVE the offset is the 4 leading bytes plus the place in
    // the unit's record, with 55 more for unit 9: its type lies at 4 + 55 + 28 = 87. In GCRIMAGE0
    // the track lengths follow the two blocks of 554960 bytes.
    struct Case {
        const char *what;
        const char *module;
        size_t offset;
        DWORD value;
        int bytes;
    } cases[] = {
        { "half track 5000", "DRIVE", 4 + 6, 5000, 2 },
        { "half track 1", "DRIVE", 4 + 6, 1, 2 },
        { "zone 7", "DRIVE", 4 + 24, 7, 4 },
        { "head past any track", "DRIVE", 4 + 15, 8 * NUM_MAX_BYTES_TRACK, 4 },
        { "bit counter 8", "DRIVE", 4 + 40, 8, 4 },
        { "unit 9 a 2040", "DRIVE", 4 + 55 + 28, 2040, 4 },
        { "unit 8 type 1234", "DRIVE", 4 + 28, 1234, 4 },
        { "track length 9000", "GCRIMAGE0", 2 * 554960 + 4 * 17, 9000, 4 },
        { "head past its track", "GCRIMAGE0", 2 * 554960 + 4 * (size_t)(half_track / 2 - 1), 1, 4 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::strcmp(c.what, "head past its track") == 0 && head < 8) {
            continue;  // a head at the start of its track fits every length
        }
        // A fresh copy each time, so only one field is wrong and the refusal can be put down to
        // it.
        snapfile_t crafted = f;
        module_t *m = crafted.find(c.module);
        ASSERT_NE(m, nullptr);
        put_le(m->body.data() + c.offset, c.value, c.bytes);
        crafted.save(dir + "/crafted.zsf");
        // Undoes a change let through by an earlier case, so one failure does not spread to the
        // next.
        d->current_half_track = half_track;
        EXPECT_EQ(read_drive_modules(dir + "/crafted.zsf"), -1);
        EXPECT_EQ(d->current_half_track, half_track);
        EXPECT_EQ(d->gcr_head_offset, head);
        EXPECT_EQ(d->gcr->track_size[17], size);
        EXPECT_EQ(d->type, DRIVE_TYPE_1541);
        EXPECT_EQ(drive_context[1]->drive->type, DRIVE_TYPE_NONE);
        EXPECT_TRUE(std::equal(gcr.begin(), gcr.end(), d->gcr->data));
    }
    // The same snapshot unaltered is accepted, so the refusals above come from the changed fields.
    EXPECT_EQ(read_drive_modules(dir + "/craft.zsf"), 0) << "the file itself is good";
}

TEST_F(DriveSnapshot, TheRamOfA1581Is8Kb)
{
    // Has to be written before the switch to the 1581, while unit 8 is still a 1541.
    snapfile_t small(snapshot("1541.zsf", 0));
    ASSERT_EQ(resources_set_int("Drive8Type", DRIVE_TYPE_1581), 0);
    snapfile_t big(snapshot("1581.zsf", 0));
    ASSERT_NE(small.find("DRIVECPU0"), nullptr);
    ASSERT_NE(big.find("DRIVECPU0"), nullptr);
    // The CPU modules differ by the RAM alone: 8192 - 2048 = 6144 bytes more for the 1581.
    EXPECT_EQ(big.find("DRIVECPU0")->body.size(), small.find("DRIVECPU0")->body.size() + 8192 - 2048);
    EXPECT_NE(big.find("CIA1581D0"), nullptr);
    EXPECT_EQ(big.find("1541VIA1D0"), nullptr);
    EXPECT_EQ(read_drive_modules(dir + "/1581.zsf"), 0);
    EXPECT_EQ(drive_context[0]->drive->type, DRIVE_TYPE_1581);
}

// A D81 travels as its sectors and comes back as a temporary image of the same contents.
TEST_F(DriveSnapshot, AD81IsCarriedAsItsSectors)
{
    // The previous test leaves unit 8 a 1581; run by itself, this one stops here.
    ASSERT_EQ(drive_context[0]->drive->type, DRIVE_TYPE_1581);
    std::string d81 = dir + "/z.d81";
    ASSERT_TRUE(run_quiet("cc1541 -n 'zuvo test' -i '81 3d' -f zloadtest -w '" + prg + "' '" + d81 + "'"));
    ASSERT_EQ(file_system_attach_disk(8, d81.c_str()), 0);
    c64machine_run(2000000, never, nullptr);
    snapfile_t f(snapshot("d81.zsf", 1));
    module_t *image = f.find("IMAGE0");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(f.find("GCRIMAGE0"), nullptr);
    // 80 tracks of 40 sectors of 256 bytes make 819200, after a 2-byte image type.
    ASSERT_EQ(image->body.size(), 2u + 819200u);
    EXPECT_EQ(le(image->body.data(), 2), 1581u);
    std::vector<BYTE> original = slurp(d81);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), image->body.begin() + 2));

    ASSERT_EQ(read_drive_modules(dir + "/d81.zsf"), 0);
    vdrive_t *v = file_system_get_vdrive(8);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->image, nullptr);
    // Copied into a string of its own, as the name is still needed once the detach has disposed of
    // the image.
    std::string name = disk_image_fsimage_name_get(v->image);
    EXPECT_NE(name, d81) << "a temporary copy";
    EXPECT_EQ(slurp(name), original);
    file_system_detach_disk(8);
    EXPECT_NE(access(name.c_str(), F_OK), 0) << "the temporary image goes with its detach";
}

}  // namespace
