// Arbitrary bytes as a zipcode part and as a Lynx archive, through the readers that parse them
// in-process. Streams live in memory: nothing is written to disk.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/zfile.h"
#include "support/fuzz_seeds.h"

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

// The project writes neither format: a first zipcode part holding all 20 sectors of track 1 in
// the three record kinds (plain, filled, packed with runs), and a Lynx archive's loader and
// directory head.
int fuzz_write_seeds(const char *dir)
{
    std::string zip = { (char)0xfe, 0x03, 'Z', 'C' };
    for (int sector = 0; sector < 20; sector++) {
        switch (sector % 3) {
        case 0:
            zip += { 0x01, (char)sector };
            zip += std::string(256, (char)sector);
            break;
        case 1:
            zip += { 0x41, (char)sector, (char)0xe5 };
            break;
        default:
            // 8 plain bytes, a run of 240, 8 more: 256 in all; the marker is $EB.
            zip += { (char)0x81, (char)sector, 19, (char)0xeb };
            zip += std::string(8, 'a');
            zip += { (char)0xeb, (char)240, 0x00 };
            zip += std::string(8, 'b');
            break;
        }
    }
    std::string lynx = { 0x01, 0x08, 0x5b, 0x08, 0x0a, 0x00, (char)0x97, '5', '3', '2', '8', '0', ',', '0', 0x00,
                         0x00, 0x00, 0x0d };
    lynx += " 2 \x0d*LYNX XVIII\x0d 3 \x0dFILE\x0d 1 \x0dP\x0d 100 \x0d";
    lynx += std::string(300, 'x');
    return fuzz_seed(dir, "zipcode-1", zip) && fuzz_seed(dir, "lynx", lynx) ? 0 : -1;
}
