// Host joysticks: their mapping entries and what an event on each does, the joystick settings and
// options, the joystick map file, and the single-mapping operations of the menus.
#include "ui/sdljoy.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/inputhooks.h"
#include "c64/joystick.h"
#include "c64/keyboard.h"
#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/filereplace.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "ui/hostjoy.h"
#include "ui/mapfile.h"
#include "ui/sdlkbd.h"
#include "ui/uioverlay.h"

// The device chosen for each port, indexed from 0. Host joystick input reaches a port only while
// its value here is 4, as perform checks.
int joystick_port_map[4];

namespace {

// What one input does. The action decides which of the other fields count; those left from an
// earlier mapping stay behind unused.
struct entry_t {
    int action = SDLJOY_NONE;
    // Only in an axis's first entry (0 centred, 1 positive, 2 negative) and a hat's first (its value).
    BYTE prev = 0;
    // The port counts from 0, while the joystick calls in perform count from 1. The pin is a bit
    // mask: 1, 2, 4, 8 and 16 are up, down, left, right and fire.
    BYTE port = 0, pin = 0;    // joystick
    int row = 0, column = 0;   // keyboard
    // Borrowed from the menus and never freed here. Null is allowed and makes the function action
    // do nothing.
    ui_menu_entry_t *ui = nullptr;
};

// One host device. A device that could not be opened keeps its place with empty input lists, so
// joystick numbers still match the host's and lookups on it find nothing.
struct joy_t {
    hostjoy_t *handle = nullptr;
    std::string name;
    int axes = 0, buttons = 0, hats = 0, balls = 0;
    // Axis a has its positive entry at 2a and its negative one at 2a + 1. Hat h has up, down, left
    // and right at 4h to 4h + 3.
    std::vector<entry_t> input[SDLJOY_INPUT_TYPES];
};

// Entries per input of each type.
constexpr int entries_per[SDLJOY_INPUT_TYPES] = {2, 1, 4, 1};
// A host that claims more inputs than this is not believed.
constexpr int MAX_INPUTS = 256;

// Both delays count calls of sdljoy_autorepeat, not units of time.
constexpr int HOLD_DELAY = 30;
constexpr int REPEAT_DELAY = 4;

// Indexed by joystick number. Entry pointers handed out by entry_at are valid until joystick_close
// or joy_arch_init rebuilds this list.
std::vector<joy_t> joys;
log_t sdljoy_log = LOG_ERR;
// The menu direction being held, or 0 for none; perform sets it and sdljoy_autorepeat repeats it.
int menu_direction = 0;
int repeat_countdown = 0;

int joy_threshold = 10000;
int joy_fuzz = 1000;
char *joymap_file = nullptr;
char *joymap_factory = nullptr;

// The on-screen keyboard is steered like a menu, so it counts as one.
bool in_menu(void)
{
    return sdl_menu_state || (sdl_vkbd_state & SDL_OVERLAY_SHOWN);
}

joy_t *joy_at(int joynum)
{
    if (joynum < 0 || (size_t)joynum >= joys.size()) {
        return nullptr;
    }
    return &joys[(size_t)joynum];
}

// Returns null for an unknown joystick or an index past the end, which is how events for unmapped
// devices are ignored. The type is not checked, so callers must pass one below SDLJOY_INPUT_TYPES.
entry_t *entry_at(int joynum, int type, long index)
{
    joy_t *joy = joy_at(joynum);
    if (joy == nullptr || index < 0 || (size_t)index >= joy->input[type].size()) {
        return nullptr;
    }
    return &joy->input[type][(size_t)index];
}

// Settings are unchecked, so the sums are taken wide.
long limit_for(int state)
{
    // The fuzz is a dead band around the threshold. With 10000 and 1000, a centred axis must pass
    // 11000 to count as moved and a moved one must drop under 9000 to count as centred.
    return state != 0 ? (long)joy_threshold - joy_fuzz : (long)joy_threshold + joy_fuzz;
}

// 0 centred, 1 positive, 2 negative; -1 exactly on the limit (no change).
int axis_state(int value, int state)
{
    // With the default settings 10500 leaves a centred axis at 0 and 11500 gives 1; from there
    // 9500 still gives 1 and 8500 gives 0. A jittering stick therefore does not produce a stream
    // of presses and releases.
    long d = limit_for(state);
    if (value == d || value == -d) {
        return -1;
    }
    if (value < -d) {
        return 2;
    }
    if (value > d) {
        return 1;
    }
    return 0;
}

// Translates a mapping into its menu meaning. Keyboard and function mappings have none, and
// neither does a pin value with several bits set.
int menu_code(const entry_t &e)
{
    switch (e.action) {
    case SDLJOY_JOYSTICK:
        switch (e.pin) {
        case 1: return MENU_ACTION_UP;
        case 2: return MENU_ACTION_DOWN;
        case 4: return MENU_ACTION_LEFT;
        case 8: return MENU_ACTION_RIGHT;
        case 16: return MENU_ACTION_SELECT;
        default: return MENU_ACTION_NONE;
        }
    case SDLJOY_UI_ACTIVATE:
        return MENU_ACTION_CANCEL;
    case SDLJOY_MAP:
        return MENU_ACTION_MAP;
    default:
        return MENU_ACTION_NONE;
    }
}

// Carries out one press or release. Inside a menu it changes nothing in the emulated machine and
// returns a menu code; outside it acts on the machine or the UI and returns MENU_ACTION_NONE.
int perform(const entry_t &e, int pressed)
{
    if (in_menu()) {
        // Cleared for each event, so pressing or releasing something else ends the repeat of a
        // held direction.
        menu_direction = 0;
        int code = menu_code(e);
        if (pressed) {
            if (code >= MENU_ACTION_UP && code <= MENU_ACTION_RIGHT) {
                menu_direction = code;
            }
            return code;
        }
        // A release sets the long delay again, so the next direction held waits for it before
        // repeating. The offset added to the code lets the caller tell a release from a press.
        repeat_countdown = HOLD_DELAY;
        return code + MENU_ACTION_NONE_RELEASE;
    }
    repeat_countdown = HOLD_DELAY;
    menu_direction = 0;
    switch (e.action) {
    case SDLJOY_JOYSTICK:
        // The port may be any byte from a map file, so it is checked before it is used as an
        // index.
        if (e.port < JOYSTICK_NUM_PORTS && joystick_port_map[e.port] == 4) {
            if (pressed) {
                joystick_set_value_or(e.port + 1, e.pin);
            } else {
                // The mask clears this pin and keeps the others: for pin 4 it is 0xfb.
                joystick_set_value_and(e.port + 1, (BYTE)(~e.pin & 0xff));
            }
        }
        break;
    case SDLJOY_KEYBOARD:
        keyboard_set_keyarr_any(e.row, e.column, pressed);
        break;
    case SDLJOY_UI_ACTIVATE:
        if (pressed) {
            sdl_ui_activate();
        }
        break;
    case SDLJOY_UI_FUNCTION:
        // UI actions fire on the press; their release has no effect.
        if (pressed && e.ui != nullptr) {
            sdl_ui_hotkey(e.ui);
        }
        break;
    default:
        break;
    }
    return MENU_ACTION_NONE;
}

// The entry an axis, hat or button-down event names.
entry_t *entry_of_event(const SDL_Event &e)
{
    switch (e.type) {
    case SDL_JOYAXISMOTION: {
        // Uses the centred limit and ignores the stored state, so assigning a mapping takes a
        // clear push. Axis 3 pushed negative gives index 7, positive gives 6.
        long limit = limit_for(0);
        long a = e.jaxis.axis;
        if (e.jaxis.value < -limit) {
            return entry_at(e.jaxis.which, SDLJOY_AXIS, 2 * a + 1);
        }
        if (e.jaxis.value > limit) {
            return entry_at(e.jaxis.which, SDLJOY_AXIS, 2 * a);
        }
        return nullptr;
    }
    case SDL_JOYHATMOTION: {
        long first = 4L * e.jhat.hat;
        // Diagonals match no case and return null, since a mapping belongs to a single direction.
        switch (e.jhat.value) {
        case SDL_HAT_UP: return entry_at(e.jhat.which, SDLJOY_HAT, first);
        case SDL_HAT_DOWN: return entry_at(e.jhat.which, SDLJOY_HAT, first + 1);
        case SDL_HAT_LEFT: return entry_at(e.jhat.which, SDLJOY_HAT, first + 2);
        case SDL_HAT_RIGHT: return entry_at(e.jhat.which, SDLJOY_HAT, first + 3);
        default: return nullptr;
        }
    }
    case SDL_JOYBUTTONDOWN:
        return entry_at(e.jbutton.which, SDLJOY_BUTTON, e.jbutton.button);
    default:
        return nullptr;
    }
}

// One pair of hat directions; the press's result, or -1 when nothing was pressed.
int hat_pair(entry_t *first, int bit_a, int bit_b, int value, int stored)
{
    // The opposite direction is released before the new one is pressed, so a hat going straight
    // from up to down never holds both. With stored up and value down, perform releases a and then
    // presses b, and the press's code is returned. The codes of releases are dropped.
    entry_t &a = first[0], &b = first[1];
    if ((value & bit_a) && !(stored & bit_a)) {
        if (stored & bit_b) {
            perform(b, 0);
        }
        return perform(a, 1);
    }
    if ((value & bit_b) && !(stored & bit_b)) {
        if (stored & bit_a) {
            perform(a, 0);
        }
        return perform(b, 1);
    }
    if ((stored & bit_a) && !(value & bit_a)) {
        perform(a, 0);
    }
    if ((stored & bit_b) && !(value & bit_b)) {
        perform(b, 0);
    }
    return -1;
}

// Gives a freshly opened device a usable map; d is its number and decides which port it serves
// first. The axis positions read here are taken as the resting ones.
void default_mapping(joy_t &joy, int d)
{
    hostjoy_update();
    std::vector<entry_t> &axes = joy.input[SDLJOY_AXIS];
    for (size_t i = 0; i < axes.size(); i += 2) {
        int a = (int)(i / 2);
        int value = hostjoy_axis(joy.handle, a);
        // A throttle or a pedal rests off-centre: it would hold a direction down for ever.
        if (value > joy_threshold || value < -joy_threshold) {
            log_warning(sdljoy_log, "Axis %i exceeds threshold, mapping to NONE", a);
            axes[i].action = axes[i + 1].action = SDLJOY_NONE;
            continue;
        }
        for (size_t k = i; k < i + 2; k++) {
            axes[k].action = SDLJOY_JOYSTICK;
            // The shift gives 8, 4, 2, 1 for k = 0 to 3: the first axis is right and left, the
            // second down and up, in positive, negative order.
            axes[k].pin = (BYTE)(8 >> (k & 3));
            // Each pair of axes shares a port and the next pair gets the other. Device 0 has its
            // axes 0 and 1 on port index 1 and axes 2 and 3 on index 0; device 1 has them the
            // other way round.
            axes[k].port = (BYTE)(((k >> 2) + (size_t)d + 1) & 1);
        }
    }
    std::vector<entry_t> &buttons = joy.input[SDLJOY_BUTTON];
    for (size_t b = 0; b < buttons.size(); b++) {
        // The pattern repeats every four buttons: fire, UI activate, map, fire. On device 0,
        // button 0 fires on port index 1 and button 3 on index 0.
        switch (b & 3) {
        case 1:
            buttons[b].action = SDLJOY_UI_ACTIVATE;
            break;
        case 2:
            buttons[b].action = SDLJOY_MAP;
            break;
        default:
            buttons[b].action = SDLJOY_JOYSTICK;
            buttons[b].pin = 16;
            buttons[b].port = (BYTE)((b + (size_t)d + 1) & 1);
            break;
        }
    }
    std::vector<entry_t> &hats = joy.input[SDLJOY_HAT];
    for (size_t k = 0; k < hats.size(); k++) {
        hats[k].action = SDLJOY_JOYSTICK;
        // Entry order in a hat is up, down, left, right, which matches pins 1, 2, 4 and 8.
        hats[k].pin = (BYTE)(1 << (k & 3));
        hats[k].port = (BYTE)(((k >> 2) + (size_t)d + 1) & 1);
    }
    for (entry_t &ball : joy.input[SDLJOY_BALL]) {
        ball.action = SDLJOY_NONE;
    }
}

// A negative count, as from a failed query, becomes 0, so the list sizes computed from it stay
// valid.
int input_count(int n)
{
    return n < 0 ? 0 : n > MAX_INPUTS ? MAX_INPUTS : n;
}

// Map file reading.

// A word that is wholly a decimal number.
bool whole_number(const char *word, long *value)
{
    char *end;
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long v = strtol(word, &end, 10);
    // Refuses an empty word and trailing text such as "12x"; the caller's value is then left
    // unset.
    if (end == word || *end != '\0' || errno == ERANGE) {
        return false;
    }
    *value = v;
    return true;
}

// The decimal number a word starts with, 0 without one, held within int.
int leading_number(const char *word)
{
    // "3abc" gives 3 and "abc" gives 0. Out-of-range numbers end at INT_MAX or INT_MIN rather than
    // wrapping into a plausible index.
    long v = strtol(word, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// Resets just the actions. The prev values stay, so an axis or hat held during a reload is still
// known to be deflected.
void clear_all_mappings(void)
{
    for (joy_t &joy : joys) {
        for (std::vector<entry_t> &type : joy.input) {
            for (entry_t &e : type) {
                e.action = SDLJOY_NONE;
            }
        }
    }
}

// Applies one map line, cutting it up in place. For example "0 1 2 1 0 16" makes button 2 of
// joystick 0 the fire button of port index 0. A line with missing words is skipped before any
// entry is touched.
void read_mapping(char *line)
{
    long joynum;
    char *word = strtok(line, " \t:");
    // The joystick number has to be a clean number, which weeds out lines of ordinary text; the
    // later words need only start with one.
    if (word == nullptr || !whole_number(word, &joynum)) {
        return;
    }
    char *type_word = strtok(nullptr, " \t,");
    char *index_word = type_word != nullptr ? strtok(nullptr, " \t,") : nullptr;
    char *action_word = index_word != nullptr ? strtok(nullptr, " \t") : nullptr;
    if (action_word == nullptr) {
        return;
    }
    int type = leading_number(type_word);
    int index = leading_number(index_word);
    int action = leading_number(action_word);
    int first = 0, second = 0;
    char *path = nullptr;
    // Both parameters must be present, otherwise the input keeps its former mapping.
    if (action == SDLJOY_JOYSTICK || action == SDLJOY_KEYBOARD) {
        char *a = strtok(nullptr, " \t");
        char *b = a != nullptr ? strtok(nullptr, " \t") : nullptr;
        if (b == nullptr) {
            return;
        }
        first = leading_number(a);
        second = leading_number(b);
    } else if (action == SDLJOY_UI_FUNCTION) {
        // Spaces are not separators here, because a menu path may contain them.
        path = strtok(nullptr, "\t\r\n");
    }

    // Impossible values are ignored without a message, while a joystick or input that this host
    // merely lacks is logged below.
    if (joynum < 0 || type < 0 || type >= SDLJOY_INPUT_TYPES || index < 0) {
        return;
    }
    if ((size_t)joynum >= joys.size()) {
        log_error(sdljoy_log, "Could not find joystick %li!", joynum);
        return;
    }
    entry_t *e = entry_at((int)joynum, type, index);
    if (e == nullptr) {
        log_warning(sdljoy_log, "inputindex %i too large for inputtype %i, joynum %li!", index, type, joynum);
        return;
    }
    // An action number outside the known ones is stored as it is; perform and menu_code treat it
    // as no action.
    e->action = action;
    switch (action) {
    case SDLJOY_JOYSTICK:
        e->port = (BYTE)(first & 0xff);
        e->pin = (BYTE)(second & 0xff);
        break;
    case SDLJOY_KEYBOARD:
        e->row = first;
        e->column = second;
        break;
    case SDLJOY_UI_FUNCTION:
        // With no path the mapping remains a function without a target, the form that
        // joy_arch_mapping_dump writes for an entry that has no path.
        e->ui = path != nullptr ? sdl_ui_hotkey_action(path) : nullptr;
        break;
    default:
        break;
    }
}

// Map files are patches to the current map, so the header ends in !CLEAR to make a dumped file
// restore exactly the mappings it lists.
const char *const dump_header[] = {
    "# ZUVO joystick mapping file",
    "#",
    "# A joystick map is read in as patch to the current map.",
    "#",
    "# File format:",
    "# - comment lines start with '#'",
    "# - keyword lines start with '!keyword'",
    "# - normal line has 'joynum inputtype inputindex action'",
    "#",
    "# Keywords and their lines are:",
    "# '!CLEAR'    clear all mappings",
    "#",
    "# inputtype:",
    "# 0      axis",
    "# 1      button",
    "# 2      hat",
    "# 3      ball",
    "#",
    "# Note that each axis has 2 inputindex entries and each hat has 4.",
    "#",
    "# action [action_parameters]:",
    "# 0               none",
    "# 1 port pin      joystick (pin: 1/2/4/8/16 = u/d/l/r/fire)",
    "# 2 row col       keyboard",
    "# 3               map",
    "# 4               UI activate",
    "# 5 path&to&item  UI function",
    "#",
    "",
    "!CLEAR",
    "",
};

// The name stays one comment line whatever the device calls itself.
void dump_name(FILE *fp, const std::string &name)
{
    fputs("# ", fp);
    for (char c : name) {
        fputc((unsigned char)c < 0x20 ? ' ' : c, fp);
    }
    fputc('\n', fp);
}

// Settings and options.

int set_joy_device(int value, void *param)
{
    // The port index travels inside the pointer argument itself; it must not be dereferenced.
    joystick_port_map[(intptr_t)param] = value;
    return 0;
}

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

int set_joymap_file(const char *name, void *)
{
    // The same name again loads nothing.
    if (util_string_set(&joymap_file, name) < 0) {
        return 0;
    }
    // Before the joysticks are opened this succeeds without reading the file, and joy_arch_init
    // loads it later under the name kept here.
    return joy_arch_mapping_load(joymap_file);
}

#define JOYDEVICE(name, port) \
    { name, 0, RES_EVENT_NO, 0, &joystick_port_map[port], set_joy_device, (void *)(intptr_t)(port) }

const resource_int_t resources_int[] = {
    JOYDEVICE("JoyDevice1", 0),
    JOYDEVICE("JoyDevice2", 1),
    JOYDEVICE("JoyDevice3", 2),
    JOYDEVICE("JoyDevice4", 3),
    { "JoyThreshold", 10000, RES_EVENT_NO, 0, &joy_threshold, set_int, &joy_threshold },
    { "JoyFuzz", 1000, RES_EVENT_NO, 0, &joy_fuzz, set_int, &joy_fuzz },
    RESOURCE_INT_LIST_END
};

// Each port has its own table, so that joystick_init_cmdline_options can register just the ports a
// machine has.
const cmdline_option_t joydev1_option[] = {
    CMDLINE_ROW_SET_ARG("-joydev1", "JoyDevice1", "<0-4>", "Set device for joystick port 1"),
    CMDLINE_LIST_END
};
const cmdline_option_t joydev2_option[] = {
    CMDLINE_ROW_SET_ARG("-joydev2", "JoyDevice2", "<0-4>", "Set device for joystick port 2"),
    CMDLINE_LIST_END
};
const cmdline_option_t extrajoydev1_option[] = {
    CMDLINE_ROW_SET_ARG("-extrajoydev1", "JoyDevice3", "<0-4>", "Set device for extra joystick port 1"),
    CMDLINE_LIST_END
};
const cmdline_option_t extrajoydev2_option[] = {
    CMDLINE_ROW_SET_ARG("-extrajoydev2", "JoyDevice4", "<0-4>", "Set device for extra joystick port 2"),
    CMDLINE_LIST_END
};
const cmdline_option_t common_options[] = {
    CMDLINE_ROW_SET_ARG("-joymap", "JoyMapFile", "<name>", "Specify name of joystick map file"),
    CMDLINE_ROW_SET_ARG("-joythreshold", "JoyThreshold", "<0-32767>", "Set joystick threshold"),
    CMDLINE_ROW_SET_ARG("-joyfuzz", "JoyFuzz", "<0-32767>", "Set joystick fuzz"),
    CMDLINE_LIST_END
};

}  // namespace

// Registers the joystick and host keyboard settings. It may run more than once: the earlier
// default name is freed before a new one is fetched.
int joystick_arch_init_resources(void)
{
    lib_free(joymap_factory);
    joymap_factory = archdep_default_joymap_file_name();
    // Built at run time because the default file name is not known earlier. That string is held in
    // joymap_factory and lives until the resources are shut down.
    const resource_string_t resources_string[] = {
        { "JoyMapFile", joymap_factory, RES_EVENT_NO, nullptr, &joymap_file, set_joymap_file, nullptr },
        RESOURCE_STRING_LIST_END
    };
    if (resources_register_string(resources_string) < 0 || sdlkbd_init_resources() < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void joystick_arch_resources_shutdown(void)
{
    // The pointers are cleared so that a later joystick_arch_init_resources does not free the same
    // strings twice.
    lib_free(joymap_factory);
    joymap_factory = nullptr;
    lib_free(joymap_file);
    joymap_file = nullptr;
}

int joystick_init_cmdline_options(void)
{
    bool port1 = false, port2 = false, extra1 = false, extra2 = false;
    // The machine class selects the port options: class 3, for one, gets -joydev1 and
    // -extrajoydev1. An unlisted class gets only the options common to all.
    switch (machine_class) {
    case 1: case 2: case 8: case 9: port1 = port2 = extra1 = extra2 = true; break;
    case 3: port1 = extra1 = true; break;
    case 4: case 6: extra1 = extra2 = true; break;
    case 5: port1 = port2 = true; break;
    case 7: port1 = port2 = extra1 = true; break;
    default: break;
    }
    if ((port1 && cmdline_register_options(joydev1_option) < 0)
        || (port2 && cmdline_register_options(joydev2_option) < 0)
        || (extra1 && cmdline_register_options(extrajoydev1_option) < 0)
        || (extra2 && cmdline_register_options(extrajoydev2_option) < 0)) {
        return -1;
    }
    return cmdline_register_options(common_options);
}

// Rebuilds the joystick list from what the host reports now. The order matters: default mapping
// first, then the map file on top of it, and events enabled last, when the entries they look up
// exist. Its argument is not used.
int joy_arch_init(int (*)[9])
{
    // Closes the devices of an earlier call first, since the list is about to be filled anew.
    joystick_close();
    if (sdljoy_log == LOG_ERR) {
        sdljoy_log = log_open("SDLJoystick");
    }
    if (hostjoy_init() < 0) {
        log_error(sdljoy_log, "Subsystem init failed!");
        return -1;
    }
    int count = hostjoy_count();
    // Having no joysticks is not an error; the list stays empty and events find no entry.
    if (count <= 0) {
        log_message(sdljoy_log, "No joysticks found");
        return 0;
    }
    log_message(sdljoy_log, "%i joysticks found", count);
    joys.resize((size_t)count);
    for (int i = 0; i < count; i++) {
        joy_t &joy = joys[(size_t)i];
        const char *name = hostjoy_name(i);
        joy.name = name != nullptr ? name : "";
        joy.handle = hostjoy_open(i);
        if (joy.handle == nullptr) {
            log_warning(sdljoy_log, "Couldn't open joystick %i", i);
            continue;
        }
        joy.axes = input_count(hostjoy_num_axes(joy.handle));
        joy.buttons = input_count(hostjoy_num_buttons(joy.handle));
        joy.hats = input_count(hostjoy_num_hats(joy.handle));
        joy.balls = input_count(hostjoy_num_balls(joy.handle));
        const int counts[SDLJOY_INPUT_TYPES] = {joy.axes, joy.buttons, joy.hats, joy.balls};
        for (int t = 0; t < SDLJOY_INPUT_TYPES; t++) {
            // Assigning fresh entries resets both mappings and stored positions. Two axes give 4
            // entries and one hat gives 4.
            joy.input[t].assign((size_t)(counts[t] * entries_per[t]), entry_t{});
        }
        log_message(sdljoy_log, "Device %i \"%s\" (%i axes, %i buttons, %i hats, %i balls)", i,
                    joy.name.c_str(), joy.axes, joy.buttons, joy.hats, joy.balls);
        default_mapping(joy, i);
    }
    // The result is not checked, so a map file that cannot be loaded does not make the joysticks
    // fail to start.
    joy_arch_mapping_load(joymap_file);
    hostjoy_enable_events();
    return 0;
}

void joystick_close(void)
{
    for (joy_t &joy : joys) {
        hostjoy_close(joy.handle);
    }
    joys.clear();
    joys.shrink_to_fit();
}

// Turns raw axis values into presses and releases by comparing with the state kept in the axis's
// first entry. The result is the menu code of the press, or MENU_ACTION_NONE for a release or no
// change.
int sdljoy_axis_event(int joynum, int axis, int value)
{
    entry_t *pos = entry_at(joynum, SDLJOY_AXIS, 2L * axis);
    if (pos == nullptr) {
        return MENU_ACTION_NONE;
    }
    // Axis entries are created in pairs, so a valid positive entry is followed by its negative
    // one.
    entry_t *neg = pos + 1;
    int s = pos->prev;
    int g = axis_state(value, s);
    if (g < 0 || g == s) {
        return MENU_ACTION_NONE;
    }
    pos->prev = (BYTE)g;
    int result = MENU_ACTION_NONE;
    switch (g) {
    case 1:
        // A fast swing can skip the centre. Going from 2 to 1 releases the negative side first;
        // otherwise its pin or key would stay held.
        if (s == 2) {
            perform(*neg, 0);
        }
        result = perform(*pos, 1);
        break;
    case 2:
        if (s == 1) {
            perform(*pos, 0);
        }
        result = perform(*neg, 1);
        break;
    default:
        // Back at the centre, the side that was held is the one to release.
        perform(s == 1 ? *pos : *neg, 0);
        break;
    }
    return result;
}

// Works on the two direction pairs separately, so a diagonal presses one entry from each. Just one
// code can be returned, and left or right wins over up or down.
int sdljoy_hat_event(int joynum, int hat, int value)
{
    entry_t *first = entry_at(joynum, SDLJOY_HAT, 4L * hat);
    if (first == nullptr) {
        return MENU_ACTION_NONE;
    }
    // The state is kept in a byte, so the value is cut to match before the two are compared.
    value &= 0xff;
    int stored = first->prev;
    if (value == stored) {
        return MENU_ACTION_NONE;
    }
    first->prev = (BYTE)value;
    int up_down = hat_pair(first, SDL_HAT_UP, SDL_HAT_DOWN, value, stored);
    int left_right = hat_pair(first + 2, SDL_HAT_LEFT, SDL_HAT_RIGHT, value, stored);
    if (left_right >= 0) {
        return left_right;
    }
    return up_down >= 0 ? up_down : MENU_ACTION_NONE;
}

int sdljoy_button_event(int joynum, int button, int pressed)
{
    entry_t *e = entry_at(joynum, SDLJOY_BUTTON, button);
    return e != nullptr ? perform(*e, pressed) : MENU_ACTION_NONE;
}

// Expected to be polled while a menu is open. With a direction held, a countdown of 30 passes in
// 30 calls and the next one returns the direction; after that it returns on every fifth call. The
// countdown stands still while nothing is held.
int sdljoy_autorepeat(void)
{
    if (repeat_countdown != 0) {
        if (menu_direction != 0) {
            repeat_countdown--;
        }
        return MENU_ACTION_NONE;
    }
    repeat_countdown = REPEAT_DELAY;
    return menu_direction;
}

// Without joysticks there is nothing to map, so this succeeds even for a null name. With joysticks
// a null name fails.
int joy_arch_mapping_load(const char *filename)
{
    if (joys.empty()) {
        return 0;
    }
    if (filename == nullptr) {
        return -1;
    }
    return mapfile_load(sdljoy_log, filename, "joystick map", clear_all_mappings, read_mapping);
}

// Writes every input of every joystick, unmapped ones included, in the format read_mapping takes.
// The file is produced through filereplace, whose commit gives the final result.
int joy_arch_mapping_dump(const char *filename)
{
    if (filename == nullptr) {
        return -1;
    }
    filereplace_t *fr = filereplace_open(filename);
    if (fr == nullptr) {
        return -1;
    }
    FILE *fp = filereplace_file(fr);
    for (const char *line : dump_header) {
        fprintf(fp, "%s\n", line);
    }
    for (size_t j = 0; j < joys.size(); j++) {
        const joy_t &joy = joys[j];
        dump_name(fp, joy.name);
        for (int t = 0; t < SDLJOY_INPUT_TYPES; t++) {
            for (size_t l = 0; l < joy.input[t].size(); l++) {
                const entry_t &e = joy.input[t][l];
                // By default the negative side of axis 0 on joystick 0 comes out as "0 0 1 1 1 4":
                // axis type, index 1, joystick action, port index 1, left.
                fprintf(fp, "%zu %i %zu %i", j, t, l, e.action);
                if (e.action == SDLJOY_JOYSTICK) {
                    fprintf(fp, " %i %i", e.port, e.pin);
                } else if (e.action == SDLJOY_KEYBOARD) {
                    fprintf(fp, " %i %i", e.row, e.column);
                } else if (e.action == SDLJOY_UI_FUNCTION && e.ui != nullptr) {
                    // A menu text entry has no path: the line reads back as a function without one.
                    char *path = sdl_ui_hotkey_path(e.ui);
                    if (path != nullptr && *path != '\0') {
                        fprintf(fp, " %s", path);
                    }
                    // The path is this function's to free, whether or not it was written.
                    lib_free(path);
                }
                fputc('\n', fp);
            }
            fputc('\n', fp);
        }
        fputs("\n\n", fp);
    }
    return filereplace_commit(fr, nullptr);
}

// Maps whichever input the event names; an event that names none, such as a centred axis or a
// diagonal, changes nothing. The port is stored as given and read by perform as counting from 0.
void sdljoy_set_joystick(SDL_Event e, int port, int pin)
{
    entry_t *entry = entry_of_event(e);
    if (entry != nullptr) {
        entry->action = SDLJOY_JOYSTICK;
        entry->port = (BYTE)port;
        entry->pin = (BYTE)pin;
    }
}

void sdljoy_set_keypress(SDL_Event e, int row, int column)
{
    entry_t *entry = entry_of_event(e);
    if (entry != nullptr) {
        entry->action = SDLJOY_KEYBOARD;
        entry->row = row;
        entry->column = column;
    }
}

// Stores the pointer, not a copy, so the menu entry must outlive the mapping.
void sdljoy_set_hotkey(SDL_Event e, ui_menu_entry_t *value)
{
    entry_t *entry = entry_of_event(e);
    if (entry != nullptr) {
        entry->action = SDLJOY_UI_FUNCTION;
        entry->ui = value;
    }
}

// A nonzero type assigns the map action, zero the one that opens the UI.
void sdljoy_set_extra(SDL_Event e, int type)
{
    entry_t *entry = entry_of_event(e);
    if (entry != nullptr) {
        entry->action = type ? SDLJOY_MAP : SDLJOY_UI_ACTIVATE;
    }
}

void sdljoy_unset(SDL_Event e)
{
    entry_t *entry = entry_of_event(e);
    if (entry != nullptr) {
        entry->action = SDLJOY_NONE;
    }
}

// Swaps the device settings and the mappings together. With the host joystick on port 1 alone,
// moving only the settings would leave its entries aimed at a port no longer set to 4, and perform
// would ignore them.
void sdljoy_swap_ports(void)
{
    int port1 = 0, port2 = 0;
    // Both values are read before either is written, or the second write would put back the new
    // value.
    resources_get_int("JoyDevice1", &port1);
    resources_get_int("JoyDevice2", &port2);
    resources_set_int("JoyDevice1", port2);
    resources_set_int("JoyDevice2", port1);
    for (joy_t &joy : joys) {
        for (std::vector<entry_t> &type : joy.input) {
            for (entry_t &entry : type) {
                if (entry.action == SDLJOY_JOYSTICK) {
                    // Flipping the lowest bit exchanges port indexes 0 and 1, and also 2 and 3.
                    entry.port ^= 1;
                }
            }
        }
    }
}

// Reports a new deflection without performing its mapping: 1 positive, 2 negative, 0 for no change
// or a return to centre.
int sdljoy_check_axis_movement(SDL_Event e)
{
    if (e.type != SDL_JOYAXISMOTION) {
        return 0;
    }
    entry_t *pos = entry_at(e.jaxis.which, SDLJOY_AXIS, 2L * e.jaxis.axis);
    if (pos == nullptr) {
        return 0;
    }
    int g = axis_state(e.jaxis.value, pos->prev);
    if (g < 0 || g == pos->prev) {
        return 0;
    }
    // This is the same state sdljoy_axis_event uses, so a movement reported here is not treated as
    // a fresh press there.
    pos->prev = (BYTE)g;
    return g;
}

// Like the axis check, but the result is a menu direction code. It updates the stored hat value as
// well, so each movement is reported once.
int sdljoy_check_hat_movement(SDL_Event e)
{
    if (e.type != SDL_JOYHATMOTION) {
        return 0;
    }
    entry_t *first = entry_at(e.jhat.which, SDLJOY_HAT, 4L * e.jhat.hat);
    if (first == nullptr || e.jhat.value == first->prev) {
        return 0;
    }
    // Keeps only directions that were not held before: going from up to up and right leaves right
    // alone. Two new directions at once match no case and give 0.
    int newly = e.jhat.value & ~first->prev;
    first->prev = e.jhat.value;
    switch (newly) {
    case SDL_HAT_UP: return MENU_ACTION_UP;
    case SDL_HAT_DOWN: return MENU_ACTION_DOWN;
    case SDL_HAT_LEFT: return MENU_ACTION_LEFT;
    case SDL_HAT_RIGHT: return MENU_ACTION_RIGHT;
    default: return 0;
    }
}
