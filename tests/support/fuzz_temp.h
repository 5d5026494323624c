#ifndef ZUVO_TESTS_SUPPORT_FUZZ_TEMP_H
#define ZUVO_TESTS_SUPPORT_FUZZ_TEMP_H

// One scratch file per fuzz process, in a private folder removed at exit: readers that take a file
// name get each input through it without leaving anything behind.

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

#endif
