#ifndef ZUVO_VIDEO_GFXOUTPUT_H
#define ZUVO_VIDEO_GFXOUTPUT_H

// The picture writers and their registry. A writer turns a screenshot job into a file, line by
// line through the job's line converter, or (DOODLE) from the chip's registers and memory.

#include "video/screenshot.h"

// What a line converter gives: palette indices, red-green-blue-0, or red-green-blue.
enum screenshot_convert_mode_e {
    SCREENSHOT_MODE_PALETTE = 0,
    SCREENSHOT_MODE_RGB32 = 1,
    SCREENSHOT_MODE_RGB24 = 2
};
typedef int screenshot_convert_mode_t;

// One constant record per writer; slots a writer does not need are null.
typedef struct gfxoutput_driver_s {
    const char *name;
    const char *displayname;
    const char *default_extension;
    const void *formatlist;   // null for every writer here
    int (*open)(screenshot_t *screenshot, const char *filename);
    int (*close)(screenshot_t *screenshot);
    int (*write)(screenshot_t *screenshot);
    int (*save)(screenshot_t *screenshot, const char *filename);
    int (*savenative)(screenshot_t *screenshot, const char *filename);
    int (*record)(screenshot_t *screenshot);
    void (*shutdown)(void);
    int (*resources_init)(void);
    int (*cmdline_options_init)(void);
} gfxoutput_driver_t;

// Registry. Early init registers the writers in a fixed order (BMP first); the settings and
// options calls stop at the first writer that fails.
int gfxoutput_early_init(void);
int gfxoutput_register(const gfxoutput_driver_t *driver);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
int gfxoutput_init(void);
// By name or display name, case-sensitive; null with a message when there is none.
const gfxoutput_driver_t *gfxoutput_get_driver(const char *name);
int gfxoutput_num_drivers(void);
const gfxoutput_driver_t *gfxoutput_drivers_iter_init(void);
const gfxoutput_driver_t *gfxoutput_drivers_iter_next(void);
void gfxoutput_shutdown(void);

// The writers' registration.
int gfxoutput_init_bmp(void);
int gfxoutput_init_doodle(void);
int gfxoutput_init_gif(void);
int gfxoutput_init_iff(void);
int gfxoutput_init_jpeg(void);
int gfxoutput_init_pcx(void);
int gfxoutput_init_png(void);
int gfxoutput_init_ppm(void);

#endif
