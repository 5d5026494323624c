// The storage stand-in, counting what the processor port does to the datasette lines.
#include "support/fakes.h"

#define datasette_set_motor standin_datasette_set_motor
#define datasette_toggle_write_bit standin_datasette_toggle_write_bit
#include "stubs/storage_stubs.cpp"
#undef datasette_set_motor
#undef datasette_toggle_write_bit

int fake_datasette_motor_calls;
int fake_datasette_motor_last = -1;
int fake_datasette_write_calls;

void datasette_set_motor(int flag)
{
    fake_datasette_motor_calls++;
    fake_datasette_motor_last = flag;
}

void datasette_toggle_write_bit(int)
{
    fake_datasette_write_calls++;
}
