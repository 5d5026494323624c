/*
 * Runs the text interface headlessly and reads its screen back as text. SetUp starts SDL, points
 * the active canvas at the fixture's own pixel buffer and installs a font of distinct glyphs; the
 * test then queues key events, and the menus draw into those pixels. Reading goes the other way,
 * from pixels to a glyph by comparison with the same font, then to a character, a row and a grid.
 * uitest_record stores such grids through current_rig, which SetUp sets and TearDown clears.
 */
#include "support/uitest.h"

#include <unistd.h>

#include <cstring>

#include "frame/resources.h"
#include "startup/init_hooks.h"
#include "ui/sdlcanvas.h"
#include "ui/sdlkbd.h"
#include "ui/ui.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

std::vector<std::vector<std::string>> uitest_screens;

namespace {

UiTest *current_rig = nullptr;

// Glyphs of the upper- and lower-case set that stand for a character of the text.
char char_of_glyph(int g)
{
    // Callers mask off bit 7 first, so glyph 0x81 arrives as 1 and gives 'a', while 65 gives 'A'.
    // Glyphs without a character here, such as 28 or 64, come out as 0x7f, the same as a cell that
    // matches nothing.
    if (g == 0) return '@';
    if (g >= 1 && g <= 26) return (char)('a' + g - 1);
    if (g == 27) return '[';
    if (g == 29) return ']';
    if (g >= 32 && g <= 63) return (char)g;
    if (g >= 65 && g <= 90) return (char)g;
    return '\x7f';
}

}  // namespace

void uitest_record(void)
{
    // Without a fixture in place there is no grid to read, so nothing is stored.
    if (current_rig != nullptr) {
        uitest_screens.push_back(current_rig->grid());
    }
}

void UiTest::SetUp()
{
    current_rig = this;
    // SIGALRM ends the whole process after 120 seconds; TearDown cancels it, or it would still be
    // pending after the test.
    alarm(120);   // a menu waiting for a key that never comes
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(320, 200, 0, 0), nullptr) << SDL_GetError();
    resources_init("C64");
    ASSERT_EQ(ui_resources_init(), 0);
    resources_set_defaults();

    // The filler differs from both menu colours set below (1 and 0), so cells never drawn have no
    // front pixels and read as blanks.
    pixels.assign((size_t)kWidth * kHeight, 0xee);
    draw_buffer.draw_buffer = pixels.data();
    draw_buffer.draw_buffer_width = kWidth;
    draw_buffer.draw_buffer_height = kHeight;
    draw_buffer.draw_buffer_pitch = kWidth;
    draw_buffer.canvas_width = 384;
    draw_buffer.canvas_height = 272;
    // PAL with normal borders.
    geometry.screen_width = 384;
    geometry.screen_height = 312;
    geometry.gfx_width = 320;
    geometry.gfx_height = 200;
    geometry.text_columns = 40;
    geometry.text_rows = 25;
    geometry.gfx_x = 32;
    geometry.gfx_y = 51;
    geometry.first_displayed_line = 16;
    geometry.last_displayed_line = 287;
    geometry.extra_border_left = 104;
    viewport.first_line = 16;
    viewport.last_line = 287;
    canvas.draw_buffer = &draw_buffer;
    canvas.geometry = &geometry;
    canvas.viewport = &viewport;
    canvas.videoconfig = &videoconfig;
    sdl_active_canvas = &canvas;
    sdl_ui_set_menu_params = nullptr;

    use_distinct_font();
    menu_draw_params_t *p = sdl_ui_get_menu_param();
    p->extra_x = p->extra_y = 0;
    p->color_front = 1;
    p->color_back = 0;
    sdl_ui_init_draw_params();

    sdl_menu_state = 0;
    sdl_vkbd_state = 0;
    uitest_screens.clear();
    for (ui_menu_entry_t *&slot : sdlkbd_ui_hotkeys) {
        slot = nullptr;
    }
}

void UiTest::TearDown()
{
    alarm(0);
    current_rig = nullptr;
    // The canvas is a member of this fixture, so the global pointer must not outlive it.
    sdl_active_canvas = nullptr;
    sdl_menu_state = 0;
    resources_shutdown();
    SDL_Quit();
}

void UiTest::type(const std::string &text)
{
    for (char c : text) {
        push_key((unsigned char)c, 0, (unsigned char)c);
    }
}

