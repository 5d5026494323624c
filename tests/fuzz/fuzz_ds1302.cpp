// Feeds arbitrary bytes to the DS1302: a RAM text of any 64 characters, a clock offset within the
// setting's range, a host time, then line changes (bit 0 CE, bit 1 SCLK, bit 2 I/O; bits 3-7 move
// the host clock on by that many seconds). The chip must stay inside its RAM text and registers,
// and the text must keep its length.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cart/ds1302.h"
#include "cart/rtc.h"
#include "support/fuzz_seeds.h"

namespace {

time_t fuzz_now;

time_t now(void)
{
    return fuzz_now;
}

const rtc_host_t host = {now};

int32_t le32(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        setenv("TZ", "UTC", 1);
        rtc_set_host(&host);
        ready = true;
    }
    if (size < 72) {
        return 0;
    }
    char ram[65];
    memcpy(ram, data, 64);
    ram[64] = '\0';
    int64_t offset = le32(data + 64);
    // Host times from 1970 to 2106.
    fuzz_now = (time_t)(uint32_t)le32(data + 68);
    ds1302_t *chip = ds1302_init(ram, &offset);
    for (size_t i = 72; i < size; i++) {
        ds1302_set_lines(chip, data[i] & 1, (data[i] >> 1) & 1, (data[i] >> 2) & 1);
        if (ds1302_read_data_line(chip) > 1) {
            abort();
        }
        fuzz_now += data[i] >> 3;
    }
    if (chip->reg > 32 || chip->bit > 8 || ram[64] != '\0') {
        abort();
    }
    ds1302_destroy(chip);
    return 0;
}

// Whole transfers as the IDE64's clock port drives them: CE low, then each bit as SCLK low and
// high; a clock burst read and write, a RAM burst, single register writes, the halt bit.
int fuzz_write_seeds(const char *dir)
{
    std::string head(64, '@');
    head += std::string("\0\0\0\0", 4);
    head += std::string("\x00\xf1\x53\x65", 4);   // 1700000000
    auto start = [] { return std::string(1, '\x06'); };
    auto byte = [](uint8_t v) {
        std::string s;
        for (int i = 0; i < 8; i++) {
            char io = (char)(((v >> i) & 1) << 2);
            s += (char)(0x01 | io);
            s += (char)(0x03 | io);
        }
        return s;
    };
    auto reads = [](int bits) {
        std::string s;
        for (int i = 0; i < bits; i++) {
            s += '\x05';
            s += '\x07';
        }
        return s;
    };
    std::string burst_read = start() + byte(0xbf) + reads(64) + start();
    std::string burst_write = start() + byte(0xbe) + byte(0x45) + byte(0x07) + byte(0xa9) + byte(0x29) + byte(0x02)
                              + byte(0x05) + byte(0x00) + byte(0x00) + start();
    std::string ram_burst = start() + byte(0xfe);
    for (int i = 0; i < 32; i++) {
        ram_burst += byte((uint8_t)(i * 7));
    }
    ram_burst += start() + byte(0xff) + reads(256) + start();
    std::string singles = start() + byte(0x80) + byte(0x95) + start() + byte(0x82) + byte(0x42) + start() + byte(0x88)
                          + byte(0x10) + start() + byte(0x8e) + byte(0x80) + start() + byte(0x80) + byte(0x00) + start()
                          + byte(0x81) + reads(8) + start();
    return fuzz_seed(dir, "burst-read", head + burst_read) && fuzz_seed(dir, "burst-write", head + burst_write)
                   && fuzz_seed(dir, "ram-burst", head + ram_burst) && fuzz_seed(dir, "singles", head + singles)
               ? 0
               : -1;
}
