// Stand-ins for video output until it exists: no picture writers, palettes or screenshots.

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

int palette_init(void)
{
    return 0;
}

int screenshot_init(void)
{
    return 0;
}

// Video-output stand-in for the C64 machine: no canvases and no screenshots.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int video_init_cmdline_options(void)
{
    return 0;
}

void video_resources_shutdown(void)
{
}

void screenshot_record(void)
{
}

// What the machine's video fan-out calls: no renderers, no video settings.
#include "c64/c64fanout.h"

int video_resources_pal_init(void) { return 0; }
int video_resources_init(void) { return 0; }
void video_render_2x2_init(void) {}
void video_render_pal_init(void) {}
