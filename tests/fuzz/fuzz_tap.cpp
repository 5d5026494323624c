// Feeds arbitrary bytes to the TAP decoder as an image file: every file the header search finds,
// its data read in pieces, a seek by number and the tape listing. Nothing may read outside its
// buffers or run without end.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/log.h"
#include "storage/imagecontents.h"
#include "storage/tap.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

// Images written by tests/tools/make_tap.py from a short program, in each version and encoding.
int fuzz_write_seeds(const char *dir)
{
    const std::string prg = std::string(dir) + "/p.prg";
    if (!fuzz_seed(dir, "p.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x41\x22\x00\x00\x00", 13))) {
        return -1;
    }
    const char *const shapes[] = { "--version 1", "--version 0", "--version 2", "--turbo", "--end-header --damage 3" };
    int n = 0;
    int rc = 0;
    for (const char *shape : shapes) {
        const std::string cmd = "python3 " ZUVO_SOURCE_DIR "/tests/tools/make_tap.py " + std::string(dir) + "/seed"
                                + std::to_string(n++) + ".tap " + shape + " " + prg;
        if (std::system(cmd.c_str()) != 0) {
            rc = -1;
        }
    }
    std::remove(prg.c_str());
    return rc;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        ready = true;
    }
    const std::string &path = fuzz_temp_file("tape.tap");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    int read_only = 1;
    tap_t *tap = tap_open(path.c_str(), &read_only);
    if (tap != nullptr) {
        BYTE buf[256];
        for (int files = 0; files < 8 && tap_seek_to_next_file(tap, 0) == 0; files++) {
            while (tap_read(tap, buf, sizeof buf) > 0) {
            }
        }
        tap_seek_to_file(tap, 1);
        tap_close(tap);
    }
    image_contents_destroy(tapecontents_read(path.c_str()));
    return 0;
}
