// Sound recording started, switched and stopped from "Sound settings" while the machine plays:
// two files that sox reads, each as long as it ran.
// links fake_ui in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "c64/c64.h"
#include "frame/resources.h"
#include "support/c64machine.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "support/test_files.h"
#include "ui/menu_c64.h"
#include "ui/uimenu.h"

namespace {

// Boots an emulated C64 with a window, drives its sound recording menu through SDL key events and
// judges the audio files by playing time and header sizes. Keys are queued first and the menu trap
// is called directly afterwards, so the filename requester finds its answers waiting. The machine
// then runs for a counted number of cycles, and that alone decides how long each recording should
// be.
const std::string roms = std::string(ZUVO_REFDATA) + "/roms";

int never(void *)
{
    return 0;
}

void push_key(int sym, int unicode = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = (SDLKey)sym;
    e.key.keysym.unicode = (Uint16)unicode;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

using menurig::entry;

// Chooses a recording entry and names the file as the requester asks.
void record(ui_menu_entry_t *menu, const char *text, const std::string &name)
{
    push_key(SDLK_RETURN);
    for (char c : name) {
        push_key((unsigned char)c, (unsigned char)c);
    }
    push_key(SDLK_RETURN);
    sdl_ui_trap(0, entry(menu, text));
}

// Gives -1 when the command cannot start, prints no number or exits with an error, so a missing or
// broken file fails the lower bounds in the test. The path goes between single quotes and must not
// contain one.
double soxi_seconds(const std::string &path)
{
    FILE *p = popen(("soxi -D '" + path + "' 2> /dev/null").c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    double seconds = -1;
    if (fscanf(p, "%lf", &seconds) != 1) {
        seconds = -1;
    }
    return pclose(p) == 0 ? seconds : -1;
}

// Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits would not
// fit an int. Bytes 24 08 00 00 (hex) give 0x824, or 2084. The caller makes sure that at + 3 lies
// inside the vector.
uint32_t le32(const std::vector<uint8_t> &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

TEST(RecordingMenu, WavThenAiffThenStop)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    if (std::system("command -v soxi > /dev/null") != 0) {
        GTEST_SKIP() << "soxi (sox) is not installed";
    }
    char folder[] = "/tmp/zuvo-menu-recording-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    ASSERT_EQ(chdir(folder), 0);
    fake_require_vkbd = 0;
    char sound[] = "-sound";
    char *argv[] = { sound };
    ASSERT_EQ(c64machine_start_windowed(roms.c_str(), 1, argv), 0);
    ASSERT_EQ(resources_set_int("SidEngine", 0), 0);
    const long second = machine_get_cycles_per_second();
    c64machine_run((uint64_t)second, never, nullptr);

    ui_menu_entry_t *recording = (ui_menu_entry_t *)entry(sound_menu, "Sound recording")->data;
    record(recording, "Start recording WAV audio file", "take");
    c64machine_run(3 * (uint64_t)second, never, nullptr);
    // Nothing stops the WAV first: choosing AIFF has to end it. Had it run on, it would last about
    // 5 seconds and break the 3.5 limit below.
    record(recording, "Start recording AIFF audio file", "take");
    c64machine_run(2 * (uint64_t)second, never, nullptr);
    sdl_ui_trap(0, entry(recording, "Stop recording"));
    c64machine_run((uint64_t)second / 10, never, nullptr);
    EXPECT_TRUE(fake_ui_errors.empty()) << fake_ui_errors.front();

    const double wav = soxi_seconds(dir + "/take.wav"), aiff = soxi_seconds(dir + "/take.aiff");
    EXPECT_GT(wav, 2.5);
    EXPECT_LT(wav, 3.5);
    EXPECT_GT(aiff, 1.5);
    EXPECT_LT(aiff, 2.5);
    // The WAV's sizes were written when it ended.
    std::vector<uint8_t> w = read_bytes(dir + "/take.wav");
    ASSERT_GT(w.size(), 44u);
    // The field at 4 counts what follows the first 8 bytes, the one at 40 the samples after the
    // 44-byte header: a file of 1044 bytes holds 1036 and 1000.
    EXPECT_EQ(le32(w, 4), w.size() - 8);
    EXPECT_EQ(le32(w, 40), w.size() - 44);

    if (chdir("/") == 0) {
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

}  // namespace
