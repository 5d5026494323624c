#ifndef ZUVO_TESTS_SUPPORT_MENURIG_H
#define ZUVO_TESTS_SUPPORT_MENURIG_H

// Menus driven with pushed keys on the headless rig (links fake_archdep): MenuTest opens them
// without asking for the on-screen keyboard; MenuRig also has the interface ready and a fresh
// temporary folder as the current one, where the file requester starts afresh.

#include <string>

#include "support/uitest.h"
#include "ui/uimenu.h"

namespace menurig {

// Blanks cut from both ends.
std::string trim(const std::string &s);
// The table of the submenu entry with the text; a missing one fails the test and gives null.
ui_menu_entry_t *submenu(ui_menu_entry_t *menu, const std::string &text);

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
