// The IEC bus model: which callback pair the devices get, what the computer reads with and without
// devices, the drives' hardware ATN acknowledge, the ATN edges at VIA1 and the 1581's CIA, and the
// device and snapshot entries.
// links fake_drive in place of zuvo_driveieee
// links fake_drive in place of zuvo_driveiec
#include <gtest/gtest.h>

#include "core/chips/ciacore.h"
#include "core/chips/viacore.h"
#include "core/maincpu.h"
#include <vector>
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

// Drives the IEC bus model from the computer's side and checks the line bytes that both sides read
// back. A global environment builds the drive contexts once, and the fixture puts the bus back to
// a known state before its tests, because the bus bytes, the callback pointers and the last seen
// ATN level are globals that outlive a test. Device facts given to iecbus_status_set select the
// read and write callbacks, so a test states its devices first and calls the pair afterwards. The
// results are judged by line bits, latched chip flags and how far a drive CPU's last_clk has
// moved.
constexpr BYTE ATN_LOW = 0x30;      // inverted port A: CLK and DATA released, ATN pulled
// Bit 3 is ATN, bit 4 CLK and bit 5 DATA, where 1 means released. 0x38 lets go of all three, and
// 0x30 differs from it in ATN alone.
constexpr BYTE ALL_RELEASED = 0x38;

// Runs once, before the first test. The fixture later resets a few fields of the contexts made
// here but does not build them again, so a change to a context made in one test is still there in
// the next unless the fixture undoes it.
class IecBusEnv : public testing::Environment {
public:
    void SetUp() override
    {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        drive_setup_context();
        drivecpu_early_init_all();
        drive_set_machine_parameter(985248);
        for (drive_context_t *drv : drive_context) {
            drv->drive->type = DRIVE_TYPE_1541;
            drv->drive->clock_frequency = 1;
            drivesync_factor(drv);
            drivecpu_init(drv, DRIVE_TYPE_1541);
        }
    }
};

// The initialiser does the work: it registers the environment before the tests start, and
// GoogleTest then owns the object and deletes it. The pointer itself is not used again.
const testing::Environment *const env = testing::AddGlobalTestEnvironment(new IecBusEnv);

// Withdraws the facts one by one through the public call, so the callback pair is chosen anew as
// they go. The true-drive and virtual-device switches belong to no unit and are passed with unit
// 0.
void clear_facts(void)
{
    for (unsigned int unit = 0; unit < 16; unit++) {
        iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, unit, 0);
        iecbus_status_set(IECBUS_STATUS_TYPE_IECDEVICE, unit, 0);
    }
    iecbus_status_set(IECBUS_STATUS_TYPE_TRUEDRIVE, 0, 0);
    iecbus_status_set(IECBUS_STATUS_TYPE_VIRTUALDEVICES, 0, 0);
}

class IecBus : public testing::Test {
protected:
    void SetUp() override
    {
        clear_facts();
        iecbus_init();
        iecbus_update_ports = iec_update_ports;
        // 0x10 means ATN was last seen released, so a first write of ATN_LOW counts as a falling
        // edge. Without this, a test that left ATN low would hide the edge from the next one.
        iecbus_atn_seen = 0x10;
        for (drive_context_t *drv : drive_context) {
            drv->drive->enable = 0;
            drv->drive->type = DRIVE_TYPE_1541;
            // Earlier tests run drives up to 80 cycles past maincpu_clk, so the drive clocks are
            // brought level again; the tests measure progress from here.
            drv->cpu->last_clk = maincpu_clk;
        }
    }
};

