// The monitor's frame: how it is entered and left, the memory spaces, console input and output,
// and the recording and playback of command lines.
#include "monitor/monitor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/interrupt.h"
#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/lib.h"
#include "frame/signals.h"
#include "frame/translate.h"
#include "monitor/asm6502.h"
#include "monitor/monbreak.h"
#include "monitor/monhost.h"
#include "monitor/monmem.h"
#include "ui/sdlcanvas.h"
#include "ui/uimon.h"

// Indexed by memory space, like the arrays below; null marks a space with no CPU to reach.
monitor_interface_t *mon_interfaces[NUM_MEMSPACES];
// monitor_init points these into records that monitor_shutdown frees, so they are not valid after
// a shutdown.
monitor_cpu_type_t *monitor_cpu_for_memspace[NUM_MEMSPACES];
monitor_cpu_type_list_t *monitor_cpu_type_list[NUM_MEMSPACES];
struct break_list_s *breakpoints[NUM_MEMSPACES];
int monitor_mask[NUM_MEMSPACES];
MON_ADDR dot_addr[NUM_MEMSPACES];

// Any nonzero value ends the command loop in monitor_startup; 2 also ends the program.
int exit_mon = 0;
int caller_space = e_comp_space;
int default_memspace = e_comp_space;
int asm_mode = 0;
MON_ADDR asm_mode_addr = BAD_ADDR;
int sidefx = 0;
int default_radix = 1;
int mon_stop_output = 0;
// Null while no monitor window is in use; mon_out_text then keeps text back.
struct monitor_console_s *console_log = nullptr;

mon_cart_cmd_t mon_cart_cmd;

