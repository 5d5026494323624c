// Feeds arbitrary bytes to the history reader as the EVENT module of an end snapshot, writes the
// history back, then plays it to its end with handlers that read their payloads in full: every
// size and string must be checked before use, and no history may hang or leak.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/event.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"

extern CLOCK maincpu_clk;
extern alarm_context_t *maincpu_alarm_context;
extern clk_guard_t *maincpu_clk_guard;

// Outside the file, so that the payload reads into it stay.
unsigned int fuzz_event_sink = 0;

namespace {

std::string temp_dir;
event_trap_func_t pending_trap = nullptr;
bool reset_pending = false;

void remove_temp()
{
    std::remove((temp_dir + "/end.zsf").c_str());
    std::remove((temp_dir + "/copy.zsf").c_str());
    rmdir(temp_dir.c_str());
}

// What the real handlers read of each payload.
void consume(const void *data, size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; i++) {
        fuzz_event_sink += p[i];
    }
}

void consume_text(const char *s)
{
    fuzz_event_sink += (unsigned int)std::strlen(s);
}

const event_host_t fuzz_host = {
    .trigger_trap = [](event_trap_func_t func, void *) { pending_trap = func; },
    .write_snapshot = [](const char *, int, int, int) { return -1; },
    .read_snapshot = [](const char *, int) { return 0; },
    .trigger_reset = [](int) { reset_pending = true; },
    .cycles_per_second = [] { return 985248L; },
    .machine_name = [] { return "C64"; },
    .autostart_in_progress = [] { return 0; },
    .keyboard_playback = [](CLOCK, void *data) { consume(data, 64); },
    .restore_playback = [](CLOCK, void *data) { consume(data, 4); },
    .joystick_playback = [](CLOCK, void *data) { consume(data, 5); },
    .datasette_playback = [](CLOCK, void *data) { consume(data, 4); },
    .reset_playback =
        [](CLOCK, void *data) {
            consume(data, 4);
            reset_pending = true;
        },
    .disk_playback =
        [](unsigned int, const char *name) {
            consume_text(name);
            return 0;
        },
    .tape_playback =
        [](unsigned int, const char *name) {
            consume_text(name);
            return 0;
        },
    .display_recording = [](int) {},
    .display_playback =
        [](int, const char *version) {
            if (version != nullptr) {
                consume_text(version);
            }
        },
    .display_event_time = [](unsigned int, unsigned int) {},
    .get_file = [](const char *prompt) -> char * {
        consume_text(prompt);
        return nullptr;
    },
    .error = [](const char *text) { consume_text(text); },
};

void set_up()
{
    char dir[] = "/tmp/zuvo-fuzz-event-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    temp_dir = dir;
    std::atexit(remove_temp);
    resources_init("C64");
    cmdline_init();
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    event_resources_init();
    event_set_host(&fuzz_host);
    event_init();
}

