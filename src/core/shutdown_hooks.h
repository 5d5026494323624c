#ifndef ZUVO_CORE_SHUTDOWN_HOOKS_H
#define ZUVO_CORE_SHUTDOWN_HOOKS_H

// What machine_shutdown calls in the subsystems above the core. Each is defined by its
// subsystem, or by that subsystem's stand-in in src/stubs until it exists.

// C64 machine.
void machine_resources_shutdown(void);
void kbdbuf_shutdown(void);
void keyboard_shutdown(void);
void joystick_close(void);

// Video output, user interface and host video.
void gfxoutput_shutdown(void);
void ui_shutdown(void);
void ui_resources_shutdown(void);
void video_shutdown(void);

// Sound.
void sound_close(void);

// Storage media and file-level devices.
void autostart_shutdown(void);
void autostart_resources_shutdown(void);
void fliplist_shutdown(void);
void fliplist_resources_shutdown(void);
void file_system_detach_disk_shutdown(void);
void file_system_shutdown(void);
void fsdevice_shutdown(void);
void fsdevice_resources_shutdown(void);
void disk_image_resources_shutdown(void);
void tape_shutdown(void);

// Disk drives, monitor, printers.
void drive_shutdown(void);
void monitor_shutdown(void);
void printer_shutdown(void);

#endif
