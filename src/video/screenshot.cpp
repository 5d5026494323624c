// The screenshot front end: a job from the machine for a canvas, completed with the picture size,
// a colour map and the line converter, handed to a writer; and the handling of a recording
// writer, which no writer of this system is.

#include <cstring>
#include <string>

#include "c64/c64.h"
#include "core/event.h"
#include "frame/log.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"
#include "video/video.h"

namespace {

log_t screenshot_log = LOG_ERR;

const gfxoutput_driver_t *recording_driver = nullptr;
video_canvas_t *recording_canvas = nullptr;

// The last recording started, for re-opening it.
std::string reopen_driver, reopen_filename;
video_canvas_t *reopen_canvas = nullptr;
int reopen = 0;

void convert_line(screenshot_t *s, uint8_t *data, int line, int mode)
{
    if (line < 0 || (unsigned int)line >= s->height) {
        log_error(screenshot_log, "Invalild line `%i' request.", line);
        return;
    }
    const uint8_t *row = s->draw_buffer
                         + (size_t)s->draw_buffer_line_size * s->size_height * ((unsigned int)line + s->y_offset);
    const palette_entry_t *entries = s->palette->entries;
    switch (mode) {
    case SCREENSHOT_MODE_PALETTE:
        for (unsigned int i = 0; i < s->width; i++) {
            data[i] = s->color_map[row[(size_t)s->size_width * i + s->x_offset]];
        }
        break;
    case SCREENSHOT_MODE_RGB32:
        for (unsigned int i = 0; i < s->width; i++) {
            const palette_entry_t &e = entries[s->color_map[row[(size_t)s->size_width * i + s->x_offset]]];
            data[4 * i] = e.red;
            data[4 * i + 1] = e.green;
            data[4 * i + 2] = e.blue;
            data[4 * i + 3] = 0;
        }
        break;
    case SCREENSHOT_MODE_RGB24:
        for (unsigned int i = 0; i < s->width; i++) {
            const palette_entry_t &e = entries[s->color_map[row[(size_t)s->size_width * i + s->x_offset]]];
            data[3 * i] = e.red;
            data[3 * i + 1] = e.green;
            data[3 * i + 2] = e.blue;
        }
        break;
    default:
        log_error(screenshot_log, "Invalid mode %i.", mode);
        break;
    }
}

// Under PAL emulation the palette holds the 16 x 16 mixes of two colours' chroma; colour i as
// the television renderers show it is entry i x 16 + i. Indices the palette lacks map to 0.
void fill_color_map(screenshot_t *s)
{
    memset(s->color_map, 0, sizeof s->color_map);
    const unsigned int n = s->palette->num_entries;
    const bool mixes = video_resources.pal_mode && n == 256;
    for (unsigned int i = 0; i < n && i < 256; i++) {
        s->color_map[i] = (uint8_t)(mixes && i < 16 ? i * 16 + i : i);
    }
}

// With a writer its save (or native save); without one the recording writer's record.
int save_core(screenshot_t *s, const gfxoutput_driver_t *driver, const char *filename)
{
    s->width = s->max_width & ~3u;
    s->height = s->last_displayed_line >= s->first_displayed_line
                    ? s->last_displayed_line - s->first_displayed_line + 1
                    : 0;
    s->y_offset = s->first_displayed_line;
    s->convert_line = convert_line;
    const gfxoutput_driver_t *d = driver != nullptr ? driver : recording_driver;
    const bool drawn = d->savenative == nullptr;
    // The converter reads the palette and the draw buffer; a canvas without them has no picture.
    if (drawn && (s->palette == nullptr || s->draw_buffer == nullptr)) {
        log_error(screenshot_log, "%s", driver != nullptr ? "Saving failed..." : "Recording failed...");
        return -1;
    }
    if (s->palette != nullptr) {
        fill_color_map(s);
    }
    if (driver != nullptr) {
        auto save = driver->savenative != nullptr ? driver->savenative : driver->save;
        if (save == nullptr || save(s, filename) < 0) {
            log_error(screenshot_log, "Saving failed...");
            return -1;
        }
        return 0;
    }
    if (recording_driver->record(s) < 0) {
        log_error(screenshot_log, "Recording failed...");
        return -1;
    }
    return 0;
}

}  // namespace

int screenshot_init(void)
{
    screenshot_log = log_open("Screenshot");
    recording_driver = nullptr;
    recording_canvas = nullptr;
    return 0;
}

int screenshot_save(const char *driver_name, const char *filename, video_canvas_t *canvas)
{
    const gfxoutput_driver_t *driver = gfxoutput_get_driver(driver_name);
    if (driver == nullptr) {
        return -1;
    }
    if (driver == recording_driver) {
        ui_error("Sorry. Multiple recording is not supported.");
        return -1;
    }
    screenshot_t s{};
    if (machine_screenshot(&s, canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        return -1;
    }
    if (driver->record != nullptr) {
        recording_driver = driver;
        recording_canvas = canvas;
        reopen_driver = driver_name;
        reopen_filename = filename != nullptr ? filename : "";
        reopen_canvas = canvas;
    }
    int r = save_core(&s, driver, filename);
    if (r < 0 && driver->record != nullptr) {
        recording_driver = nullptr;
        recording_canvas = nullptr;
    }
    return r;
}

int screenshot_record(void)
{
    if (recording_driver == nullptr) {
        return 0;
    }
    if (recording_canvas == nullptr) {
        log_error(screenshot_log, "Canvas is unknown.");
        return -1;
    }
    screenshot_t s{};
    if (machine_screenshot(&s, recording_canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        return -1;
    }
    return save_core(&s, nullptr, nullptr);
}

void screenshot_stop_recording(void)
{
    if (recording_driver != nullptr && recording_driver->close != nullptr) {
        recording_driver->close(nullptr);
    }
    recording_driver = nullptr;
    recording_canvas = nullptr;
}

int screenshot_is_recording(void)
{
    return recording_driver != nullptr;
}

void screenshot_prepare_reopen(void)
{
    reopen = screenshot_is_recording() ? 1 : 0;
}

int screenshot_try_reopen(void)
{
    int r = 1;
    if (reopen == 1) {
        r = screenshot_save(reopen_driver.c_str(), reopen_filename.c_str(), reopen_canvas);
    }
    reopen = 0;
    return r;
}
