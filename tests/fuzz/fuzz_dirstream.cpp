// Feeds arbitrary bytes to the parser of a real drive's "$" listing, and renders whatever it
// built: no name, line or missing end may read past the stream. Unless the command line names
// inputs, the run starts from listings shaped like a drive's: header, files, blocks free.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "storage/imagecontents.h"

namespace {

std::vector<std::string> args;
std::vector<char *> argv_out;
std::string seed_dir;

void remove_seeds(void)
{
    std::error_code ec;
    std::filesystem::remove_all(seed_dir, ec);
}

std::string line(int number, const std::string &text)
{
    std::string l = "\x01\x01";
    l += static_cast<char>(number & 0xff);
    l += static_cast<char>(number >> 8);
    return l + text + std::string(1, '\0');
}

std::string make_seeds(void)
{
    char dir[] = "/tmp/zuvo-fuzz-dir-seeds-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::abort();
    }
    seed_dir = dir;
    std::atexit(remove_seeds);
    const std::string start = std::string("\x01\x04", 2);
    const std::string listings[] = {
        start + line(0, "\x12\"TEST DISK       \" AB 2A") + line(27, "\"HELLO\"            PRG")
            + line(1, "\"DATA\"             SEQ<") + line(636, "BLOCKS FREE.") + std::string(2, '\0'),
        start + line(0, "\x12\"EMPTY           \" 00 2A") + line(664, "BLOCKS FREE.") + std::string(2, '\0'),
    };
    int n = 0;
    for (const std::string &l : listings) {
        const std::string file = seed_dir + "/seed" + std::to_string(n++);
        if (FILE *f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(l.data(), 1, l.size(), f);
            std::fclose(f);
        }
    }
    return seed_dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    bool has_inputs = false;
    for (int i = 1; i < *argc; i++) {
        if ((*argv)[i][0] != '-') {
            has_inputs = true;
        }
    }
    args.assign(*argv, *argv + *argc);
    if (!has_inputs) {
        args.push_back(make_seeds());
    }
    for (std::string &a : args) {
        argv_out.push_back(a.data());
    }
    argv_out.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = argv_out.data();
    return 0;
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
