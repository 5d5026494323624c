// Stand-ins for storage media until they exist: nothing can be attached or autostarted.

#include "frame/init_hooks.h"

int autostart_resources_init(void)
{
    return 0;
}

int autostart_cmdline_options_init(void)
{
    return 0;
}

int autostart_autodetect(const char *, const char *, unsigned int, unsigned int)
{
    return -1;
}

void autostart_shutdown(void)
{
}

void autostart_resources_shutdown(void)
{
}

int fliplist_resources_init(void)
{
    return 0;
}

int fliplist_cmdline_options_init(void)
{
    return 0;
}

void fliplist_shutdown(void)
{
}

void fliplist_resources_shutdown(void)
{
}

int file_system_resources_init(void)
{
    return 0;
}

int file_system_cmdline_options_init(void)
{
    return 0;
}

int file_system_attach_disk(unsigned int, const char *)
{
    return -1;
}

void file_system_detach_disk_shutdown(void)
{
}

void file_system_shutdown(void)
{
}

int fsdevice_resources_init(void)
{
    return 0;
}

int fsdevice_cmdline_options_init(void)
{
    return 0;
}

void fsdevice_shutdown(void)
{
}

void fsdevice_resources_shutdown(void)
{
}

int disk_image_resources_init(void)
{
    return 0;
}

int disk_image_cmdline_options_init(void)
{
    return 0;
}

void disk_image_init(void)
{
}

void disk_image_resources_shutdown(void)
{
}

void vdrive_init(void)
{
}

int tape_image_attach(unsigned int, const char *)
{
    return -1;
}

void tape_shutdown(void)
{
}

void machine_bus_init(void)
{
}

// Machine control's calls into storage.

#include "core/machine.h"

int fsdevice_init(void)
{
    return 0;
}

int file_system_init(void)
{
    return 0;
}

void autostart_reset(void)
{
}

// The history's calls: no autostart runs, no datasette, disk or tape to replay into.
#include "core/event.h"

int autostart_in_progress(void)
{
    return 0;
}

void datasette_event_playback(CLOCK, void *)
{
}

int file_system_event_playback(unsigned int, const char *)
{
    return -1;
}

int tape_image_event_playback(unsigned int, const char *)
{
    return -1;
}

// Storage stand-in for the C64 machine: no serial-bus devices, tape or autostart.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int serial_resources_init(void)
{
    return 0;
}

int serial_cmdline_options_init(void)
{
    return 0;
}

int serial_init(const struct trap_s *trap_list)
{
    (void)trap_list;
    return 0;
}

int serial_iec_bus_init(void)
{
    return 0;
}

int tape_init(const tape_init_t *init)
{
    (void)init;
    return 0;
}

int datasette_resources_init(void)
{
    return 0;
}

int datasette_cmdline_options_init(void)
{
    return 0;
}

int tape_image_detach_internal(unsigned int unit)
{
    (void)unit;
    return 0;
}

int serial_trap_attention(WORD addr)
{
    (void)addr;
    return 0;
}

int serial_trap_send(WORD addr)
{
    (void)addr;
    return 0;
}

int serial_trap_receive(WORD addr)
{
    (void)addr;
    return 0;
}

int serial_trap_ready(WORD addr)
{
    (void)addr;
    return 0;
}

int tape_find_header_trap(WORD addr)
{
    (void)addr;
    return 0;
}

int tape_receive_trap(WORD addr)
{
    (void)addr;
    return 0;
}

// No tape layer: nothing to save.
int tape_snapshot_write_module(struct snapshot_s *s, int save_image)
{
    (void)s;
    (void)save_image;
    return 0;
}

int tape_snapshot_read_module(struct snapshot_s *s)
{
    (void)s;
    return 0;
}

void serial_trap_init(WORD tmpin)
{
    (void)tmpin;
}

void serial_traps_reset(void)
{
}

void serial_shutdown(void)
{
}

void serial_iec_device_set_machine_parameter(long cycles_per_sec)
{
    (void)cycles_per_sec;
}

void datasette_init(void)
{
}

void datasette_reset(void)
{
}

void datasette_set_motor(int flag)
{
    (void)flag;
}

void datasette_toggle_write_bit(int write_bit)
{
    (void)write_bit;
}

void autostart_init(CLOCK min_cycles, int handle_drive_true_emulation, int blnsw, int pnt, int pntr, int lnmx)
{
    (void)min_cycles;
    (void)handle_drive_true_emulation;
    (void)blnsw;
    (void)pnt;
    (void)pntr;
    (void)lnmx;
}

void autostart_advance(void)
{
}

// No virtual drive to re-read a BAM, and no GCR form of a disk for the true drives.
struct gcr_s;
void vdrive_bam_reread_bam(unsigned int) {}
struct gcr_s *gcr_create_image(void) { return nullptr; }
void gcr_destroy_image(struct gcr_s *) {}

// No line-level IEC devices to run.
void serial_iec_device_exec(CLOCK) {}
