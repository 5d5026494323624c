// The status line over the lowest text row: speed, frame rate, pause and warp marks, the disk
// units' LED and track, and the datasette. Held as text, drawn before every refresh while shown.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "c64/inputhooks.h"
#include "core/event.h"
#include "drive/drive.h"
#include "frame/resources.h"
#include "storage/attach.h"
#include "storage/datasette.h"
#include "storage/tapeimage.h"
#include "frame/types.h"
#include "ui/sdlcanvas.h"
#include "ui/uimenu.h"
#include "ui/uioverlay.h"

// Keeps the status line as plain text and paints it over the picture on request. The ui_display
// functions that have something to show rewrite their own fixed columns of statusbar_text and call
// changed(), which asks for a repaint while the bar is shown. uistatusbar_draw works from that
// text alone, so the line stays up to date even while hidden. Bit 7 of a character means it is
// drawn with its colours swapped.
int uistatusbar_state = 0;

namespace {

// The tape field ends the line: it starts at 33 and is 6 wide, so it fills columns 33 to 38.
constexpr int TEXT_LENGTH = 39;
constexpr int SPEED_FIELD = 0;
// Each unit has four columns: its digit, a T and two track digits.
constexpr int UNIT_FIELD[4] = {12, 17, 22, 27};
constexpr int TAPE_FIELD = 33;
constexpr char REVERSED = (char)0x80;

char statusbar_text[TEXT_LENGTH + 1] = "                                       ";
int statusbar_enabled = 0;

int speed_percent, frame_rate;
int warp_flag, paused_flag;
int tape_attached, tape_motor, tape_counter, tape_control;

void changed(void)
{
    if (uistatusbar_state & SDL_OVERLAY_SHOWN) {
        uistatusbar_state |= SDL_OVERLAY_REPAINT;
    }
}

void put(int column, const char *text)
{
    // Copies no terminator, so neighbouring fields survive and the one at the end of the line
    // stays in place. The text must end before TEXT_LENGTH.
    memcpy(statusbar_text + column, text, strlen(text));
}

void write_speed(void)
{
    // Pause wins over warp when both are set. At 100 percent and 50 frames without either, the
    // field reads "100%/50fps".
    char mark = paused_flag ? (char)('P' | REVERSED) : warp_flag ? (char)('W' | REVERSED) : '/';
    char field[16];
    snprintf(field, sizeof field, "%3d%%%c%2dfps", speed_percent, mark, frame_rate);
    put(SPEED_FIELD, field);
    changed();
}

void write_tape(void)
{
    if (!tape_attached) {
        put(TAPE_FIELD, "      ");
    } else {
        static const char controls[] = " >f<R";
        char button = tape_control >= 0 && tape_control <= 4 ? controls[tape_control] : ' ';
        char field[16];
        // Reduced to three digits for negative counts too: -1 gives (-1 + 1000) % 1000 = 999, and
        // 1234 gives 234. The result has six characters, as wide as the blanks written when no
        // tape is attached.
        snprintf(field, sizeof field, "%c%03d%c ", tape_motor ? '*' : ' ', (tape_counter % 1000 + 1000) % 1000,
                 button);
        put(TAPE_FIELD, field);
    }
    changed();
}

int unit_column(int unit_index)
{
    return unit_index >= 0 && unit_index < 4 ? UNIT_FIELD[unit_index] : -1;
}

char unit_digit(int unit_index)
{
    // Units 8 to 11 have one column for their number, so 10 and 11 appear as 0 and 1.
    return (char)('0' + (8 + unit_index) % 10);
}

int set_statusbar(int value, void *)
{
    statusbar_enabled = value;
    // Switching off leaves the repaint bit alone set, so the next whole frame wipes the bar.
    // changed() could not ask for that, since it acts only while the bar is shown.
    uistatusbar_state = value ? (SDL_OVERLAY_SHOWN | SDL_OVERLAY_REPAINT) : SDL_OVERLAY_REPAINT;
    return 0;
}

const resource_int_t resources[] = {
    { "SDLStatusbar", 0, RES_EVENT_NO, 0, &statusbar_enabled, set_statusbar, nullptr },
    RESOURCE_INT_LIST_END
};

}  // namespace

int uistatusbar_init_resources(void)
{
    return resources_register_int(resources);
}

void ui_display_speed(float speed, float frame_rate_value, int warp_enabled)
{
    // Rounded to the nearest; negative or absurd figures from the timer stay inside the field.
    float s = speed + 0.5f, f = frame_rate_value + 0.5f;
    // The negated comparison also catches NaN. The limits apply before the cast, because
    // converting a float that does not fit an int is undefined; they also hold the field to ten
    // characters. 99.6 becomes 100.
    speed_percent = !(s >= 0.0f) ? 0 : s > 999.0f ? 999 : (int)s;
    frame_rate = !(f >= 0.0f) ? 0 : f > 99.0f ? 99 : (int)f;
    warp_flag = warp_enabled;
    write_speed();
}

