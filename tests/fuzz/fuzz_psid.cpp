// Feeds arbitrary bytes to the tune player as a PSID file; a tune that loads is installed and
// started as a reset in SID-player mode does, with a tune number taken from the last byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/log.h"
#include "frame/runmode.h"
#include "sound/psid.h"
#include "support/fuzz_temp.h"

namespace {

void setup(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        console_mode = 1;
        ready = true;
    }
}

} // namespace

// The tunes the tune tests play, assembled by ca65 and wrapped by tests/sound/psid/mkpsid.py.
int fuzz_write_seeds(const char *dir)
{
    const std::string cmd = "sh " ZUVO_SOURCE_DIR "/tests/sound/psid/make-tunes.sh " + std::string(dir);
    return std::system(cmd.c_str()) == 0 ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string &path = fuzz_temp_file("tune.sid");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (psid_load_file(path.c_str()) == 0) {
        psid_set_tune(size > 0 ? (int)(int8_t)data[size - 1] : 0);
        psid_init_driver();
        psid_init_tune();
        psid_increment_frames();
        psid_set_tune(-1);
    }
    return 0;
}
