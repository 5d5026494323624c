// Machine control around the computer: early scheduler and clock guard, machine start, reset
// requests and the reset itself, the CPU JAM dialog, the shutdown order, the RAM power-up
// pattern and the debug setting.

#include "core/machine.h"

#include <cstdarg>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/event.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/memaccess.h"
#include "core/monitor_interface.h"
#include "core/shutdown_hooks.h"
#include "core/traps.h"
#include "core/vsync.h"
#include "frame/archdep.h"
#include "frame/cmdline.h"
#include "frame/console.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/network.h"
#include "frame/resources.h"
#include "frame/romset.h"
#include "frame/runmode.h"
#include "frame/sysfile.h"
#include "frame/zfile.h"

// Turns reset requests into a pending CPU interrupt and builds or tears down what the CPU loop
// runs on. A request passes through machine_trigger_reset or the playback handler to
// perform_reset, which only marks the reset as pending; the CPU loop acts on it at an instruction
// boundary and calls back into machine_reset. The early step must come first, since it creates the
// alarm context and clock guard. The resource setters fill the file's static settings, which
// ram_init reads when memory is filled.
int debug = 0;

namespace {

// Leaves 0x100000 (1,048,576) cycles before a 32-bit count would wrap.
constexpr CLOCK MAINCPU_CLK_GUARD_LIMIT = 0xfff00000;

// Set by a "continue" answer; every reset request clears it.
int ignore_jam = 0;

int ram_init_start_value = 0;
// For both invert settings, zero or less turns that inversion off. The initial 64 and 0 give 64
// bytes of 0x00, then 64 of 0xff, alternating.
int ram_init_value_invert = 64;
int ram_init_pattern_invert = 0;

unsigned int debug_cycles_per_line;
unsigned int debug_lines_per_frame;

// Alarm times and interrupt clocks are compared directly with maincpu_clk, so both must move back
// by the same amount as the clock. Otherwise a test such as maincpu_clk >= nmi_clk + 2 would stay
// false for a very long time.
void maincpu_clk_rebase(CLOCK amount, void *)
{
    alarm_context_time_warp(maincpu_alarm_context, amount, -1);
    interrupt_cpu_status_time_warp(maincpu_int_status, amount, -1);
}

void perform_reset(int mode)
{
    ignore_jam = 0;
    if (mode == MACHINE_RESET_MODE_HARD) {
        vsync_frame_counter = 0;
        mem_powerup();
        machine_specific_powerup();
    }
    // This only raises the request, so the caller continues with the old CPU state until the loop
    // reaches its next boundary. Any other mode value just clears ignore_jam.
    if (mode == MACHINE_RESET_MODE_SOFT || mode == MACHINE_RESET_MODE_HARD) {
        interrupt_trigger_reset(maincpu_int_status, maincpu_clk);
    }
}

void mode_to_bytes(int mode, BYTE out[4])
{
    // Fixed low-byte-first order keeps a recorded event independent of the host's byte order; mode
    // 1 becomes 01 00 00 00. machine_reset_event_playback reverses it.
    unsigned v = (unsigned)mode;
    for (int i = 0; i < 4; i++) {
        out[i] = (BYTE)(v >> (8 * i));
    }
}

int set_start_value(int value, void *)
{
    // Out-of-range values are clamped, not refused: 300 is stored as 255. ram_init narrows the
    // setting to a byte, which would otherwise turn 300 into 44.
    ram_init_start_value = value < 0 ? 0 : value > 255 ? 255 : value;
    return 0;
}

int set_value_invert(int value, void *)
{
    ram_init_value_invert = value;
    return 0;
}

int set_pattern_invert(int value, void *)
{
    ram_init_pattern_invert = value;
    return 0;
}

const resource_int_t ram_resources[] = {
    { "RAMInitStartValue", 0, RES_EVENT_SAME, 0, &ram_init_start_value, set_start_value, nullptr },
    { "RAMInitValueInvert", 64, RES_EVENT_SAME, 0, &ram_init_value_invert, set_value_invert, nullptr },
    { "RAMInitPatternInvert", 0, RES_EVENT_SAME, 0, &ram_init_pattern_invert, set_pattern_invert, nullptr },
    RESOURCE_INT_LIST_END
};

// Options refer to their settings by name, so these strings must match the names in ram_resources.
const cmdline_option_t ram_options[] = {
    CMDLINE_ROW_SET_ARG_ID("-raminitstartvalue", "RAMInitStartValue", IDCLS_P_VALUE, IDCLS_SET_FIRST_RAM_ADDRESS_VALUE),
    CMDLINE_ROW_SET_ARG_ID("-raminitvalueinvert", "RAMInitValueInvert", IDCLS_P_NUM_OF_BYTES, IDCLS_LENGTH_BLOCK_SAME_VALUE),
    CMDLINE_ROW_SET_ARG_ID("-raminitpatterninvert", "RAMInitPatternInvert", IDCLS_P_NUM_OF_BYTES,
                IDCLS_LENGTH_BLOCK_SAME_PATTERN),
    CMDLINE_LIST_END
};

int set_do_core_dump(int value, void *)
{
    debug = value;
    return 0;
}

const resource_int_t debug_resources[] = {
    { "DoCoreDump", 0, RES_EVENT_NO, 0, &debug, set_do_core_dump, nullptr },
    RESOURCE_INT_LIST_END
};

// The name goes to the trace hook before the step runs, so the last name reported identifies a
// step that did not return.
#define SHUTDOWN_STEP(func) \
    do { \
        if (init_trace != nullptr) { \
            init_trace(#func); \
        } \
        func(); \
    } while (0)

} // namespace

void machine_early_init(void)
{
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, MAINCPU_CLK_GUARD_LIMIT);
    // The callback reads the alarm context and interrupt record pointers when it runs, not here,
    // so the record may be created after this registration but must exist before the first rebase.
    clk_guard_add_callback(maincpu_clk_guard, maincpu_clk_rebase, nullptr);
}