void ui_display_paused(int flag)
{
    paused_flag = flag;
    write_speed();
}

void ui_enable_drive_status(int enabled_mask, int *)
{
    for (int i = 0; i < 4; i++) {
        int column = UNIT_FIELD[i];
        if (enabled_mask & (1 << i)) {
            // Written without the reverse bit, so the LED looks dark until the next LED report.
            statusbar_text[column] = unit_digit(i);
            statusbar_text[column + 1] = 'T';
        } else {
            statusbar_text[column] = ' ';
        }
    }
    changed();
}

void ui_display_drive_track(unsigned int drive_number, unsigned int, unsigned int half_track_number)
{
    int column = unit_column((int)drive_number);
    if (column < 0) {
        return;
    }
    // Half tracks are halved for display: 36 gives 36 / 20 = 1 and 36 / 2 % 10 = 8, hence "18"; 37
    // shows the same.
    statusbar_text[column + 2] = (char)('0' + (half_track_number / 20) % 10);
    statusbar_text[column + 3] = (char)('0' + (half_track_number / 2) % 10);
    changed();
}

void ui_display_drive_led(int drive_number, unsigned int pwm1, unsigned int)
{
    int column = unit_column(drive_number);
    if (column < 0) {
        return;
    }
    char digit = unit_digit(drive_number);
    // The LED is shown by reversing the unit's digit, on or off with 500 as the limit, so
    // intermediate brightness is lost.
    statusbar_text[column] = pwm1 > 500 ? (char)(digit | REVERSED) : digit;
    statusbar_text[column + 1] = 'T';
    changed();
}

void ui_set_tape_status(int tape_status)
{
    tape_attached = tape_status;
    write_tape();
}

void ui_display_tape_motor_status(int motor)
{
    tape_motor = motor;
    write_tape();
}

void ui_display_tape_control_status(int control)
{
    tape_control = control;
    write_tape();
}

void ui_display_tape_counter(int counter)
{
    // An unchanged count causes no rewrite and so no repaint.
    if (counter != tape_counter) {
        tape_counter = counter;
        write_tape();
    }
}

// Nothing of these is shown in this interface.
void ui_display_drive_current_image(unsigned int, const char *)
{
}

void ui_display_tape_current_image(const char *)
{
}

void ui_display_playback(int, const char *)
{
}

void ui_display_recording(int)
{
}

void ui_display_event_time(unsigned int, unsigned int)
{
}

void ui_display_joyport(BYTE *)
{
}

void ui_display_volume(int)
{
}

void uistatusbar_draw(void)
{
    video_canvas_t *canvas = sdl_active_canvas;
    const menu_font_t *font = sdl_ui_get_menu_font();
    if (canvas == nullptr || canvas->draw_buffer == nullptr || canvas->draw_buffer->draw_buffer == nullptr
        || canvas->geometry == nullptr || canvas->viewport == nullptr || font->font == nullptr || font->h < 1) {
        return;
    }
    // Must run before the pitch and colours are read from the parameters below.
    sdl_ui_init_draw_params();
    const menu_draw_params_t *p = sdl_ui_get_menu_param();
    const geometry_t *g = canvas->geometry;
    const viewport_t *vp = canvas->viewport;
    const video_draw_buffer_t *db = canvas->draw_buffer;
    // Puts the last glyph row on the lowest visible line: with that line at 250 and a font 8 high,
    // drawing starts at 243.
    long line = (long)std::min(g->last_displayed_line, vp->last_line) + 1 - font->h;
    long column = (long)vp->first_x + g->extra_border_left;
    const long width = (long)strnlen(statusbar_text, 128) * font->w;
    // Nothing outside the draw buffer, whatever the geometry says.
    if (line < 0 || column < 0 || line + font->h > (long)db->draw_buffer_height
        || column + width > (long)db->draw_buffer_pitch) {
        return;
    }
    uint8_t *origin = db->draw_buffer + line * (long)p->pitch + column;
    for (int i = 0; i < 128 && statusbar_text[i] != '\0'; i++) {
        uint8_t c = (uint8_t)statusbar_text[i];
        bool reversed = (c & 0x80) != 0;
        uint8_t front = reversed ? p->color_back : p->color_front;
        uint8_t back = reversed ? p->color_front : p->color_back;
        // The reverse bit is stripped before the lookup, so both forms of a character use the same
        // glyph.
        const uint8_t *glyph = font->font + font->translate[c & 0x7f];
        uint8_t *draw = origin + i * font->w;
        for (int row = 0; row < font->h; row++) {
            for (int bit = 0; bit < font->w; bit++) {
                // One byte holds a glyph row, its highest bit the leftmost pixel. Clear bits are
                // painted too, so the picture does not show through.
                draw[bit] = (glyph[row] & (0x80 >> bit)) ? front : back;
            }
            draw += p->pitch;
        }
    }
}
