// Drives the FM chip with arbitrary register streams: no write, read or sample may crash, step
// outside a table or overflow. Input: a type-and-rate byte, then triples of an operation, a byte
// and a byte: a write (index, data), a render of a number of samples, a reset, or the reads.

#include <cstddef>
#include <cstdint>

#include "cart/fmopl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const unsigned int rates[] = {1, 8000, 22050, 44100, 48000, 96000, 200000};
    const bool opl2 = data[0] & 0x80;
    const unsigned int rate = rates[(data[0] & 0x7F) % (sizeof rates / sizeof rates[0])];
    fm_opl_t *chip = (opl2 ? ym3812_init : ym3526_init)(3579545, rate);
    if (chip == nullptr) {
        return 0;
    }
    auto write = opl2 ? ym3812_write : ym3526_write;
    int16_t buf[1024];
    for (size_t i = 1; i + 2 < size; i += 3) {
        const uint8_t a = data[i + 1], b = data[i + 2];
        switch (data[i] & 3) {
        case 0:
            write(chip, 0, a);
            write(chip, 1, b);
            break;
        case 1:
            (opl2 ? ym3812_update_one : ym3526_update_one)(chip, buf, (a << 2 | b >> 6) % 1025);
            break;
        case 2:
            (opl2 ? ym3812_reset_chip : ym3526_reset_chip)(chip);
            break;
        default:
            (opl2 ? ym3812_read : ym3526_read)(chip, a);
            (opl2 ? ym3812_peek : ym3526_peek)(chip, b);
            break;
        }
    }
    (opl2 ? ym3812_update_one : ym3526_update_one)(chip, buf, 64);
    (opl2 ? ym3812_shutdown : ym3526_shutdown)(chip);
    return 0;
}
