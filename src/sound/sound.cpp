/*
 * Turns sound chip register accesses, timed by the main CPU clock, into 16-bit samples for a
 * playback device and an optional recording device. Register reads and writes first generate the
 * samples due up to the current clock through sound_fill_to_clock, which opens the device on first
 * use, so a new register value affects only later samples. sound_flush sends whole fragments out
 * and tunes the cycles per sample to the fill level of the device. The running state lives in
 * snddata, and errors end in sound_fail, which closes everything and turns playback off.
 * sound_init has to fill the device table before a device can be found.
 */
#include "sound/sound.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "c64/c64fanout.h"
#include "c64/c64hooks.h"
#include "core/clkguard.h"
#include "core/maincpu.h"
#include "core/vsync.h"
#include "frame/cmdline.h"
#include "frame/runmode.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "frame/util.h"
#include "sound/sounddevices.h"

// The user interface's side (message box, volume indicator).
void ui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ui_display_volume(int vol);

int sound_state_changed = 0;
int sid_state_changed = 0;

namespace {

constexpr int SOUND_DEVICES_MAX = 32;
// Frames generated between two flushes have to fit in here; at 44100 Hz this is about 743 ms of
// sound.
constexpr int SOUND_BUFFER_FRAMES = 32768;
constexpr int SOUND_CHANNELS_MAX = 2;
// Overflow warnings of a cycle-based engine logged before they fall silent.
constexpr int OVERFLOW_WARNINGS_MAX = 25;

const sound_host_t machine_host = {
    .open = sound_machine_open,
    .init = sound_machine_init,
    .close = sound_machine_close,
    .calculate_samples = sound_machine_calculate_samples,
    .store = sound_machine_store,
    .read = sound_machine_read,
    .reset = sound_machine_reset,
    .dump_state = sound_machine_dump_state,
    .prevent_clk_overflow = sound_machine_prevent_clk_overflow,
    .cycle_based = sound_machine_cycle_based,
    .channels = sound_machine_channels,
    .enable = sound_machine_enable,
    .time = ::time,
};
// Engines opened through one host are also closed through this pointer, so it should change only
// while sound is closed.
const sound_host_t *host = &machine_host;

log_t sound_log = LOG_DEFAULT;

// Filled from the front without gaps: the first null ends the list, and the first entry is the
// default device.
const sound_device_t *devices[SOUND_DEVICES_MAX];
// Names gathered while devices register, each with a leading space; sound_init logs the list and
// frees it.
char *devlist = nullptr;

// Settings.
int playback_enabled = 0;
// open_sound overwrites this with the rate the device agreed to.
int sample_rate = 44100;
int buffer_size_ms = 100;
// Index into fragment_divisor in open_sound, so it has to stay within 0 to 2.
int fragment_size_setting = 1;
// In seconds; at 0 a drained buffer is refilled and a too slow machine turns sound off, with no
// timed pause in either case.
int suspend_time = 0;
int speed_adjustment = 0;
int volume = 100;
// These four strings are heap copies owned here; sound_resources_shutdown frees them.
char *device_name = nullptr;
char *device_arg = nullptr;
char *recorddevice_name = nullptr;
char *recorddevice_arg = nullptr;

// Machine timing and pacing.
CLOCK cycles_per_sec = 0;
CLOCK cycles_per_rfsh = 0;
double rfsh_per_sec = 0.0;
// 0 counts as 100 when the engines are set up, and makes sound_flush drop whatever it could not
// write.
int speed_percent = 100;
int warp_mode = 0;

// The module state of one open set-up.
struct snddata_t {
    int channels;
    // Null marks a chip without an engine; sound_close, sound_reset and the clock callback skip
    // those.
    sound_t *psid[SOUND_CHANNELS_MAX];
    // CPU cycles per sample in use now: origclkstep, the nominal value, times clkfactor, the
    // correction sound_flush works out.
    double clkstep;
    double origclkstep;
    double clkfactor;
    // The clock up to which samples exist, kept with its fraction so that rounding does not add
    // up; used by engines that are not cycle based.
    double fclk;
    // Clock of the last register write passed to the device's dump call.
    CLOCK wclk;
    // Clock up to which a cycle-based engine has run.
    CLOCK lastclk;
    // Interleaved: with two channels, frame i sits at indexes 2i and 2i + 1.
    int16_t buffer[SOUND_BUFFER_FRAMES * SOUND_CHANNELS_MAX];
    int bufptr;  // frames held in buffer
    const sound_device_t *playdev;
    const sound_device_t *recdev;
    int fragsize;
    int fragnr;
    int bufsize;  // frames: fragsize * fragnr
    // Frames queued in the device at the previous flush; the adjusting mode compares the new level
    // with it.
    int prevused;
    int lastbufferdrain;
    int issuspended;
    // Last frame sent to the device, from which sound_write_ramp builds its fades and padding.
    int16_t lastsample[SOUND_CHANNELS_MAX];
    int cycle_based;
    // Set only at the end of a complete open_sound, while playdev is already set earlier, during
    // the opening.
    int is_open;
    // 0 means sound is not paused; otherwise the time at which the pause began.
    time_t disabled_since;
    time_t last_drain_time;
};
snddata_t snddata;

int overflow_warnings = 0;

// Shared exit for errors: closes devices and engines, reports the text and switches playback off
// so that the next access does not try to open again. Returns 1, so callers can pass the result
// straight on. The text is used after sound_close, so it must not belong to anything closed there.
int sound_fail(const char *text)
{
    sound_close();
    if (console_mode || zsid_mode) {
        log_message(sound_log, "%s", text);
    } else {
        ui_error("Sound: %s", text);
    }
    playback_enabled = 0;
    if (!console_mode) {
        ui_update_menus();
    }
    return 1;
}

const sound_device_t *find_device(const char *name)
{
    for (const sound_device_t *dev : devices) {
        if (dev == nullptr) {
            break;
        }
        // A null or empty name matches at once and so picks the first registered device; names
        // compare without regard to case.
        if (name == nullptr || *name == '\0' || strcasecmp(dev->name, name) == 0) {
            return dev;
        }
    }
    return nullptr;
}

// n frames: the last samples faded out (-1), held (0) or faded in (+1).
int sound_write_ramp(int n, int direction)
{
    if (n <= 0) {
        return 0;
    }
    const int channels = snddata.channels;
    int16_t *p = static_cast<int16_t *>(lib_malloc(sizeof(int16_t) * (size_t)n * (size_t)channels));
    // With n = 4, fading out scales by 1, 0.75, 0.5, 0.25 and fading in by 0, 0.25, 0.5, 0.75, so
    // a fade-out starts exactly at the last level heard.
    for (int j = 0; j < n; j++) {
        double f = 1.0;
        if (direction < 0) {
            f = (double)(n - j) / n;
        } else if (direction > 0) {
            f = (double)j / n;
        }
        for (int c = 0; c < channels; c++) {
            p[j * channels + c] = (int16_t)(snddata.lastsample[c] * f);
        }
    }
    int rc = snddata.playdev->write(p, (size_t)n * (size_t)channels);
    lib_free(p);
    // sound_fail has closed the device by the time this returns, so a caller that gets non-zero
    // has to stop using it.
    if (rc != 0) {
        return sound_fail("write to sound device failed.");
    }
    return 0;
}

// Runs on opening and again when sound_flush sees sid_state_changed. It restarts all sound clocks
// at the current CPU clock and drops earlier speed corrections, so samples due under the old
// settings have to be generated before the call.
int sound_setup_engines(void)
{
    snddata.cycle_based = host->cycle_based();
    const int speed = speed_percent != 0 ? speed_percent : 100;
    // Below 1 Hz an engine has nothing to compute with; it refuses, which fails sound.
    for (int c = 0; c < snddata.channels; c++) {
        // The rate is scaled against the emulation speed: at 200 % and 44100 Hz the engine is set
        // to 22050 Hz, and since emulated time passes twice as fast, the device still gets 44100
        // samples per real second.
        if (!host->init(snddata.psid[c], sample_rate * 100 / speed, (int)cycles_per_sec)) {
            return sound_fail("Cannot initialize SID engine");
        }
    }
    // For example, a 1000000 Hz clock at 44100 Hz gives about 22.68 cycles per sample.
    snddata.origclkstep = (double)cycles_per_sec / sample_rate;
    snddata.clkstep = snddata.origclkstep;
    snddata.clkfactor = 1.0;
    snddata.fclk = (double)maincpu_clk;
    snddata.lastclk = maincpu_clk;
    snddata.wclk = maincpu_clk;
    return 0;
}

// Runs last in open_sound because it needs the parameters the playback device settled on. A
// failure here leaves playback running; recdev is set only once all checks have passed.
void open_recording_device(void)
{
    if (recorddevice_name == nullptr || *recorddevice_name == '\0') {
        return;
    }
    const sound_device_t *rec = find_device(recorddevice_name);
    if (rec == nullptr) {
        ui_error("Recording device %s doesn't exist!", recorddevice_name);
        return;
    }
    if (rec == snddata.playdev) {
        ui_error("Recording device must be different from playback device");
        resources_set_string("SoundRecordDeviceName", "");
        return;
    }
    if (rec->bufferspace != nullptr) {
        ui_error("Warning! Recording device %s seems to be a realtime device!", recorddevice_name);
    }
    if (rec->init == nullptr) {
        return;
    }
    // Copies, because init may change what it is given; the playback values must stay intact for
    // the comparison below.
    int speed = sample_rate;
    int fragsize = snddata.fragsize;
    int fragnr = snddata.fragnr;
    int channels = snddata.channels;
    if (rec->init(recorddevice_arg, &speed, &fragsize, &fragnr, &channels) != 0) {
        ui_error("initialization failed for device `%s'.", rec->name);
        resources_set_string("SoundRecordDeviceName", "");
        return;
    }
    // Both devices are handed the same buffer in the same pieces, so a recorder with a different
    // rate, fragment layout or channel count cannot be used.
    if (speed != sample_rate || fragsize != snddata.fragsize || fragnr != snddata.fragnr
        || channels != snddata.channels) {
        ui_error("The recording device doesn't support current sound parameters");
        // recdev is not set yet, so sound_close would not close this device.
        if (rec->close != nullptr) {
            rec->close();
        }
        resources_set_string("SoundRecordDeviceName", "");
        return;
    }
    snddata.recdev = rec;
    log_message(sound_log, "Opened recording device device `%s'", rec->name);
}

int open_sound(void)
{
    // While a timed pause lasts, opening is refused without an error message; sound_flush ends the
    // pause.
    if (suspend_time > 0 && snddata.disabled_since != 0) {
        return 1;
    }
    vsync_suspend_speed_eval();
    snddata.channels = host->channels();
    if (snddata.channels < 1 || snddata.channels > SOUND_CHANNELS_MAX) {
        snddata.channels = 1;
    }

    // Settings out of range fall back to 100 ms and 44100 Hz here, since their setter stores any
    // number.
    const double bufsize = (buffer_size_ms >= 1 && buffer_size_ms <= 1000) ? buffer_size_ms / 1000.0 : 0.1;
    int speed = (sample_rate >= 8000 && sample_rate <= 96000) ? sample_rate : 44100;

    static const int fragment_divisor[] = {4, 2, 1};
    const int fps = rfsh_per_sec < 1.0 ? 1 : (int)rfsh_per_sec;
    // A fragment is a part of one screen refresh, rounded up to a power of two. At 44100 Hz, 50
    // refreshes and the medium setting, 44100 / 50 / 2 = 441 becomes 512 frames.
    const int d = speed / fps / fragment_divisor[fragment_size_setting];
    int fragsize = 2;
    if (d >= 3) {
        fragsize = 4;
        while (fragsize < d) {
            fragsize *= 2;
        }
    }
    // Rounds up to whole fragments: 100 ms at 44100 Hz is 4410 frames, so 512-frame fragments give
    // 9 of them, a buffer of 4608 frames. There are at least three.
    int fragnr = (int)((bufsize * speed + fragsize - 1) / fragsize);
    if (fragnr < 3) {
        fragnr = 3;
    }

    const sound_device_t *dev = find_device(device_name);
    if (dev == nullptr) {
        char *err = lib_msprintf("device '%s' not found or not supported.", device_name != nullptr ? device_name : "");
        sound_fail(err);
        lib_free(err);
        return 1;
    }

    int channels = snddata.channels;
    if (dev->init != nullptr) {
        // The device may replace any of the four values through the pointers. playdev is still
        // unset, so on failure sound_fail does not call close on a device that did not start.
        if (dev->init(device_arg, &speed, &fragsize, &fragnr, &channels) != 0) {
            char *err = lib_msprintf("initialization failed for device `%s'.", dev->name);
            sound_fail(err);
            lib_free(err);
            return 1;
        }
        if (channels != snddata.channels) {
            log_warning(sound_log, "sound device lacks stereo capability");
            snddata.channels = 1;
        }
    }
    // A device's answer is divided by later: zero fragments or rate would be a division by zero.
    if (fragsize < 1 || fragnr < 1 || speed < 1) {
        // Init has succeeded by now, so playdev is set first to let sound_fail close the device.
        snddata.playdev = dev;
        char *err = lib_msprintf("initialization failed for device `%s'.", dev->name);
        sound_fail(err);
        lib_free(err);
        return 1;
    }

    snddata.issuspended = 0;
    for (int16_t &s : snddata.lastsample) {
        s = 0;
    }
    snddata.playdev = dev;
    snddata.fragsize = fragsize;
    snddata.fragnr = fragnr;
    snddata.bufptr = 0;
    snddata.bufsize = fragsize * fragnr;

    log_message(sound_log, "Opened device `%s', speed %dHz, fragment size %dms, buffer size %dms%s", dev->name, speed,
                (int)(fragsize * 1000.0 / speed), (int)(snddata.bufsize * 1000.0 / speed),
                snddata.channels > 1 ? ", stereo" : "");
    // Must precede sound_setup_engines, which derives the engine rate and the cycles per sample
    // from sample_rate.
    sample_rate = speed;

    for (int c = 0; c < snddata.channels; c++) {
        snddata.psid[c] = host->open(c);
        if (snddata.psid[c] == nullptr) {
            sound_fail("Cannot open SID engine");
            return 1;
        }
    }
    if (sound_setup_engines() != 0) {
        return 1;
    }
    sid_state_changed = 0;

    // Queues silence, as lastsample was just zeroed, but leaves at least one fragment free. With
    // 4608 frames of space and 512-frame fragments, 4096 frames are written.
    if (dev->bufferspace != nullptr) {
        int e = dev->bufferspace() - snddata.fragsize;
        if (e > 0 && sound_write_ramp(e - e % snddata.fragsize, 0) != 0) {
            return 1;
        }
    }

    snddata.is_open = 1;
    sound_state_changed = 0;
    open_recording_device();
    return 0;
}

// The volume divisor is an integer quotient, so 51-99 % leave the samples as they are.
void apply_volume(int from_frame, int frames)
{
    if (volume >= 100 || frames <= 0) {
        return;
    }
    // Only the frames just generated are scaled; going over older ones again would lower them
    // twice.
    int16_t *p = snddata.buffer + from_frame * snddata.channels;
    const int count = frames * snddata.channels;
    if (volume <= 0) {
        memset(p, 0, sizeof(int16_t) * (size_t)count);
        return;
    }
    // 50 and 40 both give 2, 33 gives 3 and 10 gives 10.
    const int divisor = 100 / volume;
    for (int i = 0; i < count; i++) {
        p[i] = (int16_t)(p[i] / divisor);
    }
}

// Brings the buffer up to the current CPU clock and opens the device if none is open. Returns 0
// when sound is running, and non-zero when it is off, paused or has failed; callers must then
// leave the engines alone.
int sound_fill_to_clock(void)
{
    if (!playback_enabled) {
        return 1;
    }
    if (suspend_time > 0 && snddata.disabled_since != 0) {
        return 1;
    }
    if (snddata.playdev == nullptr) {
        int rc = open_sound();
        if (rc != 0) {
            return rc;
        }
    }

    const int first = snddata.bufptr;
    if (snddata.cycle_based) {
        int nr = 0;
        int left_over = 0;
        for (int c = 0; c < snddata.channels; c++) {
            // Set afresh for each channel, because the engine reports through it the cycles it
            // could not turn into samples.
            int delta_t = (int)(CLOCK)(maincpu_clk - snddata.lastclk);
            nr = host->calculate_samples(snddata.psid[c], snddata.buffer + snddata.bufptr * snddata.channels + c,
                                         SOUND_BUFFER_FRAMES - snddata.bufptr, snddata.channels, &delta_t);
            if (delta_t > 0) {
                left_over = 1;
            }
        }
        // The buffer was full before the cycles ran out. Those left over are dropped, as lastclk
        // moves to the present below.
        if (left_over) {
            if (overflow_warnings < OVERFLOW_WARNINGS_MAX) {
                log_warning(sound_log, "Sound buffer overflow (cycle based)");
            } else if (overflow_warnings == OVERFLOW_WARNINGS_MAX) {
                log_warning(sound_log, "Buffer overflow warning repeated %d times, will now be ignored",
                            OVERFLOW_WARNINGS_MAX);
            }
            if (overflow_warnings <= OVERFLOW_WARNINGS_MAX) {
                overflow_warnings++;
            }
        }
        // The count from the last channel moves the position for all, which relies on every
        // channel giving the same number of samples.
        snddata.bufptr += nr;
    } else {
        // A snapshot read can put the clock behind the next sample: nothing is due then.
        const double due = ((double)maincpu_clk - snddata.fclk) / snddata.clkstep;
        if (due < 1.0) {
            return 0;
        }
        // Capped before the conversion, since a double too large for an int has no defined result;
        // the cap of 32769 is sure to fail the next check.
        const int nr = due >= (double)SOUND_BUFFER_FRAMES + 1.0 ? SOUND_BUFFER_FRAMES + 1 : (int)due;
        if (snddata.bufptr + nr > SOUND_BUFFER_FRAMES) {
            return sound_fail("Sound buffer overflow.");
        }
        for (int c = 0; c < snddata.channels; c++) {
            int delta_t = 0;
            host->calculate_samples(snddata.psid[c], snddata.buffer + snddata.bufptr * snddata.channels + c, nr,
                                    snddata.channels, &delta_t);
        }
        // Advances by whole samples only, so the remainder carries over: with a step of 22.5 and
        // 100 cycles elapsed, 4 samples use 90 cycles and 10 wait for the next call.
        snddata.fclk += nr * snddata.clkstep;
        snddata.bufptr += nr;
    }
    apply_volume(first, snddata.bufptr - first);
    snddata.lastclk = maincpu_clk;
    return 0;
}

// Disables sound for SoundSuspendTime seconds; the next flush after that reopens it.
double sound_disable_for_a_while(const char *reason)
{
    // From here sound_fill_to_clock refuses to work, while playback_enabled stays set; the raised
    // flag makes the next flush close the device. The 0.0 is returned so that sound_flush can pass
    // it on as its own result.
    snddata.disabled_since = host->time(nullptr);
    log_warning(sound_log, "suspend, disabling sound for %d secs (%s)", suspend_time, reason);
    sound_state_changed = 1;
    return 0.0;
}

// When the CPU clock is set back by sub, every clock kept here moves with it, so the differences
// taken from maincpu_clk stay the same.
void clk_overflow_callback(CLOCK sub, void *)
{
    snddata.lastclk -= sub;
    snddata.fclk -= sub;
    snddata.wclk -= sub;
    for (int c = 0; c < SOUND_CHANNELS_MAX; c++) {
        if (snddata.psid[c] != nullptr) {
            host->prevent_clk_overflow(snddata.psid[c], sub);
        }
    }
}

// Settings.

int set_playback_enabled(int value, void *)
{
    // No device is opened or closed here: the next register access or flush opens it, and a flush
    // with playback off closes it.
    if (value) {
        vsync_disable_timer();
    }
    playback_enabled = value ? 1 : 0;
    host->enable(playback_enabled);
    return 0;
}

int set_state_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    sound_state_changed = 1;
    return 0;
}

