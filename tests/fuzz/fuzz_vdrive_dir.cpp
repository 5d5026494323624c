// The virtual drive's directory and BAM code on damaged disks: an empty D64, D71, D81 or D80 as
// the drive formats it (first input byte), patched sector by sector from the rest of the input
// (records of track, sector, offset, length and bytes), then listed, searched by name and for a
// free entry, counted, and chains allocated and freed from the input. Nothing may read or write
// outside its buffers or loop forever, whatever the links and BAM bytes say.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "support/fuzz_temp.h"
#include "support/test_files.h"

namespace {

const unsigned int kinds[4] = {DISK_IMAGE_TYPE_D64, DISK_IMAGE_TYPE_D71, DISK_IMAGE_TYPE_D81, DISK_IMAGE_TYPE_D80};
std::string pristine[4];
vdrive_t vdrive;

disk_image_t *open_image(const std::string &path)
{
    disk_image_t *image = disk_image_create();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    disk_image_media_create(image);
    disk_image_name_set(image, lib_stralloc(path.c_str()));
    if (disk_image_open(image) < 0) {
        disk_image_media_destroy(image);
        disk_image_destroy(image);
        return nullptr;
    }
    return image;
}

void close_image(disk_image_t *image)
{
    disk_image_close(image);
    disk_image_media_destroy(image);
    disk_image_destroy(image);
}

// An empty disk of the kind as formatting leaves it: empty BAM, all free but the BAM sectors
// and the first directory sector, which is empty.
bool make_empty(unsigned int kind, const std::string &path)
{
    if (disk_image_fsimage_create(path.c_str(), kind) < 0) {
        return false;
    }
    disk_image_t *image = open_image(path);
    if (image == nullptr) {
        return false;
    }
    vdrive_t v{};
    vdrive_device_setup(&v, 8);
    bool ok = vdrive_attach_image(image, 8, &v) == 0 || v.image != nullptr;
    if (ok) {
        const BYTE id[2] = {'F', 'Z'};
        vdrive_bam_create_empty_bam(&v, "FUZZ", id);
        for (unsigned int t = 1; t <= v.num_tracks; t++) {
            unsigned int max = vdrive_get_max_sectors(v.image_format, t);
            for (unsigned int s = 0; s < max && s < 256; s++) {
                vdrive_bam_free_sector(v.image_format, v.bam, t, s);
            }
        }
        const unsigned int used[][2] = {{v.Bam_Track, v.Bam_Sector}, {v.Dir_Track, v.Dir_Sector}, {38, 0}, {38, 3},
                                        {40, 1}, {40, 2}, {53, 0}};
        for (const auto &ts : used) {
            vdrive_bam_allocate_sector(v.image_format, v.bam, ts[0], ts[1]);
        }
        BYTE dir[256] = {0, 0xff};
        ok = vdrive_bam_write_bam(&v) == 0
             && disk_image_write_sector(image, dir, v.Dir_Track, v.Dir_Sector) == 0;
    }
    vdrive_detach_image(image, 8, &v);
    vdrive_device_shutdown(&v);
    close_image(image);
    return ok;
}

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
    const std::string &scratch = fuzz_temp_file("image");
    for (unsigned int i = 0; i < 4; i++) {
        if (!make_empty(kinds[i], scratch)) {
            abort();
        }
        pristine[i] = read_file(scratch);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    if (size == 0) {
        return 0;
    }
    const unsigned int kind = data[0] % 4;
    const std::string &path = fuzz_temp_file("image");
    if (!write_file(path, pristine[kind])) {
        return 0;
    }
    disk_image_t *image = open_image(path);
    if (image == nullptr) {
        return 0;
    }

    // Patches: track, sector, offset, length, bytes.
    unsigned int last_track = 1, last_sector = 0;
    size_t at = 1;
    while (at + 4 <= size) {
        unsigned int track = data[at], sector = data[at + 1], offset = data[at + 2], length = data[at + 3];
        at += 4;
        if (length > size - at) {
            length = (unsigned int)(size - at);
        }
        BYTE buf[256];
        if (disk_image_read_sector(image, buf, track, sector) == 0) {
            unsigned int n = length < 256 - offset ? length : 256 - offset;
            memcpy(buf + offset, data + at, n);
            disk_image_write_sector(image, buf, track, sector);
            last_track = track;
            last_sector = sector;
        }
        at += length;
    }

    vdrive_device_setup(&vdrive, 8);
    if (vdrive_attach_image(image, 8, &vdrive) == 0) {
        std::vector<BYTE> listing(VDRIVE_LISTING_SIZE);
        vdrive_dir_create_directory(&vdrive, "$", 1, 0, listing.data());
        vdrive_dir_create_directory(&vdrive, "$:A*", 4, 2, listing.data());

        BYTE entry[32];
        bool have_entry = false;
        vdrive_dir_find_first_slot(&vdrive, "*", 1, 0);
        while (const BYTE *e = vdrive_dir_find_next_slot(&vdrive)) {
            if (!have_entry) {
                memcpy(entry, e, 32);
                have_entry = true;
            }
        }
        vdrive_dir_find_first_slot(&vdrive, nullptr, -1, 0);
        vdrive_dir_find_next_slot(&vdrive);
        vdrive_bam_free_block_count(&vdrive);

        vdrive_bam_allocate_chain(&vdrive, last_track, last_sector);
        vdrive_dir_free_chain(&vdrive, last_track, last_sector);
        unsigned int t = 0, s = 0;
        if (vdrive_bam_alloc_first_free_sector(&vdrive, vdrive.bam, &t, &s) == 0) {
            vdrive_bam_alloc_next_free_sector(&vdrive, vdrive.bam, &t, &s);
        }
        t = last_track;
        s = last_sector;
        vdrive_bam_alloc_next_free_sector(&vdrive, vdrive.bam, &t, &s);
        if (have_entry) {
            vdrive_dir_remove_slot(&vdrive, entry);
        }
    }
    vdrive_detach_image(image, 8, &vdrive);
    vdrive.image = nullptr;
    close_image(image);
    return 0;
}

// Seeds: each kind as formatted, and each with a directory sector of two entries whose chains
// run through track 1.
int fuzz_write_seeds(const char *dir)
{
    for (unsigned int k = 0; k < 4; k++) {
        std::string plain(1, (char)k);
        std::string entries = plain;
        const BYTE dir_track = k == 2 ? 40 : k == 3 ? 39 : 18, dir_sector = k == 2 ? 3 : 1;
        BYTE sector[256] = {0, 0xff};
        const char *names[2] = {"AB", "B*"};
        for (int e = 0; e < 2; e++) {
            BYTE *p = sector + 32 * e;
            p[2] = 0x82;
            p[3] = 1;
            p[4] = (BYTE)e;
            memset(p + 5, 0xa0, 16);
            memcpy(p + 5, names[e], 2);
            p[30] = 1;
        }
        entries += std::string({(char)dir_track, (char)dir_sector, 0, (char)255});
        entries.append((const char *)sector, 255);
        BYTE link[2] = {1, 0};
        entries += std::string({1, 1, 0, 2});
        entries.append((const char *)link, 2);
        for (const std::string *seed : {&plain, &entries}) {
            std::string name = std::string(dir) + "/kind" + std::to_string(k) + (seed == &plain ? "" : "-entries");
            if (!write_file(name, *seed)) {
                return -1;
            }
        }
    }
    return 0;
}
