// Arbitrary bytes as a disk image on a true drive: the probe, the attach that codes the image into
// GCR tracks (D64, D71 and G64, on a 1541 or a 1571), then tracks of arbitrary bytes and lengths
// written back into the image, and the detach. Nothing may read or write outside its buffers.
//
// Input: byte 0 picks the drive (bit 0: 1571, else 1541) and the extend policy (bits 1-2); bytes
// 1-4 give the image's length L (little endian, cut to what follows); then L bytes of image; then
// writes, each a half track, a 2-byte length (at most 7928) and that many bytes of GCR data.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "drive/drive.h"
#include "drive/drivetypes.h"
#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/fsimage.h"
#include "storage/gcr.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

constexpr unsigned int MAX_TRACK_BYTES = 7928;

drive_t *drive;

void set_up(void)
{
    log_set_logfile_name("/dev/null", nullptr);
    log_init();
    disk_image_init();
    drive_image_init();
    drive_setup_context();
    drive = drive_context[0]->drive;
    if (drive->gcr == nullptr) {
        drive->gcr = gcr_create_image();
    }
}

disk_image_t *new_image(const std::string &path)
{
    disk_image_t *image = disk_image_create();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->read_only = 0;
    image->type = -1;
    image->tracks = 0;
    image->gcr = nullptr;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_stralloc(path.c_str()));
    return image;
}

std::string header(unsigned int selector, size_t image_len)
{
    std::string h(5, '\0');
    h[0] = (char)selector;
    for (int i = 0; i < 4; i++) {
        h[1 + i] = (char)(image_len >> (8 * i));
    }
    return h;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const unsigned int selector = data[0];
    size_t image_len = (size_t)data[1] | (size_t)data[2] << 8 | (size_t)data[3] << 16 | (size_t)data[4] << 24;
    if (image_len > size - 5) {
        image_len = size - 5;
    }
    const std::string &path = fuzz_temp_file("image");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data + 5, 1, image_len, f);
    std::fclose(f);

    disk_image_t *image = new_image(path);
    if (disk_image_open(image) == 0) {
        drive->type = (selector & 1) ? DRIVE_TYPE_1571 : DRIVE_TYPE_1541;
        drive->extend_image_policy = (int)((selector >> 1) & 3) % 3;
        drive->image = nullptr;
        drive->current_half_track = 36;
        drive->gcr_dirty_track = 0;
        drive_image_init_track_size_d64(drive);
        if (drive_image_attach(image, 8) == 0) {
            size_t pos = 5 + image_len;
            while (pos + 3 <= size) {
                const int half_track = 2 + data[pos] % 140;
                unsigned int len = (unsigned int)(data[pos + 1] | data[pos + 2] << 8) % (MAX_TRACK_BYTES + 1);
                pos += 3;
                if (len > size - pos) {
                    len = (unsigned int)(size - pos);
                }
                drive_set_half_track(half_track, drive);
                const int track = drive->current_half_track / 2;
                if (track >= 1 && track <= MAX_GCR_TRACKS) {
                    std::memcpy(drive->gcr->data + (size_t)(track - 1) * NUM_MAX_BYTES_TRACK, data + pos, len);
                    drive->gcr->track_size[track - 1] = len;
                    drive->gcr_dirty_track = 1;
                    drive_gcr_data_writeback(drive);
                }
                pos += len;
            }
            drive_image_detach(image, 8);
        }
        drive->image = nullptr;
        disk_image_close(image);
    }
    disk_image_media_destroy(image);
    disk_image_destroy(image);
    return 0;
}

namespace {

// Track 1 as the attach codes the image: a write of it, in the input's layout.
std::string coded_track_1(const std::string &path)
{
    std::string write;
    disk_image_t *image = new_image(path);
    if (disk_image_open(image) == 0) {
        drive->type = DRIVE_TYPE_1541;
        drive_image_init_track_size_d64(drive);
        if (drive_image_attach(image, 8) == 0) {
            const unsigned int len = drive->gcr->track_size[0];
            write = std::string(1, '\x02') + (char)(len & 0xff) + (char)(len >> 8)
                    + std::string((const char *)drive->gcr->data, len);
            drive_image_detach(image, 8);
        }
        drive->image = nullptr;
        disk_image_close(image);
    }
    disk_image_media_destroy(image);
    disk_image_destroy(image);
    return write;
}

} // namespace

// Empty images the image creator writes (D64, D71, G64), each on both drives; the D64 with its
// track 1 written back as the attach coded it.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    const struct {
        unsigned int kind;
        const char *name;
    } kinds[] = { { 1541, "d64" }, { 1571, "d71" }, { 100, "g64" } };
    const std::string scratch = std::string(dir) + "/scratch";
    for (const auto &k : kinds) {
        if (fsimage_create(scratch.c_str(), k.kind) != 0) {
            return -1;
        }
        const std::string image = fuzz_file_bytes(scratch);
        for (unsigned int selector = 0; selector < 2; selector++) {
            std::string seed = header(selector | 4, image.size()) + image;
            if (k.kind == 1541) {
                seed += coded_track_1(scratch);
            }
            const std::string name = std::string("seed_") + k.name + (selector ? "_1571" : "_1541");
            if (!fuzz_seed(dir, name.c_str(), seed)) {
                return -1;
            }
        }
        std::remove(scratch.c_str());
    }
    return 0;
}
