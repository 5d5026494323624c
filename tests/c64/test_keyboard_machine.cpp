// Host keys through the shipped symbolic keymap into the booted C64: the PC's shifted characters
// that sit elsewhere on the C64 come out as the PC prints them; RUN/STOP and RESTORE reach the
// Kernal's NMI.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "c64/keyboard.h"
#include "core/maincpu.h"
#include "frame/resources.h"
#include "support/c64machine.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

enum : int {
    KEY_RETURN = 13,
    KEY_ESCAPE = 27,
    KEY_QUOTE = 39,
    KEY_2 = 50,
    KEY_7 = 55,
    KEY_SEMICOLON = 59,
    KEY_EQUALS = 61,
    KEY_P = 112,
    KEY_PAGEUP = 280,
    KEY_LSHIFT = 304
};

// A screen scan per instruction would cost more than the run: once per 1000 cycles.
int ready_seen(void *)
{
    static uint64_t next_check;
    if (c64machine_cycles() < next_check) {
        return 0;
    }
    next_check = c64machine_cycles() + 1000;
    return c64machine_count_text("READY.") > 0;
}

int no_delay(void)
{
    return 0;
}

// Long enough for the Kernal's 60 Hz scan to see every change.
void frames(int n)
{
    c64machine_run((uint64_t)n * 19656, nullptr, nullptr);
}

// Just after the IRQ handler's keyboard scan returns ($EA7E): a change latched now cannot land
// between the scan's reading of the shift rows and of the key's row, as on the real machine it
// sometimes does.
int scan_done(void *)
{
    return (maincpu_regs.pc & 0xffff) == 0xea7e;
}

void after_scan(void)
{
    ASSERT_EQ(c64machine_run(100000, scan_done, nullptr), 1);
}

void press(int key)
{
    after_scan();
    keyboard_key_pressed(key);
    frames(3);
}

void release(int key)
{
    after_scan();
    keyboard_key_released(key);
    frames(3);
}

void tap(int key)
{
    press(key);
    release(key);
}

void shifted(int key)
{
    press(KEY_LSHIFT);
    tap(key);
    release(KEY_LSHIFT);
}

} // namespace

TEST(KeyboardMachine, SymbolicKeymapTypesWhatThePcPrints)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROMs in " << roms;
    }
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    ASSERT_EQ(c64machine_run(10000000, ready_seen, nullptr), 1);
    std::string keymap = std::string(ZUVO_SOURCE_DIR) + "/data/sdl_sym.zkm";
    ASSERT_EQ(resources_set_string("KeymapSymFile", keymap.c_str()), 0);
    keyboard_set_random_source(no_delay);

    // P " 2 @ ' + : & typed as P, shift-', 2, shift-2, ', shift-=, shift-;, shift-7
    tap(KEY_P);
    shifted(KEY_QUOTE);
    tap(KEY_2);
    shifted(KEY_2);
    tap(KEY_QUOTE);
    shifted(KEY_EQUALS);
    shifted(KEY_SEMICOLON);
    shifted(KEY_7);
    std::string screen = c64machine_screen();
    EXPECT_NE(screen.find("\nP\"2@'+:&"), std::string::npos) << screen;

    // The shift keys came up again: RETURN runs the line, and the C64 answers for the P line.
    tap(KEY_RETURN);
    frames(5);
    EXPECT_EQ(c64machine_count_text("READY."), 2) << c64machine_screen();

    // RUN/STOP held and RESTORE (page up): the NMI takes the Kernal to BASIC's warm start, which
    // clears the screen.
    press(KEY_ESCAPE);
    tap(KEY_PAGEUP);
    release(KEY_ESCAPE);
    frames(10);
    EXPECT_EQ(c64machine_count_text("READY."), 1) << c64machine_screen();
    EXPECT_EQ(c64machine_count_text("P\"2@"), 0) << c64machine_screen();
}
