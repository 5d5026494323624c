/*
 * Declares the device functions that the C64 machine code calls, along with the few variables and
 * records they share, so that callers need no device headers. Nothing is defined here: a function
 * that is called must have a definition elsewhere with the same parameters, or linking fails. Most
 * data passes through arguments and return values; the exceptions are cart_export and the two
 * iecbus_callback pointers, which are shared state. The I/O page arbiter shows the typical use: it
 * brings the VIC-II up to date, asks its sources, and on a collision detaches cartridges and
 * refreshes the menus through these calls.
 */
#ifndef ZUVO_C64_C64HOOKS_H
#define ZUVO_C64_C64HOOKS_H

// What the memory map, the CIA glue and the machine call of the devices above them (VIC-II,
// sound, storage, drives, cartridges, monitor, printers, user interface). Those subsystems define
// these; until they exist, src/stubs/ answers for them.

#include "core/monitor_interface.h"
#include "frame/runmode.h"
#include "frame/types.h"

// Only pointers to these types are passed here, so a forward declaration is enough; code that
// touches their members must include the full definition.
struct snapshot_s;
struct image_contents_s;
struct video_canvas_s;
struct screenshot_s;
struct machine_timing_s;

// VIC-II
BYTE vicii_read(WORD addr);
void vicii_store(WORD addr, BYTE value);
// On the chip, reading the sprite collision registers $D01E and $D01F clears them, so a look that
// must not disturb the program needs an entry apart from vicii_read.
BYTE vicii_peek(WORD addr);
// The I/O arbiter returns this value as the open bus, both when no source answers and when several
// do.
BYTE vicii_read_phi1(void);
BYTE vicii_read_phi1_lowlevel(void);
void vicii_mem_vbank_store(WORD addr, BYTE value);
// The chip's idle fetches read $39FF of its bank in extended colour mode and $3FFF otherwise, so
// stores to those pages can change the picture even where no graphics are being fetched.
void vicii_mem_vbank_39xx_store(WORD addr, BYTE value);
void vicii_mem_vbank_3fxx_store(WORD addr, BYTE value);
// The CIA2 glue does not call this itself; it hands its bank to the memory map or to the 256K
// expansion.
void vicii_set_vbank(int num_vbank);
void vicii_set_chargen_addr_options(WORD mask, WORD value);
// The I/O arbiter calls this with 0 before it asks any source, so that a read sees the VIC-II as
// of the current cycle.
void vicii_handle_pending_alarms_external(int num_write_cycles);
// The counterpart for stores: the arbiter calls it before the first store handler gets the byte.
void vicii_handle_pending_alarms_external_write(void);
int vicii_dump(void);
struct video_canvas_s *vicii_init(unsigned int flag);
void vicii_reset(void);
void vicii_reset_registers(void);
void vicii_shutdown(void);
int vicii_resources_init(void);
int vicii_cmdline_options_init(void);
void vicii_change_timing(struct machine_timing_s *timing, int border_mode);
void vicii_set_light_pen(CLOCK mclk, int state);
void vicii_trigger_light_pen(CLOCK mclk);
CLOCK vicii_lightpen_timing(int x, int y);
void vicii_update_memory_ptrs_external(void);
int vicii_screenshot(struct screenshot_s *screenshot);
struct video_canvas_s *vicii_get_canvas(void);
void vicii_snapshot_prepare(void);
int vicii_snapshot_write_module(struct snapshot_s *s);
int vicii_snapshot_read_module(struct snapshot_s *s);

// Sound
BYTE sid_read(WORD addr);
// The second SID is reached through sid2_read and sid2_store instead, declared with the glue
// logic.
void sid_store(WORD addr, BYTE value);
BYTE sid_peek(WORD addr);
void sid_reset(void);

// Storage
void datasette_set_motor(int flag);
void datasette_toggle_write_bit(int write_bit);

// Cartridges. The expansion-port line state is `export` in the system's description; that word
// is reserved in C++.
struct cart_export_lines_t {
    // EXROM and GAME together choose the memory map: an 8K cartridge pulls EXROM alone, a 16K one
    // pulls both, and ultimax mode comes from GAME alone.
    BYTE exrom;
    BYTE game;
    // Kept per clock phase because the VIC-II normally has the bus in phase 1 and the CPU in phase
    // 2, so the two can see different maps.
    BYTE ultimax_phi1;
    BYTE ultimax_phi2;
};
// One object shared by the whole program; exactly one source file must define it.
extern cart_export_lines_t cart_export;

