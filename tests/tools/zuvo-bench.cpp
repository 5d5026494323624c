// Speed of the booted machine in warp on a BASIC loop.
//   zuvo-bench --roms DIR [--seconds N] [--type TEXT] [--prg FILE] [--sid] [--sdl] [-- PROGRAM OPTIONS]
// Prints emulated seconds per host second. --type TEXT (with \r for RETURN) is typed in place of
// the BASIC loop, for example a LOAD from a true drive. Under valgrind --tool=callgrind (started with
// --instr-atstart=no) only the measured run is counted, so Ir / cycles is the cost per cycle.
// The options after "--" reach the program's option parser after the tool's settings. The drive
// cycles of unit 8 over the run follow the speed line.
//   zuvo-bench --roms DIR --tap FILE [--seconds N] [-- PROGRAM OPTIONS]
// First attaches FILE, presses PLAY and times the Kernal's LOAD from it up to READY. (the
// measured run under callgrind), then the BASIC loop as above; prints both speeds and their ratio.
// --sid plays three voices (sawtooth, pulse, noise, all low-passed, volume 15) through the SID
// during the run. With "-- -zsid FILE" the machine plays the tune FILE from the reset on, and that
// is what is timed. --sdl starts the machine with the front end's window and video output instead
// of console mode (SDL's dummy driver unless SDL_VIDEODRIVER says otherwise). --no-ready times
// from power-on, without waiting for READY. or typing the BASIC loop (a cartridge that starts
// itself). --prg FILE loads FILE at READY. and starts it by typing RUN (or the --type text) in
// place of the BASIC loop.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "c64/c64.h"
#include "c64/kbdbuf.h"
#include "core/maincpu.h"
#include "storage/datasette.h"
#include "storage/tapeimage.h"
#include "drive/drive.h"
#include "sound/sid.h"
#include "support/c64machine.h"
#include "frame/runmode.h"
#include "startup/initcmdline.h"

