// Headless test runner: loads a program, runs it to a PC or a cycle limit, and reports.
//   zuvo-testrun --bare --load FILE@ADDR --pc ADDR --until-pc ADDR --max-cycles N
// Exit 0: PC reached (prints "cycles: N"); 1: the PC stayed put elsewhere or the cycle limit was
// hit (prints the PC and registers); 2: usage or file error.
//   zuvo-testrun --roms DIR [--prg FILE] [--type TEXT] [--until-pc ADDR] [--until-text TEXT]
//                [--max-cycles N] [--screen] [--joy2 BITS@CYCLE] [--key ROW,COL@CYCLE]
// The whole machine: boots to READY., then loads FILE and types TEXT ("\r" RETURN, "\xHH" any
// byte) and runs in warp until the PC or the text (after the typing began) shows up. Exit 0 when
// the condition was met, 1 at the cycle limit, 2 on error. --screen prints the text screen.
// --joy2 holds the joystick 2 lines BITS (1 up, 2 down, 4 left, 8 right, 16 fire) from emulated
// cycle CYCLE on; --key presses the matrix key at ROW, COL at CYCLE for one frame. Both repeat;
// their changes reach CIA1 without the usual random delay, so runs repeat exactly.
//   zuvo-testrun --roms DIR ... -- PROGRAM OPTIONS
// Everything after "--" goes to the program's option parser after the tool's own settings (warp,
// no log, the ROM folder), so "+warp" turns warp off and "-8 FILE" attaches as in the program; a
// refused option exits 2 with the parser's message. "-- -zsid FILE" starts SID-player mode and
// plays the tune FILE from the reset on: no READY. is awaited, and --wav and --run-cycles count
// from the start. A file that is no tune exits 2.
// --wav FILE records the sound from the typing on ("dummy" playback, "wav" recording into FILE);
// exit 2 when sound was off or the recording refused by the end. --run-cycles N is met N cycles
// after the typing began.
// --datasette BUTTON[@CYCLE] presses a datasette button (stop, play, forward, rewind, record, reset,
// counter) at READY. or at CYCLE; repeatable. --flip next|prev[@CYCLE] attaches unit 8's next or
// previous flip-list image at READY. or at CYCLE. --tape-status prints the tape's counter, mode, motor
// and position at the end. The tape is detached before the exit, so a recording gets its size.
// --shot FILE.ppm: when the run ends, the frame in progress is finished and the visible picture
// written as a binary PPM ("shot: WxH FILE"); exit 2 when there is no picture or the write fails.
// --screenshot NAME:FILE saves the same frame through the program's picture writer NAME (BMP,
// PNG, DOODLE, ...), printing "screenshot NAME FILE: RESULT"; exit 2 when it returns -1. Repeatable.
// --cart-detach ID@CYCLE detaches cartridge ID at the first instruction boundary from CYCLE on
// ("cart-detach: ID at cycle N"); --cart-freeze CYCLE presses the freeze button there ("cart-freeze:
// at cycle N"), with no random delay. Both repeat. --no-ready runs from power-on without waiting
// for READY. (a cartridge that starts itself); it does not go with --prg or --type.
// --monitor-script FILE ("-" the standard input): once READY. shows and --prg and --type are
// applied, the monitor is entered with the file's lines as what is typed at its console (echoed
// on the standard output); after the last line the console answers "x".
// --rtc-time T: the cartridges' real-time clocks see the host time standing at T (seconds since
// 1970), so their registers read the same on every run.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/joystick.h"
#include "c64/kbdbuf.h"
#include "c64/keyboard.h"
#include "c64/c64hooks.h"
#include "cart/cartridge.h"
#include "cart/rtc.h"
#include "core/maincpu.h"
#include "frame/filereplace.h"
#include "frame/resources.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "video/video.h"
#include "sound/sound.h"
#include "storage/datasette.h"
#include "storage/fliplist.h"
#include "storage/tap.h"
#include "storage/tapeimage.h"
#include "storage/attach.h"
#include "support/bare6510.h"
#include "support/c64machine.h"
#include "support/fake_monconsole.h"
#include "monitor/monitor.h"
#include "frame/runmode.h"
#include "startup/initcmdline.h"

