/*
 * Runs the emulated machine headless for tests: it starts it with a ROM folder and options,
 * advances it by a cycle budget or until a condition holds, and reads the screen back as plain
 * text. A start has to succeed before anything else here is used, because the run, screen and load
 * functions work on the machine's global state. Cycles are summed in a 64-bit total that run_stop
 * updates while the main loop runs, and both the run limits and the reported count come from it.
 * Programs can also be put straight into memory from a file.
 */
#include "support/c64machine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/vsync.h"
#include "frame/resources.h"
#include "sound/psid.h"
#include "startup/init.h"
#include "startup/initcmdline.h"
#include "vicii/viciitypes.h"

namespace {

uint64_t total_cycles;
CLOCK last_clk;
const char *roms_folder;

// The clock guard rebases maincpu_clk once it grows large; the difference stays exact as long
// as it is taken at every instruction boundary. A CPU reset starts the clock again at 6: a clock
// that went back counts from there, not as a wrap of nearly 2^32 cycles.
void account_cycles(void)
{
    total_cycles += maincpu_clk >= last_clk ? (CLOCK)(maincpu_clk - last_clk) : maincpu_clk;
    last_clk = maincpu_clk;
}

// Lives on the stack of c64machine_run for one run. The limit is an absolute value of
// total_cycles, not a number of cycles left.
struct run_state_t {
    uint64_t limit;
    int (*stop)(void *);
    void *data;
    int met;
};

int run_stop(void *data)
{
    run_state_t *s = (run_state_t *)data;
    account_cycles();
    // The condition is tested before the limit, so a run that meets both at the same instruction
    // still reports the condition as met.
    if (s->stop != nullptr && s->stop(s->data)) {
        s->met = 1;
        return 1;
    }
    return total_cycles >= s->limit;
}

char screen_char(BYTE code)
{
    // Bit 7 is dropped, so a reversed character reads like its plain form: $81 and $01 both give
    // A.
    code &= 0x7f;
    if (code == 0) {
        return '@';
    }
    if (code <= 26) {
        return (char)('A' + code - 1);
    }
    if (code < 64) {
        static const char punct[] = "[\\]^_";
        // Codes 27 to 31 index the table, so 29 gives punct[2], a closing bracket; 32 to 63
        // already equal their ASCII codes.
        return code < 32 ? punct[code - 27] : (char)code;
    }
    return '#';
}

// The tool's settings over the factory values; the program's options may change them again.
int tool_settings(void)
{
    // Quiet unless asked: ZUVO_TESTRUN_LOG names a log file.
    const char *log_name = getenv("ZUVO_TESTRUN_LOG");
    // Headless: no host audio; sound goes to the device that plays nothing.
    resources_set_string("SoundDeviceName", "dummy");
    if (resources_set_string("LogFileName", log_name != nullptr ? log_name : "/dev/null") < 0
        || resources_set_string("Directory", (std::string(roms_folder) + ":" ZUVO_BINARY_DIR "/PRINTER").c_str()) < 0
        || resources_set_int("WarpMode", 1) < 0) {
        fprintf(stderr, "c64machine: cannot set the log file, the ROM folder or warp mode.\n");
        return -1;
    }
    return 0;
}

}  // namespace

namespace {

int start(const char *roms_dir, int argc, char **argv, int window)
{
    std::vector<char *> args;
    static char arg0[] = "zuvo-testrun";
    args.push_back(arg0);
    for (int i = 0; i < argc; i++) {
        args.push_back(argv[i]);
    }
    // The closing null is not counted in the argc passed on, hence the size minus one below.
    args.push_back(nullptr);

    // Set before startup_run, which is handed tool_settings, the reader of this folder.
    roms_folder = roms_dir;
    const startup_tool_t tool = {tool_settings, window};
    if (startup_run((int)args.size() - 1, args.data(), &tool) < 0) {
        // In SID-player mode a named file that did not load as a tune is the caller's to report.
        if (zsid_mode && initcmdline_pending_autostart_name() != nullptr && psid_current_tune() == nullptr) {
            return -2;
        }
        fprintf(stderr, "c64machine: the machine did not start (ROMs in `%s'? the options?).\n", roms_dir);
        return -1;
    }
    maincpu_mainloop_start();
    // Counting begins here, so cycles spent during start-up are left out.
    total_cycles = 0;
    last_clk = maincpu_clk;
    return 0;
}

}  // namespace

