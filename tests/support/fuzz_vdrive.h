#ifndef ZUVO_TESTS_SUPPORT_FUZZ_VDRIVE_H
#define ZUVO_TESTS_SUPPORT_FUZZ_VDRIVE_H

// The virtual-drive fuzz targets' common start: a pristine image with sectors patched from the
// input, opened as a virtual drive with its BAM read.
// Input from byte 1: a patch count, then per patch track, sector, offset, length and that many
// bytes (cut to what is left and to the sector's end).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "support/fuzz_temp.h"
#include "support/test_files.h"

// Null when the image does not open; *rest is where the input goes on after the patches.
inline vdrive_t *fuzz_patched_vdrive(const std::string &pristine, const uint8_t *data, size_t size, size_t *rest)
{
    const std::string &path = fuzz_temp_file("image");
    if (size < 2 || !write_file(path, pristine)) {
        return nullptr;
    }
    vdrive_t *v = vdrive_internal_open_fsimage(path.c_str(), 0);
    if (v == nullptr) {
        return nullptr;
    }
    size_t at = 2;
    for (unsigned int p = 0; p < data[1] && at + 4 <= size; p++) {
        unsigned int track = data[at], sector = data[at + 1], offset = data[at + 2], length = data[at + 3];
        at += 4;
        if (length > size - at) {
            length = (unsigned int)(size - at);
        }
        BYTE buf[256];
        if (disk_image_read_sector(v->image, buf, track, sector) == 0) {
            unsigned int n = length < 256 - offset ? length : 256 - offset;
            memcpy(buf + offset, data + at, n);
            disk_image_write_sector(v->image, buf, track, sector);
        }
        at += length;
    }
    vdrive_bam_read_bam(v);
    *rest = at;
    return v;
}

#endif