BYTE roml_read(WORD addr);
void roml_store(WORD addr, BYTE value);
// Outside ultimax mode a CPU write to the cartridge ROM area lands in the RAM beneath it, which is
// why such stores differ from those in ultimax mode.
void roml_no_ultimax_store(WORD addr, BYTE value);
void raml_no_ultimax_store(WORD addr, BYTE value);
BYTE romh_read(WORD addr);
void romh_store(WORD addr, BYTE value);
void romh_no_ultimax_store(WORD addr, BYTE value);
// In ultimax mode ROMH appears at $E000-$FFFF rather than at $A000-$BFFF.
BYTE ultimax_romh_read_hirom(WORD addr);
// The cartridge memory the VIC-II sees at a phase-1 or phase-2 address in ultimax mode; null when
// none.
BYTE *ultimax_romh_phi1_ptr(WORD addr);
BYTE *ultimax_romh_phi2_ptr(WORD addr);
// In ultimax mode the CPU sees RAM only at $0000-$0FFF, so the ranges from here on need handlers
// of their own.
BYTE ultimax_1000_7fff_read(WORD addr);
void ultimax_1000_7fff_store(WORD addr, BYTE value);
BYTE ultimax_a000_bfff_read(WORD addr);
void ultimax_a000_bfff_store(WORD addr, BYTE value);
BYTE ultimax_c000_cfff_read(WORD addr);
void ultimax_c000_cfff_store(WORD addr, BYTE value);
BYTE ultimax_d000_dfff_read(WORD addr);
void ultimax_d000_dfff_store(WORD addr, BYTE value);
void cartridge_init_config(void);
void cartridge_ram_init(void);
BYTE cartridge_peek_mem(WORD addr);
void reu_dma(int immediate);

// Drives: the IEC bus seen from the computer and the parallel cable
extern void (*iecbus_callback_write)(BYTE data, CLOCK clock);
// A variable, not a function: call through its current value each time, and only once it has been
// set.
extern BYTE (*iecbus_callback_read)(CLOCK clock);
void iecbus_cpu_undump(BYTE data);
void parallel_cable_cpu_write(BYTE data);
BYTE parallel_cable_cpu_read(void);
void parallel_cable_cpu_pulse(void);
void parallel_cable_cpu_undump(BYTE data);
void parallel_cable_cpu_execute(void);

// Printers on the userport
void printer_userport_write_data(BYTE data);
void printer_userport_write_strobe(int strobe);

// Cartridges on the userport
int digimax_userport_store(WORD addr, BYTE value);

// Monitor
void monitor_watch_push_load_addr(WORD addr, int mem);
void monitor_watch_push_store_addr(WORD addr, int mem);

// What the machine's start, reset, shutdown, settings and per-frame lists call in the devices.
struct trap_s;

// The tape layer's record of the Kernal's tape variables and its two traps.
struct tape_init_s {
    WORD buffer_pointer_addr;
    WORD st_addr;
    WORD verify_flag_addr;
    WORD irqtmp;
    int irqval;
    WORD stal_addr;
    WORD eal_addr;
    WORD kbd_buf_addr;
    WORD kbd_buf_pending_addr;
    // Only the pointer is held, so the trap list must outlive its use by the tape layer.
    const struct trap_s *trap_list;
    // The Kernal's tape format tells three pulse lengths apart. The ranges must not overlap, or
    // one pulse would fit two classes.
    int pulse_short_min;
    int pulse_short_max;
    int pulse_middle_min;
    int pulse_middle_max;
    int pulse_long_min;
    int pulse_long_max;
};
typedef struct tape_init_s tape_init_t;

int video_init_cmdline_options(void);
void video_resources_shutdown(void);
int screenshot_record(void);

void c64ui_init(void);
void c64ui_shutdown(void);
void zsid_ui_init(void);
void zsid_ui_close(void);
void zsid_ui_display_time(unsigned int seconds);
void zsid_ui_setdrv(const char *text);
void zsid_ui_display_name(const char *text);
void zsid_ui_display_author(const char *text);
void zsid_ui_display_copyright(const char *text);
void zsid_ui_display_sync(int standard);
void zsid_ui_display_sid_model(int model);
void zsid_ui_display_irqtype(const char *text);
void zsid_ui_display_tune_nr(int tune);
void zsid_ui_set_default_tune(int tune);
void zsid_ui_display_nr_of_tunes(int tunes);
// The I/O arbiter calls this once for each source it found in a collision.
void ui_update_menus(void);

