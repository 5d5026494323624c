// The menu engine: text drawn cell by cell into the active canvas's draw buffer, the menu loop,
// and the trap that holds the machine while the interface is up.
#include "ui/uimenu.h"

#include <cstring>
#include <vector>

#include "core/interrupt.h"
#include "core/vsync.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "frame/runmode.h"
#include "raster/raster.h"
#include "sound/sound.h"
#include "ui/sdlcanvas.h"
#include "ui/sdlkbd.h"
#include "ui/uioverlay.h"

const char *sdl_menu_text_tick = "*";
const char *sdl_menu_text_unknown = "?";
// Compared by address, not by content: a callback asks to leave the interface by returning this
// very pointer, and an equal string elsewhere would count as an ordinary value.
const char *sdl_menu_text_exit_ui = "\x01";

namespace {

// Shared by all drawing functions here and handed out by sdl_ui_get_menu_param. pitch and offset
// follow the active canvas and are refreshed by sdl_ui_init_draw_params.
menu_draw_params_t menu_draw = { 0, 0, 40, 25, 0, 0, 1, 0 };
// Starts zeroed, and the drawing functions give up on a height below 1, so nothing is drawn until
// sdl_ui_set_menu_font has run.
menu_font_t menu_font;
ui_menu_entry_t *main_menu = nullptr;
// Copy of the picture as it was before the interface drew on it. It exists only while sdl_ui_trap
// runs.
uint8_t *draw_buffer_backup = nullptr;
unsigned int backup_width = 0, backup_height = 0;

uint8_t *buffer(void)
{
    // Callers must have checked can_draw or cell_fits first, since no pointer is tested here.
    return sdl_active_canvas->draw_buffer->draw_buffer;
}

bool can_draw(void)
{
    return sdl_active_canvas != nullptr && sdl_active_canvas->draw_buffer != nullptr
           && sdl_active_canvas->draw_buffer->draw_buffer != nullptr;
}

// A cell inside the grid whose pixels lie inside the draw buffer.
bool cell_fits(int x, int y)
{
    // Checking the first and last pixel covers the whole cell. For an 8 by 8 font, pitch 384 and
    // offset 0, cell (1, 2) starts at 2 * 8 * 384 + 8 = 6152 and ends at 6152 + 7 * 384 + 7 =
    // 8847, which must be below pitch times height.
    if (x < 0 || y < 0 || x >= menu_draw.max_text_x || y >= menu_draw.max_text_y || !can_draw()) {
        return false;
    }
    const video_draw_buffer_t *db = sdl_active_canvas->draw_buffer;
    long first = (long)menu_draw.offset + (long)y * menu_font.h * menu_draw.pitch + (long)x * menu_font.w;
    long last = first + (long)(menu_font.h - 1) * menu_draw.pitch + menu_font.w - 1;
    return first >= 0 && last < (long)db->draw_buffer_pitch * (long)db->draw_buffer_height;
}

// Code to glyph of the upper- and lower-case set.
uint8_t glyph_of(int c)
{
    // Lower-case letters move to the low glyphs, so 'a' (97) becomes 1, while 'A' (65) stays 65.
    // In the upper half 160 becomes 96 and 192 becomes 64.
    if (c == 64 || c == 96) return 0;
    if (c >= 97 && c <= 122) return (uint8_t)(c - 96);
    if (c >= 123 && c <= 126) return (uint8_t)(c - 96);
    if (c == 127) return 95;
    if (c >= 160 && c <= 191) return (uint8_t)(c - 64);
    if (c >= 192 && c <= 223) return (uint8_t)(c - 128);
    if (c >= 224 && c <= 254) return (uint8_t)(c - 128);
    if (c == 255) return 94;
    return (uint8_t)c;   // 0-63, 65-95, 128-159
}

// Where the right-hand texts of each entry start.
std::vector<int> value_columns(const ui_menu_entry_t *menu, int count)
{
    std::vector<int> columns((size_t)count, 0);
    int i = 0;
    while (i < count) {
        int type = menu[i].type;
        if (type == MENU_ENTRY_TEXT || type == MENU_ENTRY_SUBMENU || type == MENU_ENTRY_DYNAMIC_SUBMENU) {
            columns[(size_t)i] = 1 + (int)strlen(menu[i].string) + 1;
            i++;
            continue;
        }
        // Neighbours of the same type share one column, set by the longest of them: names of 5 and
        // 9 characters both get 1 + 9 + 2 = 12. The leading 1 is the column where menu_redraw
        // prints the names. Texts and submenus were handled above, each with a column of its own.
        int run_end = i;
        size_t longest = 0;
        while (run_end < count && menu[run_end].type == type) {
            longest = std::max(longest, strlen(menu[run_end].string));
            run_end++;
        }
        for (; i < run_end; i++) {
            columns[(size_t)i] = 1 + (int)longest + 2;
        }
    }
    return columns;
}

void menu_redraw(ui_menu_entry_t *menu, const char *title, int first, int count, const std::vector<int> &columns)
{
    // Done on each redraw because an activated entry may have changed the canvas or the placement
    // since the last one.
    sdl_ui_init_draw_params();
    sdl_ui_clear();
    sdl_ui_display_title(title);
    if (first >= count || menu_draw.max_text_y < 2) {
        return;
    }
    for (int i = 0; i < menu_draw.max_text_y - 1 && first + i < count; i++) {
        ui_menu_entry_t *item = &menu[first + i];
        // On a text entry, data is not a pointer to anything but a flag: the value 1 makes it a
        // heading in swapped colours. The second swap below is needed so that the following
        // entries look normal.
        bool heading = item->type == MENU_ENTRY_TEXT && item->data == (void *)1;
        if (heading) {
            sdl_ui_reverse_colors();
        }
        sdl_ui_print(item->string, 1, i + 2);
        if (heading) {
            sdl_ui_reverse_colors();
        }
        if (item->callback != nullptr) {
            // The first argument 0 only asks for the value to show; activation passes 1. This runs
            // for the listed entries on every redraw, so a callback must not act on 0.
            const char *value = item->callback(0, item->data);
            if (value != nullptr && value != sdl_menu_text_exit_ui) {
                sdl_ui_print(value, columns[(size_t)(first + i)], i + 2);
            }
        }
    }
}

}  // namespace