namespace {

constexpr size_t OUTPUT_BUFFER_SIZE = 10000;
constexpr int MAX_PLAYBACK_DEPTH = 8;

int force_array[NUM_MEMSPACES];

// The copies of the CPU-type records monitor_init was given.
monitor_cpu_type_list_t *monitor_cpu_types = nullptr;

struct {
    bool inside;
    // Set from the trap request until monitor_startup runs, so repeated requests raise one trap.
    bool trap_pending;
    // True: the next entry opens a window; false: it resumes the one suspended on leaving.
    bool must_open = true;
    bool disassemble_on_entry;
    char *last_cmd;
    // The file waiting to be played. mon_playback_run frees the name as soon as the file is open,
    // which leaves the field free for a nested playback.
    char *playback_name;
    // Playbacks running or waiting; a value above the level of the running one means that a line
    // has asked for another.
    int playback_depth;
    FILE *recording;
    char *recording_name;
} state;

char *mon_output_buffer = nullptr;
size_t bufferpos = 0;

// From the options, until monitor_init acts on them.
char *moncommands_name = nullptr;
bool have_initbreak = false;
WORD initbreak_addr = 0;

const char *const memspace_string[] = {"default", "C", "8", "9", "0", "1"};
const char *const memspace_long_name[] = {"Default", "Computer", "Disk8", "Disk9", "Disk10", "Disk11", "<<Invalid>>"};

int set_playback_name(const char *param, void *)
{
    if (moncommands_name == nullptr && param != nullptr) {
        moncommands_name = lib_stralloc(param);
    }
    return 0;
}

// Decimal, hexadecimal after "0x", octal after a leading "0"; anything else or a value past
// $FFFF is ignored without a word.
int set_initial_breakpoint(const char *param, void *)
{
    // strtoul would accept a minus sign and wrap the value round, so it is refused here.
    if (param == nullptr || *param == '\0' || *param == '-') {
        return 0;
    }
    // strtoul sets errno on overflow but does not clear it, so an older error would look like a
    // bad number.
    errno = 0;
    char *end = nullptr;
    unsigned long v = strtoul(param, &end, 0);
    // end must have reached the terminator, which drops 12ab as well as a word without digits.
    // 49152 and 0xC000 both give $C000.
    if (errno == 0 && *end == '\0' && v < 0x10000) {
        initbreak_addr = (WORD)v;
        have_initbreak = true;
    }
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    CMDLINE_ROW_CALL_ID("-moncommands", 1, set_playback_name, 0, IDCLS_P_NAME, IDCLS_EXECUTE_MONITOR_FROM_FILE),
    CMDLINE_ROW_CALL_ID("-initbreak", 1, set_initial_breakpoint, 0, IDCLS_P_VALUE, IDCLS_SET_INITIAL_BREAKPOINT),
    CMDLINE_LIST_END
};

void free_type_list(monitor_cpu_type_list_t *list)
{
    while (list != nullptr) {
        monitor_cpu_type_list_t *next = list->next_monitor_cpu_type;
        lib_free(list);
        list = next;
    }
}

const monitor_cpu_type_t *find_cpu_type(int type)
{
    for (monitor_cpu_type_list_t *p = monitor_cpu_types; p != nullptr; p = p->next_monitor_cpu_type) {
        if (p->monitor_cpu_type.cpu_type == type) {
            return &p->monitor_cpu_type;
        }
    }
    return nullptr;
}

// list walks along the links themselves, so an empty list and the end of a full one are the same
// case. The record is copied, which lets each memory space free its own list.
void append_type(monitor_cpu_type_list_t **list, const monitor_cpu_type_t *type)
{
    if (type == nullptr) {
        return;
    }
    while (*list != nullptr) {
        list = &(*list)->next_monitor_cpu_type;
    }
    *list = (monitor_cpu_type_list_t *)lib_calloc(1, sizeof(monitor_cpu_type_list_t));
    (*list)->monitor_cpu_type = *type;
}

// The types an interface's register sets allow; the 6502 last, as the other families come first.
monitor_cpu_type_list_t *monitor_cpu_type_list_build(const monitor_interface_t *mi)
{
    // The first entry is what monitor_init makes current for the space, so the order of the three
    // tests chooses the starting CPU.
    monitor_cpu_type_list_t *list = nullptr;
    if (mi == nullptr) {
        return nullptr;
    }
    if (mi->cpu_regs_2 != nullptr) {
        append_type(&list, find_cpu_type(1));
    }
    if (mi->cpu_regs_3 != nullptr) {
        append_type(&list, find_cpu_type(2));
    }
    if (mi->cpu_regs != nullptr) {
        append_type(&list, find_cpu_type(0));
    }
    return list;
}

void monitor_trap_entry(WORD, void *)
{
    monitor_startup();
    fullscreen_resume();
}

void record_line(const char *line)
{
    if (state.recording == nullptr) {
        return;
    }
    // The stream is unbuffered, so a failed write shows up at this line, and the recording is
    // given up while the monitor goes on.
    if (fprintf(state.recording, "%s\n", line) < 0) {
        mon_out("Error while recording commands. Output file closed.\n");
        monhost_close(state.recording);
        state.recording = nullptr;
        lib_free(state.recording_name);
        state.recording_name = nullptr;
    }
}

}  // namespace

// Whole lines, however long: a line cut into pieces would run its tail as another command.
void mon_playback_run(int level)
{
    FILE *fp = monhost_open_command_file(state.playback_name);
    if (fp == nullptr) {
        mon_out("Playback for `%s' failed.\n", state.playback_name);
        lib_free(state.playback_name);
        state.playback_name = nullptr;
        // Takes back the count that was added for this file; otherwise the caller would try to run
        // it again.
        state.playback_depth--;
        return;
    }
    // Must be done before any line runs, since a line may store a nested file's name in this
    // field.
    lib_free(state.playback_name);
    state.playback_name = nullptr;

    char *line = nullptr;
    size_t size = 0;
    ssize_t len;
    while ((len = getline(&line, &size, fp)) >= 0) {
        // Compared before the newline is cut off; the line ends this file only and is not
        // executed.
        if (strcmp(line, "stop\n") == 0) {
            break;
        }
        // Newline first, then carriage return, so a file with CR LF line ends gives the same
        // commands.
        if (len > 0 && line[len - 1] == '\n') {
            line[--len] = '\0';
        }
        if (len > 0 && line[len - 1] == '\r') {
            line[--len] = '\0';
        }
        parse_and_execute_line(line);
        // The line called mon_playback_init. At level 1 the depth is now 2: the nested file runs
        // to its end, lowers the depth to 1 again, and then this file goes on.
        if (state.playback_depth > level) {
            mon_playback_run(state.playback_depth);
        }
    }
    // getline allocates with malloc, so free is used here rather than lib_free.
    free(line);
    monhost_close(fp);
    state.playback_depth--;
}