// Must run before maincpu_monitor_interface_get, which fills in the interface object without
// checking for null.
void machine_maincpu_init(void)
{
    maincpu_init();
    // Kept over a repeated start-up: the monitor may already hold the record.
    if (maincpu_monitor_interface == nullptr) {
        maincpu_monitor_interface = monitor_interface_new();
    }
}

int machine_init(void)
{
    machine_video_init();
    fsdevice_init();
    file_system_init();
    mem_initialize_memory();
    return machine_specific_init();
}

void machine_trigger_reset(int mode)
{
    // During playback resets come from the recorded events through machine_reset_event_playback,
    // so a live request is dropped.
    if (event_playback_active()) {
        return;
    }
    BYTE data[4];
    mode_to_bytes(mode, data);
    // With a connection the request is only recorded for the network; this call neither resets the
    // machine nor adds to the local event history.
    if (network_connected()) {
        network_event_record(EVENT_RESETCPU, data, sizeof data);
        return;
    }
    event_record(EVENT_RESETCPU, data, sizeof data);
    perform_reset(mode);
}

void machine_reset_event_playback(CLOCK, void *data)
{
    const BYTE *b = static_cast<const BYTE *>(data);
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would not fit an int.
    perform_reset((int)(b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned)b[3] << 24)));
}

void machine_reset(void)
{
    log_message(LOG_DEFAULT, "Main CPU: RESET.");
    machine_specific_reset();
    autostart_reset();
    // The CPU fetches the reset vector through the memory read table right after machine_reset
    // returns, so the memory map must be set up by then.
    mem_initialize_memory();
    event_reset_ack();
    vsync_suspend_speed_eval();
}

int machine_jam(const char *format, ...)
{
    // On JAM_NONE the CPU advances one cycle and meets the same opcode again, so without this test
    // the dialog would reappear at once.
    if (ignore_jam) {
        return JAM_NONE;
    }
    va_list ap;
    va_start(ap, format);
    char *text = lib_mvsprintf(format, ap);
    va_end(ap);
    int answer = ui_jam_dialog(text);
    lib_free(text);
    switch (answer) {
    case 0:
        return JAM_RESET;
    case 1:
        return JAM_POWER_UP;
    case 2:
        return JAM_MONITOR;
    default:
        ignore_jam = 1;
        return JAM_NONE;
    }
}

