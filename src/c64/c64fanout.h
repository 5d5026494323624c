/*
 * Declares both sides of a forwarding layer: the machine-level calls that shared drive, bus, tape,
 * printer, RS232, sound and video code makes, and below them the subsystem functions that carry
 * them out. A call comes in under a machine-level name, and c64fanout.cpp passes it to one or
 * several families and merges their answers. The layer keeps no state of its own; contexts, images
 * and snapshots go through as pointers. Result conventions differ by group: attach and ROM queries
 * take zero as success, snapshot and printer steps take a negative value as failure, and drive
 * registration ORs the codes together.
 */
#ifndef ZUVO_C64_C64FANOUT_H
#define ZUVO_C64_C64FANOUT_H

// The machine-specific entry points that the shared subsystems (drives and serial bus, datasette,
// printers and RS232, sound, video) call on the machine, and what each forwards to on the C64.

#include <cstdint>

#include "frame/types.h"

// Only pointers to these types pass through, so declaring the names is enough and users of this
// header need none of the full definitions.
struct drive_context_s;
struct disk_image_s;
struct snapshot_s;
struct sound_s;
struct video_canvas_s;
struct machine_context_s;

// Serial and parallel bus.
void machine_bus_init_machine(void);
void machine_bus_attention_callback_set(void (*func)(void));
// A single function serves both buses, and it is given no argument that tells which one called.
void machine_bus_eof_callback_set(void (*func)(void));
void machine_bus_status_drivetype_set(unsigned int unit, unsigned int enable);
// Switches two things at once, the serial bus status and the parallel bus.
void machine_bus_status_virtualdevices_set(unsigned int enable);
void machine_bus_status_truedrive_set(unsigned int enable);
int machine_bus_device_type_get(unsigned int unit);
int machine_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buffer);

// Datasette.
void datasette_set_tape_sense(int sense);
void datasette_trigger_flux_change(void);

// Drives: the IEC family, the drives on the expansion port and the IEEE-488 family.
void machine_drive_stub(void);
void machine_drive_flush(void);
void machine_drive_port_default(struct drive_context_s *drv);
// Returns 0 if at least one family took the image and -1 if both refused, so 0 does not tell which
// one has it.
int machine_drive_image_attach(struct disk_image_s *image, unsigned int unit);
// Asks both families as well; -1 means that neither let go of an image.
int machine_drive_image_detach(struct disk_image_s *image, unsigned int unit);
int machine_drive_snapshot_write(struct drive_context_s *drv, struct snapshot_s *s);
// Must be given a snapshot made by the matching write, because the families read their parts back
// in the order they were written.
int machine_drive_snapshot_read(struct drive_context_s *drv, struct snapshot_s *s);
int machine_drive_rom_do_checksum(unsigned int dnr);
// Gives 0 as soon as one family confirms the type, otherwise -1; here zero means yes.
int machine_drive_rom_check_loaded(unsigned int type);
int machine_drive_rom_read(unsigned int type, WORD addr, BYTE *data);
void machine_drive_rom_setup_image(unsigned int unit);
void machine_drive_rom_load(void);
void machine_drive_vsync_hook(void);
void machine_drive_idling_method(unsigned int unit);
void machine_drive_setup_context(struct drive_context_s *drv);
void machine_drive_mem_init(struct drive_context_s *drv, unsigned int type);
void machine_drive_reset(struct drive_context_s *drv);
void machine_drive_init(struct drive_context_s *drv);
void machine_drive_shutdown(struct drive_context_s *drv);
// Zero only if every family registered. Any other value is an OR of their codes and does not tell
// which one failed.
int machine_drive_cmdline_options_init(void);
int machine_drive_resources_init(void);
void machine_drive_resources_shutdown(void);

// No fast serial on the C64.
void c64fastiec_init(void);
void iec_fast_drive_write(BYTE data, unsigned int dnr);
void iec_fast_drive_direction(int direction, unsigned int dnr);

// Printers and RS232.
void machine_printer_setup_context(struct machine_context_s *machine_ctx);
void machine_printer_init(void);
void machine_printer_shutdown(void);
int machine_printer_resources_init(void);
int machine_printer_cmdline_options_init(void);
void c64_rsuser_init(void);

