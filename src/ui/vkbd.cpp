// The virtual keyboard: drawn into the text grid once per frame while shown, driven by the menu
// actions of the host keyboard and joysticks, and binding host inputs to the key under its cursor.
#include "ui/vkbd.h"

#include <cstring>
#include <string>

#include "c64/keyboard.h"
#include "ui/menu_common.h"
#include "ui/sdljoy.h"
#include "ui/sdlkbd.h"

// Holds two flags: SDL_OVERLAY_SHOWN makes the per-frame code send menu actions to
// sdl_vkbd_process, and SDL_OVERLAY_REPAINT asks for one forced repaint, after which that code
// clears it again.
int sdl_vkbd_state = 0;

namespace {

// Texts and codes share one cell grid, so a row must be exactly 26 characters long, a hex escape
// counting as one. An escape swallows following hex digits, so a letter from a to f right after
// one would change it.
const char *const c64_rows[] = {
    "X \x1f 1234567890+-\x1ch del  F1",
    "ctrl QWERTYUIOP@*\x1e rstr F3",
    "r/s   ASDFGHJKL:;= rtrn F5",
    "c= sh  ZXCVBNM,./v> sh  F7",
    "        space             ",
    nullptr
};

#define NO VKBD_NO_KEY
// A key several characters wide repeats its code in all its cells, so it can be pressed on any of
// them, and key_label finds its text by that repetition. Code 0x00 is a real key (del, columns 19
// to 21), so emptiness needs VKBD_NO_KEY.
const unsigned char c64_keytable[] = {
    VKBD_CLOSE, NO, 0x71, NO, 0x70, 0x73, 0x10, 0x13, 0x20, 0x23, 0x30, 0x33, 0x40, 0x43, 0x50, 0x53,
    0x60, 0x63, NO, 0x00, 0x00, 0x00, NO, NO, 0x04, 0x04,
    0x72, 0x72, 0x72, 0x72, NO, 0x76, 0x11, 0x16, 0x21, 0x26, 0x31, 0x36, 0x41, 0x46, 0x51, 0x56,
    0x61, 0x66, NO, 0x38, 0x38, 0x38, 0x38, NO, 0x05, 0x05,
    0x77, 0x77, 0x77, NO, NO, NO, 0x12, 0x15, 0x22, 0x25, 0x32, 0x35, 0x42, 0x45, 0x52, 0x55,
    0x62, 0x65, NO, 0x01, 0x01, 0x01, 0x01, NO, 0x06, 0x06,
    0x75, 0x75, NO, 0x17, 0x17, NO, NO, 0x14, 0x27, 0x24, 0x37, 0x34, 0x47, 0x44, 0x57, 0x54,
    0x67, 0x07, 0x02, NO, 0x64, 0x64, NO, NO, 0x03, 0x03,
    NO, NO, NO, NO, NO, NO, NO, NO, 0x74, 0x74, 0x74, 0x74, 0x74, NO, NO, NO,
    NO, NO, NO, NO, NO, NO, NO, NO, NO, NO,
};
#undef NO
static_assert(sizeof c64_keytable == 5 * 26);

const vkbd_t c64_layout = {const_cast<const char **>(c64_rows), c64_keytable, 0x17};

const vkbd_t *layout = nullptr;
int layout_rows = 0, layout_cols = 0;
int cursor_x = 0, cursor_y = 0;
int pos_x = 0, pos_y = 0;
// Exclusive upper bounds for pos_x and pos_y, worked out in sdl_vkbd_activate; zero or less when
// the layout does not fit the grid.
int limit_x = 0, limit_y = 0;
bool move_mode = false;
int shift_flags = 0;
// The cell select (0) and cancel (1) pressed, so the release lets go of that key even when the
// cursor moved meanwhile; -1 while up.
int held_code[2] = {-1, -1};

// Steps within 0 .. count - 1, wrapping at both ends.
int wrap(int value, int step, int count)
{
    // Reached when the layout is larger than the grid, so that its position stays at 0.
    if (count <= 0) {
        return 0;
    }
    value += step;
    // Overshoot lands on the opposite edge whatever its size, which suits the steps of -1 and 1
    // used here: row 4 of 5 plus 1 gives 0.
    if (value < 0) {
        return count - 1;
    }
    return value >= count ? 0 : value;
}

// No range check is made: the layout must be set and the cell inside it. For x = 5, y = 1 the
// index is 1 * 26 + 5 = 31, the cell of Q with code 0x76.
unsigned char code_at(int x, int y)
{
    return layout->keytable[y * layout_cols + x];
}

// Turns a press or release into matrix changes, a close or move mode. Select and cancel keep
// separate slots in held_code, so holding one does not disturb the release of the other.
void press_cell(int pressed, bool shifted)
{
    int &held = held_code[shifted ? 1 : 0];
    unsigned char code = code_at(cursor_x, cursor_y);
    if (pressed) {
        held = code;
    } else if (held >= 0) {
        code = (unsigned char)held;
        held = -1;
    }
    // The close and no-key codes, 0xfe and 0xff, have bit 3 set as well, so both must be sorted
    // out before the test for special keys.
    if (code == VKBD_CLOSE) {
        if (pressed) {
            sdl_vkbd_close();
        }
        return;
    }
    // Cancel on an empty cell closes the keyboard; select held there lets the direction actions
    // move the whole picture until it is released.
    if (code == VKBD_NO_KEY) {
        if (pressed && shifted) {
            sdl_vkbd_close();
        } else {
            move_mode = pressed != 0;
        }
        return;
    }
    // The restore key's code 0x38 becomes row -3, column 0. Special keys leave before the shift
    // step, so cancel sends them unshifted.
    if (code & VKBD_SPECIAL) {
        keyboard_set_keyarr_any(-(code >> 4), code & 7, pressed);
        return;
    }
    // Shift goes into the matrix before the key, so the key does not appear there unshifted first.
    if (shifted) {
        keyboard_set_keyarr(layout->shift >> 4, layout->shift & 7, pressed);
    }
    keyboard_set_keyarr_any(code >> 4, code & 7, pressed);
}

// Menu callback shared by all entries: data carries the flag bit itself, activation flips it, and
// the return value marks the entry with a tick while it is set.
const char *shift_option(int activated, void *data)
{
    int bit = (int)(intptr_t)data;
    if (activated) {
        shift_flags ^= bit;
    }
    return (shift_flags & bit) ? sdl_menu_text_tick : nullptr;
}

#define SHIFT_OPTION(text, bit) { text, MENU_ENTRY_OTHER, shift_option, (void *)(intptr_t)(bit) }

ui_menu_entry_t shift_options_menu[] = {
    SHIFT_OPTION("Virtual shift", KBD_SHIFT_VIRTUAL),
    SHIFT_OPTION("Left shift", KBD_SHIFT_LEFT),
    SHIFT_OPTION("Right shift", KBD_SHIFT_RIGHT),
    SHIFT_OPTION("Allow shift", KBD_SHIFT_ALLOW),
    SHIFT_OPTION("Deshift shift", KBD_SHIFT_DESHIFT),
    SHIFT_OPTION("Allow other", KBD_SHIFT_ALLOW_OTHER),
    SHIFT_OPTION("Alt map", KBD_SHIFT_ALT_MAP),
    SDL_MENU_LIST_END
};

ui_menu_entry_t shift_options_entry = MENU_RADIO_SUBMENU("Define shift options", shift_options_menu);

// The text of the run of cells around the cursor that make up its key ("rtrn", "space").
std::string key_label(void)
{
    // Widens from the cursor while neighbouring cells carry the same code, testing the row's ends
    // first so the search cannot run into another row. On the t of "rtrn" (column 20) it finds
    // columns 19 to 22.
    unsigned char code = code_at(cursor_x, cursor_y);
    int first = cursor_x, last = cursor_x;
    while (first > 0 && code_at(first - 1, cursor_y) == code) {
        first--;
    }
    while (last < layout_cols - 1 && code_at(last + 1, cursor_y) == code) {
        last++;
    }
    return std::string(layout->keyb[cursor_y] + first, (size_t)(last - first + 1));
}

// Takes the keyboard off the screen, waits for a host input and ties it to the key under the
// cursor, or removes that input's binding when the cell has no key.
void bind_key(void)
{
    unsigned char code = code_at(cursor_x, cursor_y);
    if (code == VKBD_CLOSE) {
        return;
    }
    // Hidden by hand, so the interface's opening does not close it: release what is held here.
    sdl_vkbd_state &= SDL_OVERLAY_REPAINT;
    keyboard_key_clear();
    held_code[0] = held_code[1] = -1;
    move_mode = false;
    sdl_ui_activate_pre_action();

    bool unmap = code == VKBD_NO_KEY;
    std::string label = unmap ? "(unmap)" : key_label();
    // Same decoding as in press_cell. For an empty cell the results mean nothing, and the unmap
    // branches do not use them.
    int row = (code & VKBD_SPECIAL) ? -(code >> 4) : code >> 4;
    int column = code & 7;
    SDL_Event e = sdl_ui_poll_event("key or joystick event", label.c_str(),
                                    SDL_POLL_JOYSTICK | SDL_POLL_KEYBOARD | SDL_POLL_MODIFIER, 5);
    switch (e.type) {
    case SDL_KEYDOWN:
        if (unmap) {
            keyboard_set_unmap_any(e.key.keysym.sym);
        } else {
            // Starts from a fixed default; the menu then changes shift_flags through shift_option
            // before the value is stored with the binding.
            shift_flags = KBD_SHIFT_ALLOW;
            sdl_ui_external_menu_activate(&shift_options_entry);
            keyboard_set_map_any(e.key.keysym.sym, row, column, shift_flags);
        }
        break;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
        if (unmap) {
            sdljoy_unset(e);
        } else {
            sdljoy_set_keypress(e, row, column);
        }
        break;
    // Without a usable event no binding changes, but the steps below still run.
    default:
        break;
    }
    sdl_ui_activate_post_action();
    // Shown again without sdl_vkbd_activate, so the position and its limits stay as they were.
    sdl_vkbd_state = SDL_OVERLAY_SHOWN;
}

}  // namespace