void sdl_ui_putchar(uint8_t c, int x, int y)
{
    if (menu_font.h < 1 || menu_font.font == nullptr || !cell_fits(x, y)) {
        return;
    }
    uint8_t *draw = buffer() + menu_draw.offset + y * menu_font.h * menu_draw.pitch + x * menu_font.w;
    // translate already holds byte offsets, so no multiplication by the glyph height is needed.
    const uint8_t *glyph = menu_font.font + menu_font.translate[c];
    for (int row = 0; row < menu_font.h; row++) {
        for (int bit = 0; bit < menu_font.w; bit++) {
            // One glyph row is one byte with the leftmost pixel in the highest bit, and each pixel
            // takes one byte in the draw buffer.
            draw[bit] = (glyph[row] & (0x80 >> bit)) ? menu_draw.color_front : menu_draw.color_back;
        }
        draw += menu_draw.pitch;
    }
}

int sdl_ui_print(const char *text, int x, int y)
{
    if (text == nullptr) {
        return 0;
    }
    if (x < 0 || y < 0 || x >= menu_draw.max_text_x || y >= menu_draw.max_text_y) {
        return -1;
    }
    int i = 0;
    // Text past the right edge is cut off, and the return value counts only the characters
    // handled. A start outside the grid gives -1 instead.
    while (text[i] != '\0' && x + i < menu_draw.max_text_x) {
        sdl_ui_putchar((uint8_t)text[i], x + i, y);
        i++;
    }
    return i;
}

int sdl_ui_print_center(const char *text, int y)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // 11 characters on 40 columns start at (40 - 11) / 2 = 14. A text one character too long still
    // gives 0 and is cut at the edge; a longer one goes negative and is refused.
    int x = (menu_draw.max_text_x - (int)strlen(text)) / 2;
    if (x < 0 || x >= menu_draw.max_text_x || y < 0 || y >= menu_draw.max_text_y) {
        return -1;
    }
    return sdl_ui_print(text, x, y);
}

