#ifndef ZUVO_TESTS_SUPPORT_MENURIG_H
#define ZUVO_TESTS_SUPPORT_MENURIG_H

// Menus driven with pushed keys on the headless rig (links fake_archdep): MenuTest opens them
// without asking for the on-screen keyboard; MenuRig also has the interface ready and a fresh
// temporary folder as the current one, where the file requester starts afresh. The text helpers
// serve any check that walks menu tables.

#include <string>

#include "support/uitest.h"
#include "ui/uimenu.h"

namespace menurig {

// Blanks cut from both ends.
inline std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) {
        return "";
    }
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The entry of a table by its text; a missing one fails the test and gives null.
inline ui_menu_entry_t *entry(ui_menu_entry_t *menu, const std::string &text)
{
    for (; menu != nullptr && menu->string != nullptr; menu++) {
        if (text == menu->string) {
            return menu;
        }
    }
    ADD_FAILURE() << "no entry \"" << text << "\"";
    return nullptr;
}

// The table of the submenu entry with the text; null when missing.
inline ui_menu_entry_t *submenu(ui_menu_entry_t *menu, const std::string &text)
{
    ui_menu_entry_t *e = entry(menu, text);
    return e != nullptr ? static_cast<ui_menu_entry_t *>(e->data) : nullptr;
}

}  // namespace menurig

class MenuTest : public UiTest {
public:
    void SetUp() override;
    void TearDown() override;
};

class MenuRig : public MenuTest {
public:
    std::string start, root;

    void SetUp() override;
    void TearDown() override;
    // A name typed at the save requester's "<enter filename>".
    static void type_name(const std::string &name);
};

#endif
