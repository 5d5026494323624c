// The C64 menu tree as a user walks it on the headless rig: the root's entries and actions, the
// machine, video and speed menus with their right-hand texts, and the settings their entries
// change. The settings are plain ones of the test, so only the menus are under test.
// links fake_uikeys in place of zuvo_ui
// links fake_archdep in place of zuvo_frame
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "support/fakes.h"
#include "support/menurig.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/ui.h"
#include "ui/uimenu.h"

namespace {

using screen_t = std::vector<std::string>;

// name, factory value; the variables live in the map below.
const std::vector<std::pair<const char *, int>> int_settings = {
    // the model and what it is made of: a C64 PAL
    {"MachineVideoStandard", -1}, {"CIA1Model", 0}, {"CIA2Model", 0}, {"VICIINewLuminances", 1},
    {"SidEngine", 1}, {"SidModel", 0},
    {"RAMInitStartValue", 0}, {"RAMInitValueInvert", 64}, {"RAMInitPatternInvert", 0},
    {"C64_256K", 0}, {"C64_256Kbase", 0xdf80}, {"DIGIMAXbase", 0xdd00}, {"PLUS60K", 0},
    {"PLUS60Kbase", 0xd100}, {"PLUS256K", 0},
    {"VICIIDoubleSize", 0}, {"VICIIDoubleScan", 1}, {"VICIIFullscreen", 0}, {"VICIISDLFullscreenMode", 0},
    {"SDLCustomWidth", 800}, {"SDLCustomHeight", 600}, {"SDLLimitMode", 0}, {"VICIIVideoCache", 0},
    {"VICIIBorderMode", 0}, {"ColorGamma", 2200}, {"ColorTint", 1000}, {"ColorSaturation", 1000},
    {"ColorContrast", 1000}, {"ColorBrightness", 1000}, {"PALEmulation", 0}, {"PALScanLineShade", 667},
    {"PALBlur", 500}, {"PALOddLinePhase", 1250}, {"PALOddLineOffset", 750}, {"VICIIScale2x", 0},
    {"VICIIExternalPalette", 0},
    {"WarpMode", 0}, {"RefreshRate", 0}, {"Speed", 100},
};
// Each holds its own name at start.
const char *const string_settings[] = {
    "DosName1541", "DosName1541ii", "DosName1570", "DosName1571", "DosName1581", "DosName2031",
    "DosName2040", "DosName3040", "DosName4040", "DosName1001", "KernalName", "BasicName", "ChargenName",
    "C64_256Kfilename", "PLUS60Kfilename", "PLUS256Kfilename", "VICIIPaletteFile",
};

// Registration hands out addresses of these values, so the container must never move them. A
// std::map keeps its elements in place when others are inserted, which a vector or an unordered
// flat table would not promise.
std::map<std::string, int> ints;
// The texts behind these pointers belong to the map: set_string replaces them and TearDown frees
// them. A name not yet set maps to a null pointer.
std::map<std::string, char *> strings;

// Setter for the integer settings; param is the address of the value in ints. It takes whatever
// comes and reports success, so a limit seen in a test, such as a slider stopping at 4000, comes
// from the menu and not from here.
int set_int(int v, void *param)
{
    *static_cast<int *>(param) = v;
    return 0;
}

// Setter for the text settings; param is the address of the pointer in strings, not the text
// itself, because the pointer has to change with the text.
int set_string(const char *v, void *param)
{
    util_string_set(static_cast<char **>(param), v);
    return 0;
}

int value(const char *name)
{
    // An odd start value that no test expects. If the lookup leaves v alone because the setting is
    // unknown, the comparison fails with a recognisable number instead of passing on a stray 0.
    int v = -12345;
    resources_get_int(name, &v);
    return v;
}

// An entry with nothing to show may return a null pointer, which std::string must not be built
// from. Here it becomes "", so tests can compare such entries like the others.
std::string text(const char *s)
{
    return s != nullptr ? s : "";
}

using menurig::entry;
using menurig::submenu;

// What is shown right of the entry named text on a screen, blanks trimmed; "(no entry)" when
// no row holds it.
std::string right_of(const screen_t &screen, const std::string &name)
{
    // Searches from the top and takes the first match, so the name has to be distinctive on its
    // screen.
    for (const std::string &line : screen) {
        // Column 0 holds the cursor, so names start at column 1. The size test comes first because
        // the blank after the name is read at name.size() + 1: for "255" the row needs at least
        // five characters. That blank keeps "0" from matching "01", but a longer label that goes
        // on after a blank still matches, and its remaining words would be returned.
        if (line.size() > name.size() + 1 && line.compare(1, name.size(), name) == 0
            && line[name.size() + 1] == ' ') {
            std::string rest = line.substr(name.size() + 1);
            size_t a = rest.find_first_not_of(' ');
            size_t b = rest.find_last_not_of(' ');
            // Trims the ends but keeps inner blanks: "   ->  " has a = 3 and b = 4 and gives "->",
            // while "-> 6526  (old)" keeps its two spaces. A row of blanks gives "".
            return a == std::string::npos ? "" : rest.substr(a, b - a + 1);
        }
    }
    // Differs from "" on purpose: a test that expects nothing at the right fails when the row
    // itself is missing.
    return "(no entry)";
}

// Fixture that gives every test freshly registered settings at their factory values and a way to
// play keys into a menu. The value maps and the interrupt status outlive a single test; the
// setting values are put back in SetUp, the interrupt bits are not.
class MenuTree : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // Created once per process and kept, since TearDown does not release it. A test that looks
        // at pending interrupts must therefore clear the bits it cares about first.
        if (maincpu_int_status == nullptr) {
            maincpu_int_status = interrupt_cpu_status_new();
            interrupt_cpu_status_init(maincpu_int_status, nullptr);
        }
        std::vector<resource_int_t> rows;
        for (const auto &[name, factory] : int_settings) {
            // The same address is given twice, as the place the value is read from and as the
            // setter's param, so set_int writes exactly where the setting is read. ints[name]
            // creates the element on first use.
            rows.push_back({name, factory, RES_EVENT_NO, 0, &ints[name], set_int, &ints[name]});
        }
        rows.push_back(RESOURCE_INT_LIST_END);
        // A failed assertion here ends SetUp, and googletest then skips the test body, so no test
        // walks menus whose settings are half registered.
        ASSERT_EQ(resources_register_int(rows.data()), 0);
        std::vector<resource_string_t> srows;
        for (const char *name : string_settings) {
            // The factory value is the setting's own name. A menu entry that shows "KernalName"
            // thereby proves which setting it is tied to.
            srows.push_back({name, name, RES_EVENT_NO, nullptr, &strings[name], set_string, &strings[name]});
        }
        srows.push_back(RESOURCE_STRING_LIST_END);
        ASSERT_EQ(resources_register_string(srows.data()), 0);
        // Must follow both registrations: it replaces null texts and numbers left by an earlier
        // test with the factory values.
        resources_set_defaults();
        // Video calls recorded up to this point do not count; a test that counts calls sees just
        // its own.
        fake_video_calls.clear();
    }

    void TearDown() override
    {
        MenuTest::TearDown();
        // Runs after the base class has finished. The pointers are set to null, but the map
        // elements stay, so the next SetUp hands out the same addresses and starts from no text
        // instead of a freed one.
        for (auto &[name, s] : strings) {
            lib_free(s);
            s = nullptr;
        }
    }

    // Runs the menu with the keys, then Escape unless the menu closes on its own; the screens the
    // user saw as each key was pressed, the last one the screen after all keys.
    static std::vector<screen_t> walk(ui_menu_entry_t *menu, const char *title, std::initializer_list<int> keys,
                                      int *result = nullptr)
    {
        // Clears the recorded screens but not the key queue. Keys a test queued before calling
        // walk are therefore played first, followed by those in keys and then the Escape.
        uitest_screens.clear();
        push_keys(keys);
        push_keys({SDLK_ESCAPE});
        // Plays the whole queue before it returns. Screen k shows the state in which key k was
        // pressed, before that key took effect. With n keys and the closing Escape there are n + 1
        // screens; with no keys at all there is one.
        int r = sdl_ui_menu_display(menu, title, 1);
        if (result != nullptr) {
            *result = r;
        }
        // A menu closed by its entry leaves the Escape queued.
        SDL_Event e;
        // Empties the queue, or the unread Escape would be the first key of the next walk and
        // close its menu at once.
        while (SDL_PollEvent(&e)) {
        }
        // Returned as a copy, so a test may keep these screens while a later walk clears the
        // shared list.
        return uitest_screens;
    }

    // Clears the line of a text input, types s and confirms.
    static void type_line(const std::string &s)
    {
        // Eight presses are plenty for a number such as 100, but a prefilled line longer than
        // eight characters would not be cleared completely.
        for (int i = 0; i < 8; i++) {
            push_keys({SDLK_BACKSPACE});
        }
        // Nothing is typed yet: the characters are queued and are read when a menu runs. Call this
        // after the keys that open the input line and before walk.
        type(s);
        push_keys({SDLK_RETURN});
    }
};

