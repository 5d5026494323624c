// Feeds arbitrary bytes to the IDE64: a cartridge file attached raw or as a CRT, a disk image for
// drive 1, then register traffic in either register map. Input: flags (bit 0 CRT, bit 1 version
// 4, bit 2 autodetect off), the cartridge file's length (three bytes, low first) and bytes, the
// image's length (three bytes) and bytes, then triples of operation (bit 0: store), I/O address
// low byte and value. Whatever attaches must keep every access inside its buffers and detach again.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "c64/c64io.h"
#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/crt.h"
#include "cart/ide64.h"
#include "core/maincpu.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void set_up(void)
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        maincpu_early_init();
        maincpu_init();
        mem_initialize_memory();
        ide64_resources_init();
        resources_set_defaults();
        cart_setting_reset = 0;
        ready = true;
    }
}

// A length-prefixed part of the input; false when the input ends first.
bool take(const uint8_t *&data, size_t &size, const uint8_t **part, size_t *length)
{
    if (size < 3) {
        return false;
    }
    size_t n = data[0] | (size_t)data[1] << 8 | (size_t)data[2] << 16;
    data += 3;
    size -= 3;
    if (n > size) {
        n = size;
    }
    *part = data;
    *length = n;
    data += n;
    size -= n;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    if (size < 1) {
        return 0;
    }
    BYTE flags = data[0];
    data++;
    size--;
    const uint8_t *cart = nullptr, *image = nullptr;
    size_t cart_len = 0, image_len = 0;
    if (!take(data, size, &cart, &cart_len) || !take(data, size, &image, &image_len)) {
        return 0;
    }
    const std::string &cart_path = fuzz_temp_file("ide64.bin");
    const std::string image_path = cart_path + ".hdd";
    if (!fuzz_temp_write(cart_path, cart, cart_len) || !fuzz_temp_write(image_path, image, image_len)) {
        return 0;
    }
    resources_set_int("IDE64version4", (flags >> 1) & 1);
    resources_set_int("IDE64AutodetectSize", !((flags >> 2) & 1));
    resources_set_string("IDE64Image1", image_path.c_str());
    if (cartridge_attach_image((flags & 1) ? CARTRIDGE_CRT : 39, cart_path.c_str()) == 0) {
        for (; size >= 3; data += 3, size -= 3) {
            WORD addr = (WORD)(0xde00 | data[1]);
            if (data[0] & 1) {
                c64io1_store(addr, data[2]);
            } else {
                (void)c64io1_read(addr);
            }
        }
        for (WORD a : {0x1000, 0x8000, 0xa000, 0xc000, 0xe000}) {
            mem_store(a, mem_read(a));
        }
    }
    cartridge_detach_image(-1);
    unlink(image_path.c_str());
    return 0;
}

// The project's own images: a raw ROM and CRT files of four and eight packets, images with each
// geometry header, and register streams of both maps (identify, read, write, the clock port).
int fuzz_write_seeds(const char *dir)
{
    std::vector<BYTE> rom(0x4000);
    for (size_t i = 0; i < rom.size(); i++) {
        rom[i] = (BYTE)(i * 13 + (i >> 8));
    }
    auto part = [](const std::string &bytes) {
        std::string out;
        out += (char)(bytes.size() & 0xff);
        out += (char)((bytes.size() >> 8) & 0xff);
        out += (char)(bytes.size() >> 16);
        return out + bytes;
    };
    auto crt = [&](int packets) {
        const std::string &tmp = fuzz_temp_file("ide64.bin");
        FILE *f = std::fopen(tmp.c_str(), "wb");
        if (f == nullptr || crt_write_header(f, 39, 1, 1, "IDE64") < 0) {
            return std::string();
        }
        for (int n = 0; n < packets; n++) {
            crt_write_chip(f, (WORD)n, 0x8000, rom.data(), 0x4000);
        }
        std::fclose(f);
        return fuzz_file_bytes(tmp);
    };
    auto image = [](const char *signature, int at, std::vector<BYTE> geometry) {
        std::string img(4096, '\0');
        img.replace((size_t)at, 9, signature);
        for (size_t i = 0; i < geometry.size(); i++) {
            img[(at == 0 ? 16 : 4) + i] = (char)geometry[i];
        }
        return img;
    };
    // Register streams: v4 writes go straight to $DE2x, earlier ones through $DE30.
    auto reg = [](bool v4, BYTE r, BYTE value) {
        std::string s;
        if (!v4) {
            s += {'\x01', '\x30', (char)value};
        }
        s += {'\x01', (char)r, (char)value};
        return s;
    };
    auto stream = [&](bool v4, BYTE command) {
        std::string s = reg(v4, 0x26, 0xe0) + reg(v4, 0x23, 0x01) + reg(v4, 0x22, 0x01) + reg(v4, 0x27, command);
        for (int i = 0; i < 300; i++) {
            if (command == 0x30) {
                s += {'\x01', '\x31', (char)i};
                s += reg(v4, 0x20, (BYTE)i);
            } else {
                s += {'\x00', '\x20', '\x00'};
                s += {'\x00', v4 ? '\x31' : '\x30', '\x00'};
            }
        }
        return s + std::string{'\x00', '\x27', '\x00', '\x00', '\x32', '\x00'};
    };
    std::string clock = {'\x01', '\xfb', '\x02'};
    for (BYTE b = 0xbf, i = 0; i < 8; i++, b >>= 1) {
        clock += {'\x01', '\x5f', (char)(b & 1)};
    }
    for (int i = 0; i < 64; i++) {
        clock += {'\x00', '\x5f', '\x00'};
    }
    clock += {'\x01', '\xfe', '\x00', '\x01', '\x61', '\x00', '\x01', '\x34', '\x00', '\x01', '\xfb', '\x01'};
    std::string raw(rom.begin(), rom.end());
    std::string plain(4096, '\0');
    struct seed_t {
        const char *name;
        BYTE flags;
        std::string cart, image, traffic;
    };
    const seed_t seeds[] = {
        {"raw-identify", 0, raw, plain, stream(false, 0xec)},
        {"raw-read-v4", 2, raw, plain, stream(true, 0x20)},
        {"raw-write", 0, raw, plain, stream(false, 0x30)},
        {"crt4-write-v4", 3, crt(4), plain, stream(true, 0x30)},
        {"crt8-clock", 1, crt(8), plain, clock},
        {"chs-read", 0, raw, image("C64-IDE V", 0, {0, 3, 1, 4}), stream(false, 0x20)},
        {"lba-read-v4", 2, raw, image("C64 CFS V", 8, {0x40, 0, 0, 8}), stream(true, 0x20)},
        {"cfs-chs-params", 0, raw, image("C64 CFS V", 8, {0x01, 0, 3, 4}), stream(false, 0x91)},
    };
    for (const seed_t &s : seeds) {
        if (s.cart.empty() || !fuzz_seed(dir, s.name, std::string(1, (char)s.flags) + part(s.cart) + part(s.image) + s.traffic)) {
            return -1;
        }
    }
    return 0;
}
