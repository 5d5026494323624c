// Feeds arbitrary bytes to the parser of a real drive's "$" listing, and renders whatever it
// built: no name, line or missing end may read past the stream.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/imagecontents.h"
#include "storage/vdrive.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

std::string line(int number, const std::string &text)
{
    std::string l = "\x01\x01";
    l += static_cast<char>(number & 0xff);
    l += static_cast<char>(number >> 8);
    return l + text + std::string(1, '\0');
}

// The listing the virtual drive sends for "$" on a disk it formatted, with a few files on it.
bool drive_listing(const char *dir, const char *seed, unsigned int type)
{
    const std::string &image = fuzz_temp_file("listing");
    if (vdrive_internal_create_format_disk_image(image.c_str(), "LISTING,LS", type) != 0) {
        return false;
    }
    vdrive_t *v = vdrive_internal_open_fsimage(image.c_str(), 0);
    if (v == nullptr) {
        return false;
    }
    for (const char *text : {"HELLO", "A SIXTEEN LETTER", "DATA,S", "X"}) {
        const std::string name = text;
        if (vdrive_iec_open(v, (const BYTE *)name.data(), (unsigned int)name.size(), 1, nullptr) == 0) {
            for (int i = 0; i < 300; i++) {
                vdrive_iec_write(v, (BYTE)i, 1);
            }
        }
        vdrive_iec_close(v, 1);
    }
    std::vector<BYTE> listing(VDRIVE_LISTING_SIZE);
    const int n = vdrive_dir_create_directory(v, "$", 1, 0, listing.data());
    vdrive_internal_close_disk_image(v);
    return n > 0 && fuzz_seed(dir, seed, std::string((const char *)listing.data(), (size_t)n));
}

} // namespace

// Listings shaped like a drive's: header, files, blocks free; and the virtual drive's own.
int fuzz_write_seeds(const char *dir)
{
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    disk_image_init();
    vdrive_init();
    if (!drive_listing(dir, "drive_d64", DISK_IMAGE_TYPE_D64) || !drive_listing(dir, "drive_d81", DISK_IMAGE_TYPE_D81)) {
        return -1;
    }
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
