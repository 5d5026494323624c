/*
 * Writes generated bytes to temporary files and compares crc32_file with zlib's result for the
 * same bytes, then checks that input with nothing to read gives 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "frame/crc32.h"

namespace {

// Returns the name of a new file that the caller must unlink.
std::string write_temp(const std::vector<unsigned char> &bytes)
{
    char name[] = "/tmp/zuvo-crc-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
    return name;
}

} // namespace

TEST(Crc32, MatchesZlib)
{
    for (size_t size : { 1u, 3u, 255u, 4096u, 4097u, 100000u }) {
        std::vector<unsigned char> bytes(size);
        // The fixed start value gives the same bytes on every run. Bits 16 to 23 are used because
        // the lowest bits of such a generator repeat quickly.
        unsigned v = 12345;
        for (auto &b : bytes) {
            v = v * 1103515245u + 12345u;
            b = static_cast<unsigned char>(v >> 16);
        }
        std::string name = write_temp(bytes);
        uLong want = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
        EXPECT_EQ(crc32_file(name.c_str()), static_cast<DWORD>(want)) << size << " bytes";
        unlink(name.c_str());
    }
    // The check value of the standard CRC-32.
    std::string digits = write_temp({ '1', '2', '3', '4', '5', '6', '7', '8', '9' });
    EXPECT_EQ(crc32_file(digits.c_str()), 0xCBF43926u);
    unlink(digits.c_str());
}

TEST(Crc32, ZeroWhenThereIsNothingToRead)
{
    std::string empty = write_temp({});
    // Zero is also the true CRC-32 of no data, so the result alone cannot tell an empty file from
    // a failed read.
    EXPECT_EQ(crc32_file(empty.c_str()), 0u);
    unlink(empty.c_str());
    EXPECT_EQ(crc32_file(nullptr), 0u);
    EXPECT_EQ(crc32_file(""), 0u);
    EXPECT_EQ(crc32_file("/nonexistent/zuvo"), 0u);
    EXPECT_EQ(crc32_file("/tmp"), 0u) << "a folder cannot be read";
}