namespace {

enum { RUN_PASS = 0, RUN_FAIL = 1, RUN_USAGE = 2 };

// Machine mode without --max-cycles: about three minutes of PAL time.
constexpr uint64_t DEFAULT_MACHINE_CYCLES = 200000000;
// The Kernal needs about two emulated seconds to show READY.
constexpr uint64_t BOOT_CYCLES = 10000000;

struct load_t {
    std::string file;
    uint32_t addr;
};

// A change of the machine's inputs at an emulated cycle.
struct input_t {
    uint64_t cycle;
    enum { JOY2, KEY_DOWN, KEY_UP, DATASETTE, FLIP, CART_DETACH, CART_FREEZE } kind;
    int a, b;  // joystick bits, the key's row and column, or the datasette button
};

struct options_t {
    const char *mode = nullptr;
    std::vector<load_t> loads;
    uint32_t pc = 0;
    bool have_pc = false;
    uint32_t until_pc = 0;
    bool have_until = false;
    uint64_t max_cycles = 0;
    // Machine mode.
    const char *roms = nullptr;
    const char *prg = nullptr;
    const char *type = nullptr;
    const char *until_text = nullptr;
    bool screen = false;
    bool no_ready = false;
    std::vector<input_t> inputs;
    // The program's own options, after "--".
    int program_argc = 0;
    char **program_argv = nullptr;
    const char *wav = nullptr;
    uint64_t run_cycles = 0;
    std::vector<int> datasette_at_ready;
    std::vector<int> flip_at_ready;
    bool tape_status = false;
    const char *shot = nullptr;
    std::vector<std::pair<std::string, std::string>> screenshots;   // writer, file
    const char *monitor_script = nullptr;
    bool have_rtc_time = false;
    uint64_t rtc_time = 0;
};

time_t rtc_fixed_time;

time_t rtc_fixed_now(void)
{
    return rtc_fixed_time;
}

const rtc_host_t rtc_fixed_host = {rtc_fixed_now};

void usage(void)
{
    std::fprintf(stderr, "usage: zuvo-testrun --bare --load FILE@ADDR [--load ...] --pc ADDR --until-pc ADDR "
                         "--max-cycles N\n"
                         "       zuvo-testrun --roms DIR [--prg FILE] [--type TEXT] [--until-pc ADDR] "
                         "[--until-text TEXT] [--max-cycles N] [--screen]\n"
                         "                    [--joy2 BITS@CYCLE] [--key ROW,COL@CYCLE] [--wav FILE] [--run-cycles N] [--shot FILE.ppm]\n"
                         "                    [--screenshot NAME:FILE]\n"
                         "                    [--datasette BUTTON[@CYCLE]] [--tape-status] [--flip next|prev[@CYCLE]]\n"
                         "                    [--cart-detach ID@CYCLE] [--cart-freeze CYCLE] [--no-ready]\n"
                         "                    [--monitor-script FILE] [--rtc-time T]\n"
                         "                    [-- PROGRAM OPTIONS]\n");
}

// Accepts decimal, 0x-prefixed or $-prefixed hexadecimal.
bool parse_number(const char *s, uint64_t max, uint64_t *out)
{
    int base = 0;
    if (*s == '$') {
        s++;
        base = 16;
    }
    if (*s == '\0' || *s == '-') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(s, &end, base);
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// A cartridge id: decimal, possibly negative.
bool parse_signed(const char *s, long *out)
{
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < -1000 || v > 1000) {
        return false;
    }
    *out = v;
    return true;
}

bool parse_addr(const char *s, uint32_t *out)
{
    uint64_t v;
    if (!parse_number(s, 0xffff, &v)) {
        return false;
    }
    *out = (uint32_t)v;
    return true;
}

// VALUE@CYCLE; the value part is returned in value.
bool parse_at_cycle(const char *s, std::string *value, uint64_t *cycle)
{
    const char *at = std::strrchr(s, '@');
    if (at == nullptr || at == s || !parse_number(at + 1, UINT64_MAX, cycle)) {
        return false;
    }
    value->assign(s, (size_t)(at - s));
    return true;
}

bool parse_joy2(const char *s, input_t *in)
{
    std::string bits;
    uint64_t v;
    if (!parse_at_cycle(s, &bits, &in->cycle) || !parse_number(bits.c_str(), 0x1f, &v)) {
        return false;
    }
    in->kind = input_t::JOY2;
    in->a = (int)v;
    in->b = 0;
    return true;
}

const char *const datasette_buttons[] = {"stop", "play", "forward", "rewind", "record", "reset", "counter"};
const char *const tape_modes[] = {"stop", "play", "forward", "rewind", "record"};

// BUTTON or BUTTON@CYCLE; a press without a cycle has cycle 0 (at READY.).
bool parse_datasette(const char *s, input_t *in)
{
    std::string name = s;
    in->cycle = 0;
    if (std::strchr(s, '@') != nullptr && !parse_at_cycle(s, &name, &in->cycle)) {
        return false;
    }
    for (int i = 0; i < (int)(sizeof datasette_buttons / sizeof datasette_buttons[0]); i++) {
        if (name == datasette_buttons[i]) {
            in->kind = input_t::DATASETTE;
            in->a = i;
            in->b = 0;
            return true;
        }
    }
    return false;
}

// next or prev, with an optional @CYCLE as for the datasette.
bool parse_flip(const char *s, input_t *in)
{
    std::string name = s;
    in->cycle = 0;
    if (std::strchr(s, '@') != nullptr && !parse_at_cycle(s, &name, &in->cycle)) {
        return false;
    }
    if (name != "next" && name != "prev") {
        return false;
    }
    in->kind = input_t::FLIP;
    in->a = name == "next" ? 1 : 0;
    in->b = 0;
    return true;
}

bool parse_key(const char *s, input_t *in)
{
    std::string pos;
    uint64_t row, col;
    if (!parse_at_cycle(s, &pos, &in->cycle)) {
        return false;
    }
    size_t comma = pos.find(',');
    if (comma == std::string::npos || !parse_number(pos.substr(0, comma).c_str(), 7, &row)
        || !parse_number(pos.substr(comma + 1).c_str(), 7, &col)) {
        return false;
    }
    in->kind = input_t::KEY_DOWN;
    in->a = (int)row;
    in->b = (int)col;
    return true;
}

int parse_options(int argc, char **argv, options_t *o)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *arg = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(a, "--") == 0) {
            o->program_argc = argc - i - 1;
            o->program_argv = argv + i + 1;
            break;
        }
        if (std::strcmp(a, "--bare") == 0) {
            o->mode = "bare";
            continue;
        }
        if (std::strcmp(a, "--screen") == 0) {
            o->screen = true;
            continue;
        }
        if (std::strcmp(a, "--no-ready") == 0) {
            o->no_ready = true;
            continue;
        }
        if (std::strcmp(a, "--tape-status") == 0) {
            o->tape_status = true;
            continue;
        }
        if (arg == nullptr) {
            std::fprintf(stderr, "zuvo-testrun: unknown option or missing argument: %s\n", a);
            return -1;
        }
        i++;
        if (std::strcmp(a, "--load") == 0) {
            const char *at = std::strrchr(arg, '@');
            load_t l;
            if (at == nullptr || at == arg || !parse_addr(at + 1, &l.addr)) {
                std::fprintf(stderr, "zuvo-testrun: --load wants FILE@ADDR, got `%s'\n", arg);
                return -1;
            }
            l.file.assign(arg, (size_t)(at - arg));
            o->loads.push_back(l);
        } else if (std::strcmp(a, "--pc") == 0) {
            if (!parse_addr(arg, &o->pc)) {
                std::fprintf(stderr, "zuvo-testrun: bad address `%s'\n", arg);
                return -1;
            }
            o->have_pc = true;
        } else if (std::strcmp(a, "--until-pc") == 0) {
            if (!parse_addr(arg, &o->until_pc)) {
                std::fprintf(stderr, "zuvo-testrun: bad address `%s'\n", arg);
                return -1;
            }
            o->have_until = true;
        } else if (std::strcmp(a, "--roms") == 0) {
            o->mode = "machine";
            o->roms = arg;
        } else if (std::strcmp(a, "--prg") == 0) {
            o->prg = arg;
        } else if (std::strcmp(a, "--type") == 0) {
            o->type = arg;
        } else if (std::strcmp(a, "--until-text") == 0) {
            o->until_text = arg;
        } else if (std::strcmp(a, "--joy2") == 0) {
            input_t in;
            if (!parse_joy2(arg, &in)) {
                std::fprintf(stderr, "zuvo-testrun: --joy2 wants BITS@CYCLE with BITS 0-31, got `%s'\n", arg);
                return -1;
            }
            o->inputs.push_back(in);
        } else if (std::strcmp(a, "--key") == 0) {
            input_t in;
            if (!parse_key(arg, &in)) {
                std::fprintf(stderr, "zuvo-testrun: --key wants ROW,COL@CYCLE with ROW and COL 0-7, got `%s'\n", arg);
                return -1;
            }
            o->inputs.push_back(in);
        } else if (std::strcmp(a, "--datasette") == 0) {
            input_t in;
            if (!parse_datasette(arg, &in)) {
                std::fprintf(stderr, "zuvo-testrun: --datasette wants BUTTON[@CYCLE] with BUTTON one of stop, play, "
                                     "forward, rewind, record, reset, counter, got `%s'\n", arg);
                return -1;
            }
            if (std::strchr(arg, '@') == nullptr) {
                o->datasette_at_ready.push_back(in.a);
            } else {
                o->inputs.push_back(in);
            }
        } else if (std::strcmp(a, "--flip") == 0) {
            input_t in;
            if (!parse_flip(arg, &in)) {
                std::fprintf(stderr, "zuvo-testrun: --flip wants next or prev, with @CYCLE or not, got `%s'\n", arg);
                return -1;
            }
            if (std::strchr(arg, '@') == nullptr) {
                o->flip_at_ready.push_back(in.a);
            } else {
                o->inputs.push_back(in);
            }
        } else if (std::strcmp(a, "--cart-detach") == 0 || std::strcmp(a, "--cart-freeze") == 0) {
            input_t in = {0, input_t::CART_FREEZE, 0, 0};
            std::string id;
            long v = 0;
            bool detach = std::strcmp(a, "--cart-detach") == 0;
            bool ok = detach ? parse_at_cycle(arg, &id, &in.cycle) && parse_signed(id.c_str(), &v)
                             : parse_number(arg, UINT64_MAX, &in.cycle);
            if (!ok) {
                std::fprintf(stderr, "zuvo-testrun: %s wants %s, got `%s'\n", a, detach ? "ID@CYCLE" : "CYCLE", arg);
                return -1;
            }
            if (detach) {
                in.kind = input_t::CART_DETACH;
                in.a = (int)v;
            }
            o->inputs.push_back(in);
        } else if (std::strcmp(a, "--rtc-time") == 0) {
            if (!parse_number(arg, INT64_MAX, &o->rtc_time)) {
                std::fprintf(stderr, "zuvo-testrun: bad time `%s'\n", arg);
                return -1;
            }
            o->have_rtc_time = true;
        } else if (std::strcmp(a, "--monitor-script") == 0) {
            o->monitor_script = arg;
        } else if (std::strcmp(a, "--wav") == 0) {
            o->wav = arg;
        } else if (std::strcmp(a, "--shot") == 0) {
            o->shot = arg;
        } else if (std::strcmp(a, "--screenshot") == 0) {
            const char *colon = std::strchr(arg, ':');
            if (colon == nullptr || colon == arg || colon[1] == '\0') {
                std::fprintf(stderr, "zuvo-testrun: --screenshot wants NAME:FILE, got `%s'\n", arg);
                return -1;
            }
            o->screenshots.emplace_back(std::string(arg, (size_t)(colon - arg)), std::string(colon + 1));
        } else if (std::strcmp(a, "--run-cycles") == 0) {
            if (!parse_number(arg, UINT64_MAX, &o->run_cycles) || o->run_cycles == 0) {
                std::fprintf(stderr, "zuvo-testrun: bad cycle count `%s'\n", arg);
                return -1;
            }
        } else if (std::strcmp(a, "--max-cycles") == 0) {
            if (!parse_number(arg, UINT64_MAX, &o->max_cycles)) {
                std::fprintf(stderr, "zuvo-testrun: bad cycle count `%s'\n", arg);
                return -1;
            }
        } else {
            std::fprintf(stderr, "zuvo-testrun: unknown option `%s'\n", a);
            return -1;
        }
    }
    if (o->mode == nullptr) {
        return -1;
    }
    if (std::strcmp(o->mode, "machine") == 0) {
        if (o->no_ready && (o->prg != nullptr || o->type != nullptr)) {
            return -1;
        }
        if (o->have_pc || !o->loads.empty() || (!o->have_until && o->until_text == nullptr && o->run_cycles == 0)) {
            return -1;
        }
        if (o->max_cycles == 0) {
            o->max_cycles = DEFAULT_MACHINE_CYCLES;
        }
        return 0;
    }
    if (!o->have_until || o->max_cycles == 0 || o->prg != nullptr || o->type != nullptr
        || o->until_text != nullptr || o->screen || !o->inputs.empty() || o->program_argv != nullptr
        || o->wav != nullptr || o->run_cycles != 0 || !o->datasette_at_ready.empty() || !o->flip_at_ready.empty()
        || o->tape_status || o->shot != nullptr || !o->screenshots.empty() || o->no_ready
        || o->monitor_script != nullptr) {
        return -1;
    }
    return 0;
}