// Sound: the SID engines, with the cartridges' sound chips mixed in.
struct sound_s *sound_machine_open(int chipno);
int sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec);
void sound_machine_close(struct sound_s *psid);
// Returns the number of samples the SID engine made, which can differ from nr; the cartridges'
// sound is already in them.
int sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
void sound_machine_store(struct sound_s *psid, WORD addr, BYTE value);
BYTE sound_machine_read(struct sound_s *psid, WORD addr);
void sound_machine_reset(struct sound_s *psid, CLOCK cpu_clk);
// Describes the SID engine only; cartridge chips add nothing to the text.
char *sound_machine_dump_state(struct sound_s *psid);
void sound_machine_prevent_clk_overflow(struct sound_s *psid, CLOCK sub);
int sound_machine_cycle_based(void);
int sound_machine_channels(void);
void sound_machine_enable(int enable);

// Video.
struct video_canvas_s *machine_video_canvas_get(unsigned int num);
int machine_video_resources_init(void);
void machine_video_init(void);

// What the fan-out calls in the subsystems; they define these.
void iecbus_init(void);
// The unit has a meaning only with IECBUS_STATUS_DRIVETYPE; for the other two types the fan-out
// passes 0.
void iecbus_status_set(unsigned int type, unsigned int unit, unsigned int enable);
#define IECBUS_STATUS_TRUEDRIVE 0
#define IECBUS_STATUS_DRIVETYPE 1
#define IECBUS_STATUS_VIRTUALDEVICES 3
void serial_trap_attention_callback_set(void (*func)(void));
void serial_trap_eof_callback_set(void (*func)(void));
// Called along with the IECBUS_STATUS_TRUEDRIVE change, so both always get the same value.
void serial_trap_truedrive_set(unsigned int flag);
int serial_device_type_get(unsigned int unit);
int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buffer);
// The bytes a real drive sends for the file name (a listing for "$"); the caller frees them.
int serial_iec_lib_directory(unsigned int unit, const char *pattern, BYTE **buf);
void parallel_trap_attention_callback_set(void (*func)(void));
void parallel_trap_eof_callback_set(void (*func)(void));
void parallel_bus_enable(unsigned int enable);

void drive_gcr_data_writeback_all(void);
// Gets 0 or 1541 from the fan-out, and its result is ORed with those of the drive families.
int drive_resources_type_init(unsigned int default_type);
void iec_drive_port_default(struct drive_context_s *drv);
// The image calls of both families must return exactly 0 for success, since the fan-out counts any
// other value, even a positive one, as a refusal.
int iec_drive_image_attach(struct disk_image_s *image, unsigned int unit);
int iec_drive_image_detach(struct disk_image_s *image, unsigned int unit);
int ieee_drive_image_attach(struct disk_image_s *image, unsigned int unit);
int ieee_drive_image_detach(struct disk_image_s *image, unsigned int unit);
// For the snapshot calls only a negative value is a failure; zero and positive results let the
// next family go on.
int iec_drive_snapshot_write(struct drive_context_s *drv, struct snapshot_s *s);
int iecieee_drive_snapshot_write(struct drive_context_s *drv, struct snapshot_s *s);
int ieee_drive_snapshot_write(struct drive_context_s *drv, struct snapshot_s *s);
int iec_drive_snapshot_read(struct drive_context_s *drv, struct snapshot_s *s);
int iecieee_drive_snapshot_read(struct drive_context_s *drv, struct snapshot_s *s);
int ieee_drive_snapshot_read(struct drive_context_s *drv, struct snapshot_s *s);
void iec_drive_rom_do_checksum(unsigned int dnr);
int ieee_drive_rom_do_checksum(unsigned int dnr);
// Zero means the ROM for the type is there. A family that does not know a type must return
// non-zero, or the other one is never asked.
int iec_drive_rom_check_loaded(unsigned int type);
int ieee_drive_rom_check_loaded(unsigned int type);
// Must return 0 only after filling *data, because the fan-out then passes the byte on without
// asking the IEEE family.
int iec_drive_rom_read(unsigned int type, WORD addr, BYTE *data);
int ieee_drive_rom_read(unsigned int type, WORD addr, BYTE *data);
void iec_drive_rom_setup_image(unsigned int unit);
void ieee_drive_rom_setup_image(unsigned int unit);
void iec_drive_rom_load(void);
void ieee_drive_rom_load(void);
void iec_drive_vsync_hook(void);
void iec_drive_idling_method(unsigned int unit);
void iec_drive_setup_context(struct drive_context_s *drv);
void iecieee_drive_setup_context(struct drive_context_s *drv);
void ieee_drive_setup_context(struct drive_context_s *drv);
// The three functions of this step are called one after another for the same drive, so each must
// leave alone the types it does not handle.
void iec_drive_mem_init(struct drive_context_s *drv, unsigned int type);
void iec_c64exp_mem_init(struct drive_context_s *drv, unsigned int type);
void ieee_drive_mem_init(struct drive_context_s *drv, unsigned int type);
void iec_drive_reset(struct drive_context_s *drv);
void iecieee_drive_reset(struct drive_context_s *drv);
void iec_c64exp_reset(struct drive_context_s *drv);
void ieee_drive_reset(struct drive_context_s *drv);
void iec_drive_init(struct drive_context_s *drv);
void iecieee_drive_init(struct drive_context_s *drv);
void iec_c64exp_init(struct drive_context_s *drv);
void ieee_drive_init(struct drive_context_s *drv);
void iec_drive_shutdown(struct drive_context_s *drv);
void iecieee_drive_shutdown(struct drive_context_s *drv);
void ieee_drive_shutdown(struct drive_context_s *drv);
// Results of these registration calls are joined with a bitwise OR, so success has to be exactly
// 0; even a positive value would make the whole step look failed.
int iec_drive_cmdline_options_init(void);
int iec_c64exp_cmdline_options_init(void);
int ieee_drive_cmdline_options_init(void);
int iec_drive_resources_init(void);
int iec_c64exp_resources_init(void);
int ieee_drive_resources_init(void);
void iec_drive_resources_shutdown(void);
void iec_c64exp_resources_shutdown(void);
void ieee_drive_resources_shutdown(void);

