// The printer framework: selection by exact name, the serial printers through their bus slots
// (attach by setting, auto-open, the messages of a wrong open, close or flush), and the userport
// printer's strobe and acknowledge.
#include "printer_rig.h"

#include "storage/serial.h"

using namespace printer_rig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A recording output behind the "raw" driver stands at the end of two routes, and the tests play
// the machine's side of both. For device 4 they call the handlers in its serial slot, which the
// "Printer4" setting fills and empties; for the userport they write data and strobe levels.
// recorded[] then shows what came through, with index 0 for printer 4 and 2 for the userport
// printer. SetUp clears the recordings before choosing drivers and outputs, and TearDown switches
// both printers off so that the next test finds them detached and closed.
class Printer : public testing::Test {
protected:
    void SetUp() override
    {
        register_settings();
        serial_device_type_set(SERIAL_DEVICE_VIRT, 4);
        serial_device_type_set(SERIAL_DEVICE_VIRT, 5);
        for (printer_id_t p = 0; p < PRINTER_COUNT; p++) {
            // This also clears refuse, so an output made to fail in one test works again in the
            // next.
            recorded[p] = recorded_t{};
        }
        ASSERT_EQ(resources_set_string("Printer4Driver", "raw"), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", "record"), 0);
        ASSERT_EQ(resources_set_string("PrinterUserportDriver", "raw"), 0);
        ASSERT_EQ(resources_set_string("PrinterUserportOutput", "record"), 0);
    }
    void TearDown() override
    {
        resources_set_int("Printer4", 0);
        resources_set_int("PrinterUserport", 0);
        machine_bus_device_detach(4);
    }
    static const char *text(const char *name)
    {
        const char *v = nullptr;
        resources_get_string(name, &v);
        return v;
    }
};

TEST_F(Printer, DriversAndOutputsAreSelectedByTheirExactName)
{
    EXPECT_EQ(resources_set_string("Printer4Driver", "ASCII"), -1);
    // A refused name leaves the earlier choice in force.
    EXPECT_STREQ(text("Printer4Driver"), "raw");
    EXPECT_EQ(resources_set_string("Printer4Driver", "ascii"), 0);
    EXPECT_STREQ(text("Printer4Driver"), "ascii");
    EXPECT_EQ(resources_set_string("Printer5Output", "Graphics"), -1);
    EXPECT_EQ(resources_set_string("Printer5Output", "graphics"), 0);
    EXPECT_EQ(resources_set_string("PrinterUserportDriver", "mps803"), 0);
    EXPECT_EQ(resources_set_string("Printer5Output", "text"), 0);
}

TEST_F(Printer, SerialPrinterAttachesByItsSetting)
{
    serial_t *slot = serial_device_get(4);
    EXPECT_EQ(resources_set_int("Printer4", 3), -1);
    EXPECT_EQ(resources_set_int("Printer4", -1), -1);
    // Values 0 to 2 are accepted, but setting 2 does not fill the slot by itself as 1 does.
    EXPECT_EQ(resources_set_int("Printer4", 2), 0);
    EXPECT_EQ(slot->inuse, 0);
    EXPECT_EQ(resources_set_int("Printer4", 1), 0);
    ASSERT_EQ(slot->inuse, 1);
    EXPECT_STREQ(slot->name, "Printer #4 device");
    EXPECT_EQ(slot->listenf, nullptr);
    EXPECT_EQ(resources_set_int("Printer4", 0), 0);
    EXPECT_EQ(slot->inuse, 0);

    // Start-up attaches for 2 as well; 0 then detaches it.
    EXPECT_EQ(resources_set_int("Printer4", 2), 0);
    EXPECT_EQ(interface_serial_late_init(), 0);
    EXPECT_EQ(slot->inuse, 1);
    EXPECT_EQ(resources_set_int("Printer4", 0), 0);
    EXPECT_EQ(slot->inuse, 0);
}

TEST_F(Printer, BusTrafficOpensClosesAndLogs)
{
    ASSERT_EQ(resources_set_int("Printer4", 1), 0);
    serial_t *slot = serial_device_get(4);

    CaptureStdout();
    // No open came first, so the byte itself opens the printer and is then printed, not lost. The
    // handlers get a null first argument throughout and must not rely on it.
    EXPECT_EQ(slot->putf(nullptr, 'A', 0), 0);
    std::string log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Serial Interface: Auto-opening printer #4.")) << log;
    EXPECT_EQ(recorded[0].bytes, "A");
    EXPECT_EQ(recorded[0].opens, 1);

    CaptureStdout();
    // A second open counts as success for the bus: it is logged, and the output is not opened
    // again.
    EXPECT_EQ(slot->openf(nullptr, nullptr, 0, 0, nullptr), 0);
    log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Serial Interface: Error - Open printer #4 while still open - ignoring.")) << log;
    EXPECT_EQ(recorded[0].opens, 1);

    BYTE b = 0;
    EXPECT_EQ(slot->getf(nullptr, &b, 0), 0x80);
    EXPECT_EQ(slot->closef(nullptr, 0), 0);
    EXPECT_EQ(recorded[0].closes, 1);

    CaptureStdout();
    // Once closed, neither a close nor a flush opens the printer again; both just log.
    slot->closef(nullptr, 0);
    slot->flushf(nullptr, 0);
    log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Error - Close printer #4 while being closed - ignoring.")) << log;
    EXPECT_TRUE(contains(log, "Error - Flush printer #4 while being closed - ignoring.")) << log;

    // An output that cannot open leaves the printer closed; every byte tries again.
    recorded[0].refuse = true;
    CaptureStdout();
    EXPECT_LT(slot->putf(nullptr, 'B', 0), 0);
    EXPECT_LT(slot->putf(nullptr, 'C', 0), 0);
    log = GetCapturedStdout();
    EXPECT_TRUE(contains(log, "Error - Couldn't open device #4.")) << log;
    // The recording counts refused attempts too: one opening from the start of the test and one
    // for each of B and C.
    EXPECT_EQ(recorded[0].opens, 3);
}

// How many bytes had been recorded at each busy acknowledge, which shows the order of output and
// acknowledge.
std::vector<size_t> acks;

void record_ack(unsigned int busy)
{
    // The callback is told both levels; taking the busy one alone gives one entry for an
    // acknowledge.
    if (busy) {
        acks.push_back(recorded[PRINTER_USERPORT].bytes.size());
    }
}

TEST_F(Printer, UserportPrintsOnTheStrobesFallingEdgeAndAcknowledgesAfter)
{
    acks.clear();
    interface_userport_init(record_ack);
    printer_userport_write_data('X');
    printer_userport_write_strobe(4);
    printer_userport_write_strobe(0);
    EXPECT_EQ(recorded[2].bytes, "") << "off: nothing reaches the driver";

    // Any value but 0 means on and is stored as 1. Switching on opens the printer at once, before
    // a byte arrives.
    ASSERT_EQ(resources_set_int("PrinterUserport", 5), 0);
    int on = 0;
    resources_get_int("PrinterUserport", &on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(recorded[2].opens, 1);
    printer_userport_write_data('H');
    printer_userport_write_strobe(4);
    printer_userport_write_strobe(0);
    // The level is already low, so there is no falling edge and H is not printed twice.
    printer_userport_write_strobe(0);
    EXPECT_EQ(recorded[2].bytes, "H");
    // One entry of 1 means a single acknowledge with H already recorded; one sent before the
    // output would have stored 0, and the strobe while off gave none.
    EXPECT_EQ(acks, std::vector<size_t>{1}) << "the acknowledge follows the byte's output";

    EXPECT_EQ(resources_set_int("PrinterUserport", 0), 0);
    EXPECT_EQ(recorded[2].closes, 1);
    // The callback is global and would otherwise stay in place for later tests.
    interface_userport_init(nullptr);
}

TEST_F(Printer, UserportPrinterThatCannotOpenIsRefused)
{
    recorded[2].refuse = true;
    EXPECT_EQ(resources_set_int("PrinterUserport", 1), -1);
    int on = -1;
    resources_get_int("PrinterUserport", &on);
    // The setting must read off after the failed opening, or it would claim a printer that is not
    // open.
    EXPECT_EQ(on, 0);
}

}  // namespace
