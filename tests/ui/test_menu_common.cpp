// The common entry callbacks against settings of a test's own: toggles and radios (integer and
// text), numbers typed in any base, the slider that writes only a change, and the right-hand
// text of a submenu of choices.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <string>

#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "ui/menu_common.h"
#include "ui/uimenu.h"

namespace {

int flag_value, level_value, level_writes;
char *mode_value;

int set_flag(int v, void *)
{
    flag_value = v;
    return 0;
}

int set_level(int v, void *)
{
    level_value = v;
    level_writes++;
    return 0;
}

int stuck_value;

// Takes any value without complaint and keeps 0, as a setting does that refuses softly.
int set_stuck(int, void *)
{
    return 0;
}

int set_mode(const char *v, void *)
{
    return util_string_set(&mode_value, v);
}

const resource_int_t int_rows[] = {
    { "TestFlag", 0, RES_EVENT_NO, 0, &flag_value, set_flag, nullptr },
    { "TestLevel", 5, RES_EVENT_NO, 0, &level_value, set_level, nullptr },
    { "TestStuck", 0, RES_EVENT_NO, 0, &stuck_value, set_stuck, nullptr },
    RESOURCE_INT_LIST_END
};
const resource_string_t string_rows[] = {
    { "TestMode", "sdl", RES_EVENT_NO, nullptr, &mode_value, set_mode, nullptr },
    RESOURCE_STRING_LIST_END
};

UI_MENU_DEFINE_TOGGLE(TestFlag)
UI_MENU_DEFINE_TOGGLE(NoSuchSetting)
UI_MENU_DEFINE_TOGGLE(TestStuck)
UI_MENU_DEFINE_RADIO(TestLevel)
UI_MENU_DEFINE_RADIO(TestMode)
UI_MENU_DEFINE_INT(TestLevel)
UI_MENU_DEFINE_SLIDER(TestLevel, 0, 20)

ui_menu_entry_t level_menu[] = {
    MENU_HEADING("Levels"),
    { "Low", MENU_ENTRY_RESOURCE_RADIO, radio_TestLevel_callback, MENU_INT(1) },
    { "High", MENU_ENTRY_RESOURCE_RADIO, radio_TestLevel_callback, MENU_INT(9) },
    SDL_MENU_LIST_END
};

std::string text(const char *s)
{
    return s != nullptr ? s : "(none)";
}

class MenuCommon : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(resources_register_int(int_rows), 0);
        ASSERT_EQ(resources_register_string(string_rows), 0);
        resources_set_defaults();
        level_writes = 0;
    }

    void TearDown() override
    {
        MenuTest::TearDown();
        lib_free(mode_value);
        mode_value = nullptr;
    }
};

TEST_F(MenuCommon, TogglesAndRadios)
{
    EXPECT_EQ(text(toggle_TestFlag_callback(0, nullptr)), "(none)");
    EXPECT_EQ(text(toggle_TestFlag_callback(1, nullptr)), "*");
    EXPECT_EQ(flag_value, 1);
    EXPECT_EQ(text(toggle_TestFlag_callback(0, nullptr)), "*");
    // A setting that does not exist reads "?" whether chosen or not.
    EXPECT_EQ(text(toggle_NoSuchSetting_callback(1, nullptr)), "?");
    // What the setting holds afterwards is shown, not what was asked for.
    EXPECT_EQ(text(toggle_TestStuck_callback(1, nullptr)), "(none)");

    EXPECT_EQ(text(radio_TestLevel_callback(0, MENU_INT(5))), "*");
    EXPECT_EQ(text(radio_TestLevel_callback(1, MENU_INT(9))), "(none)");
    EXPECT_EQ(level_value, 9);
    EXPECT_EQ(text(radio_TestLevel_callback(0, MENU_INT(5))), "(none)");

    EXPECT_EQ(text(radio_TestMode_callback(0, (void *)"sdl")), "*");
    EXPECT_EQ(text(radio_TestMode_callback(0, (void *)"sd")), "(none)") << "texts compare whole";
    radio_TestMode_callback(1, (void *)"dummy");
    EXPECT_STREQ(mode_value, "dummy");
}

TEST_F(MenuCommon, SubmenuOfChoicesNamesTheChosenEntry)
{
    EXPECT_EQ(text(submenu_radio_callback(0, level_menu)), "-> ???");
    level_menu[2].callback(1, level_menu[2].data);
    EXPECT_EQ(text(submenu_radio_callback(0, level_menu)), "-> High");
}

TEST_F(MenuCommon, NumbersTypedInAnyBase)
{
    EXPECT_EQ(text(int_TestLevel_callback(0, (void *)"Set level")), "5");
    const struct {
        const char *typed;
        int value;
    } cases[] = {{"0x10", 16}, {"010", 8}, {"12", 12}, {"abc", 0}};
    for (const auto &c : cases) {
        push_keys({SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE});
        type(c.typed);
        push_keys({SDLK_RETURN});
        int_TestLevel_callback(1, (void *)"Set level");
        EXPECT_EQ(level_value, c.value) << c.typed;
    }
}

TEST_F(MenuCommon, SliderWritesOnlyAChangedValue)
{
    push_keys({SDLK_RETURN});
    slider_TestLevel_callback(1, (void *)"Set level (0-20)");
    EXPECT_EQ(level_writes, 0);
    push_keys({SDLK_RIGHT, SDLK_RETURN});
    slider_TestLevel_callback(1, (void *)"Set level (0-20)");
    EXPECT_EQ(level_writes, 1);
    EXPECT_EQ(level_value, 6);
    EXPECT_EQ(text(slider_TestLevel_callback(0, nullptr)), "6");
}

}  // namespace
