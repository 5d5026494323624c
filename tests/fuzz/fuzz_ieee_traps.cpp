// Random line changes and bytes from the computer's side of the IEEE-488 bus into the bus traps,
// with a fake device on unit 8 that serves a few bytes. The input is pairs (operation, value) as
// the test host records them; operation 6 and up switches the traps off and on. Afterwards ATN
// must always bring the traps back to listening.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drive/ieee/parallel.h"
#include "frame/log.h"
#include "support/fuzz_seeds.h"
#include "support/serial_fake.h"
// The test host is built into this program: fuzz targets do not link the test support library.
#include "support/ieee488host.cpp"

namespace {

void setup(void)
{
    static bool done;
    if (done) {
        return;
    }
    done = true;
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    machine_bus_init();
}

void fresh(void)
{
    serial_fake_attach(8);
    serial_fake.data = {'D', 'A', 'T', 'A'};
    parallel_reset();
    parallel_bus_enable(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    fresh();
    for (size_t i = 0; i + 1 < size; i += 2) {
        BYTE op = data[i];
        if (op >= IEEE488HOST_OPS) {
            parallel_bus_enable(data[i + 1] & 1);
        } else {
            ieee488host_line(static_cast<ieee488host_op_t>(op), data[i + 1]);
        }
    }
    parallel_bus_enable(1);
    ieee488host_line(IEEE488HOST_ATN, 0);
    ieee488host_release();
    ieee488host_line(IEEE488HOST_ATN, 1);
    if (parallel_trap_state() != PARALLEL_IN1) {
        abort();
    }
    ieee488host_line(IEEE488HOST_ATN, 0);
    ieee488host_release();
    return 0;
}

// The line changes of an OPEN, a TALK and the reads of a whole file, and of a command on channel 15.
int fuzz_write_seeds(const char *dir)
{
    setup();
    std::vector<BYTE> trace;
    ieee488host_trace = &trace;
    fresh();
    ieee488host_open(8, 2, "FILE");
    ieee488host_talk(8, 2);
    bool eoi;
    ieee488host_read(16, &eoi);
    ieee488host_untalk();
    ieee488host_close(8, 2);
    bool ok = fuzz_seed(dir, "open_talk_read", std::string(trace.begin(), trace.end()));
    trace.clear();
    fresh();
    ieee488host_open(8, 15, "I0");
    ieee488host_talk(8, 15);
    ieee488host_read(16, &eoi);
    ieee488host_untalk();
    ok = ok && fuzz_seed(dir, "command_channel", std::string(trace.begin(), trace.end()));
    ieee488host_trace = nullptr;
    return ok ? 0 : -1;
}
