// Feeds arbitrary bytes to the machine's memory modules (C64MEM, C64ROM) and the KEYBOARD
// module as a snapshot file: short or odd modules must fail cleanly, never write outside the
// machine's arrays, and leave the memory tables usable.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "c64/keyboard.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        traps_resources_init();
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        ready = true;
    }
    const std::string &path = fuzz_temp_file("machine.zsf");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    // A valid file header, then the input as modules.
    static const uint8_t header[37] = {'Z', 'U', 'V', 'O', ' ', 'S', 'n', 'a', 'p', 's', 'h', 'o', 't', ' ',
                                       'F', 'i', 'l', 'e', 0x1a, 1, 1, 'C', '6', '4'};
    std::fwrite(header, 1, sizeof(header), f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return 0;
    }
    c64_snapshot_read_module(s);
    keyboard_snapshot_read_module(s);
    snapshot_close(s);
    // Whatever was read, the configuration must come out of the tables.
    (void)mem_read(0xa000);
    mem_store(0x0400, 0x01);
    return 0;
}
