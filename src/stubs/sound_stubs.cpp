// Stand-ins for sound until it exists.

#include "frame/init_hooks.h"

void sound_close(void)
{
}

// Frame pacing's calls: no device, so no queued audio to report (0 seconds) and nothing to
// suspend or retune.
double sound_flush(void)
{
    return 0.0;
}

void sound_suspend(void)
{
}

void sound_set_relative_speed(int)
{
}

void sound_set_warp_mode(int)
{
}