// ---- Root -------------------------------------------------------------------------------------

TEST_F(MenuTree, RootListsItsNineteenEntriesWithArrowsRightOfTheSubmenus)
{
    // The order matters: position i in this table is compared with row i + 2 of the screen.
    const struct {
        const char *text;
        bool submenu;
    } roots[] = {
        {"Autostart image", false}, {"Drive", true}, {"Tape", true}, {"Cartridge", true}, {"Printer", true},
        {"Machine settings", true}, {"Video settings", true}, {"Sound settings", true}, {"Snapshot", true},
        {"Screenshot", true}, {"Speed settings", true}, {"Reset", true}, {"Pause", false},
        {"Monitor", false}, {"Virtual keyboard", false}, {"Statusbar", false}, {"Help", true},
        {"Settings management", true}, {"Quit emulator", false},
    };
    std::vector<screen_t> screens = walk(c64_main_menu, "ZUVO main menu", {});
    ASSERT_EQ(screens.size(), 1u);
    const screen_t &s = screens[0];
    EXPECT_EQ(s[0].substr(0, 14), "ZUVO main menu");
    for (size_t i = 0; i < std::size(roots); i++) {
        // Row 0 is the title and the entries begin at row 2, so the nineteenth, with i = 18,
        // stands in row 20 and row 21 has to be blank.
        const std::string &line = s[i + 2];
        std::string name = roots[i].text;
        EXPECT_EQ(line.substr(1, name.size()), name) << "row " << i + 2;
        EXPECT_EQ(right_of(s, name), roots[i].submenu ? "->" : "") << name;
    }
    EXPECT_EQ(s[21].find_first_not_of(' '), std::string::npos) << "nothing after the last entry";
}