// Reads a whole file into memory at addr; what would run past $FFFF is an error.
int load_file(const load_t &l, uint8_t *mem)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(l.file.c_str(), "rb"), &std::fclose);
    if (!f) {
        std::fprintf(stderr, "zuvo-testrun: cannot open `%s'.\n", l.file.c_str());
        return -1;
    }
    size_t room = 0x10000 - l.addr;
    size_t n = std::fread(mem + l.addr, 1, room, f.get());
    if (std::ferror(f.get())) {
        std::fprintf(stderr, "zuvo-testrun: cannot read `%s'.\n", l.file.c_str());
        return -1;
    }
    if (n == room && std::fgetc(f.get()) != EOF) {
        std::fprintf(stderr, "zuvo-testrun: `%s' does not fit at $%04X.\n", l.file.c_str(), (unsigned)l.addr);
        return -1;
    }
    return 0;
}

void print_regs(const cpu_regs_t &r, uint64_t cycles)
{
    std::printf("PC=$%04X A=$%02X X=$%02X Y=$%02X SP=$%02X P=$%02X cycles: %llu\n", (unsigned)(r.pc & 0xffff), r.a,
                r.x, r.y, r.sp, mos6510_get_status(&r), (unsigned long long)cycles);
}

// The bare CPU: the clock is widened here so a long run is not cut by the 32-bit wrap.
int run_bare(const options_t &o)
{
    bare6510_init();
    for (const load_t &l : o.loads) {
        if (load_file(l, bare6510.ram) < 0) {
            return RUN_USAGE;
        }
    }
    bare6510_set_pc(o.have_pc ? o.pc : (uint32_t)(bare6510.ram[0xfffc] | (bare6510.ram[0xfffd] << 8)));

    uint64_t cycles = 0;
    for (;;) {
        uint32_t pc = bare6510.regs.pc;
        if ((pc & 0xffff) == o.until_pc) {
            std::printf("cycles: %llu\n", (unsigned long long)cycles);
            return RUN_PASS;
        }
        if (cycles >= o.max_cycles) {
            std::printf("cycle limit reached: ");
            print_regs(bare6510.regs, cycles);
            return RUN_FAIL;
        }
        CLOCK before = bare6510.clk;
        bare6510_step();
        cycles += (CLOCK)(bare6510.clk - before);
        if (bare6510.regs.pc == pc && (pc & 0xffff) != o.until_pc) {
            std::printf("%s at $%04X: ", bare6510.jammed ? "JAM" : "stuck", (unsigned)(pc & 0xffff));
            print_regs(bare6510.regs, cycles);
            return RUN_FAIL;
        }
    }
}

