// The serial EEPROM with an arbitrary image and arbitrary line samples: a short or long image
// must not be written back, and no sample stream may reach outside the memory.
//
// Input: byte 0 flags (bit 0 open writable, bit 1 write back at close), bytes 1-2 the image's
// length (low first), the image, then samples four to a byte (two bits each: clock, data).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cart/eeprom.h"
#include "frame/log.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void set_up(void)
{
    static bool ready = false;
    if (!ready) {
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        ready = true;
    }
}

std::string samples(const std::vector<std::pair<int, int>> &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i += 4) {
        int b = 0;
        for (size_t j = 0; j < 4; j++) {
            auto [c, d] = i + j < s.size() ? s[i + j] : std::pair<int, int>{0, 1};
            b |= (c << 1 | d) << (6 - 2 * j);
        }
        out += (char)b;
    }
    return out;
}

void put_byte(std::vector<std::pair<int, int>> &s, int v)
{
    for (int i = 7; i >= 0; i--) {
        int b = (v >> i) & 1;
        s.insert(s.end(), {{0, b}, {1, b}, {0, b}});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    size_t len = 0;
    const std::string *file = fuzz_temp_prefixed(data, size, "eeprom.bin", &len);
    if (file == nullptr || eeprom_open_image(file->c_str(), data[0] & 1) != 0) {
        return 0;
    }
    for (size_t i = 3 + len; i < size; i++) {
        for (int j = 6; j >= 0; j -= 2) {
            eeprom_port_write((data[i] >> (j + 1)) & 1, (data[i] >> j) & 1);
            if (eeprom_data_read() > 1 || eeprom_state() > 6) {
                abort();
            }
        }
    }
    eeprom_close_image(data[0] & 2);
    // Only a whole image goes back, and then whole.
    std::string after = fuzz_file_bytes(*file);
    if (len != EEPROM_SIZE ? after != std::string((const char *)data + 3, len) : after.size() != EEPROM_SIZE) {
        abort();
    }
    return 0;
}

// A 1024-byte image with a wake-up, a write of $55 to $10 and a read from 0 after it.
int fuzz_write_seeds(const char *dir)
{
    std::string image(EEPROM_SIZE, '\0');
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = (char)(i * 5);
    }
    std::vector<std::pair<int, int>> s = {{0, 1}};
    for (int i = 0; i < 16; i++) {
        s.insert(s.end(), {{1, 1}, {0, 1}});
    }
    s.insert(s.end(), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    for (int v : {0xa0, 0x10, 0x55}) {
        put_byte(s, v);
    }
    s.insert(s.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}});
    put_byte(s, 0xa1);
    for (int i = 0; i < 24; i++) {
        put_byte(s, 0xff);
        put_byte(s, 0);
    }
    bool ok = fuzz_seed(dir, "whole", fuzz_prefixed_input(3, image) + samples(s));
    ok = ok && fuzz_seed(dir, "short", fuzz_prefixed_input(1, image.substr(0, 1000)) + samples(s));
    return ok ? 0 : -1;
}
