// The EasyFlash and Retro Replay menus on the headless rig with the cartridges' own settings: the
// toggles show their values (not "?") and a choice changes the setting.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>

#include "cart/easyflash.h"
#include "cart/retroreplay.h"
#include "frame/resources.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/uimenu.h"

namespace {

using menurig::entry;
using menurig::submenu;

std::string shown(ui_menu_entry_t *e)
{
    const char *s = e != nullptr ? e->callback(0, e->data) : "(none)";
    return s != nullptr ? s : "";
}

int setting(const char *name)
{
    int value = -1;
    resources_get_int(name, &value);
    return value;
}

class FlashCartMenus : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(easyflash_resources_init(), 0);
        ASSERT_EQ(retroreplay_resources_init(), 0);
    }
};

TEST_F(FlashCartMenus, TogglesShowAndChangeTheSettings)
{
    resources_set_int("EasyFlashJumper", 1);
    resources_set_int("RRBankJumper", 1);
    ui_menu_entry_t *ef = submenu(cartridge_menu, "EasyFlash");
    ui_menu_entry_t *rr = submenu(cartridge_menu, "Retro Replay");
    ASSERT_NE(ef, nullptr);
    ASSERT_NE(rr, nullptr);
    EXPECT_EQ(shown(entry(ef, "Jumper")), "*");
    EXPECT_EQ(shown(entry(ef, "Save image on detach")), "");
    EXPECT_EQ(shown(entry(rr, "Bank jumper")), "*");
    EXPECT_EQ(shown(entry(rr, "BIOS flash jumper")), "");
    EXPECT_EQ(shown(entry(rr, "Save image on detach")), "");

    // RETURN on the second entry of each menu switches its setting on.
    push_keys({SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(ef, "EasyFlash", 0);
    EXPECT_EQ(setting("EasyFlashWriteCRT"), 1);
    push_keys({SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(rr, "Retro Replay", 0);
    EXPECT_EQ(setting("RRFlashJumper"), 1);
    EXPECT_EQ(shown(entry(rr, "BIOS flash jumper")), "*");
}

}  // namespace