int set_fragment_size(int value, void *)
{
    // Only small, medium and large have a divisor.
    if (value < 0 || value > 2) {
        return -1;
    }
    fragment_size_setting = value;
    sound_state_changed = 1;
    return 0;
}

int set_suspend_time(int value, void *)
{
    suspend_time = value < 0 ? 0 : value;
    sound_state_changed = 1;
    return 0;
}

// Read on each flush, so it takes effect without reopening the device.
int set_speed_adjustment(int value, void *)
{
    speed_adjustment = value;
    return 0;
}

// Clamped to 0 to 100; samples already in the buffer keep their old level.
int set_volume(int value, void *)
{
    volume = value < 0 ? 0 : (value > 100 ? 100 : value);
    ui_display_volume(volume);
    return 0;
}

// The same text again changes nothing, so sound is not reopened for it.
int set_state_string(const char *value, void *param)
{
    if (util_string_set(static_cast<char **>(param), value) == 0) {
        sound_state_changed = 1;
    }
    return 0;
}

// For entries using set_state_int the address appears twice: once as the place the value is read
// from and once as the parameter that tells the shared setter where to store it.
const resource_int_t resources_int[] = {
    {"Sound", 1, RES_EVENT_SAME, 0, &playback_enabled, set_playback_enabled, nullptr},
    {"SoundSampleRate", 44100, RES_EVENT_NO, 0, &sample_rate, set_state_int, &sample_rate},
    {"SoundBufferSize", 100, RES_EVENT_NO, 0, &buffer_size_ms, set_state_int, &buffer_size_ms},
    {"SoundFragmentSize", 1, RES_EVENT_NO, 0, &fragment_size_setting, set_fragment_size, nullptr},
    {"SoundSuspendTime", 0, RES_EVENT_NO, 0, &suspend_time, set_suspend_time, nullptr},
    {"SoundSpeedAdjustment", 0, RES_EVENT_NO, 0, &speed_adjustment, set_speed_adjustment, nullptr},
    {"SoundVolume", 100, RES_EVENT_NO, 0, &volume, set_volume, nullptr},
    RESOURCE_INT_LIST_END
};

