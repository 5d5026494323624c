// Feeds arbitrary bytes to the snapshot reader as a file: header, module scan and every kind of
// read must stay inside the data, never hang and never leak.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/snapshot.h"
#include "support/fuzz_seeds.h"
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
        const std::string header = fuzz_snapshot_header();
        std::fwrite(header.data(), 1, header.size(), f);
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

// Modules of every field width as the snapshot writer makes them: once after the header the
// target puts in front (odd first byte), once as a whole file.
int fuzz_write_seeds(const char *dir)
{
    static const WORD words[3] = { 0x1234, 0xffff, 0 };
    static const DWORD dwords[2] = { 0x89abcdefu, 7 };
    static const BYTE bytes[5] = { 1, 2, 3, 4, 5 };
    std::string file = fuzz_written_snapshot(dir, [](snapshot_t *s) {
        for (const char *name : { "MAINCPU", "C64MEM", "CIA1", "EVENT" }) {
            snapshot_module_t *m = snapshot_module_create(s, name, 1, 2);
            if (m == nullptr || snapshot_module_write_byte(m, 0x42) < 0 || snapshot_module_write_word(m, 0xbeef) < 0
                || snapshot_module_write_dword(m, 0xdeadbeefu) < 0 || snapshot_module_write_byte_array(m, bytes, 5) < 0
                || snapshot_module_write_word_array(m, words, 3) < 0
                || snapshot_module_write_dword_array(m, dwords, 2) < 0 || snapshot_module_close(m) < 0) {
                return -1;
            }
        }
        return 0;
    });
    if (file.size() <= SNAPSHOT_HEADER_LEN) {
        return -1;
    }
    // 'Z', the magic's first byte, is even: the whole file goes in as it is.
    return fuzz_seed(dir, "modules", "\x01" + file.substr(SNAPSHOT_HEADER_LEN)) && fuzz_seed(dir, "file", file) ? 0 : -1;
}
