// SID stand-in for the C64 machine: no SID; register reads see the open bus.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int sid_resources_init(void)
{
    return 0;
}

int sid_cmdline_options_init(void)
{
    return 0;
}

int psid_init_resources(void)
{
    return 0;
}

int psid_init_cmdline_options(void)
{
    return 0;
}

void sid_set_machine_parameter(long clock_rate)
{
    (void)clock_rate;
}

void sid_reset(void)
{
}

void sid_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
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

// No SID: reads see the open bus.
BYTE sid_read(WORD addr)
{
    (void)addr;
    return vicii_read_phi1();
}

BYTE sid_peek(WORD addr)
{
    (void)addr;
    return 0;
}

int sid_set_engine_model(int engine, int model)
{
    (void)engine;
    (void)model;
    return -1;
}

// No SID engine, so there are no SID modules to write or read.
int sid_snapshot_write_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

int sid_snapshot_read_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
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

// No second SID: its setting stays off and its registers read nothing.
int sid_stereo = 0;

BYTE sid2_read(WORD addr)
{
    (void)addr;
    return 0;
}

void sid2_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
}

// What the machine's sound fan-out calls: no SID engine.
#include "c64/c64fanout.h"

struct sound_s *sid_sound_machine_open(int) { return nullptr; }
int sid_sound_machine_init(struct sound_s *, int, int) { return 0; }
void sid_sound_machine_close(struct sound_s *) {}
int sid_sound_machine_calculate_samples(struct sound_s *, int16_t *, int, int, int *) { return 0; }
void sid_sound_machine_store(struct sound_s *, WORD, BYTE) {}
BYTE sid_sound_machine_read(struct sound_s *, WORD) { return 0; }
void sid_sound_machine_reset(struct sound_s *, CLOCK) {}
char *sid_sound_machine_dump_state(struct sound_s *) { return nullptr; }
void sid_sound_machine_prevent_clk_overflow(struct sound_s *, CLOCK) {}
int sid_sound_machine_cycle_based(void) { return 0; }
int sid_sound_machine_channels(void) { return 1; }
void sid_sound_machine_enable(int) {}
