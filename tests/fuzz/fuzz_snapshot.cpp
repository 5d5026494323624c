// Feeds arbitrary bytes to the snapshot reader as a file: header, module scan and every kind of
// read must stay inside the data, never hang and never leak.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/snapshot.h"
#include "support/fuzz_temp.h"

namespace {

const std::string &temp_file()
{
    return fuzz_temp_file("input.zsf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = temp_file();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    // An odd first byte puts a valid file header in front, so that most inputs reach the module scan.
    if (size > 0 && (data[0] & 1)) {
        static const uint8_t header[37] = {'Z', 'U', 'V', 'O', ' ', 'S', 'n', 'a', 'p', 's', 'h', 'o', 't', ' ',
                                           'F', 'i', 'l', 'e', 0x1a, 1, 1, 'C', '6', '4'};
        std::fwrite(header, 1, sizeof(header), f);
        data++;
        size--;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return 0;
    }
    static const char *const names[] = {"MAINCPU", "C64MEM", "CIA1", "CIA2", "VIC-II", "EVENT", ""};
    for (const char *name : names) {
        snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
        if (m == nullptr) {
            continue;
        }
        BYTE b, bytes[300];
        WORD w, words[40];
        DWORD d, dwords[40];
        int i;
        unsigned int u;
        unsigned long ul;
        // Read a mix until the module runs out; every call must fail cleanly at its end.
        for (int round = 0; round < 64; round++) {
            int failures = 0;
            failures += snapshot_module_read_byte(m, &b) < 0;
            failures += snapshot_module_read_word(m, &w) < 0;
            failures += snapshot_module_read_dword(m, &d) < 0;
            failures += snapshot_module_read_byte_into_int(m, &i) < 0;
            failures += snapshot_module_read_word_into_int(m, &i) < 0;
            failures += snapshot_module_read_dword_into_int(m, &i) < 0;
            failures += snapshot_module_read_dword_into_uint(m, &u) < 0;
            failures += snapshot_module_read_dword_into_ulong(m, &ul) < 0;
            failures += snapshot_module_read_byte_array(m, bytes, (unsigned)(round * 5 % 300)) < 0;
            failures += snapshot_module_read_word_array(m, words, (unsigned)(round % 40)) < 0;
            failures += snapshot_module_read_dword_array(m, dwords, (unsigned)(round % 40)) < 0;
            if (failures == 11) {
                break;
            }
        }
        snapshot_module_close(m);
    }
    snapshot_close(s);
    return 0;
}
