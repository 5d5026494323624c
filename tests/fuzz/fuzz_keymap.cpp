// Feeds arbitrary bytes to the keymap reader as a file and dumps what it built: no line, keyword,
// number or include may crash, hang or leak. The dump goes to /dev/null, which is written directly
// (a file would be synced to disk on every input).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "c64/keyboard.h"
#include "frame/log.h"
#include "support/fuzz_seeds.h"

namespace {

std::string temp_dir;

void remove_temp_dir(void)
{
    std::error_code ec;
    std::filesystem::remove_all(temp_dir, ec);
}

void setup(void)
{
    if (!temp_dir.empty()) {
        return;
    }
    char dir[] = "/tmp/zuvo-fuzz-keymap-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    temp_dir = dir;
    std::atexit(remove_temp_dir);
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string input = temp_dir + "/input.zkm";
    FILE *f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    keyboard_parse_keymap(input.c_str());
    keyboard_keymap_dump("/dev/null");
    keyboard_shutdown();
    return 0;
}

// A keymap with every directive and every kind of key line, and what the keymap dump writes of it.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const std::string every = "# every directive\n!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT RSHIFT\n!VSHIFT LSHIFT\n"
                              "!UNDEF 27\n!INCLUDE " + temp_dir + "/included.zkm\n"
                              "97 1 2 0\n98 3 4 1\n99 2 4 8\n13 0 1 0\n8 -3 0\n9 -3 1\n304 -4 0\n305 -4 1\n"
                              "100, 2, 2, 0\n";
    const std::string included = "!LSHIFT 1 7\n115 1 5 0\n";
    if (!fuzz_seed(temp_dir.c_str(), "included.zkm", included) || !fuzz_seed(dir, "every.zkm", every)) {
        return -1;
    }
    const std::string source = std::string(dir) + "/every.zkm";
    const std::string dump = temp_dir + "/dump.zkm";
    if (keyboard_parse_keymap(source.c_str()) < 0 || keyboard_keymap_dump(dump.c_str()) < 0) {
        return -1;
    }
    bool ok = fuzz_seed(dir, "dump.zkm", fuzz_file_bytes(dump)) && fuzz_seed(dir, "included.zkm", included);
    keyboard_shutdown();
    return ok ? 0 : -1;
}
