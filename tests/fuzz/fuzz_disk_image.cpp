// Feeds arbitrary bytes to the disk image layer as an image file: the probe, a read of every
// sector of whatever kind it finds, one sector written back, a G64 loaded into a GCR disk and a
// search of every track of it. Nothing may read or write outside its buffers or hang.
// The run starts from one empty image of every kind the image creator writes, and a D64 with
// drive-error bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/fsimage.h"
#include "storage/gcr.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

gcr_t *gcr;

void set_up(void)
{
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    disk_image_init();
    gcr = gcr_create_image();
}

disk_image_t *new_image(const std::string &path, gcr_t *with)
{
    disk_image_t *image = disk_image_create();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->read_only = 0;
    image->type = -1;
    image->tracks = 0;
    image->gcr = with;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_stralloc(path.c_str()));
    return image;
}

void free_image(disk_image_t *image)
{
    disk_image_media_destroy(image);
    disk_image_destroy(image);
}

void every_sector(disk_image_t *image)
{
    BYTE buf[256];
    const unsigned int tracks = image->tracks > 160 ? 160 : static_cast<unsigned int>(image->tracks);
    for (unsigned int track = 0; track <= tracks + 1; track++) {
        for (unsigned int sector = 0; sector <= 41; sector++) {
            const int rc = disk_image_read_sector(image, buf, track, sector);
            if (rc == 66 && image->type != DISK_IMAGE_TYPE_G64) {
                break;
            }
        }
    }
    if (disk_image_read_sector(image, buf, 1, 0) == 0) {
        disk_image_write_sector(image, buf, 1, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = fuzz_temp_file("image");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    disk_image_t *image = new_image(path, nullptr);
    if (disk_image_open(image) == 0) {
        every_sector(image);
        if (image->type == DISK_IMAGE_TYPE_G64) {
            std::vector<BYTE> track(NUM_MAX_BYTES_TRACK);
            int track_size = 0;
            if (disk_image_read_track(image, 1, track.data(), &track_size) == 0) {
                disk_image_write_track(image, 1, track_size, nullptr, track.data());
            }
        }
        disk_image_close(image);
    }
    free_image(image);

    // With a GCR disk to fill, the probe loads the whole G64.
    image = new_image(path, gcr);
    if (disk_image_open(image) == 0) {
        if (image->type == DISK_IMAGE_TYPE_G64) {
            for (unsigned int k = 0; k < 42; k++) {
                BYTE *start = gcr->data + k * NUM_MAX_BYTES_TRACK;
                BYTE buf[256];
                for (unsigned int sector = 0; sector < 22; sector++) {
                    gcr_read_sector(start, gcr->track_size[k], buf, k + 1, sector);
                }
                gcr_find_sector_data(start, start, gcr->track_size[k]);
            }
            every_sector(image);
        }
        disk_image_close(image);
    }
    free_image(image);
    return 0;
}

// One empty image of every kind the image creator writes, and a D64 with drive-error bytes, one of
// each value.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    const unsigned int kinds[] = { 1541, 0, 1571, 1581, 2040, 8050, 8250, 100 };
    for (unsigned int kind : kinds) {
        const std::string file = std::string(dir) + "/seed" + std::to_string(kind);
        if (fsimage_create(file.c_str(), kind) != 0) {
            return -1;
        }
    }
    std::string image(683 * 257, '\0');
    for (unsigned int i = 0; i < 683; i++) {
        image[683 * 256 + i] = static_cast<char>(i);
    }
    return fuzz_seed(dir, "seed1541e", image) ? 0 : -1;
}