namespace {

// A display repeated by an empty line goes on from where it stopped (the dot address), so its
// addresses are dropped; any other command is repeated as it was typed.
char *repeat_line(const char *last)
{
    static const char *const displays[] = {"m", "mem", "mc", "memchar", "ms", "memsprite", "i", "ii", "d", "disass"};
    size_t start = strspn(last, " \t");
    size_t len = strspn(last + start, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    char next = last[start + len];
    // Only a display with something after it is cut: "m 1000" and "d$c000" become m and d, while a
    // bare m is copied whole.
    if (len > 0 && (next == ' ' || next == '\t' || next == '$')) {
        for (const char *d : displays) {
            // Equal lengths are required, or mem would also pass for memchar.
            if (strlen(d) == len && strncasecmp(d, last + start, len) == 0) {
                return lib_msprintf("%.*s", (int)len, last + start);
            }
        }
    }
    return lib_stralloc(last);
}

void print_raster_position(void)
{
    monitor_interface_t *mi = mon_interfaces[e_comp_space];
    if (caller_space == e_comp_space && mi != nullptr && mi->get_line_cycle != nullptr) {
        unsigned int line = 0, cycle = 0;
        int half_cycle = -1;
        mi->get_line_cycle(&line, &cycle, &half_cycle);
        if (half_cycle == -1) {
            mon_out(" %03i %03i\n", line, cycle);
        } else {
            mon_out(" %03i %03i %i\n", line, cycle, half_cycle);
        }
    } else {
        mon_out("\n");
    }
}

}  // namespace

// ---- Memory spaces and addresses ----------------------------------------------------------

const char *mon_memspace_string(int mem)
{
    return mem >= 0 && mem < NUM_MEMSPACES ? memspace_string[mem] : "?";
}

const char *mon_memspace_long_name(int mem)
{
    return mem >= 0 && mem < NUM_MEMSPACES ? memspace_long_name[mem] : memspace_long_name[e_invalid_space];
}

bool mon_is_valid_addr(MON_ADDR a)
{
    return addr_memspace(a) != e_invalid_space;
}

// Writes the resolved space back into *a, so a later change of default_memspace does not move the
// address.
mon_memspace_t mon_evaluate_default_addr(MON_ADDR *a)
{
    if (addr_memspace(*a) == e_default_space) {
        *a = new_addr(default_memspace, addr_location(*a));
    }
    return addr_memspace(*a);
}

void mon_inc_addr_location(MON_ADDR *a, unsigned int inc)
{
    *a = new_addr(addr_memspace(*a), addr_location(*a) + inc);
}

// Drives 0 to 3 map to e_disk8_space onwards; monitor_diskspace_dnr is the inverse and gives -1
// for a space that is no drive.
int monitor_diskspace_mem(int dnr)
{
    return dnr >= 0 && dnr <= 3 ? e_disk8_space + dnr : 0;
}

int monitor_diskspace_dnr(int mem)
{
    return mem >= e_disk8_space && mem <= e_disk11_space ? mem - e_disk8_space : -1;
}

// ---- Records the owners hand over ---------------------------------------------------------

monitor_interface_t *monitor_interface_new(void)
{
    return (monitor_interface_t *)lib_calloc(1, sizeof(monitor_interface_t));
}

void monitor_interface_destroy(monitor_interface_t *mi)
{
    lib_free(mi);
}

// Addresses come from tables of the owners; one that does not fit 16 bits is a programming fault.
void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, int start_, int end_, int (*dump)(WORD addr))
{
    // The cast drops the higher bits and the comparison notices: $10000 becomes 0 and stops the
    // program.
    WORD start = (WORD)start_;
    WORD end = (WORD)end_;
    if (start != start_ || end != end_) {
        fprintf(stderr, "monitor: assertion failed: %s\n", start != start_ ? "start == start_" : "end == end_");
        abort();
    }
    size_t n = 0;
    if (*list != nullptr) {
        // The list has no stored length: more is 1 on each entry but the last. With two entries n
        // goes from 1 to 2 and stops.
        for (n = 1; (*list)[n - 1].more; n++) {
        }
    }
    // The array may move, so earlier pointers into it are dead; a null list starts a new one.
    mon_ioreg_list_t *grown = (mon_ioreg_list_t *)lib_realloc(*list, sizeof(mon_ioreg_list_t) * (n + 1));
    if (n > 0) {
        grown[n - 1].more = 1;
    }
    // Only the pointer is kept, so the name must outlive the list.
    grown[n].name = name;
    grown[n].start = start;
    grown[n].end = end;
    grown[n].more = 0;
    grown[n].dump = dump;
    *list = grown;
}

