#ifndef ZUVO_TESTS_SUPPORT_TEST_FILES_H
#define ZUVO_TESTS_SUPPORT_TEST_FILES_H

// Whole-file reads and writes for fixtures; a missing file reads as empty.

#include <fstream>
#include <sstream>
#include <string>

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

#endif
