/*
 * Paces emulation against the host clock, one call of vsync_do_vsync per frame. The settings and
 * machine parameters become a frame period in host ticks; each frame sleeps until
 * next_frame_start, which then moves on by that period. Queued audio slowly stretches or shrinks
 * the period so that sound and picture keep together. Setters and suspends do not touch the
 * schedule themselves: they raise speed_eval_suspended and sync_reset, and the next frame acts on
 * them once it has read the time.
 */
#include "core/vsync.h"

#include <cstdint>
#include <cstdlib>

#include "core/clkguard.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/network.h"
#include "frame/resources.h"

// The main CPU's clock and clock guard.
extern CLOCK maincpu_clk;
extern clk_guard_t *maincpu_clk_guard;

// The sound core's side of pacing.
double sound_flush(void);
void sound_suspend(void);
void sound_set_relative_speed(int speed);
void sound_set_warp_mode(int on);

unsigned long vsync_frame_counter = 0;

namespace {

const vsync_host_t arch_host = {
    .frequency = vsyncarch_frequency,
    .gettime = vsyncarch_gettime,
    .sleep = vsyncarch_sleep,
    .presync = vsyncarch_presync,
    .postsync = vsyncarch_postsync,
    .display_speed = vsyncarch_display_speed,
    .sound_flush = sound_flush,
};
const vsync_host_t *host = &arch_host;

// Settings.
int relative_speed = 100;
int refresh_rate = 0;
int warp_mode_enabled = 0;

// Machine and host parameters.
int timer_frequency = 1000000;
double refresh_frequency = 0.0;
long cycles_per_sec = 0;

int timer_speed = 0;
int frame_ticks = 0;
// The period as computed from the settings, while frame_ticks drifts from it with the audio
// correction.
int frame_ticks_orig = 0;

// Host ticks wrap; the schedule works on differences only.
vsyncarch_ticks_t next_frame_start = 0;
vsyncarch_ticks_t now = 0;
int skip_counter = 0;

int speed_eval_suspended = 1;
int sync_reset = 1;

vsyncarch_ticks_t display_start = 0;
CLOCK speed_eval_prev_clk = 0;
int frames_in_window = 0;
int skipped_in_window = 0;

vsyncarch_ticks_t adjust_start = 0;
int frames_adjust = 0;
int64_t delay_sum = 0;
int prev_avg_delay = 0;

vsync_hook_t frame_hook = nullptr;

// Signed distance from b to a; right while the two are less than 2^31 ticks apart.
int32_t ticks_diff(vsyncarch_ticks_t a, vsyncarch_ticks_t b)
{
    return (int32_t)(a - b);
}

// Elapsed time since b; a long pause reads as long, never as negative.
uint32_t ticks_elapsed(vsyncarch_ticks_t a, vsyncarch_ticks_t b)
{
    return a - b;
}

void set_timer_speed(int speed)
{
    sync_reset = 1;
    speed_eval_suspended = 1;
    if (speed > 0 && refresh_frequency > 0) {
        timer_speed = speed;
        // With 1000000 ticks per second, 50 Hz and speed 100 this gives 20000 ticks; speed 200
        // gives 10000. Speed 0, or no refresh frequency yet, takes the other branch, and a
        // timer_speed of 0 means no sleeping.
        frame_ticks = (int)((double)timer_frequency / refresh_frequency * 100.0 / speed);
        frame_ticks_orig = frame_ticks;
    } else {
        timer_speed = 0;
        frame_ticks = 0;
        frame_ticks_orig = 0;
    }
}

int set_relative_speed(int val, void *)
{
    relative_speed = val;
    sound_set_relative_speed(val);
    set_timer_speed(relative_speed);
    return 0;
}

int set_refresh_rate(int val, void *)
{
    if (val < 0) {
        return -1;
    }
    refresh_rate = val;
    return 0;
}

int set_warp_mode(int val, void *)
{
    warp_mode_enabled = val;
    sound_set_warp_mode(val);
    set_timer_speed(relative_speed);
    return 0;
}

void clk_overflow_callback(CLOCK amount, void *)
{
    // Shifted along with the main clock, so the cycle count taken in display_speed survives the
    // clock being wound back.
    speed_eval_prev_clk -= amount;
}

void display_speed()
{
    // Audio correction changes the real length of a frame; dividing by this ratio keeps it out of
    // the displayed speed. 2000000 cycles in 2 corrected seconds on a 1000000 cycle machine show
    // as 100.
    const double factor = timer_speed != 0 ? (double)frame_ticks / frame_ticks_orig : 1.0;
    const double seconds = (double)ticks_elapsed(now, display_start) / timer_frequency / factor;
    const double speed = (double)(CLOCK)(maincpu_clk - speed_eval_prev_clk) * 100.0 / (seconds * cycles_per_sec);
    const double frame_rate = (frames_in_window - skipped_in_window) / seconds;
    host->display_speed(speed, frame_rate, warp_mode_enabled);

    speed_eval_prev_clk = maincpu_clk;
    display_start = now;
    skipped_in_window = 0;
    frames_in_window = 0;
}

const resource_int_t resources_int[] = {
    {"Speed", 100, RES_EVENT_SAME, 0, &relative_speed, set_relative_speed, nullptr},
    {"RefreshRate", 0, RES_EVENT_STRICT, 1, &refresh_rate, set_refresh_rate, nullptr},
    {"WarpMode", 0, RES_EVENT_STRICT, 0, &warp_mode_enabled, set_warp_mode, nullptr},
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    {"-speed", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Speed", nullptr,
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, "<percent>", "Limit emulation speed to specified value"},
    {"-refresh", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "RefreshRate", nullptr,
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, "<value>", "Update every <value> frames (`0' for automatic)"},
    {"-warp", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", RESOURCE_INT(1),
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, nullptr, "Enable warp mode"},
    {"+warp", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", RESOURCE_INT(0),
     CMDLINE_USE_STRING, CMDLINE_USE_STRING, 0, 0, nullptr, "Disable warp mode"},
    CMDLINE_LIST_END
};

}  // namespace