// ---- Start and shutdown -------------------------------------------------------------------

int monitor_cmdline_options_init(void)
{
    mon_cart_cmd.cartridge_attach_image = nullptr;
    mon_cart_cmd.cartridge_detach_image = nullptr;
    mon_cart_cmd.cartridge_trigger_freeze = nullptr;
    mon_cart_cmd.cartridge_trigger_freeze_nmi_only = nullptr;
    return cmdline_register_options(cmdline_options);
}

void monitor_init(monitor_interface_t *maincpu_interface, monitor_interface_t *drive_interface[],
                  monitor_cpu_type_t **asmarray)
{
    // Frees what an earlier call built, so the set-up can be done again. The option values are
    // left alone by the shutdown and acted on at the end.
    monitor_shutdown();
    default_memspace = e_comp_space;
    sidefx = 0;
    default_radix = 1;
    asm_mode = 0;
    exit_mon = 0;
    state.recording = nullptr;

    monitor_cpu_type_list_t **tail = &monitor_cpu_types;
    for (int i = 0; asmarray != nullptr && asmarray[i] != nullptr; i++) {
        *tail = (monitor_cpu_type_list_t *)lib_calloc(1, sizeof(monitor_cpu_type_list_t));
        (*tail)->monitor_cpu_type = *asmarray[i];
        tail = &(*tail)->next_monitor_cpu_type;
    }

    mon_interfaces[e_default_space] = nullptr;
    mon_interfaces[e_comp_space] = maincpu_interface;
    for (int dnr = 0; dnr < 4; dnr++) {
        mon_interfaces[monitor_diskspace_mem(dnr)] = drive_interface != nullptr ? drive_interface[dnr] : nullptr;
    }
    for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
        monitor_cpu_type_list[mem] = monitor_cpu_type_list_build(mon_interfaces[mem]);
        // A drive without a CPU to reach keeps the first type, so its commands can say so.
        monitor_cpu_for_memspace[mem] = monitor_cpu_type_list[mem] != nullptr ? &monitor_cpu_type_list[mem]->monitor_cpu_type
                                        : monitor_cpu_types != nullptr       ? &monitor_cpu_types->monitor_cpu_type
                                                                             : nullptr;
        dot_addr[mem] = new_addr(mem, 0);
        monitor_mask[mem] = 0;
        force_array[mem] = 0;
    }
    monitor_cpu_for_memspace[e_default_space] = monitor_cpu_for_memspace[e_comp_space];
    mon_labels_clear_all();
    mon_breakpoint_init();
    caller_space = e_comp_space;
    asm_mode_addr = BAD_ADDR;

    if (have_initbreak) {
        have_initbreak = false;
        mon_breakpoint_add_checkpoint(new_addr(e_comp_space, initbreak_addr), BAD_ADDR, false, false, false, false);
    }
    if (moncommands_name != nullptr) {
        // Ownership of the name moves to state, and the depth is set by hand since
        // mon_playback_init is not used here.
        state.playback_name = moncommands_name;
        moncommands_name = nullptr;
        state.playback_depth = 1;
        mon_playback_run(1);
    }
}

