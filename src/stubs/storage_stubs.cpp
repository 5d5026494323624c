// Stand-ins for storage media until they exist: nothing can be attached or autostarted.

#include "startup/init_hooks.h"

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

// Storage stand-in for the C64 machine: no datasette or autostart.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int datasette_resources_init(void)
{
    return 0;
}

int datasette_cmdline_options_init(void)
{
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

// No virtual drive to re-read a BAM.

// What the serial dispatcher calls: no bus library, so no real drive answers; no virtual drives.
#include "storage/attach.h"
#include "storage/realdevice.h"

void realdevice_init(void)
{
}

int realdevice_enable(void)
{
    return -1;
}

void realdevice_disable(void)
{
}

void realdevice_reset(void)
{
}

void realdevice_open(unsigned int, BYTE, serial_status_cb_t *)
{
}

void realdevice_close(unsigned int, BYTE, serial_status_cb_t *)
{
}

void realdevice_listen(unsigned int, BYTE, serial_status_cb_t *)
{
}

void realdevice_talk(unsigned int, BYTE, serial_status_cb_t *)
{
}

void realdevice_unlisten(serial_status_cb_t *)
{
}

void realdevice_untalk(serial_status_cb_t *)
{
}

BYTE realdevice_read(serial_status_cb_t *st_func)
{
    st_func(SERIAL_ST_DEVICE_NOT_PRESENT);
    return 0;
}

void realdevice_write(BYTE, serial_status_cb_t *st_func)
{
    st_func(SERIAL_ST_WRITE_NO_DEVICE);
}

struct vdrive_s *file_system_get_vdrive(unsigned int)
{
    return nullptr;
}

// The virtual drive's channels are not built yet: nothing is open to close.
#include "storage/vdrive.h"

int vdrive_iec_close(vdrive_t *, unsigned int)
{
    return 0;
}

// The datasette's tape: nothing plays it yet.
#include "storage/tap.h"

void datasette_set_tape_image(tap_t *)
{
}