int vsync_resources_init(void)
{
    return resources_register_int(resources_int);
}

int vsync_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void vsync_set_host(const vsync_host_t *new_host)
{
    // The table is kept by pointer and must outlive its use. Its frequency is read in vsync_init
    // alone, so a host with another tick rate has to be set before that.
    host = new_host != nullptr ? new_host : &arch_host;
}

void vsync_init(vsync_hook_t hook)
{
    frame_hook = hook;
    vsync_suspend_speed_eval();
    if (maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, clk_overflow_callback, nullptr);
    }
    vsyncarch_init();
    // set_timer_speed works with this value, so a period meant for the host's real tick rate is
    // computed after this point.
    timer_frequency = (int)host->frequency();
}

void vsync_set_machine_parameter(double refresh_rate_hz, long cycles_per_second)
{
    refresh_frequency = refresh_rate_hz;
    cycles_per_sec = cycles_per_second;
    set_timer_speed(relative_speed);
}

void vsync_suspend_speed_eval(void)
{
    network_suspend();
    sound_suspend();
    speed_eval_suspended = 1;
    sync_reset = 1;
}

void vsync_sync_reset(void)
{
    // Restarts the audio correction window only; the frame schedule and the speed display run on.
    sync_reset = 1;
}

int vsync_disable_timer(void)
{
    return 0;
}