const vkbd_t *const vkbd_c64 = &c64_layout;

// Passing null switches the keyboard off, since drawing, input and activation all return early
// then. Rows are counted up to the null entry and the width comes from the first row.
void sdl_vkbd_set_vkbd(const vkbd_t *new_layout)
{
    layout = new_layout;
    layout_rows = layout_cols = 0;
    if (layout == nullptr) {
        return;
    }
    while (layout->keyb[layout_rows] != nullptr) {
        layout_rows++;
    }
    layout_cols = layout_rows > 0 ? (int)strlen(layout->keyb[0]) : 0;
    if (cursor_y >= layout_rows || cursor_x >= layout_cols) {
        cursor_x = cursor_y = 0;
    }
}

void sdl_vkbd_activate(void)
{
    if (layout == nullptr || layout_rows == 0 || layout_cols == 0) {
        return;
    }
    sdl_ui_init_draw_params();
    const menu_draw_params_t *grid = sdl_ui_get_menu_param();
    // A limit of 40 with 26 columns gives 15, so the left edge may stand at 0 to 14.
    limit_x = grid->max_text_x - layout_cols + 1;
    limit_y = grid->max_text_y - layout_rows + 1;
    if (pos_x >= limit_x) {
        pos_x = limit_x - 1;
    }
    if (pos_y >= limit_y) {
        pos_y = limit_y - 1;
    }
    // A layout wider or taller than the grid starts at its corner.
    if (pos_x < 0) {
        pos_x = 0;
    }
    if (pos_y < 0) {
        pos_y = 0;
    }
    sdl_vkbd_state = SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT;
    move_mode = false;
}

