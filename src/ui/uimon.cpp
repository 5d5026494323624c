// The monitor console: a terminal on the text grid.
#include "ui/uimon.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/lib.h"
#include "ui/ui.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

// Prints monitor output and reads commands on the bottom text row, scrolling older lines up.
// uimon_window_open runs the pre action that uimon_window_close answers with the post action, and
// suspend and resume go through the same two. Between them, out_column remembers where an
// unfinished line stopped, so the next output continues it.
monitor_console_t console;
int out_column = 0;

int bottom_row(void)
{
    return sdl_ui_get_menu_param()->max_text_y - 1;
}

}  // namespace

// Without a window (-console) the console is the standard output and nobody can type: every
// read answers "x", as the JAM box answers CONT there, so an entry cannot hang the run.
monitor_console_t *uimon_window_open(void)
{
    if (!sdl_ui_ready) {
        console = {40, 25, 0, 0};
        return &console;
    }
    sdl_ui_activate_pre_action();
    sdl_ui_init_draw_params();
    sdl_ui_clear();
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    console.console_xres = p->max_text_x;
    console.console_yres = p->max_text_y;
    console.console_can_stay_open = 0;
    console.console_cannot_output = 0;
    out_column = 0;
    return &console;
}

monitor_console_t *uimon_window_resume(void)
{
    return uimon_window_open();
}

void uimon_window_close(void)
{
    if (!sdl_ui_ready) {
        return;
    }
    sdl_ui_activate_post_action();
}

void uimon_window_suspend(void)
{
    uimon_window_close();
}

int uimon_out(const char *buffer)
{
    if (!sdl_ui_ready) {
        fputs(buffer, stdout);
        return 0;
    }
    const char *part = buffer;
    while (part != nullptr && *part != '\0') {
        const char *nl = strchr(part, '\n');
        std::string text = nl != nullptr ? std::string(part, (size_t)(nl - part)) : std::string(part);
        // A text without a newline stays open: if "ab" draws two cells, out_column becomes 2 and a
        // following "c\n" lands right behind it, then scrolls the whole "abc" up.
        int drawn = sdl_ui_print(text.c_str(), out_column, bottom_row());
        if (nl == nullptr) {
            if (drawn > 0) {
                out_column += drawn;
            }
            break;
        }
        sdl_ui_scroll_screen_up();
        out_column = 0;
        part = nl + 1;
    }
    return 0;
}

char *uimon_get_in(char **, const char *prompt)
{
    if (!sdl_ui_ready) {
        return lib_stralloc("x");
    }
    const int y = bottom_row();
    // The prompt starts at column 0 even if output left a line unfinished, and output after the
    // scroll begins at the left again.
    out_column = 0;
    int x = sdl_ui_print(prompt, 0, y);
    char *input = sdl_ui_readline(nullptr, x > 0 ? x : 0, y);
    sdl_ui_scroll_screen_up();
    // Both results are heap texts, so the caller can free either one alike.
    return input != nullptr ? input : lib_stralloc("x");
}

void uimon_notify_change(void)
{
    if (!sdl_ui_ready) {
        return;
    }
    sdl_ui_refresh();
}

void uimon_set_interface(void *, int)
{
}
