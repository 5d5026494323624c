/*
 * Fixtures for menu tests that add their setup on top of UiTest's and undo it afterwards. MenuRig
 * also moves the whole process into a throwaway folder for the length of a test.
 */
#include "support/menurig.h"

#include <unistd.h>

#include <filesystem>

#include "support/fakes.h"
#include "ui/ui.h"
#include "ui/uidialogs.h"

void MenuTest::SetUp()
{
    UiTest::SetUp();
    fake_require_vkbd = 0;
    sdl_menu_state = 1;
}

void MenuTest::TearDown()
{
    fake_require_vkbd = 1;
    UiTest::TearDown();
}

void MenuRig::SetUp()
{
    MenuTest::SetUp();
    sdl_ui_ready = 1;
    start = std::filesystem::current_path();
    char tmpl[] = "/tmp/zuvo-menu-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    ASSERT_EQ(chdir(root.c_str()), 0);
    sdl_ui_file_selection_dialog_shutdown();
}

void MenuRig::TearDown()
{
    // Steps out of the temporary folder first, so the process is not left in a deleted directory.
    ASSERT_EQ(chdir(start.c_str()), 0);
    std::filesystem::remove_all(root);
    sdl_ui_file_selection_dialog_shutdown();
    sdl_ui_ready = 0;
    MenuTest::TearDown();
}

void MenuRig::type_name(const std::string &name)
{
    push_keys({SDLK_RETURN});
    type(name);
    push_keys({SDLK_RETURN});
}
