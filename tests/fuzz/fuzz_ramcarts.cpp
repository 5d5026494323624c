// Feeds arbitrary bytes to the RAM cartridges: the first byte picks a device and whether the rest
// is its snapshot module (as a snapshot body) or an image file attached to it. A refused module or
// image must leave the device off; whatever is taken must keep the windows inside the RAM.

#include <cstdint>
#include <cstdio>
#include <string>

#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/dqbb.h"
#include "cart/georam.h"
#include "cart/ramcart.h"
#include "core/snapshot.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

struct device_t {
    int id;
    int (*read)(snapshot_t *, int, int);
    int (*write)(snapshot_t *, int);
    int (*save)(const char *);
    const char *on;
};

const device_t devices[] = {
    {CARTRIDGE_GEORAM, georam_snapshot_read_module, georam_snapshot_write_module, georam_bin_save, "GEORAM"},
    {CARTRIDGE_RAMCART, ramcart_snapshot_read_module, ramcart_snapshot_write_module, ramcart_bin_save, "RAMCART"},
    {CARTRIDGE_DQBB, dqbb_snapshot_read_module, dqbb_snapshot_write_module, dqbb_bin_save, "DQBB"},
};
constexpr int NUM_DEVICES = 3;

void set_up()
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        georam_resources_init();
        ramcart_resources_init();
        dqbb_resources_init();
        resources_set_defaults();
        cart_setting_reset = 0;
        ready = true;
    }
}

// Every register and window value a program could choose, through the CPU's view.
void exercise(void)
{
    for (unsigned int v = 0; v < 256; v += 51) {
        for (WORD a : {0xde00, 0xde01, 0xdf00, 0xdf01, 0xdffe, 0xdfff}) {
            mem_store(a, (BYTE)v);
            (void)mem_read(a);
            (void)mem_read((WORD)(a ^ 0x0100));
        }
        for (WORD a : {0x8000, 0x80ff, 0x9fff, 0xa000, 0xbfff}) {
            mem_store(a, (BYTE)v);
            (void)mem_read(a);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    if (size < 1) {
        return 0;
    }
    const device_t &d = devices[data[0] % NUM_DEVICES];
    const bool as_module = (data[0] / NUM_DEVICES) % 2 == 0;
    const std::string &path = fuzz_temp_file(as_module ? "ramcart.zsf" : "ramcart.bin");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    if (as_module) {
        const std::string header = fuzz_snapshot_header();
        std::fwrite(header.data(), 1, header.size(), f);
    }
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    if (as_module) {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr) {
            return 0;
        }
        int checked = d.read(s, d.id, 0);
        snapshot_close(s);
        s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr) {
            return 0;
        }
        int applied = d.read(s, d.id, 1);
        snapshot_close(s);
        if (checked != applied || (applied < 0 && cartridge_type_enabled(d.id))) {
            __builtin_trap();
        }
    } else if (cartridge_attach_image(d.id, path.c_str()) < 0 && cartridge_type_enabled(d.id)) {
        __builtin_trap();
    }
    exercise();
    cartridge_detach_image(-1);
    return 0;
}

// Each device's module as its writer makes it (GEO-RAM at 64 KB, so inputs stay small), and its
// RAM as an image file.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    if (resources_set_int("GEORAMsize", 64) < 0 || resources_set_int("RAMCARTsize", 64) < 0) {
        return -1;
    }
    for (int i = 0; i < NUM_DEVICES; i++) {
        const device_t &d = devices[i];
        if (resources_set_int(d.on, 1) < 0) {
            return -1;
        }
        for (unsigned int k = 0; k < 64; k++) {
            mem_store(0xde00, (BYTE)k);
            mem_store(0xdffe, (BYTE)k);
            mem_store((WORD)(0xdf00 + k), (BYTE)(k * 7));
            mem_store((WORD)(0xde40 + k), (BYTE)(k * 5));
        }
        std::string file = fuzz_written_snapshot(dir, [&](snapshot_t *s) { return d.write(s, d.id); });
        const std::string image = std::string(dir) + "/image.tmp";
        if (file.size() <= SNAPSHOT_HEADER_LEN || d.save(image.c_str()) < 0) {
            return -1;
        }
        std::string module(1, (char)i);
        module += file.substr(SNAPSHOT_HEADER_LEN);
        std::string raw(1, (char)(i + NUM_DEVICES));
        raw += fuzz_file_bytes(image);
        std::remove(image.c_str());
        std::string name = std::string(d.on) + "-module";
        if (!fuzz_seed(dir, name.c_str(), module) || !fuzz_seed(dir, (std::string(d.on) + "-image").c_str(), raw)) {
            return -1;
        }
        resources_set_int(d.on, 0);
    }
    return 0;
}
