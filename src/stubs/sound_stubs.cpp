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

namespace {

sound_t *absent_open(BYTE *) { return nullptr; }
int absent_init(sound_t *, int, int) { return 0; }
void absent_close(sound_t *) {}
BYTE absent_read(sound_t *, WORD) { return 0; }
void absent_store(sound_t *, WORD, BYTE) {}
void absent_reset(sound_t *, CLOCK) {}
int absent_calculate_samples(sound_t *, int16_t *, int, int, int *) { return 0; }
void absent_prevent_clk_overflow(sound_t *, CLOCK) {}
char *absent_dump_state(sound_t *) { return nullptr; }
void absent_state(sound_t *, sid_engine_state_t *) {}

} // namespace

const sid_engine_t sidra_hooks = {
    absent_open, absent_init, absent_close, absent_read, absent_store, absent_reset,
    absent_calculate_samples, absent_prevent_clk_overflow, absent_dump_state, absent_state, absent_state,
};

const sid_engine_t sidrafp_hooks = {
    absent_open, absent_init, absent_close, absent_read, absent_store, absent_reset,
    absent_calculate_samples, absent_prevent_clk_overflow, absent_dump_state, absent_state, absent_state,
};
