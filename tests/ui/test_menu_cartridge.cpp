// The "Cartridge" menu on the headless rig, chosen with pushed keys, against the cartridge
// stand-in's recorded calls: images attached with their type ids, the failure box, freeze with
// the keys let go first, saving a device's image, and the device settings the stand-in lacks.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
// links fake_cart in place of zuvo_cart
#include <gtest/gtest.h>

#include <string>

#include "c64/keyboard.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "support/test_files.h"
#include "ui/menu_c64.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

using menurig::submenu;
using menurig::trim;

class MenuCartridge : public MenuRig {
protected:
    void SetUp() override
    {
        MenuRig::SetUp();
        fake_cart_calls.clear();
        fake_cart_answer = -1;
    }

    void TearDown() override
    {
        fake_cart_freeze_hook = nullptr;
        MenuRig::TearDown();
    }
};

TEST_F(MenuCartridge, CrtThatDoesNotLoadShowsTheBox)
{
    write_file(root + "/notes.txt", "not a cartridge");
    // "Attach CRT image": ".", "..", then notes.txt.
    push_keys({SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(cartridge_menu, "Cartridge", 0);
    ASSERT_EQ(uitest_screens.size(), 8u);
    EXPECT_EQ(trim(uitest_screens[1][0]), "Select cartridge image");
    EXPECT_TRUE(any_screen_has("ZUVO ERROR"));
    EXPECT_TRUE(any_screen_has("Cannot load cartridge image."));
    EXPECT_EQ(trim(uitest_screens[7][2]), ">Attach CRT image");
    ASSERT_EQ(fake_cart_calls.size(), 1u);
    EXPECT_EQ(fake_cart_calls[0].what, "attach");
    EXPECT_EQ(fake_cart_calls[0].type, 0);
    EXPECT_EQ(fake_cart_calls[0].path, root + "/notes.txt");
}

TEST_F(MenuCartridge, RawImagesCarryTheirTypeIds)
{
    ui_menu_entry_t *raw = submenu(cartridge_menu, "Attach raw image");
    int count = 0;
    while (raw[count].string != nullptr) {
        count++;
    }
    EXPECT_EQ(count, 50);
    const struct {
        int row;
        const char *text;
        int id;
    } cases[] = {
        {0, "Attach generic 8kB image", -3}, {2, "Attach Ultimax image", -6},
        {15, "Attach Expert Cartridge image", 6}, {39, "Attach Simons' BASIC image", 4},
        {49, "Attach Zaxxon image", 18},
    };
    fake_cart_answer = 0;
    for (const auto &c : cases) {
        EXPECT_STREQ(raw[c.row].string, c.text);
        fake_cart_calls.clear();
        uitest_screens.clear();
        type_name("x.bin");
        raw[c.row].callback(1, raw[c.row].data);
        ASSERT_EQ(fake_cart_calls.size(), 1u) << c.text;
        EXPECT_EQ(fake_cart_calls[0].type, c.id) << c.text;
        EXPECT_EQ(fake_cart_calls[0].path, root + "/x.bin");
        EXPECT_FALSE(any_screen_has("ZUVO ERROR")) << "an image that loads shows no box";
    }
}

TEST_F(MenuCartridge, FreezeLetsTheKeysGoFirst)
{
    int held = -1;
    fake_cart_freeze_hook = [&held] { held = keyarr[1]; };
    keyarr[1] = 1 << 2;
    rev_keyarr[2] = 1 << 1;
    // "Cartridge freeze", then "Set current cartridge as default", then "Detach cartridge image".
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN});
    push_keys({SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN, SDLK_ESCAPE});
    fake_cart_detached.clear();
    sdl_ui_menu_display(cartridge_menu, "Cartridge", 0);
    EXPECT_EQ(held, 0);
    ASSERT_EQ(fake_cart_calls.size(), 2u);
    EXPECT_EQ(fake_cart_calls[0].what, "freeze");
    EXPECT_EQ(fake_cart_calls[1].what, "default");
    EXPECT_EQ(fake_cart_detached, std::vector<int>{-1});
}

TEST_F(MenuCartridge, DeviceImagesSaved)
{
    ui_menu_entry_t *reu = submenu(cartridge_menu, "RAM Expansion Module");
    // "Save image now" and "Save image as" are its last two entries.
    int now = 0;
    while (reu[now].string != nullptr && std::string(reu[now].string) != "Save image now") {
        now++;
    }
    ASSERT_NE(reu[now].string, nullptr);
    push_keys({SDLK_RETURN});
    reu[now].callback(1, reu[now].data);
    EXPECT_TRUE(any_screen_has("Cannot save cartridge image."));
    type_name("reu.img");
    push_keys({SDLK_RETURN});
    reu[now + 1].callback(1, reu[now + 1].data);
    ASSERT_EQ(fake_cart_calls.size(), 2u);
    EXPECT_EQ(fake_cart_calls[0].what, "flush");
    EXPECT_EQ(fake_cart_calls[0].type, -105);
    EXPECT_EQ(fake_cart_calls[1].what, "save");
    EXPECT_EQ(fake_cart_calls[1].type, -105);
    EXPECT_EQ(fake_cart_calls[1].path, root + "/reu.img");
    // The requester names a file to save: "Choose cartridge file" offers "<enter filename>".
    EXPECT_EQ(trim(uitest_screens.at(1)[0]), "Choose cartridge file") << uitest_dump(uitest_screens.at(1));
    EXPECT_EQ(trim(uitest_screens.at(1)[4]), "><enter filename>");
}

TEST_F(MenuCartridge, SettingsTheStandInLacksShowUnknown)
{
    // Without the cartridge layer its settings do not exist: "?" and no change when chosen.
    ui_menu_entry_t *reu = submenu(cartridge_menu, "RAM Expansion Module");
    push_keys({SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(reu, "RAM Expansion Module", 0);
    ASSERT_EQ(uitest_screens.size(), 2u);
    EXPECT_EQ(trim(uitest_screens[0][2]), ">Enable RAM Expansion Module  ?");
    EXPECT_EQ(uitest_screens[1], uitest_screens[0]);
    EXPECT_EQ(trim(uitest_screens[0][5]), "128kB");
    uitest_screens.clear();
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(submenu(cartridge_menu, "MMC64"), "MMC64", 0);
    EXPECT_EQ(trim(uitest_screens.at(0)[19]), "Card type -> ???");
    // The cartridge menu itself: the toggles at the end read "?".
    uitest_screens.clear();
    push_keys({SDLK_UP, SDLK_ESCAPE});
    sdl_ui_menu_display(cartridge_menu, "Cartridge", 0);
    EXPECT_EQ(trim(uitest_screens.at(1).back()), ">SFX Sound Sampler  ?") << uitest_dump(uitest_screens.at(1));
}

}  // namespace
