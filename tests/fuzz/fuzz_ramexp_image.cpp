// Feeds arbitrary bytes as a RAM expansion's image file: only a whole image is taken up, and then
// byte for byte; anything else is refused and left as it was; a taken-up image is written back.
// links fake_ui in place of zuvo_ui

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c64/c64ramexp.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

constexpr size_t IMAGE_SIZE = 0xf000;  // the +60K's RAM

const ramexp_texts_t texts = {"installed", "reading `%s'", "reading `%s' failed", "creating `%s'",
                              "creating `%s' failed", "writing `%s'", "writing `%s' failed", 0};
ramexp_t expansion = {"FUZZ", 2, IMAGE_SIZE, &texts, LOG_DEFAULT, nullptr, nullptr, 0};

void setup(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        ready = true;
    }
}

// Runs the expansion on the image at path: on, then off again (writing it back).
int cycle(const std::string &path, void (*fill)(BYTE *ram))
{
    expansion.image_name = lib_stralloc(path.c_str());
    const int rc = ramexp_activate(&expansion);
    if (rc == 0) {
        if (fill != nullptr) {
            fill(expansion.ram);
        }
        ramexp_deactivate(&expansion);
    }
    lib_free(expansion.image_name);
    expansion.image_name = nullptr;
    return rc;
}

}  // namespace

// Images the expansion makes itself: a fresh one, and one written back with a pattern in it.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const std::string fresh = std::string(dir) + "/fresh", pattern = std::string(dir) + "/pattern";
    if (cycle(fresh, nullptr) != 0) {
        return -1;
    }
    return cycle(pattern, [](BYTE *ram) {
        for (size_t i = 0; i < IMAGE_SIZE; i++) {
            ram[i] = (BYTE)(i * 7 + (i >> 8));
        }
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    const std::string &path = fuzz_temp_file("image");
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    if (!fuzz_seed(path.substr(0, path.rfind('/')).c_str(), "image", bytes)) {
        return 0;
    }
    static std::string seen;
    const int rc = cycle(path, [](BYTE *ram) { seen.assign(reinterpret_cast<const char *>(ram), IMAGE_SIZE); });
    if (rc != (size == IMAGE_SIZE ? 0 : -1) || (rc == 0 && seen != bytes) || fuzz_file_bytes(path) != bytes) {
        abort();
    }
    return 0;
}
