// zuvo-sidrender: drives one SID engine from a register script, without the machine.
//   zuvo-sidrender --engine brisk|sidra|sidrafp [--set NAME=VALUE]... [--rate HZ] [--clock HZ] --script FILE
//                  --cycles N [--raw FILE] [--time]
// Script lines: "CYCLE REG VALUE" stores VALUE into register REG at main-CPU cycle CYCLE;
// "CYCLE read REG" reads it and prints "CYCLE REG VALUE". Numbers are decimal, 0x or $ hex;
// "#" starts a comment. Samples are made as the sound core makes them for the engine: before each
// event the samples due up to its cycle, with the CPU clock at that cycle. --raw writes them as
// 16-bit little-endian mono. A cycle-based engine (sidra) is handed the cycles since its last call and
// returns the samples that fall into them. Prints "samples: N"; --time adds the table, init and render times.
// Exit 0, or 2 on a usage, script or file error.

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/maincpu.h"
#include "frame/resources.h"
#include "sound/brisk/brisk.h"
#include "sound/sidrafp/sidrafp.h"
#include "sound/sid.h"
#include "sound/sidengine.h"
#include "sound/sidra/sidra_sid.h"

namespace {

// cycle_based picks the way fill_to drives the engine: true hands it cycles and takes back however
// many samples fall into them, false works out the sample count first and asks for exactly that
// many. It also picks which tables are built before the timing of init.
struct engine_choice_t {
    const char *name;
    const sid_engine_t *hooks;
    bool cycle_based;
};

// Further engines join this table.
const engine_choice_t engines[] = {
    {"brisk", &brisk_hooks, false},
    {"sidra", &sidra_hooks, true},
    {"sidrafp", &sidrafp_hooks, false},
};

// One script line. For a read, value stays 0 and is not used.
struct event_t {
    uint64_t cycle;
    bool read;
    unsigned int reg;
    unsigned int value;
};

void usage(void)
{
    std::fprintf(stderr, "usage: zuvo-sidrender --engine brisk|sidra|sidrafp [--set NAME=VALUE]... [--rate HZ] [--clock HZ] "
                         "--script FILE --cycles N [--raw FILE] [--time]\n");
}

// Returns false and leaves *out alone unless the whole text is a number from 0 to max.
bool parse_number(const std::string &text, uint64_t max, uint64_t *out)
{
    const char *s = text.c_str();
    int base = 0;
    if (*s == '$') {
        s++;
        base = 16;
    }
    // strtoull itself accepts a sign and would wrap "-1" to a huge value, so signs are refused
    // here, after the "$" so that "$-1" fails too.
    if (*s == '\0' || *s == '-' || *s == '+') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(s, &end, base);
    // errno catches a number too large for strtoull, *end catches trailing characters as in "12x".
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// Appends the events in file order and stops with -1 at the first bad line. The main loop relies
// on the cycles never going backwards, which is checked here.
int read_script(const char *path, std::vector<event_t> *events)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "zuvo-sidrender: cannot open `%s'.\n", path);
        return -1;
    }
    std::string line;
    int number = 0;
    uint64_t last = 0;
    // Blank and comment lines are counted before they are skipped, so the number in the error
    // message matches the file.
    while (std::getline(in, line)) {
        number++;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) {
            w.push_back(word);
        }
        if (w.empty()) {
            continue;
        }
        event_t e{};
        uint64_t reg = 0, value = 0;
        bool ok = w.size() == 3 && parse_number(w[0], UINT32_MAX, &e.cycle);
        if (ok && w[1] == "read") {
            e.read = true;
            ok = parse_number(w[2], 0xffff, &reg);
        } else if (ok) {
            ok = parse_number(w[1], 0xffff, &reg) && parse_number(w[2], 0xff, &value);
        }
        // Equal cycles are allowed; such events are carried out in the order of their lines.
        if (!ok || e.cycle < last) {
            std::fprintf(stderr, "zuvo-sidrender: %s:%d: want \"CYCLE REG VALUE\" or \"CYCLE read REG\" in cycle order\n",
                         path, number);
            return -1;
        }
        e.reg = (unsigned int)reg;
        e.value = (unsigned int)value;
        last = e.cycle;
        events->push_back(e);
    }
    return 0;
}

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main(int argc, char **argv)
{
    const sid_engine_t *engine = nullptr;
    bool cycle_based = false;
    std::vector<std::string> sets;
    uint64_t rate = 44100, clock = 985248, cycles = 0;
    const char *script = nullptr, *raw = nullptr;
    bool timing = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--time") {
            timing = true;
            continue;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string v = argv[++i];
        bool ok = true;
        if (a == "--engine") {
            for (const engine_choice_t &e : engines) {
                if (v == e.name) {
                    engine = e.hooks;
                    cycle_based = e.cycle_based;
                }
            }
            ok = engine != nullptr;
        } else if (a == "--set") {
            // The name before "=" must not be empty, but the value may be.
            ok = v.find('=') != std::string::npos && v.find('=') > 0;
            sets.push_back(v);
        } else if (a == "--rate") {
            // Zero is refused because the cycles per sample are clock / rate and the speed divides
            // by clock. The upper limits keep both numbers within the int that init takes.
            ok = parse_number(v, 1000000, &rate) && rate > 0;
        } else if (a == "--clock") {
            ok = parse_number(v, 100000000, &clock) && clock > 0;
        } else if (a == "--script") {
            // Points into argv, which lasts for the whole run; v is gone at the end of this pass.
            script = argv[i];
        } else if (a == "--cycles") {
            ok = parse_number(v, UINT32_MAX, &cycles);
        } else if (a == "--raw") {
            raw = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "zuvo-sidrender: bad option %s %s\n", a.c_str(), v.c_str());
            usage();
            return 2;
        }
    }
    if (engine == nullptr || script == nullptr || cycles == 0) {
        usage();
        return 2;
    }
    std::vector<event_t> events;
    if (read_script(script, &events) < 0) {
        return 2;
    }

    resources_init("C64");
    if (sid_resources_init() < 0 || resources_set_defaults() < 0) {
        return 2;
    }
    // Applied after the defaults, which would otherwise overwrite them. The split is at the first
    // "=", so a value may itself contain "=".
    for (const std::string &s : sets) {
        const size_t eq = s.find('=');
        if (resources_set_value_string(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str()) < 0) {
            std::fprintf(stderr, "zuvo-sidrender: cannot set %s\n", s.c_str());
            return 2;
        }
    }

    // Closes the file on every early return; the normal end releases it to check fclose itself.
    std::unique_ptr<FILE, decltype(&std::fclose)> out(nullptr, &std::fclose);
    if (raw != nullptr) {
        out.reset(std::fopen(raw, "wb"));
        if (!out) {
            std::fprintf(stderr, "zuvo-sidrender: cannot create `%s'.\n", raw);
            return 2;
        }
    }

    auto t0 = std::chrono::steady_clock::now();
    // Read after the --set options, so a model chosen there decides which tables are built.
    int sid_model = 0;
    resources_get_int("SidModel", &sid_model);
    if (cycle_based) {
        Sidra::SID tables;  // the first chip builds the shared tables
    } else {
        brisk_build_wave_tables(sid_model == 1 || sid_model == 2);
    }
    const double tables_ms = ms_since(t0);

    BYTE registers[32] = {0};
    maincpu_clk = 0;
    t0 = std::chrono::steady_clock::now();
    sound_t *psid = engine->open(registers);
    if (!engine->init(psid, (int)rate, (int)clock)) {
        std::fprintf(stderr, "zuvo-sidrender: Cannot initialize SID engine\n");
        engine->close(psid);
        return 2;
    }
    const double init_ms = ms_since(t0);

    // CPU cycles per sample, not a whole number: 985248 / 44100 is about 22.34.
    const double step = (double)clock / (double)rate;
    // The cycle, with its fraction, up to which samples exist. Only the engines that are not
    // cycle-based use it; engine_clock is the counterpart for the others.
    double sample_clock = 0.0;
    uint64_t samples = 0;
    std::vector<int16_t> buffer;
    double render_ms = 0.0;
    bool write_failed = false;
    uint64_t engine_clock = 0;
    // Takes n because the cycle-based path makes the buffer larger than the samples it gets back.
    // Splitting into bytes keeps the output little-endian on any host, and after one failed write
    // no more are tried.
    auto write_samples = [&](int n) {
        if (out) {
            for (int i = 0; i < n; i++) {
                const int16_t s = buffer[(size_t)i];
                const unsigned char le[2] = {(unsigned char)(s & 0xff), (unsigned char)((uint16_t)s >> 8)};
                write_failed = write_failed || std::fwrite(le, 1, 2, out.get()) != 2;
            }
        }
    };
    // Makes the samples due up to cycle. The CPU clock is set first, so it already stands at that
    // cycle while the engine runs.
    auto fill_to = [&](uint64_t cycle) {
        maincpu_clk = (CLOCK)cycle;
        if (cycle_based) {
            while (engine_clock < cycle) {
                const uint64_t left = cycle - engine_clock;
                // Long gaps go in pieces of at most 1000000 cycles, which bounds the buffer: at
                // the default rate and clock 1000000 / 22.34 gives 44760, plus 2 to spare for
                // rounding.
                int delta_t = left > 1000000 ? 1000000 : (int)left;
                const int taken = delta_t;
                buffer.resize((size_t)(delta_t / step) + 2);
                auto t = std::chrono::steady_clock::now();
                const int n = engine->calculate_samples(psid, buffer.data(), (int)buffer.size(), 1, &delta_t);
                render_ms += ms_since(t);
                // delta_t comes back as the cycles left over, so the difference is what the engine
                // consumed; the loop hands it the rest again.
                engine_clock += (uint64_t)(taken - delta_t);
                samples += (uint64_t)n;
                write_samples(n);
            }
            return;
        }
        // With the defaults, an event at cycle 100 has 4.48 samples due and makes 4, moving
        // sample_clock to 89.36. At cycle 112 then 1.01 are due and 1 is made.
        const double due = ((double)cycle - sample_clock) / step;
        if (due < 1.0) {
            return;
        }
        const int n = (int)due;
        buffer.resize((size_t)n);
        int delta_t = (int)(cycle - (uint64_t)sample_clock);
        auto t = std::chrono::steady_clock::now();
        engine->calculate_samples(psid, buffer.data(), n, 1, &delta_t);
        render_ms += ms_since(t);
        // Advances by the samples made, not to cycle, so the fraction carries over and rounding
        // does not pile up.
        sample_clock += n * step;
        samples += (uint64_t)n;
        if (out) {
            for (int16_t s : buffer) {
                const unsigned char le[2] = {(unsigned char)(s & 0xff), (unsigned char)((uint16_t)s >> 8)};
                write_failed = write_failed || std::fwrite(le, 1, 2, out.get()) != 2;
            }
        }
    };

    for (const event_t &e : events) {
        // Events are in order, so all later ones are past the end too. One exactly at the last
        // cycle is still carried out.
        if (e.cycle > cycles) {
            break;
        }
        // Must come before the access, so that a store changes only later samples and a read sees
        // the engine at its own cycle.
        fill_to(e.cycle);
        if (e.read) {
            std::printf("%llu %u %u\n", (unsigned long long)e.cycle, e.reg, (unsigned)engine->read(psid, (WORD)e.reg));
        } else {
            engine->store(psid, (WORD)e.reg, (BYTE)e.value);
        }
    }
    fill_to(cycles);
    engine->close(psid);
    // fclose writes out what is still buffered, so a full disk may only show here. release() keeps
    // the pointer from closing the file a second time.
    if (out && (write_failed || std::fclose(out.release()) != 0)) {
        std::fprintf(stderr, "zuvo-sidrender: cannot write `%s'.\n", raw);
        return 2;
    }

    std::printf("samples: %llu\n", (unsigned long long)samples);
    if (timing) {
        std::printf("tables: %.2f ms\n", tables_ms);
        std::printf("init: %.2f ms\n", init_ms);
        // render_ms covers only the calls that make samples, not file output or register accesses.
        // One emulated second rendered in 20 ms prints 50; with no time measured it prints 0
        // instead of dividing by zero.
        const double emulated = (double)cycles / (double)clock;
        std::printf("speed: %.0f x real time\n", render_ms > 0 ? emulated * 1000.0 / render_ms : 0.0);
    }
    return 0;
}