TEST_F(IecBus, TheDevicesPickTheCallbackPair)
{
    // The first number of a fact is the status kind. As the row names show, 0 is the true-drive
    // switch, 1 a drive type, 2 an IEC device and 3 the virtual devices.
    struct {
        const char *what;
        std::vector<std::pair<unsigned int, unsigned int>> facts;  // (kind, unit)
        BYTE (*read)(CLOCK);
        void (*write)(BYTE, CLOCK);
    } cases[] = {
        {"no device", {}, iecbus_read_nodevice, iecbus_write_nodevice},
        {"a drive type without true drives", {{1, 8}}, iecbus_read_nodevice, iecbus_write_nodevice},
        {"unit 8 alone", {{0, 0}, {1, 8}}, iecbus_read_drives, iecbus_write_unit8},
        {"unit 9 alone", {{0, 0}, {1, 9}}, iecbus_read_drives, iecbus_write_unit9},
        {"units 8 and 9", {{0, 0}, {1, 8}, {1, 9}}, iecbus_read_general, iecbus_write_general},
        {"an IEC device at unit 4", {{2, 4}}, iecbus_read_general, iecbus_write_general},
        {"unit 10 alone", {{0, 0}, {1, 10}}, iecbus_read_general, iecbus_write_general},
        {"virtual devices change nothing", {{3, 0}}, iecbus_read_nodevice, iecbus_write_nodevice},
    };
    for (const auto &c : cases) {
        // Facts add up, so without clearing them the units of one row would still count in the
        // next and push it towards the general pair.
        clear_facts();
        for (auto [kind, unit] : c.facts) {
            iecbus_status_set(kind, unit, 1);
        }
        EXPECT_EQ(iecbus_callback_read, c.read) << c.what;
        EXPECT_EQ(iecbus_callback_write, c.write) << c.what;
    }

    // Unit 8 gets both kinds of fact. A drive type alone would give the unit 8 pair, but the IEC
    // device takes precedence and calls for the general one.
    clear_facts();
    iecbus_status_set(IECBUS_STATUS_TYPE_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, 8, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_IECDEVICE, 8, 1);
    EXPECT_EQ(iecbus_device_kind(8), IECBUS_DEVICE_IECDEVICE) << "a drive type and an IEC device: an IEC device";
    EXPECT_EQ(iecbus_callback_read, iecbus_read_general);
}

TEST_F(IecBus, WithoutDevicesTheComputerReadsItsOwnLinesAndRunsNoDrive)
{
    // Enabled on purpose: the unchanged clock at the end then shows that the no-device pair leaves
    // drives alone, and not just that a disabled drive stands still.
    drive_context[0]->drive->enable = 1;
    CLOCK last = drive_context[0]->cpu->last_clk;
    // CLK and DATA come back two bits higher: 0x10 gives 0x40 and 0x20 gives 0x80. In 0x38 the ATN
    // bit adds nothing, which leaves 0xc0.
    struct {
        BYTE written;
        BYTE read;
    } cases[] = {{0x00, 0x00}, {0x10, 0x40}, {0x20, 0x80}, {0x38, 0xc0}};
    for (const auto &c : cases) {
        iecbus_callback_write(c.written, maincpu_clk + 100);
        EXPECT_EQ(iecbus_callback_read(maincpu_clk + 100), c.read) << (int)c.written;
    }
    EXPECT_EQ(drive_context[0]->cpu->last_clk, last);
}

TEST_F(IecBus, TheDrivePairsRunTheDrivesFirst)
{
    iecbus_status_set(IECBUS_STATUS_TYPE_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, 8, 1);
    drive_context[0]->drive->enable = 1;
    // Unit 9 is enabled but has no drive type fact, so the pair stays the one for unit 8. A write
    // must leave its clock alone, while the read further down moves it.
    drive_context[1]->drive->enable = 1;
    CLOCK other = drive_context[1]->cpu->last_clk;
    iecbus_callback_write(ALL_RELEASED, maincpu_clk + 50);
    EXPECT_EQ(drive_context[0]->cpu->last_clk, maincpu_clk + 50);
    EXPECT_EQ(drive_context[1]->cpu->last_clk, other) << "the unit-8 pair runs unit 8 only";
    iecbus_callback_read(maincpu_clk + 80);
    EXPECT_EQ(drive_context[0]->cpu->last_clk, maincpu_clk + 80);
    EXPECT_EQ(drive_context[1]->cpu->last_clk, maincpu_clk + 80) << "a read runs every drive";
}

