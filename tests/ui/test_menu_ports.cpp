// The menus of what plugs into the ports, chosen with keys on the headless rig: key sets taken
// from a key press (and left alone without one), the label of a joystick mapping, mouse and
// light-pen choices, and the printer output files' titles.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "c64/joystick.h"
#include "c64/lightpen.h"
#include "c64/mouse.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/uimenu.h"

namespace {

// The printer's output files, which the printers will register once they exist.
char *device_files[3];

// The row's last field arrives as param and is a slot number cast to a pointer, not an address. It
// must match the device_files slot named in the same row, or a set would land in another device's
// string.
int set_device_file(const char *v, void *param)
{
    return util_string_set(&device_files[(intptr_t)param], v);
}

const resource_string_t printer_rows[] = {
    { "PrinterTextDevice1", "print.dump", RES_EVENT_NO, nullptr, &device_files[0], set_device_file, (void *)0 },
    { "PrinterTextDevice2", "/dev/null", RES_EVENT_NO, nullptr, &device_files[1], set_device_file, (void *)1 },
    { "PrinterTextDevice3", "|lpr", RES_EVENT_NO, nullptr, &device_files[2], set_device_file, (void *)2 },
    RESOURCE_STRING_LIST_END
};

using menurig::entry;
using menurig::submenu;

class PortMenus : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_EQ(joystick_init_resources(), 0);
        ASSERT_EQ(mouse_resources_init(), 0);
        ASSERT_EQ(lightpen_resources_init(), 0);
        ASSERT_EQ(resources_register_string(printer_rows), 0);
        // Comes after every registration, so that all these settings, the printer file names
        // included, begin at their defaults.
        resources_set_defaults();
    }

    void TearDown() override
    {
        MenuTest::TearDown();
        // The strings belong to this file and outlive the base teardown. The loop variable is a
        // reference so that the null reaches the array; otherwise the next test would start with
        // freed pointers.
        for (char *&f : device_files) {
            lib_free(f);
            f = nullptr;
        }
    }

    static int int_setting(const char *name)
    {
        // Stays in place when the lookup fails, so an unknown name cannot pass for any value
        // expected here.
        int value = -12345;
        resources_get_int(name, &value);
        return value;
    }

};

TEST_F(PortMenus, KeysetTakesTheKeyPressed)
{
    ui_menu_entry_t *keysets = submenu(joystick_menu, "Define keysets");
    ui_menu_entry_t *up = entry(keysets, "Keyset 2 Up");
    // A lone modifier key is a key like any other here.
    push_key(SDLK_RSHIFT);
    // A first argument of 1 activates the entry, which polls for a key, so the key must already be
    // queued. With 0 the callback only returns the text to show. The prompt is still on the grid
    // afterwards and names the setting, not the entry.
    up->callback(1, up->data);
    EXPECT_EQ(int_setting("KeySet2North"), SDLK_RSHIFT);
    EXPECT_EQ(row(0).substr(0, 16), "Polling key for:");
    EXPECT_EQ(row(1).substr(0, 12), "KeySet2North");
    EXPECT_STREQ(up->callback(0, up->data), "right shift");

    ui_menu_entry_t *fire = entry(keysets, "Keyset 1 Fire");
    push_key(SDLK_SPACE);
    fire->callback(1, fire->data);
    EXPECT_EQ(int_setting("KeySet1Fire"), SDLK_SPACE);
    // Storing a key in set 1 must not disturb the one taken for set 2.
    EXPECT_EQ(int_setting("KeySet2North"), SDLK_RSHIFT);

    resources_set_int("KeySet1Fire", -3);
    EXPECT_STREQ(fire->callback(0, fire->data), "?") << "no key has that number";
}

TEST_F(PortMenus, KeysetUnchangedWithoutAKeyInFiveSeconds)
{
    ui_menu_entry_t *left = entry(submenu(joystick_menu, "Define keysets"), "Keyset 1 Left");
    // A known key beforehand makes "unchanged" something that can be checked.
    resources_set_int("KeySet1West", SDLK_a);
    // A joystick button is not a key.
    SDL_Event button{};
    button.type = SDL_JOYBUTTONDOWN;
    SDL_PushEvent(&button);
    // The wait is real time, so this test takes at least five seconds. Only the lower bound is
    // checked, which keeps a slow host from failing it.
    auto start = std::chrono::steady_clock::now();
    left->callback(1, left->data);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(int_setting("KeySet1West"), SDLK_a);
}

