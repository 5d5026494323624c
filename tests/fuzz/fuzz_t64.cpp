// Feeds arbitrary bytes to the T64 reader as an image file: open, the file search with and
// without rewinding, seeks to every slot and reads of each file in small and large pieces, and the
// tape listing built from it. Unless the command line names inputs, the run starts from archives
// that tests/tools/make_t64.py writes: free slots, zero slots, a truncated entry, several files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "support/fuzz_temp.h"

namespace {

std::vector<std::string> args;
std::vector<char *> argv_out;
std::string seed_dir;

void remove_seeds(void)
{
    std::error_code ec;
    std::filesystem::remove_all(seed_dir, ec);
}

std::string make_seeds(void)
{
    char dir[] = "/tmp/zuvo-fuzz-t64-seeds-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    seed_dir = dir;
    std::atexit(remove_seeds);
    // Two small programs, then archives of them in the shapes the reader must handle.
    const std::string a = seed_dir + "/a.prg";
    const std::string b = seed_dir + "/b.prg";
    if (FILE *f = std::fopen(a.c_str(), "wb")) {
        std::fwrite("\x01\x08\x0b\x08\x0a\x00\x99\x22\x41\x22\x00\x00\x00", 1, 13, f);
        std::fclose(f);
    }
    if (FILE *f = std::fopen(b.c_str(), "wb")) {
        std::fwrite("\x00\xc0\xa9\x01\x8d\x20\xd0\x60", 1, 8, f);
        std::fclose(f);
    }
    const char *const shapes[] = { "", "--free 3", "--slots 0", "--end-extra 200", "--slots 6 --free 2" };
    int n = 0;
    for (const char *shape : shapes) {
        const std::string cmd = "python3 " ZUVO_SOURCE_DIR "/tests/tools/make_t64.py " + seed_dir + "/seed"
                                + std::to_string(n++) + ".t64 " + shape + " " + a + " " + b + "=SECOND >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            std::abort();
        }
    }
    std::remove(a.c_str());
    std::remove(b.c_str());
    return seed_dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    bool has_inputs = false;
    for (int i = 1; i < *argc; i++) {
        if ((*argv)[i][0] != '-') {
            has_inputs = true;
        }
    }
    args.assign(*argv, *argv + *argc);
    if (!has_inputs) {
        args.push_back(make_seeds());
    }
    for (std::string &a : args) {
        argv_out.push_back(a.data());
    }
    argv_out.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = argv_out.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