TEST_F(MenuTree, RootActionsStatusbarStaysOpenPauseClosesQuitDeclinedStays)
{
    // Statusbar is the 16th entry: the bar's setting turns on and the menu stays open.
    std::vector<screen_t> screens = walk(c64_main_menu, "ZUVO main menu",
                                         {SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN});
    // Up on the first entry wraps to the last, so four of them go through entries 19, 18 and 17 to
    // 16. The setting is not in this file's tables.
    EXPECT_EQ(value("SDLStatusbar"), 1);
    EXPECT_EQ(right_of(screens.back(), "Statusbar"), "*");

    // Quit asks first; NO keeps the menu.
    resources_set_int("ConfirmOnExit", 1);
    screens = walk(c64_main_menu, "ZUVO main menu", {SDLK_UP, SDLK_RETURN, SDLK_RIGHT, SDLK_RETURN});
    // Screen 0 is the fresh menu, 1 has the cursor on Quit, and 2 is the question as it stood when
    // Right was pressed to move to NO.
    EXPECT_NE(uitest_dump(screens[2]).find("Do you really want to exit?"), std::string::npos)
        << uitest_dump(screens[2]);
    // The cursor in column 0 shows that the menu came back on the entry it was left from, row 20
    // being the nineteenth entry.
    EXPECT_EQ(screens.back()[20].substr(0, 14), ">Quit emulator");

    // Pause closes the interface on its own.
    int closed = 0;
    walk(c64_main_menu, "ZUVO main menu",
         {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN,
          SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN},
         &closed);
    EXPECT_EQ(closed, 1);
    // Twelve Downs and one Return make 13 screens. A fourteenth would mean that the menu had still
    // been open to take the Escape.
    EXPECT_EQ(uitest_screens.size(), 13u) << "the Escape after Pause was never read";
    EXPECT_EQ(ui_emulation_is_paused(), 1);
    // The pause is global state, so it is lifted here; otherwise later tests would start with the
    // emulation paused.
    ui_pause_emulation(0);
}

// ---- Machine settings -------------------------------------------------------------------------

