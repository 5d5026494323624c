#ifndef ZUVO_FRAME_INIT_HOOKS_H
#define ZUVO_FRAME_INIT_HOOKS_H

#include "core/event.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/traps.h"

// What start-up and shutdown call in the subsystems above the frame. Each is defined by its
// subsystem, or by that subsystem's stand-in in src/stubs until it exists. A subsystem that
// brings its own header declares the same signatures there; the core's are included above.

// C64 machine.
extern int machine_class;
const char *machine_get_name(void);
void machine_setup_context(void);
int machine_resources_init(void);
int machine_cmdline_options_init(void);
void machine_resources_shutdown(void);
void machine_specific_shutdown(void);
int machine_autodetect_psid(const char *name);
int joystick_init_resources(void);
int joystick_init(void);
int keyboard_init(void);
void keyboard_shutdown(void);
int kbdbuf_cmdline_options_init(void);
void kbdbuf_shutdown(void);

// Video output.
int gfxoutput_early_init(void);
int gfxoutput_init(void);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
void gfxoutput_shutdown(void);
int palette_init(void);
int screenshot_init(void);

// User interface and host video.
int ui_init(int *argc, char **argv);
int ui_init_finish(void);
int ui_init_finalize(void);
int ui_resources_init(void);
int ui_cmdline_options_init(void);
void ui_shutdown(void);
void ui_resources_shutdown(void);
int video_init(void);
void video_shutdown(void);
int joystick_init_cmdline_options(void);
void joystick_close(void);

// Sound.
void sound_close(void);

// Storage media and file-level devices.
int autostart_resources_init(void);
int autostart_cmdline_options_init(void);
int autostart_autodetect(const char *file_name, const char *program_name, unsigned int program_number,
                         unsigned int runmode);
void autostart_shutdown(void);
void autostart_resources_shutdown(void);
int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_shutdown(void);
void fliplist_resources_shutdown(void);
int file_system_resources_init(void);
int file_system_cmdline_options_init(void);
int file_system_attach_disk(unsigned int unit, const char *filename);
void file_system_detach_disk_shutdown(void);
void file_system_shutdown(void);
int fsdevice_resources_init(void);
int fsdevice_cmdline_options_init(void);
void fsdevice_shutdown(void);
void fsdevice_resources_shutdown(void);
int disk_image_resources_init(void);
int disk_image_cmdline_options_init(void);
void disk_image_init(void);
void disk_image_resources_shutdown(void);
void vdrive_init(void);
int tape_image_attach(unsigned int unit, const char *name);
void tape_shutdown(void);
void machine_bus_init(void);

// Disk drives.
void drive_setup_context(void);
void drivecpu_early_init_all(void);
void drive_shutdown(void);

// Monitor.
int monitor_cmdline_options_init(void);
void monitor_shutdown(void);

// Printers.
void printer_shutdown(void);

#endif