const resource_string_t resources_string[] = {
    {"SoundDeviceName", "", RES_EVENT_NO, nullptr, &device_name, set_state_string, &device_name},
    {"SoundDeviceArg", "", RES_EVENT_NO, nullptr, &device_arg, set_state_string, &device_arg},
    {"SoundRecordDeviceName", "", RES_EVENT_STRICT, "", &recorddevice_name, set_state_string, &recorddevice_name},
    {"SoundRecordDeviceArg", "", RES_EVENT_NO, nullptr, &recorddevice_arg, set_state_string, &recorddevice_arg},
    RESOURCE_STRING_LIST_END
};

// A null arg marks an option that takes no argument and sets the fixed value; the others take
// their value from the command line.
#define SOUND_OPTION(name, arg, resource, value, help)                                                        \
    {name, CMDLINE_SET_RESOURCE, (arg) != nullptr, nullptr, nullptr, resource, value, CMDLINE_USE_STRING,      \
     CMDLINE_USE_STRING, 0, 0, arg, help}

const cmdline_option_t cmdline_options[] = {
    SOUND_OPTION("-sound", nullptr, "Sound", RESOURCE_INT(1), "Enable sound playback"),
    SOUND_OPTION("+sound", nullptr, "Sound", RESOURCE_INT(0), "Disable sound playback"),
    SOUND_OPTION("-soundrate", "<value>", "SoundSampleRate", nullptr, "Set sound sample rate to <value> Hz"),
    SOUND_OPTION("-soundbufsize", "<value>", "SoundBufferSize", nullptr, "Set sound buffer size to <value> msec"),
    SOUND_OPTION("-soundfragsize", "<value>", "SoundFragmentSize", nullptr,
                 "Set sound fragment size (0 = small, 1 = medium, 2 = large)"),
    SOUND_OPTION("-sounddev", "<name>", "SoundDeviceName", nullptr, "Specify sound driver"),
    SOUND_OPTION("-soundarg", "<args>", "SoundDeviceArg", nullptr, "Specify initialization parameters for sound driver"),
    SOUND_OPTION("-soundrecdev", "<name>", "SoundRecordDeviceName", nullptr, "Specify recording sound driver"),
    SOUND_OPTION("-soundrecarg", "<args>", "SoundRecordDeviceArg", nullptr,
                 "Specify initialization parameters for recording sound driver"),
    SOUND_OPTION("-soundsync", "<sync>", "SoundSpeedAdjustment", nullptr,
                 "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)"),
    CMDLINE_LIST_END
};

} // namespace

