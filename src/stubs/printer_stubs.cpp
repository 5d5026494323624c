// Stand-ins for printers and RS232 until they exist.

#include "frame/init_hooks.h"

void printer_shutdown(void)
{
}
