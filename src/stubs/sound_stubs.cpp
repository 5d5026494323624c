// Stand-ins for sound until it exists.

#include "frame/init_hooks.h"

void sound_close(void)
{
}