// Each pointer is reset after its memory is freed, so a second call finds nothing to free here;
// text still waiting for a console is dropped.
void monitor_shutdown(void)
{
    mon_breakpoint_shutdown();
    free_type_list(monitor_cpu_types);
    monitor_cpu_types = nullptr;
    for (int mem = 0; mem < NUM_MEMSPACES; mem++) {
        free_type_list(monitor_cpu_type_list[mem]);
        monitor_cpu_type_list[mem] = nullptr;
        monitor_cpu_for_memspace[mem] = nullptr;
    }
    if (state.recording != nullptr) {
        monhost_close(state.recording);
        state.recording = nullptr;
    }
    lib_free(state.recording_name);
    state.recording_name = nullptr;
    lib_free(state.last_cmd);
    state.last_cmd = nullptr;
    lib_free(state.playback_name);
    state.playback_name = nullptr;
    lib_free(mon_output_buffer);
    mon_output_buffer = nullptr;
    bufferpos = 0;
    mon_labels_clear_all();
}

int monitor_force_import(int mem)
{
    // Reading uses up the request: a second call returns 0.
    int result = force_array[mem];
    force_array[mem] = 0;
    return result;
}

void monitor_force_export(int mem)
{
    force_array[mem] = 1;
}

// ---- Console output and input -------------------------------------------------------------

void mon_flush_output(void)
{
    if (bufferpos > 0) {
        uimon_out(mon_output_buffer);
        bufferpos = 0;
        mon_output_buffer[0] = '\0';
    }
}

// Without a console that prints, text waits; what no longer fits replaces the waiting text, as
// nobody could be shown it.
void mon_out_text(const char *text)
{
    size_t len = strlen(text);
    if (console_log == nullptr || console_log->console_cannot_output) {
        if (len > OUTPUT_BUFFER_SIZE) {
            return;
        }
        if (mon_output_buffer == nullptr) {
            mon_output_buffer = (char *)lib_malloc(OUTPUT_BUFFER_SIZE + 1);
            mon_output_buffer[OUTPUT_BUFFER_SIZE] = '\0';
        }
        // With 9990 characters waiting, 20 more would not fit: the 9990 are given up and the 20
        // start at 0.
        if (bufferpos + len > OUTPUT_BUFFER_SIZE) {
            bufferpos = 0;
        }
        memcpy(mon_output_buffer + bufferpos, text, len + 1);
        bufferpos += len;
        return;
    }
    mon_flush_output();
    uimon_out(text);
}

char *uimon_in(const char *prompt)
{
    mon_flush_output();
    return uimon_get_in(nullptr, prompt);
}

// ---- Recording and playback ---------------------------------------------------------------

void mon_record_commands(char *filename)
{
    if (state.recording != nullptr) {
        mon_out("Recording already in progress. Use 'stop' to end recording.\n");
        return;
    }
    FILE *f = monhost_create(filename);
    if (f == nullptr) {
        mon_out("Cannot create `%s'.\n", filename);
        return;
    }
    state.recording = f;
    state.recording_name = lib_stralloc(filename);
}

void mon_end_recording(void)
{
    if (state.recording == nullptr) {
        mon_out("No file is currently being recorded.\n");
        return;
    }
    monhost_close(state.recording);
    state.recording = nullptr;
    mon_out("Closed file %s.\n", state.recording_name);
    lib_free(state.recording_name);
    state.recording_name = nullptr;
}

