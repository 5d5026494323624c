// The line-level IEC device on unit 8 against a scripted bus: commands and bytes bit-banged by
// the computer's side reach the unit's slot through the dispatcher, bytes come back least
// significant bit first with EOI on the last, and the handshake's failure paths behave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "storage/iecdevice.h"
#include "storage/serial.h"
#include "support/iec_fake_bus.h"
#include "support/serial_fake.h"

namespace {

// Registration is done once for the suite, while each test gets its own scripted bus, a freshly
// attached fake on unit 8 and a device reset. TearDown undoes only unit 8, so a test that switches
// on another unit must switch it off itself.
class IecDevice : public testing::Test {
protected:
    iec_fake_bus_t bus;

    // The resource system has to exist before the device registers its settings, and those
    // settings must be known before SetUp can turn on IECDevice8.
    static void SetUpTestSuite()
    {
        resources_init("C64");
        machine_bus_init();
        serial_iec_bus_init();
        ASSERT_EQ(serial_iec_device_resources_init(), 0);
        serial_iec_device_init();
        // One cycle per microsecond: the bus script counts in both.
        serial_iec_device_set_machine_parameter(1000000);
    }

    void SetUp() override
    {
        ASSERT_EQ(resources_set_int("IECDevice8", 1), 0);
        ASSERT_EQ(serial_fake_attach(8), 0);
        serial_iec_device_reset();
    }

    void TearDown() override
    {
        serial_iec_bus_reset();
        resources_set_int("IECDevice8", 0);
        machine_bus_device_detach(8);
    }

    // Sends LISTEN 8 and OPEN channel 2 under ATN, then the one-letter name with EOI, then
    // UNLISTEN, which completes the open. A failed ASSERT returns only from this helper, so the
    // calling test carries on and its later failures may just follow from this one.
    void open_x_on_channel_2()
    {
        ASSERT_EQ(bus.attention({0x28, 0xf2}), (std::vector<bool>{true, true}));
        bus.release_atn();
        ASSERT_TRUE(bus.send_byte('X', true));
        ASSERT_EQ(bus.attention({0x3f}), std::vector<bool>{true});
        bus.release_all();
    }

