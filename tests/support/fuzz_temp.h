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

// The bytes as the whole of the file at path; false when it could not be written.
inline bool fuzz_write_temp(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// An input of the image targets: a kind byte, the file's length (little-endian) and the file.
inline std::string fuzz_image_input(uint8_t kind, const std::string &file)
{
    return std::string{(char)kind, (char)(file.size() & 0xff), (char)(file.size() >> 8)} + file;
}

#endif
