// The SID-player screen: a page of tune facts the window draws over the empty emulated picture,
// and the SID-player root menu with its tune choices.
#include <cstdio>
#include <cstring>

#include "c64/c64.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/machine.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "sound/psid.h"
#include "sound/sid.h"
#include "ui/menu_c64.h"
#include "ui/menu_common.h"
#include "ui/sdlkbd.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

// Holds a page of tune facts as text lines and offers the menu that loads and switches tunes.
// zsid_ui_init installs the menu and font, writes the fixed labels and marks the overlay shown;
// the zsid_ui_display functions then fill in their own lines. sdl_zsid_draw prints the page as it
// stands. The tune number and tune count reported for the page are also what the tune menu uses
// for its tick and its limits.
int sdl_zsid_state = 0;

namespace {

constexpr int kLines = 16;
constexpr int kWidth = 40;
// One byte more than the screen width per line, so a full line of 40 characters still has its
// terminator.
char page[kLines][kWidth + 1];

int current_tune = 0;
int number_of_tunes = 0;
int default_tune = 0;

// Fills a line whole, so a shorter text leaves nothing of the one before.
void set_line(int line, const char *text, size_t length = kWidth)
{
    size_t n = 0;
    if (text != nullptr) {
        // Stops at the terminator, the given length or the line width, whichever comes first, so a
        // longer text is cut. A null text copies nothing and leaves the line empty.
        while (n < length && n < (size_t)kWidth && text[n] != '\0') {
            n++;
        }
        memcpy(page[line], text, n);
    }
    memset(page[line] + n, 0, sizeof page[line] - n);
}

void format_line(int line, const char *format, const char *value)
{
    char text[kWidth + 1];
    snprintf(text, sizeof text, format, value);
    set_line(line, text);
}

void format_line(int line, const char *format, int value)
{
    char text[kWidth + 1];
    snprintf(text, sizeof text, format, value);
    set_line(line, text);
}

void mark_repaint(void)
{
    // Printing a line stops at its terminator, so a shorter text would leave old characters on the
    // screen; repainting the whole frame removes them.
    if (sdl_zsid_state & SDL_OVERLAY_SHOWN) {
        sdl_zsid_state |= SDL_OVERLAY_REPAINT;
    }
}

const char *load_psid_callback(int activated, void *)
{
    if (!activated) {
        return nullptr;
    }
    char *path = sdl_ui_file_selection_dialog("Choose PSID file", FILEREQ_MODE_CHOOSE_FILE);
    // A cancelled dialog returns null, which keeps the menu open and the current tune untouched.
    if (path == nullptr) {
        return nullptr;
    }
    if (machine_autodetect_psid(path) < 0) {
        ui_error("Could not load PSID file");
    }
    lib_free(path);
    // Even after a failure: the reset then starts whatever tune is left, or nothing.
    psid_init_driver();
    machine_play_psid(0);
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return sdl_menu_text_exit_ui;
}

// Bit 15 sets the two step commands apart from real tune numbers, which share the same callback
// and data field.
constexpr int kNextTune = 0x8001;
constexpr int kPreviousTune = 0x8002;

const char *tune_callback(int activated, void *param)
{
    int d = MENU_DATA_INT(param);
    // Not activated means the menu only wants the mark beside the entry: a tick for the current
    // tune, or "(N/A)" for, say, entry 12 when there are 5 tunes. The step commands are exempt
    // from that range test.
    if (!activated) {
        if (d == current_tune) {
            return sdl_menu_text_tick;
        }
        if (d > number_of_tunes && (d & 0x8000) == 0) {
            return "(N/A)";
        }
        return nullptr;
    }
    int target = d == kNextTune ? current_tune + 1 : d == kPreviousTune ? current_tune - 1 : d;
    // Stepping does not wrap: "Next tune" on tune 5 of 5 gives 6 and is ignored, as is choosing
    // the tune already playing.
    if (target >= 1 && target <= number_of_tunes && target != current_tune) {
        current_tune = target;
        sdl_ui_menu_radio_helper(1, MENU_INT(target), "PSIDTune");
    }
    return nullptr;
}

UI_MENU_DEFINE_TOGGLE(PSIDKeepEnv)

#define TUNE(n) { "Tune " #n, MENU_ENTRY_RESOURCE_RADIO, tune_callback, MENU_INT(n) }

ui_menu_entry_t tune_menu[] = {
    TUNE(1), TUNE(2), TUNE(3), TUNE(4), TUNE(5), TUNE(6), TUNE(7), TUNE(8),
    TUNE(9), TUNE(10), TUNE(11), TUNE(12), TUNE(13), TUNE(14), TUNE(15), TUNE(16),
    TUNE(17), TUNE(18), TUNE(19), TUNE(20), TUNE(21), TUNE(22), TUNE(23),
    SDL_MENU_LIST_END
};

}  // namespace