int sound_resources_init(void);
int sound_cmdline_options_init(void);
void sound_resources_shutdown(void);
// The clock rate divided by the ticks per frame is the frame rate: on a PAL machine 985248 / 19656
// gives about 50.12 Hz.
void sound_init(unsigned int clock_rate, unsigned int ticks_per_frame);
void sound_set_machine_parameter(long clock_rate, long ticks_per_frame);
void sound_snapshot_prepare(void);
void sound_snapshot_finish(void);
int sid_resources_init(void);
int sid_cmdline_options_init(void);
void sid_set_machine_parameter(long clock_rate);
int sid_set_engine_model(int engine, int model);
int sid_snapshot_write_module(struct snapshot_s *s);
int sid_snapshot_read_module(struct snapshot_s *s);
int psid_init_resources(void);
int psid_init_cmdline_options(void);
unsigned int psid_increment_frames(void);
void psid_init_driver(void);
void psid_init_tune(void);
int psid_load_file(const char *filename);
void psid_set_tune(int tune);

int serial_resources_init(void);
int serial_cmdline_options_init(void);
int serial_init(const struct trap_s *trap_list);
void serial_trap_init(WORD tmpin);
int serial_iec_bus_init(void);
void serial_traps_reset(void);
void serial_shutdown(void);
void serial_iec_device_set_machine_parameter(long cycles_per_sec);
int serial_attention_handler(WORD addr);
int serial_send_handler(WORD addr);
int serial_receive_handler(WORD addr);
int serial_ready_handler(WORD addr);
int tape_init(const tape_init_t *init);
int tape_find_header_trap(WORD addr);
int tape_receive_trap(WORD addr);
int tape_image_detach_internal(unsigned int unit);
int tape_snapshot_write_module(struct snapshot_s *s, int save_image);
int tape_snapshot_read_module(struct snapshot_s *s);
int datasette_resources_init(void);
int datasette_cmdline_options_init(void);
void datasette_init(void);
void datasette_reset(void);
// The last five parameters are all int, so arguments in the wrong order compile without complaint.
int autostart_init(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx);
void autostart_advance(void);

int drive_resources_init(void);
int drive_cmdline_options_init(void);
void drive_resources_shutdown(void);
int drive_init(void);
void drive_reset(void);
void drive_set_machine_parameter(long cycles_per_sec);
void drive_vsync_hook(void);
void drivecpu_execute_all(CLOCK clk_value);
void drivecpu_prevent_clk_overflow_all(CLOCK sub);
// A drive index is not a bus unit: iec_drive_write maps index 0 to unit 8.
struct monitor_interface_s *drivecpu_monitor_interface_get(unsigned int dnr);
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
int drive_snapshot_read_module(struct snapshot_s *s);
struct image_contents_s *diskcontents_iec_read(unsigned int unit);

int cartridge_resources_init(void);
int cartridge_cmdline_options_init(void);
void cartridge_resources_shutdown(void);
// In C++, naming the struct in this parameter is enough to declare it, so it needs no entry in the
// list at the top.
void cartridge_setup_context(struct machine_context_s *machine_ctx);
void cartridge_init(void);
void cartridge_reset(void);
void cartridge_shutdown(void);
// The arbiter passes a source's cart_id here, except for -1. The call may unregister sources, so
// list nodes held across it can dangle.
void cartridge_detach_image(int type);
// What the cartridge menu calls: 0 or -1 (type 0: a CRT file that names its own type).
int cartridge_attach_image(int type, const char *filename);
int cartridge_flush_image(int type);
int cartridge_save_image(int type, const char *filename);
void cartridge_set_default(void);
void cartridge_trigger_freeze(void);
int cartridge_snapshot_write_modules(struct snapshot_s *s);
int cartridge_snapshot_read_modules(struct snapshot_s *s);

void asm6502_init(monitor_cpu_type_t *cpu_type);
// The array parameter is really a pointer and carries no length.
void monitor_init(monitor_interface_t *maincpu_interface, monitor_interface_t *drive_interface[],
                  monitor_cpu_type_t **asmarray);

int rs232drv_resources_init(void);
int rs232drv_cmdline_options_init(void);
void rs232drv_resources_shutdown(void);
void rs232drv_init(void);
void rs232drv_reset(void);
int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
void rsuser_reset(void);
int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);

int event_snapshot_write_module(struct snapshot_s *s, int event_mode);
int event_snapshot_read_module(struct snapshot_s *s, int event_mode);

#endif
