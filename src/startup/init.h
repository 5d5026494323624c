#ifndef ZUVO_STARTUP_INIT_H
#define ZUVO_STARTUP_INIT_H

#include "frame/runmode.h"

// The start-up sequence; returns -1 when a step fails and does not return otherwise.
int main_program(int argc, char **argv);

// How a tool starts the machine instead of the program: without the exit handler and without the
// user's settings file; in console mode unless it asks for the window.
struct startup_tool_t {
    // The tool's own settings, set after the factory values and before the options; -1 stops.
    int (*settings)(void);
    // 1: the front end's window and its video output, as the program has them.
    int window;
};

// Every start-up step up to the main loop: the program's when tool is null. argv[0] is the
// program name, the rest goes to the option parser. -1 when a step fails (an option refused:
// the parser's message is on stderr).
int startup_run(int argc, char **argv, const startup_tool_t *tool);
// The exit handler: shuts the system down once, however often it is reached.
void main_exit(void);

int init_resources(void);
int init_cmdline_options(void);
int init_main(void);
// Reads the settings file; factory values return only when nothing of the file was applied.
int init_load_settings(void);
void init_banner(void);

#endif