// The printer registrations are tested for a negative value, and a failure here keeps the userport
// part from running.
int printer_serial_init_resources(void);
int printer_userport_init_resources(void);
int printer_serial_init_cmdline_options(void);
int printer_userport_init_cmdline_options(void);
void printer_serial_init(void);
// The printer keeps the callback for later; a non-zero argument sets CIA2's FLAG input and zero
// has no effect.
void printer_userport_init(void (*set_busy)(unsigned int busy));
void printer_serial_shutdown(void);
// Repeats the declaration in c64.h, which c64fanout.cpp also includes, so the two must keep the
// same return type.
long machine_get_cycles_per_second(void);
// The callbacks come from CIA2: one sets its FLAG input, the other puts a received byte into its
// serial register.
void rsuser_init(long cycles_per_sec, void (*start_bit)(void), void (*byte_rx)(BYTE data));

struct sound_s *sid_sound_machine_open(int chipno);
int sid_sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec);
void sid_sound_machine_close(struct sound_s *psid);
// Runs before the cartridge mixing, and its return value decides how many samples the cartridges
// handle.
int sid_sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave, int *delta_t);
void sid_sound_machine_store(struct sound_s *psid, WORD addr, BYTE value);
BYTE sid_sound_machine_read(struct sound_s *psid, WORD addr);
void sid_sound_machine_reset(struct sound_s *psid, CLOCK cpu_clk);
char *sid_sound_machine_dump_state(struct sound_s *psid);
void sid_sound_machine_prevent_clk_overflow(struct sound_s *psid, CLOCK sub);
int sid_sound_machine_cycle_based(void);
int sid_sound_machine_channels(void);
void sid_sound_machine_enable(int enable);
void cartridge_sound_machine_init(struct sound_s *psid, int speed, int cycles_per_sec);
void cartridge_sound_machine_close(struct sound_s *psid);
// Works on a buffer the SID engine has already filled, so it must add to the samples and not
// overwrite them; nr is the engine's count.
void cartridge_sound_machine_calculate_samples(struct sound_s *psid, int16_t *pbuf, int nr, int interleave,
                                               int *delta_t);
void cartridge_sound_machine_store(struct sound_s *psid, WORD addr, BYTE value);
// Non-zero when a cartridge answered; its byte is in *value.
int cartridge_sound_machine_read(struct sound_s *psid, WORD addr, BYTE *value);
// Called before the SID reset with the same clock value.
void cartridge_sound_machine_reset(struct sound_s *psid, CLOCK cpu_clk);

// A negative result here ends the video registration before video_resources_init is called.
int video_resources_pal_init(void);
int video_resources_init(void);
void video_render_2x2_init(void);
void video_render_pal_init(void);

#endif