struct machine_wait_t {
    const options_t *o;
    const std::string *text;
    int baseline;  // occurrences of the text on the screen before the typing began
    uint64_t next_screen_check;
    uint64_t run_until;  // --run-cycles: the cycle at which the run is met, 0 without
};

// The --joy2 and --key changes still to come, earliest first.
std::vector<input_t> pending_inputs;
size_t next_input;

int no_delay(void)
{
    return 0;
}

void schedule_inputs(const std::vector<input_t> &inputs)
{
    bool joystick = false;
    for (const input_t &in : inputs) {
        pending_inputs.push_back(in);
        joystick = joystick || in.kind == input_t::JOY2;
        if (in.kind == input_t::KEY_DOWN) {
            input_t up = in;
            up.kind = input_t::KEY_UP;
            up.cycle += (uint64_t)machine_get_cycles_per_frame();
            pending_inputs.push_back(up);
        }
    }
    std::stable_sort(pending_inputs.begin(), pending_inputs.end(),
                     [](const input_t &x, const input_t &y) { return x.cycle < y.cycle; });
    keyboard_set_random_source(no_delay);
    joystick_set_random_source(no_delay);
    cartridge_set_random_source(no_delay);
    // Without video (as here) the start-up leaves the joysticks off; --joy2 stands in for one.
    if (joystick) {
        joystick_init();
    }
}

