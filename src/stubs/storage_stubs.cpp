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
