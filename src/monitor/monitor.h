#ifndef ZUVO_MONITOR_MONITOR_H
#define ZUVO_MONITOR_MONITOR_H

// The machine-language monitor's frame: memory spaces and monitor addresses, the per-memspace
// state, entering and leaving, console input and output, recording and playback of command lines.
// A monitor address is memspace << 16 | 16-bit address.

#include <cstddef>

#include "core/monitor_interface.h"
#include "frame/types.h"

typedef int mon_memspace_t;
enum {
    e_default_space = 0,
    e_comp_space = 1,
    e_disk8_space = 2,
    e_disk9_space = 3,
    e_disk10_space = 4,
    e_disk11_space = 5,
    e_invalid_space = 6
};
constexpr int NUM_MEMSPACES = 6;
constexpr int FIRST_SPACE = e_comp_space;
constexpr int LAST_SPACE = e_disk11_space;

typedef unsigned int MON_ADDR;
constexpr MON_ADDR BAD_ADDR = (MON_ADDR)e_invalid_space << 16;

constexpr mon_memspace_t addr_memspace(MON_ADDR a) { return (mon_memspace_t)(a >> 16); }
constexpr WORD addr_location(MON_ADDR a) { return (WORD)(a & 0xffff); }
constexpr MON_ADDR new_addr(mon_memspace_t m, unsigned int l) { return ((MON_ADDR)m << 16) | (l & 0xffff); }

// Bits of monitor_mask: which checks a CPU makes before each instruction.
enum { MI_BREAK = 1, MI_WATCH = 2, MI_STEP = 4 };

// Register numbers of the CPU type's get and set.
enum { e_A = 0, e_X = 1, e_Y = 2, e_PC = 3, e_SP = 4, e_FLAGS = 5 };

struct break_list_s;

extern monitor_interface_t *mon_interfaces[NUM_MEMSPACES];
extern monitor_cpu_type_t *monitor_cpu_for_memspace[NUM_MEMSPACES];
extern struct break_list_s *breakpoints[NUM_MEMSPACES];
extern int monitor_mask[NUM_MEMSPACES];
extern MON_ADDR dot_addr[NUM_MEMSPACES];

extern int exit_mon;   // 0 stay, 1 leave the monitor, 2 end the program
extern int caller_space;
extern int default_memspace;
extern int asm_mode;
extern MON_ADDR asm_mode_addr;
extern int sidefx;
extern int default_radix;   // 1 hexadecimal, 2 decimal, 3 octal, 4 binary
extern int mon_stop_output;
extern struct monitor_console_s *console_log;

const char *mon_memspace_string(int mem);
const char *mon_memspace_long_name(int mem);
bool mon_is_valid_addr(MON_ADDR a);
// Fills in the default memspace; returns the memspace.
mon_memspace_t mon_evaluate_default_addr(MON_ADDR *a);
void mon_inc_addr_location(MON_ADDR *a, unsigned int inc);

int monitor_diskspace_mem(int dnr);
int monitor_diskspace_dnr(int mem);

// The CPU-type list a memspace supports, first entry its current type.
typedef struct monitor_cpu_type_list_s {
    monitor_cpu_type_t monitor_cpu_type;
    struct monitor_cpu_type_list_s *next_monitor_cpu_type;
} monitor_cpu_type_list_t;
extern monitor_cpu_type_list_t *monitor_cpu_type_list[NUM_MEMSPACES];

int monitor_cmdline_options_init(void);
void monitor_init(monitor_interface_t *maincpu_interface, monitor_interface_t *drive_interface[],
                  monitor_cpu_type_t **asmarray);
void monitor_shutdown(void);
void monitor_startup(void);
void monitor_startup_trap(void);
int monitor_force_import(int mem);
// Marks a memspace's registers as changed by the monitor.
void monitor_force_export(int mem);

// What mon_out hands over: buffered while no console prints.
void mon_out_text(const char *text);
// Shows the buffered output through the console now.
void mon_flush_output(void);
// A line from the console (new text; null when the console has none).
char *uimon_in(const char *prompt);

void mon_record_commands(char *filename);
void mon_end_recording(void);
void mon_playback_init(const char *filename);
// Runs the requested command file; nested requests of its lines run before its next line.
void mon_playback_run(int level);

// True while an activation runs (watch recording is suspended then).
bool monitor_is_inside(void);
// The next activation disassembles the instruction at the caller's dot address first.
void monitor_set_disassemble_on_entry(void);

// The command language (monparse): runs one line.
void parse_and_execute_line(char *input);
// The checkpoint a start breakpoint becomes (checkpoints).
int mon_breakpoint_add_checkpoint(MON_ADDR start_addr, MON_ADDR end_addr, bool is_trace, bool is_load,
                                  bool is_store, bool is_temp);

#endif
