#ifndef ZUVO_C64_C64_H
#define ZUVO_C64_C64_H

// The C64 machine: its chip contexts, timing and models.

#include "frame/types.h"

struct image_contents_s;

struct cia_context_s;
struct screenshot_s;
struct snapshot_s;
struct video_canvas_s;

struct machine_context_s {
    struct cia_context_s *cia1;
    struct cia_context_s *cia2;
    void *via1;  // unused on the C64
    void *via2;
    void *tpi1;
};
typedef struct machine_context_s machine_context_t;

extern machine_context_t machine_context;

// Timing of the chosen video standard.
struct machine_timing_s {
    int line_cycles;
    int cycles_per_frame;
    int cycles_per_second;
    double frame_rate;
    int frame_lines;
};
typedef struct machine_timing_s machine_timing_t;

enum machine_video_standard_t {
    MACHINE_SYNC_PAL = -1,
    MACHINE_SYNC_NTSC = -2,
    MACHINE_SYNC_NTSCOLD = -3,
    MACHINE_SYNC_PALN = -4,
};

#define C64MODEL_UNKNOWN 99

extern const char *machine_name;
extern int machine_class;

// The machine interface the frame and the core call.
const char *machine_get_name(void);
long machine_get_cycles_per_second(void);
long machine_get_cycles_per_frame(void);
void machine_get_line_cycle(unsigned int *line, unsigned int *cycle, int *half_cycle);
int machine_has_restore_key(void);
void machine_set_restore_key(int pressed);
int machine_num_keyboard_mappings(void);
int machine_tape_type_default(void);
int machine_addr_in_ram(unsigned int addr);
struct image_contents_s *machine_diskcontents_bus_read(unsigned int unit);
void machine_update_memory_ptrs(void);
int machine_screenshot(struct screenshot_s *screenshot, struct video_canvas_s *canvas);
void machine_play_psid(int tune);
int machine_autodetect_psid(const char *name);
int machine_read_snapshot(const char *name, int event_mode);
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
// Lets the VIC-II catch up before a CPU access takes effect.
void machine_handle_pending_alarms(int num_write_cycles);

int c64_resources_init(void);
void c64_resources_shutdown(void);
int c64_cmdline_options_init(void);

// The standard XOR (border mode << 12), folded in 64 bits so that no mode outside 0-2 can wrap
// into a known one.
void machine_change_timing(int64_t timeval);
const machine_timing_t *c64_get_timing(void);

// Seconds of a SID tune after the given number of frames.
unsigned int c64_psid_seconds(unsigned int frames, int cycles_per_frame, int cycles_per_second);

int c64model_get(void);
void c64model_set(int model);
int c64model_from_name(const char *name);

int c64_snapshot_write(const char *name, int save_roms, int save_disks, int event_mode);
int c64_snapshot_read(const char *name, int event_mode);
int c64_snapshot_write_module(struct snapshot_s *s, int save_roms);
int c64_snapshot_read_module(struct snapshot_s *s);

#endif