// The tune list has entries for 1 to 23 only; a higher number is reached by stepping with "Next
// tune", which is limited by number_of_tunes instead.
ui_menu_entry_t sid_player_main_menu[] = {
    { "Load PSID file", MENU_ENTRY_DIALOG, load_psid_callback, nullptr },
    MENU_SUBMENU("Select tune", tune_menu),
    { "Next tune", MENU_ENTRY_OTHER, tune_callback, MENU_INT(kNextTune) },
    { "Previous tune", MENU_ENTRY_OTHER, tune_callback, MENU_INT(kPreviousTune) },
    { "Override PSID settings", MENU_ENTRY_RESOURCE_TOGGLE, toggle_PSIDKeepEnv_callback, nullptr },
    MENU_SUBMENU("SID settings", sid_settings_menu),
    MENU_SUBMENU("Sound settings", sound_menu),
    MENU_SUBMENU("Video settings", video_menu),
    MENU_SUBMENU("Reset", reset_menu),
    MENU_SUBMENU("Speed settings", speed_menu),
    { "Pause", MENU_ENTRY_OTHER, main_menu_pause_callback, nullptr },
    { "Monitor", MENU_ENTRY_OTHER, main_menu_monitor_callback, nullptr },
    { "Statusbar", MENU_ENTRY_OTHER, main_menu_statusbar_callback, nullptr },
    MENU_SUBMENU("Help", help_menu),
    MENU_SUBMENU("Settings management", settings_manager_menu),
    { "Quit emulator", MENU_ENTRY_OTHER, main_menu_quit_callback, nullptr },
    SDL_MENU_LIST_END
};

void zsid_ui_init(void)
{
    sdl_ui_set_menu_params = nullptr;
    sdl_ui_set_main_menu(sid_player_main_menu);
    // The second half of the character ROM: upper and lower case.
    sdl_ui_set_menu_font(mem_chargen_rom + 0x800, 8, 8);
    set_line(0, "Title:");
    set_line(2, "Author:");
    set_line(4, "Released:");
    sdl_zsid_state = SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT;
    sdl_ui_init_draw_params();
}

void zsid_ui_close(void)
{
}

void zsid_ui_display_name(const char *text)
{
    set_line(1, text);
    log_message(LOG_DEFAULT, "Title: %s", text != nullptr ? text : "");
}

void zsid_ui_display_author(const char *text)
{
    set_line(3, text);
    log_message(LOG_DEFAULT, "Author: %s", text != nullptr ? text : "");
}

void zsid_ui_display_copyright(const char *text)
{
    set_line(5, text);
    log_message(LOG_DEFAULT, "Released: %s", text != nullptr ? text : "");
}

void zsid_ui_display_sync(int standard)
{
    // Anything other than PAL is reported as NTSC.
    format_line(6, "Using %s sync", standard == MACHINE_SYNC_PAL ? "PAL" : "NTSC");
    log_message(LOG_DEFAULT, "%s", page[6]);
}

void zsid_ui_display_sid_model(int model)
{
    format_line(7, "Using %s emulation", sid_model_name(model));
    log_message(LOG_DEFAULT, "%s", page[7]);
}

void zsid_ui_display_irqtype(const char *text)
{
    format_line(8, "Using %s interrupt", text != nullptr ? text : "");
}

void zsid_ui_display_tune_nr(int tune)
{
    format_line(9, "Playing tune: %d", tune);
    log_message(LOG_DEFAULT, "%s", page[9]);
    // Keeps the menu in step when the tune changes by some way other than tune_callback.
    current_tune = tune;
    mark_repaint();
}

void zsid_ui_display_nr_of_tunes(int tunes)
{
    format_line(10, "Number of tunes: %d", tunes);
    log_message(LOG_DEFAULT, "%s", page[10]);
    // Until this is called the count is 0, and tune_callback refuses any choice.
    number_of_tunes = tunes;
}

void zsid_ui_set_default_tune(int tune)
{
    format_line(11, "Default tune: %d", tune);
    log_message(LOG_DEFAULT, "%s", page[11]);
    default_tune = tune;
}

void zsid_ui_display_time(unsigned int seconds)
{
    char text[kWidth + 1];
    // 3725 seconds give 01:02:05. Hours wrap at 100, which holds the text to eight characters.
    snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
    set_line(12, text);
    mark_repaint();
}

// "Driver=$xxxx, Image=$xxxx-$xxxx, Init=$xxxx, Play=$xxxx": one part per line, the ", " between
// them dropped. Each copy stops at the text's end.
void zsid_ui_setdrv(const char *text)
{
    // The driver takes 12 characters, so the image part starts at 14 and, being 17 long, ends
    // before the separator at 31. Init and Play stay together on the third line, taken from 33 on
    // with the line width as the limit.
    static constexpr struct {
        size_t start, length;
    } parts[3] = {{0, 12}, {14, 17}, {33, 40}};
    size_t length = text != nullptr ? strlen(text) : 0;
    for (int i = 0; i < 3; i++) {
        // A part that would start beyond the end of a short text becomes null, which blanks its
        // line instead of reading past the text.
        const char *from = parts[i].start < length ? text + parts[i].start : nullptr;
        set_line(13 + i, from, parts[i].length);
    }
}

void sdl_zsid_activate(void)
{
    // Asks for a whole repaint as well, so the page appears on a fresh frame.
    sdl_zsid_state = SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT;
}

void sdl_zsid_close(void)
{
    sdl_zsid_state = 0;
}

void sdl_zsid_draw(void)
{
    for (int i = 0; i < kLines; i++) {
        // The index in page is also the screen row, so moving a line in the array moves it on the
        // screen.
        sdl_ui_print(page[i], 0, i);
    }
}
