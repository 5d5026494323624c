// Feeds arbitrary bytes to the palette-file reader for a 16-entry palette: no line may crash,
// hang, leak or change the palette on a refusal. The corpus starts from what the palette writer
// writes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "video/palette.h"

namespace {

std::string dir;
std::string input;

void remove_dir(void)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool write_seed(const std::string &seeds, const char *name, unsigned int count, unsigned int step)
{
    palette_t *p = palette_create(count, nullptr);
    for (unsigned int i = 0; i < count; i++) {
        palette_entry_t &e = p->entries[i];
        e.name = static_cast<char *>(malloc(16));
        snprintf(e.name, 16, "Colour %u", i);
        e.red = (unsigned char)(i * step);
        e.green = (unsigned char)(255 - i * step);
        e.blue = (unsigned char)(i * 7);
        e.dither = (unsigned char)(i & 15);
    }
    bool ok = palette_file_write((seeds + "/" + name).c_str(), p) == 0;
    for (unsigned int i = 0; i < count; i++) {
        free(p->entries[i].name);
        p->entries[i].name = nullptr;
    }
    palette_free(p);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every refusal is logged on the standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        abort();
    }
    char tmpl[] = "/tmp/zuvo-fuzz-palette-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        abort();
    }
    dir = tmpl;
    input = dir + "/input.zpl";
    atexit(remove_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(input.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    palette_t *p = palette_create(16, nullptr);
    for (unsigned int i = 0; i < 16; i++) {
        p->entries[i].red = 0xaa;
    }
    if (palette_load(input.c_str(), p) < 0) {
        for (unsigned int i = 0; i < 16; i++) {
            if (p->entries[i].red != 0xaa || p->entries[i].dither != 0) {
                abort();
            }
        }
    }
    palette_free(p);
    return 0;
}

// What the palette writer writes: the size the reader asks for, one entry short and one too many.
int fuzz_write_seeds(const char *seeds)
{
    return write_seed(seeds, "sixteen.zpl", 16, 17) && write_seed(seeds, "fifteen.zpl", 15, 13)
                   && write_seed(seeds, "seventeen.zpl", 17, 11)
               ? 0
               : -1;
}
