/*
 * Plays, winds and records a tape image as a chain of pulses timed on the CPU clock. While the
 * tape moves, the alarm handler read_bit takes one gap from the image through a buffered window of
 * the file, signals the flux change when playing and sets the alarm for the next one; recording
 * runs the other way, from edges on the write line to bytes in the file. The key commands, the
 * motor line and the alarm share the file-level state here and the mode and position inside
 * current_image. datasette_init has to create the alarm before any of them can arm it.
 */
#include "storage/datasette.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "c64/c64fanout.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/event.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "storage/tap.h"

namespace {

// Counters are in units of 8 cycles; a crafted tape of long gaps would carry them past int.
void counter_add(int &counter, long delta)
{
    const long sum = static_cast<long>(counter) + delta;
    counter = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

constexpr int window_size = 100000;
// Longest stretch of tape covered by one alarm; read_bit plays longer gaps in several steps, so
// the counter keeps moving and a key can act in between.
constexpr int max_gap_step = 100000;
// Cycles the motor runs on after being switched off, and also the delay before the first pulse
// after it starts: about 32 ms at 985248 cycles per second.
constexpr CLOCK motor_stop_delay = 32000;
constexpr BYTE module_major = 1;
constexpr BYTE module_minor = 0;

log_t ds_log = LOG_ERR;
alarm_t *ds_alarm = nullptr;
tap_t *current_image = nullptr;

int motor = 0;
// Clock of the last recorded edge; 0 means the next edge only starts the measurement.
CLOCK last_write_clk = 0;
// Clock at which a switched-off motor really stops; 0 means no stop is due.
CLOCK motor_stop_clk = 0;
int alarm_pending = 0;
// A copy of the alarm's due time, kept for the snapshot and valid only while alarm_pending is set.
CLOCK alarm_clk = 0;
// Cycles of the current gap that are not yet scheduled. Together with long_gap_elapsed it makes up
// the whole gap, which is what lets read_bit turn round in the middle.
int long_gap_pending = 0;
int long_gap_elapsed = 0;
// 1 for forward, -1 for rewind, 0 after a reset, when there is no gap to turn round in.
int last_direction = 0;
// Raw counter value that is shown as 000, from 0 to 999.
int counter_offset = 0;
int fullwave = 0;
int fullwave_gap = 0;
long cycles_per_second = 985248;

// A stretch of the tape data; next_index is the place in it that matches
// current_file_seek_position, and the two must move together.
BYTE window[window_size];
int window_fill = 0;
int next_index = 0;

int reset_with_cpu = 1;
int zero_gap_delay = 20000;
int speed_tuning = 1;

void set_alarm(CLOCK clk)
{
    alarm_clk = clk;
    alarm_pending = 1;
    alarm_set(ds_alarm, clk);
}

void clear_alarm()
{
    alarm_unset(ds_alarm);
    alarm_pending = 0;
}

void empty_window()
{
    window_fill = 0;
    next_index = 0;
}

void update_counter()
{
    if (current_image == nullptr) {
        return;
    }
    // Dividing the count of 8-cycle units by an eighth of the clock rate gives seconds, and the
    // square root models a reel whose turns grow longer as it fills. Zero seconds gives 0, and 60
    // seconds gives 883.98 - 842.52 = 41.46, times 0.525, so 21.
    const double c = current_image->cycle_counter > 0 ? current_image->cycle_counter : 0;
    const int raw = static_cast<int>(
        (std::sqrt(c / (static_cast<double>(cycles_per_second) * 0.125) * 1193.0354789591731 + 709839.4196788392)
         - 842.51968503937)
        * 0.525);
    // Adding 1000 first keeps the sum from going negative: with offset 300 and raw 21 the display
    // shows 721.
    current_image->counter = (1000 - counter_offset + raw) % 1000;
    ui_display_tape_counter(current_image->counter);
}

int raw_counter()
{
    const int shown = current_image->counter;
    // Undoes the offset of update_counter: 721 shown with offset 300 gives 21 again.
    return (shown + counter_offset) % 1000;
}

long data_start(const tap_t *tap)
{
    return tap->offset;
}

// Decodes the pulse starting at window index i; 0 when it does not fit the window.
int pulse_at(int i, int *length)
{
    if (i < 0 || i >= window_fill) {
        return 0;
    }
    const BYTE b = window[i];
    if (b != 0) {
        *length = 1;
        // A byte counts units of 8 cycles, so 48 gives 384 cycles, or 385 with the default tuning.
        return b * 8 + speed_tuning;
    }
    if (current_image->version == 0) {
        *length = 1;
        // In version 0 a zero byte carries no length, so the configured delay stands in for it.
        return zero_gap_delay + speed_tuning;
    }
    // The marker and its three count bytes must all be in the window; otherwise the pulse is
    // reported as missing.
    if (i + 3 >= window_fill) {
        return 0;
    }
    *length = 4;
    // The count is in plain cycles, low byte first: 0, 16, 39, 0 is 16 + 39 * 256 = 10000 cycles.
    // The tuning is not added here.
    const int count = window[i + 1] | (window[i + 2] << 8) | (window[i + 3] << 16);
    return count != 0 ? count : zero_gap_delay;
}

bool reload_forward()
{
    tap_t *tap = current_image;
    if (fseek(tap->fd, data_start(tap) + tap->current_file_seek_position, SEEK_SET) != 0) {
        log_error(ds_log, "Cannot read in tap-file.");
        empty_window();
        return false;
    }
    // The window now begins at the tape position, so the next pulse is at index 0. Reading no
    // bytes at all means the end of the tape.
    window_fill = static_cast<int>(fread(window, 1, window_size, tap->fd));
    next_index = 0;
    return window_fill > 0;
}

bool reload_backward()
{
    tap_t *tap = current_image;
    const int pos = tap->current_file_seek_position;
    // The window is filled with what lies before the tape position. At position 250000 it holds
    // bytes 150000 to 249999 and next_index is 100000; at position 300 it holds the first 300
    // bytes.
    next_index = pos < window_size ? pos : window_size;
    if (fseek(tap->fd, data_start(tap) + pos - next_index, SEEK_SET) != 0) {
        log_error(ds_log, "Cannot read in tap-file.");
        empty_window();
        return false;
    }
    window_fill = static_cast<int>(fread(window, 1, static_cast<size_t>(next_index), tap->fd));
    return window_fill >= next_index;
}

// The byte at data position p, from the window when it holds it, from the file otherwise.
int byte_at(long p, long window_base)
{
    // Going to the file lets a search run past the front of the window without reloading it, which
    // would shift the indices in use.
    if (p >= window_base && p < window_base + window_fill) {
        return window[p - window_base];
    }
    tap_t *tap = current_image;
    if (fseek(tap->fd, data_start(tap) + p, SEEK_SET) != 0) {
        return -1;
    }
    const int c = fgetc(tap->fd);
    return c == EOF ? -1 : c;
}

// Count bytes of a long pulse may look like a zero pulse marker: the previous pulse's start is
// found by backing up past three non-zero bytes in a row (after them the stream is aligned whether
// they were pulses or count bytes) and parsing forward from there.
int resync_start(int *start)
{
    const long pos = current_image->current_file_seek_position;
    // Data position of window[0]. The search works with data positions and turns the result into a
    // window index at the end.
    const long base = pos - next_index;
    long p = pos - 4;
    int run = 0;
    while (p > 0 && run < 3) {
        p--;
        const int b = byte_at(p, base);
        if (b < 0) {
            log_error(ds_log, "Cannot read in tap-file.");
            return -1;
        }
        run = b != 0 ? run + 1 : 0;
    }
    // Take the bytes 50, 50, 50, 0, 16, 39, 0 with the tape position at 7. The search backs up
    // from 4 bytes before the end to 0, then steps 1, 2, 3 and stops on the zero, which is thus a
    // real marker.
    while (p < pos - 4) {
        const int b = byte_at(p, base);
        if (b < 0) {
            log_error(ds_log, "Cannot read in tap-file.");
            return -1;
        }
        p += b == 0 ? 4 : 1;
    }
    *start = static_cast<int>(p - base);
    return 0;
}

// Returns the next gap in cycles and moves the tape position over it, or returns 0 and leaves the
// position alone at either end of the tape or on a read error.
int read_stored_gap(int direction)
{
    tap_t *tap = current_image;
    int start;
    if (direction > 0) {
        // Reloads while a four-byte pulse could still be cut off by the window's end. Near the end
        // of the file this happens for each pulse, and the reload fails only when no byte is left.
        if (next_index + 4 >= window_fill && !reload_forward()) {
            return 0;
        }
        start = next_index;
    } else {
        if (next_index - 4 < 0 && !reload_backward()) {
            return 0;
        }
        start = next_index - 1;
        // Going back, a pulse is taken as one byte unless a zero lies four bytes back; that zero
        // may be a marker or just a count byte, so resync_start has to decide.
        if (tap->version >= 1 && next_index >= 4 && window[next_index - 4] == 0 && resync_start(&start) < 0) {
            return 0;
        }
    }
    int length = 0;
    const int gap = pulse_at(start, &length);
    if (gap == 0) {
        return 0;
    }
    if (direction > 0) {
        next_index += length;
        tap->current_file_seek_position += length;
    } else {
        // The position ends on the start of the pulse just read, so a following forward read
        // returns the same pulse.
        const int moved = next_index - start;
        next_index = start;
        tap->current_file_seek_position -= moved;
    }
    return gap;
}

// For system 2 the result is one half of a wave. Version 1 stores a value once and returns it for
// two calls in a row, with fullwave telling which half is due; version 2 stores each half, and its
// value is doubled.
int read_gap(int direction)
{
    if (current_image->system != 2) {
        return read_stored_gap(direction);
    }
    int gap = 0;
    if (current_image->version == 1) {
        if (!fullwave) {
            fullwave_gap = read_stored_gap(direction);
        }
        gap = fullwave_gap;
    } else if (current_image->version == 2) {
        gap = read_stored_gap(direction) * 2;
    }
    fullwave ^= 1;
    return gap;
}

void start_motor()
{
    fseek(current_image->fd, data_start(current_image) + current_image->current_file_seek_position, SEEK_SET);
    // An alarm that is already set is kept, such as the short one for winding or the one for a
    // delayed motor stop.
    if (!alarm_pending) {
        set_alarm(maincpu_clk + motor_stop_delay);
    }
}

// Needed early because the two call each other: a reset command runs reset_step, which in turn
// issues a stop command.
void reset_step();

void control_step(int command)
{
    if (current_image == nullptr) {
        return;
    }
    switch (command) {
    case DATASETTE_CONTROL_RESET:
        reset_step();
        // Falling through sets the stop mode here as well, which matters during event playback,
        // when the stop issued by reset_step is ignored.
        [[fallthrough]];
    case DATASETTE_CONTROL_STOP:
        current_image->mode = DATASETTE_CONTROL_STOP;
        datasette_set_tape_sense(0);
        last_write_clk = 0;
        break;
    case DATASETTE_CONTROL_FORWARD:
    case DATASETTE_CONTROL_REWIND:
        current_image->mode = command;
        // Set before start_motor is reached, so that winding begins after 1000 cycles and not
        // after the longer motor delay.
        set_alarm(maincpu_clk + 1000);
        [[fallthrough]];
    case DATASETTE_CONTROL_START:
        if (command == DATASETTE_CONTROL_START) {
            current_image->mode = command;
        }
        datasette_set_tape_sense(1);
        last_write_clk = 0;
        if (motor) {
            start_motor();
        }
        break;
    case DATASETTE_CONTROL_RECORD:
        // On a read-only image the key has no effect and the mode stays as it was.
        if (!current_image->read_only) {
            current_image->mode = DATASETTE_CONTROL_RECORD;
            datasette_set_tape_sense(1);
            last_write_clk = 0;
        }
        break;
    case DATASETTE_CONTROL_RESET_COUNTER:
        // The present raw value becomes the new zero point, so the display drops to 000 without
        // the tape moving.
        counter_offset = raw_counter();
        update_counter();
        break;
    default:
        break;
    }
    ui_display_tape_control_status(current_image->mode);
    // Recording writes to the file behind the window, so no command may leave old bytes in it; the
    // next read loads it again.
    empty_window();
}

void reset_step()
{
    if (current_image == nullptr) {
        return;
    }
    const int mode = current_image->mode;
    // A moving tape has an alarm running, which must not fire into the rewound state.
    if (mode == DATASETTE_CONTROL_START || mode == DATASETTE_CONTROL_FORWARD || mode == DATASETTE_CONTROL_REWIND) {
        clear_alarm();
    }
    datasette_control(DATASETTE_CONTROL_STOP);
    // While autostart_ignore_reset is set the tape stays where it is; the counters are cleared in
    // both cases.
    if (!autostart_ignore_reset) {
        tap_seek_start(current_image);
    }
    current_image->cycle_counter = 0;
    counter_offset = 0;
    long_gap_pending = 0;
    long_gap_elapsed = 0;
    last_direction = 0;
    motor_stop_clk = 0;
    update_counter();
    fullwave = 0;
}

// Runs when the alarm is due, offset cycles late. It first ends the gap that has just passed, then
// fetches the next one and arms the alarm for it. A return before that point leaves the tape
// without an alarm until start_motor or a winding key sets one.
void read_bit(CLOCK offset, void *)
{
    clear_alarm();
    tap_t *tap = current_image;
    if (tap == nullptr) {
        return;
    }
    // The delayed stop takes effect at the first alarm on or after its time, so a gap in progress
    // may run out first.
    if (motor_stop_clk > 0 && maincpu_clk >= motor_stop_clk) {
        motor_stop_clk = 0;
        ui_display_tape_motor_status(0);
        motor = 0;
        return;
    }
    if (!motor) {
        return;
    }
    double speed;
    int direction;
    switch (tap->mode) {
    case DATASETTE_CONTROL_STOP:
    case DATASETTE_CONTROL_RECORD:
        return;
    case DATASETTE_CONTROL_START:
        // A flux change belongs to the end of a gap. While a remainder is pending, this alarm
        // ended only a part of one.
        if (long_gap_pending == 0) {
            datasette_trigger_flux_change();
        }
        // Normal playing speed; the same factor further down cancels it, so gaps pass in real
        // time.
        speed = 0.0476;
        direction = 1;
        break;
    case DATASETTE_CONTROL_FORWARD:
    case DATASETTE_CONTROL_REWIND: {
        direction = tap->mode == DATASETTE_CONTROL_FORWARD ? 1 : -1;
        // Winding speeds up with the amount of tape already on the receiving reel, measured from
        // the start when going forward and from the end when rewinding. With none wound the speed
        // is about 0.512, some 10.8 times playing speed.
        const double n = direction > 0 ? tap->cycle_counter
                                       : static_cast<double>(tap->cycle_counter_total) - tap->cycle_counter;
        const double k = 7.59662236357528e-06 / static_cast<double>(cycles_per_second) * 8;
        speed = std::sqrt(k * n + 0.004519884031264507) * 7.619047619047619;
        break;
    }
    default:
        log_error(ds_log, "Unknown datasette mode.");
        return;
    }

    int gap;
    // The sum is 0 only when the direction has just been reversed. The gap is read again from the
    // other side and its parts change places: reversing a gap of 250000 after the first step
    // leaves 100000 to run back and counts 150000 as passed.
    if (direction + last_direction == 0) {
        const int whole = read_gap(direction);
        long_gap_pending = long_gap_elapsed;
        long_gap_elapsed = whole - long_gap_pending;
    }
    if (long_gap_pending) {
        gap = long_gap_pending;
        long_gap_pending = 0;
    } else {
        gap = read_gap(direction);
        // Zero means an end of the tape or a read error, and the stop key is released as on a real
        // drive.
        if (gap == 0) {
            datasette_control(DATASETTE_CONTROL_STOP);
            return;
        }
        long_gap_elapsed = 0;
    }
    // A gap of 250000 runs as 100000, 100000 and 50000, with the flux change only at the alarm
    // after the last step.
    if (gap > max_gap_step) {
        long_gap_pending = gap - max_gap_step;
        gap = max_gap_step;
    }
    long_gap_elapsed += gap;
    last_direction = direction;
    counter_add(tap->cycle_counter, static_cast<long>(direction) * (gap / 8));

    // Taking off the lateness keeps delays from adding up: a gap of 385 handled 5 cycles late is
    // followed by an alarm 380 cycles ahead.
    const long d = static_cast<long>(gap) - static_cast<long>(offset);
    if (d <= 0) {
        set_alarm(maincpu_clk);
    } else {
        // Scales the wait by the speed: at the start of winding, a step of 100000 cycles takes
        // about 9300.
        set_alarm(maincpu_clk + static_cast<CLOCK>(static_cast<double>(d) * 0.0476 / speed));
    }
    update_counter();
}

void clk_overflow(CLOCK sub, void *)
{
    // The CPU clock has been set back by sub, so stored times move with it. Zero means unset for
    // the first two and must stay zero.
    if (last_write_clk > 0) {
        last_write_clk -= sub;
    }
    if (motor_stop_clk > 0) {
        motor_stop_clk -= sub;
    }
    if (alarm_pending) {
        alarm_clk -= sub;
    }
}

bool write_bytes(const BYTE *bytes, size_t n)
{
    tap_t *tap = current_image;
    // The seek is needed even for consecutive writes, because a C stream that was read needs one
    // before it is written.
    if (fseek(tap->fd, data_start(tap) + tap->current_file_seek_position, SEEK_SET) != 0) {
        return false;
    }
    const size_t written = fwrite(bytes, 1, n, tap->fd);
    // The position follows the bytes that reached the stream, even when the write falls short.
    tap->current_file_seek_position += static_cast<int>(written);
    return written == n;
}

int set_reset_with_cpu(int value, void *)
{
    reset_with_cpu = value;
    return 0;
}

int set_zero_gap_delay(int value, void *)
{
    zero_gap_delay = value;
    return 0;
}

int set_speed_tuning(int value, void *)
{
    // Takes effect with the next pulse decoded; total lengths already counted for a tape are not
    // recomputed.
    speed_tuning = value;
    return 0;
}

const resource_int_t resources_int[] = {
    { "DatasetteResetWithCPU", 1, RES_EVENT_SAME, 0, &reset_with_cpu, set_reset_with_cpu, nullptr },
    { "DatasetteZeroGapDelay", 20000, RES_EVENT_SAME, 0, &zero_gap_delay, set_zero_gap_delay, nullptr },
    { "DatasetteSpeedTuning", 1, RES_EVENT_SAME, 0, &speed_tuning, set_speed_tuning, nullptr },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-dsresetwithcpu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DatasetteResetWithCPU", RESOURCE_INT(1),
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr,
      "Enable automatic Datasette-Reset" },
    { "+dsresetwithcpu", CMDLINE_SET_RESOURCE, 0, nullptr, nullptr, "DatasetteResetWithCPU", RESOURCE_INT(0),
      CMDLINE_USE_STRING, CMDLINE_USE_STRING, IDCLS_UNUSED, IDCLS_UNUSED, nullptr,
      "Disable automatic Datasette-Reset" },
    CMDLINE_ROW_SET_ARG("-dszerogapdelay", "DatasetteZeroGapDelay", "<value>",
                        "Set delay in cycles for a zero in the tap"),
    CMDLINE_ROW_SET_ARG("-dsspeedtuning", "DatasetteSpeedTuning", "<value>",
                        "Set number of cycles added to each gap in the tap"),
    CMDLINE_LIST_END
};

} // namespace

