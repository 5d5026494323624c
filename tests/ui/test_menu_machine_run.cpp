// Menu entries on the booted C64: choosing "C64 NTSC" makes an NTSC machine that the Kernal
// itself detects, and "Soft" reset brings back the power-up banner.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "c64/kbdbuf.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/uimenu.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const char *const banner = "**** COMMODORE 64 BASIC V2 ****";

using menurig::entry;
using menurig::submenu;

std::string wanted;
int wanted_count;
uint64_t next_check;

// A screen scan per instruction would cost more than the run: once per 1000 cycles.
int text_seen(void *)
{
    if (c64machine_cycles() < next_check) {
        return 0;
    }
    next_check = c64machine_cycles() + 1000;
    int n = c64machine_count_text(wanted);
    return wanted_count < 0 ? n > 0 : n == wanted_count;
}

// Runs until the screen shows the text (count times, or at all for -1).
bool run_until(const std::string &text, int count = -1, uint64_t cycles = 10000000)
{
    wanted = text;
    wanted_count = count;
    next_check = 0;
    return c64machine_run(cycles, text_seen, nullptr) == 1;
}

void type(const char *line)
{
    ASSERT_EQ(kbdbuf_feed(line), 0);
}

class MenuOnMachine : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (access((roms + "/kernal").c_str(), R_OK) == 0) {
            started = c64machine_start(roms.c_str()) == 0;
        }
    }

    void SetUp() override
    {
        if (access((roms + "/kernal").c_str(), R_OK) != 0) {
            GTEST_SKIP() << "no ROM images in " << roms;
        }
        ASSERT_TRUE(started);
        ASSERT_TRUE(run_until("READY."));
    }

    static bool started;
};

bool MenuOnMachine::started = false;

TEST_F(MenuOnMachine, C64NtscIsWhatTheKernalFinds)
{
    ui_menu_entry_t *models = submenu(submenu(machine_menu, "Model settings"), "C64 model");
    type("PRINT PEEK(678)\r");
    ASSERT_TRUE(run_until(" 1")) << "a PAL Kernal says 1:\n" << c64machine_screen();
    EXPECT_EQ(std::string(submenu_radio_callback(0, models)), "-> C64 PAL");

    ui_menu_entry_t *ntsc = entry(models, "C64 NTSC");
    ntsc->callback(1, ntsc->data);
    int standard = 0;
    resources_get_int("MachineVideoStandard", &standard);
    EXPECT_EQ(standard, -2);
    // The new timing starts the machine from power-up.
    ASSERT_TRUE(run_until(banner)) << c64machine_screen();
    ASSERT_TRUE(run_until("READY."));
    EXPECT_EQ(c64machine_count_text(" 1"), 0) << c64machine_screen();
    type("PRINT PEEK(678)\r");
    EXPECT_TRUE(run_until(" 0")) << c64machine_screen();
    EXPECT_EQ(std::string(submenu_radio_callback(0, models)), "-> C64 NTSC");

    ui_menu_entry_t *pal = entry(models, "C64 PAL");
    pal->callback(1, pal->data);
    EXPECT_TRUE(run_until(banner));
}

TEST_F(MenuOnMachine, SoftResetBringsBackThePowerUpBanner)
{
    type("PRINT \"ZZ\"\r");
    ASSERT_TRUE(run_until("ZZ", 2)) << "the line and what it printed:\n" << c64machine_screen();
    ui_menu_entry_t *soft = entry(reset_menu, "Soft");
    EXPECT_EQ(soft->callback(1, soft->data), sdl_menu_text_exit_ui);
    // The Kernal clears the screen and shows its banner again.
    ASSERT_TRUE(run_until("ZZ", 0)) << c64machine_screen();
    ASSERT_TRUE(run_until(banner)) << c64machine_screen();

    // A drive's reset leaves the computer running.
    ui_menu_entry_t *drive8 = entry(reset_menu, "Drive 8");
    EXPECT_EQ(drive8->callback(1, drive8->data), sdl_menu_text_exit_ui);
    ASSERT_TRUE(run_until("READY."));
    type("PRINT \"YY\"\r");
    EXPECT_TRUE(run_until("YY", 2)) << c64machine_screen();
}

}  // namespace
