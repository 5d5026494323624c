// The datasette on arbitrary input. The first byte chooses: even, the rest is a TAP image played
// forward, wound both ways and played back through a reversal; odd, the rest is a snapshot file
// whose "TAPIMAGE", "TAPE" and "DATASETTE" modules are read back. Nothing may read outside its
// buffers or run without end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

// A list holding only its terminator: the tape setup gets a valid pointer but no trap to install.
const trap_t no_traps[] = {
    { nullptr, 0, 0, { 0, 0, 0 }, nullptr, nullptr, nullptr },
};

const tape_init_t tape_setup = {
    0xb2, 0x90, 0x93, 0x29f, 0, 0xc1, 0xae, 0x277, 0xc6, no_traps, 288, 432, 440, 584, 592, 800,
};

// Builds the machine once per process; later inputs carry on with the same chips and a clock that
// is not set back. cia1_init() receives only the CIA context, so the alarm context, clock guard
// and interrupt status are put in their globals before it runs.
void machine_setup()
{
    static bool ready = false;
    if (ready) {
        return;
    }
    ready = true;
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    resources_init("C64");
    traps_resources_init();
    datasette_resources_init();
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clk_guard_new(&maincpu_clk, 0xfff00000u);
    maincpu_int_status = interrupt_cpu_status_new();
    interrupt_cpu_status_init(maincpu_int_status, &last_opcode_info);
    cia1_setup_context(&machine_context);
    cia1_init(machine_context.cia1);
    mem_initialize_memory();
    tape_init(&tape_setup);
    datasette_init();
}

// Runs at most `steps` alarms of the datasette (and CIA 1).
void run_alarms(int steps)
{
    // The clock jumps straight to the next alarm, with no CPU instructions run in between.
    // CLOCK_MAX means nothing is pending and ends the loop early; the step limit ends it when
    // alarms keep setting themselves again.
    for (int i = 0; i < steps && alarm_context_next_pending_clk(maincpu_alarm_context) != CLOCK_MAX; i++) {
        maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    }
}

void play(const std::string &path)
{
    if (tape_image_attach(1, path.c_str()) < 0) {
        return;
    }
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_START);
    run_alarms(300);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    run_alarms(300);
    // The 600 steps match the 300 for playing and 300 for winding forward. Start then plays on
    // from wherever the rewind stops, and the second rewind reverses the tape after that stretch
    // of play.
    datasette_control(DATASETTE_CONTROL_REWIND);
    run_alarms(600);
    datasette_control(DATASETTE_CONTROL_START);
    run_alarms(100);
    datasette_control(DATASETTE_CONTROL_REWIND);
    run_alarms(100);
    // Alarms still pending after the motor goes off are run while the image is attached.
    datasette_set_motor(0);
    run_alarms(400);
    tape_image_detach(1);
}

void read_snapshot(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    // The read's result is ignored. The tape is started even after a refused module, to run
    // whatever state that left, and the detach at the end removes an image the snapshot may have
    // brought in.
    if (s != nullptr) {
        tape_snapshot_read_module(s);
        snapshot_close(s);
    }
    datasette_set_motor(1);
    datasette_control(DATASETTE_CONTROL_START);
    run_alarms(200);
    datasette_set_motor(0);
    run_alarms(400);
    tape_image_detach(1);
}

bool make_tap(const std::string &dir, const std::string &out, const char *shape, const std::string &prg)
{
    // The shape is left unquoted because the shell has to split "--version 1" into two arguments.
    const std::string cmd = "python3 " ZUVO_SOURCE_DIR "/tests/tools/make_tap.py " + out + " " + shape + " " + prg;
    return std::system(cmd.c_str()) == 0 && !dir.empty();
}

std::string file_bytes(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

} // namespace

// make_tap.py images in each version (played), and snapshots the tape modules' writer made of
// them mid-play, with and without the image.
int fuzz_write_seeds(const char *dir)
{
    machine_setup();
    const std::string d = dir;
    const std::string prg = d + "/p.prg";
    // Serves only as input for make_tap.py and is removed again at the end, so it does not stay
    // among the seeds.
    if (!fuzz_seed(dir, "p.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x41\x22\x00\x00\x00", 13))) {
        return -1;
    }
    const char *const shapes[] = { "--version 1", "--version 0", "--version 2", "--turbo" };
    int rc = 0;
    int n = 0;
    for (const char *shape : shapes) {
        const std::string tap = d + "/t" + std::to_string(n) + ".tmp";
        // One failed shape does not stop the others; rc remembers it. Since n is not advanced, the
        // next tape takes the same number.
        if (!make_tap(d, tap, shape, prg)) {
            rc = -1;
            continue;
        }
        const std::string bytes = file_bytes(tap);
        // The zero byte in front is even and sends the seed to play(); the snapshots below get a 1
        // for read_snapshot(). The count constructor is needed because a plain "\0" literal would
        // convert to an empty string.
        if (!fuzz_seed(dir, ("tap" + std::to_string(n)).c_str(), std::string(1, '\0') + bytes)) {
            rc = -1;
        }
        // A snapshot of the tape mid-play.
        if (tape_image_attach(1, tap.c_str()) == 0) {
            datasette_set_motor(1);
            datasette_control(DATASETTE_CONTROL_START);
            run_alarms(500);
            // No alarms run between the two snapshots, so snap0_0 and snap0_1 are taken at the
            // same tape position and differ by the save_image argument.
            for (int save_image = 0; save_image < 2; save_image++) {
                const std::string snap = d + "/s.tmp";
                snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
                if (s == nullptr || tape_snapshot_write_module(s, save_image) < 0 || snapshot_close(s) < 0) {
                    rc = -1;
                    continue;
                }
                const std::string name = "snap" + std::to_string(n) + "_" + std::to_string(save_image);
                if (!fuzz_seed(dir, name.c_str(), std::string(1, '\1') + file_bytes(snap))) {
                    rc = -1;
                }
                std::remove(snap.c_str());
            }
            datasette_set_motor(0);
            run_alarms(400);
            tape_image_detach(1);
        }
        std::remove(tap.c_str());
        n++;
    }
    std::remove(prg.c_str());
    return rc;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    machine_setup();
    const std::string &path = fuzz_temp_file((data[0] & 1) ? "tape.vsf" : "tape.tap");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    // The choosing byte is left out of the file, so a one-byte input gives an empty file.
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    if (data[0] & 1) {
        read_snapshot(path);
    } else {
        play(path);
    }
    return 0;
}
