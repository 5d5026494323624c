// "Sound settings" and "SID settings" chosen with keys on the headless rig: the right-hand texts,
// the settings each choice changes, and sound recording's device switch.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "c64/c64.h"
#include "frame/resources.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/uimenu.h"

namespace {

class SoundMenus : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(sound_resources_init(), 0);
        ASSERT_EQ(sid_resources_init(), 0);
        ASSERT_EQ(c64_resources_init(), 0);
        resources_set_defaults();
        char folder[] = "/tmp/zuvo-menu-sound-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        ASSERT_EQ(chdir(folder), 0);
    }

    void TearDown() override
    {
        if (chdir("/") == 0 && !dir.empty()) {
            std::string rm = "rm -rf '" + dir + "'";
            EXPECT_EQ(system(rm.c_str()), 0);
        }
        MenuTest::TearDown();
    }

    static void down(int n)
    {
        for (int i = 0; i < n; i++) {
            push_key(SDLK_DOWN);
        }
    }

    static std::string string_setting(const char *name)
    {
        const char *value = nullptr;
        resources_get_string(name, &value);
        return value != nullptr ? value : "(none)";
    }

    static int int_setting(const char *name)
    {
        int value = -12345;
        resources_get_int(name, &value);
        return value;
    }

    // The row of the screen seen at a key press, blank runs shown as one blank.
    static std::string shown(size_t screen, int y)
    {
        return squeezed(uitest_screens.at(screen).at((size_t)y));
    }

    static std::string squeezed(const std::string &r)
    {
        std::string out;
        for (char c : r) {
            if (c != ' ' || (!out.empty() && out.back() != ' ')) {
                out += c;
            }
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out;
    }

    // Whether the grid shows the text on some row.
    bool on_screen(const std::string &text) const
    {
        for (const std::string &r : grid()) {
            if (r.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string dir;
};

TEST_F(SoundMenus, SidModelNamesTheChosenModelInBothMenus)
{
    // The factory choice, before anything is picked.
    EXPECT_STREQ(submenu_radio_callback(0, sid_model_menu), "-> 6581 (Sidra)");
    // Into "SID Model", down to "8580 (Sidra)", choose it, back, leave.
    push_keys({SDLK_RETURN});
    down(6);
    push_keys({SDLK_RETURN, SDLK_BACKSPACE, SDLK_ESCAPE});
    EXPECT_EQ(sdl_ui_menu_display(sid_settings_menu, "SID settings", 1), 1);
    EXPECT_EQ(int_setting("SidEngine"), SID_ENGINE_SIDRA);
    EXPECT_EQ(int_setting("SidModel"), 1);
    ASSERT_EQ(uitest_screens.size(), 10u);
    EXPECT_EQ(shown(0, 2), ">SID Model -> 6581 (Sidra)");
    // At the cancel the submenu shows the mark on the chosen row only.
    EXPECT_EQ(shown(8, 8), ">8580 (Sidra) *") << uitest_dump(uitest_screens[8]);
    EXPECT_EQ(shown(8, 7), "6581 (Sidra)");
    EXPECT_EQ(shown(9, 2), ">SID Model -> 8580 (Sidra)") << uitest_dump(uitest_screens[9]);
    // What the machine menu's "SID settings" entry shows.
    EXPECT_STREQ(submenu_radio_callback(0, sid_model_menu), "-> 8580 (Sidra)");

    // A pair the glue does not know names nothing.
    resources_set_int("SidModel", 7);
    EXPECT_STREQ(submenu_radio_callback(0, sid_model_menu), "-> ???");
}

TEST_F(SoundMenus, SecondSidAddressFromItsPage)
{
    EXPECT_STREQ(sid_settings_menu[2].callback(0, sid_settings_menu[2].data), "$de00");
    // "Second SID base address", "$D4x0", its first address, which is $D420; then "$DFx0", "$DFE0".
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(sid_settings_menu, "SID settings", 1);
    EXPECT_EQ(int_setting("SidStereoAddressStart"), 0xd420);
    EXPECT_EQ(shown(5, 2), ">Second SID base address $de00") << uitest_dump(uitest_screens[5]);
    EXPECT_EQ(shown(6, 3), ">$D420");
    EXPECT_EQ(shown(7, 2), "Second SID base address $d420") << uitest_dump(uitest_screens[7]);
    EXPECT_EQ(shown(7, 3), ">$D420 *");

    uitest_screens.clear();
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});
    down(6);
    push_keys({SDLK_RETURN});
    down(8);
    push_keys({SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(sid_settings_menu, "SID settings", 1);
    EXPECT_EQ(int_setting("SidStereoAddressStart"), 0xdfe0);
    EXPECT_EQ(shown(uitest_screens.size() - 1, 10), ">$DFE0 *")
        << uitest_dump(uitest_screens.back());
}

TEST_F(SoundMenus, RightHandTextsOfTheSoundMenu)
{
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(sound_menu, "Sound settings", 1);
    EXPECT_EQ(shown(0, 2), ">Sound *");
    EXPECT_EQ(shown(0, 3), "Volume 100%");
    EXPECT_EQ(shown(0, 5), "Output driver -> ???") << "no device chosen: the core picks one";
    EXPECT_EQ(shown(0, 6), "Buffer size 100 msec");
    EXPECT_EQ(shown(0, 11), "44100 Hz *");
    EXPECT_EQ(shown(0, 13), "Custom frequency") << "44100 is one of the three";
    EXPECT_EQ(shown(0, 16), "Flexible *");

    resources_set_string("SoundDeviceName", "uss");
    EXPECT_STREQ(sound_menu[3].callback(0, sound_menu[3].data), "-> OSS");
}

TEST_F(SoundMenus, CustomFrequencyShowsOnlyOffTheThreeRates)
{
    push_keys({SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE});
    type("32000");
    push_keys({SDLK_RETURN});
    sound_menu[11].callback(1, sound_menu[11].data);
    EXPECT_EQ(int_setting("SoundSampleRate"), 32000);
    EXPECT_STREQ(sound_menu[11].callback(0, nullptr), "32000 Hz");
    EXPECT_EQ(sound_menu[9].callback(0, sound_menu[9].data), nullptr) << "44100 no longer chosen";

    resources_set_int("SoundSampleRate", 48000);
    EXPECT_EQ(sound_menu[11].callback(0, nullptr), nullptr);

    // The buffer size takes any base; the dialog starts from the current value.
    push_keys({SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE});
    type("0x40");
    push_keys({SDLK_RETURN});
    sound_menu[4].callback(1, nullptr);
    EXPECT_EQ(int_setting("SoundBufferSize"), 64);
    EXPECT_TRUE(on_screen("Enter buffer size in msec")) << uitest_dump(grid());
}

TEST_F(SoundMenus, RecordingEndsTheRunningOneFirst)
{
    ui_menu_entry_t *record = (ui_menu_entry_t *)sound_menu[18].data;
    ASSERT_STREQ(sound_menu[18].string, "Sound recording");
    ASSERT_STREQ(record[3].string, "Start recording WAV audio file");
    // An AIFF recording runs; choosing WAV and then no file leaves no recording at all.
    resources_set_string("SoundRecordDeviceArg", "old.aiff");
    resources_set_string("SoundRecordDeviceName", "aiff");
    EXPECT_STREQ(record[0].callback(0, record[0].data), "*");
    EXPECT_EQ(record[3].callback(0, record[3].data), nullptr);
    push_keys({SDLK_BACKSPACE});
    record[3].callback(1, record[3].data);
    EXPECT_EQ(string_setting("SoundRecordDeviceName"), "");
    EXPECT_TRUE(on_screen("Choose audio file to record to")) << uitest_dump(grid());

    // With a name the device's own extension is added.
    resources_set_string("SoundRecordDeviceName", "aiff");
    push_keys({SDLK_RETURN});
    type("take");
    push_keys({SDLK_RETURN});
    record[3].callback(1, record[3].data);
    EXPECT_EQ(string_setting("SoundRecordDeviceName"), "wav");
    EXPECT_EQ(string_setting("SoundRecordDeviceArg"), dir + "/take.wav");
    EXPECT_STREQ(record[3].callback(0, record[3].data), "*");
    EXPECT_EQ(record[0].callback(0, record[0].data), nullptr);
    // A name that already ends so keeps it; the raw device's extension is "fs".
    push_keys({SDLK_RETURN});
    type("raw.FS");
    push_keys({SDLK_RETURN});
    record[5].callback(1, record[5].data);
    EXPECT_EQ(string_setting("SoundRecordDeviceArg"), dir + "/raw.FS");

    EXPECT_STREQ(record[9].string, "Stop recording");
    record[9].callback(1, record[9].data);
    EXPECT_EQ(string_setting("SoundRecordDeviceName"), "");
    EXPECT_EQ(record[9].callback(0, record[9].data), nullptr);
}

}  // namespace