void datasette_init(void)
{
    ds_log = log_open("Datasette");
    ds_alarm = alarm_new(maincpu_alarm_context, "Datasette", read_bit, nullptr);
    clk_guard_add_callback(maincpu_clk_guard, clk_overflow, nullptr);
    cycles_per_second = machine_get_cycles_per_second();
    // The rate is a divisor in the counter and in the winding speed, so it must not be zero.
    if (cycles_per_second == 0) {
        log_error(ds_log, "Cannot get cycles per second for this machine.");
        cycles_per_second = 985248;
    }
}

int datasette_resources_init(void)
{
    return resources_register_int(resources_int);
}

int datasette_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void datasette_set_tape_image(tap_t *image)
{
    // The window still holds bytes of the previous tape and has to go before anything is read from
    // the new one.
    empty_window();
    current_image = image;
    reset_step();
    if (image != nullptr) {
        image->cycle_counter_total = 0;
        // Runs through the whole tape once to learn its length, which rewinding needs for its
        // speed. The gap of 0 at the end stops the loop.
        for (int gap = read_gap(1); gap > 0; gap = read_gap(1)) {
            counter_add(image->cycle_counter_total, gap / 8);
        }
        image->current_file_seek_position = 0;
        empty_window();
        // The final read has flipped fullwave while fullwave_gap was 0. Left set, it would make
        // the first gap played 0 and stop the tape at once.
        fullwave = 0;
    } else {
        datasette_set_tape_sense(0);
    }
    ui_set_tape_status(image != nullptr);
}

