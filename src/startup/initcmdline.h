#ifndef ZUVO_STARTUP_INITCMDLINE_H
#define ZUVO_STARTUP_INITCMDLINE_H

// The generic options and what the command line names to attach or autostart.
int initcmdline_init(void);
// Parses the options; the first argument left over is autostarted unless an option named one.
int initcmdline_check_args(int argc, char **argv);
int initcmdline_check_psid(void);
void initcmdline_check_attach(void);

// The program name of "image:program" in PETSCII with its "$hh" escapes decoded, as a new heap
// string.
char *initcmdline_program_name(const char *text);

// What the options set (owned here; null when not given).
const char *initcmdline_pending_autostart_name(void);
int initcmdline_pending_autostart_mode(void);
const char *initcmdline_pending_disk_name(unsigned int unit);
const char *initcmdline_pending_tape_name(void);
void initcmdline_shutdown(void);

#endif
