#ifndef ZUVO_CORE_VSYNC_H
#define ZUVO_CORE_VSYNC_H

// Frame pacing: once per emulated frame, host events, the machine's frame hook, sound, the speed
// display, sleeping until the frame is due, and whether the next frame is drawn.

#include "frame/types.h"
#include "frame/vsyncarch.h"

struct video_canvas_s;

typedef void (*vsync_hook_t)(void);

// Frames emulated since start-up; a hard reset sets it to 0.
extern unsigned long vsync_frame_counter;

int vsync_resources_init(void);
int vsync_cmdline_options_init(void);

void vsync_init(vsync_hook_t hook);
void vsync_set_machine_parameter(double refresh_rate, long cycles_per_second);
// skipped: the frame just finished was not drawn. Result 1: do not draw the next frame.
int vsync_do_vsync(struct video_canvas_s *canvas, int skipped);
void vsync_suspend_speed_eval(void);
void vsync_sync_reset(void);
int vsync_disable_timer(void);

// The host services pacing depends on: the vsyncarch functions and sound_flush, unless replaced
// (a test's fake clock). Null restores them.
typedef struct vsync_host_s {
    unsigned long (*frequency)(void);
    vsyncarch_ticks_t (*gettime)(void);
    void (*sleep)(long delay);
    void (*presync)(void);
    void (*postsync)(void);
    void (*display_speed)(double speed, double frame_rate, int warp_enabled);
    double (*sound_flush)(void);
} vsync_host_t;
void vsync_set_host(const vsync_host_t *host);

#endif
