// The monitor's memory reads on the booted machine: without side effects a display of CIA1's
// interrupt register leaves its flags; with them the read acknowledges them.
// links fake_monconsole in place of zuvo_ui
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "c64/c64cia.h"
#include "monitor/monitor.h"
#include "support/c64machine.h"
#include "ui/uimon.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

std::string run(const char *line)
{
    std::string copy = line;
    CaptureStdout();
    parse_and_execute_line(copy.data());
    return GetCapturedStdout();
}

// The byte a one-byte display shows.
int shown_byte(const std::string &out)
{
    size_t at = out.find(">C:dc0d  ");
    return at == std::string::npos ? -1 : (int)strtol(out.c_str() + at + 9, nullptr, 16);
}

TEST(MonitorMachine, SideEffectsOfReads)
{
    struct stat st;
    if (stat((roms + "/kernal").c_str(), &st) != 0) {
        GTEST_SKIP() << "no ROMs in " << roms;
    }
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    ASSERT_TRUE(c64machine_run(3000000, [](void *) { return c64machine_count_text("READY.") > 0 ? 1 : 0; }, nullptr));
    // Timer A's interrupt masked: its flag stays set once the timer underflows.
    cia1_store(0xdc0d, 0x01);
    c64machine_run(40000, nullptr, nullptr);
    monitor_console_t console = {40, 25, 0, 0};
    console_log = &console;
    EXPECT_EQ(shown_byte(run("m dc0d dc0d")) & 1, 1);
    EXPECT_EQ(shown_byte(run("m dc0d dc0d")) & 1, 1) << "a peek acknowledges nothing";
    run("sfx on");
    EXPECT_EQ(shown_byte(run("m dc0d dc0d")) & 1, 1);
    EXPECT_EQ(shown_byte(run("m dc0d dc0d")) & 1, 0) << "the read acknowledged the flag";
    run("sfx off");
    console_log = nullptr;
}

}  // namespace
