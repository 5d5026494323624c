#ifndef ZUVO_CORE_MACHINE_H
#define ZUVO_CORE_MACHINE_H

// Machine control: the main CPU's scheduler and clock guard, machine start, reset requests and
// the reset itself, the CPU JAM dialog, shutdown, the RAM power-up pattern and the debug setting.
// The machine-specific halves (machine_specific_*) are the C64's.

#include <cstddef>

#include "core/event.h"
#include "frame/types.h"

enum reset_mode {
    MACHINE_RESET_MODE_SOFT = 0,
    MACHINE_RESET_MODE_HARD = 1
};

enum jam_action {
    JAM_NONE = 0,
    JAM_RESET = 1,
    JAM_POWER_UP = 2,
    JAM_MONITOR = 3
};

void machine_early_init(void);
void machine_maincpu_init(void);
int machine_init(void);
void machine_trigger_reset(int mode);
void machine_reset_event_playback(CLOCK offset, void *data);
void machine_reset(void);
// printf-style text of the JAM dialog; returns a jam_action.
int machine_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));
void machine_shutdown(void);

void ram_init(BYTE *memory, unsigned int size);
int ram_resources_init(void);
int ram_cmdline_options_init(void);

extern int debug;
int debug_resources_init(void);
void debug_set_machine_parameter(unsigned int cycles_per_line, unsigned int lines_per_frame);

// Hooks of the C64 machine, called from here.
int machine_specific_init(void);
void machine_specific_reset(void);
void machine_specific_powerup(void);
void machine_specific_shutdown(void);
void machine_video_init(void);
void mem_initialize_memory(void);
void machine_bus_status_virtualdevices_set(unsigned int enable);
void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle);

// Hooks of the user interface: the JAM box answers 1 RESET, 2 MONITOR, 3 CONT.
int ui_jam_dialog(const char *text);
#define UI_JAM_RESET 1
#define UI_JAM_MONITOR 2
#define UI_JAM_CONT 3

// Hooks of storage and the history.
int fsdevice_init(void);
int file_system_init(void);
void autostart_reset(void);

#endif
