// The glue logic between CIA2 and the VIC bank, its snapshot module, and where the second SID
// answers.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "c64/c64fanout.h"
#include "c64/c64gluelogic.h"
#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Glue : public testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite()
    {
        resources_init("C64");
        c64_glue_resources_init();
        log_set_logfile_name("-", nullptr);
        log_init();
        maincpu_alarm_context = alarm_context_new("MainCPU");
        c64_glue_init();
    }

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-glue-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        maincpu_clk = 1000;
        resources_set_int("GlueLogic", GLUE_LOGIC_DISCRETE);
        c64_glue_reset();
    }

    void TearDown() override
    {
        c64_glue_reset();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    static void step(void)
    {
        maincpu_clk++;
        alarm_context_run_due(maincpu_alarm_context, &maincpu_clk);
    }

    // Writes a GLUE module with the given version and bytes into a snapshot file.
    std::string write_module(BYTE major, BYTE minor, std::initializer_list<BYTE> bytes)
    {
        std::string path = dir + "/glue.vsf";
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        EXPECT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "GLUE", major, minor);
        for (BYTE b : bytes) {
            snapshot_module_write_byte(m, b);
        }
        snapshot_module_close(m);
        EXPECT_EQ(snapshot_close(s), 0);
        return path;
    }

    static int read_module(const std::string &path)
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        EXPECT_NE(s, nullptr);
        int rc = c64_glue_snapshot_read_module(s);
        snapshot_close(s);
        return rc;
    }
};

struct bank_case_t {
    int type;
    int from;
    int to;
    int ddr;
    int now;    // the bank the memory map shows right after the store
    int later;  // and one cycle later
};

const bank_case_t bank_cases[] = {
    // Custom IC: a switch between banks 1 and 2 passes through bank 3 for one cycle.
    {GLUE_LOGIC_CUSTOM_IC, 1, 2, 0, 3, 2},
    {GLUE_LOGIC_CUSTOM_IC, 2, 1, 0, 3, 1},
    // A DDRA write that lowers the bank keeps the old bank for one cycle, except 3 to 0.
    {GLUE_LOGIC_CUSTOM_IC, 3, 2, 1, 3, 2},
    {GLUE_LOGIC_CUSTOM_IC, 1, 0, 1, 1, 0},
    {GLUE_LOGIC_CUSTOM_IC, 3, 0, 1, 0, 0},
    {GLUE_LOGIC_CUSTOM_IC, 2, 1, 1, 3, 1},
    // Port writes that raise or lower the bank otherwise pass at once.
    {GLUE_LOGIC_CUSTOM_IC, 3, 2, 0, 2, 2},
    {GLUE_LOGIC_CUSTOM_IC, 0, 3, 1, 3, 3},
    // Discrete logic: every change at once.
    {GLUE_LOGIC_DISCRETE, 1, 2, 0, 2, 2},
    {GLUE_LOGIC_DISCRETE, 3, 2, 1, 2, 2},
    {GLUE_LOGIC_DISCRETE, 1, 0, 1, 0, 0},
};

TEST_F(Glue, BankChangesAndTheCustomIcLag)
{
    for (const bank_case_t &c : bank_cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ": " << c.from << " -> " << c.to
                                        << (c.ddr ? " (DDRA)" : ""));
        resources_set_int("GlueLogic", c.type);
        c64_glue_reset();
        c64_glue_undump(c.from);
        ASSERT_EQ(mem_vbank, c.from);

        c64_glue_set_vbank(c.to, c.ddr);
        EXPECT_EQ(mem_vbank, c.now);
        alarm_context_run_due(maincpu_alarm_context, &maincpu_clk);
        EXPECT_EQ(mem_vbank, c.now);  // nothing is due in the same cycle
        step();
        EXPECT_EQ(mem_vbank, c.later);
        step();
        EXPECT_EQ(mem_vbank, c.later);
    }
}

TEST_F(Glue, ResetCancelsAPendingBank)
{
    resources_set_int("GlueLogic", GLUE_LOGIC_CUSTOM_IC);
    c64_glue_undump(1);
    c64_glue_set_vbank(2, 0);
    c64_glue_reset();
    EXPECT_EQ(mem_vbank, 0);
    step();
    EXPECT_EQ(mem_vbank, 0);
}

