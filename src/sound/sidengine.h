#ifndef ZUVO_SOUND_SIDENGINE_H
#define ZUVO_SOUND_SIDENGINE_H

// The seam between the SID glue and the SID engines. Each engine's per-chip state is a
// `sound_t`, the incomplete `struct sound_s`: every engine casts it to its own record and none
// defines it. `read` and `store` also see registers above 31, because the cartridge sound chips
// share the store path.

#include <cstdint>

#include "frame/types.h"
#include "sound/sound.h"

// The per-chip state an engine fills and loads for the machine snapshot; fields and widths are
// those of the snapshot module.
typedef struct sid_engine_state_s {
    BYTE registers[32];
    BYTE bus_value;
    int32_t bus_value_time;
    uint32_t accumulator[3];
    uint32_t shift_register[3];
    uint16_t rate_counter[3];
    uint16_t rate_period[3];
    uint16_t exp_counter[3];
    uint16_t exp_period[3];
    uint8_t env_counter[3];
    uint8_t env_state[3];
    uint8_t frozen_at_zero[3];
    uint8_t decrement_delay[3];
    uint8_t noise_shift_delay[3];
    int32_t noise_reset_time[3];
    int32_t dac_float_time[3];
    uint16_t pulse_level[3];
    uint8_t write_delay;
    uint8_t write_register;
} sid_engine_state_t;

typedef struct sid_engine_s {
    // registers: the chip's 32-byte register file, which the engine starts from.
    sound_t *(*open)(BYTE *registers);
    // 0 on failure. speed: the host rate scaled by the emulation speed.
    int (*init)(sound_t *psid, int speed, int cycles_per_sec);
    void (*close)(sound_t *psid);
    BYTE (*read)(sound_t *psid, WORD addr);
    void (*store)(sound_t *psid, WORD addr, BYTE byte);
    void (*reset)(sound_t *psid, CLOCK cpu_clk);
    // Writes up to nr samples at pbuf[0], pbuf[interleave], ...; a cycle-based engine consumes
    // *delta_t and leaves what it could not use.
    int (*calculate_samples)(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
    void (*prevent_clk_overflow)(sound_t *psid, CLOCK sub);
    char *(*dump_state)(sound_t *psid);
    void (*state_read)(sound_t *psid, sid_engine_state_t *state);
    void (*state_write)(sound_t *psid, sid_engine_state_t *state);
} sid_engine_t;

extern const sid_engine_t brisk_hooks;
extern const sid_engine_t sidra_hooks;
extern const sid_engine_t sidrafp_hooks;

#endif
