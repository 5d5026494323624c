// The monitor's parts still to come, for tests of its frame: a command language of a few words
// that records every line it is given, and checkpoints that record their requests.
#include "support/fake_monparse.h"

#include <cstring>

#include "core/maincpu.h"
#include "monitor/monitor.h"

std::vector<std::string> fake_monparse_lines;
std::vector<fake_checkpoint_t> fake_monparse_checkpoints;

namespace {

// The text between the first and the last double quote.
std::string quoted(const std::string &line)
{
    size_t a = line.find('"');
    size_t b = line.rfind('"');
    return a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : std::string();
}

}  // namespace

void parse_and_execute_line(char *input)
{
    std::string line = input;
    fake_monparse_lines.push_back(line);
    if (line == "x") {
        exit_mon = 1;
    } else if (line == "quit") {
        exit_mon = 2;
    } else if (line == "stop") {
        mon_end_recording();
    } else if (line.rfind("playback ", 0) == 0) {
        mon_playback_init(quoted(line).c_str());
    } else if (line.rfind("record ", 0) == 0) {
        std::string name = quoted(line);
        mon_record_commands(name.data());
    } else if (line.rfind("print ", 0) == 0) {
        mon_out("%s\n", line.c_str() + 6);
    } else if (line == "a") {
        asm_mode = 1;
    } else if (line.empty()) {
        asm_mode = 0;
    }
}

int mon_breakpoint_add_checkpoint(MON_ADDR start, MON_ADDR end, bool, bool, bool, bool)
{
    fake_monparse_checkpoints.push_back({start, end});
    return (int)fake_monparse_checkpoints.size();
}

int monitor_breakpoint_check_checkpoint(int, unsigned int, struct break_list_s *)
{
    return 0;
}

void monitor_check_icount(WORD)
{
}

void monitor_check_icount_interrupt(void)
{
}

void monitor_check_watchpoints(WORD)
{
}

void monitor_watch_push_load_addr(WORD, int)
{
}

void monitor_watch_push_store_addr(WORD, int)
{
}

void asm6502_init(monitor_cpu_type_t *cpu_type)
{
    *cpu_type = {};
}