int c64machine_start(const char *roms_dir, int argc, char **argv)
{
    return start(roms_dir, argc, argv, 0);
}

int c64machine_start_windowed(const char *roms_dir, int argc, char **argv)
{
    return start(roms_dir, argc, argv, 1);
}

void c64machine_finish_frame(void)
{
    unsigned long frame = vsync_frame_counter;
    // Stops at the first check that sees a new frame number, or after 40560 cycles if none comes.
    c64machine_run(2 * 20280, [](void *data) { return vsync_frame_counter != *(unsigned long *)data ? 1 : 0; },
                   &frame);
}

int c64machine_run(uint64_t max_cycles, int (*stop)(void *data), void *data)
{
    // Brings the total up to date first, so the new limit is measured from now: at 5000 cycles, a
    // budget of 1000 ends at 6000.
    account_cycles();
    run_state_t s = {total_cycles + max_cycles, stop, data, 0};
    maincpu_mainloop_run(run_stop, &s);
    return s.met;
}

uint64_t c64machine_cycles(void)
{
    account_cycles();
    return total_cycles;
}

std::string c64machine_screen_row(int row)
{
    WORD base;
    BYTE rows, columns;
    int bank;
    mem_get_screen_parameter(&base, &rows, &columns, &bank);
    // The RAM the VIC-II shows, which a RAM expansion moves into its own.
    const size_t start = (size_t)(vicii.ram_phi1 - vicii.ram_block) + (size_t)vicii.vbank_phi1 + (base & 0x3fff);
    std::string line;
    for (int col = 0; col < 40; col++) {
        const size_t at = start + (size_t)(row * 40 + col);
        // An address outside the RAM block shows as a space.
        line.push_back(screen_char(at < vicii.ram_block_size ? vicii.ram_block[at] : 0x20));
    }
    return line;
}

std::string c64machine_screen(void)
{
    std::string text;
    for (int row = 0; row < 25; row++) {
        text += c64machine_screen_row(row);
        text.push_back('\n');
    }
    return text;
}

int c64machine_count_text(const std::string &text)
{
    // An empty text would otherwise match at every column.
    if (text.empty()) {
        return 0;
    }
    int count = 0;
    for (int row = 0; row < 25; row++) {
        std::string line = c64machine_screen_row(row);
        // Moving on by one column counts overlapping matches: AA is found twice in AAA. A text
        // that wraps onto the next row is not found.
        for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) {
            count++;
        }
    }
    return count;
}

int c64machine_decode_text(const char *in, std::string &out)
{
    out.clear();
    for (const char *p = in; *p != '\0'; p++) {
        if (*p != '\\') {
            out.push_back(*p);
            continue;
        }
        if (p[1] == 'r') {
            out.push_back('\r');
            p++;
        } else if (p[1] == 'x' && isxdigit((unsigned char)p[2]) && isxdigit((unsigned char)p[3])) {
            char hex[3] = {p[2], p[3], 0};
            out.push_back((char)strtol(hex, nullptr, 16));
            p += 3;
        } else {
            // Any other escape fails, a doubled backslash included, and out keeps what was decoded
            // so far.
            return -1;
        }
    }
    return 0;
}

int c64machine_load_prg(const char *path)
{
    std::unique_ptr<FILE, decltype(&fclose)> f(fopen(path, "rb"), &fclose);
    if (!f) {
        fprintf(stderr, "c64machine: cannot open `%s'.\n", path);
        return -1;
    }
    // Two address bytes, 64 KiB and one byte more, so an oversized file still reads as too long
    // for the check below, even at load address 0.
    std::vector<BYTE> data(0x10000 + 3);
    size_t n = fread(data.data(), 1, data.size(), f.get());
    if (n < 2) {
        fprintf(stderr, "c64machine: `%s' has no load address.\n", path);
        return -1;
    }
    unsigned int start = data[0] | (data[1] << 8);
    size_t length = n - 2;
    if (start + length > 0x10000) {
        fprintf(stderr, "c64machine: `%s' does not fit at $%04X.\n", path, start);
        return -1;
    }
    for (size_t i = 0; i < length; i++) {
        mem_inject((DWORD)(start + i), data[i + 2]);
    }
    if (start == 0x0801) {
        // The end passed is one past the last byte loaded.
        mem_set_basic_text((WORD)start, (WORD)(start + length));
    }
    return 0;
}
