/*
 * Defines the process-wide mode flags and the step-trace hook, initially zero and null.
 */
#include "frame/runmode.h"

int console_mode = 0;
int video_disabled_mode = 0;
int zsid_mode = 0;

void (*init_trace)(const char *step) = nullptr;
