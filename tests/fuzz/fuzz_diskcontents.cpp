// The directory of a D64 read from its blocks: the input is the image (cut or zero-filled to
// 174848 bytes), read as a listing and rendered as text and as screen lines. Damaged BAMs and
// directory chains must end the listing, never read outside a sector or loop.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/imagecontents.h"
#include "storage/vdrive.h"
#include "support/fuzz_temp.h"
#include "support/test_files.h"

namespace {

constexpr size_t d64_size = 174848;

void setup(void)
{
    static bool done;
    if (done) {
        return;
    }
    done = true;
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    disk_image_init();
    vdrive_init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    std::string image((const char *)data, size < d64_size ? size : d64_size);
    image.resize(d64_size, '\0');
    const std::string &path = fuzz_temp_file("image.d64");
    if (!write_file(path, image)) {
        return 0;
    }
    image_contents_t *contents = diskcontents_filesystem_read(path.c_str());
    if (contents == nullptr) {
        return 0;
    }
    lib_free(image_contents_to_string(contents, 1));
    for (const image_contents_file_list_t *p = contents->file_list; p != nullptr; p = p->next) {
        lib_free(image_contents_file_to_string(p, 1));
    }
    image_contents_screen_lines_destroy(image_contents_screen_lines(contents));
    image_contents_destroy(contents);
    return 0;
}

// Seeds: a formatted image, one holding files of each type (two directory sectors), and that one
// with its directory chain looping back to its first sector.
int fuzz_write_seeds(const char *dir)
{
    setup();
    const std::string &scratch = fuzz_temp_file("image.d64");
    if (vdrive_internal_create_format_disk_image(scratch.c_str(), "FUZZ,FZ", DISK_IMAGE_TYPE_D64) != 0) {
        return -1;
    }
    const std::string empty = read_file(scratch);
    vdrive_t *v = vdrive_internal_open_fsimage(scratch.c_str(), 0);
    if (v == nullptr) {
        return -1;
    }
    const char *const names[] = {"PROGRAM", "SEQ,S", "USR,U", "A SIXTEEN LETTER", "E", "F", "G", "H", "I", "J"};
    for (const char *name : names) {
        const std::string n = name;
        if (vdrive_iec_open(v, (const BYTE *)n.data(), (unsigned int)n.size(), 1, nullptr) == 0) {
            for (int i = 0; i < 400; i++) {
                vdrive_iec_write(v, (BYTE)i, 1);
            }
        }
        vdrive_iec_close(v, 1);
    }
    vdrive_internal_close_disk_image(v);
    std::string files = read_file(scratch);
    // 18/1 links to the second directory sector, which is sent back to 18/1.
    const size_t dir1 = 357 * 256 + 256;
    std::string loop = files;
    const size_t second = (357 + (unsigned char)files[dir1 + 1]) * 256;
    loop[second] = 18;
    loop[second + 1] = 1;
    return write_file(std::string(dir) + "/empty", empty) && write_file(std::string(dir) + "/files", files)
                   && write_file(std::string(dir) + "/loop", loop)
               ? 0
               : -1;
}