int sdl_ui_print_wrap(const char *text, int x, int *y)
{
    if (text == nullptr) {
        return 0;
    }
    while (x >= menu_draw.max_text_x) {
        x -= menu_draw.max_text_x;
        (*y)++;
    }
    // Wrapping advances only this local row, so *y keeps naming the row where the text begins.
    // sdl_ui_readline depends on that to place its cursor.
    int row = *y;
    int i = 0;
    for (; text[i] != '\0'; i++) {
        if (x == menu_draw.max_text_x) {
            x = 0;
            row++;
        }
        if (row >= menu_draw.max_text_y) {
            // Scrolling moves the start of the text too, hence the change to *y. On 40 by 25
            // cells, 45 characters from row 24 scroll once, and *y comes back as 23.
            sdl_ui_scroll_screen_up();
            row = menu_draw.max_text_y - 1;
            (*y)--;
        }
        sdl_ui_putchar((uint8_t)text[i], x, row);
        x++;
    }
    return i;
}

int sdl_ui_display_title(const char *title)
{
    int y = 0;
    // Returns the number of characters, not rows; the dialogs divide it by the width to find the
    // first free row.
    return sdl_ui_print_wrap(title, 0, &y);
}

void sdl_ui_invert_char(int x, int y)
{
    if (menu_font.h < 1) {
        return;
    }
    // Lets callers pass a position counted from the start of a line: on 40 columns, x = 45 in row
    // 3 is cell (5, 4).
    while (x >= menu_draw.max_text_x) {
        x -= menu_draw.max_text_x;
        y++;
    }
    if (!cell_fits(x, y)) {
        return;
    }
    uint8_t *draw = buffer() + menu_draw.offset + y * menu_font.h * menu_draw.pitch + x * menu_font.w;
    for (int row = 0; row < menu_font.h; row++) {
        for (int i = 0; i < menu_font.w; i++) {
            // Any pixel that is not the front colour becomes the front colour, so inverting twice
            // restores a cell only if it held just the two menu colours.
            draw[i] = draw[i] == menu_draw.color_front ? menu_draw.color_back : menu_draw.color_front;
        }
        draw += menu_draw.pitch;
    }
}

void sdl_ui_clear(void)
{
    for (int y = 0; y < menu_draw.max_text_y; y++) {
        for (int x = 0; x < menu_draw.max_text_x; x++) {
            sdl_ui_putchar(' ', x, y);
        }
    }
}

void sdl_ui_scroll_screen_up(void)
{
    // The two opposite corner cells are enough to show that the whole text area lies in the
    // buffer, so the copies below need no checks of their own.
    if (menu_font.h < 1 || !cell_fits(0, 0) || !cell_fits(menu_draw.max_text_x - 1, menu_draw.max_text_y - 1)) {
        return;
    }
    uint8_t *draw = buffer() + menu_draw.offset;
    size_t width = (size_t)(menu_draw.max_text_x * menu_font.w);
    int lines = (menu_draw.max_text_y - 1) * menu_font.h;
    // Runs from top to bottom because each line is taken from one text row further down; the other
    // direction would overwrite lines before they were copied. With 25 rows of 8 lines, 192 lines
    // move and the last 8 are cleared.
    for (int line = 0; line < lines; line++) {
        memmove(draw + line * menu_draw.pitch, draw + (line + menu_font.h) * menu_draw.pitch, width);
    }
    for (int line = lines; line < lines + menu_font.h; line++) {
        memset(draw + line * menu_draw.pitch, menu_draw.color_back, width);
    }
}

void sdl_ui_reverse_colors(void)
{
    // The swap lasts until the next call, so calls must come in pairs.
    std::swap(menu_draw.color_front, menu_draw.color_back);
}

void sdl_ui_display_cursor(int pos, int old_pos)
{
    if (pos == old_pos) {
        return;
    }
    // A negative old_pos says there is no mark to erase, as after a redraw. Entry lines start at
    // row 2, below the title.
    if (old_pos >= 0) {
        sdl_ui_print(" ", 0, old_pos + 2);
    }
    sdl_ui_print(">", 0, pos + 2);
}