    BYTE flags() const { return serial_iec_device_get(8)->flags; }
};

TEST_F(IecDevice, OpenByNameThenTalkReturnsTheBytesWithEoiOnTheLast)
{
    serial_fake.data = {0x01, 0x80, 0x5a};
    open_x_on_channel_2();
    EXPECT_EQ(serial_fake.open_name, (std::vector<BYTE>{'X'}));
    EXPECT_EQ(flags(), 0);

    // 0x48 is TALK 8 and 0x62 selects channel 2. The turnaround then hands the clock line to the
    // device, which must happen before it can send a byte.
    ASSERT_EQ(bus.attention({0x48, 0x62}), (std::vector<bool>{true, true}));
    ASSERT_TRUE(bus.turnaround());
    std::vector<BYTE> got;
    std::vector<bool> eois;
    for (size_t i = 0; i < serial_fake.data.size(); i++) {
        BYTE b = 0;
        bool eoi = false;
        ASSERT_TRUE(bus.receive_byte(&b, &eoi)) << "byte " << i;
        bus.ack();
        got.push_back(b);
        eois.push_back(eoi);
    }
    EXPECT_EQ(got, serial_fake.data);
    EXPECT_EQ(eois, (std::vector<bool>{false, false, true}));
    // Asked again, it answers what the device gives past the end, with EOI, as the traps do: the
    // Kernal's LOAD of a file shorter than its load address asks, and a silent bus hangs it.
    BYTE past = 0;
    bool eoi = false;
    ASSERT_TRUE(bus.receive_byte(&past, &eoi));
    bus.ack();
    EXPECT_EQ(past, 0x0d);
    EXPECT_TRUE(eoi);
    // Sending EOI does not end the talker role; the UNTALK below does. Afterwards drive is 0xc0,
    // the value seen when the device pulls neither CLK nor DATA.
    EXPECT_TRUE(flags() & IEC_DEVICE_TALKER);
    ASSERT_EQ(bus.attention({0x5f}), std::vector<bool>{true});
    bus.release_all();
    EXPECT_EQ(bus.drive, 0xc0);
    EXPECT_EQ(flags() & IEC_DEVICE_TALKER, 0);

    // The OPEN closes the channel before opening it. The four reads are the three data bytes and
    // the one asked for past the end.
    const std::vector<std::string> calls = {"closef 2", "openf \"X\" 2", "flushf 2", "flushf 2", "listenf 2",
                                            "getf 2 x4"};
    EXPECT_EQ(serial_fake_calls_folded(), calls);
}

// 0x29 is LISTEN for unit 9. The device shows its presence under ATN but must not acknowledge the
// byte, take a role or keep a line pulled afterwards.
TEST_F(IecDevice, ListenForAnotherUnitIsHeardButNotAcknowledged)
{
    bool present = false;
    EXPECT_EQ(bus.attention({0x29}, &present), std::vector<bool>{false});
    EXPECT_TRUE(present);  // every device answers the attention itself
    bus.release_atn();
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(bus.drive, 0xc0);
    EXPECT_TRUE(serial_fake.calls.empty());
}

TEST_F(IecDevice, ResetKeepsTheCommandChannelStatus)
{
    // The fake returns 2 from each close, and 0xe2 and 0xef close channels 2 and 15, so both get a
    // status. The reset must clear the first and keep the second.
    serial_fake.close_status = 2;
    for (BYTE close : {0xe2, 0xef}) {
        ASSERT_EQ(bus.attention({0x28, close}), (std::vector<bool>{true, true}));
        bus.release_all();
    }
    ASSERT_EQ(serial_iec_device_get(8)->st[2], 2);
    ASSERT_EQ(serial_iec_device_get(8)->st[15], 2);
    serial_iec_device_reset();
    EXPECT_EQ(serial_iec_device_get(8)->st[2], 0);
    EXPECT_EQ(serial_iec_device_get(8)->st[15], 2);

    // A channel with a status does not listen: its data bytes go unacknowledged.
    for (BYTE sa : {0x62, 0x6f}) {
        SCOPED_TRACE(sa);
        ASSERT_EQ(bus.attention({0x28, sa}), (std::vector<bool>{true, true}));
        bus.release_atn();
        // Channel 2 was cleared by the reset and takes the byte; channel 15 still has status 2, so
        // its byte gets no acknowledgement.
        EXPECT_EQ(bus.send_byte('I', false), sa == 0x62);
        bus.attention({0x3f});
        bus.release_all();
    }
}

TEST_F(IecDevice, UnacknowledgedByteIsDroppedAndTheTalkerGoesOn)
{
    serial_fake.data = {0x33, 0x44, 0x55};
    open_x_on_channel_2();
    ASSERT_EQ(bus.attention({0x48, 0x62}), (std::vector<bool>{true, true}));
    ASSERT_TRUE(bus.turnaround());
    BYTE b = 0;
    bool eoi = false;
    ASSERT_TRUE(bus.receive_byte(&b, &eoi));
    ASSERT_EQ(b, 0x33);

    // No acknowledgement: the talker holds CLK for 1000 us, releases, pulls CLK 100 us later.
    ASSERT_EQ(bus.changes.back().second, 0x80);
    // Both delays are measured from the moment the talker pulled CLK after its last bit. The 1200
    // cycles cover the 1000 of holding and the 100 of release, so exactly two line changes must
    // show.
    CLOCK held = bus.changes.back().first;
    bus.changes.clear();
    bus.tick(1200);
    ASSERT_EQ(bus.changes.size(), 2u);
    EXPECT_EQ(bus.changes[0].second, 0xc0);
    EXPECT_NEAR((double)(bus.changes[0].first - held), 1000.0, 2.0);
    EXPECT_EQ(bus.changes[1].second, 0x80);
    EXPECT_NEAR((double)(bus.changes[1].first - bus.changes[0].first), 100.0, 2.0);
    bus.tick(2000);
    // However long the talker waits, it must not fetch another byte until DATA goes low. The one
    // call is the 0x33 already sent, and that byte is not repeated: the next one received is 0x44.
    EXPECT_EQ(std::count(serial_fake.calls.begin(), serial_fake.calls.end(), "getf 2"), 1);

    // DATA low resumes it with the next byte.
    bus.ack();
    ASSERT_TRUE(bus.receive_byte(&b, &eoi));
    EXPECT_EQ(b, 0x44);
    EXPECT_FALSE(eoi);
}

// UNTALK arrives after one of four bytes, so the role must end in mid-file and not only at EOI.
// The same channel then takes data as a listener, which shows that no talker state lingers.
TEST_F(IecDevice, UntalkAndUnlistenEndTheRoles)
{
    serial_fake.data = {1, 2, 3, 4};
    open_x_on_channel_2();
    ASSERT_EQ(bus.attention({0x48, 0x62}), (std::vector<bool>{true, true}));
    ASSERT_TRUE(bus.turnaround());
    BYTE b;
    bool eoi;
    ASSERT_TRUE(bus.receive_byte(&b, &eoi));
    bus.ack();
    EXPECT_TRUE(flags() & IEC_DEVICE_TALKER);
    ASSERT_EQ(bus.attention({0x5f}), std::vector<bool>{true});
    bus.release_all();
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(bus.drive, 0xc0);

    ASSERT_EQ(bus.attention({0x28, 0x62}), (std::vector<bool>{true, true}));
    bus.release_atn();
    EXPECT_TRUE(flags() & IEC_DEVICE_LISTENER);
    ASSERT_TRUE(bus.send_byte('W', false));
    ASSERT_EQ(bus.attention({0x3f}), std::vector<bool>{true});
    bus.release_all();
    EXPECT_EQ(flags(), 0);
    EXPECT_EQ(serial_fake.written, (std::vector<std::pair<unsigned int, BYTE>>{{2, 'W'}}));
}

TEST_F(IecDevice, SettingsOnlyForDeviceUnits)
{
    EXPECT_EQ(resources_set_int("IECDevice4", 1), 0);
    EXPECT_EQ(serial_iec_device_get(4)->active, 1);
    EXPECT_EQ(resources_set_int("IECDevice4", 0), 0);
    EXPECT_EQ(serial_iec_device_get(4)->active, 0);
    int value = -1;
    // Unit 7 has no such setting, so the lookup itself fails, unlike unit 4, where the setting
    // switches the active field on and off.
    EXPECT_EQ(resources_get_int("IECDevice7", &value), -1);
    ASSERT_EQ(resources_set_int("IECDevice8", 0), 0);
    EXPECT_EQ(serial_iec_device_get(8)->active, 0);
}

TEST_F(IecDevice, OptionsSwitchTheUnits)
{
    cmdline_init();
    ASSERT_EQ(serial_iec_device_cmdline_options_init(), 0);
    // The option text is allocated for the caller, so it is copied into a string and freed at
    // once.
    char *help = cmdline_options_string();
    std::string text(help);
    lib_free(help);
    EXPECT_NE(text.find("Enable IEC device emulation for device #4"), std::string::npos) << text;
    EXPECT_NE(text.find("Disable IEC device emulation for device #11"), std::string::npos) << text;

    char arg0[] = "zuvo", on[] = "-iecdevice9", off[] = "+iecdevice9";
    char *argv_on[] = {arg0, on, nullptr};
    int argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv_on), 0);
    EXPECT_EQ(serial_iec_device_get(9)->active, 1);
    char *argv_off[] = {arg0, off, nullptr};
    // The parser gets argc by address and may change it, so it is set again for the second run.
    // That run also leaves unit 9 switched off, as TearDown does not touch it.
    argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv_off), 0);
    EXPECT_EQ(serial_iec_device_get(9)->active, 0);
    cmdline_shutdown();
}

}  // namespace