TEST_F(IecBus, AtnPullsDataUntilTheDriveAcknowledges)
{
    iecbus_status_set(IECBUS_STATUS_TYPE_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, 8, 1);
    // The drive's port is passed inverted, so 0xff stands for port B all 0. The second argument
    // counts drives from 0, which makes this unit 8.
    iec_drive_write(0xff, 0);  // port B all 0: nothing pulled, no acknowledge
    iecbus_callback_write(ALL_RELEASED, maincpu_clk);
    EXPECT_EQ(iecbus.cpu_port & 0xc0, 0xc0);
    // 0x85 is ATN (0x80), CLK (0x04) and DATA (0x01), all released as the drive sees them.
    EXPECT_EQ(iecbus.drv_port, 0x85);

    iecbus_callback_write(ATN_LOW, maincpu_clk);
    EXPECT_EQ(iecbus.cpu_port & 0x80, 0) << "DATA pulled by the hardware at once";
    EXPECT_EQ(iecbus.drv_port & 0x80, 0) << "the drive sees ATN";
    EXPECT_EQ(iecbus.drv_port & 0x01, 0) << "and DATA low";
    iec_drive_write((BYTE)~0x10, 0);  // ATN acknowledge
    EXPECT_EQ(iecbus.cpu_port & 0x80, 0x80);
    iec_drive_write((BYTE)~0x08, 0);  // port B bit 3: CLK; no acknowledge: DATA pulled again
    EXPECT_EQ(iecbus.cpu_port & 0xc0, 0x00);
    // CLK stays low because the drive still holds it through port bit 3. DATA rises without any
    // drive write, since a clear acknowledge bit matches a released ATN.
    iecbus_callback_write(ALL_RELEASED, maincpu_clk);
    EXPECT_EQ(iecbus.cpu_port & 0xc0, 0x80);
}

// A 1541 pulls DATA when port bit 1 is set, or when the acknowledge bit (0x10) and the ATN level
// do not suit each other: 0x00 with ATN low and 0x10 with ATN released both give 0x40. On the 1581
// the same bit pulls only while ATN is low. The function works from its arguments, so no fixture
// is needed.
TEST(IecBusLines, DriveLineBytePerType)
{
    struct {
        int type;
        BYTE port;  // the drive's port output
        BYTE atn;   // cpu_bus bit 4: 0x10 released
        BYTE line;
    } cases[] = {
        {DRIVE_TYPE_1541, 0x00, 0x10, 0xc0}, {DRIVE_TYPE_1541, 0x00, 0x00, 0x40}, {DRIVE_TYPE_1541, 0x10, 0x00, 0xc0},
        {DRIVE_TYPE_1541, 0x10, 0x10, 0x40}, {DRIVE_TYPE_1541, 0x02, 0x10, 0x40}, {DRIVE_TYPE_1541, 0x08, 0x10, 0x80},
        {DRIVE_TYPE_1581, 0x00, 0x10, 0xc0}, {DRIVE_TYPE_1581, 0x00, 0x00, 0xc0}, {DRIVE_TYPE_1581, 0x10, 0x00, 0x40},
        {DRIVE_TYPE_1581, 0x10, 0x10, 0xc0}, {DRIVE_TYPE_1581, 0x02, 0x10, 0x40}, {DRIVE_TYPE_1581, 0x08, 0x00, 0x80},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(iecbus_drive_line_byte(c.type, (BYTE)~c.port, (BYTE)(0xc0 | c.atn)), c.line)
            << c.type << " port " << (int)c.port << " atn " << (int)c.atn;
    }
}