TEST_F(MenuTree, EachModelShowsItsNameAndSetsItsParts)
{
    // One row per entry of the C64 model menu, in menu order, because the row number is also the
    // number of Downs needed to reach it. Both CIAs share the cia value.
    const struct {
        const char *name;
        int video, luma, cia;
        bool sid_8580;
    } models[] = {
        {"C64 PAL", -1, 1, 0, false},     {"C64C PAL", -1, 1, 1, true},   {"C64 old PAL", -1, 0, 0, false},
        {"C64 NTSC", -2, 1, 0, false},    {"C64C NTSC", -2, 1, 1, true},  {"C64 old NTSC", -3, 0, 0, false},
        {"Drean", -4, 1, 0, false},
    };
    // Start each from the model farthest from it, so every part has to change.
    for (size_t i = 0; i < std::size(models); i++) {
        const auto &m = models[i];
        // Gives each part a value the model does not have. For "C64 NTSC" that is video -1,
        // luminances 0, both CIAs 1 and SidModel 1, so a model that forgets to set one of them
        // fails its check.
        resources_set_int("MachineVideoStandard", m.video == -1 ? -2 : -1);
        resources_set_int("VICIINewLuminances", !m.luma);
        resources_set_int("CIA1Model", !m.cia);
        resources_set_int("CIA2Model", !m.cia);
        resources_set_int("SidModel", m.sid_8580 ? 0 : 1);
        // Model settings, C64 model, the i-th model, back to Model settings.
        push_keys({SDLK_RETURN, SDLK_RETURN});
        // These go between the two opening Returns and the Return that walk adds. For i = 2 the
        // full sequence is Return, Return, Down, Down, Return, Backspace, Escape.
        for (size_t d = 0; d < i; d++) {
            push_keys({SDLK_DOWN});
        }
        std::vector<screen_t> screens = walk(machine_menu, "Machine settings", {SDLK_RETURN, SDLK_BACKSPACE});
        EXPECT_EQ(right_of(screens.back(), "C64 model"), std::string("-> ") + m.name) << uitest_dump(screens.back());
        EXPECT_EQ(value("MachineVideoStandard"), m.video) << m.name;
        EXPECT_EQ(value("VICIINewLuminances"), m.luma) << m.name;
        EXPECT_EQ(value("CIA1Model"), m.cia) << m.name;
        EXPECT_EQ(value("CIA2Model"), m.cia) << m.name;
        // Two values of SidModel count as the 8580 kind, 1 and 2, so the test accepts either and
        // prints the value when it fails.
        int sid = value("SidModel");
        EXPECT_EQ(sid == 1 || sid == 2, m.sid_8580) << m.name << ": SidModel " << sid;
    }
}

TEST_F(MenuTree, ModelSettingsShowTheirChoices)
{
    // A C64C PAL.
    resources_set_int("CIA1Model", 1);
    resources_set_int("CIA2Model", 1);
    resources_set_int("SidModel", 1);
    std::vector<screen_t> screens = walk(machine_menu, "Machine settings", {SDLK_RETURN});
    const screen_t &s = screens.back();
    // No setting holds the model; its name follows from the parts. The factory values with both
    // CIAs and the SID at 1 match the C64C PAL row.
    EXPECT_EQ(right_of(s, "C64 model"), "-> C64C PAL");
    EXPECT_EQ(right_of(s, "Video standard"), "-> PAL");
    EXPECT_EQ(right_of(s, "New luminances"), "*");
    // Compared with what the SID menu itself reports, so this test does not depend on the wording
    // of the SID choices.
    EXPECT_EQ(right_of(s, "SID settings"), text(submenu_radio_callback(0, sid_model_menu)));
    EXPECT_EQ(right_of(s, "CIA models"), "");
    EXPECT_EQ(right_of(s, "CIA 1 model"), "-> 6526A (new)");

    // CIA 2 (the last entry, one Up away) as an old 6526: no model has two kinds of CIA.
    screens = walk(machine_menu, "Machine settings", {SDLK_RETURN, SDLK_UP, SDLK_RETURN, SDLK_RETURN, SDLK_BACKSPACE});
    EXPECT_EQ(value("CIA2Model"), 0);
    EXPECT_EQ(right_of(screens.back(), "CIA 2 model"), "-> 6526  (old)");
    // CIA 1 is still 1 while CIA 2 is now 0. The menu shows question marks when the parts fit none
    // of its models.
    EXPECT_EQ(right_of(screens.back(), "C64 model"), "-> ???");

    // The video standard alone: PAL-N makes the PAL machine a Drean.
    resources_set_int("CIA1Model", 0);
    // Back to the parts of a plain C64 PAL, so that the video standard is the one thing separating
    // it from the Drean. Up on the first standard then wraps to PAL-N, the last.
    resources_set_int("CIA2Model", 0);
    resources_set_int("SidModel", 0);
    screens = walk(machine_menu, "Machine settings",
                   {SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_UP, SDLK_RETURN, SDLK_BACKSPACE});
    EXPECT_EQ(value("MachineVideoStandard"), -4);
    EXPECT_EQ(right_of(screens.back(), "Video standard"), "-> PAL-N");
    EXPECT_EQ(right_of(screens.back(), "C64 model"), "-> Drean");

    ui_menu_entry_t *model = submenu(machine_menu, "Model settings");
    // Compares addresses: the entry has to lead to the very menu array that is exported, not to
    // another one that looks alike.
    EXPECT_EQ(entry(model, "SID settings")->data, (void *)sid_settings_menu);
    EXPECT_EQ(submenu(machine_menu, "Joystick settings"), joystick_menu);
    EXPECT_EQ(submenu(machine_menu, "Mouse emulation"), mouse_menu);
    EXPECT_EQ(submenu(machine_menu, "Lightpen emulation"), lightpen_menu);
}