void sdl_ui_refresh(void)
{
    if (sdl_active_canvas != nullptr) {
        video_canvas_refresh_all(sdl_active_canvas);
    }
}

void sdl_ui_init_draw_params(void)
{
    if (sdl_ui_set_menu_params != nullptr && sdl_active_canvas != nullptr) {
        // The hook works on a copy that starts with the current shift, so a hook that leaves it
        // alone changes nothing.
        menu_draw_t hook = { menu_draw.extra_x, menu_draw.extra_y };
        sdl_ui_set_menu_params((int)sdl_active_canvas->index, &hook);
        menu_draw.extra_x = hook.extra_x;
        menu_draw.extra_y = hook.extra_y;
    }
    if (!can_draw() || sdl_active_canvas->geometry == nullptr) {
        return;
    }
    const geometry_t *g = sdl_active_canvas->geometry;
    menu_draw.pitch = (int)sdl_active_canvas->draw_buffer->draw_buffer_pitch;
    // Buffer position of the top-left text pixel. With pitch 384, gfx_x 32, gfx_y 35 and no extra
    // border or shift it is 32 + 384 * 35 = 13472.
    menu_draw.offset = g->extra_border_left + g->gfx_x + menu_draw.extra_x
                       + menu_draw.pitch * (menu_draw.extra_y + g->gfx_y);
}

void sdl_ui_set_menu_font(const uint8_t *font, int w, int h)
{
    // Only the pointer is kept, so the font data must stay alive as long as menus are drawn.
    menu_font.font = font;
    menu_font.w = w;
    menu_font.h = h;
    for (int c = 0; c < 256; c++) {
        // Offset in bytes at h bytes per glyph: 'a' is glyph 1 and with h = 8 starts at byte 8.
        menu_font.translate[c] = (uint16_t)(glyph_of(c) * h);
    }
}

menu_draw_params_t *sdl_ui_get_menu_param(void)
{
    return &menu_draw;
}

menu_font_t *sdl_ui_get_menu_font(void)
{
    return &menu_font;
}

uint8_t *sdl_ui_get_draw_buffer(void)
{
    // Null outside sdl_ui_trap, and also inside it when there was no canvas to copy. The pointer
    // must not be kept, since the trap frees the copy on its way out.
    return draw_buffer_backup;
}

void sdl_ui_get_draw_buffer_size(unsigned int *width, unsigned int *height)
{
    *width = draw_buffer_backup != nullptr ? backup_width : 0;
    *height = draw_buffer_backup != nullptr ? backup_height : 0;
}

void sdl_ui_set_main_menu(ui_menu_entry_t *menu)
{
    main_menu = menu;
}

ui_menu_entry_t *sdl_ui_get_main_menu(void)
{
    return main_menu;
}

ui_menu_action_t sdl_ui_menu_poll_input(void)
{
    // Blocks until there is an action. Release codes other than MENU_ACTION_NONE_RELEASE are
    // passed on, so callers need a default case. Joystick repeat is asked only when no event
    // brought an action.
    for (;;) {
        SDL_Delay(20);
        int action = ui_dispatch_events();
        if (action != MENU_ACTION_NONE && action != MENU_ACTION_NONE_RELEASE) {
            return action;
        }
        action = sdljoy_autorepeat();
        if (action != MENU_ACTION_NONE && action != MENU_ACTION_NONE_RELEASE) {
            return action;
        }
    }
}

