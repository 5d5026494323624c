// A VIC-II module of arbitrary content is read into the chip, then the chip runs a frame: a
// refused module must fail cleanly, an accepted one must leave a chip that fetches and draws
// inside its RAM and tables. The stored cycle and line are patched to the chip's own so that the
// checks behind them run.
//
// Input: byte 0 the module's minor version, then the module data.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64.h"
#include "c64/c64cia.h"
#include "c64/c64hooks.h"
#include "c64/c64mem.h"
#include "c64/c64ramexp.h"
#include "core/alarm.h"
#include "core/interrupt.h"
#include "core/machine.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/cmdline.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "startup/init_hooks.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"
#include "vicii/viciitypes.h"

namespace {

constexpr size_t kCycle = 1116, kLine = 1117;

int foreign_value[3];

int set_plain(int value, void *param)
{
    *(int *)param = value;
    return 0;
}

// Settings the machine reads of subsystems this target does not start.
const resource_int_t foreign_settings[] = {
    {"SidModel", 0, RES_EVENT_NO, 0, &foreign_value[0], set_plain, &foreign_value[0]},
    {"SidEngine", 0, RES_EVENT_NO, 0, &foreign_value[1], set_plain, &foreign_value[1]},
    {"CartridgeType", -1, RES_EVENT_NO, 0, &foreign_value[2], set_plain, &foreign_value[2]},
    RESOURCE_INT_LIST_END,
};

void set_up()
{
    static bool ready = false;
    if (ready) {
        return;
    }
    maincpu_early_init();
    machine_early_init();
    maincpu_init();
    machine_setup_context();
    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);
    resources_init("C64");
    cmdline_init();
    if (c64_resources_init() < 0 || vicii_resources_init() < 0 || resources_register_int(foreign_settings) < 0
        || resources_set_defaults() < 0) {
        std::abort();
    }
    resources_set_string("LogFileName", "/dev/null");
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    if (vicii_init(0) == nullptr) {
        std::abort();
    }
    mem_initialize_memory();
    ready = true;
}

CLOCK line_clk(unsigned int line, unsigned int cycle)
{
    return (CLOCK)(line * (unsigned int)vicii.cycles_per_line + cycle);
}

// The same chip before every input: registers cleared, then running to line 100, cycle 30.
void fresh_chip(void)
{
    maincpu_rmw_flag = 0;
    maincpu_clk = 0;
    interrupt_cpu_status_reset(maincpu_int_status);
    vicii_set_ram_base(mem_ram, sizeof mem_ram, 0);
    vicii_reset();
    vicii_reset_registers();
}

void run_to(CLOCK clk)
{
    while (alarm_context_next_pending_clk(maincpu_alarm_context) <= clk) {
        maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    }
    maincpu_clk = clk;
}

int read_module(BYTE minor, const std::string &data)
{
    const std::string &path = fuzz_temp_file("vicii.zsf");
    const std::string file = fuzz_snapshot_header() + fuzz_module_header("VIC-II", 1, minor, data.size()) + data;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return -1;
    }
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    BYTE ma, mi;
    snapshot_t *s = snapshot_open(path.c_str(), &ma, &mi, "C64");
    if (s == nullptr) {
        return -1;
    }
    vicii_snapshot_prepare();
    int result = vicii_snapshot_read_module(s);
    snapshot_close(s);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    set_up();
    fresh_chip();
    const CLOCK start = line_clk(100, 30);
    run_to(start);

    std::string module((const char *)data + 1, size - 1);
    if (module.size() >= kLine + 2) {
        module[kCycle] = (char)vicii_raster_cycle();
        module[kLine] = (char)(vicii_raster_y() & 0xff);
        module[kLine + 1] = (char)(vicii_raster_y() >> 8);
    }
    if (read_module(data[0], module) == 0) {
        // A frame from the restored state: fetches, sprite DMA, drawing and the compare.
        run_to(maincpu_clk + (CLOCK)(vicii.lines_per_frame * vicii.cycles_per_line));
    }
    return 0;
}

// Modules the writer made: a quiet chip and one with sprites, colours and a compare line, in
// both layouts.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    for (int busy = 0; busy < 2; busy++) {
        fresh_chip();
        if (busy) {
            const BYTE setup[][2] = {{0x11, 0x1b}, {0x12, 0x80}, {0x1a, 0x01}, {0x15, 0xff}, {0x00, 0x30},
                                     {0x01, 0x60}, {0x02, 0x40}, {0x03, 0x62}, {0x10, 0x04}, {0x17, 0x02},
                                     {0x1b, 0x01}, {0x1c, 0x08}, {0x1d, 0x04}, {0x18, 0x14}};
            for (const auto &s : setup) {
                vicii_store((WORD)(0xd000 + s[0]), s[1]);
            }
            for (unsigned int i = 0; i < C64_COLORRAM_SIZE; i++) {
                colorram_nibbles[i] = (BYTE)(i & 0x0f);
            }
        }
        // In the middle of a line with the sprites of line 98 fetched.
        run_to(line_clk(100, 30));
        std::string file = fuzz_written_snapshot(dir, [](snapshot_t *s) { return vicii_snapshot_write_module(s); });
        std::string module;
        BYTE major, minor;
        if (!fuzz_module_data(file, "VIC-II", module, &major, &minor) || module.size() < 1223) {
            return -1;
        }
        const std::string name = busy ? "busy" : "quiet";
        if (!fuzz_seed(dir, (name + "-1.1").c_str(), std::string(1, (char)minor) + module)
            || !fuzz_seed(dir, (name + "-1.0").c_str(), std::string(1, '\0') + module.substr(0, 1223))) {
            return -1;
        }
    }
    return 0;
}
