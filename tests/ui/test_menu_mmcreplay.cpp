// The MMC Replay menu on the headless rig with the cartridge's own settings: the toggles and the
// card type show their values (not "?") and a choice changes the setting.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>

#include "cart/mmcreplay.h"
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

class MmcReplayMenu : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(mmcreplay_resources_init(), 0);
    }
};

TEST_F(MmcReplayMenu, EntriesShowAndChangeTheSettings)
{
    ui_menu_entry_t *m = submenu(cartridge_menu, "MMC Replay");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(shown(entry(m, "Rescue mode")), "");
    EXPECT_EQ(shown(entry(m, "Save image on detach")), "");
    EXPECT_EQ(shown(entry(m, "Enable writes to EEPROM image")), "*");
    EXPECT_EQ(shown(entry(m, "Enable writes to card image")), "*");
    resources_set_int("MMCRSDType", 2);
    ui_menu_entry_t *type = submenu(m, "Card type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(shown(entry(type, "SD")), "*");
    EXPECT_EQ(shown(entry(type, "Auto")), "");

    push_keys({SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(m, "MMC Replay", 0);
    int value = -1;
    resources_get_int("MMCRRescueMode", &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(shown(entry(m, "Rescue mode")), "*");
}

}  // namespace