// Expects sound to be closed, as open_sound replaces the device and engine pointers without
// releasing earlier ones.
int sound_open(void)
{
    return open_sound();
}

void sound_set_host(const sound_host_t *new_host)
{
    host = new_host != nullptr ? new_host : &machine_host;
}

int sound_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int sound_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void sound_resources_shutdown(void)
{
    for (char **s : {&device_name, &device_arg, &recorddevice_name, &recorddevice_arg}) {
        // Nulled after freeing; find_device treats a null name like an empty one.
        lib_free(*s);
        *s = nullptr;
    }
}

// Keeps the pointer, not a copy, so the record has to outlive the table. If all 32 slots are
// taken, the device is logged as not fitting and left out, and the result is still 0.
int sound_register_device(const sound_device_t *device)
{
    for (const sound_device_t *&slot : devices) {
        if (slot == nullptr) {
            slot = device;
            // The new list is built from the old one, which can therefore be freed only
            // afterwards.
            char *list = util_concat(devlist != nullptr ? devlist : "", " ", device->name, nullptr);
            lib_free(devlist);
            devlist = list;
            return 0;
        }
    }
    log_error(sound_log, "available sound devices exceed ZUVOs storage");
    return 0;
}

int sound_device_num(void)
{
    int n = 0;
    while (n < SOUND_DEVICES_MAX && devices[n] != nullptr) {
        n++;
    }
    return n;
}

