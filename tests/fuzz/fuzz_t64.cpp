// Feeds arbitrary bytes to the T64 reader as an image file: open, the file search with and
// without rewinding, seeks to every slot and reads of each file in small and large pieces, and the
// tape listing built from it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void setup(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        ready = true;
    }
}

} // namespace

// Archives written by tests/tools/make_t64.py from two small programs, in the shapes the reader
// must handle: plain, free slots, zero slots, an entry longer than its data, spare slots.
int fuzz_write_seeds(const char *dir)
{
    const std::string a = std::string(dir) + "/a.prg";
    const std::string b = std::string(dir) + "/b.prg";
    if (!fuzz_seed(dir, "a.prg", std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22\x41\x22\x00\x00\x00", 13))
        || !fuzz_seed(dir, "b.prg", std::string("\x00\xc0\xa9\x01\x8d\x20\xd0\x60", 8))) {
        return -1;
    }
    const char *const shapes[] = { "", "--free 3", "--slots 0", "--end-extra 200", "--slots 6 --free 2" };
    int n = 0;
    int rc = 0;
    for (const char *shape : shapes) {
        const std::string cmd = "python3 " ZUVO_SOURCE_DIR "/tests/tools/make_t64.py " + std::string(dir) + "/seed"
                                + std::to_string(n++) + ".t64 " + shape + " " + a + " " + b + "=SECOND";
        if (std::system(cmd.c_str()) != 0) {
            rc = -1;
        }
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
    return rc;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string &path = fuzz_temp_file("tape.t64");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    int read_only = 0;
    t64_t *t64 = t64_open(path.c_str(), &read_only);
    if (t64 != nullptr) {
        std::vector<BYTE> buf(65536);
        t64_seek_start(t64);
        for (int n = 0; n < t64->header.num_entries && n < 64; n++) {
            if (t64_seek_to_file(t64, n) == 0 && t64_get_current_file_record(t64) != nullptr) {
                t64_read(t64, buf.data(), 7);
                while (t64_read(t64, buf.data(), 65536) > 0) {
                }
            }
        }
        for (int i = 0; i < 8 && t64_seek_to_next_file(t64, 1) >= 0; i++) {
            t64_read(t64, buf.data(), 300);
        }
        t64_close(t64);
    }
    image_contents_destroy(tapecontents_read(path.c_str()));
    return 0;
}
