// Host joysticks on a fake host: what axes, hats and buttons do in the machine and in the menus,
// the default mapping, the repeat of a held direction, the map file, the single mappings and the
// polling dialog.
// links fake_hostjoy in place of zuvo_ui
// links fake_c64input in place of zuvo_c64
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "c64/inputhooks.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fakes.h"
#include "support/file_limit.h"
#include "support/test_files.h"
#include "ui/sdljoy.h"
#include "ui/sdlkbd.h"
#include "ui/ui.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Sum of the activations seen by count_fired(); a test sets it to 0 before it counts.
int fired;
// Menu callback for the entries below. It adds the argument instead of counting calls, so a call
// with activated 0 leaves the sum alone.
const char *count_fired(int activated, void *)
{
    fired += activated;
    return nullptr;
}

ui_menu_entry_t drive_menu[] = {
    {"Unit 8", MENU_ENTRY_OTHER, count_fired, nullptr},
    SDL_MENU_LIST_END
};
// Gives the three kinds of target for a hotkey: a top-level entry with the path "Pause", one
// inside a submenu with the path "Drive&Unit 8", and a nameless text entry that has no path.
ui_menu_entry_t root_menu[] = {
    {"Pause", MENU_ENTRY_OTHER, count_fired, nullptr},
    {"Drive", MENU_ENTRY_SUBMENU, nullptr, drive_menu},
    {"", MENU_ENTRY_TEXT, nullptr, nullptr},
    SDL_MENU_LIST_END
};

using calls_t = std::vector<fake_input_call_t>;

// The expected record of a press. The bits are 1 up, 2 down, 4 left, 8 right and 16 fire, and port
// counts from 1, while the map file counts ports from 0.
fake_input_call_t joy_or(int port, int bits)
{
    return {"joy_or", port, bits, 0, 0};
}

// The expected record of a release: the mask clears the released bit and keeps the others, so
// letting go of right (8) is 0xf7 and letting go of fire (16) is 0xef.
fake_input_call_t joy_and(int port, int mask)
{
    return {"joy_and", port, mask, 0, 0};
}

// The event is zeroed before it is filled, as in the two builders below, because the polling test
// compares whole events byte by byte.
SDL_Event axis_event(int axis, int value, int which = 0)
{
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.type = SDL_JOYAXISMOTION;
    e.jaxis.which = (Uint8)which;
    e.jaxis.axis = (Uint8)axis;
    e.jaxis.value = (Sint16)value;
    return e;
}

