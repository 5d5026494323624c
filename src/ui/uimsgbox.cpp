// The message box: a framed text with a row of buttons, opened over whatever is on the screen.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "frame/runmode.h"
#include "ui/sdlcanvas.h"
#include "ui/uidialogs.h"
#include "ui/uimenu.h"

namespace {

// Asks one question and blocks until it is answered, returning the index of the chosen button. The
// message is broken into n lines first, because n fixes the rows below it: button labels on n + 7,
// the bottom edge on n + 9. The loop then redraws the labels, polls one action, and either moves
// the choice or ends. If sdl_menu_state is 0 on entry, the box also runs the interface's pre and
// post actions itself.
constexpr int BOX_LEFT = 5, BOX_RIGHT = 34;
// The columns strictly between the two borders: 34 - 5 - 1 = 28, that is 6 to 33.
constexpr int LINE_WIDTH = 28;

// Line-drawing codes of the menu font.
constexpr char H_LINE = (char)192;
constexpr char V_LINE = (char)221;
constexpr char TOP_LEFT = (char)240;
constexpr char TOP_RIGHT = (char)238;
constexpr char BOTTOM_LEFT = (char)237;
constexpr char BOTTOM_RIGHT = (char)253;
constexpr char T_LEFT = (char)235;
constexpr char T_RIGHT = (char)243;

// x is the column of the label's first character; the frame takes one more column on either side.
// MONITOR at 17 is framed from 16 to 24.
struct button_t {
    const char *label;
    int x;
};

// Indexed by the message type, and a button's position is the answer callers compare with, so
// reordering a row changes what its answers mean.
const std::vector<button_t> buttons_of[3] = {
    {{"OK", 19}},
    {{"YES", 13}, {"NO", 25}},
    {{"RESET", 8}, {"MONITOR", 17}, {"CONT", 28}},
};

// Breaks at the last blank a line can hold; a run with no blank in reach is cut hard, so the
// breaking always ends.
std::vector<std::string> break_lines(std::string text)
{
    for (char &c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // The CPU JAM text has 48 characters: the last blank within reach is at 22, so the first line
    // is "a CPU JAM has occured," and the remaining 25 characters fit on the second.
    while (text.size() - start > (size_t)LINE_WIDTH) {
        // Words filling exactly 28 columns are kept whole, and the blank behind them is swallowed.
        // The index is valid because more than 28 characters remain.
        if (text[start + LINE_WIDTH] == ' ') {
            lines.push_back(text.substr(start, LINE_WIDTH));
            start += LINE_WIDTH + 1;
            continue;
        }
        size_t blank = text.rfind(' ', start + LINE_WIDTH - 1);
        // rfind searches back to the start of the text, so it may return a blank from a line
        // already cut; that counts as none.
        if (blank == std::string::npos || blank < start) {
            lines.push_back(text.substr(start, LINE_WIDTH));
            start += LINE_WIDTH;
        } else {
            lines.push_back(text.substr(start, blank - start));
            start = blank + 1;
        }
    }
    // Pushed even when empty, so an empty message still gives one line.
    lines.push_back(text.substr(start));
    return lines;
}

void hline(int y, char left, char right, int from = BOX_LEFT, int to = BOX_RIGHT)
{
    std::string line(1, left);
    line += std::string((size_t)(to - from - 1), H_LINE);
    line += right;
    sdl_ui_print(line.c_str(), from, y);
}

void inner_line(int y)
{
    sdl_ui_putchar((uint8_t)V_LINE, BOX_LEFT, y);
    sdl_ui_putchar((uint8_t)V_LINE, BOX_RIGHT, y);
}

void print_in_box(const std::string &text, int y)
{
    // An odd remainder goes to the right: 25 characters leave 3 columns, giving 1 before the text
    // and 2 after it.
    int x = BOX_LEFT + 1 + (LINE_WIDTH - (int)text.size()) / 2;
    sdl_ui_print(text.c_str(), x < BOX_LEFT + 1 ? BOX_LEFT + 1 : x, y);
}

void draw_box(const char *title, const std::vector<std::string> &lines, const std::vector<button_t> &buttons)
{
    const int n = (int)lines.size();
    sdl_ui_clear();
    hline(2, TOP_LEFT, TOP_RIGHT);
    inner_line(3);
    // The title has only row 3 and is not broken, so it is cut to the inner width.
    print_in_box(std::string(title).substr(0, LINE_WIDTH), 3);
    hline(4, T_LEFT, T_RIGHT);
    for (int i = 0; i < n; i++) {
        inner_line(5 + i);
        print_in_box(lines[(size_t)i], 5 + i);
    }
    for (int y = 5 + n; y <= 8 + n; y++) {
        inner_line(y);
    }
    // Each button in its own frame, label on row n + 7.
    for (const button_t &b : buttons) {
        int left = b.x - 1, right = b.x + (int)strlen(b.label);
        hline(n + 6, TOP_LEFT, TOP_RIGHT, left, right);
        sdl_ui_putchar((uint8_t)V_LINE, left, n + 7);
        sdl_ui_print(b.label, b.x, n + 7);
        sdl_ui_putchar((uint8_t)V_LINE, right, n + 7);
        hline(n + 8, BOTTOM_LEFT, BOTTOM_RIGHT, left, right);
    }
    hline(n + 9, BOTTOM_LEFT, BOTTOM_RIGHT);
}

void draw_button(const button_t &b, int y, bool chosen)
{
    // The second call undoes the first, so the colours are normal again for whatever is drawn
    // next.
    if (chosen) {
        sdl_ui_reverse_colors();
    }
    sdl_ui_print(b.label, b.x, y);
    if (chosen) {
        sdl_ui_reverse_colors();
    }
}

// Leaving a box answers no question with yes.
int leave_answer(int type)
{
    return type == MESSAGE_YESNO ? 1 : 0;
}

}  // namespace

int message_box(const char *title, const char *message, int type)
{
    // Must come before type is used as an index into buttons_of.
    if (type < MESSAGE_OK || type > MESSAGE_CPUJAM) {
        type = MESSAGE_OK;
    }
    // No window to show it in (a console run draws into a canvas nobody sees): nobody can answer.
    if (console_mode || sdl_active_canvas == nullptr || sdl_active_canvas->draw_buffer == nullptr) {
        fprintf(stderr, "%s: %s\n", title, message);
        return leave_answer(type);
    }
    sdl_ui_init_draw_params();
    // Kept in a variable so the post action at the end matches the decision made here, whatever
    // happens to sdl_menu_state meanwhile.
    const bool bracket = sdl_menu_state == 0;
    if (bracket) {
        sdl_ui_activate_pre_action();
    }
    const std::vector<std::string> lines = break_lines(message != nullptr ? message : "");
    const std::vector<button_t> &buttons = buttons_of[type];
    const int label_row = (int)lines.size() + 7;
    draw_box(title != nullptr ? title : "", lines, buttons);

    int chosen = 0, result = -1;
    while (result < 0) {
        for (size_t i = 0; i < buttons.size(); i++) {
            draw_button(buttons[i], label_row, (int)i == chosen);
        }
        sdl_ui_refresh();
        const int count = (int)buttons.size();
        switch (sdl_ui_menu_poll_input()) {
        case MENU_ACTION_UP:
        case MENU_ACTION_LEFT:
            // Adding count keeps the left operand from going negative: from button 0 of 3, (0 + 3
            // - 1) % 3 gives 2, the last one.
            chosen = (chosen + count - 1) % count;
            break;
        case MENU_ACTION_DOWN:
        case MENU_ACTION_RIGHT:
            chosen = (chosen + 1) % count;
            break;
        case MENU_ACTION_SELECT:
            result = chosen;
            break;
        case MENU_ACTION_CANCEL:
        case MENU_ACTION_EXIT:
            result = leave_answer(type);
            break;
        default:
            // Without this pause the loop would spin at full speed while no key is pressed.
            SDL_Delay(10);
            break;
        }
    }
    if (bracket) {
        sdl_ui_activate_post_action();
    }
    return result;
}
