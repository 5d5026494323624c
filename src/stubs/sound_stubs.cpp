// Stand-ins for the SID tune player and the two engines still to come: no tune loads, and the
// Sidra and Sidra-FP engines open no chip.

#include "c64/c64hooks.h"
#include "sound/sidengine.h"

int psid_init_resources(void)
{
    return 0;
}

int psid_init_cmdline_options(void)
{
    return 0;
}

void psid_init_driver(void)
{
}

void psid_init_tune(void)
{
}

void psid_set_tune(int tune)
{
    (void)tune;
}

unsigned int psid_increment_frames(void)
{
    return 0;
}

int psid_load_file(const char *filename)
{
    (void)filename;
    return -1;
}

