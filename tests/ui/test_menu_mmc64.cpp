// The MMC64's menu over its real settings: every entry shows the setting's value.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c64/c64hooks.h"
#include "frame/resources.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/uimenu.h"

namespace {

using menurig::submenu;
using menurig::trim;

// Runs the menu over the resources that cartridge_resources_init registers, with each test
// starting from the defaults and the teardown undoing the setup in reverse order.
class MenuMmc64 : public MenuRig {
protected:
    void SetUp() override
    {
        MenuRig::SetUp();
        ASSERT_EQ(cartridge_resources_init(), 0);
        resources_set_defaults();
    }

    void TearDown() override
    {
        cartridge_resources_shutdown();
        MenuRig::TearDown();
    }

    // The menu's rows with text, cut at both ends.
    std::vector<std::string> screen(void)
    {
        // Screens pile up across displays, so without this a second call would return the first
        // call's rows again from index 0.
        uitest_screens.clear();
        push_keys({SDLK_ESCAPE});
        sdl_ui_menu_display(submenu(cartridge_menu, "MMC64"), "MMC64", 0);
        std::vector<std::string> rows;
        for (const std::string &r : uitest_screens.at(0)) {
            // Blank rows are dropped, so the expected lists give the order of the entries but not
            // their spacing. The title and the cursor mark stay in.
            if (!trim(r).empty()) {
                rows.push_back(trim(r));
            }
        }
        return rows;
    }
};

TEST_F(MenuMmc64, EntriesShowTheirSettings)
{
    // With the defaults the revision is 0, so the star is on "Rev A", and the toggles carry none.
    const std::vector<std::string> factory = {
        "MMC64", ">Enable MMC64", "Revision", "Rev A  *", "Rev B", "BIOS flash jumper", "BIOS image",
        "BIOS image file", "Save image on detach", "Save image now", "Save image as", "MMC/SD image",
        "MMC/SD image file", "Image read-only", "Card type -> Auto"};
    EXPECT_EQ(screen(), factory);
    // Revision 1 moves the star from "Rev A" to "Rev B", the three toggles gain one each, and card
    // type 3 reads "SDHC". Results are not checked here: a refused value would show as an
    // unchanged row.
    resources_set_int("MMC64_revision", 1);
    resources_set_int("MMC64_flashjumper", 1);
    resources_set_int("MMC64_bios_write", 1);
    resources_set_int("MMC64_RO", 1);
    resources_set_int("MMC64_sd_type", 3);
    const std::vector<std::string> changed = {
        "MMC64", ">Enable MMC64", "Revision", "Rev A", "Rev B  *", "BIOS flash jumper  *", "BIOS image",
        "BIOS image file", "Save image on detach  *", "Save image now", "Save image as", "MMC/SD image",
        "MMC/SD image file", "Image read-only  *", "Card type -> SDHC"};
    EXPECT_EQ(screen(), changed);
}

}  // namespace