void apply_due_inputs(void)
{
    uint64_t now = c64machine_cycles();
    while (next_input < pending_inputs.size() && pending_inputs[next_input].cycle <= now) {
        const input_t &in = pending_inputs[next_input++];
        switch (in.kind) {
        case input_t::JOY2:
            joystick_set_value_or(2, (BYTE)in.a);
            break;
        case input_t::KEY_DOWN:
        case input_t::KEY_UP:
            keyboard_set_keyarr(in.a, in.b, in.kind == input_t::KEY_DOWN);
            break;
        case input_t::DATASETTE:
            datasette_control(in.a);
            break;
        case input_t::FLIP:
            fliplist_attach_head(8, in.a);
            break;
        case input_t::CART_DETACH:
            std::printf("cart-detach: %d at cycle %llu\n", in.a, (unsigned long long)now);
            cartridge_detach_image(in.a);
            break;
        case input_t::CART_FREEZE:
            std::printf("cart-freeze: at cycle %llu\n", (unsigned long long)now);
            cartridge_trigger_freeze();
            break;
        }
    }
}

// Screen scans cost far more than an instruction: once per 1000 cycles is plenty.
int machine_stop(void *data)
{
    machine_wait_t *w = (machine_wait_t *)data;
    if (next_input < pending_inputs.size()) {
        apply_due_inputs();
    }
    if (w->o->have_until && (maincpu_regs.pc & 0xffff) == w->o->until_pc) {
        return 1;
    }
    if (w->run_until != 0 && c64machine_cycles() >= w->run_until) {
        return 1;
    }
    if (w->text != nullptr) {
        uint64_t now = c64machine_cycles();
        if (now >= w->next_screen_check) {
            w->next_screen_check = now + 1000;
            return c64machine_count_text(*w->text) > w->baseline;
        }
    }
    return 0;
}

