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
