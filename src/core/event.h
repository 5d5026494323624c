#ifndef ZUVO_CORE_EVENT_H
#define ZUVO_CORE_EVENT_H

// Input history: everything that reaches the machine from outside (keys, joysticks, RESTORE,
// datasette buttons, resets, attached images) with the main CPU clock it arrived at. A recording
// runs from a start snapshot, a hard reset or an earlier end snapshot and ends in an end snapshot
// whose module "EVENT" carries the list; playback restores the start and feeds every event back
// from an alarm at its recorded clock. The work that needs a still machine runs in CPU traps.

#include "frame/types.h"

struct snapshot_s;

// The type word of an event. 12, 14 and 16 are kept with their data, 15 without, 13 and anything
// above 16 are never stored.
enum event_type {
    EVENT_LIST_END = 0,
    EVENT_KEYBOARD_MATRIX = 1,
    EVENT_KEYBOARD_RESTORE = 2,
    EVENT_JOYSTICK_VALUE = 3,
    EVENT_DATASETTE = 4,
    EVENT_INITIAL = 5,
    EVENT_ATTACHDISK = 6,
    EVENT_ATTACHTAPE = 7,
    EVENT_RESETCPU = 8,
    EVENT_TIMESTAMP = 9,
    EVENT_ATTACHIMAGE = 10,
    EVENT_OVERFLOW = 11
};

// Values of "EventStartMode".
enum {
    EVENT_START_MODE_FILE_SAVE = 0,
    EVENT_START_MODE_FILE_LOAD = 1,
    EVENT_START_MODE_RESET = 2,
    EVENT_START_MODE_PLAYBACK = 3
};

typedef struct event_node_s {
    DWORD type;
    CLOCK clk;  // for a timestamp: the rebuilt second's clock
    DWORD size;
    void *data;  // lib_malloc'd, or null
    struct event_node_s *next;
} event_node_t;

// base: the first event. current: while recording the empty tail that the next event fills;
// during playback the next event to replay. The list always ends with a type 0 node.
typedef struct event_list_state_s {
    event_node_t *base;
    event_node_t *current;
} event_list_state_t;

void event_init(void);
int event_resources_init(void);
int event_cmdline_options_init(void);
void event_shutdown(void);

int event_record_active(void);
int event_playback_active(void);

// 0 when recorded, 1 when no recording runs.
int event_record(unsigned int type, void *data, unsigned int size);
void event_record_in_list(event_list_state_t *list, unsigned int type, void *data, unsigned int size);
void event_record_attach_image(unsigned int unit, const char *filename, unsigned int read_only);

// A list with one empty tail; event_list_clear frees every node.
void event_list_init(event_list_state_t *list);
void event_list_clear(event_list_state_t *list);

int event_record_start(void);
int event_record_stop(void);
int event_record_set_milestone(void);
int event_record_reset_milestone(void);
int event_playback_start(void);
int event_playback_stop(void);

// Event mode 0: nothing (0). Reading a snapshot without the module keeps the history (0); a
// damaged module is refused (-1) and the history kept.
int event_snapshot_write_module(struct snapshot_s *s, int event_mode);
int event_snapshot_read_module(struct snapshot_s *s, int event_mode);

// At every CPU reset.
void event_reset_ack(void);

// What the history calls above the core: the real functions below, unless replaced (a test's
// fake machine). Texts for error and get_file arrive formatted. Null restores the real ones.
typedef void (*event_trap_func_t)(WORD addr, void *data);
typedef struct event_host_s {
    void (*trigger_trap)(event_trap_func_t func, void *data);
    int (*write_snapshot)(const char *name, int save_roms, int save_disks, int event_mode);
    int (*read_snapshot)(const char *name, int event_mode);
    void (*trigger_reset)(int mode);
    long (*cycles_per_second)(void);
    const char *(*machine_name)(void);
    int (*autostart_in_progress)(void);
    void (*keyboard_playback)(CLOCK offset, void *data);
    void (*restore_playback)(CLOCK offset, void *data);
    void (*joystick_playback)(CLOCK offset, void *data);
    void (*datasette_playback)(CLOCK offset, void *data);
    void (*reset_playback)(CLOCK offset, void *data);
    int (*disk_playback)(unsigned int unit, const char *filename);
    int (*tape_playback)(unsigned int unit, const char *filename);
    void (*display_recording)(int on);
    void (*display_playback)(int on, const char *version);
    void (*display_event_time)(unsigned int current, unsigned int total);
    char *(*get_file)(const char *prompt);  // a lib_malloc'd path, or null
    void (*error)(const char *text);
} event_host_t;
void event_set_host(const event_host_t *host);

// Hooks of the subsystems above, defined there (or by their stand-ins).
int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int machine_read_snapshot(const char *name, int event_mode);
void machine_trigger_reset(int mode);
void machine_reset_event_playback(CLOCK offset, void *data);
long machine_get_cycles_per_second(void);
const char *machine_get_name(void);
int autostart_in_progress(void);
void keyboard_event_playback(CLOCK offset, void *data);
void keyboard_restore_event_playback(CLOCK offset, void *data);
void joystick_event_playback(CLOCK offset, void *data);
void datasette_event_playback(CLOCK offset, void *data);
int file_system_event_playback(unsigned int unit, const char *filename);
int tape_image_event_playback(unsigned int unit, const char *name);
void ui_display_recording(int on);
void ui_display_playback(int on, const char *version);
void ui_display_event_time(unsigned int current, unsigned int total);
char *ui_get_file(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