TEST_F(PortMenus, MappingLabelsNameThePortAndDirection)
{
    // The extra joysticks continue the port numbers: extra joystick 1 is port 3 and extra joystick
    // 2 is port 4.
    const struct {
        const char *menu, *entry, *label;
    } cases[] = {
        {"Joystick 1 mapping", "Up", "Port 1 Up"},
        {"Joystick 2 mapping", "Fire", "Port 2 Fire"},
        {"Extra joystick 1 mapping", "Left", "Port 3 Left"},
        {"Extra joystick 2 mapping", "Right", "Port 4 Right"},
    };
    SDL_Event button{};
    button.type = SDL_JOYBUTTONDOWN;
    for (const auto &c : cases) {
        ui_menu_entry_t *e = entry(submenu(joystick_menu, c.menu), c.entry);
        // SDL copies the event into its queue, so one struct serves every pass. It is pushed
        // before the callback so that the poll finds it waiting.
        SDL_PushEvent(&button);
        e->callback(1, e->data);
        EXPECT_EQ(row(0).substr(0, 21), "Polling joystick for:") << c.label;
        // One character more than the label is compared, so the label must end there: "Port 1 Up"
        // has 9 characters and the tenth must be a blank.
        EXPECT_EQ(row(1).substr(0, strlen(c.label) + 1), std::string(c.label) + " ") << c.label;
    }
    ui_menu_entry_t *map = entry(submenu(joystick_menu, "Joystick extra options"), "Map");
    SDL_PushEvent(&button);
    map->callback(1, map->data);
    EXPECT_EQ(row(1).substr(0, 4), "Map ");
}

TEST_F(PortMenus, MouseAndLightpenChoices)
{
    // Enable the mouse, then "Paddles" and "Port 2".
    push_keys({SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});
    // Joins the same queue as the keys above. The cursor starts on row 2, six steps down reach
    // "Paddles" on row 8, and four more reach "Port 2" on row 12, which is where the stars are
    // looked for.
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(mouse_menu, "Mouse emulation", 1);
    EXPECT_EQ(int_setting("Mouse"), 1);
    EXPECT_EQ(int_setting("Mousetype"), 3);
    EXPECT_EQ(int_setting("Mouseport"), 2);
    // The leading blank shows that the cursor has left this entry.
    EXPECT_EQ(row(2).substr(0, 14), " Enable mouse ");
    EXPECT_NE(row(2).find('*'), std::string::npos);
    EXPECT_NE(row(8).find('*'), std::string::npos) << uitest_dump(grid());
    EXPECT_EQ(row(11).find('*'), std::string::npos);
    EXPECT_NE(row(12).find('*'), std::string::npos);

    // Up from the first entry wraps round to the last, "Stack Light Rifle" on row 9, and Return
    // there stores type 4.
    push_keys({SDLK_UP, SDLK_RETURN, SDLK_ESCAPE});
    sdl_ui_menu_display(lightpen_menu, "Lightpen emulation", 1);
    EXPECT_EQ(int_setting("LightpenType"), 4);
    EXPECT_EQ(row(9).substr(0, 18), ">Stack Light Rifle") << uitest_dump(grid());
    EXPECT_NE(row(9).find('*'), std::string::npos);
}

TEST_F(PortMenus, PrinterFileTitlesNameTheirDevice)
{
    const struct {
        const char *entry, *title, *setting;
    } cases[] = {
        {"Device 1", "Printer device 1 file", "PrinterTextDevice1"},
        {"Device 2", "Printer device 2 file", "PrinterTextDevice2"},
        {"Device 3", "Printer device 3 file", "PrinterTextDevice3"},
    };
    for (const auto &c : cases) {
        ui_menu_entry_t *e = entry(printer_menu, c.entry);
        // The typed letter and the Return that ends the input are queued before the callback opens
        // its prompt.
        push_key('x', 0, 'x');
        push_keys({SDLK_RETURN});
        e->callback(1, e->data);
        bool titled = false;
        // The whole grid is searched, so the test does not depend on the row the title is drawn
        // in.
        for (const std::string &r : grid()) {
            titled = titled || r.find(c.title) != std::string::npos;
        }
        EXPECT_TRUE(titled) << c.entry << uitest_dump(grid());
        const char *value = nullptr;
        resources_get_string(c.setting, &value);
        ASSERT_NE(value, nullptr);
        // Only the last character is compared, so the check holds whether typing extends the old
        // name or replaces it.
        EXPECT_EQ(std::string(value).back(), 'x') << c.entry;
    }
    // Without the printers their settings read as unknown.
    EXPECT_STREQ(entry(printer_menu, "Printer #4 enable IEC device")->callback(0, nullptr), "?");
}

}  // namespace
