// Text from outside (option values, settings lines, file names, disk names) through the parsers
// and converters of the base library.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/charset.h"
#include "frame/lib.h"
#include "frame/util.h"
#include "support/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    int base = data[0] % 40;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const char *s = text.c_str();  // stops at the first zero byte, like every caller's text

    long value = 0;
    const char *end = nullptr;
    if (util_string_to_long(s, &end, base, &value) == 0 && (end < s || end > s + strlen(s))) {
        __builtin_trap();
    }

    for (int mode = 0; mode < 4; mode++) {
        std::string copy = text;
        charset_petconvstring(reinterpret_cast<BYTE *>(copy.data()), mode);
    }
    BYTE *codes = nullptr;
    unsigned int length = 0;
    charset_petcii_to_screencode_line(reinterpret_cast<const BYTE *>(s), &codes, &length);
    lib_free(codes);

    size_t half = strlen(s) / 2;
    std::string pattern(s, half);
    lib_free(util_subst(s, pattern.c_str(), "<>"));
    char *name = lib_stralloc(s);
    util_add_extension(&name, pattern.c_str());
    lib_free(name);
    char *dir = nullptr, *file = nullptr;
    util_fname_split(s, &dir, &file);
    lib_free(dir);
    lib_free(file);

    FILE *f = fmemopen(text.data(), text.size(), "r");
    if (f != nullptr) {
        char line[64];
        while (util_get_line(line, sizeof line, f) >= 0) {
        }
        fclose(f);
    }
    return 0;
}

// Numbers in several bases, names with folders and extensions, PETSCII and line ends.
int fuzz_write_seeds(const char *dir)
{
    static const char *const seeds[][2] = {
        { "\x10", "0x1f$c000 games/disk.d64.gz" },
        { "\x00", "-077 some/dir/name.prg\r\nsecond line\nthird\r" },
        { "\x0a", "12345 \xc1\xc2\x93\x0d\xff/a.b.c" },
        { "\x02", "1010 ..//x." },
    };
    int n = 0;
    for (const auto &s : seeds) {
        std::string name = "text-" + std::to_string(n++);
        if (!fuzz_seed(dir, name.c_str(), std::string(s[0], 1) + s[1])) {
            return -1;
        }
    }
    return 0;
}
