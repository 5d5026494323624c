// Feeds arbitrary bytes to the machine's memory modules (C64MEM, C64ROM, C64CART with its
// cartridges' modules) and the KEYBOARD module as a snapshot file: short or odd modules must fail cleanly, never write outside the
// machine's arrays, and leave the memory tables usable.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "c64/c64.h"
#include "c64/c64mem.h"
#include "c64/keyboard.h"
#include "cart/cartridge.h"
#include "cart/expert.h"
#include "cart/isepic.h"
#include "core/snapshot.h"
#include "core/traps.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

void set_up()
{
    static bool ready = false;
    if (!ready) {
        resources_init("C64");
        traps_resources_init();
        expert_resources_init();
        isepic_resources_init();
        log_set_logfile_name("/dev/null", nullptr);
        log_init();
        mem_initialize_memory();
        cart_setting_reset = 0;
        ready = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    const std::string &path = fuzz_temp_file("machine.zsf");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    // A valid file header, then the input as modules.
    const std::string header = fuzz_snapshot_header();
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return 0;
    }
    c64_snapshot_read_module(s);
    keyboard_snapshot_read_module(s);
    snapshot_close(s);
    // Whatever was read, the configuration must come out of the tables.
    (void)mem_read(0xa000);
    mem_store(0x0400, 0x01);
    return 0;
}

// The modules the machine's writers make, with and without the ROMs, after the file header; and
// without the ROMs but with a Simons' BASIC cartridge, whose port and type modules follow.
int fuzz_write_seeds(const char *dir)
{
    set_up();
    for (unsigned int i = 0; i < 0x10000; i++) {
        mem_ram[i] = (BYTE)(i * 13 + (i >> 8));
    }
    for (int seed = 0; seed < 3; seed++) {
        int save_roms = seed == 0;
        if (seed == 2) {
            char image[] = "/tmp/zuvo-simon-XXXXXX";
            int fd = mkstemp(image);
            const std::string rom(0x4000, '\x5a');
            bool written = fd >= 0 && write(fd, rom.data(), rom.size()) == (ssize_t)rom.size();
            if (fd >= 0) {
                close(fd);
            }
            cart_setting_reset = 0;
            int attached = written ? cartridge_attach_image(4, image) : -1;
            unlink(image);
            if (attached < 0) {
                return -1;
            }
        }
        std::string file = fuzz_written_snapshot(dir, [&](snapshot_t *s) {
            return c64_snapshot_write_module(s, save_roms) < 0 || keyboard_snapshot_write_module(s) != 0 ? -1 : 0;
        });
        static const char *const names[] = {"with-roms", "without-roms", "simons-basic"};
        if (file.size() <= SNAPSHOT_HEADER_LEN || !fuzz_seed(dir, names[seed], file.substr(SNAPSHOT_HEADER_LEN))) {
            return -1;
        }
    }
    // With a generic 16K cartridge: "C64CART" and "CARTGENERIC" follow the memory.
    const std::string &rom = fuzz_temp_file("cart16k.bin");
    std::string image(0x4000, '\0');
    for (size_t i = 0; i < image.size(); i++) {
        image[i] = (char)(i * 3 + (i >> 9));
    }
    std::ofstream(rom, std::ios::binary) << image;
    if (cartridge_attach_image(CARTRIDGE_GENERIC_16KB, rom.c_str()) < 0) {
        return -1;
    }
    std::string file = fuzz_written_snapshot(dir, [](snapshot_t *s) { return c64_snapshot_write_module(s, 0); });
    cartridge_detach_image(-1);
    if (file.size() <= SNAPSHOT_HEADER_LEN || !fuzz_seed(dir, "generic16k", file.substr(SNAPSHOT_HEADER_LEN))) {
        return -1;
    }
    // The freezers and the utility ROM cartridges, each with its own module after "C64CART".
    const struct {
        const char *name;
        int type;
        size_t size;
    } freezers[] = {
        {"ar5", 1, 0x8000}, {"ap", 9, 0x8000}, {"ar4", 30, 0x8000}, {"ar3", 35, 0x4000},
        {"fc1", 13, 0x4000}, {"fc3", 3, 0x10000}, {"fcp", 29, 0x8000},
        {"ss4", 40, 0x8000}, {"ss5", 20, 0x10000}, {"ff", 45, 0x2000}, {"fm", 46, 0x8000}, {"gk", 42, 0x2000},
        {"s64", 47, 0x1000}, {"dsm", 52, 0x2000}, {"ar2", 50, 0x4000}, {"kcs", 2, 0x4000},
        {"capture", 34, 0x2000}, {"magicformel", 14, 0x10000}, {"expert", 6, 0x2000}, {"isepic", -103, 0x800},
        {"exos", 44, 0x2000}, {"mach5", 51, 0x2000}, {"warpspeed", 16, 0x4000}, {"ross", 23, 0x8000},
        {"mikroass", 28, 0x2000}, {"epyx", 10, 0x2000}, {"stardos", 31, 0x4000},
    };
    for (const auto &c : freezers) {
        const std::string &raw = fuzz_temp_file(c.name);
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < bytes.size(); i++) {
            bytes[i] = (char)(i * 5 + (i >> 10));
        }
        std::ofstream(raw, std::ios::binary) << bytes;
        if (cartridge_attach_image(c.type, raw.c_str()) < 0) {
            return -1;
        }
        file = fuzz_written_snapshot(dir, [](snapshot_t *s) { return c64_snapshot_write_module(s, 0); });
        cartridge_detach_image(-1);
        if (file.size() <= SNAPSHOT_HEADER_LEN || !fuzz_seed(dir, c.name, file.substr(SNAPSHOT_HEADER_LEN))) {
            return -1;
        }
    }
    cartridge_detach_image(CARTRIDGE_NONE);
    return 0;
}
