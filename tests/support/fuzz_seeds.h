#ifndef ZUVO_TESTS_SUPPORT_FUZZ_SEEDS_H
#define ZUVO_TESTS_SUPPORT_FUZZ_SEEDS_H

// What the fuzz targets' seed writers share: one seed file per input, the snapshot file header
// built from the snapshot constants, and a module's data out of a file the snapshot writer made.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/snapshot.h"

inline bool fuzz_seed(const char *dir, const char *name, const std::string &bytes)
{
    std::ofstream f(std::string(dir) + "/" + name, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    return f.good();
}

inline std::string fuzz_file_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string fuzz_snapshot_header(BYTE major = 1, BYTE minor = 1, const char *machine = "C64")
{
    std::string h(SNAPSHOT_HEADER_LEN, '\0');
    std::memcpy(h.data(), SNAPSHOT_MAGIC_STRING, SNAPSHOT_MAGIC_LEN);
    h[SNAPSHOT_MAGIC_LEN] = (char)major;
    h[SNAPSHOT_MAGIC_LEN + 1] = (char)minor;
    std::memcpy(h.data() + SNAPSHOT_MAGIC_LEN + 2, machine, std::strlen(machine));
    return h;
}

// A module header for `data_len` bytes of data.
inline std::string fuzz_module_header(const char *name, BYTE major, BYTE minor, size_t data_len)
{
    std::string h(SNAPSHOT_MODULE_HEADER_LEN, '\0');
    std::memcpy(h.data(), name, std::strlen(name));
    h[SNAPSHOT_MODULE_NAME_LEN] = (char)major;
    h[SNAPSHOT_MODULE_NAME_LEN + 1] = (char)minor;
    const DWORD size = (DWORD)(SNAPSHOT_MODULE_HEADER_LEN + data_len);
    for (int i = 0; i < 4; i++) {
        h[SNAPSHOT_MODULE_NAME_LEN + 2 + i] = (char)(size >> (8 * i));
    }
    return h;
}

// The data of the named module in a snapshot file's bytes (its header left out); false when the
// file has no such module.
inline bool fuzz_module_data(const std::string &file, const char *name, std::string &data, BYTE *major,
                             BYTE *minor)
{
    for (size_t pos = SNAPSHOT_HEADER_LEN; pos + SNAPSHOT_MODULE_HEADER_LEN <= file.size();) {
        const unsigned char *h = (const unsigned char *)file.data() + pos;
        size_t size = h[18] | h[19] << 8 | h[20] << 16 | (size_t)h[21] << 24;
        if (size < SNAPSHOT_MODULE_HEADER_LEN || size > file.size() - pos) {
            return false;
        }
        if (std::strncmp((const char *)h, name, SNAPSHOT_MODULE_NAME_LEN) == 0) {
            *major = h[SNAPSHOT_MODULE_NAME_LEN];
            *minor = h[SNAPSHOT_MODULE_NAME_LEN + 1];
            data = file.substr(pos + SNAPSHOT_MODULE_HEADER_LEN, size - SNAPSHOT_MODULE_HEADER_LEN);
            return true;
        }
        pos += size;
    }
    return false;
}

// Writes a snapshot through the snapshot writer with `fill` and returns the file's bytes (empty
// when a write failed).
template <class F>
std::string fuzz_written_snapshot(const char *dir, F fill)
{
    const std::string path = std::string(dir) + "/.written.zsf";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    if (s == nullptr) {
        return {};
    }
    if (fill(s) < 0) {
        snapshot_abort(s);
        return {};
    }
    if (snapshot_close(s) < 0) {
        return {};
    }
    std::string bytes = fuzz_file_bytes(path);
    std::remove(path.c_str());
    return bytes;
}

#endif
