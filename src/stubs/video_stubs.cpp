// Stand-ins for the parts of video output still to come: no picture writers and no screenshots.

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
