#ifndef ZUVO_SOUND_SID_H
#define ZUVO_SOUND_SID_H

// The SID glue: the register files of the computer's SID and the optional second one, the CPU
// side of $D400-$D7FF (read-modify-write double stores, POT inputs, the values seen with sound
// off), the choice of engine, the SID settings and options, and the snapshot modules.

#include "frame/types.h"
#include "sound/sidengine.h"

struct snapshot_s;

#define SID_ENGINE_BRISK 0
#define SID_ENGINE_SIDRA 1
#define SID_ENGINE_SIDRAFP 7
#define SID_ENGINE_DEFAULT 99

#define SID_MODEL_COUNT 20

// The memory glue reads these to place the second SID.
extern int sid_stereo;
extern int sid_stereo_address_start;
extern int sid_stereo_address_end;

// Set function of "SidStereoAddressStart", whose row is the machine's.
int sid_set_stereo_address(int value, void *param);

// The model's name; "?" for a number without one.
const char *sid_model_name(int model);

void sid_store(WORD addr, BYTE value);
BYTE sid_read(WORD addr);
void sid2_store(WORD addr, BYTE value);
BYTE sid2_read(WORD addr);
BYTE sid_peek(WORD addr);
BYTE *sid_get_siddata(unsigned int chipno);

int sid_engine_set(int engine);
void sid_state_read(unsigned int chipno, sid_engine_state_t *state);
void sid_state_write(unsigned int chipno, sid_engine_state_t *state);
void sid_reset(void);
void sid_set_machine_parameter(long clock_rate);
int sid_set_engine_model(int engine, int model);

int sid_resources_init(void);
int sid_cmdline_options_init(void);
int sid_snapshot_write_module(struct snapshot_s *s);
int sid_snapshot_read_module(struct snapshot_s *s);

#endif
