#include "support/menurig.h"

#include <unistd.h>

#include <filesystem>

#include "support/fakes.h"
#include "ui/ui.h"
#include "ui/uidialogs.h"

namespace menurig {

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) {
        return "";
    }
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

ui_menu_entry_t *submenu(ui_menu_entry_t *menu, const std::string &text)
{
    for (; menu->string != nullptr; menu++) {
        if (text == menu->string) {
            return (ui_menu_entry_t *)menu->data;
        }
    }
    ADD_FAILURE() << "no entry " << text;
    return nullptr;
}

}  // namespace menurig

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
