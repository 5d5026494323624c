// Stand-ins for the disk drives until they exist.

#include "frame/init_hooks.h"

void drive_setup_context(void)
{
}

void drivecpu_early_init_all(void)
{
}

void drive_shutdown(void)
{
}