// Real VIA and CIA cores are hooked to the two drive contexts so that an edge shows up as a
// latched interrupt flag. The fixture leaves both drives disabled, and the edges arrive even so.
TEST_F(IecBus, AtnEdgesReachVia1BothWaysAndThe1581OnlyGoingLow)
{
    drive_context_t *d8 = drive_context[0];
    drive_context_t *d9 = drive_context[1];
    d9->drive->type = DRIVE_TYPE_1581;

    via_context_t *via = (via_context_t *)lib_calloc(1, sizeof(via_context_t));
    viacore_setup_context(via);
    via->myname = lib_stralloc("1541VIA1D0");
    via->my_module_name = lib_stralloc("1541VIA1D0");
    via->clk_ptr = d8->clk_ptr;
    via->rmw_flag = &d8->cpu->rmw_flag;
    viacore_init(via, d8->cpu->alarm_context, d8->cpu->int_status, d8->cpu->clk_guard);
    viacore_reset(via);
    d8->via1d1541 = via;

    cia_context_t *cia = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));
    ciacore_setup_context(cia);
    cia->name = lib_stralloc("CIA1581D1");
    cia->clk_ptr = d9->clk_ptr;
    cia->rmw_flag_ptr = &d9->cpu->rmw_flag;
    ciacore_init(cia, d9->cpu->alarm_context, d9->cpu->int_status, d9->cpu->clk_guard);
    ciacore_reset(cia);
    d9->cia1581 = cia;

    iecbus_status_set(IECBUS_STATUS_TYPE_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, 8, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, 9, 1);

    viacore_store(via, VIA_PCR, 0x01);  // CA1 on the rising edge
    iecbus_callback_write(ATN_LOW, maincpu_clk);
    EXPECT_NE(via->ifr & VIA_IM_CA1, 0) << "ATN low: CA1 rises";
    EXPECT_NE(cia->irq_flags & 0x10, 0u) << "ATN low: FLAG";
    // The flags latch, so they are cleared by hand; otherwise the first edge would still be
    // visible after the repeated write, which must cause none.
    via->ifr = 0;
    cia->irq_flags = 0;
    iecbus_callback_write(ATN_LOW, maincpu_clk);
    EXPECT_EQ(via->ifr & VIA_IM_CA1, 0) << "no change, no edge";

    viacore_store(via, VIA_PCR, 0x00);  // CA1 on the falling edge
    iecbus_callback_write(ALL_RELEASED, maincpu_clk);
    EXPECT_NE(via->ifr & VIA_IM_CA1, 0) << "ATN released: CA1 falls";
    EXPECT_EQ(cia->irq_flags & 0x10, 0u) << "no FLAG going high";
}

TEST_F(IecBus, DeviceWriteAndSnapshotRestore)
{
    // Units run from 0 to 15, so 16 is refused with 0. The same 0 comes back further down when no
    // update function is set, although that byte is stored.
    EXPECT_EQ(iecbus_device_write(16, 0x00), 0);
    EXPECT_EQ(iecbus_device_write(4, 0x40), 1);
    EXPECT_EQ(iecbus.drv_bus[4], 0x40);
    EXPECT_EQ(iecbus.cpu_port & 0x80, 0) << "the device pulls DATA";
    EXPECT_EQ(iecbus_device_read() & 0x01, 0);

    iecbus_update_ports = nullptr;
    EXPECT_EQ(iecbus_device_write(5, 0x80), 0);
    EXPECT_EQ(iecbus.drv_bus[5], 0x80) << "stored without the update";
    iecbus_update_ports = iec_update_ports;

    iecbus_status_set(IECBUS_STATUS_TYPE_TRUEDRIVE, 0, 1);
    iecbus_status_set(IECBUS_STATUS_TYPE_DRIVETYPE, 8, 1);
    drive_context[0]->drive->enable = 1;
    CLOCK last = drive_context[0]->cpu->last_clk;
    // The port byte is turned into bus bits: 0x30 shifted left by two is 0xc0, and bit 4 stays
    // clear because ATN is low. The seen ATN level follows along, and the enabled drive shows that
    // a restore moves no drive clock.
    iecbus_cpu_undump(ATN_LOW);
    EXPECT_EQ(iecbus.cpu_bus, 0xc0);
    EXPECT_EQ(iecbus_atn_seen, 0);
    EXPECT_EQ(drive_context[0]->cpu->last_clk, last) << "no drive runs";
}

}  // namespace