int sdl_ui_menu_display(ui_menu_entry_t *menu, const char *title, int allow_mapping)
{
    int count = 0;
    // The table ends at the entry whose string is null. An empty or null menu returns 0 at once,
    // as if the user had gone back.
    while (menu != nullptr && menu[count].string != nullptr) {
        count++;
    }
    if (count == 0) {
        return 0;
    }
    std::vector<int> columns = value_columns(menu, count);
    int rows = menu_draw.max_text_y;
    int cursor = 0, old_cursor = -1, first = 0;
    menu_redraw(menu, title, first, count, columns);
    // The result tells the caller how far to back out: 0 returns to the menu above, 1 closes the
    // whole interface and is passed up through all nested menus.
    for (;;) {
        sdl_ui_display_cursor(cursor, old_cursor);
        sdl_ui_refresh();
        old_cursor = cursor;
        ui_menu_entry_t *item = &menu[first + cursor];
        switch (sdl_ui_menu_poll_input()) {
        case MENU_ACTION_UP:
            if (cursor > 0) {
                cursor--;
                break;
            }
            if (first > 0) {
                first--;
            } else if (count > rows - 2) {
                // Wraps from the first entry to the last. With 40 entries and 25 rows, 23 are
                // visible, so first becomes 17 and the cursor 22, which is entry 39.
                first = count - (rows - 2);
                cursor = rows - 3;
            } else {
                cursor = count - 1;
            }
            menu_redraw(menu, title, first, count, columns);
            old_cursor = -1;
            break;
        case MENU_ACTION_DOWN:
            if (first + cursor < count - 1) {
                // rows - 3 is the last usable cursor line, since two rows lie above the entries;
                // from there the list scrolls instead of the cursor.
                if (cursor < rows - 3) {
                    cursor++;
                    break;
                }
                first++;
            } else {
                first = 0;
                cursor = 0;
            }
            menu_redraw(menu, title, first, count, columns);
            old_cursor = -1;
            break;
        case MENU_ACTION_LEFT:
        case MENU_ACTION_CANCEL:
            return 0;
        case MENU_ACTION_RIGHT:
            // Right opens submenus and does nothing on other entries, so a setting cannot be
            // changed by it.
            if (item->type != MENU_ENTRY_SUBMENU && item->type != MENU_ENTRY_DYNAMIC_SUBMENU) {
                break;
            }
            [[fallthrough]];
        case MENU_ACTION_SELECT:
            if (sdl_ui_menu_item_activate(item)) {
                return 1;
            }
            // The entry may have drawn a submenu or dialog over this menu, and values shown here
            // may have changed.
            menu_redraw(menu, title, first, count, columns);
            old_cursor = -1;
            break;
        case MENU_ACTION_EXIT:
            return 1;
        case MENU_ACTION_MAP:
            if (allow_mapping && sdl_ui_hotkey_map(item)) {
                menu_redraw(menu, title, first, count, columns);
                old_cursor = -1;
            }
            break;
        default:
            SDL_Delay(10);
            break;
        }
    }
}

int sdl_ui_menu_item_activate(ui_menu_entry_t *item)
{
    switch (item->type) {
    case MENU_ENTRY_RESOURCE_TOGGLE:
    case MENU_ENTRY_RESOURCE_RADIO:
    case MENU_ENTRY_RESOURCE_INT:
    case MENU_ENTRY_RESOURCE_STRING:
    case MENU_ENTRY_DIALOG:
    case MENU_ENTRY_OTHER:
        // An entry without a callback counts as handled and keeps the menu open.
        return item->callback != nullptr && item->callback(1, item->data) == sdl_menu_text_exit_ui;
    case MENU_ENTRY_SUBMENU:
        return sdl_ui_menu_display((ui_menu_entry_t *)item->data, item->string, 1);
    case MENU_ENTRY_DYNAMIC_SUBMENU:
        // The 0 turns off hotkey mapping for entries of a dynamic submenu; ordinary submenus allow
        // it.
        return sdl_ui_menu_display((ui_menu_entry_t *)item->data, item->string, 0);
    default:
        return 0;
    }
}

void sdl_ui_activate(void)
{
    if (ui_emulation_is_paused()) {
        ui_pause_emulation(0);
    }
    // The null data makes sdl_ui_trap open the main menu; sdl_ui_hotkey passes an entry instead.
    interrupt_maincpu_trigger_trap(sdl_ui_trap, nullptr);
}

