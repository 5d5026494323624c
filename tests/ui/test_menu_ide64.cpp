// The IDE64 menu on the headless rig over the cartridge's own settings: every entry shows the
// setting's value.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>

#include "cart/ide64.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/uimenu.h"

namespace {

using menurig::submenu;
using menurig::trim;

// Adds the cartridge's own resources to the menu fixture, so the entries read real settings, and
// takes them down again before the base fixture goes.
class Ide64Menu : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(ide64_resources_init(), 0);
        // Has to follow the registration above. The 256 cylinders and 16 sectors expected on the
        // screen are defaults loaded here, since the test never stores other values for them.
        resources_set_defaults();
    }

    void TearDown() override
    {
        ide64_resources_shutdown();
        MenuTest::TearDown();
    }
};

TEST_F(Ide64Menu, EntriesShowTheirValues)
{
    ASSERT_EQ(resources_set_string("IDE64Image2", "second.hdd"), 0);
    ASSERT_EQ(resources_set_int("IDE64Heads", 8), 0);
    // A value out of range must give a negative result and leave the old one alone: Heads is still
    // 8 after the attempt at 17, as row 13 shows.
    EXPECT_LT(resources_set_int("IDE64Heads", 17), 0);
    EXPECT_LT(resources_set_int("IDE64Sectors", 64), 0);
    EXPECT_LT(resources_set_int("IDE64Cylinders", -1), 0);
    ui_menu_entry_t *menu = submenu(cartridge_menu, "IDE64");
    ASSERT_NE(menu, nullptr);
    // Queued before the display call, which reads keys until the menu closes. One key read gives
    // one recorded screen.
    push_keys({SDLK_ESCAPE});
    sdl_ui_menu_display(menu, "IDE64", 0);
    ASSERT_EQ(uitest_screens.size(), 1u);
    const std::vector<std::string> &screen = uitest_screens[0];
    const struct {
        size_t row;
        const char *text;
    } rows[] = {
        {2, ">Cartridge version 4"}, {5, "HD1 image file  ide.hdd"}, {6, "HD2 image file  second.hdd"},
        {7, "HD3 image file"},       {11, "Autodetect geometry  *"},  {12, "Cylinders  256"},
        {13, "Heads      8"},        {14, "Sectors    16"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(trim(screen.at(r.row)), r.text) << uitest_dump(screen);
    }
}

}  // namespace
