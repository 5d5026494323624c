/*
 * Gives fixed answers of 0, so network_gate in resources.cpp lets new values through, and
 * otherwise has no effect.
 */
#include "frame/network.h"

int network_resources_init(void)
{
    return 0;
}

void network_attach_image(unsigned int, const char *)
{
}

void network_event_record(unsigned int, void *, unsigned int)
{
}

int network_connected(void)
{
    return 0;
}

void network_suspend(void)
{
}

void network_hook(void)
{
}

void network_shutdown(void)
{
}

int network_get_mode(void)
{
    return 0;
}