void mon_playback_init(const char *filename)
{
    // The count includes files running and waiting, so at 8 a further one is refused. A file that
    // plays itself ends here instead of using up the stack.
    if (state.playback_depth >= MAX_PLAYBACK_DEPTH) {
        mon_out("Playback for `%s' failed (recursion > %i).\n", filename, MAX_PLAYBACK_DEPTH);
        return;
    }
    // Only notes the name; the file runs after the current line has returned, from monitor_startup
    // or from the mon_playback_run that executed the line.
    lib_free(state.playback_name);
    state.playback_name = lib_stralloc(filename);
    state.playback_depth++;
}

// ---- Activations --------------------------------------------------------------------------

void monitor_startup_trap(void)
{
    if (state.trap_pending || state.inside) {
        return;
    }
    state.trap_pending = true;
    interrupt_maincpu_trigger_trap(monitor_trap_entry, nullptr);
}

bool monitor_is_inside(void)
{
    return state.inside;
}

void monitor_set_disassemble_on_entry(void)
{
    state.disassemble_on_entry = true;
}

void monitor_startup(void)
{
    if (state.must_open) {
        console_log = uimon_window_open();
        uimon_set_interface(mon_interfaces, NUM_MEMSPACES);
    } else {
        console_log = uimon_window_resume();
        state.must_open = true;
    }
    signals_abort_set();
    state.inside = true;
    state.trap_pending = false;
    vsync_suspend_speed_eval();
    uimon_notify_change();

    for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
        monitor_cpu_type_t *t = monitor_cpu_for_memspace[mem];
        if (mon_interfaces[mem] != nullptr && t != nullptr && t->mon_register_get_val != nullptr) {
            // The current address of each space starts at the program counter of its CPU; a space
            // that cannot report one keeps its old address.
            dot_addr[mem] = new_addr(mem, t->mon_register_get_val(mem, e_PC));
        }
    }

    mon_out("\n** Monitor");
    print_raster_position();
    if (state.disassemble_on_entry) {
        state.disassemble_on_entry = false;
        mon_disassemble_instr(dot_addr[caller_space]);
    }

    while (!exit_mon) {
        char prompt[40];
        if (asm_mode) {
            snprintf(prompt, sizeof prompt, ".%04x  ", addr_location(asm_mode_addr));
        } else {
            snprintf(prompt, sizeof prompt, "(%s:$%04x) ", mon_memspace_string(default_memspace),
                     addr_location(dot_addr[default_memspace]));
        }
        char *p = uimon_in(prompt);
        // A stop asked for during the last command must not cut off the next.
        mon_stop_output = 0;
        if (p == nullptr) {
            mon_out("\n");
            // With no input the last command is forgotten, so an empty line after it repeats
            // nothing.
            lib_free(state.last_cmd);
            state.last_cmd = nullptr;
            continue;
        }
        // In assembly mode an empty line is not a repeat and goes to the parser.
        if (*p == '\0' && !asm_mode) {
            lib_free(p);
            if (state.last_cmd == nullptr) {
                continue;
            }
            // p is a new string here, so freeing last_cmd further down does not touch it.
            p = repeat_line(state.last_cmd);
        }
        // Recorded before it runs: the stop line lands in the file, where playback ends on it,
        // while the line that starts a recording does not.
        record_line(p);
        parse_and_execute_line(p);
        if (state.playback_depth > 0) {
            mon_playback_run(state.playback_depth);
        }
        lib_free(state.last_cmd);
        state.last_cmd = p;
        uimon_notify_change();
    }

    state.inside = false;
    vsync_suspend_speed_eval();
    // The old value is tested: 2 ends the program here, any other value only this visit, and
    // exit_mon is then set to 0 for the next one.
    if (exit_mon-- == 2) {
        exit(0);
    }
    exit_mon = 0;
    signals_abort_unset();
    // Must be worked out before console_log is set to null below.
    state.must_open = console_log == nullptr || !console_log->console_can_stay_open;
    if (state.must_open) {
        uimon_window_close();
    } else {
        uimon_window_suspend();
    }
    // From here on text waits in the buffer until the next entry.
    console_log = nullptr;
}
