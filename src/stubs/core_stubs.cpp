// Stand-ins for the parts of the emulation core that start-up and shutdown call before they
// exist: the history.

#include "frame/init_hooks.h"

int event_resources_init(void)
{
    return 0;
}

int event_cmdline_options_init(void)
{
    return 0;
}

void event_init(void)
{
}

void event_shutdown(void)
{
}

// The history.
int event_playback_active(void)
{
    return 0;
}

int event_record(unsigned int, void *, unsigned int)
{
    return 1;
}

void event_reset_ack(void)
{
}
