// Arbitrary bytes as the snapshot file the SID modules are read from, with sound on the dummy
// device and Brisk: a refused "SID" must fail the load, a broken "SIDEXTENDED" only skip the
// engine state, and whatever loaded must leave sound able to run a frame.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/resources.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

constexpr unsigned int PAL_CLOCK = 985248;
constexpr unsigned int PAL_FRAME = 19656;

void start(void)
{
    static bool started = false;
    if (!started) {
        resources_init("C64");
        sound_resources_init();
        sid_resources_init();
        resources_set_defaults();
        resources_set_string("SoundDeviceName", "dummy");
        sound_init(PAL_CLOCK, PAL_FRAME);
        started = true;
    }
    maincpu_clk = 1000;
    resources_set_int("Sound", 1);
    resources_set_int("SidEngine", 0);
}

void run_a_frame(void)
{
    for (int r = 0; r < 32; r++) {
        maincpu_clk += 600;
        sid_store((WORD)(0xd400 + r), (BYTE)(r * 9));
        sid_read((WORD)(0xd400 + r));
    }
    sound_flush();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    start();
    const std::string &path = fuzz_temp_file("input.zsf");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    // An odd first byte puts a valid file header in front, so that most inputs reach the modules.
    if (size > 0 && (data[0] & 1)) {
        const std::string header = fuzz_snapshot_header();
        std::fwrite(header.data(), 1, header.size(), f);
        data++;
        size--;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s != nullptr) {
        sid_snapshot_read_module(s);
        snapshot_close(s);
    }
    run_a_frame();
    sound_close();
    return 0;
}

// Snapshots our writer makes: sound off, Brisk with a busy register file and its engine state,
// and Sidra-FP without one.
int fuzz_write_seeds(const char *dir)
{
    struct {
        const char *name;
        int sound, engine;
    } cases[] = {{"sound-off", 0, 0}, {"brisk", 1, 0}, {"sidra", 1, 1}, {"sidrafp", 1, 7}};
    for (const auto &c : cases) {
        start();
        for (int r = 0; r < 32; r++) {
            sid_store((WORD)(0xd400 + r), (BYTE)(r * 13 + 5));
        }
        resources_set_int("Sound", c.sound);
        resources_set_int("SidEngine", c.engine);
        std::string bytes = fuzz_written_snapshot(dir, [](snapshot_t *s) { return sid_snapshot_write_module(s); });
        // The header goes; an odd first byte makes the harness put it back.
        if (bytes.size() < SNAPSHOT_HEADER_LEN) {
            return -1;
        }
        if (!fuzz_seed(dir, c.name, std::string(1, '\1') + bytes.substr(SNAPSHOT_HEADER_LEN))) {
            return -1;
        }
    }
    return 0;
}
