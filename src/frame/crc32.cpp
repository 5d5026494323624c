/*
 * Computes the CRC-32 of a file block by block, using a byte table built on first use.
 */
#include "frame/crc32.h"

#include <array>
#include <cstdio>
#include <memory>

namespace {

// The bit-reversed polynomial, hence the right shifts here and in crc32_file.
constexpr DWORD crc_polynomial = 0xEDB88320u;

const std::array<DWORD, 256> &crc_table()
{
    static const std::array<DWORD, 256> table = [] {
        std::array<DWORD, 256> t{};
        for (DWORD i = 0; i < 256; i++) {
            DWORD c = i;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) ? (c >> 1) ^ crc_polynomial : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// Returns 0 for a null or empty path, a failed open or a read error; an empty file also gives 0,
// as the two inversions cancel.
DWORD crc32_file(const char *path)
{
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(path, "rb"), fclose);
    if (!f) {
        return 0;
    }
    const auto &table = crc_table();
    DWORD crc = 0xFFFFFFFFu;
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f.get())) > 0) {
        for (size_t i = 0; i < n; i++) {
            crc = table[(crc ^ buf[i]) & 0xFF] ^ (crc >> 8);
        }
    }
    if (ferror(f.get())) {
        return 0;
    }
    return crc ^ 0xFFFFFFFFu;
}