bool UiTest::any_screen_has(const std::string &text)
{
    for (const auto &screen : uitest_screens) {
        for (const auto &line : screen) {
            // Rows are searched one at a time, so text wrapped over two rows is not found.
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

void UiTest::use_distinct_font()
{
    font.assign(256 * 8, 0);
    for (int g = 0; g < 256; g++) {
        // Glyph number, its complement and a fixed mark: no two glyphs and no glyph and an
        // inverted one are alike. The space stays empty, as in the machine's own set, so that
        // cleared and scrolled-in cells read as blanks.
        if (g == 32) {
            continue;
        }
        font[(size_t)g * 8] = (uint8_t)g;
        font[(size_t)g * 8 + 1] = (uint8_t)~g;
        font[(size_t)g * 8 + 2] = 0x0f;
    }
    sdl_ui_set_menu_font(font.data(), 8, 8);
}

void UiTest::push_key(int sym, int mod, int unicode)
{
    for (Uint8 type : {(Uint8)SDL_KEYDOWN, (Uint8)SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.type = type;
        e.key.keysym.sym = (SDLKey)sym;
        e.key.keysym.mod = (SDLMod)mod;
        // Only the press carries a character; the release has 0.
        e.key.keysym.unicode = (Uint16)(type == SDL_KEYDOWN ? unicode : 0);
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
}

void UiTest::push_keys(std::initializer_list<int> syms)
{
    for (int sym : syms) {
        push_key(sym);
    }
}

int UiTest::glyph_at(int x, int y, bool *inverted) const
{
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    // With a pitch of 520, cell (2, 1) starts 1 * 8 * 520 + 2 * 8 = 4176 pixels past the offset.
    return glyph_at_pixel((size_t)(p->offset + y * 8 * p->pitch + x * 8), inverted);
}

std::string UiTest::text_at_pixel(size_t origin, int count, std::string *marks) const
{
    std::string text;
    if (marks != nullptr) {
        marks->clear();
    }
    for (int i = 0; i < count; i++) {
        bool inverted = false;
        int g = glyph_at_pixel(origin + (size_t)i * 8, &inverted);
        text += g < 0 ? '\x7f' : char_of_glyph(g & 0x7f);
        if (marks != nullptr) {
            *marks += (inverted || g >= 128) ? 'r' : ' ';
        }
    }
    return text;
}

int UiTest::glyph_at_pixel(size_t origin, bool *inverted) const
{
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    const uint8_t *cell = pixels.data() + origin;
    uint8_t bits[8];
    for (int r = 0; r < 8; r++) {
        bits[r] = 0;
        for (int b = 0; b < 8; b++) {
            if (cell[r * p->pitch + b] == p->color_front) {
                // The leftmost pixel is bit 7, so front pixels in columns 0 and 7 give 0x81. Any
                // other colour counts as background.
                bits[r] |= (uint8_t)(0x80 >> b);
            }
        }
    }
    // The plain glyphs first, so a blank reads as a space and not as a reversed cell.
    for (int pass = 0; pass < 2; pass++) {
        for (int g = 0; g < 256; g++) {
            bool match = true;
            for (int r = 0; r < 8 && match; r++) {
                uint8_t want = font[(size_t)g * 8 + r];
                match = bits[r] == (pass ? (uint8_t)~want : want);
            }
            if (match) {
                if (inverted != nullptr) {
                    *inverted = pass == 1;
                }
                return g;
            }
        }
    }
    return -1;
}

std::string UiTest::row(int y) const
{
    std::string text;
    for (int x = 0; x < 40; x++) {
        int g = glyph_at(x, y);
        // The reversed half of the set shows the same characters.
        text += g < 0 ? '\x7f' : char_of_glyph(g & 0x7f);
    }
    return text;
}

std::vector<std::string> UiTest::grid() const
{
    std::vector<std::string> rows;
    for (int y = 0; y < 25; y++) {
        rows.push_back(row(y));
    }
    return rows;
}

bool UiTest::reversed(int x, int y) const
{
    bool inverted = false;
    int g = glyph_at(x, y, &inverted);
    // A cell that matches no glyph gives -1 and counts as not reversed.
    return g >= 128 || inverted;
}

std::string uitest_dump(const std::vector<std::string> &screen)
{
    std::string out;
    for (const std::string &r : screen) {
        // The bars make blanks at either end of a row visible in a message.
        out += "|" + r + "|\n";
    }
    return out;
}