TEST_F(MenuTree, RamPatternChoices)
{
    // RAM pattern settings; "255"; the length of constant values, its tenth choice.
    std::vector<screen_t> screens = walk(
        machine_menu, "Machine settings",
        {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_DOWN,
         SDLK_DOWN, SDLK_RETURN, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN, SDLK_BACKSPACE});
    EXPECT_EQ(value("RAMInitStartValue"), 255);
    // The list of lengths opens on its first choice, and three Ups wrap through the twelfth and
    // eleventh to the tenth, 256.
    EXPECT_EQ(value("RAMInitValueInvert"), 256);
    const screen_t &s = screens.back();
    EXPECT_EQ(right_of(s, "255"), "*");
    EXPECT_EQ(right_of(s, "0"), "");
    EXPECT_EQ(right_of(s, "Lenght of constant values"), "-> 256");
    EXPECT_EQ(right_of(s, "Lenght of constant pattern"), "-> 0");

    // Every length choice sets its own number.
    ui_menu_entry_t *lengths = submenu(submenu(machine_menu, "RAM pattern settings"), "Lenght of constant pattern");
    int count = 0;
    // Menu arrays end with an entry whose string is null. A callback called with 1 acts as if the
    // entry were chosen; called with 0 it just returns the text for the right side.
    for (ui_menu_entry_t *e = lengths; e->string != nullptr; e++, count++) {
        e->callback(1, e->data);
        EXPECT_EQ(value("RAMInitPatternInvert"), atoi(e->string)) << e->string;
        EXPECT_EQ(text(submenu_radio_callback(0, lengths)), std::string("-> ") + e->string);
    }
    // Makes sure the loop really went through the list; an empty one would otherwise pass without
    // a single check.
    EXPECT_EQ(count, 12);
}

TEST_F(MenuTree, ExpansionBaseAddressesSetTheAddressTheyShow)
{
    const struct {
        const char *menu, *setting;
        int count;
    } cases[] = {
        {"256K settings", "C64_256Kbase", 4}, {"DigiMAX settings", "DIGIMAXbase", 17},
        {"PLUS60K settings", "PLUS60Kbase", 2},
    };
    for (const auto &c : cases) {
        int count = 0;
        for (ui_menu_entry_t *e = submenu(machine_menu, c.menu); e->string != nullptr; e++) {
            // These menus also hold entries that do not pick an address, such as the image file,
            // and those must be neither activated nor counted.
            if (e->type != MENU_ENTRY_RESOURCE_RADIO) {
                continue;
            }
            count++;
            e->callback(1, e->data);
            char shown[16];
            // The label is the address in four upper-case hex digits: 0xdf80 becomes "$DF80". The
            // exception is 0xdd00, which is labelled "Userport".
            snprintf(shown, sizeof shown, "$%04X", value(c.setting));
            EXPECT_EQ(std::string(e->string), value(c.setting) == 0xdd00 ? "Userport" : shown) << c.menu;
            EXPECT_EQ(text(e->callback(0, e->data)), "*") << e->string;
        }
        EXPECT_EQ(count, c.count) << c.menu;
    }
    // The DigiMAX's own switch belongs to the cartridges, which this build lacks.
    std::vector<screen_t> screens = walk(machine_menu, "Machine settings", {SDLK_UP, SDLK_UP, SDLK_UP, SDLK_RETURN});
    // A question mark is shown for a switch whose setting is not registered. The loop above chose
    // every address in turn, which leaves the DigiMAX on the last one.
    EXPECT_EQ(right_of(screens.back(), "Enable DigiMAX"), "?");
    EXPECT_EQ(right_of(screens.back(), "Userport"), "") << "the last choice was $DFE0";
    EXPECT_EQ(right_of(screens.back(), "$DFE0"), "*");
}