const char *sound_device_name(unsigned int num)
{
    return num < (unsigned int)sound_device_num() ? devices[num]->name : nullptr;
}

void sound_init(unsigned int clock_rate, unsigned int ticks_per_frame)
{
    sound_log = log_open("Sound");
    cycles_per_sec = clock_rate;
    cycles_per_rfsh = ticks_per_frame;
    // Zero ticks would divide by zero; open_sound treats a refresh rate below 1 as 1.
    rfsh_per_sec = ticks_per_frame != 0 ? (double)clock_rate / ticks_per_frame : 0.0;
    sound_state_changed = 0;
    sid_state_changed = 0;
    if (maincpu_clk_guard != nullptr) {
        clk_guard_add_callback(maincpu_clk_guard, clk_overflow_callback, nullptr);
    }

    // Emptied first so that a second initialisation does not list devices twice.
    for (const sound_device_t *&slot : devices) {
        slot = nullptr;
    }
    lib_free(devlist);
    devlist = nullptr;
    // The order matters: an empty device name selects whichever device registers first.
    sound_init_sdl_device();
    sound_init_uss_device();
    sound_init_dummy_device();
    sound_init_fs_device();
    sound_init_dump_device();
    sound_init_wav_device();
    sound_init_voc_device();
    sound_init_iff_device();
    sound_init_aiff_device();
    sound_init_movie_device();

    log_message(sound_log, "Available sound devices:%s", devlist != nullptr ? devlist : "");
    lib_free(devlist);
    devlist = nullptr;
}

