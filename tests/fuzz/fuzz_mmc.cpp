// The SPI card with arbitrary byte streams over a small image, for every card type and both
// trigger modes, writable or not: no stream may reach outside the ring or the image.
//
// Input: byte 0 the card type (low two bits) and the open mode (bit 2 read-only, bit 3 no image),
// then pairs (op, value): op 0-1 hands value to the card, 2 reads a byte, 3 sets the trigger mode
// (value bit 0).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cart/mmc.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

constexpr size_t IMAGE_SIZE = 8192;

const std::string &fresh_image(void)
{
    static std::string bytes;
    for (size_t i = bytes.size(); i < IMAGE_SIZE; i++) {
        bytes += (char)(i * 7 + (i >> 9));
    }
    const std::string &path = fuzz_temp_file("card.img");
    fuzz_temp_write(path, bytes.data(), bytes.size());
    return path;
}

std::string frame(int cmd, DWORD arg, int after)
{
    std::string s = {(char)0xff, (char)cmd, (char)(arg >> 24), (char)(arg >> 16), (char)(arg >> 8), (char)arg,
                     (char)0x95};
    s.append((size_t)after, (char)0xff);
    return s;
}

std::string as_writes(const std::string &bytes)
{
    std::string s;
    for (char c : bytes) {
        s += '\0';
        s += c;
    }
    return s;
}

std::string reads(int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        s += "\x02";
        s += '\0';
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    mmc_set_card_type(data[0] & 3);
    if (data[0] & 8) {
        mmc_close_card_image();
    } else if (mmc_open_card_image(fresh_image().c_str(), !(data[0] & 4)) != 0) {
        abort();
    }
    // Every stream starts from a reset card.
    for (char c : frame(0x40, 0, 1)) {
        spi_mmc_data_write((BYTE)c);
    }
    for (size_t i = 1; i + 1 < size; i += 2) {
        BYTE value = data[i + 1];
        switch (data[i] & 3) {
        case 2:
            (void)spi_mmc_data_read();
            break;
        case 3:
            spi_mmc_trigger_mode_write(value & 1);
            break;
        default:
            spi_mmc_data_write(value);
            break;
        }
        if (mmc_state() > MMC_STATE_WRITE_DONE) {
            abort();
        }
    }
    mmc_close_card_image();
    return 0;
}

// Command streams a driver sends: set-up, block reads in both addressings, a block write, long
// blocks, the identity.
int fuzz_write_seeds(const char *dir)
{
    std::string block(512, '\x5a');
    std::string write = frame(0x58, 0x200, 3) + "\xfe" + block + "\x11\x22";
    bool ok = fuzz_seed(dir, "read", std::string("\x02", 1) + as_writes(frame(0x41, 0, 3) + frame(0x51, 0x1000, 3))
                                        + reads(520));
    ok = ok && fuzz_seed(dir, "sdhc", std::string("\x03", 1) + "\x03\x01" + as_writes(frame(0x51, 2, 3)) + reads(520));
    ok = ok && fuzz_seed(dir, "write", std::string("\x02", 1) + as_writes(write) + reads(4) + as_writes(frame(0x51, 0x200, 3))
                                         + reads(520));
    ok = ok && fuzz_seed(dir, "ro", std::string("\x06", 1) + as_writes(write) + reads(2));
    ok = ok && fuzz_seed(dir, "long", std::string("\x01", 1) + as_writes(frame(0x50, 4095, 2) + frame(0x51, 0, 3))
                                        + reads(64) + as_writes(frame(0x50, 8192, 2) + frame(0x51, 0, 3)) + reads(8));
    ok = ok && fuzz_seed(dir, "ident", std::string("\x0a", 1) + as_writes(frame(0x48, 0, 2) + frame(0x4a, 0, 2) + frame(0x7a, 0, 3)
                                                                         + frame(0x77, 0, 3) + frame(0x69, 0, 3))
                                         + reads(40));
    return ok ? 0 : -1;
}