namespace {

int ready_again(void *data)
{
    int *baseline = (int *)data;
    return c64machine_count_text("READY.") > *baseline;
}

// The same for a long run: a screen scan costs far more than an instruction, so once per 100000
// cycles (a tenth of a second, against minutes of loading).
CLOCK last_scan;

int ready_again_now_and_then(void *data)
{
    if (maincpu_clk - last_scan < 100000) {
        return 0;
    }
    last_scan = maincpu_clk;
    return ready_again(data);
}

void play_three_voices(void)
{
    static const BYTE regs[][2] = {
        // Voice 1 sawtooth, voice 2 pulse at half width, voice 3 noise; all at full sustain.
        {0x00, 0x25}, {0x01, 0x1d}, {0x05, 0x00}, {0x06, 0xf0}, {0x04, 0x21},
        {0x07, 0x00}, {0x08, 0x2b}, {0x0a, 0x00}, {0x0b, 0x08}, {0x0c, 0x00}, {0x0d, 0xf0}, {0x0b, 0x41},
        {0x0e, 0x00}, {0x0f, 0x40}, {0x13, 0x00}, {0x14, 0xf0}, {0x12, 0x81},
        // All three through the low-pass at a middle cutoff; volume 15.
        {0x15, 0x00}, {0x16, 0x40}, {0x17, 0x87}, {0x18, 0x1f},
    };
    for (const auto &r : regs) {
        sid_store((WORD)(0xd400 + r[0]), r[1]);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Headless by design, as the test tool: no window, no sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char *roms = nullptr;
    const char *tap = nullptr;
    const char *type = nullptr;
    const char *prg = nullptr;
    double seconds = 60.0;
    int program_argc = 0;
    char **program_argv = nullptr;
    bool bad = false;
    bool sid = false;
    bool sdl = false;
    bool no_ready = false;
    for (int i = 1; i < argc; i += 2) {
        if (strcmp(argv[i], "--sid") == 0 || strcmp(argv[i], "--sdl") == 0) {
            (argv[i][4] == 'd' ? sid : sdl) = true;
            i--;
            continue;
        }
        if (strcmp(argv[i], "--no-ready") == 0) {
            no_ready = true;
            i--;
            continue;
        }
        if (strcmp(argv[i], "--") == 0) {
            program_argc = argc - i - 1;
            program_argv = argv + i + 1;
            break;
        }
        if (i + 1 >= argc) {
            bad = true;
        } else if (strcmp(argv[i], "--roms") == 0) {
            roms = argv[i + 1];
        } else if (strcmp(argv[i], "--tap") == 0) {
            tap = argv[i + 1];
        } else if (strcmp(argv[i], "--prg") == 0) {
            prg = argv[i + 1];
        } else if (strcmp(argv[i], "--type") == 0) {
            type = argv[i + 1];
        } else if (strcmp(argv[i], "--seconds") == 0) {
            seconds = atof(argv[i + 1]);
        } else {
            bad = true;
        }
    }
    if (bad || roms == nullptr || seconds <= 0) {
        fprintf(stderr, "usage: zuvo-bench --roms DIR [--tap FILE] [--seconds N] [--type TEXT] [--prg FILE] [--sid] [--sdl] [--no-ready] "
                        "[-- PROGRAM OPTIONS]\n");
        return 2;
    }
    int started = (sdl ? c64machine_start_windowed : c64machine_start)(roms, program_argc, program_argv);
    if (started == -2) {
        fprintf(stderr, "zuvo-bench: `%s' is not a valid PSID file.\n", initcmdline_pending_autostart_name());
        return 2;
    }
    if (started < 0) {
        return 2;
    }
    int none = 0;
    // A tune plays from the reset on.
    if (!zsid_mode && !no_ready && !c64machine_run(10000000, ready_again, &none)) {
        fprintf(stderr, "zuvo-bench: no READY.\n");
        return 1;
    }
    double tap_speed = 0;
    if (tap != nullptr) {
        if (tape_image_attach(1, tap) < 0) {
            fprintf(stderr, "zuvo-bench: cannot attach `%s'\n", tap);
            return 2;
        }
        datasette_control(DATASETTE_CONTROL_START);
        int baseline = c64machine_count_text("READY.");
        kbdbuf_feed("LOAD\r");
        uint64_t start = c64machine_cycles();
        auto t0 = std::chrono::steady_clock::now();
        CALLGRIND_START_INSTRUMENTATION;
        int loaded = c64machine_run(600ULL * (uint64_t)machine_get_cycles_per_second(), ready_again_now_and_then,
                                    &baseline);
        CALLGRIND_STOP_INSTRUMENTATION;
        auto t1 = std::chrono::steady_clock::now();
        if (!loaded) {
            fprintf(stderr, "zuvo-bench: the LOAD from `%s' did not end\n", tap);
            return 1;
        }
        uint64_t ran = c64machine_cycles() - start;
        double emulated = (double)ran / (double)machine_get_cycles_per_second();
        tap_speed = emulated / std::chrono::duration<double>(t1 - t0).count();
        printf("tap load cycles: %llu\ntap load emulated seconds: %.2f\ntap load speed: %.1f x real time\n",
               (unsigned long long)ran, emulated, tap_speed);
        tape_image_detach(1);
    }
    if (prg != nullptr) {
        if (no_ready || zsid_mode || c64machine_load_prg(prg) < 0) {
            fprintf(stderr, "zuvo-bench: cannot load `%s'\n", prg);
            return 2;
        }
        if (type == nullptr) {
            type = "RUN\\r";
        }
    }
    if (type != nullptr) {
        std::string typed;
        if (c64machine_decode_text(type, typed) < 0 || kbdbuf_feed(typed.c_str()) < 0) {
            fprintf(stderr, "zuvo-bench: cannot type `%s'\n", type);
            return 2;
        }
        if (prg != nullptr) {
            c64machine_run(3000000, nullptr, nullptr);  // typed and running
        }
    } else if (!zsid_mode && !no_ready) {
        kbdbuf_feed("10 A=A+1:GOTO 10\rRUN\r");
        c64machine_run(3000000, nullptr, nullptr);  // typed and running
    }
    if (sid) {
        play_three_voices();
    }

    uint64_t cycles = (uint64_t)(seconds * (double)machine_get_cycles_per_second());
    uint64_t start = c64machine_cycles();
    CLOCK drive_start = drive_clk[0];
    auto t0 = std::chrono::steady_clock::now();
    if (tap == nullptr) {
        CALLGRIND_START_INSTRUMENTATION;
    }
    c64machine_run(cycles, nullptr, nullptr);
    if (tap == nullptr) {
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    auto t1 = std::chrono::steady_clock::now();
    uint64_t ran = c64machine_cycles() - start;

    double host = std::chrono::duration<double>(t1 - t0).count();
    double emulated = (double)ran / (double)machine_get_cycles_per_second();
    printf("cycles: %llu\nemulated seconds: %.2f\nhost seconds: %.3f\nspeed: %.1f x real time\n",
           (unsigned long long)ran, emulated, host, emulated / host);
    if (tap != nullptr) {
        printf("tap load / BASIC loop: %.1f%%\n", 100.0 * tap_speed / (emulated / host));
    }
    // Unit 8's own clock over the same run (0 without a true drive there).
    printf("drive 8 cycles: %llu\n", (unsigned long long)(CLOCK)(drive_clk[0] - drive_start));
    return 0;
}