// The joystick number stays 0. value is the hat's full position, so a diagonal has two direction
// bits set.
SDL_Event hat_event(int hat, int value)
{
    SDL_Event e{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.type = SDL_JOYHATMOTION;
    e.jhat.hat = (Uint8)hat;
    e.jhat.value = (Uint8)value;
    return e;
}

// With down false it builds the release, which selects no entry in the mapping calls and is passed
// over by the polling dialog.
SDL_Event button_event(int button, bool down = true)
{
    SDL_Event e{};
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.type = e.type;
    e.jbutton.button = (Uint8)button;
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Fixture with a fake host and a fake machine input. Tests feed events straight to the sdljoy
// functions, read what reached the machine with take_calls(), and look at the mapping through
// dump() and line_of(). SetUp starts no joysticks; a test does that with init().
class Joy : public testing::Test {
protected:
    // Temporary folder of one test. dump() and load() write dump.zjm and map.zjm here, and
    // TearDown removes the whole folder.
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zuvo-sdljoy-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Made once and then kept for the tests that follow, since TearDown does not free it.
        if (maincpu_int_status == nullptr) {
            maincpu_int_status = interrupt_cpu_status_new();
            interrupt_cpu_status_init(maincpu_int_status, nullptr);
        }
        resources_init("C64");
        ASSERT_EQ(joystick_arch_init_resources(), 0);
        resources_set_defaults();
        log_set_logfile_name("-", nullptr);
        log_init();
        sdl_ui_set_main_menu(root_menu);
        sdl_menu_state = 0;
        sdl_vkbd_state = 0;
        fake_hostjoy_init_fails = false;
        // The fields are name, axes, buttons, hats, balls, the resting values of the axes, and
        // whether the joystick can be opened. Tests replace the list before they call init().
        fake_joysticks = {{"Pad", 2, 4, 1, 0, {}, true}};
        // No user's map file takes part.
        CaptureStdout();
        // The name is kept although there is no such file; start-up then tries it and logs the
        // warning that StartUpLogsAndBuildsTheDefaultMapping expects.
        resources_set_string("JoyMapFile", (dir + "/none.zjm").c_str());
        GetCapturedStdout();
        // Device 4 is the host joystick. With another device on a port, the events below would
        // reach nothing there.
        resources_set_int("JoyDevice1", 4);
        resources_set_int("JoyDevice2", 4);
    }

    void TearDown() override
    {
        // Closing comes first, so that the count after it shows whether each joystick opened by
        // the fake host was closed again.
        joystick_close();
        EXPECT_EQ(fake_hostjoy_open_count, 0);
        resources_shutdown();
        joystick_arch_resources_shutdown();
        sdlkbd_resources_shutdown();
        SDL_Quit();
        std::filesystem::remove_all(dir);
    }

    // Starts the joysticks; the log lines it wrote.
    std::string init(int *result = nullptr)
    {
        // Calling it again within a test restores the default mapping and the resting state, which
        // the table tests rely on between their cases.
        CaptureStdout();
        int r = joy_arch_init(nullptr);
        if (result != nullptr) {
            *result = r;
        }
        // Drops whatever start-up sent to the machine, so that the first take_calls() of a test
        // holds only its own events.
        fake_input_calls.clear();
        return GetCapturedStdout();
    }

    // Writes the current mapping to a file and reads it back. The tests see the mapping only in
    // this form.
    std::string dump(void)
    {
        std::string path = dir + "/dump.zjm";
        EXPECT_EQ(joy_arch_mapping_dump(path.c_str()), 0);
        return read_file(path);
    }

    // Loads text as a map file; the log lines after the loading message.
    std::string load(const std::string &text, int *result = nullptr)
    {
        std::string path = dir + "/map.zjm";
        EXPECT_TRUE(write_file(path, text));
        CaptureStdout();
        int r = joy_arch_mapping_load(path.c_str());
        std::string out = GetCapturedStdout();
        if (result != nullptr) {
            *result = r;
        }
        // rfind() with position 0 matches only at the very start, so the loading message has to be
        // the first thing logged.
        std::string loading = "SDLJoystick: Loading joystick map `" + path + "'.\n";
        EXPECT_EQ(out.rfind(loading, 0), 0u) << out;
        // The cut is limited to the length of the log, because substr() throws when its start lies
        // past the end. A missing message is then just a failed check.
        return out.substr(std::min(out.size(), loading.size()));
    }

    // The dump's line of one entry.
    std::string line_of(int type, int index)
    {
        std::string text = dump();
        // Looks at joystick 0 only. The line end in front ties the match to the start of a line,
        // and the space behind keeps index 1 from matching 10.
        std::string head = "\n0 " + std::to_string(type) + " " + std::to_string(index) + " ";
        size_t at = text.find(head);
        // An empty result means that the dump has no line for this input.
        if (at == std::string::npos) {
            return "";
        }
        // The search starts behind the leading line end, which would otherwise be found again; the
        // result has neither line end.
        size_t end = text.find('\n', at + 1);
        return text.substr(at + 1, end - at - 1);
    }

    // Hands over the recorded calls and empties the record, so each check sees only what happened
    // since the one before.
    static calls_t take_calls(void)
    {
        calls_t c = fake_input_calls;
        fake_input_calls.clear();
        return c;
    }
};

TEST_F(Joy, StartUpLogsAndBuildsTheDefaultMapping)
{
    // The last joystick cannot be opened. It still counts as found and keeps its place in the map.
    fake_joysticks = {{"Pad", 2, 4, 1, 0, {}, true}, {"Two", 4, 2, 2, 1, {}, true}, {"Broken", 3, 3, 3, 3, {}, false}};
    int result = -1;
    std::string log = init(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, "SDLJoystick: 3 joysticks found\n"
                   "SDLJoystick: Device 0 \"Pad\" (2 axes, 4 buttons, 1 hats, 0 balls)\n"
                   "SDLJoystick: Device 1 \"Two\" (4 axes, 2 buttons, 2 hats, 1 balls)\n"
                   "SDLJoystick: Warning - Couldn't open joystick 2\n"
                   "SDLJoystick: Warning - Failed to open `" + dir + "/none.zjm'.\n");
    EXPECT_GT(fake_hostjoy_events_enabled, 0);

    // Port index: axis pairs, fire buttons and hats alternate, the second joystick the other way.
    std::string text = dump();
    // A line is joystick, input type (0 axis, 1 button, 2 hat, 3 ball), index, action and the
    // action's numbers. An axis has two entries, positive first: "0 0 1 1 1 4" is axis 0 to the
    // negative side, a joystick action on port index 1, left. Entry 4 of joystick 1 is therefore
    // its axis 2. Action 4 opens the menus, action 3 is the map function and action 0 is nothing.
    for (const char *line : {
             "0 0 0 1 1 8", "0 0 1 1 1 4", "0 0 2 1 1 2", "0 0 3 1 1 1",
             "0 1 0 1 1 16", "0 1 1 4", "0 1 2 3", "0 1 3 1 0 16",
             "0 2 0 1 1 1", "0 2 1 1 1 2", "0 2 2 1 1 4", "0 2 3 1 1 8",
             "1 0 0 1 0 8", "1 0 4 1 1 8", "1 0 7 1 1 1", "1 1 0 1 0 16", "1 1 1 4",
             "1 2 0 1 0 1", "1 2 4 1 1 1", "1 3 0 0"}) {
        // Line ends on both sides make this a match of a whole line, not of the beginning of a
        // longer one.
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
    // The joystick that did not open is there under its name, with no inputs.
    const std::string broken = "\n\n# Broken\n\n\n\n\n\n\n";
    EXPECT_EQ(text.substr(text.size() - broken.size()), broken) << text;

    // A device name stays one comment line: it cannot put a mapping into the file.
    fake_joysticks = {{"Evil\n0 1 0 3\r", 0, 1, 0, 0, {}, true}};
    init();
    text = dump();
    EXPECT_NE(text.find("\n# Evil 0 1 0 3 \n"), std::string::npos) << text;
    // Had the name broken the comment line, loading would have read "0 1 0 3" and turned the fire
    // button 0 into the map function.
    load(text);
    EXPECT_EQ(line_of(1, 0), "0 1 0 1 1 16");

    // SetUp clears this flag again, so the failure stays within this test.
    fake_hostjoy_init_fails = true;
    EXPECT_EQ(init(&result), "SDLJoystick: Error - Subsystem init failed!\n");
    EXPECT_EQ(result, -1);
}

TEST_F(Joy, WithoutJoysticksEverythingSucceedsWithoutEffect)
{
    fake_joysticks.clear();
    int result = -1;
    EXPECT_EQ(init(&result), "SDLJoystick: No joysticks found\n");
    EXPECT_EQ(result, 0);
    CaptureStdout();
    // With no joysticks the file is not even tried: no message, and 0 instead of the -1 that
    // MissingFilesTheSettingAndAFailedDump gets.
    EXPECT_EQ(joy_arch_mapping_load((dir + "/missing.zjm").c_str()), 0);
    EXPECT_EQ(joy_arch_mapping_load(nullptr), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(sdljoy_axis_event(0, 0, 30000), 0);
    EXPECT_EQ(sdljoy_button_event(0, 0, 1), 0);
    EXPECT_EQ(sdljoy_hat_event(0, 0, SDL_HAT_UP), 0);
    sdljoy_set_joystick(button_event(0), 0, 16);
    EXPECT_TRUE(fake_input_calls.empty());
    std::string text = dump();
    // "!CLEAR" and two line ends are 8 characters; nothing may follow them, since there is no
    // joystick to list.
    EXPECT_EQ(text.substr(text.size() - 8), "!CLEAR\n\n") << "only the header";
}

TEST_F(Joy, AxisNeedsThresholdPlusFuzzAndFallsBackBelowThresholdMinusFuzz)
{
    init();
    // The steps build on each other. With a threshold of 10000 and a fuzz of 1000, a centred axis
    // must pass 11000 to press, and a held one must drop below 9000 to release. After the release
    // at 8999 the limit is 11000 again, so -11000 does nothing. Crossing straight over releases
    // the old side before it presses the new one.
    struct Step {
        int value;
        calls_t calls;
    } steps[] = {
        {11000, {}},                              // exactly on the limit: no change
        {11001, {joy_or(2, 8)}},
        {9500, {}},                                // still right: the limit is now 9000
        {9000, {}},
        {8999, {joy_and(2, 0xf7)}},
        {-11000, {}},
        {-11001, {joy_or(2, 4)}},
        {11001, {joy_and(2, 0xfb), joy_or(2, 8)}},   // straight across
        {-20000, {joy_and(2, 0xf7), joy_or(2, 4)}},
        {0, {joy_and(2, 0xfb)}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.value);
        // Outside the menus an event gives no menu action, so the result is 0 even when a
        // direction was pressed.
        EXPECT_EQ(sdljoy_axis_event(0, 0, s.value), 0);
        EXPECT_EQ(take_calls(), s.calls);
    }
    // Axis 1 is up and down; axes and joysticks the table lacks are ignored.
    sdljoy_axis_event(0, 1, -32768);
    EXPECT_EQ(take_calls(), calls_t{joy_or(2, 1)});
    EXPECT_EQ(sdljoy_axis_event(0, 2, 30000), 0);
    EXPECT_EQ(sdljoy_axis_event(1, 0, 30000), 0);
    EXPECT_EQ(sdljoy_axis_event(-1, 0, 30000), 0);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Joy, HatPairsPressAndReleaseOnTheirOwn)
{
    init();
    // Each step starts from the hat position of the one before. Up and down are handled before
    // left and right, and within a pair the release comes before the press. Going from left-down
    // to right-up thus clears 2, sets 1, clears 4 and sets 8.
    struct Step {
        const char *what;
        int value;
        calls_t calls;
    } steps[] = {
        {"up", SDL_HAT_UP, {joy_or(2, 1)}},
        {"up again", SDL_HAT_UP, {}},
        {"up-right keeps up", SDL_HAT_RIGHTUP, {joy_or(2, 8)}},
        {"right releases up", SDL_HAT_RIGHT, {joy_and(2, 0xfe)}},
        {"centre releases right", SDL_HAT_CENTERED, {joy_and(2, 0xf7)}},
        {"diagonal from centre presses both", SDL_HAT_LEFTDOWN, {joy_or(2, 2), joy_or(2, 4)}},
        {"across: up replaces down, right replaces left", SDL_HAT_RIGHTUP,
         {joy_and(2, 0xfd), joy_or(2, 1), joy_and(2, 0xfb), joy_or(2, 8)}},
        {"centre", SDL_HAT_CENTERED, {joy_and(2, 0xfe), joy_and(2, 0xf7)}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        sdljoy_hat_event(0, 0, s.value);
        EXPECT_EQ(take_calls(), s.calls);
    }
    // In the menus the result is the last press, left and right over up and down.
    sdl_menu_state = 1;
    // From the centre both up and left are pressed, and the result of the later one, left, is
    // returned. The next step only lets go of left, as up is already held.
    EXPECT_EQ(sdljoy_hat_event(0, 0, SDL_HAT_LEFTUP), MENU_ACTION_LEFT);
    EXPECT_EQ(sdljoy_hat_event(0, 0, SDL_HAT_UP), MENU_ACTION_NONE) << "a release gives nothing";
    EXPECT_EQ(sdljoy_hat_event(0, 0, SDL_HAT_DOWN), MENU_ACTION_DOWN);
    EXPECT_EQ(sdljoy_hat_event(0, 1, SDL_HAT_DOWN), MENU_ACTION_NONE) << "no second hat";
    sdl_menu_state = 0;
}

TEST_F(Joy, ButtonsInTheMachineAndInTheMenus)
{
    init();
    // The pause serves as a probe: opening the menus ends it, which can be checked without a real
    // menu.
    ui_pause_emulation(1);
    EXPECT_EQ(sdljoy_button_event(0, 1, 1), 0);
    EXPECT_FALSE(ui_emulation_is_paused()) << "button 1 opens the menus";
    sdljoy_button_event(0, 1, 0);
    EXPECT_EQ(sdljoy_button_event(0, 2, 1), 0) << "map does nothing outside the menus";
    sdljoy_button_event(0, 0, 1);
    sdljoy_button_event(0, 0, 0);
    sdljoy_button_event(0, 3, 1);
    // Buttons 1 and 2 leave no call here, as their actions do not touch the machine's input.
    // Button 3 acts on port 1, the others of this list on port 2.
    EXPECT_EQ(take_calls(), (calls_t{joy_or(2, 16), joy_and(2, 0xef), joy_or(1, 16)}));

    struct Case {
        // A press in the menus returns its action, and a release returns a number of its own: 15
        // for fire, 16 for cancel and 18 for map. sdl_vkbd_state 1 and 3 treat the buttons as the
        // menus do, while 2 does not and gives 0.
        int menu, vkbd, button, pressed, result;
    } cases[] = {
        {1, 0, 1, 1, MENU_ACTION_CANCEL}, {1, 0, 1, 0, 16}, {1, 0, 0, 1, MENU_ACTION_SELECT},
        {1, 0, 0, 0, 15}, {1, 0, 2, 1, MENU_ACTION_MAP}, {1, 0, 2, 0, 18},
        {0, 1, 1, 1, MENU_ACTION_CANCEL}, {0, 3, 3, 0, 15}, {0, 2, 1, 1, 0},
    };
    for (const Case &c : cases) {
        sdl_menu_state = c.menu;
        sdl_vkbd_state = c.vkbd;
        EXPECT_EQ(sdljoy_button_event(0, c.button, c.pressed), c.result) << c.menu << c.vkbd << c.button << c.pressed;
    }
    sdl_menu_state = sdl_vkbd_state = 0;
    // Discards what the cases may have sent, so that the check below concerns only button 4, the
    // first one the pad lacks.
    take_calls();
    EXPECT_EQ(sdljoy_button_event(0, 4, 1), 0);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Joy, AnAxisRestingOffCentreMapsToNothing)
{
    // Axis 0 rests at 32767, far beyond the press limit. Mapped normally it would hold a direction
    // down without anyone touching it.
    fake_joysticks = {{"Throttle", 2, 0, 0, 0, {32767, 0}, true}};
    std::string log = init();
    const std::string warning = "SDLJoystick: Warning - Axis 0 exceeds threshold, mapping to NONE\n";
    size_t at = log.find(warning);
    ASSERT_NE(at, std::string::npos) << log;
    // Both entries of the axis are dropped, yet the warning comes once for the axis and not once
    // for each entry.
    EXPECT_EQ(log.find("exceeds", at + warning.size()), std::string::npos) << "logged once";
    EXPECT_EQ(line_of(0, 0), "0 0 0 0");
    EXPECT_EQ(line_of(0, 1), "0 0 1 0");
    // Only the axis that rests off centre loses its mapping; entry 2, the positive side of axis 1,
    // still means down on port 2.
    EXPECT_EQ(line_of(0, 2), "0 0 2 1 1 2");
    sdljoy_axis_event(0, 0, -32768);
    sdljoy_axis_event(0, 0, 32767);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Joy, AHeldDirectionRepeatsOnThe31stPollThenEveryFifth)
{
    init();
    sdl_menu_state = 1;
    // A full press and release of fire comes first, so the check below also shows that it leaves
    // nothing behind to repeat.
    sdljoy_button_event(0, 0, 1);
    EXPECT_EQ(sdljoy_button_event(0, 0, 0), 15);
    EXPECT_EQ(sdljoy_hat_event(0, 0, SDL_HAT_DOWN), MENU_ACTION_DOWN);
    std::vector<int> repeats;
    // 30 polls pass without a result, the next one repeats, and then four quiet polls lie between
    // repeats: 31, 36, 41.
    for (int poll = 1; poll <= 41; poll++) {
        int action = sdljoy_autorepeat();
        if (action != 0) {
            EXPECT_EQ(action, MENU_ACTION_DOWN);
            repeats.push_back(poll);
        }
    }
    EXPECT_EQ(repeats, (std::vector<int>{31, 36, 41}));
    // Once released nothing repeats; the countdown waits while nothing is held.
    sdljoy_hat_event(0, 0, SDL_HAT_CENTERED);
    for (int poll = 0; poll < 100; poll++) {
        EXPECT_EQ(sdljoy_autorepeat(), 0);
    }
    sdl_menu_state = 0;
}

TEST_F(Joy, PortsActOnlyForAHostJoystickDeviceAndSwapTwiceRestores)
{
    init();
    // 4 comes last on purpose, so the port is back on the host joystick for the checks after the
    // loop.
    for (int device : {0, 1, 3, 5, 4}) {
        resources_set_int("JoyDevice2", device);
        sdljoy_button_event(0, 0, 1);
        sdljoy_button_event(0, 0, 0);
        calls_t want = device == 4 ? calls_t{joy_or(2, 16), joy_and(2, 0xef)} : calls_t{};
        EXPECT_EQ(take_calls(), want) << device;
    }
    // A port index past the fourth port reaches no port.
    EXPECT_EQ(load("0 1 0 1 4 16\n"), "");
    sdljoy_button_event(0, 0, 1);
    EXPECT_TRUE(take_calls().empty());
    // The entry is kept in the map although it reaches nothing, and the swap below still changes
    // it.
    EXPECT_EQ(line_of(1, 0), "0 1 0 1 4 16");

    resources_set_int("JoyDevice1", 4);
    resources_set_int("JoyDevice2", 2);
    std::string before = dump();
    // Exchanges the two device settings and, in each joystick entry, the port index with its
    // neighbour: 1 becomes 0, 0 becomes 1, 4 becomes 5. The bits stay the same, so a second swap
    // undoes it exactly.
    sdljoy_swap_ports();
    int d1 = 0, d2 = 0;
    resources_get_int("JoyDevice1", &d1);
    resources_get_int("JoyDevice2", &d2);
    EXPECT_EQ(d1, 2);
    EXPECT_EQ(d2, 4);
    EXPECT_EQ(line_of(0, 0), "0 0 0 1 0 8");
    EXPECT_EQ(line_of(1, 0), "0 1 0 1 5 16") << "ports 3 and 4 and beyond exchange too";
    EXPECT_EQ(line_of(1, 3), "0 1 3 1 1 16");
    sdljoy_swap_ports();
    resources_get_int("JoyDevice1", &d1);
    resources_get_int("JoyDevice2", &d2);
    EXPECT_EQ(d1, 4);
    EXPECT_EQ(d2, 2);
    EXPECT_EQ(dump(), before);
}

TEST_F(Joy, SingleMappingsChangeTheEntryTheEventSelects)
{
    init();
    // Axis 1 to the negative side is entry 2 * 1 + 1 = 3. Action 2 is a key, followed by its two
    // numbers.
    sdljoy_set_keypress(axis_event(1, -11001), 1, 2);
    EXPECT_EQ(line_of(0, 3), "0 0 3 2 1 2");
    sdljoy_set_keypress(axis_event(1, 11000), 7, 7);   // within the limit: no entry
    EXPECT_EQ(line_of(0, 2), "0 0 2 1 1 2");
    sdljoy_set_joystick(hat_event(0, SDL_HAT_LEFT), 3, 16);
    EXPECT_EQ(line_of(2, 2), "0 2 2 1 3 16");
    sdljoy_set_joystick(hat_event(0, SDL_HAT_LEFTUP), 3, 16);   // a diagonal names none
    EXPECT_EQ(line_of(2, 0), "0 2 0 1 1 1");
    // Argument 0 writes action 4, which opens the menus; argument 1 writes action 3, the map
    // function.
    sdljoy_set_extra(button_event(0), 0);
    EXPECT_EQ(line_of(1, 0), "0 1 0 4");
    sdljoy_set_extra(button_event(3), 1);
    EXPECT_EQ(line_of(1, 3), "0 1 3 3");
    // A hotkey is stored under action 5 and dumped as the names on the way to the menu entry,
    // joined by "&".
    sdljoy_set_hotkey(button_event(2), &drive_menu[0]);
    EXPECT_EQ(line_of(1, 2), "0 1 2 5 Drive&Unit 8");
    sdljoy_unset(hat_event(0, SDL_HAT_DOWN));
    EXPECT_EQ(line_of(2, 1), "0 2 1 0");
    sdljoy_unset(button_event(1, false));   // a release names none
    sdljoy_unset(button_event(9));
    EXPECT_EQ(line_of(1, 1), "0 1 1 4");

    // What they set acts: the key, and the menu entry as a hotkey.
    sdljoy_axis_event(0, 1, -20000);
    sdljoy_axis_event(0, 1, 0);
    // Passing the limit presses the key (1) and returning to the centre releases it (0), both
    // through the same mapping entry.
    EXPECT_EQ(take_calls(), (calls_t{{"keyarr_any", 1, 2, 1, 0}, {"keyarr_any", 1, 2, 0, 0}}));
    fired = 0;
    sdljoy_button_event(0, 2, 1);
    sdljoy_button_event(0, 2, 0);
    // The release adds nothing, so one press of the button activates the menu entry once.
    EXPECT_EQ(fired, 1);
}

TEST_F(Joy, DumpLoadDumpIsByteIdentical)
{
    init();
    sdljoy_set_keypress(button_event(0), -3, 0);
    sdljoy_set_hotkey(button_event(1), &root_menu[0]);
    // An entry without a path (a menu text entry) is written without one and reads back the same.
    sdljoy_set_hotkey(button_event(2), &root_menu[2]);
    // A hotkey without any entry gives the same bare "5" as the text entry above.
    sdljoy_set_hotkey(button_event(3), nullptr);
    std::string first = dump();

    // The layout: header, !CLEAR, then per input type its lines and an empty line.
    EXPECT_EQ(first.rfind("# ZUVO joystick mapping file\n#\n# A joystick map is read in as patch to the current map.\n", 0), 0u);
    EXPECT_NE(first.find("# 5 path&to&item  UI function\n#\n\n!CLEAR\n\n# Pad\n"
                         "0 0 0 1 1 8\n0 0 1 1 1 4\n0 0 2 1 1 2\n0 0 3 1 1 1\n\n"
                         "0 1 0 2 -3 0\n0 1 1 5 Pause\n0 1 2 5\n0 1 3 5\n\n"
                         "0 2 0 1 1 1\n0 2 1 1 1 2\n0 2 2 1 1 4\n0 2 3 1 1 8\n\n"
                         "\n\n\n"),
              std::string::npos) << first;
    EXPECT_EQ(first.find("\n0 3 "), std::string::npos) << "no ball line";
    const std::string tail = "0 2 3 1 1 8\n\n\n\n\n";
    EXPECT_EQ(first.substr(first.size() - tail.size()), tail) << "the empty ball group and the joystick's end";

    // Everything changed; the file's !CLEAR and its lines bring it all back.
    sdljoy_swap_ports();
    // Overwrites the buttons that held the key and the Pause path, so the load that follows has to
    // restore numbers and menu paths as well as the swapped ports.
    EXPECT_EQ(load("0 1 0 0\n0 1 1 3\n"), "");
    EXPECT_EQ(load(first), "");
    EXPECT_EQ(dump(), first);
    sdljoy_swap_ports();
}

TEST_F(Joy, MapFileLines)
{
    init();
    // For a line that is to be ignored, the expected entry is its default, such as "0 1 0 1 1 16"
    // for button 0; otherwise it is the new mapping.
    struct Case {
        const char *what;
        // The text with a NUL gives its length, 8 + 1 + 8 = 17, because a plain C string would end
        // there; its literal is split so that the 0 after \0 does not join the escape. In the
        // overlong case the first 998 characters set action 3, and the rest, 509 spaces and "0 1 0
        // 4", is read as a new line that wins.
        std::string text;
        const char *log;   // after the loading message
        int type, index;
        // Joystick numbers are cut to 8 bits, so 257 and 272 become 1 and 16, while key numbers
        // beyond the int range stop at its ends. "!CLEAR" empties the entries that the file does
        // not set itself, which is why button 0 shows action 0 there.
        const char *line;  // that entry's dump line afterwards
    } cases[] = {
        {"no such joystick", "9 0 0 1 1 16\n", "SDLJoystick: Error - Could not find joystick 9!\n", 0, 0, "0 0 0 1 1 8"},
        {"index too large", "0 1 99 4\n",
         "SDLJoystick: Warning - inputindex 99 too large for inputtype 1, joynum 0!\n", 1, 0, "0 1 0 1 1 16"},
        {"no ball at all", "0 3 0 0\n", "SDLJoystick: Warning - inputindex 0 too large for inputtype 3, joynum 0!\n",
         1, 0, "0 1 0 1 1 16"},
        {"joystick action without its numbers", "0 0 0 1\n0 0 0 1 0\n", "", 0, 0, "0 0 0 1 1 8"},
        {"keyboard action without its numbers", "0 1 0 2 3\n", "", 1, 0, "0 1 0 1 1 16"},
        {"ends before the action", "0 1 0\n0 1\n0\n", "", 1, 0, "0 1 0 1 1 16"},
        {"first word no number", "x 1 0 4\n0x 1 0 4\n", "", 1, 0, "0 1 0 1 1 16"},
        {"negatives and unknown types, silently", "-1 1 0 4\n0 4 0 4\n0 -1 0 4\n0 1 -1 4\n", "", 1, 0, "0 1 0 1 1 16"},
        {"plain", "0 1 0 3\n", "", 1, 0, "0 1 0 3"},
        {"colon and commas", "0:1,0,3\n", "", 1, 0, "0 1 0 3"},
        {"tabs and a carriage return", "0\t1\t0\t3\r\n", "", 1, 0, "0 1 0 3"},
        {"last line without line end", "0 1 0 4", "", 1, 0, "0 1 0 4"},
        {"comment", "# 0 1 0 3\n0 1 0 3 # note\n", "", 1, 0, "0 1 0 3"},
        {"keyboard", "0 1 0 2 -3 1\n", "", 1, 0, "0 1 0 2 -3 1"},
        {"joystick numbers keep their low 8 bits", "0 1 0 1 257 272\n", "", 1, 0, "0 1 0 1 1 16"},
        {"an unknown action is kept", "0 1 0 7\n", "", 1, 0, "0 1 0 7"},
        {"menu path", "0 1 0 5 Drive&Unit 8\n", "", 1, 0, "0 1 0 5 Drive&Unit 8"},
        {"menu path that names nothing", "0 1 0 5 Drive&Nothing\n", "", 1, 0, "0 1 0 5"},
        {"menu path up to a tab", "0 1 0 5 Pause\tjunk\n", "", 1, 0, "0 1 0 5 Pause"},
        {"the last entry of a type", "0 2 3 0\n", "", 2, 3, "0 2 3 0"},
        {"NUL at a line start ends the reading", std::string("0 0 0 0\n\0" "0 1 0 3\n", 17), "", 1, 0, "0 1 0 1 1 16"},
        {"a keyword other than CLEAR", "!clear\n!NOSUCH\n", "", 1, 0, "0 1 0 1 1 16"},
        {"CLEAR", "!CLEAR:x\n0 1 3 3\n", "", 1, 0, "0 1 0 0"},
        {"a line past 998 characters goes on as another line", "0 1 0 3" + std::string(1500, ' ') + "0 1 0 4\n", "",
         1, 0, "0 1 0 4"},
        {"a joystick number out of range", "99999999999999999999 1 0 3\n", "", 1, 0, "0 1 0 1 1 16"},
        {"other numbers out of range are held", "0 1 0 2 99999999999 -99999999999\n", "", 1, 0,
         "0 1 0 2 2147483647 -2147483648"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the default mapping, since a load only patches the map and one case would show
        // through in the next.
        init();
        int result = -1;
        EXPECT_EQ(load(c.text, &result), c.log);
        // Refused lines do not make the load fail; only a file that cannot be read does.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(line_of(c.type, c.index), c.line);
    }
    // Other entries keep their mapping: a file is a patch.
    init();
    load("0 1 0 3\n");
    EXPECT_EQ(line_of(1, 3), "0 1 3 1 0 16");
    // An unknown action acts like none.
    load("0 1 0 9\n");
    // Action 9 is stored like the unknown one in the table, but pressing the button sends nothing.
    sdljoy_button_event(0, 0, 1);
    EXPECT_TRUE(take_calls().empty());
}

TEST_F(Joy, MissingFilesTheSettingAndAFailedDump)
{
    init();
    CaptureStdout();
    // No name is a failure without a message; the expected log below holds only the warning for
    // the missing file.
    EXPECT_EQ(joy_arch_mapping_load(nullptr), -1);
    EXPECT_EQ(joy_arch_mapping_load((dir + "/missing.zjm").c_str()), -1);
    EXPECT_EQ(GetCapturedStdout(), "SDLJoystick: Warning - Failed to open `" + dir + "/missing.zjm'.\n");

    std::string path = dir + "/set.zjm";
    ASSERT_TRUE(write_file(path, "0 1 0 3\n"));
    CaptureStdout();
    EXPECT_EQ(resources_set_string("JoyMapFile", path.c_str()), 0);
    EXPECT_EQ(line_of(1, 0), "0 1 0 3");
    // Changes the entry by hand, so that a second load of the same file would be noticed.
    sdljoy_unset(button_event(0));
    EXPECT_EQ(resources_set_string("JoyMapFile", path.c_str()), 0);
    EXPECT_EQ(line_of(1, 0), "0 1 0 0") << "the same name loads nothing";
    EXPECT_EQ(resources_set_string("JoyMapFile", (dir + "/gone.zjm").c_str()), -1);
    GetCapturedStdout();

    // A dump that fails part-way keeps the old file and leaves nothing beside it.
    std::string old = dir + "/keep.zjm";
    ASSERT_TRUE(write_file(old, "0 1 0 3\n"));
    {
        // The limit is confined to this block and is too small for a whole dump, so writing breaks
        // off in the middle.
        file_size_limit_t limit(512);
        EXPECT_EQ(joy_arch_mapping_dump(old.c_str()), -1);
    }
    EXPECT_EQ(read_file(old), "0 1 0 3\n");
    EXPECT_EQ(joy_arch_mapping_dump((dir + "/no/such/folder.zjm").c_str()), -1);
    EXPECT_EQ(joy_arch_mapping_dump(nullptr), -1);
    std::vector<std::string> left;
    // Lists the folder to find any leftover of the failed dump. dump.zjm comes from line_of();
    // map.zjm is absent because this test does not use load().
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        left.push_back(e.path().filename());
    }
    // The directory is read in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dump.zjm", "keep.zjm", "set.zjm"}));
}

TEST_F(Joy, PollingTakesJoystickMovementsOnlyWhenAskedTo)
{
    struct Case {
        const char *what;
        // The events ahead of the last must be passed over: an axis exactly on the limit, a
        // diagonal and a return to the centre, and a button release.
        std::vector<SDL_Event> events;   // the last one is the one taken
    } cases[] = {
        {"axis crossing the limit", {axis_event(0, 11000), axis_event(0, 11001)}},
        {"hat direction", {hat_event(0, SDL_HAT_RIGHTUP), hat_event(0, SDL_HAT_CENTERED), hat_event(0, SDL_HAT_LEFT)}},
        {"button press", {button_event(2, false), button_event(2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The movement checks remember the last axis and hat positions, so each half of a case
        // starts from rest.
        init();
        for (SDL_Event e : c.events) {
            ASSERT_EQ(SDL_PushEvent(&e), 0);
        }
        SDL_Event got = sdl_ui_poll_event("joystick", "Port 1 Up", SDL_POLL_JOYSTICK, 0);
        EXPECT_EQ(got.type, c.events.back().type);
        // The dialog hands back the event unchanged, not just one of the same type.
        EXPECT_EQ(memcmp(&got, &c.events.back(), sizeof got), 0);
        SDL_Event rest;
        // The queue is empty, so the skipped events were consumed rather than put back.
        EXPECT_EQ(SDL_PollEvent(&rest), 0);

        // Without the joystick flag they are consumed and the key after them is taken.
        init();
        for (SDL_Event e : c.events) {
            ASSERT_EQ(SDL_PushEvent(&e), 0);
        }
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_a;
        ASSERT_EQ(SDL_PushEvent(&key), 0);
        got = sdl_ui_poll_event("key", "A", SDL_POLL_KEYBOARD, 0);
        EXPECT_EQ(got.type, SDL_KEYDOWN);
        EXPECT_EQ(SDL_PollEvent(&rest), 0);
    }
    // The movement checks: a diagonal from centre and a move back to centre report nothing.
    init();
    EXPECT_EQ(sdljoy_check_hat_movement(hat_event(0, SDL_HAT_RIGHTDOWN)), 0);
    EXPECT_EQ(sdljoy_check_hat_movement(hat_event(0, SDL_HAT_DOWN)), 0);
    // Left counts here because the hat already stood at down: only one direction is new, whereas
    // the first call added two at once.
    EXPECT_EQ(sdljoy_check_hat_movement(hat_event(0, SDL_HAT_LEFTDOWN)), MENU_ACTION_LEFT);
    // 2 stands for the negative side and 1 for the positive. At -9500 the axis is still held, so
    // nothing new is reported, and it must come back to the centre before the next crossing.
    EXPECT_EQ(sdljoy_check_axis_movement(axis_event(1, -11001)), 2);
    EXPECT_EQ(sdljoy_check_axis_movement(axis_event(1, -9500)), 0);
    EXPECT_EQ(sdljoy_check_axis_movement(axis_event(1, 0)), 0);
    EXPECT_EQ(sdljoy_check_axis_movement(axis_event(1, 12000)), 1);
    EXPECT_EQ(sdljoy_check_axis_movement(axis_event(3, 12000)), 0);
    EXPECT_EQ(sdljoy_check_axis_movement(hat_event(0, SDL_HAT_UP)), 0);
}

TEST_F(Joy, OptionsSetTheirSettings)
{
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(joystick_init_cmdline_options(), 0);
    EXPECT_EQ(cmdline_get_num_options(), 7);
    // The file is not created. The setting still takes the name, as no joystick has been started
    // in this test.
    std::string map = dir + "/opt.zjm";
    const char *args[] = {"zuvo", "-joydev1", "1", "-joydev2", "2", "-extrajoydev1", "3", "-extrajoydev2", "4",
                          "-joythreshold", "123", "-joyfuzz", "45", "-joymap", map.c_str(), nullptr};
    // Counts the program name and the seven options with their values, 1 + 2 * 7, but not the
    // closing null pointer.
    int argc = 15;
    CaptureStdout();
    EXPECT_EQ(cmdline_parse(&argc, const_cast<char **>(args)), 0);
    GetCapturedStdout();
    const int want[] = {1, 2, 3, 4, 123, 45};
    // In the order of want: the two extra joystick options set the devices of ports 3 and 4.
    const char *names[] = {"JoyDevice1", "JoyDevice2", "JoyDevice3", "JoyDevice4", "JoyThreshold", "JoyFuzz"};
    for (int i = 0; i < 6; i++) {
        int v = -1;
        resources_get_int(names[i], &v);
        EXPECT_EQ(v, want[i]) << names[i];
    }
    // The port map counts from 0, so index 3 is the fourth port.
    EXPECT_EQ(joystick_port_map[3], 4);
    const char *value = nullptr;
    resources_get_string("JoyMapFile", &value);
    EXPECT_EQ(std::string(value), map);
    cmdline_shutdown();
}

}  // namespace