TEST_F(MenuTree, FileEntriesShowTheirSettingAndStoreTheChosenPath)
{
    // Paths with fewer than three steps are filled up with null pointers, which end the descent
    // below.
    const struct {
        const char *path[3];
        const char *setting;
    } files[] = {
        {{"ROM settings", "Drive ROMs", "1541 ROM file"}, "DosName1541"},
        {{"ROM settings", "Drive ROMs", "1541-II ROM file"}, "DosName1541ii"},
        {{"ROM settings", "Drive ROMs", "1570 ROM file"}, "DosName1570"},
        {{"ROM settings", "Drive ROMs", "1571 ROM file"}, "DosName1571"},
        {{"ROM settings", "Drive ROMs", "1581 ROM file"}, "DosName1581"},
        {{"ROM settings", "Drive ROMs", "2031 ROM file"}, "DosName2031"},
        {{"ROM settings", "Drive ROMs", "2040 ROM file"}, "DosName2040"},
        {{"ROM settings", "Drive ROMs", "3040 ROM file"}, "DosName3040"},
        {{"ROM settings", "Drive ROMs", "4040 ROM file"}, "DosName4040"},
        {{"ROM settings", "Drive ROMs", "1001 ROM file"}, "DosName1001"},
        {{"ROM settings", "Kernal"}, "KernalName"},
        {{"ROM settings", "Basic"}, "BasicName"},
        {{"ROM settings", "Chargen"}, "ChargenName"},
        {{"256K settings", "C64 256K image file"}, "C64_256Kfilename"},
        {{"PLUS60K settings", "PLUS60K image file"}, "PLUS60Kfilename"},
        {{"PLUS256K settings", "PLUS256K image file"}, "PLUS256Kfilename"},
    };
    for (const auto &f : files) {
        ui_menu_entry_t *menu = machine_menu;
        ui_menu_entry_t *e = nullptr;
        for (const char *step : f.path) {
            if (step == nullptr) {
                break;
            }
            e = entry(menu, step);
            // Taken as the next menu to search. After the last step this is no menu at all, but
            // the loop ends before it is used.
            menu = static_cast<ui_menu_entry_t *>(e->data);
        }
        // Each text setting still holds its own name here, so an entry wired to the wrong ROM
        // shows another name.
        EXPECT_EQ(text(e->callback(0, e->data)), f.setting) << e->string;
    }

    // ROM settings, Kernal: the requester's own title, then a name typed in.
    push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN, SDLK_UP, SDLK_UP, SDLK_UP,
               SDLK_RETURN, SDLK_RETURN});
    // Queued apart from the keys above because walk takes key codes and not text; the walk that
    // follows gets no keys of its own.
    type_line("/roms/kernal-2");
    std::vector<screen_t> screens = walk(machine_menu, "Machine settings", {});
    // Five Downs, a Return, three Ups and a Return are ten keys, so screen 10 is the requester as
    // the second of the two last Returns was pressed.
    EXPECT_EQ(screens[10][0].substr(0, 23), "Select kernal ROM image") << uitest_dump(screens[10]);
    EXPECT_STREQ(strings["KernalName"], "/roms/kernal-2");
    EXPECT_EQ(right_of(screens.back(), "Kernal"), "/roms/kernal-2");
}

// ---- Video settings ---------------------------------------------------------------------------

