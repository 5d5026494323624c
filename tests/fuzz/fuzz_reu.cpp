// Feeds arbitrary bytes to the REU as its snapshot module "REU1764" and as a raw image attached
// with -cartreu, then runs a short transfer at whatever addresses the registers hold. Input:
// major, minor, flags (bit 0: pad the module's RAM with zeros to the size it names, up to 512 KB),
// the module data's length (two bytes, low first), the module data, then the image bytes, repeated
// to 128 KB. A refused module must leave the unit as it was; an accepted one, and the attached
// image, leave a unit that transfers without reaching outside its RAM.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "c64/c64mem.h"
#include "cart/cartridge.h"
#include "cart/reu.h"
#include "core/maincpu.h"
#include "core/snapshot.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "support/fuzz_seeds.h"
#include "support/fuzz_temp.h"

namespace {

constexpr size_t IMAGE_SIZE = 128 << 10;
constexpr DWORD MAX_PADDED_KB = 512;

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
        reu_resources_init();
        reu_init();
        // No machine to reset around an attach.
        cart_setting_reset = 0;
        ready = true;
    }
    resources_set_int("REU", 0);
    resources_set_string("REUfilename", "");
    resources_set_int("REUsize", 128);
}

snapshot_t *module_snapshot(BYTE major, BYTE minor, const std::string &data)
{
    snapshot_t *s = snapshot_memory_create(1, 1, "C64");
    snapshot_module_t *m = snapshot_module_create(s, "REU1764", major, minor);
    if (m == nullptr) {
        snapshot_close(s);
        return nullptr;
    }
    if (!data.empty()) {
        snapshot_module_write_byte_array(m, (const BYTE *)data.data(), (unsigned int)data.size());
    }
    snapshot_module_close(m);
    return snapshot_memory_open(s);
}

// A transfer of 16 bytes between $2000 and the REU address in the registers.
void short_transfer(BYTE kind)
{
    reu_io_store(2, 0x00);
    reu_io_store(3, 0x20);
    reu_io_store(7, 0x10);
    reu_io_store(8, 0x00);
    reu_io_store(1, (BYTE)(0x90 | (kind & 3)));
}

std::string input(BYTE major, BYTE minor, BYTE flags, const std::string &module, const std::string &image)
{
    std::string in;
    in += (char)major;
    in += (char)minor;
    in += (char)flags;
    in += (char)(module.size() & 0xff);
    in += (char)(module.size() >> 8);
    return in + module + image;
}

}  // namespace

// Modules the REU writes, their RAM cut to a few bytes (the harness pads it back).
int fuzz_write_seeds(const char *dir)
{
    set_up();
    int n = 0;
    for (int kb : {128, 256, 512}) {
        if (resources_set_int("REUsize", kb) < 0 || resources_set_int("REU", 1) < 0) {
            return -1;
        }
        reu_io_store(9, 0xe0);
        reu_io_store(7, 0x10);
        short_transfer(0);
        std::string file = fuzz_written_snapshot(dir, [](snapshot_t *s) {
            return reu_write_snapshot_module(s, CARTRIDGE_REU);
        });
        std::string data;
        BYTE major, minor;
        if (!fuzz_module_data(file, "REU1764", data, &major, &minor)) {
            return -1;
        }
        std::string image(64, '\0');
        for (size_t i = 0; i < image.size(); i++) {
            image[i] = (char)(i * 5);
        }
        std::string name = "reu" + std::to_string(n++);
        if (!fuzz_seed(dir, name.c_str(), input(major, minor, 1, data.substr(0, 20 + 256), image))) {
            return -1;
        }
        resources_set_int("REU", 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_up();
    if (size < 5) {
        return 0;
    }
    size_t len = data[3] | (size_t)data[4] << 8;
    if (len > size - 5) {
        return 0;
    }
    std::string module((const char *)data + 5, len);
    std::string image((const char *)data + 5 + len, size - 5 - len);
    if ((data[2] & 1) && module.size() >= 4) {
        DWORD kb = (BYTE)module[0] | (BYTE)module[1] << 8 | (BYTE)module[2] << 16 | (DWORD)(BYTE)module[3] << 24;
        if (kb <= MAX_PADDED_KB && module.size() < 20 + (size_t)kb * 1024) {
            module.resize(20 + (size_t)kb * 1024, '\0');
        }
    }

    snapshot_t *s = module_snapshot(data[0], data[1], module);
    if (s != nullptr) {
        int check = reu_read_snapshot_module(s, CARTRIDGE_REU, 0);
        snapshot_close(s);
        s = module_snapshot(data[0], data[1], module);
        int applied = reu_read_snapshot_module(s, CARTRIDGE_REU, 1);
        snapshot_close(s);
        if (check != applied || (applied < 0 && reu_cart_enabled())) {
            abort();
        }
        if (applied == 0) {
            short_transfer(data[2] >> 1);
        }
    }

    if (!image.empty()) {
        std::string whole;
        while (whole.size() < IMAGE_SIZE) {
            whole += image;
        }
        whole.resize(IMAGE_SIZE);
        const std::string &path = fuzz_temp_file("image.reu");
        if (!fuzz_seed(path.substr(0, path.rfind('/')).c_str(), "image.reu", whole)) {
            return 0;
        }
        if (cartridge_attach_image(CARTRIDGE_REU, path.c_str()) < 0 || reu_io_peek(0) != 0x00) {
            abort();
        }
        short_transfer(data[2] >> 3);
        if (fuzz_file_bytes(path) != whole) {
            abort();
        }
    }
    return 0;
}