void sound_set_machine_parameter(long clock_rate, long ticks_per_frame)
{
    cycles_per_sec = (CLOCK)clock_rate;
    cycles_per_rfsh = (CLOCK)ticks_per_frame;
    rfsh_per_sec = ticks_per_frame != 0 ? (double)clock_rate / ticks_per_frame : 0.0;
    sid_state_changed = 1;
}

// Only a real change makes the next flush set up the engines again, since that also restarts the
// sound clocks.
void sound_set_relative_speed(int speed)
{
    if (speed != speed_percent) {
        sid_state_changed = 1;
    }
    speed_percent = speed;
}

// While warp is on, sound_flush throws samples away before it reaches its own sound_resume, unless
// a recording device is open.
void sound_set_warp_mode(int on)
{
    warp_mode = on;
    if (on) {
        sound_suspend();
    } else {
        sound_resume();
    }
}

// Each pointer is nulled once released, so calling this with nothing open, as sound_fail may do,
// closes nothing twice. A timed pause and the playback setting are left as they are.
void sound_close(void)
{
    if (snddata.playdev != nullptr) {
        log_message(sound_log, "Closing device `%s'", snddata.playdev->name);
        if (snddata.playdev->close != nullptr) {
            snddata.playdev->close();
        }
        snddata.playdev = nullptr;
    }
    if (snddata.recdev != nullptr) {
        log_message(sound_log, "Closing recording device `%s'", snddata.recdev->name);
        if (snddata.recdev->close != nullptr) {
            snddata.recdev->close();
        }
        snddata.recdev = nullptr;
    }
    for (sound_t *&psid : snddata.psid) {
        if (psid != nullptr) {
            host->close(psid);
            psid = nullptr;
        }
    }
    snddata.prevused = 0;
    snddata.is_open = 0;
    snddata.lastbufferdrain = 0;
    sound_state_changed = 0;
    vsync_suspend_speed_eval();
}