void machine_shutdown(void)
{
    SHUTDOWN_STEP(file_system_detach_disk_shutdown);
    SHUTDOWN_STEP(machine_specific_shutdown);
    SHUTDOWN_STEP(autostart_shutdown);
    SHUTDOWN_STEP(joystick_close);
    SHUTDOWN_STEP(sound_close);
    SHUTDOWN_STEP(printer_shutdown);
    SHUTDOWN_STEP(gfxoutput_shutdown);
    SHUTDOWN_STEP(fliplist_shutdown);
    SHUTDOWN_STEP(file_system_shutdown);
    SHUTDOWN_STEP(fsdevice_shutdown);
    SHUTDOWN_STEP(tape_shutdown);
    SHUTDOWN_STEP(traps_shutdown);
    SHUTDOWN_STEP(kbdbuf_shutdown);
    SHUTDOWN_STEP(keyboard_shutdown);
    SHUTDOWN_STEP(monitor_shutdown);
    SHUTDOWN_STEP(console_close_all);
    SHUTDOWN_STEP(cmdline_shutdown);
    SHUTDOWN_STEP(resources_shutdown);
    SHUTDOWN_STEP(drive_shutdown);

    // The null checks let shutdown run even if machine_early_init never did.
    if (maincpu_alarm_context != nullptr) {
        alarm_context_destroy(maincpu_alarm_context);
        maincpu_alarm_context = nullptr;
    }
    if (maincpu_clk_guard != nullptr) {
        clk_guard_destroy(maincpu_clk_guard);
        maincpu_clk_guard = nullptr;
    }
    // The interface can hold a pointer to the interrupt record, so it goes before maincpu_shutdown
    // destroys that record. Clearing the pointer makes a later machine_maincpu_init create a new
    // one.
    monitor_interface_destroy(maincpu_monitor_interface);
    maincpu_monitor_interface = nullptr;

    SHUTDOWN_STEP(maincpu_shutdown);
    SHUTDOWN_STEP(video_shutdown);
    SHUTDOWN_STEP(ui_shutdown);
    SHUTDOWN_STEP(sysfile_shutdown);
    SHUTDOWN_STEP(log_close_all);
    SHUTDOWN_STEP(event_shutdown);
    SHUTDOWN_STEP(network_shutdown);
    SHUTDOWN_STEP(autostart_resources_shutdown);
    SHUTDOWN_STEP(fsdevice_resources_shutdown);
    SHUTDOWN_STEP(disk_image_resources_shutdown);
    SHUTDOWN_STEP(machine_resources_shutdown);
    SHUTDOWN_STEP(sysfile_resources_shutdown);
    SHUTDOWN_STEP(zfile_shutdown);
    SHUTDOWN_STEP(ui_resources_shutdown);
    SHUTDOWN_STEP(log_resources_shutdown);
    SHUTDOWN_STEP(fliplist_resources_shutdown);
    SHUTDOWN_STEP(romset_resources_shutdown);
    SHUTDOWN_STEP(archdep_shutdown);
    SHUTDOWN_STEP(lib_debug_check);
}

// Runs of equal bytes, inverted every RAMInitValueInvert bytes and again every
// RAMInitPatternInvert bytes; both settings are read afresh for every byte.
void ram_init(BYTE *memory, unsigned int size)
{
    BYTE v = (BYTE)ram_init_start_value;
    // Counting from 1 puts each inversion after a full run. Where both lengths divide i, the two
    // inversions cancel: with 64 and 128 from 0x00, bytes 0-63 are 0x00, 64-191 are 0xff and
    // 192-319 are 0x00. The greater-than-zero tests also prevent a division by zero.
    for (unsigned int i = 1; i <= size; i++) {
        memory[i - 1] = v;
        if (ram_init_value_invert > 0 && i % (unsigned)ram_init_value_invert == 0) {
            v ^= 0xff;
        }
        if (ram_init_pattern_invert > 0 && i % (unsigned)ram_init_pattern_invert == 0) {
            v ^= 0xff;
        }
    }
}

int ram_resources_init(void)
{
    return resources_register_int(ram_resources);
}

int ram_cmdline_options_init(void)
{
    return cmdline_register_options(ram_options);
}

int debug_resources_init(void)
{
    return resources_register_int(debug_resources);
}

void debug_set_machine_parameter(unsigned int cycles_per_line, unsigned int lines_per_frame)
{
    debug_cycles_per_line = cycles_per_line;
    debug_lines_per_frame = lines_per_frame;
}
