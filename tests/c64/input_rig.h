#ifndef ZUVO_TESTS_C64_INPUT_RIG_H
#define ZUVO_TESTS_C64_INPUT_RIG_H

// A main CPU without a CPU for the input modules: its alarm context, interrupt record and clock,
// a fixed random source, the log on stdout and a temporary folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "c64/inputhooks.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/test_files.h"

namespace input_rig {

inline int rand_value;
inline int fixed_rand(void)
{
    return rand_value;
}

// Once per test program: the modules keep their alarms for the life of the process.
inline void setup_cpu(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_int_status = interrupt_cpu_status_new();
    interrupt_cpu_status_init(maincpu_int_status, &last_opcode_info);
    log_set_logfile_name("-", nullptr);
    log_init();
    resources_init("C64");
}

// Runs every alarm due up to and including target, then leaves the clock there; after_each runs
// after every dispatched alarm.
inline void run_until(CLOCK target, const std::function<void()> &after_each = nullptr)
{
    while (alarm_context_next_pending_clk(maincpu_alarm_context) <= target) {
        maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        if (after_each) {
            after_each();
        }
    }
    maincpu_clk = target;
}

inline void run_frames(int frames)
{
    run_until(maincpu_clk + (CLOCK)(frames * machine_get_cycles_per_frame()));
}

struct temp_dir {
    std::filesystem::path path;
    temp_dir()
    {
        char tmpl[] = "/tmp/zuvo-input-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            path = tmpl;
        }
    }
    ~temp_dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
};

} // namespace input_rig

#endif