TEST_F(Glue, SnapshotRoundTripRearmsThePendingBank)
{
    resources_set_int("GlueLogic", GLUE_LOGIC_CUSTOM_IC);
    c64_glue_undump(1);
    c64_glue_set_vbank(2, 0);  // bank 3 now, bank 2 pending
    std::string path = dir + "/glue.vsf";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(c64_glue_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    c64_glue_reset();
    // CIA2's port restore, read first, supplies the bank the map shows; the module brings the
    // pending change.
    c64_glue_undump(3);
    ASSERT_EQ(read_module(path), 0);
    EXPECT_EQ(mem_vbank, 3);
    step();
    EXPECT_EQ(mem_vbank, 2);
}

TEST_F(Glue, SnapshotOfTheOtherTypeWarnsAndIsTaken)
{
    std::string path = write_module(1, 0, {GLUE_LOGIC_CUSTOM_IC, 2, 0});
    CaptureStdout();
    EXPECT_EQ(read_module(path), 0);
    EXPECT_EQ(GetCapturedStdout(), "Warning - GlueLogic: Snapshot type 1 differs from selected type 0, changing.\n");
    int type = -1;
    resources_get_int("GlueLogic", &type);
    EXPECT_EQ(type, GLUE_LOGIC_CUSTOM_IC);
}

TEST_F(Glue, SnapshotReaderRefusesBadModules)
{
    struct row_t {
        const char *why;
        BYTE major;
        BYTE minor;
        std::initializer_list<BYTE> bytes;
        const char *log;
    };
    const row_t rows[] = {
        {"newer major", 2, 0, {1, 0, 0}, "Error - GlueLogic: Snapshot module version (2.0) newer than 1.0.\n"},
        {"other minor", 1, 1, {1, 0, 0}, "Error - GlueLogic: Snapshot module version (1.1) newer than 1.0.\n"},
        {"short", 1, 0, {1, 0}, ""},
        {"bank out of range", 1, 0, {1, 4, 0}, nullptr},
        {"type out of range", 1, 0, {2, 0, 0}, nullptr},
        {"pending out of range", 1, 0, {1, 0, 2}, nullptr},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.why);
        std::string path = write_module(r.major, r.minor, r.bytes);
        CaptureStdout();
        EXPECT_EQ(read_module(path), -1);
        std::string log = GetCapturedStdout();
        if (r.log != nullptr) {
            EXPECT_EQ(log, r.log);
        }
        // Nothing was taken: still discrete, nothing pending.
        int type = -1;
        resources_get_int("GlueLogic", &type);
        EXPECT_EQ(type, GLUE_LOGIC_DISCRETE);
        EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), CLOCK_MAX);
    }
    // Major 0 is still read.
    EXPECT_EQ(read_module(write_module(0, 0, {0, 1, 0})), 0);
}

TEST_F(Glue, SecondSidPlacement)
{
    const BYTE phi1 = mem_ram[0x3fff] = 0x5a;
    sid_stereo = 1;
    ASSERT_EQ(machine_sid2_check_range(0xdf00), 0);
    EXPECT_EQ(c64io2_read(0xdf00), 0x00);  // the second SID's stand-in reads 0
    EXPECT_EQ(c64io2_read(0xdf1f), 0x00);
    EXPECT_EQ(c64io2_read(0xdf20), phi1);
    EXPECT_EQ(c64io2_read(0xdf05), 0x00);  // still answers after a read outside its range

    // Moving it inside the page.
    ASSERT_EQ(machine_sid2_check_range(0xdf40), 0);
    EXPECT_EQ(c64io2_read(0xdf00), phi1);
    EXPECT_EQ(c64io2_read(0xdf5f), 0x00);

    // Addresses that are neither SID pages nor I/O pages are refused and change nothing.
    for (unsigned int addr : {0xd000u, 0xd400u, 0xd7e1u, 0xdfe1u, 0xe000u}) {
        EXPECT_EQ(machine_sid2_check_range(addr), -1) << std::hex << addr;
    }
    EXPECT_EQ(c64io2_read(0xdf40), 0x00);

    // In the SID pages the I/O source goes.
    ASSERT_EQ(machine_sid2_check_range(0xd500), 0);
    EXPECT_EQ(c64io2_read(0xdf40), phi1);

    // With the second SID off the source is placed but only registered when it is switched on.
    sid_stereo = 0;
    ASSERT_EQ(machine_sid2_check_range(0xde00), 0);
    EXPECT_EQ(c64io1_read(0xde00), phi1);
    machine_sid2_enable(1);
    EXPECT_EQ(c64io1_read(0xde00), 0x00);
    machine_sid2_enable(1);  // a second switch-on registers nothing twice
    machine_sid2_enable(0);
    EXPECT_EQ(c64io1_read(0xde00), phi1);
}

TEST(GlueFanout, DriveAttachSucceedsWhenEitherFamilyAttaches)
{
    const int rows[][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, 0}, {-1, -1, -1}};
    for (const auto &r : rows) {
        fake_drive_iec_answer = r[0];
        fake_drive_ieee_answer = r[1];
        fake_drive_iec_calls = fake_drive_ieee_calls = 0;
        EXPECT_EQ(machine_drive_image_attach(nullptr, 8), r[2]) << r[0] << " " << r[1];
        EXPECT_EQ(fake_drive_iec_calls, 1);
        EXPECT_EQ(fake_drive_ieee_calls, 1);
    }
}

}  // namespace
