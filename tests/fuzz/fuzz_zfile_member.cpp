// Feeds arbitrary text as an archiver's listing: the first line is the archive's name (its
// extension picks the archiver's listing layout), the rest what the archiver printed. Whatever
// member is picked must be a piece of one listing line.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/lib.h"
#include "frame/zfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t eol = input.find('\n');
    const std::string name = input.substr(0, eol);
    const std::string listing = eol == std::string::npos ? std::string() : input.substr(eol + 1);
    FILE *f = fmemopen(const_cast<char *>(listing.data()), listing.size(), "r");
    if (f == nullptr) {
        return 0;
    }
    char *member = zfile_find_member(f, name.c_str());
    fclose(f);
    if (member != nullptr) {
        if (member[0] == '\0' || strchr(member, '\n') != nullptr || listing.find(member) == std::string::npos) {
            abort();
        }
        lib_free(member);
    }
    return 0;
}
