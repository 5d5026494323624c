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

void vdrive_init(void)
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


// Storage stand-in for the C64 machine: no serial-bus devices, datasette or autostart.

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


int datasette_resources_init(void)
{
    return 0;
}

int datasette_cmdline_options_init(void)
{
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


// No datasette yet: nothing to save.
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

// Weak, so that a test of the processor port can watch the lines.
__attribute__((weak)) void datasette_set_motor(int flag)
{
    (void)flag;
}

__attribute__((weak)) void datasette_toggle_write_bit(int write_bit)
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

// TAP images and the datasette's tape: no TAP opens or is created.
#include "storage/tap.h"

void tap_init(const struct tape_init_s *)
{
}

int tap_create(const char *)
{
    return -1;
}

tap_t *tap_open(const char *, int *)
{
    return nullptr;
}

int tap_close(tap_t *)
{
    return -1;
}

int tap_get_header(tap_t *, struct image_contents_s *)
{
    return -1;
}

tape_file_record_t *tap_get_current_file_record(tap_t *)
{
    return nullptr;
}

int tap_seek_start(tap_t *)
{
    return -1;
}

int tap_seek_to_file(tap_t *, unsigned int)
{
    return -1;
}

int tap_seek_to_next_file(tap_t *, unsigned int)
{
    return -1;
}

int tap_read(tap_t *, BYTE *, size_t)
{
    return -1;
}

void datasette_set_tape_image(tap_t *)
{
}