// Clears the keys first, because releases arriving later may no longer reach press_cell. Leaving
// just the repaint flag gets the picture wiped.
void sdl_vkbd_close(void)
{
    keyboard_key_clear();
    held_code[0] = held_code[1] = -1;
    sdl_vkbd_state = SDL_OVERLAY_REPAINT;
}

void sdl_vkbd_draw(void)
{
    if (layout == nullptr) {
        return;
    }
    for (int i = 0; i < layout_rows; i++) {
        sdl_ui_print(layout->keyb[i], pos_x, pos_y + i);
    }
    sdl_ui_invert_char(pos_x + cursor_x, pos_y + cursor_y);
}

// A result of 1 tells the caller's loop to fetch the next event; 0 ends that loop, as after
// closing, binding or an action not handled here.
int sdl_vkbd_process(int action)
{
    if (layout == nullptr) {
        return 0;
    }
    switch (action) {
    case MENU_ACTION_UP:
    case MENU_ACTION_DOWN: {
        int step = action == MENU_ACTION_UP ? -1 : 1;
        if (move_mode) {
            pos_y = wrap(pos_y, step, limit_y);
        } else {
            cursor_y = wrap(cursor_y, step, layout_rows);
        }
        sdl_vkbd_state |= SDL_OVERLAY_REPAINT;
        return 1;
    }
    case MENU_ACTION_LEFT:
    case MENU_ACTION_RIGHT: {
        int step = action == MENU_ACTION_LEFT ? -1 : 1;
        if (move_mode) {
            pos_x = wrap(pos_x, step, limit_x);
        } else {
            cursor_x = wrap(cursor_x, step, layout_cols);
        }
        sdl_vkbd_state |= SDL_OVERLAY_REPAINT;
        return 1;
    }
    case MENU_ACTION_SELECT:
        press_cell(1, false);
        return 1;
    case MENU_ACTION_CANCEL:
        press_cell(1, true);
        return 1;
    case MENU_ACTION_NONE_RELEASE + MENU_ACTION_SELECT:
        press_cell(0, false);
        return 1;
    case MENU_ACTION_NONE_RELEASE + MENU_ACTION_CANCEL:
        press_cell(0, true);
        return 1;
    case MENU_ACTION_EXIT:
        sdl_vkbd_close();
        return 0;
    case MENU_ACTION_MAP:
        bind_key();
        return 0;
    default:
        return 0;
    }
}
