#ifndef ZUVO_TESTS_SUPPORT_FUZZ_TEMP_H
#define ZUVO_TESTS_SUPPORT_FUZZ_TEMP_H

// One scratch file per fuzz process, in a private folder removed at exit: readers that take a file
// name get each input through it without leaving anything behind.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_temp_detail {
inline std::string dir;
inline std::string path;

inline void remove_all()
{
    std::remove(path.c_str());
    rmdir(dir.c_str());
}
}  // namespace fuzz_temp_detail

inline const std::string &fuzz_temp_file(const char *file_name)
{
    using namespace fuzz_temp_detail;
    if (path.empty()) {
        char templ[] = "/tmp/zuvo-fuzz-XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            std::abort();
        }
        dir = templ;
        path = dir + "/" + file_name;
        std::atexit(remove_all);
    }
    return path;
}

// The file holding exactly these bytes; false when it could not be written whole.
inline bool fuzz_temp_write(const std::string &file, const void *data, size_t size)
{
    FILE *f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Inputs that begin with a kind byte and a file's length (two bytes, low first): the file, cut to
// what the input holds, as the scratch file, and its length in *len. Null when the input is
// shorter than those three bytes or the file could not be written.
inline const std::string *fuzz_temp_prefixed(const uint8_t *data, size_t size, const char *file_name, size_t *len)
{
    if (size < 3) {
        return nullptr;
    }
    *len = data[1] | (size_t)data[2] << 8;
    if (*len > size - 3) {
        *len = size - 3;
    }
    const std::string &path = fuzz_temp_file(file_name);
    return fuzz_temp_write(path, data + 3, *len) ? &path : nullptr;
}

// The same layout built for a seed.
inline std::string fuzz_prefixed_input(uint8_t kind, const std::string &file)
{
    return std::string{(char)kind, (char)(file.size() & 0xff), (char)(file.size() >> 8)} + file;
}

#endif