// Written by hand rather than through snapshot_close, which syncs every file to disk.
bool write_end_snapshot(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    uint8_t header[SNAPSHOT_HEADER_LEN + SNAPSHOT_MODULE_HEADER_LEN] = {};
    std::memcpy(header, SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_LEN);
    header[SNAPSHOT_MAGIC_LEN] = 1;
    std::memcpy(header + SNAPSHOT_MAGIC_LEN + 2, "C64", 3);
    uint8_t *module = header + SNAPSHOT_HEADER_LEN;
    std::memcpy(module, "EVENT", 5);
    const uint32_t module_size = (uint32_t)(SNAPSHOT_MODULE_HEADER_LEN + size);
    for (int i = 0; i < 4; i++) {
        module[SNAPSHOT_MODULE_NAME_LEN + 2 + i] = (uint8_t)(module_size >> (8 * i));
    }
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header && std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void run_trap()
{
    while (pending_trap != nullptr) {
        event_trap_func_t f = pending_trap;
        pending_trap = nullptr;
        f(0, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        set_up();
        ready = true;
    }
    // The settings are released with everything else at the end of each input.
    resources_set_defaults();
    resources_set_string("EventSnapshotDir", temp_dir.c_str());

    const std::string end = temp_dir + "/end.zsf";
    if (!write_end_snapshot(end, data, size)) {
        event_shutdown();
        return 0;
    }

    BYTE major, minor;
    snapshot_t *s = snapshot_open(end.c_str(), &major, &minor, "C64");
    if (s != nullptr) {
        if (event_snapshot_read_module(s, 1) == 0) {
            const std::string copy = temp_dir + "/copy.zsf";
            snapshot_t *w = snapshot_create(copy.c_str(), 1, 0, "C64");
            if (w != nullptr) {
                // The writer runs in full; the file itself is not needed.
                event_snapshot_write_module(w, 1);
                snapshot_abort(w);
            }
        }
        snapshot_close(s);
    }

    maincpu_clk = 1000;
    if (event_playback_start() == 0) {
        run_trap();
        for (int step = 0; step < 200000 && event_playback_active(); step++) {
            if (reset_pending) {
                reset_pending = false;
                maincpu_clk = 6;
                event_reset_ack();
                continue;
            }
            CLOCK next = alarm_context_next_pending_clk(maincpu_alarm_context);
            if (next == CLOCK_MAX) {
                break;
            }
            if (next > maincpu_clk) {
                maincpu_clk = next;
            }
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
        event_playback_stop();
    }
    reset_pending = false;
    while (maincpu_alarm_context->num_pending_alarms > 0) {
        alarm_unset(maincpu_alarm_context->pending_alarms[0].alarm);
    }
    event_shutdown();
    return 0;
}

namespace {

// The snapshot a seed recording writes: nothing of a machine, just the history.
int seed_write_snapshot(const char *name, int, int, int event_mode)
{
    snapshot_t *s = snapshot_create(name, 1, 0, "C64");
    if (s == nullptr) {
        return -1;
    }
    if (event_snapshot_write_module(s, event_mode) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

// Records a history through the recorder: keys, joystick, restore, datasette, a reset and image
// attaches (a disk twice, so the second refers to the first, and a tape); the seed is its EVENT
// module as the end snapshot holds it.
bool record_seed(const char *dir, const char *seed_name, int start_mode)
{
    resources_set_defaults();
    resources_set_string("EventSnapshotDir", temp_dir.c_str());
    resources_set_int("EventStartMode", start_mode);
    maincpu_clk = 1000;
    if (event_record_start() < 0) {
        return false;
    }
    run_trap();
    reset_pending = false;

    const std::string image = temp_dir + "/image.d64";
    std::string bytes(700, '\0');
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = (char)(i * 7);
    }
    if (!fuzz_seed(temp_dir.c_str(), "image.d64", bytes)) {
        return false;
    }
    BYTE keys[64] = { 0x01, 0, 0, 0, 0x80 };
    BYTE joy[5] = { 0, 0x10, 0, 0, 0 };
    BYTE four[4] = { 1, 0, 0, 0 };
    maincpu_clk = 2000;
    event_record(EVENT_KEYBOARD_MATRIX, keys, sizeof keys);
    event_record_attach_image(8, image.c_str(), 0);
    maincpu_clk = 1500000;
    event_record(EVENT_JOYSTICK_VALUE, joy, sizeof joy);
    event_record(EVENT_KEYBOARD_RESTORE, four, sizeof four);
    event_record_attach_image(9, image.c_str(), 1);
    event_record_attach_image(1, image.c_str(), 0);
    maincpu_clk = 2500000;
    event_record(EVENT_DATASETTE, four, sizeof four);
    event_record(EVENT_RESETCPU, four, sizeof four);
    if (event_record_stop() < 0) {
        return false;
    }
    run_trap();

    std::string module;
    BYTE major, minor;
    if (!fuzz_module_data(fuzz_file_bytes(temp_dir + "/end.zsf"), "EVENT", module, &major, &minor)) {
        return false;
    }
    event_shutdown();
    return fuzz_seed(dir, seed_name, module);
}

}  // namespace

int fuzz_write_seeds(const char *dir)
{
    set_up();
    static event_host_t seed_host = fuzz_host;
    seed_host.write_snapshot = seed_write_snapshot;
    event_set_host(&seed_host);
    bool ok = record_seed(dir, "from-snapshot", EVENT_START_MODE_FILE_SAVE)
              && record_seed(dir, "from-reset", EVENT_START_MODE_RESET);
    event_set_host(&fuzz_host);
    return ok ? 0 : -1;
}
