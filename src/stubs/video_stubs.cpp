// Stand-ins for video output until it exists: no picture writers, palettes or screenshots.

#include "frame/init_hooks.h"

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