int vsync_do_vsync(struct video_canvas_s *canvas, int skipped)
{
    (void)canvas;
    int skip_next_frame = 0;

    vsync_frame_counter++;
    host->presync();

    if (frame_hook != nullptr) {
        frame_hook();
    }

    frames_in_window++;

    // "now" is still the previous frame's time here.
    if (!speed_eval_suspended && ticks_elapsed(now, display_start) >= 2u * (uint32_t)timer_frequency) {
        display_speed();
    }

    if (skipped) {
        skipped_in_window++;
    }

    const double delay = host->sound_flush();
    now = host->gettime();

    // After a suspend the time spent away must not count as lag or as slow emulation, so the
    // schedule and the speed window both start from now.
    if (speed_eval_suspended) {
        speed_eval_prev_clk = maincpu_clk;
        speed_eval_suspended = 0;
        display_start = now;
        frames_in_window = 0;
        skipped_in_window = 0;
        next_frame_start = now;
        skip_counter = 0;
    }

    if (sync_reset) {
        // Half of the learned audio correction is kept: 19800 against an original 20000 restarts
        // at 19900.
        frame_ticks = (frame_ticks + frame_ticks_orig) / 2;
        adjust_start = now;
        prev_avg_delay = 0;
        sync_reset = 0;
        frames_adjust = 0;
        delay_sum = 0;
    }

    // Negative while the frame is early, and then exactly the time to sleep.
    const int32_t lag = ticks_diff(now, next_frame_start);
    if (!warp_mode_enabled && timer_speed != 0 && lag < 0) {
        host->sleep(-(long)lag);
    }

    // Three frame periods at 100 %, computed without overflowing.
    const int64_t allowance = (int64_t)timer_speed * 3 * (frame_ticks % 100) / 100
                              + (int64_t)timer_speed * 3 * (frame_ticks / 100);
    // The order of these tests matters. Ten skipped frames in a row force a drawn one, even in
    // warp mode. A refresh rate of 3 skips while the counter is 0 or 1 and draws at 2. Skipping
    // for lag or unlimited speed happens only with the automatic rate, 0.
    if (skip_counter >= 10) {
        skip_next_frame = 0;
    } else if (warp_mode_enabled) {
        skip_next_frame = 1;
    } else if (skip_counter < refresh_rate - 1) {
        skip_next_frame = 1;
    } else if (timer_speed == 0) {
        skip_next_frame = refresh_rate == 0;
    } else if (lag > allowance) {
        skip_next_frame = refresh_rate == 0;
    } else {
        skip_next_frame = 0;
    }
    if (skip_next_frame) {
        skip_counter++;
    } else {
        skip_counter = 0;
    }

    // Too far behind: give up the backlog rather than race to catch up.
    if (lag >= timer_frequency / 8) {
        if (!warp_mode_enabled && relative_speed != 0) {
            log_warning(LOG_DEFAULT, "Your machine is too slow for current settings!");
        }
        sync_reset = 1;
        next_frame_start = now;
    }

    // Raised before the window test, so the divisions below never meet zero.
    if (frames_adjust < INT32_MAX) {
        frames_adjust++;
    }

    // Fold the queued audio into the period, by at most 1 % per window.
    if (ticks_elapsed(now, adjust_start) >= (uint32_t)(timer_frequency / 5)) {
        const int avg_delay = (int)(delay_sum / frames_adjust);
        // Reacts to the change in queued audio plus an eighth of its level. With a period of
        // 20000, an average of 4000 after 0 over 10 frames gives 4500 / 10 = 450, cut to the limit
        // of 200, so the period becomes 19800.
        int correction = ((avg_delay - prev_avg_delay) + avg_delay / 8) / frames_adjust;
        const int limit = frame_ticks / 100;
        if (std::abs(correction) > limit) {
            correction = correction < 0 ? -limit : limit;
        }
        frame_ticks -= correction;
        prev_avg_delay = avg_delay;
        adjust_start = now;
        frames_adjust = 0;
        delay_sum = 0;
    } else {
        delay_sum += (int64_t)(delay * timer_frequency);
    }

    // Advanced from the planned time and not from now, so a sleep that ends late is made up by the
    // next frame.
    next_frame_start += (vsyncarch_ticks_t)frame_ticks;
    host->postsync();
    return skip_next_frame;
}
