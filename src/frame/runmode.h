#ifndef ZUVO_FRAME_RUNMODE_H
#define ZUVO_FRAME_RUNMODE_H

// Process-wide modes, fixed by the start-up's argument pre-scan (console_mode also by "-console").
extern int console_mode;
extern int video_disabled_mode;
extern int zsid_mode;

// Called with the name of every start-up and shutdown step just before it runs (null: no trace).
extern void (*init_trace)(const char *step);

#endif
