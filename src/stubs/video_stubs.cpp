// Stand-ins for the parts of video output still to come: no picture writers, no screenshots and
// no PAL or NTSC television renderers.

#include "startup/init_hooks.h"

int gfxoutput_early_init(void)
{
    return 0;
}

int gfxoutput_init(void)
{
    return 0;
}

int gfxoutput_resources_init(void)
{
    return 0;
}

int gfxoutput_cmdline_options_init(void)
{
    return 0;
}

void gfxoutput_shutdown(void)
{
}

int screenshot_init(void)
{
    return 0;
}

void screenshot_record(void)
{
}

// No screen recording runs yet, so there is none to restart.
#include "video/screenshot.h"

void screenshot_prepare_reopen(void)
{
}

void screenshot_try_reopen(void)
{
}

// The television renderers draw nothing yet.
#include "video/render.h"

#define UNUSED_ARGS                                                                           \
    const video_render_color_tables_t *, const uint8_t *, uint8_t *, unsigned int, unsigned int, \
        unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, unsigned int

void render_16_1x1_pal(UNUSED_ARGS) {}
void render_24_1x1_pal(UNUSED_ARGS) {}
void render_32_1x1_pal(UNUSED_ARGS) {}
void render_16_1x1_ntsc(UNUSED_ARGS) {}
void render_24_1x1_ntsc(UNUSED_ARGS) {}
void render_32_1x1_ntsc(UNUSED_ARGS) {}
void render_16_2x2_pal(UNUSED_ARGS, viewport_t *) {}
void render_24_2x2_pal(UNUSED_ARGS, viewport_t *) {}
void render_32_2x2_pal(UNUSED_ARGS, viewport_t *) {}
void render_16_2x2_ntsc(UNUSED_ARGS, viewport_t *) {}
void render_24_2x2_ntsc(UNUSED_ARGS, viewport_t *) {}
void render_32_2x2_ntsc(UNUSED_ARGS, viewport_t *) {}