// Closing sound finishes the file; a refused recording has cleared its name or sound itself.
bool wav_recorded(void)
{
    sound_close();
    int on = 0;
    const char *recorder = nullptr;
    resources_get_int("Sound", &on);
    resources_get_string("SoundRecordDeviceName", &recorder);
    return on && recorder != nullptr && std::strcmp(recorder, "wav") == 0;
}

void print_tape_status(void)
{
    const tape_image_t *image = tape_image_dev1;
    if (image == nullptr || image->name == nullptr || image->type != TAPE_TYPE_TAP) {
        std::printf("tape: none\n");
        return;
    }
    const tap_t *tap = static_cast<const tap_t *>(image->data);
    const char *mode = tap->mode >= 0 && tap->mode <= 4 ? tape_modes[tap->mode] : "?";
    std::printf("tape: counter %03d mode %s motor %s position %d\n", tap->counter, mode,
                datasette_motor_running() ? "on" : "off", tap->current_file_seek_position);
}

// The canvas's visible picture through its palette; under PAL emulation the palette has 256
// entries, the mixes of two colours, and colour i is entry i * 16 + i.
int write_shot(const char *path)
{
    const video_canvas_t *canvas = vicii_get_canvas();
    if (canvas == nullptr || canvas->palette == nullptr || canvas->draw_buffer->draw_buffer == nullptr) {
        return -1;
    }
    const viewport_t *vp = canvas->viewport;
    const geometry_t *g = canvas->geometry;
    const video_draw_buffer_t *db = canvas->draw_buffer;
    const palette_t *pal = canvas->palette;
    unsigned int w = std::min(db->canvas_width, g->screen_width - vp->first_x);
    unsigned int h = std::min(db->canvas_height, vp->last_line - vp->first_line + 1);
    filereplace_t *fr = filereplace_open(path);
    if (fr == nullptr) {
        return -1;
    }
    FILE *f = filereplace_file(fr);
    std::fprintf(f, "P6\n%u %u\n255\n", w, h);
    std::vector<unsigned char> row((size_t)w * 3);
    for (unsigned int y = 0; y < h; y++) {
        const uint8_t *src = db->draw_buffer + (size_t)(vp->first_line + y) * db->draw_buffer_width
                             + g->extra_border_left + vp->first_x;
        for (unsigned int x = 0; x < w; x++) {
            unsigned int i = src[x];
            if (pal->num_entries == 256) {
                i = (i & 15) * 16 + (i & 15);
            }
            const palette_entry_t &e = pal->entries[i < pal->num_entries ? i : 0];
            row[3 * x] = e.red;
            row[3 * x + 1] = e.green;
            row[3 * x + 2] = e.blue;
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    if (filereplace_commit(fr, nullptr) < 0) {
        return -1;
    }
    std::printf("shot: %ux%u %s\n", w, h, path);
    return 0;
}

// What the program does at quit for its media: the tape (a recording gets its size), the disks
// (a true drive's last written track reaches its image) and every cartridge (an REU image goes
// back to its file). Run once, on every return after the start.
struct exit_step_t {
    ~exit_step_t()
    {
        tape_image_detach(1);
        file_system_detach_disk_shutdown();
        cartridge_detach_image(CARTRIDGE_NONE);
    }
};

int run_machine(const options_t &o)
{
    std::string typed;
    if (o.type != nullptr && c64machine_decode_text(o.type, typed) < 0) {
        std::fprintf(stderr, "zuvo-testrun: bad escape in --type `%s'\n", o.type);
        return RUN_USAGE;
    }
    int started = c64machine_start(o.roms, o.program_argc, o.program_argv);
    if (started == -2) {
        std::fprintf(stderr, "zuvo-testrun: `%s' is not a valid PSID file.\n", initcmdline_pending_autostart_name());
        return RUN_USAGE;
    }
    if (started < 0) {
        return RUN_USAGE;
    }
    exit_step_t exit_step;
    schedule_inputs(o.inputs);

    // A tune plays from the reset on; there is no READY. to wait for.
    if (!zsid_mode && !o.no_ready) {
        const std::string ready = "READY.";
        machine_wait_t boot = {&o, &ready, 0, 0, 0};
        options_t boot_options;
        boot.o = &boot_options;
        int booted = c64machine_run(std::min<uint64_t>(BOOT_CYCLES, o.max_cycles), machine_stop, &boot);
        if (!booted) {
            std::printf("no READY. after %llu cycles\n", (unsigned long long)c64machine_cycles());
            if (o.screen) {
                std::fputs(c64machine_screen().c_str(), stdout);
            }
            return RUN_FAIL;
        }
        std::printf("READY. after %llu cycles\n", (unsigned long long)c64machine_cycles());
    }

    if (o.prg != nullptr && c64machine_load_prg(o.prg) < 0) {
        return RUN_USAGE;
    }

    std::string until_text = o.until_text != nullptr ? o.until_text : "";
    machine_wait_t wait = {&o, o.until_text != nullptr ? &until_text : nullptr, 0, 0, 0};
    // Without typing or keys, what is on the screen at READY. counts too.
    wait.baseline = (o.type != nullptr || !o.inputs.empty()) ? c64machine_count_text(until_text) : 0;
    for (int button : o.datasette_at_ready) {
        datasette_control(button);
    }
    for (int direction : o.flip_at_ready) {
        fliplist_attach_head(8, direction);
    }
    if (!typed.empty() && kbdbuf_feed(typed.c_str()) < 0) {
        std::fprintf(stderr, "zuvo-testrun: --type text does not fit the keyboard buffer\n");
        return RUN_USAGE;
    }

    if (o.monitor_script != nullptr) {
        if (fake_monconsole_load(o.monitor_script) < 0) {
            std::fprintf(stderr, "zuvo-testrun: cannot read `%s'\n", o.monitor_script);
            return RUN_USAGE;
        }
        monitor_startup_trap();
    }

    uint64_t used = c64machine_cycles();
    if (o.run_cycles != 0) {
        wait.run_until = used + o.run_cycles;
    }
    if (o.wav != nullptr
        && (resources_set_string("SoundDeviceName", "dummy") < 0
            || resources_set_string("SoundRecordDeviceName", "wav") < 0
            || resources_set_string("SoundRecordDeviceArg", o.wav) < 0)) {
        return RUN_USAGE;
    }
    int met = used < o.max_cycles && c64machine_run(o.max_cycles - used, machine_stop, &wait);
    if (met) {
        std::printf("cycles: %llu\n", (unsigned long long)c64machine_cycles());
    } else {
        std::printf("cycle limit reached: ");
        print_regs(maincpu_regs, c64machine_cycles());
    }
    if (o.screen) {
        std::fputs(c64machine_screen().c_str(), stdout);
    }
    if (o.tape_status) {
        print_tape_status();
    }
    if (o.wav != nullptr && !wav_recorded()) {
        std::fprintf(stderr, "zuvo-testrun: sound did not record to %s\n", o.wav);
        return RUN_USAGE;
    }
    if (o.shot != nullptr || !o.screenshots.empty()) {
        c64machine_finish_frame();
    }
    if (o.shot != nullptr && write_shot(o.shot) < 0) {
        std::fprintf(stderr, "zuvo-testrun: cannot write `%s'\n", o.shot);
        return RUN_USAGE;
    }
    bool saved = true;
    for (const auto &[writer, file] : o.screenshots) {
        int r = screenshot_save(writer.c_str(), file.c_str(), vicii_get_canvas());
        std::printf("screenshot %s %s: %d\n", writer.c_str(), file.c_str(), r);
        saved = saved && r == 0;
    }
    if (!saved) {
        return RUN_USAGE;
    }
    return met ? RUN_PASS : RUN_FAIL;
}

struct testrun_mode_t {
    const char *name;
    int (*run)(const options_t &);
};

// Further modes (the whole machine) join this table.
const testrun_mode_t modes[] = {
    {"bare", run_bare},
    {"machine", run_machine},
};

} // namespace

int main(int argc, char **argv)
{
    // Headless by design: never let SDL pick a terminal or window driver.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    options_t o;
    if (parse_options(argc, argv, &o) < 0) {
        usage();
        return RUN_USAGE;
    }
    if (o.have_rtc_time) {
        rtc_fixed_time = (time_t)o.rtc_time;
        rtc_set_host(&rtc_fixed_host);
    }
    for (const testrun_mode_t &m : modes) {
        if (std::strcmp(m.name, o.mode) == 0) {
            return m.run(o);
        }
    }
    usage();
    return RUN_USAGE;
}
