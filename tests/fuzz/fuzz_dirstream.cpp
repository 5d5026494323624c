// Feeds arbitrary bytes to the parser of a real drive's "$" listing, and renders whatever it
// built: no name, line or missing end may read past the stream.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "storage/imagecontents.h"
#include "support/fuzz_seeds.h"

namespace {

std::string line(int number, const std::string &text)
{
    std::string l = "\x01\x01";
    l += static_cast<char>(number & 0xff);
    l += static_cast<char>(number >> 8);
    return l + text + std::string(1, '\0');
}

} // namespace

// Listings shaped like a drive's: header, files, blocks free.
int fuzz_write_seeds(const char *dir)
{
    const std::string start("\x01\x04", 2);
    const std::string files = start + line(0, "\x12\"TEST DISK       \" AB 2A") + line(27, "\"HELLO\"            PRG")
                              + line(1, "\"DATA\"             SEQ<") + line(636, "BLOCKS FREE.") + std::string(2, '\0');
    const std::string empty = start + line(0, "\x12\"EMPTY           \" 00 2A") + line(664, "BLOCKS FREE.")
                              + std::string(2, '\0');
    return fuzz_seed(dir, "files", files) && fuzz_seed(dir, "empty", empty) ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input, so a read past it is caught.
    std::vector<BYTE> copy(data, data + size);
    image_contents_t *contents = diskcontents_iec_parse(copy.data(), copy.size());
    if (contents == nullptr) {
        return 0;
    }
    lib_free(image_contents_to_string(contents, 1));
    for (image_contents_file_list_t *p = contents->file_list; p != nullptr; p = p->next) {
        lib_free(image_contents_file_to_string(p, 1));
    }
    image_contents_screen_lines_destroy(image_contents_screen_lines(contents));
    lib_free(image_contents_filename_by_number(contents, 1));
    return 0;
}
