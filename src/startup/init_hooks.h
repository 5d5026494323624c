#ifndef ZUVO_STARTUP_INIT_HOOKS_H
#define ZUVO_STARTUP_INIT_HOOKS_H

#include "c64/c64.h"
#include "core/event.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/shutdown_hooks.h"
#include "core/traps.h"

// What start-up calls in the subsystems above the frame. Each is defined by its subsystem, or by
// that subsystem's stand-in in src/stubs until it exists. A subsystem that brings its own header
// declares the same signatures there; those of the core and the machine are included above.

// C64 machine.
void machine_setup_context(void);
int machine_resources_init(void);
int machine_cmdline_options_init(void);
int machine_autodetect_psid(const char *name);
int joystick_init_resources(void);
int joystick_init(void);
int keyboard_init(void);
int kbdbuf_cmdline_options_init(void);

// Video output.
int gfxoutput_early_init(void);
int gfxoutput_init(void);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
int palette_init(void);
int screenshot_init(void);

// User interface and host video.
int ui_init(int *argc, char **argv);
int ui_init_finish(void);
int ui_init_finalize(void);
int ui_resources_init(void);
int ui_cmdline_options_init(void);
int video_init(void);
int joystick_init_cmdline_options(void);

// Storage media and file-level devices.
int autostart_resources_init(void);
int autostart_cmdline_options_init(void);
int autostart_autodetect(const char *file_name, const char *program_name, unsigned int program_number,
                         unsigned int runmode);
int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
int file_system_resources_init(void);
int file_system_cmdline_options_init(void);
int file_system_attach_disk(unsigned int unit, const char *filename);
int fsdevice_resources_init(void);
int fsdevice_cmdline_options_init(void);
int disk_image_resources_init(void);
int disk_image_cmdline_options_init(void);
void disk_image_init(void);
void vdrive_init(void);
int tape_image_attach(unsigned int unit, const char *name);
void machine_bus_init(void);

// Disk drives.
void drive_setup_context(void);
void drivecpu_early_init_all(void);

// Monitor.
int monitor_cmdline_options_init(void);

#endif
