#ifndef ZUVO_TESTS_SUPPORT_FAKES_H
#define ZUVO_TESTS_SUPPORT_FAKES_H

// What the fake libraries (tests/support/fake_*.cpp) record and answer. Each fake is its
// subsystem's stand-in, or its library with one module, with the calls below replaced; a test
// links it in place of that library with a line such as "// links fake_ui in place of zuvo_ui".

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/types.h"

struct video_canvas_s;

// fake_ui: ui_error's messages, formatted; the CPU JAM question's text and answer are
// ui_jam_dialog_text and ui_jam_dialog_answer.
extern std::vector<std::string> fake_ui_errors;

// fake_cart: the types cartridge_detach_image was given; cart_is_slotmain is true for this id.
extern std::vector<int> fake_cart_detached;
extern int fake_cart_slotmain_id;
// cartridge_type_enabled is true for this type.
extern int fake_cart_enabled_type;
// ... and the menu's calls in order ("attach", "flush", "save", "default", "freeze") with the
// type and file name; attach, flush and save answer fake_cart_answer (-1 at start). The hook runs
// inside the freeze.
struct fake_cart_call_t {
    std::string what;
    int type;
    std::string path;
};
extern std::vector<fake_cart_call_t> fake_cart_calls;
extern int fake_cart_answer;
extern std::function<void()> fake_cart_freeze_hook;

// fake_monitor: the calls of the monitor's operations still to come, one line each (fake_monmem
// records the memory, label and 6502 ones there too, and its label lookup answers from
// fake_monitor_labels); and the watch addresses pushed by memory accesses.
extern std::vector<std::string> fake_monitor_calls;
extern std::map<std::string, int> fake_monitor_labels;
void fake_monitor_record(const char *format, ...) __attribute__((format(printf, 1, 2)));
struct mon_cond_node_s;
std::string fake_monitor_cond_text(const struct mon_cond_node_s *n);
struct fake_watch_t {
    WORD addr;
    int mem;
    bool store;
};
extern std::vector<fake_watch_t> fake_monitor_watches;
// ... and monitor_check_icount, which a CPU calls at every instruction while its memory space has
// the step bit in monitor_mask.
extern void (*fake_monitor_icount_hook)(WORD pc);

// fake_drive: what the two drive families answer to an image attach, and how often they were asked.
extern int fake_drive_iec_answer;
extern int fake_drive_ieee_answer;
extern int fake_drive_iec_calls;
extern int fake_drive_ieee_calls;
// The computer's ATN changes the IEEE-488 drives were told of: unit index, state.
extern std::vector<std::pair<int, int>> fake_drive_atn_calls;
// ... the ROMs the IEC family holds, by drive type (what the ROM checks answer and the unit's
// image is filled from), and the family's memory map and chip reset.
struct drive_context_s;
extern std::map<int, std::vector<BYTE>> fake_drive_roms;
extern int fake_drive_rom_load_calls;
extern void (*fake_drive_mem_init)(struct drive_context_s *drv, unsigned int type);
extern void (*fake_drive_reset)(struct drive_context_s *drv);

// fake_drivecheck: the drive layer as built, but the models drive_check_type allows on every unit
// are these.
extern std::set<int> fake_drive_types;

// fake_drive_status: the status bar's drive and tape calls, each passed on to the status bar.
struct fake_led_t {
    int unit;
    unsigned int duty;
    unsigned int duty2;
};
struct fake_track_t {
    unsigned int unit;
    unsigned int base;
    unsigned int half_track;
};
extern int fake_status_mask;
extern int fake_status_enable_calls;
extern std::vector<fake_led_t> fake_status_leds;
extern std::vector<fake_track_t> fake_status_tracks;
struct fake_tape_status_t {
    std::string what;   // "attached", "motor", "control", "counter"
    int value;
};
extern std::vector<fake_tape_status_t> fake_status_tape;

// fake_videohost: the host window side's calls in order; the one named in fake_video_refuse fails
// (a null canvas from video_canvas_create, -1 from the others that have a result).
struct fake_video_call_t {
    std::string name;
    struct video_canvas_s *canvas;
    std::vector<long> args;
    std::string text;
};
extern std::vector<fake_video_call_t> fake_video_calls;
extern std::string fake_video_refuse;
int fake_video_count(const std::string &name);

// fake_uiparts: what the host keyboard answers to a press and a release (keys recorded, released
// ones negated; the hook runs at every press), the message box's answers in order (0 once they run
// out) and the boxes shown, and the pause marks shown.
extern int fake_kbd_press_answer;
extern int fake_kbd_release_answer;
extern std::vector<int> fake_kbd_keys;
extern std::function<void()> fake_kbd_press_hook;
struct fake_box_t {
    std::string title;
    std::string message;
    int type;
};
extern std::vector<int> fake_box_answers;
extern std::vector<fake_box_t> fake_boxes;
extern std::vector<int> fake_paused_marks;

// fake_archdep: what archdep_require_vkbd answers (1 as the host layer does).
extern int fake_require_vkbd;

// fake_hostjoy: the host's joysticks (in index order) and what they answer; whether the layer
// fails to start, how often events were enabled and how many joysticks are open.
struct fake_joystick_t {
    std::string name;
    int axes = 0, buttons = 0, hats = 0, balls = 0;
    std::vector<int> rest;   // axis positions read at start-up (0 for those not given)
    bool opens = true;
};
extern std::vector<fake_joystick_t> fake_joysticks;
extern bool fake_hostjoy_init_fails;
extern int fake_hostjoy_events_enabled;
extern int fake_hostjoy_open_count;

// fake_c64input: the calls made of the keyboard matrix and the joystick ports, in order:
// "keyarr" and "keyarr_any" (row, column, pressed), "key_clear", "map" (key, row, column, flags),
// "unmap" (key), "joy_or" (port, bits), "joy_and" (port, mask).
struct fake_input_call_t {
    std::string name;
    int a, b, c, d;
    bool operator==(const fake_input_call_t &o) const = default;
};
extern std::vector<fake_input_call_t> fake_input_calls;

#endif
