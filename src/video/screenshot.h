#ifndef ZUVO_VIDEO_SCREENSHOT_H
#define ZUVO_VIDEO_SCREENSHOT_H

#include <cstdint>

#include "video/palette.h"

// One screenshot job: what the chip and its raster engine hand the picture writers, and what the
// front end and the writer add.

struct screenshot_s;
typedef struct screenshot_s screenshot_t;

struct screenshot_s {
    palette_t *palette;                 // the canvas's palette (not owned)
    uint8_t color_map[256];             // palette index to writer colour, filled by the front end
    uint8_t *draw_buffer;
    unsigned int draw_buffer_line_size; // bytes per draw-buffer line
    unsigned int width, height;         // picture size, set by the front end
    unsigned int max_width, max_height; // the chip's screen width and lines per frame
    unsigned int first_displayed_line, last_displayed_line;
    unsigned int x_offset;              // first column taken from each draw-buffer line
    unsigned int y_offset;              // set by the front end
    unsigned int size_width, size_height;   // horizontal and vertical pixel repeat
    unsigned int dpi_x, dpi_y;
    unsigned int first_displayed_col;   // first visible column, extra left border included
    // One picture line: mode 0 palette indices, mode 1 red, green, blue, 0 per pixel, mode 2 red,
    // green, blue.
    void (*convert_line)(screenshot_t *screenshot, uint8_t *data, int line, int mode);
    void *gfxoutputdrv_data;            // the writer's own
    const char *chipid;                 // "VICII"
    const uint8_t *video_regs;          // index 0 is the register at $D000
    const uint8_t *screen_ptr;          // the 1000 bytes of the current video matrix
    const uint8_t *chargen_ptr;
    const uint8_t *bitmap_ptr;
    const uint8_t *bitmap_low_ptr;      // the bitmap's first 4096 bytes
    const uint8_t *bitmap_high_ptr;     // and the rest
    const uint8_t *color_ram_ptr;
};

struct video_canvas_s;

int screenshot_init(void);
// Saves what the canvas shows with the writer of that name; 0 or -1.
int screenshot_save(const char *driver_name, const char *filename, struct video_canvas_s *canvas);
// One frame of a running recording; 0 when none runs.
int screenshot_record(void);
void screenshot_stop_recording(void);
int screenshot_is_recording(void);
// A running screen recording is stopped around a snapshot load that closes sound, and restarted:
// the save's result, or 1 when there was nothing to restart.
void screenshot_prepare_reopen(void);
int screenshot_try_reopen(void);

#endif