void sound_suspend(void)
{
    const sound_device_t *dev = snddata.playdev;
    if (dev == nullptr) {
        return;
    }
    if (dev->write != nullptr && !snddata.issuspended && dev->need_attenuation) {
        // Fades one fragment down to avoid a click when output stops. If the write fails, sound is
        // already closed and there is nothing left to suspend.
        if (sound_write_ramp(snddata.fragsize, -1) != 0) {
            return;
        }
    }
    if (dev->suspend != nullptr && !snddata.issuspended) {
        if (dev->suspend() != 0) {
            return;
        }
    }
    // Set even when the device has no suspend call, so that the fade-out is not repeated and
    // sound_resume fades in again.
    snddata.issuspended = 1;
}

void sound_resume(void)
{
    const sound_device_t *dev = snddata.playdev;
    if (dev == nullptr || !snddata.issuspended) {
        return;
    }
    // A non-zero answer from the device means it is still suspended, and the next flush tries
    // again.
    snddata.issuspended = dev->resume != nullptr ? dev->resume() : 0;
    if (!snddata.issuspended && dev->write != nullptr && dev->need_attenuation) {
        sound_write_ramp(snddata.fragsize, 1);
    }
}

void sound_reset(void)
{
    snddata.lastclk = maincpu_clk;
    snddata.wclk = maincpu_clk;
    snddata.fclk = (double)maincpu_clk;
    // Samples not yet sent are discarded, as they belong to the time before the reset.
    snddata.bufptr = 0;
    for (sound_t *psid : snddata.psid) {
        if (psid != nullptr) {
            host->reset(psid, maincpu_clk);
        }
    }
}

void sound_snapshot_prepare(void)
{
    sound_fill_to_clock();
}

// The clock a snapshot brings may lie before the next sample; every sound clock starts from it.
void sound_snapshot_finish(void)
{
    snddata.lastclk = maincpu_clk;
    snddata.fclk = (double)maincpu_clk;
    snddata.wclk = maincpu_clk;
}

int sound_store(WORD addr, BYTE value, int chipno)
{
    // Must come before the store, so that samples up to this clock are still computed with the old
    // register value.
    int rc = sound_fill_to_clock();
    if (rc != 0) {
        return rc;
    }
    if (chipno < 0 || chipno >= snddata.channels) {
        return 0;
    }
    host->store(snddata.psid[chipno], addr, value);
    const sound_device_t *dev = snddata.playdev;
    if (dev != nullptr && dev->dump != nullptr) {
        // The device gets the cycles since the previous dumped write: writes at clocks 1000 and
        // 1020 make the second one report 20.
        CLOCK clks = maincpu_clk - snddata.wclk;
        snddata.wclk = maincpu_clk;
        if (dev->dump(addr & 0xffff, value & 0xff, clks) != 0) {
            return sound_fail("store to sounddevice failed.");
        }
    }
    return 0;
}

// -1 stands for no sound or no such chip, and cannot be confused with a register value, which is 0
// to 255.
int sound_read(WORD addr, int chipno)
{
    if (sound_fill_to_clock() != 0) {
        return -1;
    }
    if (chipno < 0 || chipno >= snddata.channels) {
        return -1;
    }
    return host->read(snddata.psid[chipno], addr);
}

int sound_sample_position(void)
{
    // The step is 0 until engines have been set up once, and would be a division by zero.
    if (snddata.clkstep == 0.0) {
        return 0;
    }
    return (int)(((double)maincpu_clk - snddata.fclk) / snddata.clkstep);
}

sound_t *sound_get_psid(unsigned int chipno)
{
    return chipno < SOUND_CHANNELS_MAX ? snddata.psid[chipno] : nullptr;
}

