#ifndef ZUVO_TESTS_SUPPORT_UITEST_H
#define ZUVO_TESTS_SUPPORT_UITEST_H

// The text interface without a window: SDL's dummy driver, a PAL-sized draw buffer with the
// VIC-II's geometry as the active canvas, a made-up menu font of distinct glyphs (so that no test
// of the text interface needs the character ROM), keys pushed into SDL's queue, and the 40x25
// text grid read back from the pixels.

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "video/video.h"

// What the grid showed at each key press that reached the host keyboard (fake_uikeys).
extern std::vector<std::vector<std::string>> uitest_screens;
void uitest_record(void);

class UiTest : public testing::Test {
public:
    static constexpr unsigned int kWidth = 520, kHeight = 312;
    video_canvas_t canvas{};
    video_draw_buffer_t draw_buffer{};
    viewport_t viewport{};
    geometry_t geometry{};
    video_render_config_t videoconfig{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> font;   // 256 glyphs of 8 bytes

    void SetUp() override;
    void TearDown() override;

    // Down then up; unicode is what SDL's translation would give.
    static void push_key(int sym, int mod = 0, int unicode = 0);
    static void push_keys(std::initializer_list<int> syms);
    // Typed on the host keyboard, as SDL's translation gives it.
    static void type(const std::string &text);
    // Whether a screen recorded at a key press showed the text on some row.
    static bool any_screen_has(const std::string &text);
    // Characters of the grid row; a cell no glyph matches reads as '\x7f'.
    std::string row(int y) const;
    std::vector<std::string> grid() const;
    bool reversed(int x, int y) const;
    // The glyph index shown at a cell, -1 when none.
    int glyph_at(int x, int y, bool *inverted = nullptr) const;
    // The same for the 8x8 cell whose top-left pixel is at draw-buffer position origin.
    int glyph_at_pixel(size_t origin, bool *inverted = nullptr) const;
    // count cells side by side from origin, as text; reversed cells are marked in *marks ('r').
    std::string text_at_pixel(size_t origin, int count, std::string *marks = nullptr) const;
    // Installs a font whose 256 glyphs all differ.
    void use_distinct_font();
};

// The grid text of one recorded screen row, for messages.
std::string uitest_dump(const std::vector<std::string> &screen);

#endif
