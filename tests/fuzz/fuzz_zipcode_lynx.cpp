// Arbitrary bytes as a zipcode part and as a Lynx archive, through the readers that parse them
// in-process. Streams live in memory: nothing is written to disk.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame/zfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> copy(data, data + size);
    FILE *f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) {
        return 0;
    }
    zipcode_check_set(f);
    lynx_check_archive(f);

    // Every record in turn, for the track the first byte names.
    rewind(f);
    char buf[256];
    int sector;
    const int track = data[0] & 0x3f;
    while (zipcode_read_sector(f, track, &sector, buf) == 0) {
    }
    fclose(f);
    return 0;
}