TEST_F(MenuTree, VideoTogglesRadiosAndRestoreWindowSize)
{
    // Size settings: double size; back; Restore window size.
    std::vector<screen_t> screens
        = walk(video_menu, "Video settings", {SDLK_RETURN, SDLK_RETURN, SDLK_BACKSPACE, SDLK_DOWN, SDLK_RETURN});
    EXPECT_EQ(value("VICIIDoubleSize"), 1);
    // Screen 2 is the size menu after the toggle, seen as Backspace was pressed. The remaining
    // rows there show untouched factory values.
    EXPECT_EQ(right_of(screens[2], "Double size"), "*");
    EXPECT_EQ(right_of(screens[2], "Double scan"), "*");
    EXPECT_EQ(right_of(screens[2], "Width"), "800");
    EXPECT_EQ(right_of(screens[2], "Automatic"), "*");
    EXPECT_EQ(right_of(screens[2], "Off"), "*");
    // Exactly one call also means that switching the double size did not resize the window by
    // itself; the Restore entry did.
    ASSERT_EQ(fake_video_count("sdl_video_resize"), 1);
    for (const fake_video_call_t &c : fake_video_calls) {
        if (c.name == "sdl_video_resize") {
            EXPECT_EQ(c.args, (std::vector<long>{0, 0})) << "the canvas's own size";
        }
    }
    EXPECT_EQ(screens.back()[3].substr(0, 20), ">Restore window size") << "the menu stays open";

    // The border mode: Debug.
    const screen_t &top = screens.back();
    // top refers into screens, so screens must not be assigned again while it is in use.
    EXPECT_EQ(right_of(top, "VICII border mode"), "-> Normal");
    EXPECT_EQ(right_of(top, "Color controls"), "->");
    EXPECT_EQ(right_of(top, "External palette file"), "VICIIPaletteFile");
    ui_menu_entry_t *border = submenu(video_menu, "VICII border mode");
    entry(border, "Debug")->callback(1, entry(border, "Debug")->data);
    EXPECT_EQ(value("VICIIBorderMode"), 2);
    EXPECT_EQ(text(submenu_radio_callback(0, border)), "-> Debug");
}

TEST_F(MenuTree, SlidersHaveTheirTitlesAndRanges)
{
    const struct {
        const char *menu, *name, *setting, *title;
        int maximum;
    } sliders[] = {
        {"Color controls", "Gamma", "ColorGamma", "Set gamma (0-4000)", 4000},
        {"Color controls", "Tint", "ColorTint", "Set tint (0-2000)", 2000},
        {"Color controls", "Saturation", "ColorSaturation", "Set saturation (0-2000)", 2000},
        {"Color controls", "Contrast", "ColorContrast", "Set contrast (0-2000)", 2000},
        {"Color controls", "Brightness", "ColorBrightness", "Set brightness (0-2000)", 2000},
        {"CRT emulation controls", "Scanline shade", "PALScanLineShade", "Set PAL shade (0-1000)", 1000},
        {"CRT emulation controls", "Blur", "PALBlur", "Set PAL blur (0-1000)", 1000},
        {"CRT emulation controls", "Oddline phase", "PALOddLinePhase", "Set PAL oddline phase (0-2000)", 2000},
        {"CRT emulation controls", "Oddline offset", "PALOddLineOffset", "Set PAL oddline offset (0-2000)", 2000},
    };
    for (const auto &s : sliders) {
        ui_menu_entry_t *e = entry(submenu(video_menu, s.menu), s.name);
        // The largest step, far past the top; the first also far below the bottom.
        for (int direction : {SDLK_RIGHT, SDLK_LEFT}) {
            // Going down is tried on the first slider alone. That run starts from the 4000 the
            // Right run left, so ten presses have to cover at least 4000, or 400 a press, to end
            // at 0.
            if (direction == SDLK_LEFT && &s != &sliders[0]) {
                break;
            }
            // The entry is called directly here and not through walk, which would have cleared the
            // screens.
            uitest_screens.clear();
            // Four Downs move to the largest step. All keys must be queued before the callback,
            // because it runs the slider until Return.
            push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN});
            for (int i = 0; i < 10; i++) {
                push_keys({direction});
            }
            push_keys({SDLK_RETURN});
            e->callback(1, e->data);
            EXPECT_EQ(value(s.setting), direction == SDLK_RIGHT ? s.maximum : 0) << s.name;
            EXPECT_EQ(text(e->callback(0, e->data)), std::to_string(value(s.setting)));
        }
        // Ends the test rather than reading a first screen that does not exist.
        ASSERT_FALSE(uitest_screens.empty());
        EXPECT_EQ(uitest_screens[0][0].substr(0, strlen(s.title)), s.title) << uitest_dump(uitest_screens[0]);
    }
}

// ---- Speed settings and Reset -----------------------------------------------------------------