void sdl_ui_hotkey(ui_menu_entry_t *item)
{
    if (item == nullptr) {
        return;
    }
    switch (item->type) {
    case MENU_ENTRY_RESOURCE_TOGGLE:
    case MENU_ENTRY_RESOURCE_RADIO:
    case MENU_ENTRY_OTHER:
        // These types run straight away without the trap, so there is no backup and sound goes on.
        // Types that draw on the screen are sent through sdl_ui_trap below.
        sdl_ui_menu_item_activate(item);
        break;
    case MENU_ENTRY_RESOURCE_INT:
    case MENU_ENTRY_RESOURCE_STRING:
    case MENU_ENTRY_SUBMENU:
    case MENU_ENTRY_DYNAMIC_SUBMENU:
    case MENU_ENTRY_DIALOG:
        interrupt_maincpu_trigger_trap(sdl_ui_trap, item);
        break;
    default:
        break;
    }
}

int sdl_ui_external_menu_activate(ui_menu_entry_t *item)
{
    if (item == nullptr
        || (item->type != MENU_ENTRY_SUBMENU && item->type != MENU_ENTRY_DYNAMIC_SUBMENU)) {
        return 0;
    }
    // Opens the menu directly, without the backup and the pre and post actions that sdl_ui_trap
    // wraps around its menus.
    return sdl_ui_menu_display((ui_menu_entry_t *)item->data, item->string, 0);
}

void sdl_ui_activate_pre_action(void)
{
    // Every call needs a matching sdl_ui_activate_post_action, which ends the menu state, turns
    // key repeat off again and brings back the sound.
    vsync_suspend_speed_eval();
    sound_suspend();
    if (sdl_vkbd_state & SDL_OVERLAY_SHOWN) {
        sdl_vkbd_close();
    }
    if (zsid_mode && (sdl_zsid_state & SDL_OVERLAY_SHOWN)) {
        sdl_zsid_close();
    }
    SDL_EnableKeyRepeat(500, 30);
    sdl_menu_state = 1;
    ui_check_mouse_cursor();
}

void sdl_ui_activate_post_action(void)
{
    sdl_menu_state = 0;
    ui_check_mouse_cursor();
    SDL_EnableKeyRepeat(0, 0);
    int warp = 0;
    resources_get_int("WarpMode", &warp);
    // In warp mode the sound stays suspended after the menu closes.
    if (!warp) {
        sound_resume();
    }
    if (zsid_mode) {
        sdl_zsid_activate();
    }
    if (sdl_active_canvas != nullptr && sdl_active_canvas->parent_raster != nullptr) {
        // The menu was drawn into the same buffer as the emulated picture, so the raster has to
        // paint everything again, including parts it takes for unchanged.
        raster_force_repaint(sdl_active_canvas->parent_raster);
    }
}

void sdl_ui_trap(WORD, void *data)
{
    unsigned int width = 0, height = 0;
    // The copy must be made before anything is drawn. Without a canvas there is none, and width
    // and height stay 0.
    if (can_draw()) {
        width = sdl_active_canvas->draw_buffer->draw_buffer_width;
        height = sdl_active_canvas->draw_buffer->draw_buffer_height;
        draw_buffer_backup = static_cast<uint8_t *>(lib_malloc((size_t)width * height));
        memcpy(draw_buffer_backup, buffer(), (size_t)width * height);
        backup_width = width;
        backup_height = height;
    }
    sdl_ui_activate_pre_action();
    if (data != nullptr) {
        // A dialog started by hotkey draws without passing through menu_redraw, so the position is
        // computed here first.
        sdl_ui_init_draw_params();
        sdl_ui_menu_item_activate(static_cast<ui_menu_entry_t *>(data));
    } else {
        sdl_ui_menu_display(main_menu, "ZUVO main menu", 1);
    }
    // A paused machine draws no new frame, so the menu would remain on screen; the old picture is
    // put back instead. The size is compared because a menu action may have resized the canvas,
    // and the copy would then not match the buffer.
    if (ui_emulation_is_paused() && draw_buffer_backup != nullptr && can_draw()
        && sdl_active_canvas->draw_buffer->draw_buffer_width == width
        && sdl_active_canvas->draw_buffer->draw_buffer_height == height) {
        memcpy(buffer(), draw_buffer_backup, (size_t)width * height);
        sdl_ui_refresh();
    }
    sdl_ui_activate_post_action();
    lib_free(draw_buffer_backup);
    // Makes the accessors report no backup once the memory is gone.
    draw_buffer_backup = nullptr;
}
