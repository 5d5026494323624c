// "Settings management" chosen with keys: the settings file saved, restored and loaded with the
// message each shows, a file named in the requester, hotkey files, and the menu keys polled.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "c64/inputhooks.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/test_files.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/sdlkbd.h"
#include "ui/ui.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

using menurig::trim;

// The box may break a message over lines.
bool shows(const std::vector<std::string> &screen, const std::string &text)
{
    std::string all;
    for (std::string r : screen) {
        for (char &c : r) {
            if (c == '\x7f') {
                c = ' ';   // the box's frame
            }
        }
        all += ' ';
        all += trim(r);
    }
    return all.find(text) != std::string::npos;
}

using menurig::entry;

int position(const char *text)
{
    return (int)(entry(settings_manager_menu, text) - settings_manager_menu);
}

class Settings : public MenuRig {
protected:
    int confirm = 0;

    void SetUp() override
    {
        MenuRig::SetUp();
        zuvo_config_file = lib_stralloc((root + "/zuvo.rc").c_str());
    }

    void TearDown() override
    {
        lib_free(zuvo_config_file);
        zuvo_config_file = nullptr;
        MenuRig::TearDown();
    }

    // Chooses the entry (the cursor starts on the first), presses the keys between, dismisses the
    // message box the entry shows and leaves the menu; the screen at the box's key comes back.
    std::vector<std::string> choose(const char *text, std::initializer_list<int> between = {})
    {
        for (int i = 0; i < position(text); i++) {
            push_keys({ SDLK_DOWN });
        }
        push_keys({ SDLK_RETURN });
        for (int k : between) {
            push_key(k, 0, k < 128 ? k : 0);
        }
        push_keys({ SDLK_RETURN, SDLK_ESCAPE });
        uitest_screens.clear();
        sdl_ui_menu_display(settings_manager_menu, "Settings management", 1);
        EXPECT_GE(uitest_screens.size(), 2u);
        return uitest_screens.size() >= 2 ? uitest_screens[uitest_screens.size() - 2]
                                          : std::vector<std::string>(25);
    }

    int get(const char *name)
    {
        int v = -1;
        resources_get_int(name, &v);
        return v;
    }
};

TEST_F(Settings, SaveRestoreLoad)
{
    resources_set_int("ConfirmOnExit", 1);
    std::vector<std::string> box = choose("Save current settings");
    EXPECT_TRUE(shows(box, "Settings saved.")) << uitest_dump(box);
    EXPECT_NE(read_file(root + "/zuvo.rc").find("ConfirmOnExit=1"), std::string::npos);

    box = choose("Restore default settings");
    EXPECT_TRUE(shows(box, "Default settings restored.")) << uitest_dump(box);
    EXPECT_EQ(get("ConfirmOnExit"), 0);

    box = choose("Load settings");
    EXPECT_TRUE(shows(box, "Settings loaded.")) << uitest_dump(box);
    EXPECT_EQ(get("ConfirmOnExit"), 1);

    // A settings file in a folder that is not there.
    lib_free(zuvo_config_file);
    zuvo_config_file = lib_stralloc((root + "/none/zuvo.rc").c_str());
    box = choose("Save current settings");
    EXPECT_TRUE(shows(box, "Cannot save current settings.")) << uitest_dump(box);
    box = choose("Load settings");
    EXPECT_TRUE(shows(box, "Cannot load settings.")) << uitest_dump(box);
}

TEST_F(Settings, SaveToAndLoadFromANamedFile)
{
    resources_set_int("SaveResourcesOnExit", 1);
    // "<enter filename>" and the name.
    std::vector<std::string> box =
        choose("Save current settings to", { SDLK_RETURN, 'm', 'y', '.', 'r', 'c', SDLK_RETURN });
    EXPECT_TRUE(shows(box, "Settings saved.")) << uitest_dump(box);
    EXPECT_NE(read_file(root + "/my.rc").find("SaveResourcesOnExit=1"), std::string::npos);

    resources_set_int("SaveResourcesOnExit", 0);
    // The requester lists folders first: the file is the first entry after ".." here.
    box = choose("Load settings from", { SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN });
    EXPECT_TRUE(shows(box, "Settings loaded.")) << uitest_dump(box);
    EXPECT_EQ(get("SaveResourcesOnExit"), 1);
}

TEST_F(Settings, HotkeyFiles)
{
    ASSERT_EQ(sdlkbd_init_resources(), 0);
    const std::string file = root + "/hotkeys";
    resources_set_string("HotkeyFile", file.c_str());
    kbd_arch_init();
    std::vector<std::string> box = choose("Save hotkeys");
    EXPECT_TRUE(shows(box, "Hotkeys saved.")) << uitest_dump(box);
    EXPECT_TRUE(std::filesystem::exists(file));
    box = choose("Load hotkeys");
    EXPECT_TRUE(shows(box, "Hotkeys loaded.")) << uitest_dump(box);

    resources_set_string("HotkeyFile", (root + "/none/hotkeys").c_str());
    box = choose("Save hotkeys");
    EXPECT_TRUE(shows(box, "Cannot save hotkeys.")) << uitest_dump(box);
    box = choose("Load hotkeys");
    EXPECT_TRUE(shows(box, "Cannot load hotkeys.")) << uitest_dump(box);
}

TEST_F(Settings, DefineUiKeys)
{
    ui_menu_entry_t *keys = static_cast<ui_menu_entry_t *>(entry(settings_manager_menu, "Define UI keys")->data);
    ui_menu_entry_t *up = entry(keys, "Menu up");
    ASSERT_NE(up, nullptr);
    EXPECT_STREQ(up->callback(0, up->data), "up");

    // A key press, modifier keys too, is the new key.
    push_key(SDLK_q);
    up->callback(1, up->data);
    EXPECT_EQ(get("MenuKeyUp"), SDLK_q);
    EXPECT_STREQ(up->callback(0, up->data), "q");
    push_key(SDLK_LSHIFT);
    up->callback(1, up->data);
    EXPECT_EQ(get("MenuKeyUp"), SDLK_LSHIFT);

    // Five seconds without a key leave it as it was.
    SDL_Event e{};
    while (SDL_PollEvent(&e)) {
    }
    uint32_t t0 = SDL_GetTicks();
    up->callback(1, up->data);
    EXPECT_GE(SDL_GetTicks() - t0, 4900u);
    EXPECT_EQ(get("MenuKeyUp"), SDLK_LSHIFT);

    const char *names[] = { "Activate menu", "Menu up", "Menu down", "Menu left", "Menu right",
                            "Menu select", "Menu cancel", "Menu exit", "Menu map" };
    for (size_t i = 0; i < std::size(names); i++) {
        EXPECT_STREQ(keys[i].string, names[i]);
    }
    EXPECT_EQ(keys[std::size(names)].string, nullptr);
    EXPECT_STREQ(keys[0].callback(0, keys[0].data), "f12");
}

}  // namespace
