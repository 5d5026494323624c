#ifndef ZUVO_FRAME_VSYNCARCH_H
#define ZUVO_FRAME_VSYNCARCH_H

// Host time base for frame pacing: microseconds in an unsigned 32-bit tick that wraps (about every
// 71.6 minutes); callers work with differences. The SDL timer is used when SDL's timer subsystem
// runs at vsyncarch_init, the host's monotonic clock otherwise.

#include <cstdint>

typedef uint32_t vsyncarch_ticks_t;

void vsyncarch_init(void);
unsigned long vsyncarch_frequency(void);
vsyncarch_ticks_t vsyncarch_gettime(void);
// delay in microseconds, positive; sleeps whole milliseconds (under 1000 sleeps 0 ms).
void vsyncarch_sleep(long delay);
void vsyncarch_presync(void);
void vsyncarch_postsync(void);
void vsyncarch_display_speed(double speed, double frame_rate, int warp_enabled);

#endif