void datasette_set_motor(int flag)
{
    if (current_image == nullptr) {
        return;
    }
    if (flag) {
        // Switching on again cancels a pending stop, so a short interruption does not halt the
        // tape.
        motor_stop_clk = 0;
        if (!motor) {
            last_write_clk = 0;
            start_motor();
            ui_display_tape_motor_status(1);
            motor = 1;
        }
    } else if (motor && motor_stop_clk == 0) {
        motor_stop_clk = maincpu_clk + motor_stop_delay;
        // With an alarm pending, read_bit will notice the due stop by itself; without one, as in
        // recording, an alarm is needed just for that.
        if (!alarm_pending) {
            set_alarm(motor_stop_clk);
        }
    }
}

void datasette_toggle_write_bit(int write_bit)
{
    tap_t *tap = current_image;
    if (tap == nullptr || !write_bit || tap->mode != DATASETTE_CONTROL_RECORD || !motor) {
        return;
    }
    // The first edge after a start only sets the reference, as a pulse needs two edges.
    if (last_write_clk == 0) {
        last_write_clk = maincpu_clk;
        return;
    }
    CLOCK cycles = maincpu_clk - last_write_clk;
    last_write_clk = maincpu_clk;
    // Below 8 cycles the byte would be 0, which is the marker of a long pulse, so such a pulse is
    // dropped.
    if (cycles < 8) {
        return;
    }
    // The largest value here gives 2046 / 8 = 255, the most a byte holds; 384 cycles are stored as
    // 48.
    if (cycles <= 2046) {
        const BYTE b = static_cast<BYTE>(cycles / 8);
        if (!write_bytes(&b, 1)) {
            datasette_control(DATASETTE_CONTROL_STOP);
            return;
        }
    } else {
        const BYTE zero = 0;
        if (!write_bytes(&zero, 1)) {
            // Count bytes without their marker would read back as short pulses.
            log_debug("datasette bit_write failed.");
            datasette_control(DATASETTE_CONTROL_STOP);
            return;
        }
        if (tap->version >= 1) {
            // Longer pauses keep the longest storable count instead of wrapping into a short pulse.
            if (cycles > 0xffffff) {
                cycles = 0xffffff;
            }
            // Low byte first and in plain cycles, the order pulse_at puts together again.
            const BYTE count[3] = { static_cast<BYTE>(cycles), static_cast<BYTE>(cycles >> 8),
                                    static_cast<BYTE>(cycles >> 16) };
            if (!write_bytes(count, 3)) {
                datasette_control(DATASETTE_CONTROL_STOP);
                return;
            }
        }
    }
    // Recording over existing data leaves the size alone; only going past the end makes the tape
    // longer. The total running time follows the same rule.
    if (tap->size < tap->current_file_seek_position) {
        tap->size = tap->current_file_seek_position;
    }
    counter_add(tap->cycle_counter, static_cast<long>(cycles / 8));
    if (tap->cycle_counter_total < tap->cycle_counter) {
        tap->cycle_counter_total = tap->cycle_counter;
    }
    tap->has_changed = 1;
    update_counter();
}