// Sends the finished fragments out and corrects the generation speed. The result is the device's
// free space beyond the samples still held here, in seconds, for cycle-based engines and the exact
// mode; other cases and errors give 0.0.
double sound_flush(void)
{
    if (!playback_enabled) {
        if (snddata.is_open) {
            sound_close();
        }
        return 0.0;
    }
    // Closing is enough: sound_fill_to_clock below opens the device again with the new settings.
    if (sound_state_changed) {
        if (snddata.is_open) {
            sound_close();
        }
        sound_state_changed = 0;
    }
    if (suspend_time > 0 && snddata.disabled_since != 0) {
        const time_t now = host->time(nullptr);
        // A negative difference means the host clock was set back; the pause then ends at once
        // instead of lasting until the clock catches up.
        if (now - snddata.disabled_since < 0 || now - snddata.disabled_since >= suspend_time) {
            snddata.disabled_since = 0;
        }
    }
    if (sound_fill_to_clock() != 0) {
        return 0.0;
    }
    // After the fill on purpose: samples up to now still use the old set-up, and the clocks then
    // restart from the present.
    if (sid_state_changed) {
        if (sound_setup_engines() != 0) {
            return 0.0;
        }
        sid_state_changed = 0;
    }
    if (warp_mode && snddata.recdev == nullptr) {
        snddata.bufptr = 0;
        return 0.0;
    }
    sound_resume();
    const sound_device_t *dev = snddata.playdev;
    if (dev == nullptr) {
        return 0.0;
    }

    if (dev->flush != nullptr) {
        // The text from dump_state belongs to this function, which frees it after the device has
        // used it.
        char *state = host->dump_state(snddata.psid[0]);
        int rc = dev->flush(state != nullptr ? state : const_cast<char *>(""));
        lib_free(state);
        if (rc != 0) {
            sound_fail("cannot flush.");
            return 0.0;
        }
    }

    // Only whole fragments go out: of 900 frames with 512-frame fragments, 512 are written and 388
    // stay.
    int nr = snddata.bufptr - snddata.bufptr % snddata.fragsize;
    if (nr == 0) {
        return 0.0;
    }

    if (dev->bufferspace != nullptr) {
        int space = dev->bufferspace();
        if (space < 0 || space > snddata.bufsize) {
            log_warning(sound_log, "fragment problems %d %d", space, snddata.bufsize);
            sound_fail("fragment problems.");
            return 0.0;
        }
        // Free space is rounded down, which rounds the queued amount up: 1000 free of 4608 counts
        // as 512 free and 4096 used.
        space -= space % snddata.fragsize;
        const int used = snddata.bufsize - space;

        // used is a multiple of the fragment size, so this means the device has run empty. Padding
        // with the last level plus the nr frames below fills it up again.
        if (used < snddata.fragsize) {
            const int pad = snddata.bufsize - nr;
            if (suspend_time > 0) {
                const time_t now = host->time(nullptr);
                // A second drain within the same second starts the timed pause.
                if (now == snddata.last_drain_time) {
                    return sound_disable_for_a_while("buffer overruns");
                }
                snddata.last_drain_time = now;
            }
            if (pad > 0 && sound_write_ramp(pad, 0) != 0) {
                return 0.0;
            }
            snddata.lastbufferdrain = pad;
            log_warning(sound_log, "Buffer drained");
            vsync_sync_reset();
        }

        if (!snddata.cycle_based && speed_adjustment == 1) {
            // After a drain the old level says nothing useful, so the change in fill counts as
            // zero.
            if (snddata.lastbufferdrain) {
                snddata.prevused = used;
            }
            // Reacts to the trend: if the level rises by 512 of 4608 frames, the factor grows by
            // 1.1, so each sample spans more cycles and fewer samples are made.
            snddata.clkfactor *= 1.0 + 0.9 * (used - snddata.prevused) / snddata.bufsize;
        } else if (speed_percent > 0) {
            snddata.clkfactor = speed_percent / 100.0;
        }
        snddata.lastbufferdrain = 0;
        snddata.prevused = used;
        if (!snddata.cycle_based && speed_adjustment != 2 && snddata.recdev == nullptr) {
            // Steers by the level itself: an empty buffer gives 0.9 and so more samples, a full
            // one 1.02 and so fewer, and at five sixths full the factor is 1.
            snddata.clkfactor *= 0.9 + 0.12 * (used + nr) / snddata.bufsize;
        }
        snddata.clkstep = snddata.origclkstep * snddata.clkfactor;

        // One refresh would produce at least a whole buffer of samples, more than the device could
        // take between flushes.
        if ((double)cycles_per_rfsh / snddata.clkstep >= snddata.bufsize) {
            if (suspend_time > 0) {
                return sound_disable_for_a_while("running too slow");
            }
            sound_fail("running too slow.");
            return 0.0;
        }
        // Limits the write to the room the device reported; this may leave 0, and the frames stay
        // for the next flush.
        if (nr > space) {
            nr = space;
        }
    }

    const size_t count = (size_t)nr * (size_t)snddata.channels;
    if (nr > 0) {
        if (dev->write(snddata.buffer, count) != 0
            || (snddata.recdev != nullptr && snddata.recdev->write(snddata.buffer, count) != 0)) {
            sound_fail("write to sound device failed.");
            return 0.0;
        }
        for (int c = 0; c < snddata.channels; c++) {
            snddata.lastsample[c] = snddata.buffer[(nr - 1) * snddata.channels + c];
        }
    }
    if (speed_percent != 0) {
        const int rest = snddata.bufptr - nr;
        // The two ranges may overlap, hence memmove.
        memmove(snddata.buffer, snddata.buffer + count, sizeof(int16_t) * (size_t)rest * (size_t)snddata.channels);
        snddata.bufptr = rest;
    } else {
        for (int c = 0; c < snddata.channels; c++) {
            // bufptr is at least 1 here, because having no whole fragment returned earlier.
            snddata.lastsample[c] = snddata.buffer[(snddata.bufptr - 1) * snddata.channels + c];
        }
        snddata.bufptr = 0;
    }

    if (dev->bufferspace != nullptr && (snddata.cycle_based || speed_adjustment == 2)) {
        // For example, 1000 free frames with 388 still held give 612 / 44100, about 14 ms; the
        // result is negative when more is held than fits.
        return (double)(dev->bufferspace() - snddata.bufptr) / sample_rate;
    }
    return 0.0;
}
