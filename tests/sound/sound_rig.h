/*
 * Stands in for both ends of the sound core: a scripted chip engine that makes constant samples,
 * and two output devices that keep what the core sends them. Samples go from fake_calculate
 * through the core into dev_write, while maincpu_clk, moved on by SoundTest::frame, stands for
 * emulated time. The engine and dev globals are shared by the tests and the callbacks: a test sets
 * their knobs before it flushes and reads their counters afterwards. SetUp puts both back to their
 * defaults before it starts the core, so no counts carry over between tests.
 */
#ifndef ZUVO_TESTS_SOUND_SOUND_RIG_H
#define ZUVO_TESTS_SOUND_SOUND_RIG_H

// The sound core between a fake engine (through sound_set_host) and fake devices that record what
// they are asked. Log lines go to standard output, message boxes to standard error.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "sound/sound.h"
#include "sound/sounddevices.h"
#include "support/test_files.h"

namespace rig {

struct chip_t {
    long long samples = 0;       // produced
    long long cycles = 0;        // consumed (cycle-based)
    long long rebased = 0;       // prevent_clk_overflow amounts
    int stores = 0;
    int speed = 0;               // sample speed given to init
    // Stays between 0 and cycles_per_sample - 1 and carries a part-finished sample from one
    // fake_calculate call to the next.
    int phase = 0;               // cycle-based: cycles towards the next sample
};

struct engine_t {
    int cycle_based = 0;
    int channels = 1;
    // One value per chip, so a sample in the output shows which chip it came from.
    int16_t value[2] = {1000, -2000};
    int cycles_per_sample = 20;  // cycle-based
    int jam = 0;                 // cycle-based: consume nothing, as with a full buffer
    int init_result = 1;
    time_t now = 1000;
    chip_t chip[2];
    int opened = 0;
};

inline engine_t engine;

// A handle is really the address of an entry in engine.chip; anything but the second entry counts
// as chip 0.
inline int chip_index(sound_t *psid)
{
    return reinterpret_cast<chip_t *>(psid) == &engine.chip[1] ? 1 : 0;
}

inline sound_t *fake_open(int chipno)
{
    engine.opened++;
    // Nothing is allocated, so fake_close has nothing to free. chipno must be 0 or 1.
    return reinterpret_cast<sound_t *>(&engine.chip[chipno]);
}

inline int fake_init(sound_t *psid, int speed, int)
{
    engine.chip[chip_index(psid)].speed = speed;
    return engine.init_result;
}

inline void fake_close(sound_t *)
{
}

inline int fake_calculate(sound_t *psid, int16_t *pbuf, int nr, int interleave, int *delta_t)
{
    int c = chip_index(psid);
    chip_t &chip = engine.chip[c];
    if (!engine.cycle_based) {
        for (int i = 0; i < nr; i++) {
            pbuf[i * interleave] = engine.value[c];
        }
        chip.samples += nr;
        return nr;
    }
    // Leaves *delta_t as it was, so the caller still has the whole time to run.
    if (engine.jam) {
        return 0;
    }
    int n = 0;
    // With 20 cycles per sample, phase 15 and 30 cycles to run, 5 cycles finish one sample, 20
    // make another, and the last 5 become the new phase. If nr is reached first, the rest stays in
    // *delta_t.
    while (*delta_t > 0 && n < nr) {
        int step = engine.cycles_per_sample - chip.phase;
        if (*delta_t < step) {
            chip.phase += *delta_t;
            chip.cycles += *delta_t;
            *delta_t = 0;
            break;
        }
        *delta_t -= step;
        chip.cycles += step;
        chip.phase = 0;
        pbuf[n * interleave] = engine.value[c];
        n++;
    }
    chip.samples += n;
    return n;
}

inline void fake_store(sound_t *psid, WORD, BYTE)
{
    engine.chip[chip_index(psid)].stores++;
}

inline BYTE fake_read(sound_t *, WORD addr)
{
    return (BYTE)(addr + 1);
}

inline void fake_reset(sound_t *, CLOCK)
{
}

inline char *fake_dump_state(sound_t *)
{
    return nullptr;
}

inline void fake_rebase(sound_t *psid, CLOCK sub)
{
    engine.chip[chip_index(psid)].rebased += sub;
}

inline int fake_cycle_based(void)
{
    return engine.cycle_based;
}

inline int fake_channels(void)
{
    return engine.channels;
}

inline void fake_enable(int)
{
}

inline time_t fake_time(time_t *t)
{
    if (t != nullptr) {
        *t = engine.now;
    }
    return engine.now;
}

inline const sound_host_t fake_host = {
    .open = fake_open,
    .init = fake_init,
    .close = fake_close,
    .calculate_samples = fake_calculate,
    .store = fake_store,
    .read = fake_read,
    .reset = fake_reset,
    .dump_state = fake_dump_state,
    .prevent_clk_overflow = fake_rebase,
    .cycle_based = fake_cycle_based,
    .channels = fake_channels,
    .enable = fake_enable,
    .time = fake_time,
};

// A device: records the parameters it was opened with and every sample written.
struct device_t {
    int init_calls = 0;
    int asked_speed = 0, asked_fragsize = 0, asked_fragnr = 0, asked_channels = 0;
    int force_mono = 0;
    int space = 0;  // bufferspace answer, frames
    std::vector<int16_t> written;
    std::vector<size_t> writes;  // sample counts of each write
    int closed = 0;
    int suspended = 0;
};

inline device_t dev[2];

// The device functions get no context argument, so N fixes at compile time which dev entry a
// function records into. The request is stored before force_mono changes it, and the granted
// channel count goes back through the pointer.
template <int N>
int dev_init(const char *, int *speed, int *fragsize, int *fragnr, int *channels)
{
    device_t &d = dev[N];
    d.init_calls++;
    d.asked_speed = *speed;
    d.asked_fragsize = *fragsize;
    d.asked_fragnr = *fragnr;
    d.asked_channels = *channels;
    if (d.force_mono) {
        *channels = 1;
    }
    return 0;
}

template <int N>
int dev_write(int16_t *pbuf, size_t nr)
{
    // Copies the samples, since pbuf belongs to the caller. nr counts single samples, so a stereo
    // frame adds two.
    dev[N].written.insert(dev[N].written.end(), pbuf, pbuf + nr);
    dev[N].writes.push_back(nr);
    return 0;
}

template <int N>
int dev_bufferspace(void)
{
    return dev[N].space;
}

template <int N>
void dev_close(void)
{
    dev[N].closed++;
}

template <int N>
int dev_suspend(void)
{
    dev[N].suspended = 1;
    return 0;
}

template <int N>
int dev_resume(void)
{
    dev[N].suspended = 0;
    return 0;
}

// "fake": a real-time device with a buffer; "fakefile": a recorder without one.
inline const sound_device_t fake_device = {
    .name = "fake", .init = dev_init<0>, .write = dev_write<0>, .dump = nullptr, .flush = nullptr,
    .bufferspace = dev_bufferspace<0>, .close = dev_close<0>, .suspend = dev_suspend<0>, .resume = dev_resume<0>,
    .need_attenuation = 1,
};
inline const sound_device_t fakefile_device = {
    .name = "fakefile", .init = dev_init<1>, .write = dev_write<1>, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = dev_close<1>, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

inline bool settings_registered = false;
inline size_t log_seen = 0;
// One log per test program: ctest runs the sound programs side by side in one folder.
inline const std::string LOG_FILE_NAME = std::string(program_invocation_short_name) + ".log";
inline const char *const LOG_FILE = LOG_FILE_NAME.c_str();

// A fresh core at PAL-like timing of exactly 50 frames per second.
class SoundTest : public testing::Test {
protected:
    static constexpr unsigned int CYCLES_PER_SEC = 1000000;
    static constexpr unsigned int CYCLES_PER_FRAME = 20000;

    void SetUp() override
    {
        // Registry and log last for the whole program, so the first test alone sets them up; the
        // engine and devices start afresh for each test.
        if (!settings_registered) {
            resources_init("C64");
            ASSERT_EQ(sound_resources_init(), 0);
            log_set_logfile_name(LOG_FILE, nullptr);
            ASSERT_EQ(log_init(), 0);
            settings_registered = true;
        }
        engine = engine_t();
        dev[0] = device_t();
        dev[1] = device_t();
        sound_set_host(&fake_host);
        resources_set_defaults();
        maincpu_clk = 1000;
        sound_init(CYCLES_PER_SEC, CYCLES_PER_FRAME);
        sound_register_device(&fake_device);
        sound_register_device(&fakefile_device);
        resources_set_string("SoundDeviceName", "fake");
        sound_set_relative_speed(100);
        sound_set_warp_mode(0);
        // Reads past what starting up logged, so a test sees just its own lines.
        log_text();
    }

    void TearDown() override
    {
        // The core has to close while the fake host is still in place, so that its closing calls
        // reach the fakes.
        sound_close();
        sound_set_warp_mode(0);
        sound_set_host(nullptr);
    }

    // What the log got since the last call.
    std::string log_text()
    {
        std::string all = read_file(LOG_FILE);
        std::string s = all.size() > log_seen ? all.substr(log_seen) : "";
        log_seen = all.size();
        return s;
    }

    // One emulated frame: the clock moves on, then pacing flushes.
    double frame(CLOCK cycles = CYCLES_PER_FRAME)
    {
        maincpu_clk += cycles;
        return sound_flush();
    }

    int setting(const char *name)
    {
        int v = -1;
        resources_get_int(name, &v);
        return v;
    }

    std::string text_setting(const char *name)
    {
        const char *v = nullptr;
        resources_get_string(name, &v);
        // A std::string can't be built from a null pointer, so an unset text comes back as
        // "(null)".
        return v != nullptr ? v : "(null)";
    }
};

} // namespace rig

#endif
