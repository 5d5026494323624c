// A real drive's directory through the fake bus library (loaded here by its path, so that the
// machine's load by name finds it): unit 8 sends the "$" stream the virtual drive makes of a
// cc1541 disk, and the listing read from it names the files of the disk itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "frame/lib.h"
#include "frame/resources.h"
#include "storage/imagecontents.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "support/c64machine.h"
#include "support/test_files.h"

namespace {

const std::string roms = std::string(ZUVO_REFDATA) + "/roms";
const std::string fake = std::string(ZUVO_BINARY_DIR) + "/opencbm-fake/libopencbm.so";
const std::string work = std::string(ZUVO_BINARY_DIR) + "/test_diskcontents_machine";

struct entry_t {
    std::string name;
    int size;
    bool operator==(const entry_t &o) const
    {
        return name == o.name && size == o.size;
    }
};

// Names up to their padding or their zero bytes.
std::vector<entry_t> entries(const image_contents_t *c)
{
    std::vector<entry_t> out;
    for (const image_contents_file_list_t *p = c->file_list; p != nullptr; p = p->next) {
        std::string name;
        for (int i = 0; i < 16 && p->name[i] != 0 && p->name[i] != 0xa0; i++) {
            name.push_back((char)p->name[i]);
        }
        out.push_back({name, p->size});
    }
    return out;
}

TEST(DiskContentsMachine, RealDriveListingNamesTheFilesOfItsDisk)
{
    if (access((roms + "/kernal").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no ROM images in " << roms;
    }
    if (system("command -v cc1541 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cc1541 is not installed";
    }
    void *lib = dlopen(fake.c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    ASSERT_EQ(system(("rm -rf '" + work + "' && mkdir -p '" + work + "'").c_str()), 0);
    const std::string prg = work + "/p.prg", image = work + "/d.d64", stream = work + "/dollar.prg";
    write_file(prg, std::string(700, 'p'));
    ASSERT_EQ(system(("cc1541 -n 'real disk' -f ab -w '" + prg + "' -f 'a longer name 16' -w '" + prg + "' -f c -w '"
                      + prg + "' '" + image + "' >/dev/null")
                         .c_str()),
              0);

    // What the disk itself lists, and the "$" stream a drive sends for it.
    vdrive_init();
    image_contents_t *direct = diskcontents_filesystem_read(image.c_str());
    ASSERT_NE(direct, nullptr);
    vdrive_t *v = vdrive_internal_open_fsimage(image.c_str(), 1);
    ASSERT_NE(v, nullptr);
    std::vector<BYTE> listing(VDRIVE_LISTING_SIZE);
    const int n = vdrive_dir_create_directory(v, "$", 1, 0, listing.data());
    ASSERT_GT(n, 0);
    vdrive_internal_close_disk_image(v);
    write_file(stream, std::string((const char *)listing.data(), (size_t)n));

    setenv("ZUVO_OPENCBM_LOG", (work + "/calls").c_str(), 1);
    setenv("ZUVO_OPENCBM_DATA", stream.c_str(), 1);
    ASSERT_EQ(c64machine_start(roms.c_str()), 0);
    ASSERT_EQ(resources_set_int("FileSystemDevice8", 2), 0);
    ASSERT_EQ(serial_device_type_get(8), SERIAL_DEVICE_REAL);
    image_contents_t *real = diskcontents_read(image.c_str(), 8);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(entries(real), entries(direct));
    EXPECT_EQ(entries(real).size(), 3u);
    EXPECT_EQ(real->blocks_free, direct->blocks_free);
    // The stream's names end at their quote, not at $A0 padding.
    char *text = image_contents_file_to_string(real->file_list, 0);
    EXPECT_STREQ(text, "3     \"AB??????????????\" ");
    lib_free(text);
    text = image_contents_file_to_string(direct->file_list, 0);
    EXPECT_STREQ(text, "3     \"AB\"                PRG ");
    lib_free(text);
    image_contents_destroy(real);
    image_contents_destroy(direct);
}

}  // namespace
