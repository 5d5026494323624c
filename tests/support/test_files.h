#ifndef ZUVO_TESTS_SUPPORT_TEST_FILES_H
#define ZUVO_TESTS_SUPPORT_TEST_FILES_H

// Whole-file reads and writes for fixtures; a missing file reads as empty.

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// False when the file could not be written whole.
inline bool write_file(const std::string &path, const std::string &data)
{
    std::ofstream f(path, std::ios::binary);
    f << data;
    f.close();
    return !f.fail();
}

// The same as bytes of any byte-sized type (BYTE, char).
template <typename T = unsigned char>
std::vector<T> read_bytes(const std::string &path)
{
    static_assert(sizeof(T) == 1);
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

template <typename T>
void write_bytes(const std::string &path, const std::vector<T> &data)
{
    static_assert(sizeof(T) == 1);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()),
                                                (std::streamsize)data.size());
}

#endif