void datasette_control(int command)
{
    // During playback the recorded events drive the tape, so live commands are ignored.
    if (event_playback_active()) {
        return;
    }
    BYTE data[4] = { static_cast<BYTE>(command), static_cast<BYTE>(command >> 8), static_cast<BYTE>(command >> 16),
                     static_cast<BYTE>(command >> 24) };
    event_record(EVENT_DATASETTE, data, sizeof data);
    control_step(command);
}

void datasette_event_playback(CLOCK, void *data)
{
    const BYTE *b = static_cast<const BYTE *>(data);
    // Calls control_step directly, because datasette_control would refuse the command during
    // playback and would record it otherwise.
    control_step(static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24)));
}

void datasette_reset(void)
{
    int value = 0;
    resources_get_int("DatasetteResetWithCPU", &value);
    if (value) {
        reset_step();
    }
}

int datasette_motor_running(void)
{
    return motor;
}

int datasette_last_direction(void)
{
    return last_direction;
}

// The order and width of the fields must match datasette_read_snapshot. Tape position and key mode
// belong to the image and are not written here.
int datasette_write_snapshot(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, "DATASETTE", module_major, module_minor);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_byte(m, static_cast<BYTE>(motor)) < 0
        || snapshot_module_write_dword(m, last_write_clk) < 0
        || snapshot_module_write_dword(m, motor_stop_clk) < 0
        || snapshot_module_write_byte(m, static_cast<BYTE>(alarm_pending)) < 0
        || snapshot_module_write_dword(m, alarm_pending ? alarm_clk : 0xffffffffU) < 0
        || snapshot_module_write_dword(m, static_cast<DWORD>(long_gap_pending)) < 0
        || snapshot_module_write_dword(m, static_cast<DWORD>(long_gap_elapsed)) < 0
        || snapshot_module_write_byte(m, static_cast<BYTE>(last_direction)) < 0
        || snapshot_module_write_dword(m, static_cast<DWORD>(counter_offset)) < 0
        || snapshot_module_write_byte(m, static_cast<BYTE>(reset_with_cpu)) < 0
        || snapshot_module_write_dword(m, static_cast<DWORD>(zero_gap_delay)) < 0
        || snapshot_module_write_dword(m, static_cast<DWORD>(speed_tuning)) < 0
        || snapshot_module_write_byte(m, static_cast<BYTE>(fullwave)) < 0
        || snapshot_module_write_dword(m, static_cast<DWORD>(fullwave_gap)) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int datasette_read_snapshot(snapshot_t *s)
{
    BYTE major = 0;
    BYTE minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, "DATASETTE", &major, &minor);
    if (m == nullptr) {
        // A snapshot without this module is accepted and leaves the present state alone.
        return 0;
    }
    BYTE b_motor, b_pending, b_direction, b_reset, b_fullwave;
    DWORD write_clk, stop_clk, due, gap_pending, gap_elapsed, offset, delay, tuning, wave_gap;
    // Everything is read into locals first, so a module that ends early returns -1 with the
    // running state unchanged.
    if (snapshot_module_read_byte(m, &b_motor) < 0 || snapshot_module_read_dword(m, &write_clk) < 0
        || snapshot_module_read_dword(m, &stop_clk) < 0 || snapshot_module_read_byte(m, &b_pending) < 0
        || snapshot_module_read_dword(m, &due) < 0 || snapshot_module_read_dword(m, &gap_pending) < 0
        || snapshot_module_read_dword(m, &gap_elapsed) < 0 || snapshot_module_read_byte(m, &b_direction) < 0
        || snapshot_module_read_dword(m, &offset) < 0 || snapshot_module_read_byte(m, &b_reset) < 0
        || snapshot_module_read_dword(m, &delay) < 0 || snapshot_module_read_dword(m, &tuning) < 0
        || snapshot_module_read_byte(m, &b_fullwave) < 0 || snapshot_module_read_dword(m, &wave_gap) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);
    motor = b_motor;
    last_write_clk = write_clk;
    motor_stop_clk = stop_clk;
    long_gap_pending = static_cast<int>(gap_pending);
    long_gap_elapsed = static_cast<int>(gap_elapsed);
    // The byte 255 has to become -1 again, or a reversal would not be recognised.
    last_direction = static_cast<signed char>(b_direction);
    // update_counter relies on an offset below 1000 to keep its sum from going negative.
    counter_offset = static_cast<int>(offset % 1000);
    reset_with_cpu = b_reset;
    zero_gap_delay = static_cast<int>(delay);
    speed_tuning = static_cast<int>(tuning);
    fullwave = b_fullwave != 0;
    fullwave_gap = static_cast<int>(wave_gap);
    if (b_pending) {
        set_alarm(due);
    } else {
        clear_alarm();
    }
    ui_set_tape_status(current_image != nullptr);
    if (current_image != nullptr) {
        update_counter();
    }
    ui_display_tape_motor_status(motor);
    if (current_image != nullptr) {
        ui_display_tape_control_status(current_image->mode);
        if (current_image->mode != DATASETTE_CONTROL_STOP) {
            datasette_set_tape_sense(1);
        }
    }
    // The tape position may differ from the one the window was loaded for, so the next read starts
    // from the file.
    empty_window();
    return 0;
}