TEST_F(MenuTree, CustomSpeedAndRate)
{
    ui_menu_entry_t *custom_speed = entry(speed_menu, "Custom speed");
    ui_menu_entry_t *custom_rate = entry(speed_menu, "Custom rate");
    // Custom speed shows a text when the value has no fixed choice in the menu. At the factory
    // values both custom entries are therefore blank.
    EXPECT_EQ(text(custom_speed->callback(0, nullptr)), "") << "100% is a choice of its own";
    EXPECT_EQ(text(custom_rate->callback(0, nullptr)), "");

    // The titles, seen with the on-screen keyboard, whose Escape gives up and changes nothing.
    // Custom speed is the last entry, one Up away; Custom rate the tenth.
    fake_require_vkbd = 1;
    std::vector<screen_t> screens = walk(speed_menu, "Speed settings", {SDLK_UP, SDLK_RETURN, SDLK_ESCAPE});
    // The test's own Escape leaves the input, and the one added by walk closes the menu. Screen 2
    // is the input at the moment of the first Escape.
    EXPECT_EQ(screens[2][0].substr(0, 26), "Enter custom maximum speed") << uitest_dump(screens[2]);
    screens = walk(speed_menu, "Speed settings",
                   {SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP,
                    SDLK_RETURN, SDLK_ESCAPE});
    // Ten Ups from the first entry land on the tenth, as nine Downs do further below, which fits a
    // menu of 19 selectable entries. With the Return that makes eleven keys, hence screen 11.
    EXPECT_EQ(screens[11][0].substr(0, 25), "Enter custom refresh rate") << uitest_dump(screens[11]);
    EXPECT_EQ(value("Speed"), 100);
    EXPECT_EQ(value("RefreshRate"), 0);
    // The flag is shared with later tests, and the inputs below are typed without the on-screen
    // keyboard.
    fake_require_vkbd = 0;

    push_keys({SDLK_UP, SDLK_RETURN});
    type_line("150");
    screens = walk(speed_menu, "Speed settings", {});
    EXPECT_EQ(value("Speed"), 150);
    EXPECT_EQ(right_of(screens.back(), "Custom speed"), "150%");
    EXPECT_EQ(right_of(screens.back(), "100%"), "");

    // Not a number: no limit.
    push_keys({SDLK_UP, SDLK_RETURN});
    type_line("abc");
    screens = walk(speed_menu, "Speed settings", {});
    // Text without a number is stored as 0, the same value the "No limit" choice stands for, so
    // that choice gets the star and the custom entry goes blank.
    EXPECT_EQ(value("Speed"), 0);
    EXPECT_EQ(right_of(screens.back(), "No limit"), "*");
    EXPECT_EQ(right_of(screens.back(), "Custom speed"), "");

    // A rate that has a fixed choice shows there, any other at Custom rate. So 7 gives "1/7" at
    // the custom entry, while "0x3" is read as hexadecimal 3 and stars "1/3". A null radio means
    // that no fixed choice is checked.
    const struct {
        const char *typed;
        int rate;
        const char *custom, *radio;
    } rates[] = {{"7", 7, "1/7", nullptr}, {"0x3", 3, "", "1/3"}, {"6", 6, "1/6", nullptr}, {"0", 0, "", "Automatic"}};
    for (const auto &r : rates) {
        // Custom rate is the tenth entry.
        push_keys({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN,
                   SDLK_RETURN});
        // The line starts with the rate left by the previous round, so it has to be cleared before
        // typing.
        type_line(r.typed);
        screens = walk(speed_menu, "Speed settings", {});
        EXPECT_EQ(value("RefreshRate"), r.rate) << r.typed;
        EXPECT_EQ(right_of(screens.back(), "Custom rate"), r.custom) << r.typed;
        if (r.radio != nullptr) {
            EXPECT_EQ(right_of(screens.back(), r.radio), "*") << r.typed;
        }
    }

    screens = walk(speed_menu, "Speed settings", {SDLK_RETURN});
    EXPECT_EQ(value("WarpMode"), 1);
    EXPECT_EQ(right_of(screens.back(), "Warp mode"), "*");
}

TEST_F(MenuTree, ResetClosesTheInterfaceAndAsksForTheReset)
{
    // The status is shared by all tests of the process, so a reset still pending from earlier
    // would make the check below pass for nothing.
    maincpu_int_status->global_pending_int &= ~(unsigned int)IK_RESET;
    int closed = 0;
    std::vector<screen_t> screens = walk(reset_menu, "Reset", {SDLK_RETURN}, &closed);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(screens.size(), 1u);
    // The menu just marks the reset as pending; no CPU runs here to carry it out, so the bit is
    // still set afterwards.
    EXPECT_NE(maincpu_int_status->global_pending_int & IK_RESET, 0u);
    EXPECT_EQ(right_of(screens[0], "Drive 11"), "");
    // A drive that is not there: nothing to reset, but the menu closes all the same.
    walk(reset_menu, "Reset", {SDLK_UP, SDLK_RETURN}, &closed);
    // closed already held 1, but walk overwrites it on each call, so this is the result of the
    // second walk.
    EXPECT_EQ(closed, 1);
}

}  // namespace
