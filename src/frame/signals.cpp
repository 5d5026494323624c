/*
 * Gives the signal hooks empty bodies, so calling them changes nothing.
 */
#include "frame/signals.h"

void signals_init(int)
{
}

void signals_abort_set(void)
{
}

void signals_abort_unset(void)
{
}
