// The line editor with its on-screen keyboard, the text-input dialog and the slider.
#include "ui/uidialogs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>

#include "core/event.h"
#include "frame/archdep.h"
#include "frame/lib.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

namespace {

// Keys of the on-screen keyboard that are no character. CLOSE hides it, like F10.
constexpr int NONE = 0;
// Special keys reuse SDL's own key symbols, so the on-screen keyboard and the host keyboard feed
// one and the same switch in sdl_ui_readline.
constexpr int CLOSE = SDLK_F10;
constexpr int BS = SDLK_BACKSPACE;
constexpr int ESC = SDLK_ESCAPE;
constexpr int RET = SDLK_RETURN;
constexpr int LEFT = SDLK_LEFT;
constexpr int RIGHT = SDLK_RIGHT;
constexpr int HOME = SDLK_HOME;
constexpr int END = SDLK_END;

constexpr int VKBD_ROWS = 4;
constexpr int VKBD_COLS = 17;

// Each string has one character per column of the key tables, so the inverted cell is the key that
// will be taken. The codes 0x1b and 0x1d sit over '[' and ']' in vkbd_plain; glyph_of passes 27
// and 29 through unchanged.
const char *const vkbd_labels[VKBD_ROWS] = {
    "X'1234567890-= <-",
    "escQWERTYUIOP\x1b\x1d\\ ",
    "   ASDFGHJKL;' rt",
    "spc ZXCVBNM,./ <>",
};

// Codes taken with select. A key drawn over several cells repeats its code in each of them, and
// NONE marks a gap where select types nothing.
const int vkbd_plain[VKBD_ROWS][VKBD_COLS] = {
    {CLOSE, '`', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', NONE, BS, BS},
    {ESC, ESC, ESC, 'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', '\\', NONE},
    {NONE, NONE, NONE, 'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', NONE, RET, RET},
    {' ', ' ', ' ', NONE, 'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '/', NONE, LEFT, RIGHT},
};

// Codes taken with cancel, cell for cell in the layout of vkbd_plain. Most gaps hold CLOSE here,
// so cancel on them hides the keyboard, and the two arrow cells become HOME and END.
const int vkbd_shifted[VKBD_ROWS][VKBD_COLS] = {
    {CLOSE, '~', '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', CLOSE, BS, BS},
    {ESC, ESC, ESC, 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', '|', CLOSE},
    {CLOSE, CLOSE, NONE, 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', CLOSE, RET, RET},
    {' ', ' ', ' ', CLOSE, 'Z', 'X', 'C', 'V', 'B', 'N', 'M', '<', '>', '?', CLOSE, HOME, END},
};

// sdl_ui_readline tests sym for the editing keys first and inserts unicode only when sym is none
// of them; 0 means the key has no character.
struct edit_key_t {
    int sym;
    int unicode;
};

struct vkbd_cursor_t {
    int row = 0, col = 0;
    int x = 0, y = 0;   // top-left cell
};

// Reprinting all labels also wipes the previous highlight, so no caller has to remember where the
// cursor was before a move.
void vkbd_draw(const vkbd_cursor_t &k)
{
    for (int r = 0; r < VKBD_ROWS; r++) {
        sdl_ui_print(vkbd_labels[r], k.x, k.y + r);
    }
    sdl_ui_invert_char(k.x + k.col, k.y + k.row);
}

// Overwrites the keyboard with spaces but does not bring back text that lay beneath it;
// sdl_ui_readline prints its line again on the next round.
void vkbd_blank(const vkbd_cursor_t &k)
{
    for (int r = 0; r < VKBD_ROWS; r++) {
        sdl_ui_print("                 ", k.x, k.y + r);
    }
}

// A code of the on-screen keyboard as a key; characters carry themselves as their Unicode.
edit_key_t vkbd_key(int code)
{
    // 'a' becomes {97, 97}, while BS is 8 and SDLK_F10 lies above 127, so both get Unicode 0 and
    // can never be inserted as text.
    if (code >= ' ' && code < 127) {
        return {code, code};
    }
    return {code, 0};
}

// Waits for the next key of the on-screen keyboard; its cursor moves meanwhile.
edit_key_t vkbd_get_key(vkbd_cursor_t &k)
{
    for (;;) {
        int code = NONE;
        switch (sdl_ui_menu_poll_input()) {
        case MENU_ACTION_UP:
            // Adding VKBD_ROWS before subtracting keeps the remainder from going negative: from
            // row 0, (0 + 4 - 1) % 4 gives row 3.
            k.row = (k.row + VKBD_ROWS - 1) % VKBD_ROWS;
            break;
        case MENU_ACTION_DOWN:
            k.row = (k.row + 1) % VKBD_ROWS;
            break;
        case MENU_ACTION_LEFT:
            k.col = (k.col + VKBD_COLS - 1) % VKBD_COLS;
            break;
        case MENU_ACTION_RIGHT:
            k.col = (k.col + 1) % VKBD_COLS;
            break;
        case MENU_ACTION_SELECT:
            code = vkbd_plain[k.row][k.col];
            break;
        case MENU_ACTION_CANCEL:
            code = vkbd_shifted[k.row][k.col];
            break;
        case MENU_ACTION_EXIT:
        case MENU_ACTION_MAP:
            code = CLOSE;
            break;
        default:
            // Leaves the switch and the rest of the round, so key releases and other codes cause
            // no redraw.
            continue;
        }
        if (code != NONE) {
            return vkbd_key(code);
        }
        vkbd_draw(k);
        sdl_ui_refresh();
    }
}

// Without the on-screen keyboard: host keys as typed, joystick moves as editing keys.
edit_key_t host_get_key(void)
{
    // Reads SDL events directly instead of going through sdl_ui_menu_poll_input, because there a
    // key bound to a menu action would arrive as that action and not as a typed character.
    for (;;) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) {
            SDL_Delay(20);
            continue;
        }
        int action = MENU_ACTION_NONE;
        switch (e.type) {
        case SDL_KEYDOWN:
            SDL_Delay(20);
            // SDL fills in the unicode field only while SDL_EnableUNICODE is on, which
            // sdl_ui_readline sees to around its loop.
            return {e.key.keysym.sym, e.key.keysym.unicode};
        case SDL_JOYAXISMOTION:
            action = sdljoy_axis_event(e.jaxis.which, e.jaxis.axis, e.jaxis.value);
            break;
        case SDL_JOYHATMOTION:
            action = sdljoy_hat_event(e.jhat.which, e.jhat.hat, e.jhat.value);
            break;
        case SDL_JOYBUTTONDOWN:
            action = sdljoy_button_event(e.jbutton.which, e.jbutton.button, 1);
            break;
        default:
            ui_handle_misc_sdl_event(e);
            SDL_Delay(20);
            continue;
        }
        switch (action) {
        case MENU_ACTION_LEFT:
            return {LEFT, 0};
        case MENU_ACTION_RIGHT:
            return {RIGHT, 0};
        case MENU_ACTION_SELECT:
            return {RET, 0};
        case MENU_ACTION_CANCEL:
        case MENU_ACTION_MAP:
            // The keyboard is hidden whenever this function runs, so CLOSE makes sdl_ui_readline
            // bring it up.
            return {CLOSE, 0};
        default:
            SDL_Delay(20);
            break;
        }
    }
}

void slider_draw(int row, int step, int value, int minimum, double scale)
{
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    char text[32];
    // The value is left-aligned and padded to ten places so that going from 1000 to 1 overwrites
    // the old digits; the value line below does the same.
    snprintf(text, sizeof text, "Step: %-10i", step);
    sdl_ui_print(text, 0, row);
    std::string bar;
    for (int i = 0; i < p->max_text_x; i++) {
        bool star;
        // At the minimum the quotient is 0 and 0 >= 0 would still light the first cell, so an
        // empty bar needs its own case. With 40 columns and a range of 0 to 390 the scale is 10,
        // and the value 200 lights cells 0 to 20.
        if (value == minimum) {
            star = false;
        } else if (scale == 0.0) {
            // A range narrower than the bar: every step fills it.
            star = true;
        } else {
            star = ((double)value - minimum) / scale >= i;
        }
        bar += star ? '*' : '.';
    }
    sdl_ui_print(bar.c_str(), 0, row + 1);
    snprintf(text, sizeof text, "%-10i", value);
    sdl_ui_print(text, 0, row + 2);
    sdl_ui_refresh();
}

}  // namespace

char *sdl_ui_readline(const char *previous, int x, int y)
{
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    const int cols = p->max_text_x, rows = p->max_text_y;
    // The longest text is capacity - 1 characters, which leaves room for the blank printed after
    // it. With 40 by 25 cells and x = 0, capacity is 999 and typing stops at 998 characters.
    const int capacity = cols * rows - x - 1;
    const size_t previous_length = previous != nullptr ? strlen(previous) : 0;
    if (capacity < 1 || (previous != nullptr && previous_length + 1 >= (size_t)capacity)) {
        ui_error("Readline: previous %i >= max %i, returning NULL.",
                 previous_length >= INT_MAX ? INT_MAX : (int)previous_length + 1, capacity);
        return nullptr;
    }
    std::string text = previous != nullptr ? previous : "";
    size_t cursor = text.size();

    bool shown = archdep_require_vkbd() != 0;
    vkbd_cursor_t vkbd;
    vkbd.x = cols - VKBD_COLS;
    // Puts the keyboard in the half of the screen away from the line: with 25 rows, a line above
    // row 12 gets it at row 21, others at row 0.
    vkbd.y = y < rows / 2 ? rows - VKBD_ROWS : 0;

    SDL_EnableUNICODE(1);
    bool changed = false, cancelled = false;
    for (;;) {
        // Makes room before the cursor leaves the grid. On 40 by 25 cells with y = 24, x = 0 and
        // the cursor at 40, the position is 1000, so the screen scrolls once and the line now
        // starts at row 23. The capacity limit keeps y from dropping below 0.
        while (y * cols + x + (int)cursor >= cols * rows) {
            sdl_ui_scroll_screen_up();
            y--;
        }
        // The blank after the text clears what a deletion left behind.
        sdl_ui_print_wrap((text + " ").c_str(), x, &y);
        sdl_ui_invert_char(x + (int)cursor, y);
        if (shown) {
            vkbd_draw(vkbd);
        }
        sdl_ui_refresh();

        edit_key_t key = shown ? vkbd_get_key(vkbd) : host_get_key();
        // Inverting the same cell again removes the cursor mark while cursor and y still name that
        // cell.
        sdl_ui_invert_char(x + (int)cursor, y);

        if (key.sym == RET) {
            break;
        }
        if (key.sym == ESC) {
            cancelled = true;
            break;
        }
        switch (key.sym) {
        case BS:
            if (cursor > 0) {
                // The cursor stands behind the character to delete: in "abc" with the cursor at 3,
                // index 2 goes and the cursor ends at 2.
                text.erase(--cursor, 1);
                changed = true;
            }
            continue;
        case RIGHT:
            if (cursor < text.size()) {
                cursor++;
            }
            continue;
        case LEFT:
            if (cursor > 0) {
                cursor--;
            }
            continue;
        case HOME:
            cursor = 0;
            continue;
        case END:
            cursor = text.size();
            continue;
        case CLOSE:
            if (shown) {
                vkbd_blank(vkbd);
                shown = false;
                // The host offers no other way to type: hiding the keyboard gives up.
                if (archdep_require_vkbd()) {
                    cancelled = true;
                    break;
                }
            } else {
                shown = true;
            }
            continue;
        default:
            // Keys such as Shift carry Unicode 0 and fall through here without effect, as does
            // anything typed once the line is full.
            if ((int)text.size() < capacity - 1 && key.unicode >= 1 && key.unicode <= 127) {
                text.insert(cursor++, 1, (char)key.unicode);
                changed = true;
            }
            continue;
        }
        // Reached only when CLOSE has given up; every other case continues with the next key.
        break;
    }
    if (shown) {
        vkbd_blank(vkbd);
    }
    SDL_EnableUNICODE(0);
    sdl_ui_refresh();
    // changed records that an edit took place, not that the text differs, so typing a letter and
    // deleting it still returns a copy. Without a previous text, an immediate Return gives an
    // empty string, not null.
    if (cancelled || (previous != nullptr && !changed)) {
        return nullptr;
    }
    return lib_stralloc(text.c_str());
}

char *sdl_ui_text_input_dialog(const char *title, const char *previous)
{
    sdl_ui_clear();
    int drawn = sdl_ui_display_title(title);
    // The title's length gives the rows it takes: 50 characters on 40 columns give 50 / 40 + 2 =
    // row 3, one blank row below the title.
    return sdl_ui_readline(previous, 0, drawn / sdl_ui_get_menu_param()->max_text_x + 2);
}

int sdl_ui_slider_input_dialog(const char *title, int current, int minimum, int maximum)
{
    const int cols = sdl_ui_get_menu_param()->max_text_x;
    sdl_ui_clear();
    const int row = sdl_ui_display_title(title) / cols + 2;
    // Only the working value is clamped; cancel hands back current as it came in, even when it
    // lies outside the range.
    int value = current < minimum ? minimum : (current > maximum ? maximum : current);
    int step = 1;
    // The subtraction is done in long long because maximum - minimum can exceed an int.
    const double scale = (double)(((long long)maximum - minimum) / (cols - 1));
    bool redraw = true;
    for (;;) {
        if (redraw) {
            slider_draw(row, step, value, minimum, scale);
        }
        redraw = true;
        switch (sdl_ui_menu_poll_input()) {
        case MENU_ACTION_UP:
            step = step / 10 < 1 ? 1 : step / 10;
            break;
        case MENU_ACTION_DOWN:
            // The step grows tenfold only while it stays below maximum: for a maximum of 100 it
            // goes from 1 to 10 and stops there.
            if ((long long)step * 10 < maximum) {
                step *= 10;
            }
            break;
        case MENU_ACTION_LEFT:
            if (value > minimum) {
                // The long long comparison comes first, so the int subtraction runs only when its
                // result is in range. Value 5 with step 10 and minimum 0 lands on 0.
                value = (long long)value - step < minimum ? minimum : value - step;
            } else {
                redraw = false;
            }
            break;
        case MENU_ACTION_RIGHT:
            if (value < maximum) {
                value = (long long)value + step > maximum ? maximum : value + step;
            } else {
                redraw = false;
            }
            break;
        case MENU_ACTION_SELECT:
            return value;
        case MENU_ACTION_CANCEL:
        case MENU_ACTION_EXIT:
            return current;
        case MENU_ACTION_MAP: {
            char text[16];
            snprintf(text, sizeof text, "%i", value);
            char *typed = sdl_ui_text_input_dialog(title, text);
            if (typed != nullptr) {
                errno = 0;
                // Base 0 accepts C notation, so "0x10" is 16 and "010" is 8. The result stays a
                // long until it is clamped, so large input ends at a limit.
                long v = strtol(typed, nullptr, 0);
                value = v < minimum ? minimum : (v > maximum ? maximum : (int)v);
                lib_free(typed);
            }
            // The text dialog cleared the screen, so the title must be drawn again; the bar
            // follows because redraw is still true.
            sdl_ui_clear();
            sdl_ui_display_title(title);
            break;
        }
        default:
            redraw = false;
            break;
        }
    }
}
