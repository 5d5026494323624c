// The Kernal serial-bus traps in the booted machine (real ROMs, true drive emulation off): LOAD
// and SAVE reach a recording device on unit 8 call by call, and with the true-drive flag set the
// drive units go back to the ROM's own bus code while the printer units stay trapped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64memrom.h"
#include "c64/kbdbuf.h"
#include "core/memaccess.h"
#include "core/traps.h"
#include "frame/resources.h"
#include "storage/serial.h"
#include "support/c64machine.h"
#include "support/serial_fake.h"
#include "support/test_files.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string log_path = std::string(ZUVO_BINARY_DIR) + "/test_serial_machine.log";

// 10 PRINT"ZUVO LOAD OK", with its load address.
const std::vector<BYTE> hello_prg = {0x01, 0x08, 0x15, 0x08, 0x0a, 0x00, 0x99, 0x22, 'Z', 'U', 'V', 'O', ' ', 'L',
                                     'O', 'A', 'D', ' ', 'O', 'K', 0x22, 0x00, 0x00, 0x00};

// State for one wait: the text to look for and how often the check has run. A new wait starts with
// calls at 0.
struct wait_t {
    std::string text;
    unsigned int calls;
};

// c64machine_run calls this while the machine runs, and a nonzero result ends the run. Only one
// call in 2048 searches the screen, which keeps the wait cheap; the first search comes at the
// 2048th call, not at once.
int text_shown(void *data)
{
    wait_t *w = (wait_t *)data;
    return ++w->calls % 2048 == 0 && c64machine_count_text(w->text) > 0;
}

class SerialMachine : public testing::Test {
protected:
    static bool started;

    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            return;
        }
        unlink(log_path.c_str());
        // The log path has to be in the environment before the machine starts. The old log is
        // removed first, so TrapRowsInstallCleanly reads only what this start wrote.
        setenv("ZUVO_TESTRUN_LOG", log_path.c_str(), 1);
        started = c64machine_start(roms.c_str()) == 0;
        if (started && resources_query_type("DriveTrueEmulation") == 0) {
            resources_set_int("DriveTrueEmulation", 0);
        }
        // BASIC must be at its prompt before a test feeds keys. A timeout leaves started false,
        // and SetUp then fails each test.
        wait_t ready = {"READY.", 0};
        started = started && c64machine_run(10000000, text_shown, &ready) == 1;
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        // The machine is shared by the suite and one test leaves this flag at 1, so it is cleared
        // before each test.
        serial_trap_truedrive_set(0);
    }

    // Types a command on a cleared screen and runs until the text shows.
    static bool type_until(const char *command, const char *text)
    {
        // Fills the 40 by 25 cells of screen memory with spaces. A READY. left from the previous
        // command would otherwise end the wait before the new one has run.
        for (WORD a = 0x0400; a < 0x0400 + 1000; a++) {
            mem_store(a, 0x20);
        }
        if (kbdbuf_feed(command) < 0) {
            return false;
        }
        wait_t w = {text, 0};
        return c64machine_run(30000000, text_shown, &w) == 1;
    }
};

bool SerialMachine::started = false;

TEST_F(SerialMachine, TrapRowsInstallCleanly)
{
    for (WORD addr : {0xed24, 0xed37, 0xed41, 0xee14, 0xeea9}) {
        EXPECT_EQ(c64memrom_trap_read(addr), TRAP_OPCODE) << std::hex << addr;
    }
    std::string log = read_file(log_path);
    EXPECT_EQ(log.find("checkbyte"), std::string::npos) << log;
}

TEST_F(SerialMachine, LoadAndSaveGoThroughTheSlot)
{
    ASSERT_EQ(serial_fake_attach(8), 0);
    serial_fake.data = hello_prg;
    ASSERT_TRUE(type_until("LOAD\"HELLO\",8\r", "READY.")) << c64machine_screen();
    EXPECT_NE(c64machine_screen().find("LOADING"), std::string::npos) << c64machine_screen();
    // The two load-address bytes are not stored, so index 2 belongs at 0x0801 and the last index,
    // 23, at 0x0816.
    for (size_t i = 2; i < hello_prg.size(); i++) {
        ASSERT_EQ(mem_ram[0x0801 + i - 2], hello_prg[i]) << "offset " << i;
    }
    const std::vector<std::string> load_calls = {
        "closef 0", "openf \"HELLO\" 0", "flushf 0",                       // UNLISTEN ends the name
        "flushf 0", "listenf 0",                                           // TALK
        std::string("getf 0 x").append(std::to_string(hello_prg.size())),                     // until end of file
        "closef 0", "listenf 0",                                           // CLOSE, UNLISTEN
    };
    EXPECT_EQ(serial_fake_calls_folded(), load_calls);
    EXPECT_EQ(serial_fake.last_read_status, SERIAL_ST_EOF);

    serial_fake.calls.clear();
    ASSERT_TRUE(type_until("SAVE\"X\",8\r", "READY.")) << c64machine_screen();
    std::vector<BYTE> saved;
    // SAVE sends the start address and then memory from 0x0801 up to the end that LOAD left,
    // 0x0817. That is 2 + 22 bytes, the same 24 that were loaded, all on channel 1.
    for (const auto &w : serial_fake.written) {
        EXPECT_EQ(w.first, 1u);
        saved.push_back(w.second);
    }
    EXPECT_EQ(saved, hello_prg);
    ASSERT_GE(serial_fake.calls.size(), 3u);
    EXPECT_EQ(serial_fake.calls[1], "openf \"X\" 1");
}

TEST_F(SerialMachine, TrueDriveFlagLeavesDriveUnitsToTheRom)
{
    ASSERT_EQ(serial_fake_attach(8), 0);
    serial_fake.data = hello_prg;
    serial_trap_truedrive_set(1);
    ASSERT_TRUE(type_until("LOAD\"HELLO\",8\r", "READY.")) << c64machine_screen();
    // No drive answers the ROM's bus code, so the error shows although the recording device is
    // attached to unit 8.
    EXPECT_NE(c64machine_screen().find("?DEVICE NOT PRESENT"), std::string::npos) << c64machine_screen();
    EXPECT_TRUE(serial_fake.calls.empty());

    // The printer units stay with the traps.
    ASSERT_EQ(serial_fake_attach(4), 0);
    ASSERT_TRUE(type_until("OPEN4,4:PRINT#4,\"HI\":CLOSE4\r", "READY.")) << c64machine_screen();
    std::string printed;
    // PRINT# ends its output with a carriage return, so three bytes arrive.
    for (const auto &w : serial_fake.written) {
        printed.push_back((char)w.second);
    }
    EXPECT_EQ(printed, "HI\r");
    machine_bus_device_detach(4);
    machine_bus_device_detach(8);
}

}  // namespace
