#ifndef ZUVO_FRAME_INIT_H
#define ZUVO_FRAME_INIT_H

// Process-wide modes, fixed by the argument pre-scan (console_mode also by "-console").
extern int console_mode;
extern int video_disabled_mode;
extern int zsid_mode;

// The start-up sequence; returns -1 when a step fails and does not return otherwise.
int main_program(int argc, char **argv);
// The exit handler: shuts the system down once, however often it is reached.
void main_exit(void);

int init_resources(void);
int init_cmdline_options(void);
int init_main(void);
// Reads the settings file; factory values return only when nothing of the file was applied.
int init_load_settings(void);
void init_banner(void);

// Called with the name of every start-up step just before it runs (null: no trace).
extern void (*init_trace)(const char *step);

#endif
